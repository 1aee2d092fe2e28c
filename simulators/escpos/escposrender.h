#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdvsim {

// Conditions the virtual printer reports through its status queries.
struct EscPosState {
    bool paperLow = false;  // roll near its end
    bool paperOut = false;  // roll end: printing stops (what arrives is not printed), printer offline
    bool coverOpen = false;  // printer offline
    bool drawerOpen = false;  // drawer kick-out connector pin 3 low
    bool offline = false;
    // Cover open or off line: the printer prints nothing; what arrives waits
    // in its receive buffer and is printed once it is back on line. The
    // status and identification queries (DLE EOT, GS r, GS I and each
    // family's own) are answered at once, so the host can tell why.
    bool OnLine() const { return !coverOpen && !offline; }
};

// Parses "paper-low,paper-out,cover-open,drawer-open,offline" (any subset,
// "ok" or empty for none); false on an unknown word.
bool ParseEscPosState(std::string_view text, EscPosState& out);

// Printer families whose own commands and identification queries the
// virtual printer understands besides ESC/POS.
enum class EscPosModel { epson, bematech, elgin, daruma, diebold, custom, star, zjiang, gprinter, datecs, sunmi };

// "epson", "bematech", "elgin", "daruma", "diebold", "custom", "star",
// "zjiang", "gprinter", "datecs" or "sunmi"; false for another name.
bool ParseEscPosModel(std::string_view name, EscPosModel& out);

// A monochrome page: width x height dots, set (printed) or not. The rows are
// kept a bit a dot in bands of rows; a band with no printed dot takes no
// memory, so a long roll costs what is printed on it, not its length. A
// copy shares the bands until either side draws in one (a copy of the whole
// roll is cheap).
class EscPosPage {
public:
    int width = 0;  // set before anything is drawn
    int height = 0;  // grows as the paper comes; rows past it are white

    bool At(int x, int y) const;
    // Set, clear or invert the dot at (x, y); outside the page nothing.
    void Set(int x, int y) { Put(x, y, true); }
    void Put(int x, int y, bool on);
    void Flip(int x, int y);
    // Row y as bits, the leftmost dot in the high bit of the first of
    // Stride() bytes; null for a row with no printed dot.
    const std::uint8_t* Row(int y) const;
    int Stride() const { return (width + 7) / 8; }
    // The same size and the same dots.
    bool operator==(const EscPosPage& other) const;

private:
    static constexpr int kBandRows = 256;
    std::uint8_t* MutableRow(int y);
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> bands_;
};

// One printed text line as the printer laid it out.
struct EscPosTextLine {
    int y = 0;  // top of the line, in dots from the top of the paper
    int x = 0;  // left of the first character
    std::string text;  // UTF-8, decoded with the selected code page
    bool bold = false;  // any character bold
    int widthMag = 1;  // largest magnification on the line
    int heightMag = 1;
    int align = 0;  // 0 left, 1 centre, 2 right
    bool reverse = false;  // white on black (GS B)
    bool upsideDown = false;  // turned 180 degrees (ESC {)
    bool pageMode = false;  // laid out in a page-mode area
};

// An 80 mm Epson-class receipt printer (576 dots a line, 203 dpi, font A
// 12x24 = 48 columns, font B 9x17 = 64 columns) that interprets ESC/POS bytes
// as they arrive: it keeps the paper as a picture, the text lines it printed,
// the cuts and drawer pulses, and answers the real-time and information
// queries from its state. Its parser keeps a command that is still waiting
// for bytes (across connections, as a printer does); the real-time status
// request DLE EOT is answered whatever the parser holds.
class EscPosPrinter {
public:
    static constexpr int kPrintWidth = 576;
    static constexpr int kMargin = 24;  // white paper beside and around the print area
    // The paper roll: 300 m at 8 dots a millimetre, a long roll (most hold
    // 40 to 90 m), so that a receipt of any length a sale can have prints
    // whole. Where it ends the printer stops as at any roll's end: its
    // paper-end sensor reports paper out and nothing more is printed; the
    // roll's last kEndMarkRows rows carry a striped end mark.
    static constexpr int kRollRows = 2'400'000;
    static constexpr int kEndMarkRows = 64;
    // A roll of this many dot rows instead (at least kEndMarkRows), as one
    // near its end that runs out mid-receipt; from the next paper on (set
    // before anything is printed, or followed by Clear).
    void SetRollRows(int rows) { rollRows_ = std::max(rows, kEndMarkRows); }
    int RollRows() const { return rollRows_; }

