#include "fiscal/issuing/webservices.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/validador.h"

namespace pdv {

TWebServices::TWebServices(TVIRiNFe& owner)
    : StatusServico(&owner),
      Enviar(&owner, owner.NotasFiscais()),
      Retorno(&owner, owner.NotasFiscais()),
      Recibo(&owner, owner.NotasFiscais()),
      Consulta(&owner, owner.NotasFiscais()),
      Inutilizacao(&owner),
      ConsultaCadastro(&owner),
      EnvEvento(&owner, owner.EventoNFe()),
      AdministrarCSCNFCe(&owner),
      DistribuicaoDFe(&owner),
      EnvioWebService(&owner),
      owner_(owner) {}

bool TWebServices::EnviaLote(const std::string& lote, bool sincrono, bool zipado) {
    // Nothing of an earlier batch's answers is left for the caller to read.
    Enviar.LimparServico();
    Retorno.LimparServico();
    Enviar.Lote = lote;
    Enviar.Sincrono = sincrono;
    Enviar.Zipado = zipado;
    const bool enviado = Enviar.ExecutarServico();
    // A synchronous batch that SEFAZ took to process later (103) is asked
    // for by its receipt, as an asynchronous one always is.
    const bool emProcessamento = !Enviar.Recibo.empty() && Enviar.cStat == 103;
    const bool consultarRecibo = !sincrono || emProcessamento;
    if (!enviado && !(sincrono && emProcessamento)) {
        // A failure raised inside the service was reported there already.
        if (!Enviar.Msg.empty())
            owner_.LancarErro(Enviar.Msg);
        return false;
    }
    if (!consultarRecibo)
        return true;
    Retorno.Recibo = Enviar.Recibo;
    return owner_.ExecutarServico(Retorno);
}

bool TWebServices::EnviaLote(std::int64_t lote, bool sincrono, bool zipado) {
    return EnviaLote(std::to_string(lote), sincrono, zipado);
}

bool TWebServices::Inutiliza(const std::string& cnpj, const std::string& justificativa, int ano, int modelo, int serie,
                             int numeroInicial, int numeroFinal) {
    const std::string digitos = OnlyNumber(cnpj);
    if (!CNPJouCPFValido(digitos))
        throw EVIRiNFeException("CNPJ: " + digitos + ", inválido.");
    Inutilizacao.CNPJ = digitos;
    Inutilizacao.Modelo = modelo;
    Inutilizacao.Serie = serie;
    Inutilizacao.Ano = ano;
    Inutilizacao.NumeroInicial = numeroInicial;
    Inutilizacao.NumeroFinal = numeroFinal;
    Inutilizacao.AtribuiJustificativa(justificativa);
    return owner_.ExecutarServico(Inutilizacao);
}

}  // namespace pdv
