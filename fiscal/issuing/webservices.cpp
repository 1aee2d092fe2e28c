#include "fiscal/issuing/webservices.h"

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"

namespace pdv {

TWebServices::TWebServices(TVIRiNFe& owner)
    : StatusServico(&owner),
      Enviar(&owner, owner.NotasFiscais()),
      Retorno(&owner, owner.NotasFiscais()),
      Recibo(&owner, owner.NotasFiscais()),
      Consulta(&owner, owner.NotasFiscais()),
      Inutilizacao(&owner),
      EnvEvento(&owner, owner.EventoNFe()),
      owner_(owner) {}

bool TWebServices::Envia(const std::string& lote, bool sincrono, bool zipado) {
    Enviar.Lote = lote;
    Enviar.Sincrono = sincrono;
    Enviar.Zipado = zipado;
    const bool enviado = Enviar.ExecutarServico();
    if (!enviado && Enviar.Msg.empty())
        return false;  // raised inside the service and reported there
    // A synchronous batch that SEFAZ took to process later (103) is asked
    // for by its receipt, as an asynchronous one always is.
    const bool consultarRecibo = !sincrono || (Enviar.cStat == 103 && !Enviar.Recibo.empty());
    if (!enviado && !(sincrono && consultarRecibo)) {
        owner_.LancarErro(Enviar.Msg);
        return false;
    }
    if (!consultarRecibo)
        return true;
    Retorno.Recibo = Enviar.Recibo;
    return owner_.ExecutarServico(Retorno);
}

bool TWebServices::Inutiliza(const std::string& cnpj, const std::string& justificativa, int ano, int modelo, int serie,
                             int numeroInicial, int numeroFinal) {
    Inutilizacao.CNPJ = cnpj;
    Inutilizacao.AtribuiJustificativa(justificativa);
    Inutilizacao.Ano = ano;
    Inutilizacao.Modelo = modelo;
    Inutilizacao.Serie = serie;
    Inutilizacao.NumeroInicial = numeroInicial;
    Inutilizacao.NumeroFinal = numeroFinal;
    return owner_.ExecutarServico(Inutilizacao);
}

}  // namespace pdv
