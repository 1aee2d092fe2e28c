// Page mode, the standard-mode print area, upside-down lines and barcodes
// of the virtual printer, after the public ESC/POS command descriptions:
// ESC L / ESC W / ESC T / ESC FF / FF / ESC S, GS L, GS W, ESC {, GS k.

#include <algorithm>
#include <array>
#include <utility>
#include <string>

#include <zint.h>

#include "simulators/escpos/escposrender.h"

namespace pdvsim {

namespace {

// The modules zint lays out for a symbol, one string of '0' and '1' a row;
// nothing when it cannot encode the data.
std::vector<std::string> ModulosZint(int simbologia, std::string_view dados, int opcao1 = 0, int opcao2 = 0) {
    std::vector<std::string> linhas;
    zint_symbol* s = ZBarcode_Create();
    if (!s)
        return linhas;
    s->symbology = simbologia;
    s->input_mode = DATA_MODE;
    s->option_1 = opcao1;
    s->option_2 = opcao2;
    if (!dados.empty() && ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(dados.data()),
                                          static_cast<int>(dados.size())) < ZINT_ERROR) {
        for (int r = 0; r < s->rows; ++r) {
            std::string linha;
            for (int c = 0; c < s->width; ++c)
                linha += ((s->encoded_data[r][c >> 3] >> (c & 7)) & 1) ? '1' : '0';
            linhas.push_back(std::move(linha));
        }
    }
    ZBarcode_Delete(s);
    return linhas;
}

// The text a Code 128 of GS k carries: "{A", "{B" and "{C" choose the code
// set and are not part of it, "{{" is a brace, the other "{" pairs are
// function codes; in set C every byte is a pair of digits.
std::string TextoCode128(std::string_view dados) {
    std::string texto;
    char conjunto = 'B';
    for (std::size_t i = 0; i < dados.size(); ++i) {
        const char c = dados[i];
        if (c == '{' && i + 1 < dados.size()) {
            const char n = dados[++i];
            if (n == 'A' || n == 'B' || n == 'C')
                conjunto = n;
            else if (n == '{')
                texto += '{';
            continue;
        }
        if (conjunto == 'C') {
            const int v = static_cast<std::uint8_t>(c) % 100;
            texto += static_cast<char>('0' + v / 10);
            texto += static_cast<char>('0' + v % 10);
        } else {
            texto += c;
        }
    }
    return texto;
}

// Copies the dots of an area (w x h, row after row) onto the page buffer at
// (x, y), which grows to hold it.
void Blit(EscPosPage& dest, const std::vector<std::uint8_t>& dots, int w, int h, int x, int y) {
    dest.height = std::max(dest.height, y + h);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            if (dots[std::size_t(yy) * w + xx])
                dest.Set(x + xx, y + yy);
}

}  // namespace

// ---------------------------------------------------------------- page mode

void EscPosPrinter::PageModeEnter() {
    if (pm_.on)
        return;
    if (!line_.empty())
        PrintLine(lineSpacing_);
    EnsureHeight(y_);
    pm_.on = true;
    pm_.paper = std::move(page_);
    pm_.paperY = y_;
    pm_.buffer = EscPosPage{};
    pm_.buffer.width = kPrintWidth;
    pm_.extent = 0;
    pm_.x = pm_.y = 0;
    pm_.w = kPrintWidth;
    pm_.h = 1662;
    pm_.dir = 0;
    pm_.firstLine = lines_.size();
    stdLeft_ = left_;
    stdWidth_ = width_;
    AreaBegin();
}

void EscPosPrinter::AreaBegin() {
    // The area is laid out as a strip of paper of its own, turned into place
    // when it ends.
    const bool sideways = pm_.dir == 1 || pm_.dir == 3;
    page_ = EscPosPage{};
    page_.width = std::max(sideways ? pm_.h : pm_.w, 1);
    y_ = 0;
    left_ = 0;
    width_ = page_.width;
    pm_.areaOpen = true;
    pm_.areaFirstLine = lines_.size();
}

