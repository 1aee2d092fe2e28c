#pragma once

// Small builders for printer command bytes.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "posprinter/posprintertypes.h"

namespace pdv {

// The bytes as a byte string.
inline std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// A number as one byte: its low eight bits.
inline char Byte(long long v) { return static_cast<char>(v & 0xFF); }

// A number as `tamanho` bytes, low byte first.
inline std::string IntToLEStr(std::uint64_t v, int tamanho = 2) {
    std::string r;
    for (int i = 0; i < tamanho; ++i)
        r.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return r;
}

// Error-correction level as the letter L, M, Q or H (1 M, 2 Q, 3 H, else L).
inline char LetraNivelQrCode(int errorLevel) {
    switch (errorLevel) {
        case 1:
            return 'M';
        case 2:
            return 'Q';
        case 3:
            return 'H';
        default:
            return 'L';
    }
}

// The two characters with the codes k1 and k2 read as a decimal number, or
// padrao when they are not one.
inline int ChaveNumerica(std::uint8_t k1, std::uint8_t k2, int padrao) {
    auto digito = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    if (!digito(k1) || !digito(k2))
        return padrao;
    return (k1 - '0') * 10 + (k2 - '0');
}

// Whether bit n (0 the least significant) of a reply byte is set.
inline bool BitLigado(unsigned char b, int n) { return ((b >> n) & 1) != 0; }

// A status condition present when a bit of a reply byte reads as given.
struct RegraStatus {
    int bit;
    bool ligado;
    TVIRiPosTipoStatus condicao;
};

inline void AplicarRegrasStatus(unsigned char b, std::initializer_list<RegraStatus> regras,
                                TVIRiPosPrinterStatus& status) {
    for (const RegraStatus& r : regras) {
        if (BitLigado(b, r.bit) == r.ligado)
            status.Include(r.condicao);
    }
}

}  // namespace pdv
