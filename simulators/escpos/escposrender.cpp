/*
 * Turns the byte stream sent to a receipt printer into a picture of the paper and the status bytes
 * the host would read back. Feed sends bytes to Process while the printer can print and to Hold
 * otherwise; Process queues them in pending_ and calls Parse until it reports an incomplete
 * command. Characters and column images gather in line_ until PrintLine draws them at y_, while
 * rasters and codes go through DrawBlock, and both grow the page through EnsureHeight, which also
 * detects the end of the roll. Page mode swaps page_ for a strip of its own, so the drawing code
 * is the same in both modes. The finished paper is read through Page, as PBM or as PNG.
 */
#include "simulators/escpos/escposrender.h"

#include <qrencode.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "simulators/escpos/codepages.h"
#include "simulators/escpos/font5x7.h"

namespace pdvsim {

namespace {

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D, FS = 0x1C, DLE = 0x10;
// Thirty dots leave six blank rows under a 24-dot line of font A. Reset and ESC 2 both come back
// to this value.
constexpr int kDefaultSpacing = 30;

// Reads a little-endian 16-bit argument: the bytes 0x80 0x02 give 0x80 | 0x200 = 640. The casts
// keep bytes above 0x7F from turning negative. The caller must already have checked that at + 1 is
// inside the view.
int U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Three bytes are enough here because Decode yields either ASCII or an entry of a 16-bit table.
// For example U+00E7 becomes 0xC0 | 3 = 0xC3 followed by 0x80 | 0x27 = 0xA7.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The bare letter drawn for a Latin-1 letter with a diacritic.
char BaseLetter(char32_t cp) {
    // One entry for each code point from U+00C0 to U+00FF, in order, so U+00C7 is index 7, 'C'.
    // Whatever the input, the result lies between 0x20 and 0x7E, and PrintLine relies on that when
    // it subtracts 0x20 to index the font.
    static const char kLatin1[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
    if (cp >= 0x20 && cp < 0x7F)
        return static_cast<char>(cp);
    if (cp >= 0xC0 && cp <= 0xFF)
        return kLatin1[cp - 0xC0];
    return '?';
}

// Raster rows (ceil(w/8) bytes, MSB left) to one byte per dot.
std::vector<std::uint8_t> Unpack(const std::uint8_t* data, int w, int h, int sx = 1, int sy = 1) {
    // The result holds one byte per dot after scaling, so a 10 x 4 raster at sx = 2, sy = 1 gives
    // 80 bytes. Its source rows take two bytes each, and the six padding bits of the second are
    // not read. The caller must guarantee ((w + 7) / 8) * h readable bytes at data.
    std::vector<std::uint8_t> dots(std::size_t(w) * sx * h * sy);
    int row = (w + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (data[y * row + x / 8] & (0x80 >> (x % 8)))
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx; ++dx)
                        dots[std::size_t(y * sy + dy) * w * sx + x * sx + dx] = 1;
    return dots;
}

}  // namespace

// ------------------------------------------------------------- the page

bool EscPosPage::At(int x, int y) const {
    // Coordinates off the page read as white, so callers may probe past the edges.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const std::uint8_t* row = Row(y);
    return row && (row[x / 8] & (0x80 >> (x % 8)));
}

// Returns null both for a row off the page and for one in a band that has not been written, and
// callers treat null as white. This lets the height grow over blank paper without allocating dots
// for it.
const std::uint8_t* EscPosPage::Row(int y) const {
    const std::size_t band = static_cast<std::size_t>(y / kBandRows);
    if (y < 0 || y >= height || band >= bands_.size() || !bands_[band])
        return nullptr;
    return bands_[band]->data() + std::size_t(y % kBandRows) * Stride();
}

// Gives a row that may be written, allocating its band on first use and detaching it when a copy
// of the page shares it. That copy-on-write is what makes the page snapshots in Process cheap. The
// row must not be negative, and the width must be settled before the first write, because the band
// is sized from Stride().
std::uint8_t* EscPosPage::MutableRow(int y) {
    const std::size_t band = static_cast<std::size_t>(y / kBandRows);
    if (band >= bands_.size())
        bands_.resize(band + 1);
    std::shared_ptr<std::vector<std::uint8_t>>& b = bands_[band];
    if (!b) {
        // Zeroed bytes are white dots, so a new band looks the same as the missing one it
        // replaces.
        b = std::make_shared<std::vector<std::uint8_t>>(std::size_t(kBandRows) * Stride());
    } else if (b.use_count() > 1) {
        b = std::make_shared<std::vector<std::uint8_t>>(*b);  // a copy still reads it
    } else {
        // The last copy that read the band has let it go (maybe on another
        // thread): its reads come before these writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return b->data() + std::size_t(y % kBandRows) * Stride();
}

void EscPosPage::Put(int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // Clearing a dot in a band that does not exist changes nothing, so it returns before
    // MutableRow would allocate the band.
    if (!on && !Row(y))
        return;
    std::uint8_t& b = MutableRow(y)[x / 8];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    b = on ? (b | bit) : (b & ~bit);
}

void EscPosPage::Flip(int x, int y) { Put(x, y, !At(x, y)); }

// Compares what the pages show, not how they are stored: a missing band equals one filled with
// zeros.
bool EscPosPage::operator==(const EscPosPage& other) const {
    if (width != other.width || height != other.height)
        return false;
    const std::size_t n = static_cast<std::size_t>(Stride());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* a = Row(y);
        const std::uint8_t* b = other.Row(y);
        // Equal pointers mean a band shared by both pages, or two missing rows, so the bytes need
        // not be read. This keeps comparing a page with a recent copy of itself fast.
        if (a == b)
            continue;
        const auto branca = [n](const std::uint8_t* r) {
            return std::all_of(r, r + n, [](std::uint8_t v) { return v == 0; });
        };
        if (!a ? !branca(b) : !b ? !branca(a) : std::memcmp(a, b, n) != 0)
            return false;
    }
    return true;
}

// Reads a comma-separated list of states and writes out only when all the words are known, so a
// failed parse leaves the caller's state as it was. Empty words and "ok" set nothing, which makes
// an empty text a valid state with all flags off. Words must match exactly; spaces are not
// trimmed.
bool ParseEscPosState(std::string_view text, EscPosState& out) {
    EscPosState s;
    std::size_t at = 0;
    // The test is <= so that the empty word after a trailing comma, or an empty text, is still
    // visited. For "paper-low,drawer-open" the comma is at 9, the second word runs from 10 to 21,
    // and at becomes 22, which ends the loop.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view w = text.substr(at, comma - at);
        if (w == "paper-low")
            s.paperLow = true;
        else if (w == "paper-out")
            s.paperOut = true;
        else if (w == "cover-open")
            s.coverOpen = true;
        else if (w == "drawer-open")
            s.drawerOpen = true;
        else if (w == "offline")
            s.offline = true;
        else if (!w.empty() && w != "ok")
            return false;
        at = comma + 1;
    }
    out = s;
    return true;
}

EscPosPrinter::EscPosPrinter() {
    page_.width = kPrintWidth;
    // The replies to GS I, keyed by the raw value of n. The texts end in a NUL that belongs to the
    // reply, hence the explicit lengths; built from the literal alone, the string would stop
    // before it.
    info = {{1, "\x20"},
            {2, "\x02"},  // autocutter fitted
            {3, "\x64"},
            {'A', std::string("_1.00 ESC/POS\0", 14)},
            {'B', std::string("_EPSON\0", 7)},
            {'C', std::string("_TM-T20\0", 8)},
            {'D', std::string("_PDVSIM000001\0", 14)}};
}

// Restores the print settings and drops the unprinted line. The paper, y_, the stored images and
// the QR and PDF417 data stay, since ESC @ comes here in the middle of a roll. The margins saved
// for page mode are reset with the live ones, so leaving that mode later cannot bring old values
// back.
void EscPosPrinter::Reset() {
    line_.clear();
    font_ = 0;
    bold_ = underline_ = false;
    wMag_ = hMag_ = 1;
    align_ = 0;
    lineSpacing_ = kDefaultSpacing;
    codeTable_ = 0;
    qrModule_ = 3;
    qrLevel_ = 0;
    barcodeHeight_ = kDefaultBarcodeHeight;
    hri_ = 0;
    barcodeModule_ = 3;
    left_ = stdLeft_ = 0;
    width_ = stdWidth_ = printWidth_;
    reverse_ = upsideDown_ = false;
}

void EscPosPrinter::Clear() {
    // A new roll: a roll that had run out no longer stops the printer.
    if (rollEnd_ > 0)
        state.paperOut = false;
    // Page mode is then discarded outright instead of being left through PageModeLeave: the paper
    // that call would put back is being thrown away too.
    Reset();
    pm_ = PageModeState{};
    page_ = EscPosPage{};
    page_.width = kPrintWidth;
    y_ = 0;
    lines_.clear();
    pending_.clear();
    pendingScanned_ = 0;
    held_.clear();
    heldScanned_ = 0;
    heldJobEnds_.clear();
    rollEnd_ = 0;
    cuts_ = pulses_ = wraps_ = 0;
    graphic_.clear();
    graphicW_ = graphicH_ = 0;
    nvGraphics_.clear();
    nvBitImages_.clear();
    qrData_.clear();
}

// Builds the status byte for DLE EOT n on the fixed bits 0x12. With n = 1, a ready printer with
// its drawer closed answers 0x16, and an open cover or missing paper raises the off-line bit 0x08
// even when the offline flag is clear. With n = 4, paper out gives 0x12 | 0x60 = 0x72. Other
// values of n get the bare 0x12.
std::uint8_t EscPosPrinter::Status(int n) const {
    const bool off = state.offline || state.coverOpen || state.paperOut;
    switch (n) {
        case 1:
            return 0x12 | (state.drawerOpen ? 0 : 0x04) | (off ? 0x08 : 0);
        case 2:
            return 0x12 | (state.coverOpen ? 0x04 : 0) | (state.paperOut ? 0x20 : 0);
        case 4:
            return 0x12 | (state.paperLow ? 0x0C : 0) | (state.paperOut ? 0x60 : 0);
        default:
            return 0x12;
    }
}

// Low paper sets the low pair of bits and paper out the next pair, so both together give 0x0F. ESC
// v and GS r 1 share this byte.
std::uint8_t EscPosPrinter::PaperSensor() const { return (state.paperLow ? 0x03 : 0) | (state.paperOut ? 0x0C : 0); }

// Changes the printable width, not the width of the page, which stays kPrintWidth. Margin and area
// start over because the old ones might not fit, and the copies saved for page mode follow so that
// leaving it restores values that do.
void EscPosPrinter::SetPrintWidth(int dots) {
    printWidth_ = std::clamp(dots, 64, static_cast<int>(kPrintWidth));
    left_ = stdLeft_ = 0;
    width_ = stdWidth_ = printWidth_;
}

// Whatever is waiting in line_ is printed first, so it ends up above the cut. The dashes, four
// dots on and four off, are drawn two rows below y_, and the final feed of six carries the next
// line past them.
void EscPosPrinter::Cut(int feedDots) {
    PrintLine(0);
    Advance(feedDots);
    ++cuts_;
    // Cut mark: a dashed line across the paper.
    for (int x = 0; x < kPrintWidth; x += 8)
        for (int k = 0; k < 4; ++k)
            SetDot(x + k, y_ + 2);
    Advance(6);
}

char32_t EscPosPrinter::Decode(std::uint8_t c) const {
    // The lower half is plain ASCII in all of these tables, so they hold just the codes from 0x80
    // up and are indexed with c - 0x80. A table number not handled below falls back to k437.
    if (c < 0x80)
        return c;
    const char16_t* t = k437;
    int table = codeTable_;
    if (model_ == EscPosModel::bematech || model_ == EscPosModel::elgin) {
        // ESC t numbers of the Bematech family: 2 is 850, 3 (the default)
        // 437, 4 860; in the Epson numbers below.
        table = table == 2 ? 2 : table == 4 ? 3 : 0;
    }
    switch (table) {
        case 2:
            t = k850;
            break;
        case 3:
            t = k860;
            break;
        case 16:
            t = k1252;
            break;
        case 18:
            t = k852;
            break;
        default:
            break;
    }
    return t[c - 0x80];
}

// Tells how many more bytes the receive buffer can take, npos when it is unbounded. While
// printing, bytes are consumed as they come and the whole buffer is free. Hold appends without
// checking the limit, so held_ can be larger than the buffer; the comparison keeps the unsigned
// subtraction from wrapping.
std::size_t EscPosPrinter::Room() const {
    if (receiveBuffer_ == 0)
        return std::string::npos;
    if (Printing())
        return receiveBuffer_;
    return receiveBuffer_ > held_.size() ? receiveBuffer_ - held_.size() : 0;
}

// Runs the waiting bytes before the new ones, so the stream keeps its order. If the roll ends
// while the old bytes run, the second Process call sees that printing has stopped and queues the
// new ones instead.
std::string EscPosPrinter::Feed(std::string_view bytes) {
    if (!Printing())
        return Hold(bytes);
    std::string reply;
    if (!held_.empty()) {
        // Back on line (the state set without SetState): what waited first.
        std::string held;
        // held_ is emptied before Process runs, because Process may refill it through Hold when
        // the paper runs out. Clearing it afterwards would lose those bytes.
        held.swap(held_);
        heldScanned_ = 0;
        heldJobEnds_.clear();
        reply = Process(held);
    }
    return reply + Process(bytes);
}

// Sets the state and, if printing is possible again, runs the held bytes one job at a time. With
// 300 bytes held and job ends at 100 and 250, it processes 0-100 and 100-250, reporting true after
// each, then 250-300, reporting false because that job has not ended. Replies produced on the way
// are not returned.
void EscPosPrinter::SetState(const EscPosState& s, const std::function<void(bool ended)>& afterJob) {
    state = s;
    if (!Printing() || held_.empty())
        return;
    std::string held;
    held.swap(held_);
    std::vector<std::size_t> fins;
    fins.swap(heldJobEnds_);
    heldScanned_ = 0;
    std::size_t de = 0;
    for (const std::size_t ate : fins) {
        Process(std::string_view(held).substr(de, ate - de));
        de = ate;
        if (afterJob)
            afterJob(true);
    }
    if (de < held.size()) {
        Process(std::string_view(held).substr(de));
        if (afterJob)
            afterJob(false);
    }
}

void EscPosPrinter::EndJob() {
    if (held_.size() == (heldJobEnds_.empty() ? 0 : heldJobEnds_.back()))
        return;  // nothing of it waits
    // A job end is stored as an offset into held_. It stays valid because Hold erases bytes only
    // from heldScanned_ onwards, and the assignment below moves that mark up to this end.
    heldJobEnds_.push_back(held_.size());
    // A query still incomplete at its end never ends in the next job's bytes.
    heldScanned_ = held_.size();
}

// Measures the real-time query at the front of b: its length, 0 if there is none there, or npos if
// the bytes so far could still become one. Hold depends on the difference, since 0 lets it step
// over the byte while npos makes it stop and wait. The view must not be empty.
std::size_t EscPosPrinter::RealTimeLength(std::string_view b) const {
    constexpr std::size_t kIncompleto = std::string_view::npos;
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    const bool bematech = model_ == EscPosModel::bematech || model_ == EscPosModel::elgin;
    const bool daruma = model_ == EscPosModel::daruma;
    // The family's identification queries are answered by the interface too.
    for (const auto& [consulta, resposta] : replies) {
        if (b.size() >= consulta.size() && b.compare(0, consulta.size(), consulta) == 0)
            return consulta.size();
        if (b.size() < consulta.size() && consulta.compare(0, b.size(), b) == 0)
            return kIncompleto;
    }
    switch (at(0)) {
        case 0x10:  // DLE EOT n [a], DLE ENQ n
            if (b.size() < 2)
                return kIncompleto;
            if (at(1) != 0x04 && at(1) != 0x05)
                return 0;
            if (b.size() < 3)
                return kIncompleto;
            if (at(1) == 0x04 && (at(2) == 7 || at(2) == 8))
                return b.size() < 4 ? kIncompleto : 4;
            return 3;
        case 0x05:  // ENQ of the Bematech, Elgin and Daruma families
            return bematech || daruma ? 1 : 0;
        case 0x1D:  // GS I n, GS r n; GS ENQ (Daruma), GS 0xF8 n (Bematech, Elgin)
            if (b.size() < 2)
                return kIncompleto;
            if (daruma && at(1) == 0x05)
                return 2;
            if (at(1) == 'I' || at(1) == 'r' || (bematech && at(1) == 0xF8))
                return b.size() < 3 ? kIncompleto : 3;
            return 0;
        default:
            return 0;
    }
}

std::string EscPosPrinter::AnswerRealTimeInCommand(std::size_t from, std::size_t to) {
    // The real-time status request (DLE EOT n) is taken by the interface as
    // the bytes arrive, whatever the parser is in the middle of (the data of
    // a picture or a code): it is answered at once, and its bytes stay part
    // of the command's data too.
    std::string reply;
    // The scan covers pending_ from one index to the other, and what it finds is not removed, as
    // the bytes are also data of the command.
    std::size_t i = from;
    while (i < to) {
        if (static_cast<std::uint8_t>(pending_[i]) != DLE) {
            ++i;
            continue;
        }
        // A DLE in last place cannot be judged yet. Stopping on it leaves pendingScanned_ there,
        // so the next call starts again from this byte.
        if (i + 1 >= pending_.size())
            break;
        // Only DLE EOT is answered inside a command's data; after any other byte the DLE is passed
        // over as ordinary data.
        if (pending_[i + 1] != 0x04) {
            ++i;
            continue;
        }
        // The parser's own reading of the request, answer included.
        const std::size_t n = Parse(std::string_view(pending_).substr(i, 4), reply);
        if (n == 0)
            break;
        i += n;
    }
    // Everything before this index has been answered, which keeps a request from getting a second
    // reply when the rest of a long command arrives in later calls.
    pendingScanned_ = i;
    return reply;
}

// Queues bytes that cannot be printed now, but answers the real-time queries among them at once,
// so a host can still learn why the printer has stopped. Everything else stays in order for Feed
// or SetState to run later.
std::string EscPosPrinter::Hold(std::string_view bytes) {
    held_.append(bytes);
    std::string reply;
    std::size_t i = heldScanned_;
    while (i < held_.size()) {
        const std::size_t n = RealTimeLength(std::string_view(held_).substr(i));
        if (n == std::string_view::npos)
            break;
        if (n == 0) {
            ++i;
            continue;
        }
        Parse(std::string_view(held_).substr(i, n), reply);
        // The query is cut out so that it is not answered again when the held bytes run. The index
        // stays put because the following byte has moved into its place.
        held_.erase(i, n);
    }
    heldScanned_ = i;
    return reply;
}

std::string EscPosPrinter::Process(std::string_view bytes) {
    // With a bounded receive buffer, out of paper the bytes wait there.
    if (!Printing())
        return Hold(bytes);
    // Bytes of a command that was incomplete last time are still at the front, so the new ones are
    // joined to them before parsing.
    pending_.append(bytes);
    // Out of paper (with an unbounded buffer) the printer stops: it still
    // takes commands and answers its queries, but nothing of what arrives
    // reaches the paper (nor is kept to print later). The paper may also
    // run out on the way (the roll ends): what comes after is not printed
    // either, or, with a bounded buffer, waits in it.
    bool semPapel = false;
    EscPosPage page;
    std::vector<EscPosTextLine> lines;
    PageModeState pm;
    int y = 0, cuts = 0;
    // Takes a snapshot of all that shows on paper. Commands keep running against the live members
    // after it, and the end of the function puts the snapshot back, so settings, stored images and
    // replies survive while the printing does not. Copying page_ shares its bands until one is
    // written.
    const auto guardaPapel = [&] {
        semPapel = true;
        page = page_;
        lines = lines_;
        pm = pm_;
        y = y_;
        cuts = cuts_;
    };
    if (state.paperOut)
        guardaPapel();
    std::string reply;
    std::size_t at = 0;
    while (at < pending_.size()) {
        // Remembers where the reply to this command will begin. Requests found inside its data
        // came before its end, so their answers are inserted here, ahead of its own.
        const std::size_t antes = reply.size();
        const std::size_t used = Parse(std::string_view(pending_).substr(at), reply);
        if (used == 0)
            break;
        // The requests among the bytes of the command that arrived now
        // were answered as they came, before the command ended.
        reply.insert(antes, AnswerRealTimeInCommand(std::max(at + 1, pendingScanned_), at + used));
        at += used;
        // A command can exhaust the roll while it prints. With a bounded buffer the unread rest
        // moves to held_, and pending_ is emptied so that those bytes exist in one place only.
        if (!Printing() && receiveBuffer_ > 0) {
            // The roll ran out: what came after waits in the receive buffer.
            std::string resto = pending_.substr(at);
            pending_.clear();
            pendingScanned_ = 0;
            return reply + Hold(resto);
        }
        // With an unbounded buffer the snapshot is taken after the command that used up the roll,
        // so the part of it that fitted stays on the paper and just the later ones are undone.
        if (!semPapel && state.paperOut)
            guardaPapel();
    }
    pending_.erase(0, at);
    // pendingScanned_ counts from the front of pending_, so it loses its meaning once bytes are
    // erased there. If nothing was consumed, the same command is still waiting and the mark must
    // stay.
    if (at > 0)
        pendingScanned_ = 0;
    // What is left is an unfinished command. Its data is searched for status requests now, from
    // index 1 because byte 0 is the command's own opening byte, so that a host sending a long
    // picture is not kept waiting.
    reply += AnswerRealTimeInCommand(std::max<std::size_t>(pendingScanned_, 1), pending_.size());
    if (semPapel) {
        page_ = std::move(page);
        lines_ = std::move(lines);
        pm_ = std::move(pm);
        y_ = y;
        cuts_ = cuts;
        line_.clear();
    }
    return reply;
}

// ------------------------------------------------------------- layout

int EscPosPrinter::ItemWidth(const Item& it) const {
    // Font A has a 12 x 24 cell and font B 9 x 17, each scaled by the magnification: font B at
    // double width takes 18 dots. Images are already stored at their printed size.
    if (it.isImage)
        return it.img.width;
    return (it.g.font == 0 ? 12 : 9) * it.g.wMag;
}

int EscPosPrinter::ItemHeight(const Item& it) const {
    if (it.isImage)
        return it.img.height;
    return (it.g.font == 0 ? 24 : 17) * it.g.hMag;
}

// Makes the page at least h rows high but never beyond rollRows_, where it reports the paper end
// instead. The height does not shrink here, so feeding backwards leaves the rows below in place.
void EscPosPrinter::EnsureHeight(int h) {
    if (h <= page_.height)
        return;
    if (h > rollRows_) {
        // The paper ends there. A page-mode area laid out that far down is
        // past its area anyway, and drops what lies beyond.
        if (!pm_.areaOpen)
            EndOfRoll();
        h = rollRows_;
    }
    page_.height = std::max(page_.height, h);
}

void EscPosPrinter::EndOfRoll() {
    // The paper-end sensor: the printer stops, and says so to the host
    // (switched back to "ok" with the roll still used up, it stops again).
    state.paperOut = true;
    if (rollEnd_ > 0)
        return;
    // The height is set before the stripes are drawn because Put ignores rows below the page's
    // height. A rollEnd_ above zero also marks the roll as used up, so the stripes are drawn once
    // and Clear knows that it must lift the paper-out state.
    rollEnd_ = rollRows_;
    page_.height = rollRows_;
    // The end mark of a roll: diagonal stripes across its last rows.
    for (int y = rollRows_ - kEndMarkRows; y < rollRows_; ++y)
        for (int x = 0; x < page_.width; ++x)
            page_.Put(x, y, (x + y) % 16 < 8);
}

void EscPosPrinter::SetDot(int x, int y) {
    if (x < 0 || x >= page_.width || y < 0)
        return;
    EnsureHeight(y + 1);
    page_.Set(x, y);
}

// Feeds forward; a negative distance counts as zero. The cap of one row past the roll is
// deliberate in its effect: filling the roll exactly does not end it, while one row more makes
// EnsureHeight report the end, and y_ cannot grow further however much is fed.
void EscPosPrinter::Advance(int dots) {
    y_ = std::min(y_ + std::max(dots, 0), rollRows_ + 1);
    EnsureHeight(y_);
}

void EscPosPrinter::Barcode() {
    if (!line_.empty())
        PrintLine(lineSpacing_);
    // The bars, and a line of font A for the readable text above and/or below.
    const int hriLines = (hri_ == 1 || hri_ == 2) ? 1 : hri_ == 3 ? 2 : 0;
    // Reserves the space without drawing. A height of 100 with text on both sides feeds 100 + 2 *
    // 24 = 148 dots.
    Advance(barcodeHeight_ + hriLines * 24);
}

// Adds a character to the line with the style in force now, so a later change of font or size
// leaves it alone. On a 384-dot area 32 characters of font A fit exactly, and the 33rd first
// prints the line. An empty line accepts any character, even one wider than the area, so there is
// no endless wrapping.
void EscPosPrinter::PutChar(std::uint8_t c) {
    Item it{false, Glyph{c, font_, wMag_, hMag_, bold_, underline_, reverse_}, {}};
    int used = 0;
    for (const auto& i : line_)
        used += ItemWidth(i);
    // Text beyond the print area wraps to the next line, as the printer does.
    if (!line_.empty() && used + ItemWidth(it) > width_) {
        ++wraps_;
        PrintLine(lineSpacing_);
    }
    line_.push_back(std::move(it));
}

// Draws the items of line_ at y_, records their text in lines_ and feeds. With nothing waiting it
// only feeds, which is how blank lines and plain feeds are made.
void EscPosPrinter::PrintLine(int feedDots) {
    if (line_.empty()) {
        Advance(feedDots);
        return;
    }
    int width = 0, height = 0;
    for (const auto& i : line_) {
        width += ItemWidth(i);
        height = std::max(height, ItemHeight(i));
    }
    // Ten characters of font A centred in 384 dots start at (384 - 120) / 2 = 132. A line wider
    // than its area would give a negative start, so the next step brings it back to the left
    // margin.
    int x = align_ == 1 ? (width_ - width) / 2 : align_ == 2 ? width_ - width : 0;
    x = left_ + std::max(x, 0);
    EscPosTextLine text;
    text.y = y_;
    text.x = x;
    text.align = align_;
    bool hasText = false;
    for (const auto& i : line_) {
        int w = ItemWidth(i), h = ItemHeight(i);
        // Beside a 48-dot character, a 24-dot one starts 24 rows down, so their cells end on the
        // same row.
        int top = y_ + height - h;  // everything stands on the line's bottom
        if (i.isImage) {
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx)
                    if (i.img.dots[std::size_t(yy) * w + xx])
                        SetDot(x + xx, top + yy);
        } else {
            const Glyph& g = i.g;
            char32_t cp = Decode(g.ch);
            AppendUtf8(text.text, cp);
            hasText = true;
            text.bold |= g.bold;
            text.widthMag = std::max(text.widthMag, g.wMag);
            text.heightMag = std::max(text.heightMag, g.hMag);
            // Font A: 5x7 shape at 2x3 dots in a 12x24 cell; font B at 1x2 in 9x17.
            const int px = (g.font == 0 ? 2 : 1) * g.wMag, py = (g.font == 0 ? 3 : 2) * g.hMag;
            // The offsets keep the shape inside its cell. In font A it spans 1 + 5 * 2 = 11 of 12
            // columns and 1 + 7 * 3 = 22 of 24 rows; in font B 2 + 5 = 7 of 9 and 1 + 7 * 2 = 15
            // of 17. All of it scales with the magnification.
            const int ox = (g.font == 0 ? 1 : 2) * g.wMag, oy = g.hMag;
            const std::uint8_t* shape = kFont5x7[BaseLetter(cp) - 0x20];
            // The font stores one byte per column, with bit 0 as the top row. Bold draws each dot
            // wider to the right by one magnified unit.
            for (int col = 0; col < 5; ++col)
                for (int row = 0; row < 7; ++row)
                    if (shape[col] & (1 << row))
                        for (int dy = 0; dy < py; ++dy)
                            for (int dx = 0; dx < px + (g.bold ? g.wMag : 0); ++dx)
                                SetDot(x + ox + col * px + dx, top + oy + row * py + dy);
            if (g.underline)
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < w; ++dx)
                        SetDot(x + dx, top + h - 2 + dy);
            if (g.reverse) {  // the cell inverted: white glyph on black
                text.reverse = true;
                // Flip works only inside the page's height, and the glyph alone may not have
                // reached the foot of the cell. Inverting comes after the glyph and the underline
                // so that both turn white.
                EnsureHeight(top + h);
                for (int yy = top; yy < std::min(top + h, page_.height); ++yy)
                    for (int xx = std::max(x, 0); xx < std::min(x + w, page_.width); ++xx)
                        page_.Flip(xx, yy);
            }
        }
        x += w;
    }
    if (upsideDown_) {
        // The whole band is turned once all items are on it, and before the feed below moves y_
        // away from its top. Because the print area is turned as a whole, a left-aligned line ends
        // up at the right.
        TurnBand(y_, height);
        text.upsideDown = true;
    }
    text.pageMode = pm_.on;
    // A line made only of images leaves no text entry.
    if (hasText)
        lines_.push_back(std::move(text));
    line_.clear();
    // The feed is never less than the line's own height, so lines do not overlap: at a spacing of
    // 30, a 24-dot line feeds 30 and a 48-dot line feeds 48.
    Advance(std::max(height, feedDots));
}

