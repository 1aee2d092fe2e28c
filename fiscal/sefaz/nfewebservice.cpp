/*
 * Prepares and closes NF-e service calls around the generic web service, and implements the status
 * query on top of that. Starting a call saves the SSL type and header name and publishes the
 * component status; ending it puts them back, so changes made for one call do not leak into the
 * next. Addresses, names and version come from the services list, looked up by model, authoriser,
 * environment and layout. The status query then builds its request, reads the answer into fields
 * and can adjust the configured wait before receipt queries.
 */
#include "fiscal/sefaz/nfewebservice.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/strutils.h"
#include "platform/timezone.h"

#include <cmath>

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
// The host of the shared virtual authoriser run by Rio Grande do Sul.
const char* const kHostSVRS = "svrs.rs.gov.br";

// A date that was not received prints as empty text, not as a zero date.
std::string DataHoraTexto(DateTime d) { return d.IsZero() ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss"); }

}  // namespace

TNFeWebService::TNFeWebService(TVIRiDFe* owner) : TDFeWebService(owner) {
    // Stays null when the component's configuration is not an NF-e one; DefinirURL and
    // ModeloDaChave test for that.
    ConfiguracoesNFe = dynamic_cast<TConfiguracoesNFe*>(Configuracoes);
    Layout = LayNfeStatusServico;
}

void TNFeWebService::Limpar() {
    TDFeWebService::Limpar();
    Status = stIdle;
    // The SSL object belongs to the component and is shared by its services, so a value left by
    // another one is undone here.
    if (DFeOwner)
        DFeOwner->SSL().UseCertificateHTTP = true;
}

void TNFeWebService::InicializarServico() {
    TDFeWebService::InicializarServico();
    // An interrupted start leaves emServico_ false, so FinalizarServico neither restores values
    // that were not saved nor touches the component status.
    if (Interrompido)
        return;
    sslTypeSalvo_ = DFeOwner->SSL().SSLType;
    cabecalhoSalvo_ = ElementoCabecalho;
    emServico_ = true;
    // Must come after the name was saved above: FinalizarServico and CabecalhoSalvo depend on the
    // value from before the clearing.
    if (ConfiguracoesNFe && ConfiguracoesNFe->Geral().VersaoDF > ve310)
        ElementoCabecalho.clear();  // layout 4.00 has no SOAP header
    DFeOwner->SetStatus(Status);
}

void TNFeWebService::FinalizarServico() {
    if (!emServico_)
        return;
    // Lowered before the restoring, so a second call finds nothing to do.
    emServico_ = false;
    DFeOwner->SSL().SSLType = sslTypeSalvo_;
    ElementoCabecalho = cabecalhoSalvo_;
    DFeOwner->SetStatus(StatusAoEncerrar());
}

std::string UFDoAutorizador(const TConfiguracoesNFe& c, const std::string& uf) {
    // In contingency the document's state no longer matters: with teSVCAN, "SP" becomes "SVC-AN"
    // and the lookup uses that section's services.
    if (c.Geral().FormaEmissao == teSVCAN)
        return "SVC-AN";
    if (c.Geral().FormaEmissao == teSVCRS)
        return "SVC-RS";
    return uf;
}

void BuscarServicoNFePorLayout(TVIRiDFe& componente, const TConfiguracoesNFe& c, TLayOut layout, double& versao,
                               std::string& url, std::string& servico, std::string& soapAction) {
    const std::string uf = UFDoAutorizador(c, c.WebServices().UF());
    versao = VersaoDFToDbl(c.Geral().VersaoDF);
    url.clear();
    servico.clear();
    soapAction.clear();
    componente.BuscarServicoNoIni(ModeloDFToPrefixo(c.Geral().ModeloDF()), uf, c.WebServices().Ambiente,
                                  std::string(kTextosLayOut[layout]), versao, url, servico, soapAction);
}

void TNFeWebService::BuscarServicoPorLayout(TLayOut layout, double& versao, std::string& url, std::string& servico,
                                            std::string& soapAction) {
    BuscarServicoNFePorLayout(*DFeOwner, *ConfiguracoesNFe, layout, versao, url, servico, soapAction);
}