    // The receive buffer, in bytes; 0 (the default): unbounded, everything
    // that arrives while the printer cannot print is kept, and out of paper
    // it is taken and dropped. Bounded, as a real printer's: while the
    // printer cannot print (cover open, off line, or out of paper) what
    // arrives waits in the buffer, and once the buffer is full the printer
    // takes nothing more (its interface stops reading, the connection stays
    // open) until it prints again; a status query that reached the buffer
    // is answered, one still behind what it did not take is not.
    void SetReceiveBuffer(std::size_t bytes) { receiveBuffer_ = bytes; }
    std::size_t ReceiveBuffer() const { return receiveBuffer_; }
    // Whether what arrives now is printed (on line, and with paper when the
    // receive buffer is bounded).
    bool Printing() const { return state.OnLine() && !(receiveBuffer_ > 0 && state.paperOut); }
    // How many bytes it takes in now: unbounded without a bounded buffer,
    // a buffer's worth while printing, what is left of it otherwise.
    std::size_t Room() const;

    EscPosPrinter();

    // Takes bytes as they come (commands may be split across calls) and
    // returns what the printer answers to them.
    std::string Feed(std::string_view bytes);

    EscPosState state;
    // Switches the state; back on line, what waited in the receive buffer is
    // printed (its answers have no one to go to and are dropped), job after
    // job: afterJob, when given, is told after each, true for a job the host
    // ended (EndJob), false for the bytes of the job still arriving.
    void SetState(const EscPosState& s, const std::function<void(bool ended)>& afterJob = {});
    // The host ended its job (a network printer: the connection closed).
    // What of it waits in the receive buffer stays apart from what comes
    // after, and prints as a job of its own.
    void EndJob();
    // Bytes waiting in the receive buffer while the printer is not on line;
    // those of the job still arriving (not ended).
    std::size_t HeldBytes() const { return held_.size(); }
    std::size_t HeldBytesOfOpenJob() const { return held_.size() - (heldJobEnds_.empty() ? 0 : heldJobEnds_.back()); }
    // The dot row where the paper roll ended, 0 while it has not.
    int RollEndRow() const { return rollEnd_; }

    // The paper so far. As on the real printer, characters not yet ended by
    // a line feed (or a command that prints the line) are not on it.
    const EscPosPage& Page();
    const std::vector<EscPosTextLine>& Lines() const { return lines_; }
    int Cuts() const { return cuts_; }
    int DrawerPulses() const { return pulses_; }
    // Bytes of a command still incomplete at the end of the input.
    std::size_t PendingBytes() const { return pending_.size(); }

    // Page as PBM (P4) or PNG (1-bit greyscale), white paper around it.
    std::string PagePbm();
    std::string PagePng();
    // The paper from dot row `topo` down (what one job printed, when topo is
    // where the paper stood as the job began), as PNG.
    std::string PagePngFrom(int topo);
    // How far the paper has come (dot rows), where the next job starts.
    int PaperHeight();
    // The page from dot row topo down, as PNG.
    static std::string Png(const EscPosPage& page, int topo = 0);

    // Forget the paper and the state set by commands (not the status): a
    // new roll (paper out no more when the last roll had run out).
    void Clear();

    // The print area of a narrower printer (e.g. 384 dots: 32 columns of
    // font A, 42 of font B on 58 mm paper); from the next reset on.
    void SetPrintWidth(int dots);
    int PrintWidth() const { return printWidth_; }
    // Times text ran past the print area and wrapped to the next line.
    int Wraps() const { return wraps_; }

    // Answers to GS I (Name -> bytes); defaults describe a TM-T20-like unit.
    std::map<int, std::string> info;

    // The family whose commands the printer takes; the switch loads that
    // family's identification answers into replies.
    void SetModel(EscPosModel m);
    EscPosModel Model() const { return model_; }
    // Identification answers of the selected family: query bytes -> reply
    // bytes, sent as given (terminator included). Tests may change them.
    std::map<std::string, std::string> replies;

private:
    struct Glyph {
        std::uint8_t ch;
        int font, wMag, hMag;
        bool bold, underline;
        bool reverse = false;
    };
    struct Image {  // a picture element on the current line (ESC * bands)
        int width, height;
        std::vector<std::uint8_t> dots;
    };
    struct Item {
        bool isImage;
        Glyph g;
        Image img;
    };

    std::size_t Parse(std::string_view b, std::string& reply);  // bytes used, 0 = incomplete
    std::string Process(std::string_view bytes);  // what Feed does on line
    // Off line: the bytes wait, the status and identification queries among
    // them are answered and taken out.
    std::string Hold(std::string_view bytes);
    // The real-time status requests that start among the bytes [from, to)
    // of pending_ (inside a command: past its first byte, past what was
    // looked at before), answered; pendingScanned_ is left past the last.
    std::string AnswerRealTimeInCommand(std::size_t from, std::size_t to);
    // Length of the status or identification query b starts with: 0 when it
    // starts with none, npos when b may be the start of one still arriving.
    std::size_t RealTimeLength(std::string_view b) const;
    // The selected family's own commands and queries; -1 when b does not
    // start with one (the ESC/POS parser takes it), else as Parse.
    long ParseModel(std::string_view b, std::string& reply);
    std::uint8_t ModelStatus(int query) const;
    void Reset();
    void PutChar(std::uint8_t c);
    void PrintLine(int feedDots);  // lays out the line buffer, then feeds
    void Advance(int dots);
    void EnsureHeight(int h);
    void EndOfRoll();  // the paper ends at rollRows_
    void SetDot(int x, int y);
    void GraphicsCommand(std::string_view p);  // body of GS ( L / GS 8 L
    void SymbolCommand(std::string_view p);  // body of GS ( k
    void DrawBlock(const std::vector<std::uint8_t>& dots, int w, int h);  // aligned, advances
    void PrintQr();
    void PrintPdf417();  // GS ( k PDF417 print, drawn by zint's encoder
    int ItemWidth(const Item& it) const;
    int ItemHeight(const Item& it) const;
    char32_t Decode(std::uint8_t c) const;
    std::uint8_t Status(int n) const;  // DLE EOT n
    std::uint8_t PaperSensor() const;  // GS r 1, ESC v
    void Cut(int feedDots);  // prints the line, feeds, marks the cut
    void Barcode();  // prints the line, feeds the barcode's height (GS h) and text (GS H)

