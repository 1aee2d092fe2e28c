/*
 * Implements four web services on top of TNFeWebService, each supplying its address, service and
 * action names, message and reading of the answer. Within a call, DefinirDadosMsg turns the
 * request fields into DadosMsg, and TratarResposta cuts the payload out of RetornoWS into RetWS
 * and reads it. Three services load the payload into an answer object and return true only for
 * certain status codes; the free call keeps the raw body and judges no status. Limpar replaces the
 * answer objects, so a reference into an earlier answer must not be kept across it.
 */
#include "fiscal/sefaz/servicosdfe.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

// In this pattern mm is the month and nn the minutes.
std::string DataHoraTexto(DateTime d) { return d.Format("dd/mm/yyyy hh:nn:ss"); }
// For dates an answer may leave out: a zero date becomes an empty text instead of a meaningless
// one.
std::string DataHoraOuVazio(DateTime d) { return d.IsZero() ? std::string() : DataHoraTexto(d); }

std::string MensagemInoperante(const std::string& servico) {
    return servico + "\r\n- Inativo ou Inoperante tente novamente.";
}

std::string AmbienteTexto(TpcnTipoAmbiente a) { return TipoAmbienteToStr(a); }

// Values the services list gave for the service and action win over the
// names built here.
void NomesDoServico(std::string& servico, std::string& acao, const std::string& padrao, const std::string& metodo) {
    // The service must be settled first, because a missing action is built from it. With both
    // empty, the register query gets a service ending in CadConsultaCadastro4 and an action ending
    // in CadConsultaCadastro4/consultaCadastro; with only the service given, the action extends
    // that given name.
    if (servico.empty())
        servico = padrao;
    if (acao.empty())
        acao = servico + metodo;
}

}  // namespace

// ---- register query ---------------------------------------------------------------------

TNFeConsultaCadastro::TNFeConsultaCadastro(TVIRiDFe* owner) : TNFeWebService(owner) { Inicializar(); }

// An empty value clears the IE alone and leaves the other two. The three setters can therefore be
// called in a row with a single non-empty value, in any order, and that value survives; with
// several non-empty values the last one wins.
void TNFeConsultaCadastro::SetIE(const std::string& valor) {
    ie_ = valor;
    if (!valor.empty()) {
        cnpj_.clear();
        cpf_.clear();
    }
}

void TNFeConsultaCadastro::SetCNPJ(const std::string& valor) {
    cnpj_ = valor;
    if (!valor.empty()) {
        ie_.clear();
        cpf_.clear();
    }
}

void TNFeConsultaCadastro::SetCPF(const std::string& valor) {
    cpf_ = valor;
    if (!valor.empty()) {
        ie_.clear();
        cnpj_.clear();
    }
}

// Resets the answer side only: UF and the identifier set by the caller stay, so they are still
// there when the message is built.
void TNFeConsultaCadastro::Limpar() {
    TNFeWebService::Limpar();
    Status = stNFeCadastro;
    Layout = LayNfeCadastro;
    ArqEnv = "ped-cad";
    ArqResp = "cad";
    versao.clear();
    verAplic.clear();
    xMotivo.clear();
    cStat = 0;
    dhCons = DateTime();
    // Until an answer overwrites it, cUF holds the configured state's code, not the code of the
    // state in UF.
    if (Configuracoes)
        cUF = Configuracoes->WebServices().UFCodigo();
    RetConsCad = std::make_unique<TRetConsCad>();
}

void TNFeConsultaCadastro::InicializarServico() {
    TNFeWebService::InicializarServico();
    // Taken after the base has prepared the service and before the Mato Grosso change below, so
    // FinalizarServico can put back the name the other states use.
    elementoSalvo_ = ElementoCorpo;
    // Mato Grosso's binding wraps the message in the operation's element.
    if (ConfiguracoesNFe && ConfiguracoesNFe->Geral().VersaoDF > ve310 && UpperCase(UF) == "MT")
        ElementoCorpo = "consultaCadastro";
}

void TNFeConsultaCadastro::FinalizarServico() {
    TNFeWebService::FinalizarServico();
    // An empty saved name means there is nothing to put back; the current element is then left
    // alone.
    if (!elementoSalvo_.empty())
        ElementoCorpo = elementoSalvo_;
}

