#include "posprinter/medidapapel.h"

#include <algorithm>
#include <cstdint>

namespace pdv {

namespace {

constexpr int kEspacoPadrao = 34;  // 1/6 inch
constexpr int kAlturaFonte = 24;  // font A
constexpr int kAlturaLegenda = 24;  // a barcode's digits
// A picture the job only names (a logo stored in the printer, a PDF417
// code): its height is not in the bytes; most logos are lower.
constexpr int kFiguraGuardada = 40 * TMedidaPapel::kPontosPorMm;

// Bytes a QR code of each version (1 to 40) holds at the highest error
// correction, in byte mode: data of a given length fits a symbol of at most
// the first version that holds it.
constexpr int kCapacidadeQr[] = {7,   14,  24,  34,  44,  58,  64,  84,   98,   119,  137,  155, 177, 194,
                                 220, 250, 280, 310, 338, 382, 403, 439,  461,  511,  535,  593, 625, 658,
                                 698, 742, 790, 842, 898, 958, 983, 1051, 1093, 1139, 1219, 1273};

int Byte(std::string_view b, std::size_t k) { return k < b.size() ? static_cast<std::uint8_t>(b[k]) : 0; }
int Le16(std::string_view b, std::size_t k) { return Byte(b, k) | (Byte(b, k + 1) << 8); }

}  // namespace

void TMedidaPapel::Acrescenta(std::string_view b, int colunas) {
    colunas = std::max(colunas, 1);
    std::size_t i = 0;
    while (i < b.size()) {
        const int c = Byte(b, i);
        std::size_t n = 1;
        if (c == 0x0A) {
            Linha();
        } else if (c == 0x1B) {
            n = Esc(b, i);
        } else if (c == 0x1D) {
            n = Gs(b, i);
        } else if (c == 0x1C) {
            n = Fs(b, i);
        } else if (c == 0x10) {
            // Real-time requests: DLE EOT n (DLE EOT 7/8 take one more),
            // DLE ENQ n, DLE DC4 fn m t.
            const int f = Byte(b, i + 1);
            n = f == 0x14 ? 5 : f == 0x04 && (Byte(b, i + 2) == 7 || Byte(b, i + 2) == 8) ? 4 : 3;
        } else if (c >= 0x20) {
            Caractere(colunas);
        }
        i += std::max<std::size_t>(n, 1);
    }
}

std::size_t TMedidaPapel::Esc(std::string_view b, std::size_t i) {
    const int f = Byte(b, i + 1);
    const int n = Byte(b, i + 2);
    switch (f) {
        case '@':
            espaco_ = kEspacoPadrao;
            largura_ = altura_ = 1;
            return 2;
        case '2':
            espaco_ = kEspacoPadrao;
            return 2;
        case '3':
            espaco_ = n;
            return 3;
        case 'd':  // prints the line and feeds n lines
            FimDaLinha();
            pontos_ += static_cast<long long>(n) * AlturaLinha();
            return 3;
        case 'J':  // prints the line and feeds n dots
            coluna_ = 0;
            pontos_ += n;
            return 3;
        case '!':
            altura_ = (n & 0x10) ? 2 : 1;
            largura_ = (n & 0x20) ? 2 : 1;
            return 3;
        case '*': {  // a band of a bit image: its dots, on the current line
            const int m = n;
            const std::size_t pontos = static_cast<std::size_t>(Le16(b, i + 3)) * (m == 32 || m == 33 ? 3 : 1);
            coluna_ = std::max(coluna_, 1);
            return 5 + pontos;
        }
        case '(':  // ESC ( fn pL pH data (the beep)
            return 5 + static_cast<std::size_t>(Le16(b, i + 3));
        case 'p':
            return 5;
        case 'W':
            return 10;
        case '$':
        case '\\':
        case 'c':
            return 4;
        case '-':
        case ' ':
        case '%':
        case '=':
        case '?':
        case 'E':
        case 'G':
        case 'M':
        case 'R':
        case 'T':
        case 'U':
        case 'V':
        case 'a':
        case 'r':
        case 't':
        case '{':
            return 3;
        default:
            return 2;
    }
}

std::size_t TMedidaPapel::Gs(std::string_view b, std::size_t i) {
    const int f = Byte(b, i + 1);
    const int n = Byte(b, i + 2);
    switch (f) {
        case '!':
            altura_ = (n & 0x07) + 1;
            largura_ = ((n >> 4) & 0x07) + 1;
            return 3;
        case 'v': {  // GS v 0 m xL xH yL yH: a raster picture
            const std::size_t largura = static_cast<std::size_t>(Le16(b, i + 4));
            const int altura = Le16(b, i + 6);
            FimDaLinha();
            pontos_ += altura;
            return 8 + largura * static_cast<std::size_t>(altura);
        }
        case '(': {  // GS ( fn pL pH data
            const std::size_t tamanho = static_cast<std::size_t>(Le16(b, i + 3));
            const int cn = Byte(b, i + 5), fn = Byte(b, i + 6);
            if (n == 'k' && cn == 49 && fn == 67) {
                moduloQr_ = std::max(Byte(b, i + 7), 1);
            } else if (n == 'k' && cn == 49 && fn == 80) {
                bytesQr_ = static_cast<int>(tamanho > 3 ? tamanho - 3 : 0);
            } else if (n == 'k' && cn == 49 && fn == 81) {
                FimDaLinha();
                pontos_ += AlturaQr();
            } else if (n == 'k' && cn == 48 && fn == 81) {
                FimDaLinha();
                pontos_ += kFiguraGuardada;
            } else if (n == 'L' && fn == 112) {
                // The picture stored to print next: its dot rows times its
                // vertical scale.
                alturaGrafico_ = Le16(b, i + 13) * std::max(Byte(b, i + 9), 1);
            } else if (n == 'L' && (fn == 50 || fn == 2)) {
                FimDaLinha();
                pontos_ += alturaGrafico_;
            } else if (n == 'L' && fn == 69) {
                FimDaLinha();
                pontos_ += kFiguraGuardada;
            }
            return 5 + tamanho;
        }
        case '8': {  // GS 8 L p1 p2 p3 p4 data: a picture too large for GS ( L
            const std::size_t tamanho =
                static_cast<std::size_t>(Le16(b, i + 3)) | (static_cast<std::size_t>(Le16(b, i + 5)) << 16);
            if (n == 'L' && Byte(b, i + 8) == 112)
                alturaGrafico_ = Le16(b, i + 15) * std::max(Byte(b, i + 11), 1);
            return 7 + tamanho;
        }
        case 'k': {  // a barcode: up to NUL (m 0 to 6) or a count
            FimDaLinha();
            pontos_ += alturaBarras_ + (legendaBarras_ == 3 ? 2 : legendaBarras_ != 0 ? 1 : 0) * kAlturaLegenda;
            if (n >= 65)
                return 4 + static_cast<std::size_t>(Byte(b, i + 3));
            const std::size_t fim = b.find('\0', i + 3);
            return fim == std::string_view::npos ? b.size() - i : fim + 1 - i;
        }
        case 'h':
            alturaBarras_ = n;
            return 3;
        case 'H':
            legendaBarras_ = n % 48;  // 0 to 3, or '0' to '3'
            return 3;
        case 'V':  // a cut; 65 and 66 feed n dots first
            if (n >= 65) {
                FimDaLinha();
                pontos_ += Byte(b, i + 3);
                return 4;
            }
            return 3;
        case '/':  // prints the picture defined before (GS *): not in the bytes
            FimDaLinha();
            pontos_ += kFiguraGuardada;
            return 3;
        case '*':
            return 4 + static_cast<std::size_t>(n) * static_cast<std::size_t>(Byte(b, i + 3)) * 8;
        case 'L':
        case 'W':
        case '$':
        case '\\':
        case 'P':
            return 4;
        case 'B':
        case 'E':
        case 'I':
        case 'T':
        case 'a':
        case 'b':
        case 'f':
        case 'r':
        case 'w':
            return 3;
        default:
            return 2;
    }
}

std::size_t TMedidaPapel::Fs(std::string_view b, std::size_t i) {
    const int f = Byte(b, i + 1);
    switch (f) {
        case 'p':  // prints a logo stored in the printer
            FimDaLinha();
            pontos_ += kFiguraGuardada;
            return 4;
        case 'q': {  // FS q n, then each picture: xL xH yL yH and its bytes
            std::size_t j = i + 3;
            for (int k = 0; k < Byte(b, i + 2) && j < b.size(); ++k)
                j += 4 + static_cast<std::size_t>(Le16(b, j)) * static_cast<std::size_t>(Le16(b, j + 2)) * 8;
            return j - i;
        }
        case '!':
        case '-':
        case 'C':
        case 'W':
            return 3;
        case 'S':
            return 4;
        default:
            return 2;
    }
}

void TMedidaPapel::Caractere(int colunas) {
    coluna_ += largura_;
    if (coluna_ > colunas) {  // the line is full: it prints, and this one starts the next
        Linha();
        coluna_ = largura_;
    }
}

void TMedidaPapel::Linha() {
    pontos_ += AlturaLinha();
    coluna_ = 0;
}

void TMedidaPapel::FimDaLinha() {
    if (coluna_ > 0)
        Linha();
}

int TMedidaPapel::AlturaLinha() const { return std::max(espaco_, kAlturaFonte * altura_); }

int TMedidaPapel::AlturaQr() const {
    int versao = 1;
    while (versao < 40 && kCapacidadeQr[versao - 1] < bytesQr_)
        ++versao;
    // Its modules and a quiet zone of four around them.
    return (17 + 4 * versao + 8) * moduloQr_;
}

}  // namespace pdv
