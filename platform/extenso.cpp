/*
 * Spells numbers by cutting them into groups of three digits, wording each group from the tables
 * and joining them from the highest down. Texto rounds the amount to cents, then has the whole
 * part and the cents spelled separately and adds the currency names. Words are found by array
 * position, so the order of the tables is part of the logic.
 */
#include "platform/extenso.h"

#include <vector>

namespace pdv {

namespace {

// The index is the number itself; Grupo looks up any remainder below 20 here directly.
const char* const kUnidades[] = {"zero",     "um",     "dois",      "três",      "quatro",  "cinco",   "seis",
                                 "sete",     "oito",   "nove",      "dez",       "onze",    "doze",    "treze",
                                 "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
// Indexed by the tens digit. The first two slots are placeholders, since Grupo comes here only
// from 20 up.
const char* const kDezenas[] = {"",          "",         "vinte",   "trinta",  "quarenta",
                                "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
const char* const kCentenas[] = {"",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
                                 "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// 1 to 999.
std::string Grupo(int n) {
    // Exactly 100 has its own word; "cento" needs something after it, as in 101, "cento e um".
    if (n == 100)
        return "cem";
    std::vector<std::string> partes;
    if (n >= 100)
        partes.push_back(kCentenas[n / 100]);
    int resto = n % 100;
    if (resto >= 20) {
        partes.push_back(kDezenas[resto / 10]);
        if (resto % 10)
            partes.push_back(kUnidades[resto % 10]);
    } else if (resto > 0) {
        partes.push_back(kUnidades[resto]);
    }
    std::string out;
    for (const auto& p : partes)
        out += (out.empty() ? "" : " e ") + p;
    return out;
}

struct Escala {
    const char* singular;
    const char* plural;
};
// Index 0 is the units group.
const Escala kEscalas[] = {
    {"", ""}, {"mil", "mil"}, {"milhão", "milhões"}, {"bilhão", "bilhões"}, {"trilhão", "trilhões"}};

}  // namespace

std::string TVIRiExtenso::NumeroPorExtenso(std::int64_t n) {
    if (n <= 0)
        return "zero";
    int grupos[5] = {};
    // Fills from the units up: 1234567 gives 567, 234, 1.
    for (int i = 0; i < 5 && n > 0; ++i, n /= 1000)
        grupos[i] = static_cast<int>(n % 1000);
    int ultimo = 0;  // lowest non-zero group
    // Stops because a positive number within the documented range leaves at least one group
    // non-zero.
    while (grupos[ultimo] == 0)
        ++ultimo;
    std::string out;
    for (int i = 4; i >= 0; --i) {
        int g = grupos[i];
        if (g == 0)
            continue;
        std::string texto;
        if (i == 1 && g == 1) {
            texto = "mil";  // never "um mil"
        } else {
            texto = Grupo(g);
            if (i > 0)
                texto += std::string(" ") + (g == 1 ? kEscalas[i].singular : kEscalas[i].plural);
        }
        if (!out.empty()) {
            // "mil e duzentos", "mil e vinte", but "mil, duzentos e vinte".
            bool e = i == ultimo && (g < 100 || g % 100 == 0);
            out += e ? " e " : ", ";
        }
        out += texto;
    }
    return out;
}

std::string TVIRiExtenso::Texto() const {
    std::int64_t raw = valor_.raw();
    if (raw < 0)
        raw = -raw;
    // Adds half a cent before the truncating division. The sign has to be gone by now, or negative
    // halves would round differently from positive ones.
    const std::int64_t centavosTotal = (raw + Money::kScale / 200) / (Money::kScale / 100);
    const std::int64_t inteiros = centavosTotal / 100;
    const std::int64_t centavos = centavosTotal % 100;
    // Tested after rounding, so an amount under half a cent reads as zero too.
    if (inteiros == 0 && centavos == 0)
        return "zero " + StrMoedas;
    std::string out;
    if (inteiros > 0) {
        out = NumeroPorExtenso(inteiros);
        // Whole millions and above take "de": "um milhão de reais".
        bool de = inteiros >= 1000000 && inteiros % 1000000 == 0;
        // 1500000 is not a whole number of millions and stays "um milhão e quinhentos mil reais".
        out += de ? " de " : " ";
        out += inteiros == 1 ? StrMoeda : StrMoedas;
    }
    if (centavos > 0) {
        // Cents alone take no "e": 0.05 is "cinco centavos".
        if (!out.empty())
            out += " e ";
        out += NumeroPorExtenso(centavos) + " " + (centavos == 1 ? StrCentavo : StrCentavos);
    }
    return out;
}

}  // namespace pdv
