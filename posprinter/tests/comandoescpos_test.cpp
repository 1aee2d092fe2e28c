#include "posprinter/comandoescpos.h"

#include <gtest/gtest.h>

#include <string>

#include "posprinter/models/comandobytes.h"

namespace pdv {
namespace {

// Where a job cut after `entregues` bytes leaves the printer: the NULs that
// end the command it is inside, read as the printer reads them (a length
// byte still to come is a NUL; a command that ends at a NUL ends at the
// first one).
TEST(ComandoEscPos, BytesThatEndTheCommandACutFellIn) {
    const std::string qr = Bytes({0x1D, '(', 'k', 0x9B, 0x00, '1', 'P', '0'}) + std::string(0x9B - 3, 'u');
    const std::string figura = Bytes({0x1D, '(', 'L', 0x10, 0x27, '0', 'p', '0', 1, 1, '1'}) + std::string(9994, 'x');
    const std::string grande = Bytes({0x1D, '8', 'L', 0x10, 0x27, 0x01, 0x00}) + std::string(0x12710, 'x');
    const std::string raster = Bytes({0x1D, 'v', '0', 0, 72, 0, 100, 0}) + std::string(7200, 'r');
    const std::string banda = Bytes({0x1B, '*', 33, 200, 1}) + std::string(456 * 3, 'b');
    const std::string barras = Bytes({0x1D, 'k', 73, 8}) + "{BABC123";
    const std::string barrasNul = Bytes({0x1D, 'k', 4}) + "CODE39" + std::string(1, '\0');
    const std::string texto = Bytes({0x1B, '@', 0x1B, 'a', 1}) + "LOJA EXEMPLO\n" + Bytes({0x1B, '!', 0x30});
    struct Caso {
        const char* nome;
        std::string fluxo;
        std::size_t entregues;
        std::size_t faltam;
    } casos[] = {
        {"nothing taken", texto + qr, 0, 0},
        {"all taken", texto + qr, texto.size() + qr.size(), 0},
        {"inside a text line", texto + qr, 10, 0},
        {"between two commands", texto + qr, texto.size(), 0},
        {"after a prefix byte alone", texto + qr, texto.size() + 1, 1},
        {"inside a command's fixed parameters", texto, texto.size() - 1, 1},
        {"after GS ( k, before its length", texto + qr, texto.size() + 3, 2},
        // The high byte comes as a NUL: the low byte's 0x9B bytes follow.
        {"between the length's two bytes", texto + qr, texto.size() + 4, 1 + 0x9B},
        {"inside the QR code's data, 5 to come", texto + qr, texto.size() + qr.size() - 5, 5},
        {"inside the QR code's data, 145 to come", texto + qr, texto.size() + qr.size() - 145, 145},
        {"inside a stored picture", qr + figura + texto, qr.size() + 300, figura.size() - 300},
        {"inside GS 8 L's four length bytes", grande, 5, 2 + 0x2710},
        {"inside GS 8 L's data", grande, 1000, grande.size() - 1000},
        {"inside a raster image's header", raster, 6, 2},
        {"inside a raster image", raster, 4000, raster.size() - 4000},
        {"inside a bit-image band", banda, 100, banda.size() - 100},
        {"inside a counted barcode", barras + texto, 6, barras.size() - 6},
        {"inside a barcode that ends at a NUL", barrasNul, 5, 1},
        {"after a real-time request's prefix", Bytes({0x10, 0x04}), 1, 1},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(BytesParaCompletarComando(caso.fluxo, caso.entregues), caso.faltam);
    }
}

// Every command a job holds is told whole, so the stream is walked from
// command to command to its end; a command cut short asks for more than it
// holds.
TEST(ComandoEscPos, LengthOfACommandAndOfOneCutShort) {
    struct Caso {
        const char* nome;
        std::string bytes;
        std::size_t comprimento;
    } casos[] = {
        {"text", "A", 1},
        {"line feed", "\n", 1},
        {"ESC @", Bytes({0x1B, '@'}), 2},
        {"ESC ! n", Bytes({0x1B, '!', 0}), 3},
        {"ESC p m t1 t2", Bytes({0x1B, 'p', 0, 50, 200}), 5},
        {"ESC D tabs ending at NUL", Bytes({0x1B, 'D', 8, 16, 0}), 5},
        {"GS V m", Bytes({0x1D, 'V', 1}), 3},
        {"GS V m n", Bytes({0x1D, 'V', 66, 3}), 4},
        {"GS ( k", Bytes({0x1D, '(', 'k', 3, 0, '1', 'Q', '0'}), 8},
        {"FS p n m", Bytes({0x1C, 'p', 1, 0}), 4},
        {"FS q n [x y d]", Bytes({0x1C, 'q', 1, 1, 0, 1, 0}) + std::string(8, 'd'), 15},
        {"DLE EOT n", Bytes({0x10, 0x04, 1}), 3},
        {"DLE EOT 7 a", Bytes({0x10, 0x04, 7, 1}), 4},
        {"DLE DC4 8 clear", Bytes({0x10, 0x14, 8, 1, 3, 20, 1, 6, 2, 8}), 10},
        {"ESC cut short", Bytes({0x1B}), 2},
        {"GS ( k cut before its length", Bytes({0x1D, '(', 'k', 3}), 5},
        {"ESC * cut in its data", Bytes({0x1B, '*', 0, 10, 0, 1, 2}), 15},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(ComprimentoComandoEscPos(caso.bytes), caso.comprimento);
    }
}

}  // namespace
}  // namespace pdv
