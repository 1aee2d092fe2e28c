/*
 * Writes the till status and its display text together into the station record, so the two agree.
 */
#include "checkout/estadotela.h"

namespace pdv {

std::string TStatusCaixa::TextoStatus(std::int32_t status) {
    switch (status) {
        case FaltaAbertura:
            return "FALTA ABERTURA";
        case FaltaFechamento:
            return "FALTA FECHAMENTO";
        case CaixaLivre:
            return "CAIXA LIVRE";
        case EmVenda:
            return "EM VENDA";
        case Bloqueado:
            return "BLOQUEADO";
        // Indefinido (2) has no case of its own and lands here with unknown values.
        default:
            return "INDEFINIDO";
    }
}

void TStatusCaixa::DefineStatus(std::int32_t status) {
    if (!Estacao)
        return;
    Estacao->Status = status;
    Estacao->StatusTexto = TextoStatus(status);
}

}  // namespace pdv
