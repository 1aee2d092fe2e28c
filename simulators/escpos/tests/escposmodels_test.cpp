// The virtual printer switched to another family: that family's own
// commands are taken whole (also when split across reads), its queries are
// answered, and none of their bytes leaks onto the paper as text.

#include <gtest/gtest.h>

#include "simulators/escpos/escposrender.h"

namespace pdvsim {
namespace {

// Each int becomes one char, so bytes from 0x80 up can be written without narrowing errors, and a
// 0 is kept as data: the string is built by length and not as a C string, which would end at the
// first zero.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// What one run left behind: the text of the printed lines, the answers joined in the order they
// came, and the counts of cuts and drawer pulses.
struct Saida {
    std::vector<std::string> linhas;
    std::string resposta;
    int cortes = 0;
    int pulsos = 0;
};

// Runs the bytes through a fresh printer, so no mode or count carries over from one case to the
// next. Model and state are set before the first byte, since both decide how the bytes are taken
// and answered.
Saida Imprimir(EscPosModel m, const std::string& bytes, bool byteAByte, EscPosState st = {}) {
    EscPosPrinter p;
    p.SetModel(m);
    p.state = st;
    Saida s;
    // One byte per Feed is the hardest split there is: each command and each query is cut at all
    // its byte boundaries. The answers are appended, because an answer may come from any of these
    // calls.
    if (byteAByte) {
        for (char c : bytes)
            s.resposta += p.Feed(std::string_view(&c, 1));
    } else {
        s.resposta = p.Feed(bytes);
    }
    for (const EscPosTextLine& l : p.Lines())
        s.linhas.push_back(l.text);
    s.cortes = p.Cuts();
    s.pulsos = p.DrawerPulses();
    // Checked here so that it holds for each caller's run: a command still waiting for its
    // parameters at the end of the input fails the test even when lines and answers look right. As
    // an EXPECT it still lets the function return its result.
    EXPECT_EQ(p.PendingBytes(), 0u);
    return s;
}

TEST(EscPosFamilies, NamesOfTheSwitch) {
    const char* nomes[] = {"epson", "bematech", "elgin",    "daruma", "diebold", "custom",
                           "star",  "zjiang",   "gprinter", "datecs", "sunmi"};
    for (const char* n : nomes) {
        // Starts at epson each time, so this loop proves only that the name is accepted, not which
        // model it selects.
        EscPosModel m = EscPosModel::epson;
        EXPECT_TRUE(ParseEscPosModel(n, m)) << n;
    }
    // The names are case-sensitive, and a refused name must leave the caller's model alone.
    // Starting from daruma and not from the default epson makes a silent reset to the default
    // visible.
    EscPosModel m = EscPosModel::daruma;
    EXPECT_FALSE(ParseEscPosModel("Daruma", m));
    EXPECT_EQ(m, EscPosModel::daruma);
}

// Each case mixes a family's commands with a little readable text, and linhas lists that text
// alone. A command taken one byte too short leaks into a line, one taken too long eats the start
// of the text after it, so the final "FIM", "F" or "Z" shows that reading resumed at the right
// byte.
TEST(EscPosFamilies, OwnCommandsAndQueries) {
    struct Case {
        EscPosModel modelo;
        const char* nome;
        std::string bytes;
        std::vector<std::string> linhas;
        std::string resposta;
        int cortes, pulsos;
    };
    // 25 bytes, so its length fits the low length byte and the high one is 0. The count differs by
    // command: daruma sends 27 because the 4 and 'M' before the data are counted too, diebold 28
    // for '1', 'P', '0' and the data, while the elgin form has no count and ends at a zero byte.
    const std::string qr = "https://example.com/q?p=1";
    // The two command bytes take 40 bytes of parameters. Were fewer taken, the remaining X's would
    // stand in front of the "A" expected as daruma's first line.
    const std::string setup = B({0x1B, 0xC6}) + std::string(40, 'X');
    // The expected answers follow the order of the queries in the bytes: daruma's 0x05 and 0x1D
    // 0x05 give one 0x10 each, then 0x1B 0xC3 gives "20001\r". Answers ending in a zero byte are
    // built with an explicit length, as the plain literal would lose it.
    const Case cases[] = {
        {EscPosModel::bematech,
         "bematech",
         B({0x1B, 'E'}) + "NEGRITO" + B({0x1B, 'F', 0x0A, 0x1B, 'v', 0xC8, 0x1B, 0x80, 0xC8, 0x1B, 'd', 1}) + "ALTO" +
             B({0x0A, 0x1B, 'W', 1, 0x1B, 'w', 0x1D, 0xF9, 0x20, 0x00, 0x1D, 0xF8, '1', 0x1D, 0xF9, 0x27, 0x03}) +
             B({0x1D, 'k', 'Q', 0, 8, 0, 1, static_cast<int>(qr.size()), 0}) + qr + "FIM\n",
         {"NEGRITO", "ALTO", "FIM"},
         B({0x00, 0x90, 0, 0, 0}) + "012",
         1,
         2},
        {EscPosModel::elgin,
         "elgin",
         B({0x1B, 'v', 'n', 0xC8, 0x05, 0x1D, 'o', 0, 4, 0, 2, 0x1D, 'k', 0x0B, 'L', 'A', ','}) + qr + B({0x00}) +
             "FIM\n",
         {"FIM"},
         B({0x09}),
         0,
         1},
        {EscPosModel::daruma,
         "daruma",
         setup + B({0x1B, 'E'}) + "A" + B({0x1B, 'F', 0x0A, 0x1B, 'p', 0x1B, 'j', 1}) + "C" +
             B({0x0A, 0x1B, 'm', 0x05, 0x1D, 0x05, 0x1B, 'b', 1, 2, 50, 0}) + "123" +
             B({0x00, 0x16, 0x08, 0x16, 0x09, 0x1B, 'W',  1,    0x1B,
                'w',  1,    0x1B, '4',  1,    0x14, 0x1B, 0x81, static_cast<int>(qr.size() + 2),
                0,    4,    'M'}) +
             qr + "Z\n" + B({0x1B, 0xC3}),
         {"A", "C", "Z"},
         B({0x10, 0x10}) + "20001\r",
         1,
         1},
        {EscPosModel::diebold,
         "diebold",
         B({0x1D, '0', '9', 0,  0x1B, '(', 'k', 3, 0, '1', 'C', 4, 0x1B, '(', 'k', static_cast<int>(qr.size() + 3),
            0,    '1', 'P', '0'}) +
             qr + B({0x1B, '(', 'k', 3, 0, '1', 'Q', '0'}) + "D\n",
         {"D"},
         "",
         0,
         0},
        {EscPosModel::star,
         "star",
         B({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05, 0x1C, '.', 0x1D, 'r', 2, 0x10, 0x14, 1, 0, 6}) + "X\n" +
             B({0x1D, 'I', 'B'}),
         {"X"},
         B({0x00}) + std::string("STAR\0", 5),
         0,
         1},
        {EscPosModel::sunmi,
         "sunmi",
         B({0x1B, 0x1D, 0x07, '1', 0x02, 0x05}) + "X\n" + B({0x1D, 'I', 'C'}),
         {"X"},
         std::string("NT311\0", 6),
         0,
         0},
        {EscPosModel::zjiang,
         "zjiang",
         B({0x1B, 'Z', 0, 'M', 4, static_cast<int>(qr.size()), 0}) + qr + "F\n",
         {"F"},
         "",
         0,
         0},
        {EscPosModel::datecs,
         "datecs",
         B({0x07, 0x1D, 'S', 0, 0x1D, 'Q', 6, 4, 1, static_cast<int>(qr.size()), 0}) + qr + "F\n" +
             B({0x1B, 'Z', 0x1B, 'N'}),
         {"F"},
         "EP-300" + std::string(16, ' ') + "1.5" + "DT00012345",
         0,
         0},
        {EscPosModel::custom, "custom", B({0x1D, 'I', 1, 0x1D, 'I', 0xFF, 0x1B, 'i'}), {}, B({0x8E, 0x02, 0x4F}), 1, 0},
    };
    for (const Case& c : cases) {
        // The same expectations hold for both ways of feeding: how the bytes are split into reads
        // must change neither paper nor answers.
        for (bool byteAByte : {false, true}) {
            const Saida s = Imprimir(c.modelo, c.bytes, byteAByte);
            EXPECT_EQ(s.linhas, c.linhas) << c.nome << (byteAByte ? " byte a byte" : "");
            EXPECT_EQ(s.resposta, c.resposta) << c.nome << (byteAByte ? " byte a byte" : "");
            EXPECT_EQ(s.cortes, c.cortes) << c.nome;
            EXPECT_EQ(s.pulsos, c.pulsos) << c.nome;
        }
    }
}

TEST(EscPosFamilies, StatusBytesFollowTheState) {
    // A consulta may hold two queries; resposta then has the answer of each in turn. States given
    // together must show together: elgin answers 0x09 when ok and 0x1D with paper low and the
    // drawer open, which is 0x09 with the bits 0x14 added.
    struct Case {
        EscPosModel modelo;
        std::string consulta;
        const char* estado;
        std::string resposta;
    } cases[] = {
        {EscPosModel::bematech, B({0x1D, 0xF8, '1'}), "ok", B({0x00, 0x90, 0, 0, 0})},
        {EscPosModel::bematech, B({0x1D, 0xF8, '1'}), "paper-out,drawer-open", B({0x08, 0x84, 0, 0, 0})},
        {EscPosModel::bematech, B({0x1D, 0xF8, '1'}), "cover-open,paper-low", B({0x08, 0x12, 0, 0, 0})},
        {EscPosModel::elgin, B({0x05}), "ok", B({0x09})},
        {EscPosModel::elgin, B({0x05}), "paper-low,drawer-open", B({0x1D})},
        {EscPosModel::elgin, B({0x05}), "cover-open", B({0x00})},
        {EscPosModel::daruma, B({0x05, 0x1D, 0x05}), "ok", B({0x10, 0x10})},
        {EscPosModel::daruma, B({0x05, 0x1D, 0x05}), "paper-out", B({0x20, 0x12})},
        {EscPosModel::daruma, B({0x05, 0x1D, 0x05}), "cover-open,drawer-open,paper-low", B({0x80, 0x81})},
        {EscPosModel::daruma, B({0x05, 0x1D, 0x05}), "offline", B({0x00, 0x18})},
        {EscPosModel::star, B({0x1D, 'r', 1, 0x1D, 'r', 2}), "paper-low,drawer-open", B({0x03, 0x01})},
        {EscPosModel::star, B({0x1D, 'r', 1, 0x1D, 'r', 2}), "paper-out", B({0x0C, 0x00})},
    };
    for (const Case& c : cases) {
        EscPosState st;
        // An ASSERT, because a state name that did not parse would otherwise have its answer
        // compared under the wrong state.
        ASSERT_TRUE(ParseEscPosState(c.estado, st));
        EXPECT_EQ(Imprimir(c.modelo, c.consulta, false, st).resposta, c.resposta) << c.estado;
    }
}

}  // namespace
}  // namespace pdvsim