// Prints a picture on rows of its own, after any waiting line, and feeds exactly its height. dots
// must hold w * h bytes, one per dot. A block wider than the area starts at the left margin, and
// SetDot drops what passes the right edge of the page.
void EscPosPrinter::DrawBlock(const std::vector<std::uint8_t>& dots, int w, int h) {
    if (!line_.empty())
        PrintLine(lineSpacing_);
    int x = align_ == 1 ? (width_ - w) / 2 : align_ == 2 ? width_ - w : 0;
    x = left_ + std::max(x, 0);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            if (dots[std::size_t(yy) * w + xx])
                SetDot(x + xx, y_ + yy);
    Advance(h);
}

void EscPosPrinter::PrintQr() {
    if (qrData_.empty())
        return;
    static const QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    // Version 0 lets the library pick the smallest symbol that holds the data. The level index is
    // within the table because SymbolCommand accepts 48 to 51 only and Reset sets 0.
    QRcode* q = QRcode_encodeData(static_cast<int>(qrData_.size()),
                                  reinterpret_cast<const unsigned char*>(qrData_.data()), 0, kLevels[qrLevel_]);
    if (!q)
        return;  // too long for a symbol: the printer prints nothing
    const int n = q->width, m = qrModule_, side = n * m;
    std::vector<std::uint8_t> dots(std::size_t(side) * side);
    // Each module becomes a square of m x m dots, so 21 modules at size 3 give a side of 63. Bit 0
    // of a library byte tells whether the module is dark; the other bits describe its role and are
    // masked off.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            dots[std::size_t(y) * side + x] = q->data[(y / m) * n + x / m] & 1;
    QRcode_free(q);
    DrawBlock(dots, side, side);
}

