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
    TNFeEnvEvento EnvEvento;

    // Sends the document set as one batch; failures go through the
    // component's error routine. True when the batch was accepted and, when
    // its receipt was queried, the query succeeded.
    bool Envia(const std::string& lote, bool sincrono, bool zipado);
    // True when SEFAZ granted the voiding.
    bool Inutiliza(const std::string& cnpj, const std::string& justificativa, int ano, int modelo, int serie,
                   int numeroInicial, int numeroFinal);

private:
    TVIRiNFe& owner_;
};

}  // namespace pdv
