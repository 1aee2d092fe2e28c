#pragma once
// The grammar of the sale screen's entry field: an optional leading "+"
// (the item goes on a new line instead of adding to a line of the same
// product), a product code or barcode, optionally "*" and a quantity; "*"
// followed by a quantity alone sets the quantity of the next item.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/formatsettings.h"
#include "platform/money.h"

namespace pdv {

struct TEntradaVenda {
    bool vende = false;  // a code to sell; false: only the quantity was set
    std::int64_t codigo = 0;  // 0 when the code does not parse
    bool acumula = true;  // false after a leading "+"
    Money quantidade;  // the screen's quantity after the entry
    // Why the entry is refused (a quantity of 0 or less, or one that does
    // not read); nothing is rung up and the quantity stays as it was.
    std::string recusa;
};

// Reads an entry with the screen's current quantity. A quantity that does
// not parse in the display format (decimal comma), or is not above 0,
// refuses the entry in words and leaves the current quantity unchanged.
TEntradaVenda InterpretaEntrada(std::string_view texto, Money quantidadeAtual, const FormatSettings& tela);

// An amount typed by the operator in the display format: digits with an
// optional decimal comma and sign, no thousands separator (a point is not
// read as one, so "2.5" is refused instead of becoming 25).
std::optional<Money> LeValorDigitado(std::string_view texto, const FormatSettings& tela);

}  // namespace pdv