// ------------------------------------------------------------- parser

std::size_t EscPosPrinter::Parse(std::string_view b, std::string& reply) {
    const std::uint8_t c = b[0];
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    auto data = [&](std::size_t i) { return reinterpret_cast<const std::uint8_t*>(b.data() + i); };
    // The other families get the first look at control bytes. A negative result hands the command
    // on to the common table below, while 0 still means incomplete.
    if (model_ != EscPosModel::epson && c < 0x20) {
        const long used = ParseModel(b, reply);
        if (used >= 0)
            return static_cast<std::size_t>(used);
    }
    if (c >= 0x20) {
        PutChar(c);
        return 1;
    }
    switch (c) {
        case 0x0A:
            PrintLine(lineSpacing_);
            return 1;
        case 0x0C:
            if (pm_.on) {  // FF in page mode: print the page buffer, back to standard mode
                PageModePrint(true);
                return 1;
            }
            if (!line_.empty())
                PrintLine(lineSpacing_);
            return 1;
        case 0x09: {
            int cols = 0;
            for (const auto& i : line_)
                cols += i.isImage ? 0 : 1;
            // Tab stops are fixed at eight characters and at least one space is printed: after
            // three characters five spaces follow, after eight a full eight. Images in the line
            // are not counted.
            do
                PutChar(' ');
            while (++cols % 8);
            return 1;
        }
        case DLE: {
            if (b.size() < 3)
                return 0;
            if (at(1) == 0x04) {  // DLE EOT n [a]: real-time status
                // n 7 (ink) and 8 (peeler) take a parameter; this printer has
                // neither, so they answer the bare status byte: all is well.
                const bool withParameter = at(2) == 7 || at(2) == 8;
                if (withParameter && b.size() < 4)
                    return 0;
                reply += static_cast<char>(Status(at(2)));
                return withParameter ? 4 : 3;
            }
            if (at(1) == 0x14) {  // DLE DC4 fn ...: real-time requests
                if (at(2) == 8)
                    return b.size() < 10 ? 0 : 10;
                // Apart from function 8, which takes ten bytes, these requests are five bytes
                // long. Function 1 counts as a drawer pulse, as ESC p does.
                if (b.size() < 5)
                    return 0;
                if (at(2) == 1)
                    ++pulses_;
                return 5;
            }
            if (at(1) == 0x05)
                return 3;  // DLE ENQ n
            return 1;
        }
        case ESC: {
            if (b.size() < 2)
                return 0;
            const std::uint8_t d = at(1);
            auto need = [&](std::size_t n) { return b.size() >= n; };
            switch (d) {
                case '@':
                    // Page mode is left before the reset because this puts the real paper back
                    // into page_ and drops the unprinted buffer; Reset touches neither.
                    PageModeLeave();
                    Reset();
                    return 2;
                case '2':
                    lineSpacing_ = kDefaultSpacing;
                    return 2;
                case 'L':
                    PageModeEnter();
                    return 2;
                case 'S':
                    PageModeLeave();
                    return 2;
                case 'i':
                case 'm':
                    Cut(0);
                    return 2;
                case 'v':
                    reply += static_cast<char>(PaperSensor());
                    return 2;
                case '!':
                    if (!need(3))
                        return 0;
                    // One byte sets all the styles, so a clear bit switches its style off: 0x38
                    // gives font A, bold, double height and double width, with no underline.
                    font_ = at(2) & 1;
                    bold_ = at(2) & 0x08;
                    hMag_ = (at(2) & 0x10) ? 2 : 1;
                    wMag_ = (at(2) & 0x20) ? 2 : 1;
                    underline_ = at(2) & 0x80;
                    return 3;
                case 'E':
                case 'G':
                    if (!need(3))
                        return 0;
                    bold_ = at(2) & 1;
                    return 3;
                case '-':
                    if (!need(3))
                        return 0;
                    underline_ = (at(2) & 3) != 0 && at(2) != '0';
                    return 3;
                case 'M':
                    if (!need(3))
                        return 0;
                    font_ = (at(2) == 1 || at(2) == '1') ? 1 : 0;
                    return 3;
                case 'a':
                    if (!need(3))
                        return 0;
                    // The argument may be a number or its digit, so 1 and '1' both mean centred.
                    // Values above 2 fall back to left.
                    align_ = at(2) >= '0' ? at(2) - '0' : at(2);
                    if (align_ > 2)
                        align_ = 0;
                    return 3;
                case '3':
                    if (!need(3))
                        return 0;
                    lineSpacing_ = at(2);
                    return 3;
                case 'd':
                    if (!need(3))
                        return 0;
                    // Printing the waiting line counts as the first of the n feeds. With n = 3 and
                    // a spacing of 30, a 24-dot line feeds 30 and then 60, the same 90 as three
                    // empty lines. With n = 0 the line is still printed.
                    if (!line_.empty()) {
                        PrintLine(lineSpacing_);
                        Advance((at(2) > 0 ? at(2) - 1 : 0) * lineSpacing_);
                    } else {
                        Advance(at(2) * lineSpacing_);
                    }
                    return 3;
                case 'J':
                    if (!need(3))
                        return 0;
                    PrintLine(at(2));
                    return 3;
                case 'e':  // ESC e n: print the line, then feed n lines backwards
                    if (!need(3))
                        return 0;
                    PrintLine(0);
                    // Going back stops at the top of the paper. The page keeps its rows, so what
                    // is printed next falls over what is already there.
                    y_ = std::max(0, y_ - at(2) * lineSpacing_);
                    return 3;
                case 't':
                    if (!need(3))
                        return 0;
                    codeTable_ = at(2);
                    return 3;
                case 'c':
                case '$':
                case '\\':
                    // These commands have no effect here, but their arguments must be consumed, or
                    // they would be read as text or as new commands.
                    return need(4) ? 4 : 0;
                case 'p':
                    if (!need(5))
                        return 0;
                    ++pulses_;
                    return 5;
                case 'f':
                    return need(4) ? 4 : 0;
                case 'W':
                    if (!need(10))
                        return 0;
                    PageModeArea(U16(b, 2), U16(b, 4), U16(b, 6), U16(b, 8));
                    return 10;
                case 0x0C:  // ESC FF: print the page buffer, stay in page mode
                    if (pm_.on)
                        PageModePrint(false);
                    return 2;
                case 'D': {
                    // The list of tab positions ends at the first NUL, so its length is not known
                    // until that arrives. The positions are skipped, as HT uses fixed stops.
                    auto nul = b.find('\0', 2);
                    return nul == std::string_view::npos ? 0 : nul + 1;
                }
                case '*': {
                    if (!need(5))
                        return 0;
                    const int m = at(2), n = U16(b, 3);
                    const bool tall = m >= 32;
                    // The data comes in columns of one byte, or of three in the 24-dot modes: n =
                    // 100 takes 105 bytes with m = 0 and 305 with m = 33.
                    const std::size_t len = 5 + std::size_t(n) * (tall ? 3 : 1);
                    if (!need(len))
                        return 0;
                    // 8-dot bands print at a third of the vertical density, single
                    // density at half the horizontal one.
                    const int sx = (m == 0 || m == 32) ? 2 : 1, sy = tall ? 1 : 3, bits = tall ? 24 : 8;
                    // With m = 0 and n = 100 this is 200 x 24 dots, as each data dot is drawn two
                    // wide and three high. The height is 24 in both kinds of mode.
                    Image img{n * sx, bits * sy, {}};
                    img.dots.assign(std::size_t(img.width) * img.height, 0);
                    for (int col = 0; col < n; ++col)
                        for (int bit = 0; bit < bits; ++bit) {
                            std::uint8_t byte = at(5 + std::size_t(col) * (bits / 8) + bit / 8);
                            if (!(byte & (0x80 >> (bit % 8))))
                                continue;
                            for (int dy = 0; dy < sy; ++dy)
                                for (int dx = 0; dx < sx; ++dx)
                                    img.dots[std::size_t(bit * sy + dy) * img.width + col * sx + dx] = 1;
                        }
                    // The image joins the line instead of going straight to the paper, so text
                    // before and after it shares its row and the alignment covers them together.
                    line_.push_back(Item{true, {}, std::move(img)});
                    return len;
                }
                case '&': {  // user-defined characters: accepted, not drawn
                    if (!need(5))
                        return 0;
                    const int y = at(2), c1 = at(3), c2 = at(4);
                    std::size_t p = 5;
                    for (int ch = c1; ch <= c2; ++ch) {
                        if (!need(p + 1))
                            return 0;
                        // Each character has its own width byte followed by y bytes per column:
                        // with y = 3 and a width of 12 it takes 1 + 36 = 37 bytes. The widths must
                        // be walked one by one, as the total is not sent.
                        p += 1 + std::size_t(y) * at(p);
                    }
                    return need(p) ? p : 0;
                }
                case '(': {
                    if (!need(5))
                        return 0;
                    std::size_t len = 5 + U16(b, 3);
                    return need(len) ? len : 0;
                }
                case '{':
                    if (!need(3))
                        return 0;
                    upsideDown_ = at(2) & 1;
                    return 3;
                case 'T':
                    if (!need(3))
                        return 0;
                    PageModeDirection(at(2) & 3);
                    return 3;
                case ' ':
                case 'R':
                case 'U':
                case 'V':
                case 'r':
                case '%':
                case '=':
                case 'u':
                case 'z':
                case 'K':
                    return need(3) ? 3 : 0;
                default:
                    return 2;
            }
        }
        case FS: {
            if (b.size() < 2)
                return 0;
            const std::uint8_t d = at(1);
            switch (d) {
                case 'p': {  // FS p n m: print NV bit image n
                    if (b.size() < 4)
                        return 0;
                    auto it = nvBitImages_.find(at(2));
                    if (it != nvBitImages_.end()) {
                        const auto& v = it->second;
                        // The first four bytes of a stored image are its width and height in dots,
                        // low byte first, and the raster follows at offset 4. FS q writes this
                        // layout and the NV graphics use it too.
                        int w = v[0] | (v[1] << 8), h = v[2] | (v[3] << 8);
                        int sx = (at(3) & 1) ? 2 : 1, sy = (at(3) & 2) ? 2 : 1;
                        DrawBlock(Unpack(v.data() + 4, w, h, sx, sy), w * sx, h * sy);
                    }
                    return 4;
                }
                case 'q': {  // FS q n [xL xH yL yH d...]: define NV bit images (column bytes)
                    if (b.size() < 3)
                        return 0;
                    const int count = at(2);
                    std::size_t p = 3;
                    // The images are collected in a local map, so if the data is still incomplete
                    // the old set stays untouched and parsing starts over later. The finished set
                    // replaces the old one entirely.
                    std::map<int, std::vector<std::uint8_t>> images;
                    for (int k = 1; k <= count; ++k) {
                        if (b.size() < p + 4)
                            return 0;
                        const int xb = U16(b, p), yb = U16(b, p + 2);
                        // The sizes are in units of eight dots and the data runs column by column.
                        // For xb = 2 and yb = 3 that is 2 * 3 * 8 = 48 bytes for 16 x 24 dots,
                        // which the loop below turns into rows of two bytes.
                        const std::size_t len = std::size_t(xb) * yb * 8;
                        if (b.size() < p + 4 + len)
                            return 0;
                        const int w = xb * 8, h = yb * 8, row = (w + 7) / 8;
                        std::vector<std::uint8_t> v(4 + std::size_t(row) * h);
                        v[0] = w & 0xFF, v[1] = w >> 8, v[2] = h & 0xFF, v[3] = h >> 8;
                        for (int x = 0; x < w; ++x)
                            for (int y = 0; y < h; ++y)
                                if (at(p + 4 + std::size_t(x) * yb + y / 8) & (0x80 >> (y % 8)))
                                    v[4 + std::size_t(y) * row + x / 8] |= 0x80 >> (x % 8);
                        images[k] = std::move(v);
                        p += 4 + len;
                    }
                    nvBitImages_ = std::move(images);
                    return p;
                }
                case '(': {
                    if (b.size() < 5)
                        return 0;
                    std::size_t len = 5 + U16(b, 3);
                    return b.size() >= len ? len : 0;
                }
                case 'S':
                    return b.size() >= 4 ? 4 : 0;
                case 'C':
                case '!':
                case '-':
                case 'W':
                case 'a':
                case 'c':
                    return b.size() >= 3 ? 3 : 0;
                default:
                    return 2;
            }
        }
        case GS: {
            if (b.size() < 2)
                return 0;
            const std::uint8_t d = at(1);
            auto need = [&](std::size_t n) { return b.size() >= n; };
            switch (d) {
                case '!':
                    if (!need(3))
                        return 0;
                    // The high half gives the width and the low half the height, each from 1 to 8:
                    // 0x11 is double in both, and 0x30 is four times the width at normal height.
                    wMag_ = ((at(2) >> 4) & 7) + 1;
                    hMag_ = (at(2) & 7) + 1;
                    return 3;
                case 'I': {
                    if (!need(3))
                        return 0;
                    // '1', '2' and '3' ask the same as 1, 2 and 3.
                    const int n = at(2) >= '1' && at(2) <= '3' ? at(2) - '0' : at(2);
                    auto it = info.find(n);
                    // An n without an entry gets no reply, but its bytes are still consumed.
                    if (it != info.end())
                        reply += it->second;
                    return 3;
                }
                case 'r':
                    if (!need(3))
                        return 0;
                    if (at(2) == 1 || at(2) == '1')
                        reply += static_cast<char>(PaperSensor());
                    else if (at(2) == 2 || at(2) == '2')
                        reply += static_cast<char>(state.drawerOpen ? 0 : 1);
                    return 3;
                case 'V': {
                    if (!need(3))
                        return 0;
                    const int m = at(2);
                    // Modes from 65 up carry an extra byte, the feed before the cut: 66 followed
                    // by 80 feeds 80 dots and then cuts. Lower modes are three bytes long and cut
                    // at once.
                    const bool withFeed = m >= 65;
                    if (withFeed && !need(4))
                        return 0;
                    Cut(withFeed ? at(3) : 0);
                    return withFeed ? 4 : 3;
                }
                case 'v': {  // GS v 0 m xL xH yL yH d...: raster bit image
                    if (!need(8))
                        return 0;
                    const int m = at(3), xb = U16(b, 4), h = U16(b, 6);
                    // The width is given in bytes and the height in dots, so 48 by 100 needs 8 +
                    // 4800 bytes. Nothing is drawn until all of them are here.
                    const std::size_t len = 8 + std::size_t(xb) * h;
                    if (!need(len))
                        return 0;
                    const int sx = (m & 1) ? 2 : 1, sy = (m & 2) ? 2 : 1;
                    DrawBlock(Unpack(data(8), xb * 8, h, sx, sy), xb * 8 * sx, h * sy);
                    return len;
                }
                case 'k': {  // barcodes: the paper they take, not drawn
                    if (!need(3))
                        return 0;
                    // Two forms exist. Types up to 6 end in a NUL: for type 4 with "ABC" the NUL
                    // is at 6, len is 7 and len - 4 gives the three data bytes. The others carry a
                    // count, so their data may itself contain a NUL.
                    std::size_t len = 0;
                    if (at(2) <= 6) {  // GS k m d1...dk NUL
                        auto nul = b.find('\0', 3);
                        if (nul == std::string_view::npos)
                            return 0;
                        len = nul + 1;
                    } else {  // GS k m n d1...dn
                        if (!need(4))
                            return 0;
                        len = 4 + at(3);
                        if (!need(len))
                            return 0;
                    }
                    if (at(2) <= 6)
                        DrawBarcode(at(2), b.substr(3, len - 4));
                    else
                        DrawBarcode(at(2), b.substr(4, at(3)));
                    return len;
                }
                case '(':
                case '8': {
                    // GS ( X pL pH ... and GS 8 L p1 p2 p3 p4 ...
                    const bool big = d == '8';
                    // GS ( has a two-byte length and GS 8 a four-byte one. The function letter
                    // at(2) is outside the body, which begins right after the length. Functions
                    // other than L and k are skipped whole.
                    const std::size_t head = big ? 7 : 5;
                    if (!need(head))
                        return 0;
                    std::size_t plen = big ? (std::size_t(at(3)) | std::size_t(at(4)) << 8 | std::size_t(at(5)) << 16 |
                                              std::size_t(at(6)) << 24)
                                           : U16(b, 3);
                    if (!need(head + plen))
                        return 0;
                    std::string_view body = b.substr(head, plen);
                    if (at(2) == 'L')
                        GraphicsCommand(body);
                    if (at(2) == 'k')
                        SymbolCommand(body);
                    return head + plen;
                }
                case '*': {
                    if (!need(4))
                        return 0;
                    std::size_t len = 4 + std::size_t(at(2)) * at(3) * 8;
                    return need(len) ? len : 0;
                }
                case 'L':
                    if (!need(4))
                        return 0;
                    SetLeftMargin(U16(b, 2));
                    return 4;
                case 'W':
                    if (!need(4))
                        return 0;
                    SetAreaWidth(U16(b, 2));
                    return 4;
                case 'P':
                case '$':
                case '\\':
                    return need(4) ? 4 : 0;
                case 'h':
                    if (!need(3))
                        return 0;
                    // A height of zero becomes one dot, so the bars always have at least one row.
                    barcodeHeight_ = std::max<int>(at(2), 1);
                    return 3;
                case 'H':
                    if (!need(3))
                        return 0;
                    hri_ = at(2) >= '0' ? at(2) - '0' : at(2);
                    return 3;
                case 'B':
                    if (!need(3))
                        return 0;
                    reverse_ = at(2) & 1;
                    return 3;
                case 'w':
                    if (!need(3))
                        return 0;
                    barcodeModule_ = std::clamp<int>(at(2), 1, 6);
                    return 3;
                case 'f':
                case 'a':
                case 'b':
                case 'E':
                case 'T':
                case '/':
                case ':':
                    return need(3) ? 3 : 0;
                default:
                    return 2;
            }
        }
        default:
            return 1;  // other control bytes (CR, NUL...) do nothing
    }
}