void TNFeWebService::DefinirURLDoIni(TpcnModeloDF modelo, const std::string& uf, TpcnTipoAmbiente ambiente,
                                     TLayOut layout, TpcnVersaoDF versao) {
    // Cleared first so that nothing from an earlier lookup remains when this one finds no entry.
    VersaoServico.clear();
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    // Goes in as the version wanted and comes back as the one found; VersaoServico is made from
    // the latter, with two decimals, so 4 becomes "4.00".
    double numero = VersaoDFToDbl(versao);
    DFeOwner->BuscarServicoNoIni(ModeloDFToPrefixo(modelo), uf, ambiente, std::string(kTextosLayOut[layout]), numero,
                                 URL, Servico, SoapAction);
    VersaoServico = Format("%.2f", numero);
}

std::string TNFeWebService::ObterVersaoServico(TLayOut layout) {
    double versao = 0;
    // The address and names go to locals, because a caller that needs just the version must not
    // have its URL or action replaced.
    std::string url, servico, soapAction;
    BuscarServicoPorLayout(layout, versao, url, servico, soapAction);
    return Format("%.2f", versao);
}

void TNFeWebService::DefinirURL() {
    VersaoServico.clear();
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    if (!ConfiguracoesNFe)
        return;
    double versao = 0;
    BuscarServicoPorLayout(Layout, versao, URL, Servico, SoapAction);
    VersaoServico = Format("%.2f", versao);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
    // Looks the version up only when DefinirURL or DefinirURLDoIni has not set it yet.
    if (VersaoServico.empty())
        VersaoServico = ObterVersaoServico(Layout);
    return "<versaoDados>" + VersaoServico + "</versaoDados>";
}

TpcnModeloDF TNFeWebService::ModeloDaChave(const std::string& chave) const {
    const std::string t = Trim(chave);
    const TpcnModeloDF configurado = ConfiguracoesNFe ? ConfiguracoesNFe->Geral().ModeloDF() : moNFe;
    // Characters 21 and 22 sit at index 20, so at least 22 are needed. The key must come without a
    // prefix, which would shift the positions; a short key or another code falls back to the
    // configured model.
    if (t.size() < 22)
        return configurado;
    const std::string codigo = t.substr(20, 2);
    if (codigo == "55")
        return moNFe;
    if (codigo == "65")
        return moNFCe;
    return configurado;
}

// ---- TNFeStatusServico ----

TNFeStatusServico::TNFeStatusServico(TVIRiDFe* owner) : TNFeWebService(owner) { Inicializar(); }

void TNFeStatusServico::Limpar() {
    TNFeWebService::Limpar();
    Status = stNFeStatusServico;
    Layout = LayNfeStatusServico;
    ArqEnv = "ped-sta";
    ArqResp = "sta";
    versao.clear();
    verAplic.clear();
    cStat = 0;
    xMotivo.clear();
    dhRecbto = DateTime();
    TMed = 0;
    dhRetorno = DateTime();
    xObs.clear();
    if (Configuracoes) {
        // Defaults for an answer that brings no environment, and for the log when the call fails
        // before an answer is read.
        tpAmb = Configuracoes->WebServices().Ambiente;
        cUF = Configuracoes->WebServices().UFCodigo();
    }
}

void TNFeStatusServico::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    const TpcnVersaoDF v = c.Geral().VersaoDF;
    // Layout 4.00 fills in only names that are still empty, so those from the services list win.
    // The two branches below overwrite both names whatever the list gave.
    if (v == ve400) {
        if (Servico.empty())
            Servico = MontaNameSpaceServico() + "NFeStatusServico4";
        if (SoapAction.empty())
            SoapAction = Servico + "/nfeStatusServicoNF";
    } else if (c.WebServices().UFCodigo() == 29 && c.Geral().ModeloDF() == moNFe && v == ve310 &&
               c.Geral().FormaEmissao == teNormal) {
        // For this state the action carries the operation name after the service name; in the
        // general case below the action is the service name alone.
        Servico = MontaNameSpaceServico() + "NfeStatusServico";
        SoapAction = Servico + "/NfeStatusServicoNF";
    } else {
        Servico = MontaNameSpaceServico() + "NfeStatusServico2";
        SoapAction = Servico;
    }
}

