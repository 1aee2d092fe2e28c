#pragma once
// The cancellation of the sale screen on the station's fiscal component:
// the voiding and the cancellation of the NFC-e issuing layer, on the sale
// record of the sale screen.
#include <functional>

#include "checkout/iservicoscancelamento.h"

namespace pdv {

class TEventosNFCe;
class TSQLCupom;

class TServicosCancelamento : public IServicosCancelamento {
public:
    TServicosCancelamento(TEventosNFCe& eventos, TSQLCupom& cupom) : eventos_(eventos), cupom_(cupom) {}

    std::function<void()> CanhotoCancelamento;  // the stub "Cancelamento"
    std::function<void(bool ocupado)> MudaCursor;

    Status InutilizarNFCe(std::int32_t motivo, std::int64_t idSupervisor) override;
    Status CancelarNFCe(std::int32_t numCupom, std::int32_t motivo, std::int64_t idSupervisor) override;
    void ImprimeCanhotoCancelamento() override;
    void Cursor(bool ocupado) override;

private:
    TEventosNFCe& eventos_;
    TSQLCupom& cupom_;
};

}  // namespace pdv