void EscPosPrinter::GraphicsCommand(std::string_view p) {
    if (p.size() < 2)
        return;
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(p[i]); };
    // Checks that the body holds the whole raster before giving out a pointer to it. A size in the
    // header larger than the data yields null, and the command is then ignored.
    auto raster = [&](std::size_t from, int w, int h) -> const std::uint8_t* {
        std::size_t need = std::size_t((w + 7) / 8) * h;
        if (p.size() < from + need)
            return nullptr;
        return reinterpret_cast<const std::uint8_t*>(p.data() + from);
    };
    const int fn = at(1);
    switch (fn) {
        case 112: {  // store graphics in the print buffer: a bx by c xL xH yL yH d...
            if (p.size() < 10)
                return;
            const int sx = at(3) == 2 ? 2 : 1, sy = at(4) == 2 ? 2 : 1, w = U16(p, 6), h = U16(p, 8);
            const std::uint8_t* d = raster(10, w, h);
            if (!d)
                return;
            // The picture is only kept, already scaled, and a new one replaces it. Function 50 or
            // 2 prints it and empties the buffer, so a second print request draws nothing.
            graphic_ = Unpack(d, w, h, sx, sy);
            graphicW_ = w * sx;
            graphicH_ = h * sy;
            return;
        }
        case 50:  // print the buffered graphics
        case 2:
            if (!graphic_.empty())
                DrawBlock(graphic_, graphicW_, graphicH_);
            graphic_.clear();
            return;
        case 67: {  // define NV graphics: a kc1 kc2 b xL xH yL yH c d...
            if (p.size() < 12)
                return;
            const int w = U16(p, 6), h = U16(p, 8);
            // The data starts at 11 because one colour byte follows the sizes. The image is stored
            // unscaled under its two-byte key, since the scale comes with each print request.
            const std::uint8_t* d = raster(11, w, h);
            if (!d)
                return;
            std::vector<std::uint8_t> v(4);
            v[0] = w & 0xFF, v[1] = w >> 8, v[2] = h & 0xFF, v[3] = h >> 8;
            v.insert(v.end(), d, d + std::size_t((w + 7) / 8) * h);
            nvGraphics_[{at(3), at(4)}] = std::move(v);
            return;
        }
        case 69: {  // print NV graphics: kc1 kc2 x y
            if (p.size() < 6)
                return;
            auto it = nvGraphics_.find({at(2), at(3)});
            if (it == nvGraphics_.end())
                return;
            const auto& v = it->second;
            const int w = v[0] | (v[1] << 8), h = v[2] | (v[3] << 8);
            const int sx = at(4) == 2 ? 2 : 1, sy = at(5) == 2 ? 2 : 1;
            DrawBlock(Unpack(v.data() + 4, w, h, sx, sy), w * sx, h * sy);
            return;
        }
        case 66:  // delete NV graphics by key
            if (p.size() >= 4)
                nvGraphics_.erase({at(2), at(3)});
            return;
        case 65:  // delete all NV graphics
            nvGraphics_.clear();
            return;
        default:
            return;
    }
}