void TNFeConsultaCadastro::DefinirURL() {
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    // The default is written into the member itself because DefinirDadosMsg and GerarUFSoap read
    // UF without a fallback of their own; this has to run before them.
    if (UF.empty())
        UF = c.WebServices().UF();
    DefinirURLDoIni(c.Geral().ModeloDF(), UF, c.WebServices().Ambiente, LayNfeCadastro, c.Geral().VersaoDF);
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
    // Below ve400 the action is the bare service name, with no operation after it, and both names
    // are overwritten even if they already had a value. From ve400 on, values already present are
    // kept.
    if (ConfiguracoesNFe->Geral().VersaoDF < ve400) {
        Servico = MontaNameSpaceServico() + "CadConsultaCadastro2";
        SoapAction = Servico;
        return;
    }
    NomesDoServico(Servico, SoapAction, MontaNameSpaceServico() + "CadConsultaCadastro4", "/consultaCadastro");
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
    TConsCad cons;
    cons.UF = UF;
    cons.IE = ie_;
    cons.CNPJ = cnpj_;
    cons.CPF = cpf_;
    cons.Versao = VersaoServico;
    DadosMsg = cons.GerarXML();
    // The same condition as in InicializarServico, and the two must change together: there the
    // body element becomes the operation's, so the nfeDadosMsg element has to come from the
    // message itself.
    if (ConfiguracoesNFe->Geral().VersaoDF > ve310 && UpperCase(UF) == "MT")
        DadosMsg = "<nfeDadosMsg>" + DadosMsg + "</nfeDadosMsg>";
}

// Gives the code of the state being queried, which may differ from the configured one.
std::string TNFeConsultaCadastro::GerarUFSoap() {
    return "<cUF>" + std::to_string(pcnAuxiliar::UFparaCodigoUF(UF)) + "</cUF>";
}

bool TNFeConsultaCadastro::TratarResposta() {
    // The element around the result has several names, so all four accepted ones are listed; a
    // further name has to be added here.
    RetWS = ExtrairElemento(
        RetornoWS, {"consultaCadastroResult", "consultaCadastro2Result", "nfeResultMsg", "consultaCadastro4Result"});
    VerificarSemResposta();
    RetConsCad->XmlRetorno = RetWS;
    // Reads from the parsed tree rather than from the text, which relies on RespostaEmArvore
    // returning true for this class.
    RetConsCad->LerXml(ArvoreDaResposta("retConsCad"));
    versao = RetConsCad->versao;
    verAplic = RetConsCad->verAplic;
    cStat = RetConsCad->cStat;
    xMotivo = RetConsCad->xMotivo;
    dhCons = RetConsCad->dhCons;
    cUF = RetConsCad->cUF;
    Msg = xMotivo;
    // Any other status returns false, but the fields above are already filled, so the reason can
    // still be read from xMotivo.
    return cStat == 111 || cStat == 112;
}

std::string TNFeConsultaCadastro::MontarMensagemLog() {
    const TRetConsCad& r = *RetConsCad;
    std::string m =
        Format("Versão Layout: %s \r\n", r.versao.c_str()) + Format("Versão Aplicativo: %s \r\n", r.verAplic.c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", r.cStat), r.cStat);
    return m + Format("Status Descrição: %s \r\n", r.xMotivo.c_str()) +
           Format("UF: %s \r\n", CodigoUFparaUF(r.cUF).c_str()) +
           Format("Consulta: %s \n", DataHoraTexto(r.dhCons).c_str());
}

// ---- CSC administration -----------------------------------------------------------------

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TVIRiDFe* owner) : TNFeWebService(owner) { Inicializar(); }

// RaizCNPJ, indOp, idCsc and codigoCsc are request values and are deliberately not touched here:
// clearing them would empty the message built later.
void TAdministrarCSCNFCe::Limpar() {
    TNFeWebService::Limpar();
    Status = stAdmCSCNFCe;
    Layout = LayAdministrarCSCNFCe;
    ArqEnv = "ped-csc";
    ArqResp = "csc";
    retAdmCscNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
    Servico = MontaNameSpaceServico() + "CscNFCe";
    SoapAction = Servico + "/admCscNFCe";
}

