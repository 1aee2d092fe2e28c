/*
 * Builds, signs and validates the request that voids a range of numbers, then reads SEFAZ's answer
 * and assembles the document that proves the voiding. The request step leaves the signed text in
 * DadosMsg and the request's identifier in ID; the answer step pastes the former into the document
 * and names the file after the latter, so both must run in that order on one object. Limpar resets
 * the results but leaves the caller's range, series, model and justification alone.
 */
#include "fiscal/sefaz/nfeinutilizacao.h"

#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/sefaz/inutnfe.h"
#include "fiscal/sefaz/retinutnfe.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
const char* const kJustificativaVazia =
    "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal "
    "Eletronica";
const char* const kJustificativaCurta =
    "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica "
    "deve ter no minimo 15 caracteres";

std::string DataHoraTexto(DateTime d) { return d.IsZero() ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss"); }

}  // namespace

// Inicializar is called from this constructor because virtual calls reach this class's overrides
// only once the base constructor has finished.
TNFeInutilizacao::TNFeInutilizacao(TVIRiDFe* owner) : TNFeServicoAssinado(owner) { Inicializar(); }

// The text is stored before it is checked, so a refused one stays in justificativa_ if LancarErro
// returns. That is why DefinirDadosMsg repeats both tests. For example, " teste " is kept as
// "teste" and reported, having 5 characters.
void TNFeInutilizacao::AtribuiJustificativa(const std::string& texto) {
    justificativa_ = Trim(texto);
    if (justificativa_.empty())
        LancarErro(kJustificativaVazia);
    else if (Caracteres(justificativa_) < 15)
        LancarErro(kJustificativaCurta);
}

void TNFeInutilizacao::Limpar() {
    TNFeWebService::Limpar();
    Status = stNFeInutilizacao;
    Layout = LayNfeInutilizacao;
    ArqEnv = "ped-inu";
    ArqResp = "inu";
    verAplic.clear();
    xMotivo.clear();
    versao.clear();
    Protocolo.clear();
    XML_ProcInutNFe.clear();
    cStat = 0;
    dhRecbto = DateTime();
    // Without a configuration, TpAmb and cUF keep the values they had.
    if (Configuracoes) {
        TpAmb = Configuracoes->WebServices().Ambiente;
        cUF = Configuracoes->WebServices().UFCodigo();
    }
}

void TNFeInutilizacao::DefinirURL() {
    // All four are emptied first because DefinirServicoEAction fills some of them only when empty;
    // a value left from an earlier run would otherwise win over the current settings.
    VersaoServico.clear();
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    bool ok = false;
    const TpcnModeloDF modelo = StrToModeloDF(ok, std::to_string(Modelo));
    if (!ok)
        throw EVIRiDFeException::Create("Modelo Inválido: " + std::to_string(Modelo));
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    // Voiding always goes to the state's own service, also in contingency.
    DefinirURLDoIni(modelo, c.WebServices().UF(), c.WebServices().Ambiente, LayNfeInutilizacao, c.Geral().VersaoDF);
}

void TNFeInutilizacao::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    const TpcnVersaoDF v = c.Geral().VersaoDF;
    if (v == ve400) {
        // For layout 4.00, a service or action already filled in is kept and only the gaps are
        // completed. With both empty, the action ends in "NFeInutilizacao4/nfeInutilizacaoNF".
        if (Servico.empty())
            Servico = MontaNameSpaceServico() + "NFeInutilizacao4";
        if (SoapAction.empty())
            SoapAction = Servico + "/nfeInutilizacaoNF";
    } else if (c.WebServices().UFCodigo() == 29 && Modelo == 55 && v == ve310 && c.Geral().FormaEmissao == teNormal) {
        // This branch needs UF code 29, model 55, layout 3.10 and normal emission all at once.
        // With model 65, for instance, the request falls through to NfeInutilizacao2.
        if (Servico.empty())
            Servico = MontaNameSpaceServico() + "NfeInutilizacao";
        SoapAction = Servico + "/NfeInutilizacao";
    } else {
        Servico = MontaNameSpaceServico() + "NfeInutilizacao2";
        SoapAction = Servico;
    }
}

