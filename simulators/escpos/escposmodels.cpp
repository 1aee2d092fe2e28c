// The command dialects of the other receipt-printer families, from their
// public command descriptions: the identification and status queries each
// family answers, and the commands whose bytes would be misread as ESC/POS
// (drawer pulses, QR codes, print modes with other lengths).

#include <algorithm>

#include "simulators/escpos/escposrender.h"

namespace pdvsim {

namespace {

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D;

int Le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}

std::string Z(std::string_view s) { return std::string(s) + '\0'; }

}  // namespace

bool ParseEscPosModel(std::string_view name, EscPosModel& out) {
    static const std::pair<std::string_view, EscPosModel> kNames[] = {
        {"epson", EscPosModel::epson},   {"bematech", EscPosModel::bematech}, {"elgin", EscPosModel::elgin},
        {"daruma", EscPosModel::daruma}, {"diebold", EscPosModel::diebold},   {"custom", EscPosModel::custom},
        {"star", EscPosModel::star},     {"zjiang", EscPosModel::zjiang},     {"gprinter", EscPosModel::gprinter},
        {"datecs", EscPosModel::datecs}, {"sunmi", EscPosModel::sunmi}};
    for (const auto& [n, m] : kNames) {
        if (n == name) {
            out = m;
            return true;
        }
    }
    return false;
}

void EscPosPrinter::SetModel(EscPosModel m) {
    model_ = m;
    using R = std::map<std::string, std::string>;
    switch (m) {
        case EscPosModel::bematech:
        case EscPosModel::elgin:
            // GS 0xF9 ' n: model name (10 bytes), serial number, firmware (3 bytes).
            // Keys holding a NUL are built with their length.
            replies = R{{std::string("\x1D\xF9\x27\x00", 4), "MP-4200 TH"},
                        {std::string("\x1D\xF9\x27\x01", 4), "420000012345"},
                        {std::string("\x1D\xF9\x27\x03", 4), "012"}};
            break;
        case EscPosModel::daruma: {
            // ESC 0xE5: the configuration, one character a setting; the 9th
            // tells the cutter, the 12th the paper width (1 = 52 columns), the
            // 40th the code page.
            std::string config(40, '0');
            config[8] = '1';
            config[11] = '1';
            config[39] = '2';
            replies = R{{"\x1B\xC7", "02.50.02\r"}, {"\x1B\xC3", "20001\r"}, {"\x1B\xE5", config + "\r"}};
            break;
        }
        case EscPosModel::custom:
            // GS I n: firmware (4 bytes), model family, model, options (bit 1 cutter).
            replies = R{{"\x1D\x49\x03", "1.01"},
                        {"\x1D\x49\x01", "\x8E"},
                        {"\x1D\x49\xFF", "\x02\x4F"},
                        {"\x1D\x49\x05", "\xBC"},
                        {"\x1D\x49\x02", "\x02"}};
            break;
        case EscPosModel::star:
            replies = R{{"\x1D\x49\x41", Z("1.5")},
                        {"\x1D\x49\x42", Z("STAR")},
                        {"\x1D\x49\x43", Z("TSP143IV")},
                        {"\x1D\x49\x44", Z("2580000001")},
                        {"\x1D\x49\x32", "\x02"}};
            break;
        case EscPosModel::datecs: {
            // ESC Z: the model in 22 characters, then the firmware; ESC N: the serial number.
            std::string modelo = "EP-300";
            modelo.resize(22, ' ');
            replies = R{{"\x1B\x5A", modelo + "1.5"}, {"\x1B\x4E", "DT00012345"}};
            break;
        }
        case EscPosModel::sunmi:
            replies = R{{"\x1D\x49\x41", Z("2.0.1")},
                        {"\x1D\x49\x42", Z("SUNMI")},
                        {"\x1D\x49\x43", Z("NT311")},
                        {"\x1D\x49\x44", Z("N411000001")}};
            break;
        default:
            replies.clear();
            break;
    }
}

// Status bytes of the families' own real-time queries.
std::uint8_t EscPosPrinter::ModelStatus(int query) const {
    const bool off = state.offline || state.coverOpen || state.paperOut;
    auto bit = [](bool on, int n) { return static_cast<std::uint8_t>(on ? 1 << n : 0); };
    switch (query) {
        case 0xF8:  // GS 0xF8 '1', second byte (Bematech)
            return bit(state.paperLow, 1) | bit(state.paperOut, 2) | bit(!state.drawerOpen, 4) |
                   bit(!state.coverOpen, 7);
        case 0x05:  // ENQ
            if (model_ == EscPosModel::daruma)
                return bit(!off, 4) | bit(state.paperOut, 5) | bit(state.coverOpen, 7);
            return bit(!off, 0) | bit(state.paperOut, 1) | bit(state.drawerOpen, 2) | bit(!state.coverOpen, 3) |
                   bit(state.paperLow, 4);
        case 0x1D05:  // GS ENQ (Daruma)
            return bit(state.paperLow, 0) | bit(state.paperOut, 1) | bit(state.offline, 3) | bit(!state.coverOpen, 4) |
                   bit(state.drawerOpen, 7);
        default:
            return 0;
    }
}