// The message carries codigoCsc in clear, since the service needs the real value. Whatever writes
// DadosMsg elsewhere has to mask it first, as SalvarEnvio does.
void TAdministrarCSCNFCe::DefinirDadosMsg() {
    TAdmCSCNFCe adm;
    adm.Versao = VersaoServico;
    adm.tpAmb = Configuracoes->WebServices().Ambiente;
    adm.raizCNPJ = RaizCNPJ;
    adm.indOp = indOp;
    adm.idCsc = idCsc;
    adm.codigoCsc = codigoCsc;
    adm.GerarXML();
    DadosMsg = adm.Gerador.ArquivoFormatoXML;
}

bool TAdministrarCSCNFCe::TratarResposta() {
    RetWS = ExtrairElemento(RetornoWS, {"cscNFCeResult", "nfeResultMsg"});
    VerificarSemResposta();
    LerResposta(*retAdmCscNFCe, "retAdmCscNFCe");
    Msg = retAdmCscNFCe->xMotivo;
    // The accepted range includes both ends: 150 and 153 succeed, 149 and 154 do not.
    return retAdmCscNFCe->cStat >= 150 && retAdmCscNFCe->cStat <= 153;
}

// The code is a secret: the saved copies carry "***" in its place.
void TAdministrarCSCNFCe::SalvarEnvio() {
    // The base class saves from the members, so they are masked in place for that call and then
    // restored. Without the restoring, the object would go on with "***" where the code belongs.
    const std::string dados = DadosMsg, envelope = EnvelopeSoap;
    DadosMsg = MascararCodigoCsc(dados);
    EnvelopeSoap = MascararCodigoCsc(envelope);
    TNFeWebService::SalvarEnvio();
    DadosMsg = dados;
    EnvelopeSoap = envelope;
}

void TAdministrarCSCNFCe::SalvarResposta() {
    // Both forms of the answer are masked, the extracted one and the whole envelope, because each
    // can contain the code.
    const std::string ret = RetWS, retorno = RetornoWS;
    RetWS = MascararCodigoCsc(ret);
    RetornoWS = MascararCodigoCsc(retorno);
    TNFeWebService::SalvarResposta();
    RetWS = ret;
    RetornoWS = retorno;
}

// An error text may quote the answer: never with a code in it.
void TAdministrarCSCNFCe::LancarErro(const std::string& msg, const std::exception* e) {
    const std::string mascarada = MascararCodigoCsc(msg);
    if (e != nullptr) {
        // Masking keeps what the failure tells (a time-out, an internal error).
        const auto* dfe = dynamic_cast<const EVIRiDFeException*>(e);
        // The exception is rebuilt because its own text may quote the code as well. One that is
        // not an EVIRiDFeException has no failure details to copy and gets an empty TFalhaEnvio.
        // The copy lives only in this block, so its address is good just for the duration of the
        // base call.
        const EVIRiDFeException limpo(MascararCodigoCsc(e->what()), dfe ? dfe->Falha() : TFalhaEnvio{});
        TNFeWebService::LancarErro(mascarada, &limpo);
    } else {
        TNFeWebService::LancarErro(mascarada, nullptr);
    }
}