void TNFeInutilizacao::DefinirDadosMsg() {
    // A request SEFAZ must refuse is not sent.
    if (justificativa_.empty())
        Recusar(kJustificativaVazia);
    if (Caracteres(justificativa_) < 15)
        Recusar(kJustificativaCurta);

    TinutNFe pedido;
    ConfigurarGerador(pedido.Gerador.Opcoes);
    pedido.tpAmb = Configuracoes->WebServices().Ambiente;
    pedido.cUF = Configuracoes->WebServices().UFCodigo();
    pedido.ano = Ano;
    pedido.CNPJ = CNPJ;
    pedido.mod = Modelo;
    pedido.serie = Serie;
    pedido.nNFIni = NumeroInicial;
    pedido.nNFFin = NumeroFinal;
    pedido.xJust = justificativa_;
    pedido.versao = VersaoServico;
    pedido.GerarXML();
    // The identifier exists only after GerarXML; it is kept because MontarPrefixoArquivo derives
    // the file name from it.
    ID = pedido.ID;
    // Signing comes before validation so that the schema check sees exactly the text to be sent,
    // signature included.
    DadosMsg = AssinarOuRecusar(pedido.Gerador.ArquivoFormatoXML, "inutNFe", "infInut",
                                "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
    std::string erro;
    if (!DFeOwner->SSL().Validar(DadosMsg, ArquivoSchema("inutNFe", VersaoServico), erro))
        Recusar("Falha na validação dos dados da Inutilização: " + erro);
}

// Only the digits of the identifier are used: "ID123" would give "123".
std::string TNFeInutilizacao::MontarPrefixoArquivo() { return Trim(OnlyNumber(ID)); }

std::string TNFeInutilizacao::CaminhoInutilizacao() {
    auto& arquivos = ConfiguracoesNFe->Arquivos();
    return arquivos.GetPathInu(arquivos.SepararPorCNPJ ? CNPJ : std::string(), "");
}

bool TNFeInutilizacao::TratarResposta() {
    RetWS = ExtrairElemento(RetornoWS, {"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"});
    VerificarSemResposta();
    TRetInutNFe ret;
    LerResposta(ret, "retInutNFe");
    versao = ret.versao;
    TpAmb = ret.tpAmb;
    verAplic = ret.verAplic;
    cStat = ret.cStat;
    xMotivo = ret.xMotivo;
    cUF = ret.cUF;
    dhRecbto = ret.dhRecbto;
    Protocolo = ret.nProt;
    Msg = xMotivo;
    // Both statuses produce the document, but only 102 makes the method return true.
    if (cStat == 102 || cStat == 563) {
        XML_ProcInutNFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" + VersaoServico +
                          "\" xmlns=\"" + kNameSpaceNFe + "\">" + DadosMsg + RetWS + "</ProcInutNFe>";
        const std::string pasta = IncludeTrailingPathDelimiter(CaminhoInutilizacao());
        const std::string nome = MontarPrefixoArquivo() + "-procInutNFe.xml";
        // NomeArquivo is set even when saving is off or an earlier file is kept, so it tells where
        // the document belongs, not that it was written now.
        NomeArquivo = pasta + nome;
        // 563 repeats a voiding SEFAZ holds already: the file of the first
        // answer (with its protocol) is kept, not overwritten by this one;
        // one that does not hold it (damaged, unreadable) is no proof, and
        // this answer takes its place.
        if (Configuracoes->Arquivos().Salvar &&
            !(cStat == 563 && InutilizacaoConcedidaNoArquivo(NomeArquivo).cStat != 0))
            DFeOwner->GravarArquivoXML(nome, XML_ProcInutNFe, pasta);
    }
    return cStat == 102;
}

std::string TNFeInutilizacao::MontarMensagemLog() {
    std::string m = Format("Versão Layout: %s \r\n", versao.c_str()) +
                    Format("Ambiente: %s \r\n", TipoAmbienteToStr(TpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", verAplic.c_str());
    // AnotaStatus works on m itself, so the remaining lines are joined only after it.
    AnotaStatus(m, Format("Status Código: %d \r\n", cStat), cStat);
    return m + Format("Status Descrição: %s \r\n", xMotivo.c_str()) +
           Format("UF: %s \r\n", CodigoUFparaUF(cUF).c_str()) +
           Format("Recebimento: %s \r\n", DataHoraTexto(dhRecbto).c_str());
}

}  // namespace pdv