void TNFeStatusServico::DefinirDadosMsg() {
    TConsStatServ cons(VersaoServico, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "", true);
    cons.tpAmb = Configuracoes->WebServices().Ambiente;
    cons.cUF = Configuracoes->WebServices().UFCodigo();
    DadosMsg = cons.GerarXML();
}

bool TNFeStatusServico::TratarResposta() {
    // The result element is named differently by the service variants, so the candidate names are
    // all passed.
    RetWS = ExtrairElemento(RetornoWS, {"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"});
    VerificarSemResposta();
    TRetConsStatServ ret;
    ret.XmlRetorno = RetWS;
    // An answer that cannot be read is a failure with its reason, never
    // an answer of zeros (and never taken for production).
    if (!ret.LerXml(ArvoreDaResposta("retConsStatServ")))
        RespostaIlegivel(ret.Erro);
    versao = ret.versao;
    // Without a tpAmb in the answer, the configured environment set by Limpar stays.
    if (ret.tpAmbLido)
        tpAmb = ret.tpAmb == TVIRiTipoAmbiente::taProducao ? taProducao : taHomologacao;
    verAplic = ret.verAplic;
    cStat = ret.cStat;
    xMotivo = ret.xMotivo;
    cUF = ret.cUF;
    dhRecbto = ret.dhRecbto;
    TMed = ret.tMed;
    dhRetorno = ret.dhRetorno;
    xObs = ret.xObs;

    // The SVRS answers with a clock an hour ahead outside daylight saving.
    if (LowerCase(URL).find(kHostSVRS) != std::string::npos && !dhRecbto.IsZero()) {
        // Whole minutes, from the difference rounded to the second.
        const long long segundos = std::llround(std::fabs(dhRecbto.ToDays() - DateTime::Now().ToDays()) * 86400.0);
        // A clock 3600 seconds off gives 60 minutes, above 50, and loses an hour; 3059 seconds
        // gives 50 and is left alone. The margin leaves room for ordinary clock drift and a slow
        // answer.
        if (segundos / 60 > 50 && !EmHorarioDeVerao(CodigoUFparaUF(cUF), dhRecbto))
            dhRecbto = dhRecbto.AddSeconds(-3600);
    }

    Msg = xMotivo + "\r\n" + xObs;
    // TMed times 1000, so 2 gives 2000. It is written into the component's configuration and
    // therefore outlasts this call.
    if (Configuracoes->WebServices().AjustaAguardaConsultaRet)
        Configuracoes->WebServices().AguardarConsultaRet = static_cast<std::uint32_t>(TMed) * 1000;
    // Status 107 means the service is in operation; with another code the answer was still read
    // and its fields are filled.
    return cStat == 107;
}

std::string TNFeStatusServico::MontarMensagemLog() {
    std::string m = Format("Versão Layout: %s \r\n", versao.c_str()) +
                    Format("Ambiente: %s\r\n", TipoAmbienteToStr(tpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", verAplic.c_str());
    AnotaStatus(m, Format("Status Código: %d\r\n", cStat), cStat);
    return m + Format("Status Descrição: %s\r\n", xMotivo.c_str()) + Format("UF: %s\r\n", CodigoUFparaUF(cUF).c_str()) +
           Format("Recebimento: %s\r\n", DataHoraTexto(dhRecbto).c_str()) + Format("Tempo Médio: %d\r\n", TMed) +
           Format("Retorno: %s\r\n", DataHoraTexto(dhRetorno).c_str()) + Format("Observação: %s\r\n", xObs.c_str());
}

// The exception is left unnamed because the text is the same whatever the cause.
std::string TNFeStatusServico::MontarMensagemErro(const std::exception&) {
    return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace pdv