std::string TAdministrarCSCNFCe::MontarMensagemLog() {
    const TRetAdmCSCNFCe& r = *retAdmCscNFCe;
    std::string m = Format("Versão Layout: %s \r\n", r.versao.c_str()) +
                    Format("Ambiente: %s \r\n", AmbienteTexto(r.tpAmb).c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", r.cStat), r.cStat);
    return m + Format("Status Descrição: %s \r\n", r.xMotivo.c_str());
}

std::string TAdministrarCSCNFCe::MontarMensagemErro(const std::exception&) {
    return MensagemInoperante("WebService Administrar CSC da NFC-e:");
}

// ---- distribution -----------------------------------------------------------------------

TDistribuicaoDFe::TDistribuicaoDFe(TVIRiDFe* owner) : TNFeWebService(owner) { Inicializar(); }

void TDistribuicaoDFe::Limpar() {
    TNFeWebService::Limpar();
    Status = stDistDFeInt;
    Layout = LayDistDFeInt;
    ArqEnv = "con-dist-dfe";
    ArqResp = "dist-dfe";
    ElementoCorpo = "nfeDistDFeInteresse";
    ElementoCabecalho.clear();
    retDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");
    ListaArqs.clear();
}

void TDistribuicaoDFe::DefinirURL() {
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    // The address is looked up under "AN" instead of a state, so the configured UF plays no part.
    // The document model comes from the access key in chNFe, not from the configuration.
    DefinirURLDoIni(ModeloDaChave(chNFe), "AN", c.WebServices().Ambiente, LayDistDFeInt, c.Geral().VersaoDF);
}

void TDistribuicaoDFe::DefinirServicoEAction() {
    Servico = MontaNameSpaceServico() + "NFeDistribuicaoDFe";
    SoapAction = Servico + "/nfeDistDFeInteresse";
}

void TDistribuicaoDFe::DefinirDadosMsg() {
    TDistDFeInt dist(VersaoServico, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "nfeDadosMsg", "consChNFe", "chNFe",
                     true);
    dist.tpAmb = Configuracoes->WebServices().Ambiente;
    dist.cUFAutor = cUFAutor;
    dist.CNPJCPF = CNPJCPF;
    // All three search values are handed over trimmed; no choice between them is made here.
    dist.ultNSU = Trim(ultNSU);
    dist.NSU = Trim(NSU);
    dist.chDFe = Trim(chNFe);
    dist.GerarXML();
    DadosMsg = dist.Gerador.ArquivoFormatoXML;
}

bool TDistribuicaoDFe::TratarResposta() {
    RetWS = ExtrairElemento(RetornoWS, {"nfeDistDFeInteresseResult", "nfeResultMsg"});
    VerificarSemResposta();
    LerResposta(*retDistDFeInt, "retDistDFeInt");
    // Emptied for each answer, so the list never mixes documents of two queries.
    ListaArqs.clear();
    TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();
    for (int i = 0; i < retDistDFeInt->docZip.Count(); ++i) {
        TdocZipCollectionItem& doc = retDistDFeInt->docZip[i];
        if (doc.XML.empty())
            continue;
        // NomeArq is a member and keeps its value between turns. Without this, a document of an
        // unhandled schema would inherit the previous one's name instead of being skipped below.
        NomeArq.clear();
        switch (doc.schema) {
            case schresNFe:
                NomeArq = doc.resDFe.chDFe + "-resNFe.xml";
                break;
            case schresEvento:
                // OnlyNumber is applied before the suffix is added, or the suffix would lose its
                // letters. The sequence is padded to two digits: sequence 1 gives a name ending in
                // 01-resEventoNFe.xml.
                NomeArq = OnlyNumber(TpEventoToStr(doc.resEvento.tpEvento) + doc.resEvento.chDFe +
                                     Format("%.2d", doc.resEvento.nSeqEvento)) +
                          "-resEventoNFe.xml";
                break;
            case schprocNFe:
                NomeArq = doc.resDFe.chDFe + "-nfe.xml";
                break;
            case schprocEventoNFe:
                // The event's Id starts with letters; only its digits go into the name.
                NomeArq = OnlyNumber(doc.procEvento.Id) + "-procEventoNFe.xml";
                break;
            default:
                break;
        }
        if (NomeArq.empty())
            continue;
        DateTime data;
        // This date is passed on for choosing the folder. With EmissaoPathNFe set it is the
        // document's own, the first non-zero of the issue date, the summary's event date and the
        // processed event's date; otherwise it is the moment of the download.
        if (arquivos.EmissaoPathNFe) {
            data = !doc.resDFe.dhEmi.IsZero()         ? doc.resDFe.dhEmi
                   : !doc.resEvento.dhEvento.IsZero() ? doc.resEvento.dhEvento
                                                      : doc.procEvento.dhEvento;
        } else {
            data = DateTime::Now();
        }
        const bool evento = doc.schema == schresEvento || doc.schema == schprocEventoNFe;
        // For documents that are not events this value has no meaning, and the folder choice below
        // does not use it.
        const TpcnTpEvento tipo = doc.schema == schresEvento ? doc.resEvento.tpEvento : doc.procEvento.tpEvento;
        const std::string pasta =
            evento ? arquivos.GetPathDownloadEvento(tipo, doc.resDFe.xNome, doc.procEvento.CNPJ, doc.resDFe.IE, data)
                   : arquivos.GetPathDownload(doc.resDFe.xNome, doc.resDFe.CNPJCPF, doc.resDFe.IE, data);
        doc.NomeArquivo = IncludeTrailingPathDelimiter(pasta) + NomeArq;
        // The name is recorded whether or not the file gets written, so an entry in ListaArqs is
        // no proof that the file exists.
        ListaArqs.push_back(doc.NomeArquivo);
        // Events need both switches, Salvar and SalvarEvento; other documents need only Salvar.
        if (arquivos.Salvar && (!evento || arquivos.SalvarEvento))
            DFeOwner->GravarArquivoXML(NomeArq, doc.XML, pasta);
    }
    Msg = retDistDFeInt->xMotivo;
    // The number of documents is not considered, so a true result can come with an empty
    // ListaArqs.
    return retDistDFeInt->cStat == 137 || retDistDFeInt->cStat == 138;
}

std::string TDistribuicaoDFe::MontarMensagemLog() {
    const TRetDistDFeInt& r = *retDistDFeInt;
    std::string m = Format("Versão Layout: %s \r\n", r.versao.c_str()) +
                    Format("Ambiente: %s \r\n", AmbienteTexto(r.tpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", r.verAplic.c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", r.cStat), r.cStat);
    return m + Format("Status Descrição: %s \r\n", r.xMotivo.c_str()) +
           Format("Resposta: %s \r\n", DataHoraOuVazio(r.dhResp).c_str()) +
           Format("Último NSU: %s \r\n", r.ultNSU.c_str()) + Format("Máximo NSU: %s \r\n", r.maxNSU.c_str());
}

std::string TDistribuicaoDFe::MontarMensagemErro(const std::exception&) {
    return MensagemInoperante("WebService Distribuição de DFe:");
}

// ---- free call ---------------------------------------------------------------------------

TNFeEnvioWebService::TNFeEnvioWebService(TVIRiDFe* owner) : TNFeWebService(owner) {
    // Called from this constructor because virtual calls made while the base is being constructed
    // would not reach this class's overrides.
    Inicializar();
    Status = stEnvioWebService;
}

// Versao is cleared because it is derived from the message; XMLEnvio and URLEnvio are the caller's
// input and stay.
void TNFeEnvioWebService::Limpar() {
    TNFeWebService::Limpar();
    Status = stEnvioWebService;
    Versao.clear();
}

void TNFeEnvioWebService::DefinirURL() { URL = URLEnvio; }

// The reverse of the other services: here the action is the input and the service name follows it,
// so SoapAction must be set beforehand. MontarMensagemErro then shows that action.
void TNFeEnvioWebService::DefinirServicoEAction() { Servico = SoapAction; }

void TNFeEnvioWebService::DefinirDadosMsg() {
    const std::size_t pos = XMLEnvio.find("versao=\"");
    // The 8 is the length of the searched text, up to and including the opening quote. For
    // versao="4.00" found at position 10, the value starts at 18, the closing quote is at 22, and
    // 22 - 10 - 8 gives the 4 characters 4.00. The first versao in the message counts.
    Versao = pos == std::string::npos ? std::string() : XMLEnvio.substr(pos + 8, XMLEnvio.find('"', pos + 8) - pos - 8);
    DadosMsg = XMLEnvio;
}

// Versao is filled by DefinirDadosMsg, which therefore has to run before this.
std::string TNFeEnvioWebService::GerarVersaoDadosSoap() { return "<versaoDados>" + Versao + "</versaoDados>"; }

bool TNFeEnvioWebService::TratarResposta() {
    RetWS.clear();
    // The lower-case copy serves only to find the tags in any letter case; the content is cut from
    // RetornoWS, so its own case is kept.
    const std::string minusculo = LowerCase(RetornoWS);
    const std::size_t abre = minusculo.find("<soap:body");
    if (abre != std::string::npos) {
        // Searching for the closing bracket steps over attributes of the body tag. In
        // <soap:Body>ok</soap:Body> the bracket is at 10 and the end tag at 13, so 13 - 10 - 1
        // gives the 2 characters ok. If either is not found, RetWS stays empty.
        const std::size_t inicio = minusculo.find('>', abre);
        const std::size_t fim = minusculo.find("</soap:body>", inicio);
        if (inicio != std::string::npos && fim != std::string::npos)
            RetWS = RetornoWS.substr(inicio + 1, fim - inicio - 1);
    }
    VerificarSemResposta();
    // No status is read from the body, so true says nothing about what the service decided; the
    // caller has to examine RetWS.
    return true;
}

std::string TNFeEnvioWebService::MontarMensagemErro(const std::exception&) {
    return MensagemInoperante("WebService: " + Servico);
}

}  // namespace pdv
