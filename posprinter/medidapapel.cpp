#include "posprinter/medidapapel.h"

#include "posprinter/comandoescpos.h"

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

}  // namespace

void TMedidaPapel::Acrescenta(std::string_view b, int colunas) {
    colunas = std::max(colunas, 1);
    std::size_t i = 0;
    while (i < b.size()) {
        const std::size_t n = ComprimentoComandoEscPos(b.substr(i));
        // The command's own bytes: a parameter past its end (or past the
        // end of a command cut short) reads as 0.
        const std::string_view comando = b.substr(i, n);
        const int c = ByteEscPos(b, i);
        if (c == 0x0A) {
            Linha();
        } else if (c == 0x1B) {
            Esc(comando);
        } else if (c == 0x1D) {
            Gs(comando);
        } else if (c == 0x1C) {
            Fs(comando);
        } else if (c >= 0x20) {
            Caractere(colunas);
        }
        i += n;
    }
}

void TMedidaPapel::Esc(std::string_view c) {
    const int n = ByteEscPos(c, 2);
    switch (ByteEscPos(c, 1)) {
        case '@':
            espaco_ = kEspacoPadrao;
            largura_ = altura_ = 1;
            break;
        case '2':
            espaco_ = kEspacoPadrao;
            break;
        case '3':
            espaco_ = n;
            break;
        case 'd':  // prints the line and feeds n lines
            FimDaLinha();
            pontos_ += static_cast<long long>(n) * AlturaLinha();
            break;
        case 'J':  // prints the line and feeds n dots
            coluna_ = 0;
            pontos_ += n;
            break;
        case '!':
            altura_ = (n & 0x10) ? 2 : 1;
            largura_ = (n & 0x20) ? 2 : 1;
            break;
        case '*':  // a band of a bit image: its dots, on the current line
            coluna_ = std::max(coluna_, 1);
            break;
        case 'Z':  // ESC Z v level module dL dH data: a QR code of the ZJiang family
            if (c.size() >= 7) {  // a lone ESC Z is another family's query
                FimDaLinha();
                pontos_ += AlturaQr(Le16EscPos(c, 5), std::max(ByteEscPos(c, 4), 1));
            }
            break;
        default:
            break;
    }
}

void TMedidaPapel::Gs(std::string_view c) {
    const int n = ByteEscPos(c, 2);
    switch (ByteEscPos(c, 1)) {
        case '!':
            altura_ = (n & 0x07) + 1;
            largura_ = ((n >> 4) & 0x07) + 1;
            break;
        case 'v':  // GS v 0 m xL xH yL yH: a raster picture
            FimDaLinha();
            pontos_ += Le16EscPos(c, 6);
            break;
        case '(': {  // GS ( fn pL pH data
            const int tamanho = Le16EscPos(c, 3);
            const int cn = ByteEscPos(c, 5), fn = ByteEscPos(c, 6);
            if (n == 'k' && cn == 49 && fn == 67) {
                moduloQr_ = std::max(ByteEscPos(c, 7), 1);
            } else if (n == 'k' && cn == 49 && fn == 80) {
                bytesQr_ = tamanho > 3 ? tamanho - 3 : 0;
            } else if (n == 'k' && cn == 49 && fn == 81) {
                FimDaLinha();
                pontos_ += AlturaQr(bytesQr_, moduloQr_);
            } else if (n == 'k' && cn == 48 && fn == 81) {
                FimDaLinha();
                pontos_ += kFiguraGuardada;
            } else if (n == 'L' && fn == 112) {
                // The picture stored to print next: its dot rows times its
                // vertical scale.
                alturaGrafico_ = Le16EscPos(c, 13) * std::max(ByteEscPos(c, 9), 1);
            } else if (n == 'L' && (fn == 50 || fn == 2)) {
                FimDaLinha();
                pontos_ += alturaGrafico_;
            } else if (n == 'L' && fn == 69) {
                FimDaLinha();
                pontos_ += kFiguraGuardada;
            }
            break;
        }
        case '8':  // GS 8 L p1 p2 p3 p4 data: a picture too large for GS ( L
            if (n == 'L' && ByteEscPos(c, 8) == 112)
                alturaGrafico_ = Le16EscPos(c, 15) * std::max(ByteEscPos(c, 11), 1);
            break;
        case 'k':  // a barcode
            FimDaLinha();
            pontos_ += alturaBarras_ + (legendaBarras_ == 3 ? 2 : legendaBarras_ != 0 ? 1 : 0) * kAlturaLegenda;
            break;
        case 'h':
            alturaBarras_ = n;
            break;
        case 'H':
            legendaBarras_ = n % 48;  // 0 to 3, or '0' to '3'
            break;
        case 'V':  // a cut; the forms that carry n feed n dots first
            if (n >= 65) {
                FimDaLinha();
                pontos_ += ByteEscPos(c, 3);
            }
            break;
        case '/':  // prints the picture defined before (GS *): not in the bytes
            FimDaLinha();
            pontos_ += kFiguraGuardada;
            break;
        default:
            break;
    }
}

void TMedidaPapel::Fs(std::string_view c) {
    if (ByteEscPos(c, 1) == 'p') {  // prints a logo stored in the printer
        FimDaLinha();
        pontos_ += kFiguraGuardada;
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

int TMedidaPapel::AlturaQr(int bytes, int modulo) {
    int versao = 1;
    while (versao < 40 && kCapacidadeQr[versao - 1] < bytes)
        ++versao;
    // Its modules and a quiet zone of four around them.
    return (17 + 4 * versao + 8) * modulo;
}

}  // namespace pdv
