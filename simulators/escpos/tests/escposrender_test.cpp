#include "simulators/escpos/escposrender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/process.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"

namespace pdvsim {
namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

const std::string kInit = B({0x1B, '@'});

// Dots printed inside a rectangle of the page.
int DotsIn(const EscPosPage& p, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += p.At(x, y);
    return n;
}

TEST(EscPosPrinter, LaysOutTextWithAlignmentBoldAndSizes) {
    EscPosPrinter p;
    p.Feed(kInit + "ABC\n" + B({0x1B, 'a', 1}) + "Centro\n" + B({0x1B, 'a', '2'}) + "Dir\n" + B({0x1B, 'a', 0}) +
           B({0x1B, 'E', 1}) + "Negrito\n" + B({0x1B, 'E', 0}) + B({0x1D, '!', 0x11}) + "Duplo\n" + B({0x1D, '!', 0}) +
           B({0x1B, 'M', 1}) + "fonte b\n");
    const auto& l = p.Lines();
    ASSERT_EQ(l.size(), 6u);
    struct Want {
        const char* text;
        int x, y;
        bool bold;
        int mag;
    } want[] = {{"ABC", 0, 0, false, 1},         {"Centro", (576 - 72) / 2, 30, false, 1},
                {"Dir", 576 - 36, 60, false, 1}, {"Negrito", 0, 90, true, 1},
                {"Duplo", 0, 120, false, 2},     {"fonte b", 0, 168, false, 1}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(l[i].text, want[i].text);
        EXPECT_EQ(l[i].x, want[i].x) << want[i].text;
        EXPECT_EQ(l[i].y, want[i].y) << want[i].text;
        EXPECT_EQ(l[i].bold, want[i].bold) << want[i].text;
        EXPECT_EQ(l[i].widthMag, want[i].mag) << want[i].text;
        EXPECT_EQ(l[i].heightMag, want[i].mag) << want[i].text;
    }
    const EscPosPage& page = p.Page();
    // Ink where the characters are, none beside them.
    EXPECT_GT(DotsIn(page, 0, 0, 36, 24), 60);
    EXPECT_EQ(DotsIn(page, 36, 0, 540, 24), 0);
    EXPECT_GT(DotsIn(page, 540, 60, 36, 24), 40);
    EXPECT_EQ(DotsIn(page, 0, 60, 540, 24), 0);
    // Bold strokes are wider: more ink for the same letters.
    EscPosPrinter normal, bold;
    normal.Feed("Negrito\n");
    bold.Feed(B({0x1B, '!', 0x08}) + "Negrito\n");
    EXPECT_GT(DotsIn(bold.Page(), 0, 0, 100, 24), DotsIn(normal.Page(), 0, 0, 100, 24) * 5 / 4);
    // Double size: the letters take 24 dots across and 48 down.
    EXPECT_GT(DotsIn(page, 0, 120 + 24, 120, 24), 50);
}

TEST(EscPosPrinter, DecodesTheSelectedCodePageAndWrapsLongLines) {
    EscPosPrinter p;
    p.Feed(B({0x1B, 't', 2}) + B({'a', 0x87, 0xC6, 'o', '\n'}) + B({0x1B, 't', 16}) + B({0xE7, 0xE3, '\n'}) +
           std::string(50, 'X') + "\n");
    ASSERT_EQ(p.Lines().size(), 4u);
    EXPECT_EQ(p.Lines()[0].text, "ação");
    EXPECT_EQ(p.Lines()[1].text, "çã");
    EXPECT_EQ(p.Lines()[2].text, std::string(48, 'X'));  // 48 columns of font A
    EXPECT_EQ(p.Lines()[3].text, "XX");
    EXPECT_GT(DotsIn(p.Page(), 12, 0, 12, 24), 0);  // the accented letter is drawn

    // The Bematech family numbers its tables its own way: 4 is 860, 3 is 437.
    for (EscPosModel m : {EscPosModel::bematech, EscPosModel::elgin}) {
        EscPosPrinter b;
        b.SetModel(m);
        b.Feed(B({0x1B, 't', 4}) + B({'a', 0x87, 0x84, 'o', '\n'}) + B({0x1B, 't', 3}) + B({'f', 0x82, '\n'}) +
               B({0x1B, 't', 2}) + B({0xC6, '\n'}));
        ASSERT_EQ(b.Lines().size(), 3u);
        EXPECT_EQ(b.Lines()[0].text, "ação");
        EXPECT_EQ(b.Lines()[1].text, "fé");
        EXPECT_EQ(b.Lines()[2].text, "ã");
    }
}

// A 20x5 picture with an irregular pattern, as raster rows (3 bytes each).
struct Picture {
    int w = 20, h = 5;
    std::string rows;
    Picture() {
        std::mt19937 rng(7);
        for (int i = 0; i < 15; ++i)
            rows += static_cast<char>(rng() & 0xFF);
        for (int y = 0; y < h; ++y)
            rows[y * 3 + 2] &= static_cast<char>(0xF0);  // dots past the width are padding
    }
    bool Dot(int x, int y) const { return rows[y * 3 + x / 8] & (0x80 >> (x % 8)); }
};

void ExpectPictureAt(const EscPosPage& page, const Picture& pic, int x0, int y0, int scale = 1) {
    for (int y = 0; y < pic.h * scale; ++y)
        for (int x = 0; x < 24 * scale; ++x) {
            bool want = x < pic.w * scale && pic.Dot(x / scale, y / scale);
            ASSERT_EQ(page.At(x0 + x, y0 + y), want) << "x " << x << " y " << y;
        }
}

TEST(EscPosPrinter, RasterCommandsPrintThePictureDotForDot) {
    Picture pic;
    const std::string gsv0 = B({0x1D, 'v', '0', 0, 3, 0, 5, 0}) + pic.rows;
    std::string store = B({0x30, 0x70, 0x30, 1, 1, 0x31, 24, 0, 5, 0});
    for (int y = 0; y < 5; ++y)
        store += pic.rows.substr(y * 3, 3);
    const std::string gsl =
        B({0x1D, '(', 'L', static_cast<int>(store.size()), 0}) + store + B({0x1D, '(', 'L', 2, 0, 0x30, 0x32});
    const std::string gs8l =
        B({0x1D, '8', 'L', static_cast<int>(store.size()), 0, 0, 0}) + store + B({0x1D, '(', 'L', 2, 0, 0x30, 0x32});
    for (const std::string& cmd : {gsv0, gsl, gs8l}) {
        EscPosPrinter p;
        p.Feed("x\n" + cmd);
        ExpectPictureAt(p.Page(), pic, 0, 30);
        EXPECT_EQ(p.Page().height, 35);
    }
    // Centred and at double size (GS v 0 mode 3).
    EscPosPrinter c;
    c.Feed(B({0x1B, 'a', 1, 0x1D, 'v', '0', 3, 3, 0, 5, 0}) + pic.rows);
    ExpectPictureAt(c.Page(), pic, (576 - 48) / 2, 0, 2);
}

TEST(EscPosPrinter, BitImageBandsAndStoredLogos) {
    // ESC * 33: 24-dot double density, three bytes a column, top byte first.
    std::string band = B({0x1B, '3', 24, 0x1B, '*', 33, 2, 0, 0x80, 0x00, 0x01, 0xFF, 0xFF, 0xFF, '\n'});
    EscPosPrinter p;
    p.Feed(band + band);
    const EscPosPage& page = p.Page();
    for (int y = 0; y < 48; ++y) {
        EXPECT_EQ(page.At(0, y), y % 24 == 0 || y % 24 == 23) << y;
        EXPECT_TRUE(page.At(1, y)) << y;  // bands join without a gap
        EXPECT_FALSE(page.At(2, y)) << y;
    }
    // NV graphics: define under key "A1", print twice, delete, print nothing.
    Picture pic;
    std::string def = B({0x30, 0x43, 0x30, 'A', '1', 1, 20, 0, 5, 0, 0x31}) + pic.rows;
    EscPosPrinter q;
    q.Feed(B({0x1D, '(', 'L', static_cast<int>(def.size()), 0}) + def);
    const std::string print = B({0x1D, '(', 'L', 6, 0, 0x30, 0x45, 'A', '1', 1, 1});
    q.Feed(print + print);
    ExpectPictureAt(q.Page(), pic, 0, 0);
    ExpectPictureAt(q.Page(), pic, 0, 5);
    q.Feed(B({0x1D, '(', 'L', 4, 0, 0x30, 0x42, 'A', '1'}) + print);
    EXPECT_EQ(q.Page().height, 10);
}

TEST(EscPosPrinter, CommandsSplitAcrossReadsGiveTheSamePage) {
    Picture pic;
    const std::string job = kInit + B({0x1B, 'a', 1, 0x1B, 'E', 1}) + "Loja\n" + B({0x1D, 'v', '0', 0, 3, 0, 5, 0}) +
                            pic.rows + B({0x1D, '!', 0x10}) + "Total\n" + B({0x1D, 'V', 66, 10});
    EscPosPrinter whole, bytewise;
    whole.Feed(job);
    for (char c : job)
        bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(bytewise.PendingBytes(), 0u);
    EXPECT_TRUE(bytewise.Page() == whole.Page());
    EXPECT_EQ(bytewise.Cuts(), 1);
    // A raster whose data has not all arrived draws nothing yet.
    EscPosPrinter partial;
    partial.Feed(B({0x1D, 'v', '0', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
    EXPECT_EQ(partial.Page().height, 0);
    EXPECT_EQ(partial.PendingBytes(), 11u);
}

TEST(EscPosPrinter, AnswersStatusQueriesFromItsState) {
    struct Case {
        const char* state;
        int eot1, eot2, eot4;
    } cases[] = {
        {"ok", 0x16, 0x12, 0x12},         {"paper-low", 0x16, 0x12, 0x1E},   {"paper-out", 0x1E, 0x32, 0x72},
        {"cover-open", 0x1E, 0x16, 0x12}, {"drawer-open", 0x12, 0x12, 0x12}, {"offline", 0x1E, 0x12, 0x12},
    };
    for (const auto& c : cases) {
        EscPosPrinter p;
        ASSERT_TRUE(ParseEscPosState(c.state, p.state));
        EXPECT_EQ(p.Feed(B({0x10, 0x04, 1, 0x10, 0x04, 2, 0x10, 0x04, 4})), B({c.eot1, c.eot2, c.eot4})) << c.state;
    }
    EscPosState s;
    EXPECT_FALSE(ParseEscPosState("paper-low,sem-papel", s));
    ASSERT_TRUE(ParseEscPosState("paper-low,drawer-open", s));
    EXPECT_TRUE(s.paperLow && s.drawerOpen && !s.paperOut);

    EscPosPrinter p;
    EXPECT_EQ(p.Feed(B({0x1D, 'I', 'B', 0x1D, 'I', 'C', 0x1D, 'I', 2})), std::string("_EPSON\0_TM-T20\0\x02", 16));
    p.Feed(B({0x1B, 'p', 0, 50, 200, 0x10, 0x14, 1, 0, 1}));
    EXPECT_EQ(p.DrawerPulses(), 2);
}

// The real-time status request is answered whatever the parser holds: a
// command still waiting for its data (a picture, a QR code, the high byte
// of its length) takes the request's bytes as data too, as the printer's
// manual says, and the host still gets its answer (fault: the request was
// read as data alone and never answered, the till asking in vain).
TEST(EscPosPrinter, AStatusRequestInsideAnUnfinishedCommandIsAnswered) {
    struct Caso {
        const char* nome;
        std::string inicio;  // the command's first bytes
        std::size_t faltam;  // bytes it still waits for after the requests
        bool pedidoNoFim = false;  // a request comes in the read that ends it
    } casos[] = {
        // 1000 bytes after the length: 13 here, the requests' 6, 981 to come.
        {"a stored picture's data", B({0x1D, '(', 'L', 0xE8, 0x03, '0', 'p', '0', 1, 1, '1', 0x40, 0, 0x0F, 0}) + "abc",
         981},
        {"a QR code's data", B({0x1D, '(', 'k', 0x40, 0, '1', 'P', '0'}) + "https://", 0x40 - 11 - 6},
        {"a bit-image band", B({0x1B, '*', 33, 100, 0, 0xFF, 0xFF}), 300 - 2 - 6},
        // The request's DLE is the length's high byte: 0x1020 bytes, of
        // which the requests' other 5.
        {"between a length's two bytes", B({0x1D, '(', 'L', 0x20}), 0x1020 - 5},
        // The last read carries a request (3 bytes of the data) and the
        // command's last byte.
        {"a request in the read that ends the command", B({0x1D, '(', 'k', 0x40, 0, '1', 'P', '0'}) + "https://",
         0x40 - 11 - 6 - 3, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EscPosPrinter p;
        EXPECT_EQ(p.Feed(kInit + "ANTES\n" + caso.inicio), "");
        EXPECT_EQ(p.Feed(B({0x10, 0x04, 1})), B({0x16}));
        EXPECT_EQ(p.Feed(B({0x10, 0x04})), "");
        EXPECT_EQ(p.Feed(B({2})), B({0x12})) << "a request split across reads";
        EXPECT_GT(p.PendingBytes(), 0u);
        // The command ends where its length says, the requests counted in.
        p.Feed(std::string(caso.faltam - 1, '\0'));
        EXPECT_GT(p.PendingBytes(), 0u);
        EXPECT_EQ(p.Feed((caso.pedidoNoFim ? B({0x10, 0x04, 1}) : "") + std::string(1, '\0')),
                  caso.pedidoNoFim ? B({0x16}) : "");
        EXPECT_EQ(p.PendingBytes(), 0u);
        EXPECT_EQ(p.Feed("DEPOIS\n" + B({0x10, 0x04, 1})), B({0x16}));
        ASSERT_EQ(p.Lines().size(), 2u);
        EXPECT_EQ(p.Lines().back().text, "DEPOIS");
    }
}

TEST(EscPosPrinter, IdentificationAndStatusQueriesInEveryDocumentedForm) {
    EscPosPrinter p;
    // GS I n: the ASCII digits ask the same as 1, 2 and 3.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(p.Feed(B({0x1D, 'I', '0' + n})), p.Feed(B({0x1D, 'I', n}))) << n;
    EXPECT_EQ(p.Feed(B({0x1D, 'I', '2'})), "\x02");
    // DLE EOT 7 a and DLE EOT 8 a answer one status byte each and take their
    // parameter, so the text after them prints as text.
    p.state.paperLow = true;
    EXPECT_EQ(p.Feed(B({0x10, 0x04, 7, 1, 0x10, 0x04, 8, 3, 0x10, 0x04, 7})), B({0x12, 0x12}));
    EXPECT_EQ(p.PendingBytes(), 3u);
    EXPECT_EQ(p.Feed(B({2}) + "OK\n"), B({0x12}));
    ASSERT_EQ(p.Lines().size(), 1u);
    EXPECT_EQ(p.Lines()[0].text, "OK");
}

TEST(EscPosPrinter, ReverseFeedAndBarcodesMoveThePaper) {
    const std::string ean = "7891234567895";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<std::string, int>> lines;  // text and top
    } cases[] = {
        // ESC e n prints the pending line (24 dots high), then goes back n
        // lines of 30 dots.
        {"ESC e", "L1\nL2\nL3" + B({0x1B, 'e', 2}) + "X\n", {{"L1", 0}, {"L2", 30}, {"L3", 60}, {"X", 24}}},
        {"ESC e past the top", "L1" + B({0x1B, 'e', 5}) + "X\n", {{"L1", 0}, {"X", 0}}},
        // Both forms of GS k take the barcode's height (GS h, 162 by default)
        // and the lines of its readable text (GS H).
        {"GS k short", "A\n" + B({0x1D, 'k', 2}) + ean + B({0}) + "B\n", {{"A", 0}, {"B", 30 + 162}}},
        {"GS k long", "A\n" + B({0x1D, 'k', 67, 13}) + ean + "B\n", {{"A", 0}, {"B", 30 + 162}}},
        {"GS k short, GS h and GS H",
         "A" + B({0x1D, 'h', 50, 0x1D, 'H', '2', 0x1D, 'k', 4}) + "CODE39" + B({0}) + "B\n",
         {{"A", 0}, {"CODE39", 30 + 50}, {"B", 30 + 50 + 24}}},
    };
    for (const Case& c : cases) {
        EscPosPrinter p;
        p.Feed(c.bytes);
        std::vector<std::pair<std::string, int>> got;
        for (const auto& l : p.Lines())
            got.emplace_back(l.text, l.y);
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(p.PendingBytes(), 0u) << c.name;
    }
}

TEST(EscPosPrinter, CutsLeaveAMarkAcrossThePaper) {
    EscPosPrinter p;
    p.Feed("a\n" + B({0x1D, 'V', 0}) + "b\n" + B({0x1D, 'V', 66, 30}));
    EXPECT_EQ(p.Cuts(), 2);
    const EscPosPage& page = p.Page();
    int marked = 0;
    for (int y = 30; y < page.height; ++y)
        marked += DotsIn(page, 0, y, 576, 1) >= 250;
    EXPECT_EQ(marked, 2);
}

TEST(EscPosPrinter, QrCodeOnThePageReadsBackAsTheData) {
    const std::string url =
        "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43201200000000000100650010000000011000000019|2|1|1|"
        "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
    std::string store = B({49, 80, 48}) + url;
    std::string job = kInit + B({0x1B, 'a', 1}) + "Consulte pela chave\n" + B({0x1D, '(', 'k', 4, 0, 49, 65, 50, 0}) +
                      B({0x1D, '(', 'k', 3, 0, 49, 67, 4}) + B({0x1D, '(', 'k', 3, 0, 49, 69, 49}) +
                      B({0x1D, '(', 'k', static_cast<int>(store.size() & 0xFF), static_cast<int>(store.size() >> 8)}) +
                      store + B({0x1D, '(', 'k', 3, 0, 49, 81, 48}) + "fim\n" + B({0x1D, 'V', 66, 0});
    EscPosPrinter p;
    p.Feed(job);
    pdv::testing::WriteArtifact("escpos_qr_page.png", p.PagePng());
    pdv::testing::WriteArtifact("escpos_qr_page.pbm", p.PagePbm());
    pdv::testing::WriteArtifact("escpos_qr_job.bin", job);

    const pdv::testing::TempFolder pasta("pdv-escpos");
    for (const auto& [name, bytes] : {std::pair{"page.png", p.PagePng()}, std::pair{"page.pbm", p.PagePbm()}}) {
        std::ofstream(pasta.File(name), std::ios::binary) << bytes;
        auto r = pdv::RunProcess("zbarimg", {"--raw", "-q", pasta.File(name)});
        EXPECT_EQ(r.exitCode, 0) << name << " " << r.error;
        EXPECT_EQ(r.output, url + "\n") << name;
    }
    // The text after the symbol starts below it.
    ASSERT_EQ(p.Lines().size(), 2u);
    EXPECT_GT(p.Lines()[1].y, p.Lines()[0].y + 30 + 4 * 21);
}

TEST(EscPosPrinter, ArbitraryBytesNeverBreakTheParser) {
    std::mt19937 rng(18);
    for (int round = 0; round < 20; ++round) {
        EscPosPrinter p;
        std::string junk(4096, '\0');
        for (char& c : junk) {
            // Mostly command introducers and small numbers, where the length
            // arithmetic is.
            int r = rng() % 8;
            c = static_cast<char>(r == 0 ? 0x1B : r == 1 ? 0x1D : r == 2 ? 0x10 : r == 3 ? 0x1C : rng() % 128);
        }
        p.Feed(junk);
        p.Feed(std::string(64, '\n'));
        EXPECT_LE(p.PendingBytes(), junk.size() + 64);
        (void)p.PagePng();
    }
}

}  // namespace
}  // namespace pdvsim
