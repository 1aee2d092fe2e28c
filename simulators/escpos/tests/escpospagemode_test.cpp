// Page mode, the print area, reverse and upside-down printing and drawn
// barcodes of the virtual printer.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/process.h"
#include "simulators/escpos/escposrender.h"
#include "simulators/escpos/tests/escposteste.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"

namespace pdvsim {
namespace {

using teste::B;
using teste::DotsIn;

// ESC W x y dx dy, each in two bytes.
std::string Area(int x, int y, int w, int h) {
    return B({0x1B, 'W', x & 0xFF, x >> 8, y & 0xFF, y >> 8, w & 0xFF, w >> 8, h & 0xFF, h >> 8});
}

const EscPosTextLine* Line(const EscPosPrinter& p, const std::string& text) {
    for (const auto& l : p.Lines())
        if (l.text == text)
            return &l;
    return nullptr;
}

TEST(EscPosPageMode, AreasSideBySidePrintAtTheSameHeight) {
    EscPosPrinter p;
    p.Feed("ANTES\n" + B({0x1B, 'L'}) + Area(0, 0, 270, 200) + "ESQUERDA\n" + Area(270, 0, 300, 200) +
           "DIREITA 1\nDIREITA 2\n" + B({0x1B, 0x0C, 0x1B, 'S'}) + "DEPOIS\n");
    const auto* esquerda = Line(p, "ESQUERDA");
    const auto* direita = Line(p, "DIREITA 1");
    ASSERT_TRUE(esquerda && direita && Line(p, "DIREITA 2") && Line(p, "DEPOIS"));
    EXPECT_EQ(esquerda->y, direita->y);
    EXPECT_EQ(esquerda->x, 0);
    EXPECT_EQ(direita->x, 270);
    EXPECT_TRUE(direita->pageMode);
    EXPECT_EQ(Line(p, "DIREITA 2")->y, direita->y + 30);
    // The page takes the height its areas reached; the lines after it follow.
    EXPECT_GE(Line(p, "DEPOIS")->y, direita->y + 54);
    EXPECT_LT(Line(p, "DEPOIS")->y, direita->y + 200);
    const EscPosPage& page = p.Page();
    EXPECT_GT(DotsIn(page, 0, direita->y, 200, 24), 0);
    EXPECT_GT(DotsIn(page, 270, direita->y, 200, 24), 0);
    // Nothing lands outside an area: the left one is 270 dots wide.
    EXPECT_EQ(DotsIn(page, 0, Line(p, "DIREITA 2")->y, 270, 24), 0);
}

TEST(EscPosPageMode, FormFeedPrintsAndLeavesEscSDiscards) {
    EscPosPrinter p;
    p.Feed(B({0x1B, 'L'}) + "PAGINA\n" + B({0x0C}) + "NORMAL\n");
    ASSERT_TRUE(Line(p, "PAGINA") && Line(p, "NORMAL"));
    EXPECT_FALSE(Line(p, "NORMAL")->pageMode);
    EXPECT_GT(Line(p, "NORMAL")->y, Line(p, "PAGINA")->y);

    EscPosPrinter q;
    q.Feed(B({0x1B, 'L'}) + "DESCARTADA\n" + B({0x1B, 'S'}) + "NORMAL\n");
    EXPECT_EQ(Line(q, "DESCARTADA"), nullptr);
    ASSERT_TRUE(Line(q, "NORMAL"));
    EXPECT_EQ(Line(q, "NORMAL")->y, 0);
    EXPECT_EQ(DotsIn(q.Page(), 0, 30, 576, 200), 0);
}

TEST(EscPosPageMode, DirectionTurnsTheArea) {
    // Bottom to top: a line of text stands upright along the area's left edge.
    EscPosPrinter p;
    p.Feed(B({0x1B, 'L'}) + Area(0, 0, 200, 300) + B({0x1B, 'T', 1}) + "VERTICAL\n" + B({0x0C}));
    const EscPosPage& page = p.Page();
    // The text runs up the left 24 dots of the area and not across its top.
    EXPECT_GT(DotsIn(page, 0, 0, 24, 300), 0);
    EXPECT_EQ(DotsIn(page, 30, 0, 170, 300), 0);
    EXPECT_GT(DotsIn(page, 0, 200, 24, 100), 0);  // "VERTICAL" is 96 dots long, ending at the bottom
}

TEST(EscPosStandardMode, LeftMarginAndPrintWidth) {
    EscPosPrinter p;
    p.Feed(B({0x1D, 'L', 100, 0, 0x1D, 'W', 200, 0}) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n" + B({0x1B, 'a', 1}) + "C\n");
    ASSERT_FALSE(p.Lines().empty());
    EXPECT_EQ(p.Lines()[0].x, 100);
    // 200 dots hold 16 characters of font A: the rest wraps.
    EXPECT_EQ(p.Lines()[0].text, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(p.Lines()[1].text, "QRSTUVWXYZ");
    EXPECT_EQ(p.Lines()[2].x, 100 + (200 - 12) / 2);
    EXPECT_EQ(DotsIn(p.Page(), 0, 0, 100, p.Page().height), 0);
}

TEST(EscPosStandardMode, ReverseAndUpsideDown) {
    EscPosPrinter p;
    p.Feed(B({0x1D, 'B', 1}) + "INV\n" + B({0x1D, 'B', 0, 0x1B, '{', 1}) + "A.\n" + B({0x1B, '{', 0}));
    ASSERT_EQ(p.Lines().size(), 2u);
    EXPECT_TRUE(p.Lines()[0].reverse);
    // A reversed cell is mostly black.
    EXPECT_GT(DotsIn(p.Page(), 0, 0, 36, 24), 36 * 24 / 2);
    EXPECT_TRUE(p.Lines()[1].upsideDown);
    // Upside down, the line runs from the right edge: "A" ends up there.
    EXPECT_GT(DotsIn(p.Page(), 576 - 12, 30, 12, 24), 0);
    EXPECT_EQ(DotsIn(p.Page(), 0, 30, 24, 24), 0);
}

TEST(EscPosBarcodes, EanItfAndCode39AreReadBackWithTheirDigits) {
    struct Caso {
        std::string bytes, lido, digitos;
    } casos[] = {
        {B({0x1D, 'k', 2}) + "789123456789" + B({0}), "7891234567895", "7891234567895"},
        {B({0x1D, 'k', 67, 13}) + "7891234567895", "7891234567895", "7891234567895"},
        {B({0x1D, 'k', 3}) + "9638507" + B({0}), "96385074", "96385074"},
        {B({0x1D, 'k', 70, 6}) + "123456", "123456", "123456"},
        {B({0x1D, 'k', 4}) + "CUPOM-42" + B({0}), "CUPOM-42", "CUPOM-42"},
        // Code 128: the code-set choice is not part of the text, set C
        // bytes are pairs of digits.
        {B({0x1D, 'k', 73, 10}) + "{BPDV-1234", "PDV-1234", "PDV-1234"},
        {B({0x1D, 'k', 73, 5}) + "{C" + B({12, 34, 56}), "123456", "123456"},
        {B({0x1D, 'k', 72, 8}) + "CODE-93X", "CODE-93X", "CODE-93X"},
    };
    const pdv::testing::TempFolder pasta("pdv-barras");
    int n = 0;
    for (const Caso& c : casos) {
        EscPosPrinter p;
        p.Feed(B({0x1D, 'H', 2, 0x1D, 'h', 80, 0x1D, 'w', 2, 0x1B, 'a', 1}) + c.bytes + "FIM\n");
        ASSERT_NE(Line(p, c.digitos), nullptr) << c.digitos;
        const std::string nome = "barras" + std::to_string(++n) + ".png";
        const std::string png = p.PagePng();
        pdv::testing::WriteArtifact("escpos/" + nome, png);
        std::ofstream(pasta.File(nome), std::ios::binary) << png;
        auto r = pdv::RunProcess("zbarimg", {"--raw", "-q", pasta.File(nome)});
        EXPECT_EQ(r.output, c.lido + "\n") << c.digitos << " " << r.error;
        for (const EscPosTextLine& l : p.Lines())
            EXPECT_EQ(l.text.find('{'), std::string::npos) << l.text;
    }
}

// PDF417 (GS ( k cn 48): the symbol zint encodes for the data, each module
// as wide as asked and each row that many modules high; nothing of it as text.
TEST(EscPosBarcodes, Pdf417IsDrawnWithItsModuleAndRowSizes) {
    const std::string dados = "35240311222333000181650010000001001123456786";
    auto gs = [](int fn, std::initializer_list<int> resto) {
        std::string b = B({0x1D, '(', 'k', static_cast<int>(resto.size() + 2), 0, 48, fn});
        for (int r : resto)
            b += static_cast<char>(r);
        return b;
    };
    const std::string armazena = B({0x1D, '(', 'k', static_cast<int>(dados.size() + 3), 0, 48, 80, 48}) + dados;
    EscPosPrinter p;
    p.Feed(gs(65, {4}) + gs(67, {2}) + gs(68, {3}) + gs(69, {48, 49}) + armazena + gs(81, {48}) + "FIM\n");
    const pdv::testing::TempFolder pasta("pdv-pdf417");
    pdv::testing::WriteArtifact("escpos/pdf417.png", p.PagePng());
    ASSERT_EQ(p.Lines().size(), 1u);
    EXPECT_EQ(p.Lines()[0].text, "FIM");
    const int altura = p.Lines()[0].y;  // the symbol above the text
    // 4 data columns: 17 modules each, with start, stop and the two row
    // indicators, 8 columns of 17 and the stop's extra module: 137 modules.
    int primeira = -1, ultima = -1;
    for (int x = 0; x < 576; ++x)
        if (DotsIn(p.Page(), x, 0, 1, altura) > 0) {
            if (primeira < 0)
                primeira = x;
            ultima = x;
        }
    EXPECT_EQ(ultima - primeira + 1, 137 * 2);
    EXPECT_GT(altura, 3 * 6) << "at least three rows of 3 x 2 dots";
    EXPECT_EQ(altura % 6, 0) << "whole rows of 3 modules of 2 dots";
    EXPECT_GT(DotsIn(p.Page(), 0, 0, 576, altura), 137 * altura / 4);
}

}  // namespace
}  // namespace pdvsim
