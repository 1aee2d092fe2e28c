#pragma once
// Seeded generator of whole documents of valid contents: every document it
// draws validates against the official schema and gives no writer alert.

#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "fiscal/nfe/pcnnfe.h"
#include "platform/money.h"

namespace pdv::teste {

struct Municipio {
    int cUF;
    const char* UF;
    int cMun;
    const char* xMun;
};

// The cities the generator draws from.
std::span<const Municipio> MunicipiosSorteio();

// Draws from a 64-bit Mersenne Twister by plain modulo, so the same seed gives
// the same documents with any standard library.
class Sorteio {
public:
    explicit Sorteio(std::uint64_t semente) : mt_(semente) {}
    int Entre(int a, int b) { return a + static_cast<int>(mt_() % static_cast<std::uint64_t>(b - a + 1)); }
    bool Chance(int porcento) { return Entre(1, 100) <= porcento; }
    template <class T, std::size_t N>
    const T& De(const T (&lista)[N]) {
        return lista[Entre(0, static_cast<int>(N) - 1)];
    }
    // An amount with two decimals, 0.01 to maxReais.
    Money Valor(int maxReais) { return Money::FromRaw(Entre(1, maxReais * 100) * 100LL); }
    // A rate with up to four decimals below 100.
    Money Percentual() { return Money::FromRaw(Entre(1, 999999)); }
    std::string Digitos(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s.push_back(static_cast<char>('0' + Entre(0, 9)));
        }
        return s;
    }
    // Text of up to maxBytes UTF-8 bytes with accents, markup characters and
    // blank runs, beginning and ending with a letter.
    std::string Texto(int minBytes, int maxBytes) {
        static const char* const pecas[] = {"a",  "B", "c", "D", "e", "7", " ", "  ", "&", "<", ">",
                                            "\"", "'", "á", "É", "ç", "Ã", "õ", "ü",  "-", "/", "."};
        int alvo = Entre(std::max(minBytes, 2), maxBytes);
        std::string s = "X";
        while (true) {
            std::string p = De(pecas);
            if (static_cast<int>(s.size() + p.size()) + 1 > alvo) {
                break;
            }
            s += p;
        }
        s += "Z";
        return s;
    }

private:
    std::mt19937_64 mt_;
};

// One document: layout 4.00, NFC-e or NF-e, one to eight items.
TNFe SorteiaDocumento(Sorteio& s);

}  // namespace pdv::teste