namespace pdvsim {
namespace {

// 64 characters fit one 80 mm line only in condensed print (font B); each
// family turns it on and off with its own bytes.
TEST(EscPosFamilies, CondensedPrintOfTheBematechElginAndDarumaFamilies) {
    // 64 columns of 9 dots fill the 576 dots of the line exactly, while at 12 dots a character
    // only 48 fit.
    const std::string linha64(64, 'x');
    struct Case {
        EscPosModel modelo;
        std::string liga, desliga;
    } cases[] = {
        {EscPosModel::bematech, B({0x1B, 0x0F}), B({0x1B, 'H'})},
        {EscPosModel::bematech, B({0x0F}), B({0x12})},
        {EscPosModel::elgin, B({0x1B, 0x0F}), B({0x1B, 'H'})},
        {EscPosModel::daruma, B({0x1B, 0x0F}), B({0x12})},
        {EscPosModel::daruma, B({0x0F}), B({0x14})},
    };
    for (const Case& c : cases) {
        EscPosPrinter p;
        p.SetModel(c.modelo);
        // The same text is printed twice, after the bytes that turn condensed on and after those
        // that turn it off: one line, then 48 + 16 characters on two, which makes three lines and
        // a single wrap.
        p.Feed(c.liga + linha64 + "\n" + c.desliga + linha64 + "\n");
        ASSERT_EQ(p.Lines().size(), 3u) << static_cast<int>(c.modelo);
        EXPECT_EQ(p.Lines()[0].text, linha64) << "condensed: one line";
        EXPECT_EQ(p.Lines()[1].text, std::string(48, 'x')) << "normal again: 48 a line";
        EXPECT_EQ(p.Wraps(), 1);
    }
}

// Out of paper the printer stops: what arrives meanwhile is not on the
// roll, its queries are still answered, and printing goes on once paper is
// back.
TEST(EscPosPaper, NothingPrintsWhileOutOfPaper) {
    EscPosPrinter p;
    p.Feed("antes\n");
    p.state.paperOut = true;
    // The text and the cut are dropped for good, unlike with the cover open, where they wait. The
    // query behind them is still found and answered, so the bytes are read as commands even though
    // nothing prints.
    const std::string resposta = p.Feed("perdido\n" + B({0x1D, 'V', 0}) + B({0x10, 0x04, 4}));
    EXPECT_EQ(resposta, B({0x72}));
    EXPECT_EQ(p.Cuts(), 0);
    p.state.paperOut = false;
    p.Feed("depois\n");
    ASSERT_EQ(p.Lines().size(), 2u);
    EXPECT_EQ(p.Lines()[0].text, "antes");
    EXPECT_EQ(p.Lines()[1].text, "depois");
}

// Cover open or off line the printer prints nothing: what arrives waits in
// its receive buffer while the status and identification queries of each
// family are answered at once, and it prints once the printer is back on line.
TEST(EscPosPaper, CoverOpenOrOfflineHoldsTheJobUntilBackOnLine) {
    struct Caso {
        const char* estado;
        EscPosModel modelo;
        std::string consulta, resposta;
    } casos[] = {
        {"cover-open", EscPosModel::epson, B({0x10, 0x04, 2}), B({0x16})},
        {"offline", EscPosModel::epson, B({0x10, 0x04, 1}), B({0x1E})},
        {"cover-open", EscPosModel::daruma, B({0x1D, 0x05}), B({0x00})},
        {"offline", EscPosModel::daruma, B({0x05}), B({0x00})},
        {"cover-open", EscPosModel::bematech, B({0x1D, 0xF8, '1'}), B({0x08, 0x10, 0, 0, 0})},
        {"offline", EscPosModel::epson, B({0x1D, 'I', 'B'}), std::string("_EPSON\0", 7)},
        {"cover-open", EscPosModel::daruma, B({0x1B, 0xC3}), "20001\r"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.estado);
        EscPosPrinter p;
        p.SetModel(c.modelo);
        p.Feed("antes\n");
        EscPosState s;
        ASSERT_TRUE(ParseEscPosState(c.estado, s));
        // Goes through SetState and not the state field, as the switch back below does: that call
        // is what prints the held bytes.
        p.SetState(s);
        // The query split across two reads, in the middle of the job.
        const std::string job = "RECIBO INTEIRO\nSEGUNDA LINHA\n" + B({0x1D, 'V', 0});
        // The first read ends on the query's first byte, so the printer must remember a half-seen
        // query while it holds the job around it.
        std::string resposta = p.Feed(job + c.consulta.substr(0, 1));
        resposta += p.Feed(c.consulta.substr(1) + "FIM\n");
        EXPECT_EQ(resposta, c.resposta);
        ASSERT_EQ(p.Lines().size(), 1u) << "nothing printed while off line";
        EXPECT_EQ(p.Cuts(), 0);
        EXPECT_GT(p.HeldBytes(), 0u);
        p.SetState(EscPosState{});
        EXPECT_EQ(p.HeldBytes(), 0u);
        // "antes" and the three held lines, in the order sent. A query byte left in the held job
        // as text would change a line or add one.
        ASSERT_EQ(p.Lines().size(), 4u);
        EXPECT_EQ(p.Lines()[1].text, "RECIBO INTEIRO");
        EXPECT_EQ(p.Lines()[2].text, "SEGUNDA LINHA");
        EXPECT_EQ(p.Lines()[3].text, "FIM");
        EXPECT_EQ(p.Cuts(), 1);
    }
}

// A 58 mm printer: 384 dots, 32 columns of font A, 42 of font B.
TEST(EscPosPaper, NarrowPrintAreaWrapsAndCountsIt) {
    EscPosPrinter p;
    p.SetPrintWidth(384);
    // Both lines are exactly full: 32 x 12 = 384 dots, and 42 x 9 = 378, where a 43rd character
    // would need 387. The line feed after a full line must not count as a wrap.
    p.Feed(std::string(32, 'a') + "\n" + B({0x1B, 'M', 1}) + std::string(42, 'b') + "\n");
    EXPECT_EQ(p.Wraps(), 0);
    // Back in font A, the 33rd character would end at dot 396, past the 384, and goes to a second
    // line.
    p.Feed(B({0x1B, 'M', 0}) + std::string(33, 'c') + "\n");
    EXPECT_EQ(p.Wraps(), 1);
    // Clear starts the wrap count again but keeps the print width, which belongs to the printer
    // and not to the paper.
    p.Clear();
    EXPECT_EQ(p.Wraps(), 0);
    EXPECT_EQ(p.PrintWidth(), 384);
}

}  // namespace
}  // namespace pdvsim
