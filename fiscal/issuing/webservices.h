#pragma once
// The SEFAZ service objects of the NF-e fiscal component, over its document
// set and event list, with the two compound calls: the batch send
// (submission, then the receipt query when asynchronous or still in
// process) and the voiding of a range of numbers.

#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/nfeenvevento.h"
#include "fiscal/sefaz/nfeinutilizacao.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/nfewebservice.h"
#include "fiscal/sefaz/servicosdfe.h"

#include <cstdint>
#include <string>

namespace pdv {

class TVIRiNFe;

class TWebServices {
public:
    explicit TWebServices(TVIRiNFe& owner);

    TNFeStatusServico StatusServico;
    TNFeRecepcao Enviar;
    TNFeRetRecepcao Retorno;
    TNFeRecibo Recibo;
    TNFeConsulta Consulta;
    TNFeInutilizacao Inutilizacao;
    TNFeConsultaCadastro ConsultaCadastro;
    TNFeEnvEvento EnvEvento;
    TAdministrarCSCNFCe AdministrarCSCNFCe;
    TDistribuicaoDFe DistribuicaoDFe;
    TNFeEnvioWebService EnvioWebService;

    // Sends the document set as one batch: the submission, then the receipt
    // query when the call is asynchronous or SEFAZ answered a synchronous
    // one with a receipt (103). Failures go through the component's error
    // routine. True only when the batch was authorised; Enviar.cStat and
    // Retorno.cStat keep SEFAZ's answers either way.
    bool EnviaLote(const std::string& lote, bool sincrono = false, bool zipado = false);
    bool EnviaLote(std::int64_t lote, bool sincrono = false, bool zipado = false);
    // Voids a range of numbers. The CNPJ (or CPF) may be written with its
    // punctuation; one that is not valid raises EVIRiNFeException before
    // anything is sent. True only when SEFAZ granted the voiding
    // (Inutilizacao.cStat keeps its answer).
    bool Inutiliza(const std::string& cnpj, const std::string& justificativa, int ano, int modelo, int serie,
                   int numeroInicial, int numeroFinal);

private:
    TVIRiNFe& owner_;
};

}  // namespace pdv