    // Page mode (escpospagemode.cpp): ESC L enters it, ESC W sets the print
    // area, ESC T its direction; data is laid out in the area as on paper
    // and lands in the page buffer when the area changes; ESC FF prints the
    // buffer, FF prints it and leaves, ESC S (and ESC @) leave discarding it.
    void PageModeEnter();
    void PageModeArea(int x, int y, int w, int h);
    void PageModeDirection(int n);
    void PageModePrint(bool leave);
    void PageModeLeave();
    void AreaBegin();
    void AreaEnd();
    // Standard-mode print area (GS L, GS W).
    void SetLeftMargin(int dots);
    void SetAreaWidth(int dots);
    // Turns the band of the line just printed (ESC {).
    void TurnBand(int top, int height);
    // Draws GS k: the symbol's bars and its human-readable text (GS H).
    void DrawBarcode(int m, std::string_view data);

    EscPosModel model_ = EscPosModel::epson;
    EscPosPage page_;
    int y_ = 0;  // top of the next line
    std::vector<Item> line_;
    std::vector<EscPosTextLine> lines_;
    std::string pending_;
    std::size_t pendingScanned_ = 0;  // of pending_, looked through for real-time requests
    std::string held_;  // the receive buffer while off line
    std::size_t heldScanned_ = 0;  // held_ looked through for queries
    std::vector<std::size_t> heldJobEnds_;  // where in held_ each ended job ends
    int rollEnd_ = 0;
    int rollRows_ = kRollRows;
    std::size_t receiveBuffer_ = 0;
    int cuts_ = 0;
    int pulses_ = 0;
    int wraps_ = 0;
    int printWidth_ = kPrintWidth;

    // Print modes.
    int font_ = 0;
    bool bold_ = false;
    bool underline_ = false;
    int wMag_ = 1, hMag_ = 1;
    int align_ = 0;
    int lineSpacing_ = 30;
    int codeTable_ = 0;
    // Graphics and symbols.
    std::vector<std::uint8_t> graphic_;  // GS ( L fn 112, as a raster
    int graphicW_ = 0, graphicH_ = 0;
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> nvGraphics_;  // key -> w(2) h(2) raster
    std::map<int, std::vector<std::uint8_t>> nvBitImages_;  // FS q images: w(2) h(2) raster
    std::string pdfData_;  // GS ( k cn 48: PDF417
    int pdfColumns_ = 0;  // 0 = automatic
    int pdfModule_ = 3;  // dots a module is wide
    int pdfRowHeight_ = 3;  // modules a row is high
    int pdfLevel_ = -1;  // error correction level 0..8, -1 automatic
    std::string qrData_;
    int qrModule_ = 3;
    int qrLevel_ = 0;  // 0 L, 1 M, 2 Q, 3 H
    static constexpr int kDefaultBarcodeHeight = 162;
    int barcodeHeight_ = kDefaultBarcodeHeight;  // GS h
    int hri_ = 0;  // GS H: 0 none, 1 above, 2 below, 3 both
    int barcodeModule_ = 3;  // GS w
    // Standard-mode print area, page-mode state.
    int left_ = 0;
    int width_ = kPrintWidth;
    int stdLeft_ = 0;
    int stdWidth_ = kPrintWidth;
    bool reverse_ = false;  // GS B
    bool upsideDown_ = false;  // ESC {
    struct PageModeState {
        bool on = false;
        EscPosPage paper;  // the paper, set aside while page mode lays out
        int paperY = 0;
        EscPosPage buffer;  // the page buffer, 576 dots wide
        int extent = 0;  // lowest dot row the areas reach
        int x = 0, y = 0, w = kPrintWidth, h = 1662;
        int dir = 0;  // 0 left to right, 1 bottom to top, 2 right to left, 3 top to bottom
        bool areaOpen = false;
        std::size_t firstLine = 0;  // lines_ of the page buffer
        std::size_t areaFirstLine = 0;  // lines_ of the open area
    } pm_;
};

}  // namespace pdvsim
