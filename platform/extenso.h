#pragma once

#include <string>

#include "platform/money.h"

namespace pdv {

// An amount written in Portuguese words, as on a cheque:
// 1234.56 -> "mil, duzentos e trinta e quatro reais e cinquenta e seis centavos".
// The amount is rounded to cents (half away from zero); the sign is ignored.
class TVIRiExtenso {
public:
    TVIRiExtenso() = default;

    Money Valor() const { return valor_; }
    void SetValor(Money valor) { valor_ = valor; }
    // The words for Valor (UTF-8), with the currency names below.
    std::string Texto() const;

    // Currency names, singular and plural (defaults Real/Reais, Centavo/Centavos).
    std::string StrMoeda = "real";
    std::string StrMoedas = "reais";
    std::string StrCentavo = "centavo";
    std::string StrCentavos = "centavos";

    // The words for a whole number (0 to 999 999 999 999 999), e.g.
    // 2001 -> "dois mil e um"; 0 -> "zero".
    static std::string NumeroPorExtenso(std::int64_t n);

private:
    Money valor_;
};

}  // namespace pdv