void EscPosPrinter::AreaEnd() {
    if (!pm_.areaOpen)
        return;
    if (!line_.empty())
        PrintLine(0);
    pm_.areaOpen = false;
    const EscPosPage strip = std::move(page_);
    const int w = pm_.w, h = pm_.h;
    std::vector<std::uint8_t> area(std::size_t(w) * h);
    int used = 0;  // rows of the area reached
    // A strip row further down than the area is long or wide lands outside it.
    const int alcance = std::min(strip.height, std::max(w, h));
    for (int sy = 0; sy < alcance; ++sy) {
        if (!strip.Row(sy))
            continue;
        for (int sx = 0; sx < strip.width; ++sx) {
            if (!strip.At(sx, sy))
                continue;
            int ax = sx, ay = sy;
            switch (pm_.dir) {
                case 1:  // bottom to top: the strip turned a quarter anticlockwise
                    ax = sy;
                    ay = h - 1 - sx;
                    break;
                case 2:  // right to left: turned half round
                    ax = w - 1 - sx;
                    ay = h - 1 - sy;
                    break;
                case 3:  // top to bottom: turned a quarter clockwise
                    ax = w - 1 - sy;
                    ay = sx;
                    break;
                default:
                    break;
            }
            if (ax < 0 || ay < 0 || ax >= w || ay >= h)
                continue;  // beyond the area: not printed
            area[std::size_t(ay) * w + ax] = 1;
            used = std::max(used, ay + 1);
        }
    }
    Blit(pm_.buffer, area, w, h, pm_.x, pm_.y);
    if (used > 0 || strip.height > 0)
        pm_.extent = std::max(pm_.extent, pm_.y + std::min(h, std::max(used, strip.height)));
    for (std::size_t i = pm_.areaFirstLine; i < lines_.size(); ++i) {
        EscPosTextLine& l = lines_[i];
        if (pm_.dir == 0) {
            l.x += pm_.x;
            l.y += pm_.y;
        } else {
            l.x = pm_.x;
            l.y = pm_.y;
        }
    }
}

void EscPosPrinter::PageModeArea(int x, int y, int w, int h) {
    if (!pm_.on)
        return;  // ignored in standard mode
    AreaEnd();
    pm_.x = std::clamp(x, 0, kPrintWidth - 1);
    pm_.y = std::max(y, 0);
    pm_.w = std::clamp(w, 1, kPrintWidth - pm_.x);
    pm_.h = std::clamp(h, 1, 4096);
    AreaBegin();
}

void EscPosPrinter::PageModeDirection(int n) {
    if (!pm_.on) {
        pm_.dir = n;
        return;
    }
    AreaEnd();
    pm_.dir = n;
    AreaBegin();
}

void EscPosPrinter::PageModePrint(bool leave) {
    if (!pm_.on)
        return;
    AreaEnd();
    // The page buffer goes onto the paper as far down as its areas reached.
    page_ = std::move(pm_.paper);
    y_ = pm_.paperY;
    const int h = std::min(pm_.extent, pm_.buffer.height);
    if (h > 0) {
        EnsureHeight(y_ + h);
        for (int yy = 0; yy < h; ++yy)
            if (pm_.buffer.Row(yy))
                for (int xx = 0; xx < pm_.buffer.width; ++xx)
                    if (pm_.buffer.At(xx, yy))
                        page_.Set(xx, y_ + yy);
    }
    for (std::size_t i = pm_.firstLine; i < lines_.size(); ++i)
        lines_[i].y += y_;
    std::stable_sort(lines_.begin() + std::ptrdiff_t(pm_.firstLine), lines_.end(),
                     [](const EscPosTextLine& a, const EscPosTextLine& b) { return a.y < b.y; });
    Advance(pm_.extent);
    pm_.buffer = EscPosPage{};
    pm_.buffer.width = kPrintWidth;
    pm_.extent = 0;
    if (leave) {
        pm_.on = false;
        left_ = stdLeft_;
        width_ = stdWidth_;
        return;
    }
    pm_.paper = std::move(page_);
    pm_.paperY = y_;
    pm_.firstLine = lines_.size();
    AreaBegin();
}

