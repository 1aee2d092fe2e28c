/*
 * Filters progress reports into steps of a bar and calls AoMudar after each report, even when the
 * position shown stays the same.
 */
#include "app/barraprogresso.h"

#include <algorithm>

namespace pdv {

void TBarraProgresso::AtualizaProgresso(const std::string& /*texto*/, std::int32_t posicao, std::int32_t maximo) {
    if (maximo == 0) {
        Zera();
        return;
    }
    if (maximo > 0)
        maximo_ = maximo;
    const bool recomeca = posicao < ultima_;
    // From 1000, a report of 1999 changes nothing and 2000 moves the bar. Subtracting in 64 bits
    // avoids overflow.
    const bool avanca = static_cast<std::int64_t>(posicao) - ultima_ >= kPassoMinimo;
    if (recomeca || avanca)
        ultima_ = posicao;
    Muda(avanca);
}

void TBarraProgresso::Zera() {
    ultima_ = 0;
    Muda(false);
}

std::int32_t TBarraProgresso::Posicao() const { return std::clamp(ultima_, 0, maximo_); }

void TBarraProgresso::Muda(bool eventos) {
    if (AoMudar)
        AoMudar(eventos);
}

}  // namespace pdv