long EscPosPrinter::ParseModel(std::string_view b, std::string& reply) {
    // Identification queries first: a reply for every known query.
    for (const auto& [query, answer] : replies) {
        if (b.size() >= query.size() && b.substr(0, query.size()) == query) {
            reply += answer;
            return static_cast<long>(query.size());
        }
        if (b.size() < query.size() && query.compare(0, b.size(), b) == 0)
            return 0;  // the rest of the query has not arrived
    }
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    auto need = [&](std::size_t n) { return b.size() >= n; };
    const std::uint8_t c = at(0);
    const EscPosModel m = model_;
    const bool bematech = m == EscPosModel::bematech || m == EscPosModel::elgin;
    auto qr = [&](std::string_view data, int module, int level) {
        qrData_ = std::string(data);
        qrModule_ = std::clamp(module, 1, 16);
        qrLevel_ = std::clamp(level, 0, 3);
        if (!line_.empty())
            PrintLine(lineSpacing_);
        PrintQr();
    };
    auto levelOf = [](std::uint8_t letter) {
        switch (letter) {
            case 'M':
                return 1;
            case 'Q':
                return 2;
            case 'H':
                return 3;
            default:
                return 0;
        }
    };

    if (c == 0x05 && (bematech || m == EscPosModel::daruma)) {
        reply += static_cast<char>(ModelStatus(0x05));
        return 1;
    }
    if (c == 0x16 && m == EscPosModel::daruma)  // SYN n: stored logo n
        return need(2) ? 2 : 0;
    // Condensed print of the Bematech, Elgin and Daruma families: SI turns
    // it on, DC2 (and DC4 on the Daruma) back to normal; drawn in font B.
    if (bematech || m == EscPosModel::daruma) {
        if (c == 0x0F) {
            font_ = 1;
            return 1;
        }
        if (c == 0x12 || (c == 0x14 && m == EscPosModel::daruma)) {
            font_ = 0;
            return 1;
        }
    }
    if (c == ESC) {
        if (!need(2))
            return 0;
        const std::uint8_t d = at(1);
        if (bematech || m == EscPosModel::daruma) {
            switch (d) {
                case 'E':  // bold on, no parameter
                    bold_ = true;
                    return 2;
                case 'F':
                    bold_ = false;
                    return 2;
                case 'W':  // expanded n
                    if (!need(3))
                        return 0;
                    wMag_ = (at(2) & 1) ? 2 : 1;
                    return 3;
                case '4':
                    return m == EscPosModel::daruma ? (need(3) ? 3 : 0) : 2;
                case 0x0F:  // ESC SI: condensed on
                    font_ = 1;
                    return 2;
                default:
                    break;
            }
        }
        if (bematech) {
            switch (d) {
                case 'd':  // double height n
                    if (!need(3))
                        return 0;
                    hMag_ = (at(2) & 1) ? 2 : 1;
                    return 3;
                case 'w':  // full cut
                    Cut(0);
                    return 2;
                case 'H':  // condensed off
                case 'P':  // normal print
                    font_ = 0;
                    return 2;
                case 'v':  // drawer 1 pulse t (Elgin: ESC v 'n' t)
                    if (!need(3) || (m == EscPosModel::elgin && !need(4)))
                        return 0;
                    ++pulses_;
                    return m == EscPosModel::elgin ? 4 : 3;
                case 0x80:  // drawer 2 pulse t
                    if (!need(3))
                        return 0;
                    ++pulses_;
                    return 3;
                default:
                    return -1;
            }
        }
        if (m == EscPosModel::daruma) {
            switch (d) {
                case 'w':  // double height n
                    if (!need(3))
                        return 0;
                    hMag_ = (at(2) & 1) ? 2 : 1;
                    return 3;
                case 'j':  // alignment n
                    if (!need(3))
                        return 0;
                    align_ = at(2) > 2 ? 0 : at(2);
                    return 3;
                case 'p':  // drawer pulse, no parameter
                    ++pulses_;
                    return 2;
                case 0xC6:  // printer set-up: 40 characters
                    return need(42) ? 42 : 0;
                case 'b': {  // barcode: type width height text data NUL
                    if (!need(6))
                        return 0;
                    const auto nul = b.find('\0', 6);
                    if (nul == std::string_view::npos)
                        return 0;
                    if (!line_.empty())
                        PrintLine(lineSpacing_);
                    Advance(80);
                    return static_cast<long>(nul + 1);
                }
                case 0x81: {  // QR: nL nH (data length + 2) width level data
                    if (!need(4))
                        return 0;
                    const std::size_t len = 4 + static_cast<std::size_t>(Le16(b, 2));
                    if (!need(len) || len < 6)
                        return need(len) ? static_cast<long>(len) : 0;
                    qr(b.substr(6, len - 6), at(4), at(5) == 0 ? 1 : levelOf(at(5)));
                    return static_cast<long>(len);
                }
                default:
                    return -1;
            }
        }
        if (m == EscPosModel::zjiang && d == 'Z') {  // ESC Z 0 level module nL nH data
            if (!need(7))
                return 0;
            const std::size_t len = 7 + static_cast<std::size_t>(Le16(b, 5));
            if (!need(len))
                return 0;
            qr(b.substr(7, len - 7), at(4), levelOf(at(3)));
            return static_cast<long>(len);
        }
        if ((m == EscPosModel::star || m == EscPosModel::sunmi) && d == GS) {  // ESC GS BEL m t1 t2: buzzer
            if (!need(3))
                return 0;
            return at(2) == 0x07 ? (need(6) ? 6 : 0) : -1;
        }
        if (m == EscPosModel::diebold && d == '(') {  // the 2D symbol functions under ESC ( k
            if (!need(5))
                return 0;
            const std::size_t len = 5 + static_cast<std::size_t>(Le16(b, 3));
            if (!need(len))
                return 0;
            const std::string_view body = b.substr(5, len - 5);
            if (at(2) == 'k' && body.size() >= 2 && body[0] == '1') {
                const auto fn = static_cast<std::uint8_t>(body[1]);
                if (fn == 'C' && body.size() > 2)
                    qrModule_ = std::clamp<int>(static_cast<std::uint8_t>(body[2]), 1, 16);
                if (fn == 'E' && body.size() > 2)
                    qrLevel_ = std::clamp(static_cast<std::uint8_t>(body[2]) - '0', 0, 3);
                if (fn == 'P')
                    qrData_ = std::string(body.substr(std::min<std::size_t>(3, body.size())));
                if (fn == 'Q')
                    qr(qrData_, qrModule_, qrLevel_);
            }
            return static_cast<long>(len);
        }
        return -1;
    }
    if (c == GS) {
        if (!need(2))
            return 0;
        const std::uint8_t d = at(1);
        if (bematech) {
            switch (d) {
                case 0xF8:  // GS 0xF8 n: status (n = '1': five bytes)
                    if (!need(3))
                        return 0;
                    if (at(2) == '1') {
                        const bool off = state.offline || state.coverOpen || state.paperOut;
                        reply += static_cast<char>(off ? 0x08 : 0);
                        reply += static_cast<char>(ModelStatus(0xF8));
                        reply += std::string(3, '\0');  // byte 3 bit 2 clear: cutter fitted
                    }
                    return 3;
                case 0xF9:  // GS 0xF9 n m: settings and identification
                    return need(4) ? 4 : 0;
                case 'o':  // GS o 0 module 0 type: QR set-up (Elgin)
                    if (!need(6))
                        return 0;
                    qrModule_ = std::clamp<int>(at(3), 1, 16);
                    return 6;
                case 'k':
                    if (!need(3))
                        return 0;
                    if (at(2) == 'Q') {  // GS k Q level module*2 0 1 nL nH data
                        if (!need(9))
                            return 0;
                        const std::size_t len = 9 + static_cast<std::size_t>(Le16(b, 7));
                        if (!need(len))
                            return 0;
                        qr(b.substr(9, len - 9), at(4) / 2, at(3));
                        return static_cast<long>(len);
                    }
                    if (at(2) == 0x0B) {  // GS k 11 level 'A' ',' data NUL
                        const auto nul = b.find('\0', 3);
                        if (nul == std::string_view::npos)
                            return 0;
                        qr(b.substr(std::min<std::size_t>(6, nul), nul - std::min<std::size_t>(6, nul)), qrModule_,
                           need(4) ? levelOf(at(3)) : 0);
                        return static_cast<long>(nul + 1);
                    }
                    return -1;
                default:
                    return -1;
            }
        }
        if (m == EscPosModel::daruma && d == 0x05) {
            reply += static_cast<char>(ModelStatus(0x1D05));
            return 2;
        }
        if (m == EscPosModel::diebold && d == '0') {  // GS 0 9 k: stored logo k
            return need(4) ? 4 : 0;
        }
        if (m == EscPosModel::star && d == 'r') {  // GS r 2: bit 0 set while the drawer is open
            if (!need(3))
                return 0;
            if (at(2) != 2)
                return -1;
            reply += static_cast<char>(state.drawerOpen ? 1 : 0);
            return 3;
        }
        if (m == EscPosModel::datecs && d == 'Q') {  // GS Q 6 module level nL nH data
            if (!need(7))
                return 0;
            const std::size_t len = 7 + static_cast<std::size_t>(Le16(b, 5));
            if (!need(len))
                return 0;
            qr(b.substr(7, len - 7), at(3), at(4) - 1);
            return static_cast<long>(len);
        }
        return -1;
    }
    return -1;
}

}  // namespace pdvsim