// Handles the two-dimensional codes in separate steps: settings, then data, then printing. A
// setting outside its range leaves the previous value, which keeps the members within what the
// drawing code expects.
void EscPosPrinter::SymbolCommand(std::string_view p) {
    if (p.size() < 2)
        return;
    const int fn = static_cast<std::uint8_t>(p[1]);
    const int n = p.size() > 2 ? static_cast<std::uint8_t>(p[2]) : 0;
    if (static_cast<std::uint8_t>(p[0]) == 48) {  // PDF417
        switch (fn) {
            case 65:  // columns, 0 automatic
                if (n <= 30)
                    pdfColumns_ = n;
                return;
            case 67:  // module width
                if (n >= 2 && n <= 8)
                    pdfModule_ = n;
                return;
            case 68:  // row height, in module widths
                if (n >= 2 && n <= 8)
                    pdfRowHeight_ = n;
                return;
            case 69: {  // m n: m = 48 a level n = 48..56
                const int nivel = p.size() > 3 ? static_cast<std::uint8_t>(p[3]) : 0;
                if (n == 48 && nivel >= 48 && nivel <= 56)
                    pdfLevel_ = nivel - 48;
                return;
            }
            case 80:
                // The data follows the three bytes of type, function and m. The min guards against
                // a shorter body, as substr throws when its start lies past the end; such a body
                // stores empty data.
                pdfData_ = std::string(p.substr(std::min<std::size_t>(3, p.size())));
                return;
            case 81:
                PrintPdf417();
                return;
            default:
                return;
        }
    }
    if (static_cast<std::uint8_t>(p[0]) != 49)
        return;  // QR code and PDF417 only
    switch (fn) {
        case 67:  // module size
            if (n >= 1 && n <= 16)
                qrModule_ = n;
            return;
        case 69:  // error correction level 48..51
            if (n >= 48 && n <= 51)
                qrLevel_ = n - 48;
            return;
        case 80:  // store the data (after m = 48)
            // Printing does not clear the data, so function 81 can print the same symbol again
            // until other data is stored.
            qrData_ = std::string(p.substr(std::min<std::size_t>(3, p.size())));
            return;
        case 81:
            PrintQr();
            return;
        default:
            return;
    }
}