void EscPosPrinter::PageModeLeave() {
    if (!pm_.on)
        return;
    line_.clear();
    pm_.areaOpen = false;
    lines_.resize(pm_.firstLine);  // the buffer's data is dropped unprinted
    page_ = std::move(pm_.paper);
    y_ = pm_.paperY;
    pm_ = PageModeState{};
    left_ = stdLeft_;
    width_ = stdWidth_;
}

// ---------------------------------------------------------- standard mode

void EscPosPrinter::SetLeftMargin(int dots) {
    if (pm_.on)
        return;
    left_ = std::clamp(dots, 0, printWidth_ - 1);
    width_ = std::min(width_, printWidth_ - left_);
}

void EscPosPrinter::SetAreaWidth(int dots) {
    if (pm_.on)
        return;
    width_ = std::clamp(dots, 1, printWidth_ - left_);
}

void EscPosPrinter::TurnBand(int top, int height) {
    EnsureHeight(top + height);
    const int x0 = left_, x1 = std::min(left_ + width_, page_.width);
    const int y1 = std::min(top + height, page_.height);
    std::vector<std::uint8_t> band;
    for (int y = top; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            band.push_back(page_.At(x, y));
    const int w = x1 - x0, h = y1 - top;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page_.Put(x0 + x, top + y, band[std::size_t(h - 1 - y) * w + (w - 1 - x)] != 0);
}

// ---------------------------------------------------------------- barcodes

namespace {

constexpr const char* kEanL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kEanG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr const char* kEanR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                   "1001110", "1010000", "1000100", "1001000", "1110100"};
constexpr const char* kEanParidade[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
constexpr const char* kItf[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                  "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

// Code 39: nine elements a character, bar first, "1" wide; a narrow gap
// between characters.
constexpr std::pair<char, const char*> kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
};

std::string ModulosCode39(const std::string& texto) {
    std::string m;
    for (char c : "*" + texto + "*") {
        const char* elementos = nullptr;
        for (const auto& [letra, padrao] : kCode39)
            if (letra == c)
                elementos = padrao;
        if (!elementos)
            return {};
        if (!m.empty())
            m += "0";
        for (int k = 0; k < 9; ++k)
            m += std::string(elementos[k] == '1' ? 3 : 1, k % 2 == 0 ? '1' : '0');
    }
    return m;
}

bool SoDigitos(std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char DigitoEan(std::string_view d) {
    int soma = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const int v = d[d.size() - 1 - i] - '0';
        soma += v * (i % 2 == 0 ? 3 : 1);
    }
    return static_cast<char>('0' + (10 - soma % 10) % 10);
}

// Modules ("1" bar, "0" space) of an EAN-13 (UPC-A as EAN-13 with a leading
// 0) or EAN-8; the digits printed beneath come back in texto.
std::string ModulosEan(std::string d, std::size_t tamanho, std::string& texto) {
    if (d.size() == tamanho - 1)
        d += DigitoEan(d);
    if (d.size() != tamanho)
        return {};
    texto = d;
    std::string m = "101";
    if (tamanho == 13) {
        const char* paridade = kEanParidade[d[0] - '0'];
        for (int i = 1; i <= 6; ++i)
            m += paridade[i - 1] == 'L' ? kEanL[d[i] - '0'] : kEanG[d[i] - '0'];
        m += "01010";
        for (int i = 7; i <= 12; ++i)
            m += kEanR[d[i] - '0'];
    } else {
        for (int i = 0; i < 4; ++i)
            m += kEanL[d[i] - '0'];
        m += "01010";
        for (int i = 4; i < 8; ++i)
            m += kEanR[d[i] - '0'];
    }
    return m + "101";
}

// Interleaved 2 of 5: narrow one module, wide three.
std::string ModulosItf(const std::string& d) {
    if (d.size() % 2 != 0)
        return {};
    std::string m = "1010";
    for (std::size_t i = 0; i < d.size(); i += 2) {
        const char* barras = kItf[d[i] - '0'];
        const char* espacos = kItf[d[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            m += barras[k] == 'w' ? "111" : "1";
            m += espacos[k] == 'w' ? "000" : "0";
        }
    }
    return m + "11101";
}

}  // namespace

void EscPosPrinter::DrawBarcode(int m, std::string_view data) {
    if (!line_.empty())
        PrintLine(lineSpacing_);
    const int tipo = m >= 65 ? m - 65 : m;  // both forms: 0 UPC-A, 2 EAN13, 3 EAN8, 4 CODE39, 5 ITF...
    std::string digitos(data);
    std::string texto = digitos;
    std::string modulos;
    if (tipo == 4) {
        modulos = ModulosCode39(digitos);
    } else if (tipo >= 6 && tipo <= 8) {  // CODABAR, CODE93, CODE128: zint's encoder
        if (tipo == 8)
            texto = TextoCode128(digitos);
        const int simbologia = tipo == 6 ? BARCODE_CODABAR : tipo == 7 ? BARCODE_CODE93 : BARCODE_CODE128;
        const std::vector<std::string> linhas = ModulosZint(simbologia, texto);
        if (!linhas.empty())
            modulos = linhas[0];
    } else if (SoDigitos(digitos)) {
        if (tipo == 0)
            modulos = ModulosEan("0" + digitos, 13, texto), texto = texto.substr(1);
        else if (tipo == 2)
            modulos = ModulosEan(digitos, 13, texto);
        else if (tipo == 3)
            modulos = ModulosEan(digitos, 8, texto);
        else if (tipo == 5)
            modulos = ModulosItf(digitos);
    }
    auto hri = [&] {
        for (char c : texto)
            PutChar(static_cast<std::uint8_t>(c));
        const int saved = align_;
        align_ = 1;
        PrintLine(24);
        align_ = saved;
    };
    if (hri_ == 1 || hri_ == 3)
        hri();
    if (modulos.empty()) {
        Advance(barcodeHeight_);  // a symbology not drawn: the paper it takes
    } else {
        // A quiet zone of ten modules on each side.
        const int quiet = 10, w = int(modulos.size() + 2 * quiet) * barcodeModule_, h = barcodeHeight_;
        std::vector<std::uint8_t> dots(std::size_t(w) * h);
        for (std::size_t i = 0; i < modulos.size(); ++i)
            if (modulos[i] == '1')
                for (int y = 0; y < h; ++y)
                    for (int k = 0; k < barcodeModule_; ++k)
                        dots[std::size_t(y) * w + (quiet + int(i)) * barcodeModule_ + k] = 1;
        DrawBlock(dots, w, h);
    }
    if (hri_ == 2 || hri_ == 3)
        hri();
}

void EscPosPrinter::PrintPdf417() {
    if (!line_.empty())
        PrintLine(lineSpacing_);
    const std::vector<std::string> linhas = ModulosZint(BARCODE_PDF417, pdfData_, pdfLevel_, pdfColumns_);
    if (linhas.empty())
        return;  // data the symbol cannot hold: nothing printed
    const int m = pdfModule_, altura = pdfModule_ * pdfRowHeight_;
    const int w = int(linhas[0].size()) * m, h = int(linhas.size()) * altura;
    std::vector<std::uint8_t> dots(std::size_t(w) * h);
    for (std::size_t r = 0; r < linhas.size(); ++r)
        for (std::size_t c = 0; c < linhas[r].size(); ++c)
            if (linhas[r][c] == '1')
                for (int y = 0; y < altura; ++y)
                    for (int k = 0; k < m; ++k)
                        dots[(r * altura + y) * std::size_t(w) + c * m + k] = 1;
    DrawBlock(dots, w, h);
}

}  // namespace pdvsim
