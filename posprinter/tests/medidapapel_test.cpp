#include "posprinter/medidapapel.h"
#include "posprinter/models/comandobytes.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv {
namespace {

// The paper a job takes, from what moves it; the bytes a command carries
// (a picture's dots, a code's data) never count as lines of their own.
TEST(MedidaPapel, ThePaperOfAJobFollowsWhatMovesIt) {
    const std::string cemBytes(100, 'q');
    struct Caso {
        const char* nome;
        std::string bytes;
        long long pontos;
    } casos[] = {
        {"three lines of 1/6 inch", "a\nb\nc\n", 3 * 34},
        {"a line of 100 characters wraps twice at 48 columns", std::string(100, 'x') + "\n", 3 * 34},
        {"double width and height: 30 characters are 60 columns",
         Bytes({0x1D, '!', 0x11}) + std::string(30, 'x') + "\n", 2 * 48},
        {"a reset ends the magnification", Bytes({0x1D, '!', 0x11, 0x1B, '@'}) + "a\n", 34},
        {"feeds of lines and of dots", Bytes({0x1B, 'd', 5, 0x1B, 'J', 100}), 5 * 34 + 100},
        {"line spacing set, never below the font", Bytes({0x1B, '3', 60}) + "a\n" + Bytes({0x1B, '3', 0}) + "b\n",
         60 + 24},
        {"a raster picture of 200 rows, its line-feed bytes not lines",
         Bytes({0x1D, 'v', '0', 0, 2, 0, 200, 0}) + std::string(400, '\n'), 200},
        {"a barcode of 100 dots with its digits below",
         Bytes({0x1D, 'h', 100, 0x1D, 'H', 2, 0x1D, 'k', 73, 5}) + "\n\n\n\n\n", 100 + 24},
        {"a QR code of 100 bytes (version 10 at most) of modules of 4 dots",
         Bytes({0x1D, '(', 'k', 3, 0, 49, 67, 4, 0x1D, '(', 'k', 103, 0, 49, 80, 48}) + cemBytes +
             Bytes({0x1D, '(', 'k', 3, 0, 49, 81, 48}),
         (57 + 8) * 4},
        {"a QR code of the ZJiang family, its data never text", Bytes({0x1B, 'Z', 0, 'L', 4, 100, 0}) + cemBytes,
         (57 + 8) * 4},
        {"tab positions end at their NUL and are never text",
         Bytes({0x1B, 'D', 40, 50, 60, 0}) + std::string(48, 'x') + "\n", 34},
        {"a logo stored in the printer", Bytes({0x1C, 'p', 1, 0}), 320},
        {"a cut that feeds first", Bytes({0x1D, 'V', 66, 50}), 50},
        {"text waiting on the line prints before a picture",
         "abc" + Bytes({0x1D, 'v', '0', 0, 1, 0, 10, 0}) + std::string(10, '\0'), 34 + 10},
        {"status queries move no paper", Bytes({0x10, 0x04, 1, 0x10, 0x04, 4}), 0},
        // GS 8 L p1 p2 p3 p4 m fn=112 a bx by c xL xH yL yH: a picture stored
        // in raster format, printed by GS ( L fn 50 or 2; its data bytes
        // (line feeds here) are dots, never lines.
        {"a picture of 300 rows at double height stored by GS 8 L",
         Bytes({0x1D, '8', 'L'}) + IntToLEStr(10 + 300, 4) + Bytes({48, 112, 48, 1, 2, 49}) + IntToLEStr(8) +
             IntToLEStr(300) + std::string(300, '\n') + Bytes({0x1D, '(', 'L', 2, 0, 48, 50}),
         2 * 300},
        {"a picture of 72 000 bytes stored by GS 8 L: its length takes more than 16 bits",
         Bytes({0x1D, '8', 'L'}) + IntToLEStr(10 + 72 * 1000, 4) + Bytes({48, 112, 48, 1, 1, 49}) + IntToLEStr(576) +
             IntToLEStr(1000) + std::string(72 * 1000, '\n') + Bytes({0x1D, '(', 'L', 2, 0, 48, 2}),
         1000},
    };
    for (const Caso& caso : casos) {
        TMedidaPapel medida;
        medida.Acrescenta(caso.bytes, 48);
        EXPECT_EQ(medida.Pontos(), caso.pontos) << caso.nome;
    }
}

TEST(MedidaPapel, ModesCarryOverFromOneSendToTheNextUntilZeroed) {
    TMedidaPapel medida;
    medida.Acrescenta(Bytes({0x1D, '!', 0x01}), 48);  // double height
    medida.Acrescenta("a\n", 48);
    EXPECT_EQ(medida.Pontos(), 48);
    EXPECT_DOUBLE_EQ(medida.Milimetros(), 6.0);
    medida.Zera();
    medida.Acrescenta("a\n", 48);
    EXPECT_EQ(medida.Pontos(), 34);
}

}  // namespace
}  // namespace pdv
