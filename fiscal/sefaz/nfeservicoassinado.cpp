/*
 * Lets a service give up a request from deep inside its building without sending it. Signing
 * failures become a call to Recusar, which reports them and then throws EPedidoRecusado.
 * ExecutarServico catches just that type, so a refusal ends as false with its text in Msg while
 * other exceptions go on to the caller.
 */
#include "fiscal/sefaz/nfeservicoassinado.h"

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/strutils.h"

namespace pdv {

bool TNFeServicoAssinado::ExecutarServico() {
    try {
        return TNFeWebService::ExecutarServico();
    } catch (const EPedidoRecusado& e) {
        Msg = e.what();
        return false;
    }
}

void TNFeServicoAssinado::Recusar(const std::string& msg) {
    LancarErro(msg);
    throw EPedidoRecusado(msg);
}

std::string TNFeServicoAssinado::AssinarOuRecusar(const std::string& xml, const std::string& docElement,
                                                  const std::string& infElement, const std::string& msgErro) {
    std::string assinado;
    try {
        assinado = DFeOwner->SSL().Assinar(xml, docElement, infElement);
    } catch (const std::exception& e) {
        // Recusar does not return, so the text returned below is one that Assinar delivered.
        Recusar(msgErro + "\n" + e.what());
    }
    return assinado;
}

void TNFeServicoAssinado::ConfigurarGerador(TGeradorOpcoes& opcoes) {
    const TGeralConf& geral = Configuracoes->Geral();
    opcoes.FormatoAlerta = geral.FormatoAlerta();
    opcoes.RetirarAcentos = geral.RetirarAcentos;
    opcoes.RetirarEspacos = geral.RetirarEspacos;
    opcoes.IdentarXML = geral.IdentarXML;
    opcoes.QuebraLinha = Configuracoes->WebServices().QuebradeLinha;
    pcnAuxiliar::TimeZoneConf().Assign(Configuracoes->WebServices().TimeZoneConf);
}

std::size_t TNFeServicoAssinado::Caracteres(const std::string& texto) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "ção" has 5 bytes
    // and gives 3.
    for (unsigned char c : texto)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string TNFeServicoAssinado::ArquivoSchema(const std::string& nome, const std::string& versao) {
    double numero = DFeOwner->VersaoTextoParaNumero(versao);
    return DFeOwner->LocalizarArquivoSchema(nome, numero);
}

}  // namespace pdv