// ------------------------------------------------------------- output

const EscPosPage& EscPosPrinter::Page() {
    if (pm_.on)
        return pm_.paper;  // the page buffer is not on paper yet
    EnsureHeight(y_);
    return page_;
}

std::string EscPosPrinter::PagePbm() {
    const EscPosPage& p = Page();
    const int w = p.width + 2 * kMargin, h = p.height + 2 * kMargin, row = (w + 7) / 8;
    std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    const std::size_t inicio = out.size();
    // In this format a 0 bit is white, as it is in the page, so the margins and the rows without a
    // band need no writing. Rows that exist are copied as they are, shifted by the margin.
    out.resize(inicio + std::size_t(row) * h, '\0');
    // The margin is a whole number of bytes: each row's bits go in as they are.
    static_assert(kMargin % 8 == 0);
    for (int y = 0; y < p.height; ++y)
        if (const std::uint8_t* r = p.Row(y))
            std::memcpy(&out[inicio + std::size_t(y + kMargin) * row + kMargin / 8], r, std::size_t(p.Stride()));
    return out;
}

std::string EscPosPrinter::PagePng() { return Png(Page()); }

int EscPosPrinter::PaperHeight() { return Page().height; }

std::string EscPosPrinter::PagePngFrom(int topo) { return Png(Page(), topo); }

