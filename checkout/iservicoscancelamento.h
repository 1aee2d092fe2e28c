#pragma once
// What the sale screen's cancellation asks of the fiscal component and the
// receipt printer. Apart from the screen's classes, so the fiscal side can
// implement it.
#include <cstdint>

#include "platform/status.h"

namespace pdv {

// The fiscal work and the print-outs the cancellation needs.
class IServicosCancelamento {
public:
    virtual ~IServicosCancelamento() = default;
    // Voids the number of the sale in progress.
    virtual Status InutilizarNFCe(std::int32_t motivo, std::int64_t idSupervisor) = 0;
    // Cancels the NFC-e of an issued sale (loading that sale into the sale
    // record).
    virtual Status CancelarNFCe(std::int32_t numCupom, std::int32_t motivo, std::int64_t idSupervisor) = 0;
    // The stub "Cancelamento" on the receipt printer.
    virtual void ImprimeCanhotoCancelamento() = 0;
    virtual void Cursor(bool /*ocupado*/) {}
};

}  // namespace pdv
