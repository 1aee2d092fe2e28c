#pragma once
// The event service: sends the events of the component's event list
// (cancellations, correction letters, manifestations...) in one envEvento
// batch, each event signed on its own, and records each registration
// result back on its event; a registered event gets its procEventoNFe
// document (the signed event and its result).

#include "fiscal/sefaz/enveventonfe.h"
#include "fiscal/sefaz/nfeservicoassinado.h"
#include "fiscal/sefaz/reteventonfe.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pdv {

class TNFeEnvEvento : public TNFeServicoAssinado {
public:
    // The event list is the caller's and must outlive the service.
    TNFeEnvEvento(TVIRiDFe* owner, TEventoNFe& evento);

    std::string NomeClasse() const override { return "TNFeEnvEvento"; }

    std::int64_t idLote = 0;
    TEventoNFe& Evento;
    std::int32_t cStat = 0;
    std::string xMotivo;
    TpcnTipoAmbiente TpAmb = taHomologacao;
    std::string CNPJ;
    std::string IE;
    std::unique_ptr<TRetEventoNFe> EventoRetorno;

    // The folder of the event files of the first event's type.
    std::string CaminhoEvento(const std::string& cnpj, const std::string& ie);

protected:
    void Limpar() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMensagemLog() override;
    std::string MontarPrefixoArquivo() override;

private:
    // Refuses a cancellation SEFAZ must reject (protocol, justification).
    void ConferirCancelamento(const TInfEvento& evento);
    // The processed event of the i-th event sent and the j-th result received.
    std::string MontarProcEvento(int i, int j, const std::string& versao);
};

}  // namespace pdv