std::string EscPosPrinter::Png(const EscPosPage& p, int topo) {
    // A start past the end of the paper is brought back to it, leaving an image of the margins
    // alone.
    topo = std::clamp(topo, 0, p.height);
    const int w = p.width + 2 * kMargin, h = p.height - topo + 2 * kMargin, row = (w + 7) / 8;
    // 1-bit greyscale: 1 is white. Each row starts with filter type 0. The
    // rows are compressed as they are made, so a long roll never sits in
    // memory uncompressed.
    z_stream z{};
    deflateInit(&z, 6);
    std::string idat;
    std::vector<std::uint8_t> linha(std::size_t(row) + 1);
    std::vector<std::uint8_t> saida(std::size_t(1) << 16);
    const auto comprime = [&](int flush) {
        // Repeats until deflate leaves room in the output buffer. A full buffer may mean that more
        // output is pending, and going on to the next row then would replace input not yet read.
        do {
            z.next_out = saida.data();
            z.avail_out = static_cast<uInt>(saida.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(saida.data()), saida.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < h; ++y) {
        linha[0] = 0;
        // Starts the row all white, which also covers the side margins and the padding bits. The
        // page uses 1 for black while this image uses 1 for white, so the bits copied below are
        // inverted.
        std::memset(linha.data() + 1, 0xFF, std::size_t(row));
        // Maps an image row to a page row. The first kMargin rows fall before topo and the last
        // ones past the height, and both stay white, so a partial image has the same margins as a
        // full one.
        const int py = y - kMargin + topo;
        if (py >= topo && py < p.height)
            if (const std::uint8_t* r = p.Row(py))
                for (int i = 0; i < p.Stride(); ++i)
                    linha[1 + kMargin / 8 + std::size_t(i)] = static_cast<std::uint8_t>(~r[i]);
        z.next_in = linha.data();
        z.avail_in = static_cast<uInt>(linha.size());
        comprime(Z_NO_FLUSH);
    }
    // Called once after the last row: it writes out what deflate still holds and closes the
    // stream. Without it the image data would be cut short.
    comprime(Z_FINISH);
    deflateEnd(&z);
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The length counts the body alone, but the checksum covers the type and the body together, so
    // the two are joined first. An empty body, as in IEND, gives a length of 0 and a checksum of
    // the type only.
    auto chunk = [&](std::string& out, const char* type, const std::string& body) {
        be32(out, static_cast<std::uint32_t>(body.size()));
        std::string tb = std::string(type, 4) + body;
        out += tb;
        be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(tb.data()), tb.size())));
    };
    std::string ihdr;
    // Two sizes of four bytes each and the five bytes below make up the 13 bytes of the header.
    // The explicit lengths are needed there because a string built from the literal alone would
    // stop at its first zero.
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, greyscale, deflate, no filter, no interlace
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", "");
    return out;
}

}  // namespace pdvsim
