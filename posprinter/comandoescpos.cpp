#include "posprinter/comandoescpos.h"

#include <cstdint>
#include <string>

namespace pdv {

namespace {

constexpr std::uint8_t kDLE = 0x10;
constexpr std::uint8_t kESC = 0x1B;
constexpr std::uint8_t kFS = 0x1C;
constexpr std::uint8_t kGS = 0x1D;

class Comando {
public:
    explicit Comando(std::string_view b) : b_(b) {}
    std::size_t Tamanho() const { return b_.size(); }
    std::size_t U8(std::size_t i) const { return static_cast<std::size_t>(ByteEscPos(b_, i)); }
    std::size_t U16(std::size_t i) const { return static_cast<std::size_t>(Le16EscPos(b_, i)); }
    std::size_t U32(std::size_t i) const { return U16(i) | U16(i + 2) << 16; }
    // A command that ends at the first NUL from `de` on.
    std::size_t AteNul(std::size_t de) const {
        const std::size_t nul = b_.find('\0', de);
        return nul == std::string_view::npos ? b_.size() + 1 : nul + 1;
    }

private:
    std::string_view b_;
};

std::size_t ComprimentoDLE(const Comando& c) {
    if (c.Tamanho() < 2)
        return 2;
    switch (c.U8(1)) {
        case 0x04:  // DLE EOT n [a]: n 7 and 8 carry a parameter
            if (c.Tamanho() < 3)
                return 3;
            return c.U8(2) == 7 || c.U8(2) == 8 ? 4 : 3;
        case 0x05:  // DLE ENQ n
            return 3;
        case 0x14:  // DLE DC4 fn ...
            if (c.Tamanho() < 3)
                return 3;
            switch (c.U8(2)) {
                case 1:  // fn 1 m t: pulse
                case 2:  // fn 2 a b: power off
                    return 5;
                case 7:  // fn 7 m: send a status at once
                    return 4;
                case 8:  // fn 8 d1..d7: clear the buffers
                    return 10;
                default:
                    return 3;
            }
        default:  // a DLE that starts no command is a byte of its own
            return 1;
    }
}

std::size_t ComprimentoESC(const Comando& c) {
    if (c.Tamanho() < 2)
        return 2;
    switch (c.U8(1)) {
        case ' ':
        case '!':
        case '%':
        case '-':
        case '3':
        case '=':
        case '?':
        case 'E':
        case 'G':
        case 'J':
        case 'K':
        case 'M':
        case 'R':
        case 'T':
        case 'U':
        case 'V':
        case 'a':
        case 'd':
        case 'e':
        case 'r':
        case 't':
        case 'u':
        case '{':
            return 3;
        case '$':
        case '\\':
        case 'c':  // ESC c 3 n, ESC c 4 n, ESC c 5 n
        case 'f':
            return 4;
        case 'p':  // ESC p m t1 t2: pulse
            return 5;
        case 'W':  // ESC W xL xH yL yH dxL dxH dyL dyH: page-mode area
            return 10;
        case 'D':  // ESC D n1 ... NUL: tab positions
            return c.AteNul(2);
        case '*': {  // ESC * m nL nH d1...: a band of n columns, 1 or 3 bytes each
            if (c.Tamanho() < 5)
                return 5;
            return 5 + c.U16(3) * (c.U8(2) >= 32 ? 3 : 1);
        }
        case '&': {  // ESC & y c1 c2 [x d1...d(y*x)]...: user-defined characters
            if (c.Tamanho() < 5)
                return 5;
            std::size_t p = 5;
            for (std::size_t ch = c.U8(3); ch <= c.U8(4); ++ch) {
                if (c.Tamanho() < p + 1)
                    return p + 1;
                p += 1 + c.U8(2) * c.U8(p);
            }
            return p;
        }
        case '(':  // ESC ( x pL pH ...
            if (c.Tamanho() < 5)
                return 5;
            return 5 + c.U16(3);
        case 'Z':  // ESC Z m n k dL dH d1...: QR code of the ZJiang family
            if (c.Tamanho() < 7)
                return 7;
            return 7 + c.U16(5);
        default:  // ESC @, ESC 2, ESC i, ESC m, ESC L, ESC S, ESC FF...
            return 2;
    }
}

std::size_t ComprimentoGS(const Comando& c) {
    if (c.Tamanho() < 2)
        return 2;
    switch (c.U8(1)) {
        case '!':
        case '/':
        case 'B':
        case 'E':
        case 'H':
        case 'I':
        case 'T':
        case 'a':
        case 'b':
        case 'f':
        case 'h':
        case 'r':
        case 'w':
            return 3;
        case '$':
        case 'L':
        case 'P':
        case 'W':
        case '\\':
            return 4;
        case '^':
            return 5;
        case 'V':  // GS V m [n]: n after the forms that feed first
            if (c.Tamanho() < 3)
                return 3;
            switch (c.U8(2)) {
                case 65:
                case 66:
                case 97:
                case 98:
                case 103:
                case 104:
                    return 4;
                default:
                    return 3;
            }
        case '(':  // GS ( x pL pH ...: symbols, pictures, settings
            if (c.Tamanho() < 5)
                return 5;
            return 5 + c.U16(3);
        case '8':  // GS 8 L p1 p2 p3 p4 ...: pictures past 64 KB
            if (c.Tamanho() < 3)
                return 3;
            if (c.U8(2) != 'L')
                return 3;
            if (c.Tamanho() < 7)
                return 7;
            return 7 + c.U32(3);
        case '*':  // GS * x y d1...d(x*y*8): downloaded bit image
            if (c.Tamanho() < 4)
                return 4;
            return 4 + c.U8(2) * c.U8(3) * 8;
        case 'v':  // GS v 0 m xL xH yL yH d1...d(x*y): raster bit image
            if (c.Tamanho() < 8)
                return 8;
            return 8 + c.U16(4) * c.U16(6);
        case 'k':  // GS k m d1... NUL (m 0 to 6) or GS k m n d1...dn (m 65 on)
            if (c.Tamanho() < 3)
                return 3;
            if (c.U8(2) <= 6)
                return c.AteNul(3);
            if (c.Tamanho() < 4)
                return 4;
            return 4 + c.U8(3);
        default:
            return 2;
    }
}

std::size_t ComprimentoFS(const Comando& c) {
    if (c.Tamanho() < 2)
        return 2;
    switch (c.U8(1)) {
        case '!':
        case '-':
        case 'C':
        case 'W':
            return 3;
        case 'S':
        case 'p':  // FS p n m: print an NV bit image
            return 4;
        case '2':  // FS 2 c1 c2 d1...d72: a user-defined Kanji character
            return 76;
        case '(':  // FS ( x pL pH ...
            if (c.Tamanho() < 5)
                return 5;
            return 5 + c.U16(3);
        case 'q': {  // FS q n [xL xH yL yH d1...d(x*y*8)]...: NV bit images
            if (c.Tamanho() < 3)
                return 3;
            std::size_t p = 3;
            for (std::size_t k = 0; k < c.U8(2); ++k) {
                if (c.Tamanho() < p + 4)
                    return p + 4;
                p += 4 + c.U16(p) * c.U16(p + 2) * 8;
            }
            return p;
        }
        default:  // FS &, FS .
            return 2;
    }
}

}  // namespace

std::size_t ComprimentoComandoEscPos(std::string_view b) {
    if (b.empty())
        return 1;
    const Comando c(b);
    switch (c.U8(0)) {
        case kDLE:
            return ComprimentoDLE(c);
        case kESC:
            return ComprimentoESC(c);
        case kFS:
            return ComprimentoFS(c);
        case kGS:
            return ComprimentoGS(c);
        default:
            return 1;
    }
}

std::size_t BytesParaCompletarComando(std::string_view fluxo, std::size_t entregues) {
    if (entregues == 0 || entregues >= fluxo.size())
        return 0;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t n = ComprimentoComandoEscPos(fluxo.substr(inicio));
        if (inicio + n > entregues)
            break;
        inicio += n;
        if (inicio == entregues)
            return 0;
    }
    // The printer holds the command's first bytes and reads what comes next
    // as the rest of it: NULs, until its length (told by what it holds and
    // the NULs themselves) is reached.
    std::string recebido(fluxo.substr(inicio, entregues - inicio));
    const std::size_t tinha = recebido.size();
    for (;;) {
        const std::size_t n = ComprimentoComandoEscPos(recebido);
        if (n <= recebido.size())
            return recebido.size() - tinha;
        recebido.resize(n, '\0');
    }
}

}  // namespace pdv
