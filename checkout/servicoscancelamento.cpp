/*
 * Forwards voiding and cancellation to the fiscal events component, both on the one sale record
 * held by reference, and leaves stub and cursor to callbacks.
 */
#include "checkout/servicoscancelamento.h"

#include "fiscal/issuing/eventosnfce.h"

namespace pdv {

Status TServicosCancelamento::InutilizarNFCe(std::int32_t motivo, std::int64_t idSupervisor) {
    return eventos_.InutilizarNFCe(cupom_, motivo, static_cast<std::int32_t>(idSupervisor));
}

Status TServicosCancelamento::CancelarNFCe(std::int32_t numCupom, std::int32_t motivo, std::int64_t idSupervisor) {
    return eventos_.CancelarNFCe(cupom_, numCupom, motivo, static_cast<std::int32_t>(idSupervisor));
}

void TServicosCancelamento::ImprimeCanhotoCancelamento() {
    if (CanhotoCancelamento)
        CanhotoCancelamento();
}

// An unset callback is skipped, since calling an empty std::function throws.
void TServicosCancelamento::Cursor(bool ocupado) {
    if (MudaCursor)
        MudaCursor(ocupado);
}

}  // namespace pdv
