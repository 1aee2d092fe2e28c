#include "fiscal/sefaz/dfewebservice.h"

#include "fiscal/codes/assinatura.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/nfe/nfer.h"
#include "fiscal/nfe/textoxml.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/sefaz/virdfe.h"
#include "fiscal/sefaz/dfesslxmlsign.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <utility>
#include <string_view>

namespace pdv {

TDFeWebService::TDFeWebService(TVIRiDFe* owner) : DFeOwner(owner) {
    if (owner)
        Configuracoes = &owner->Configuracoes();
    AtributosEnvelope =
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
    Inicializar();
}

void TDFeWebService::Limpar() {
    DadosMsg.clear();
    RetornoWS.clear();
    RetWS.clear();
    Msg.clear();
    arvore_.reset();
}

const TVIRiXmlDocument& TDFeWebService::ArvoreDaResposta() const {
    if (!arvore_)
        throw EVIRiDFeException::Create("Resposta do webservice sem árvore: " + NomeClasse());
    return *arvore_;
}

void TDFeWebService::RegistrarLog(const std::string& msg, bool exibir) {
    if (msg.empty() || !DFeOwner)
        return;
    bool tratado = false;
    DFeOwner->RegistrarLog(msg, tratado);
    // No dialog here: the checkout shows messages on its status line.
}

void TDFeWebService::AnotaStatus(std::string& bloco, const std::string& linhaStatus, std::int32_t cStat) {
    codigosDoLog_.push_back({TVIRiCodigoLog::TTipo::StatusSefaz, cStat, SplitLines(bloco).size()});
    bloco += linhaStatus;
}

void TDFeWebService::LancarErro(const std::string& msg, const std::exception* e) {
    if (DFeOwner) {
        DFeOwner->LancarErro(msg, e);
        return;
    }
    throw EVIRiDFeException::CriaSemConversao(e ? msg + "\n" + e->what() : msg);
}

void TDFeWebService::InicializarServico() {
    Limpar();
    Interrompido = false;
    // A call without address, service or action cannot be made: each stops
    // it, also when the log hook takes the message.
    auto interromper = [this](const std::string& m) {
        Msg = m;
        Interrompido = true;
        LancarErro(m);
    };
    DefinirURL();
    if (URL.empty())
        return interromper("URL não definida para: " + NomeClasse());
    DefinirServicoEAction();
    if (Servico.empty())
        return interromper("Servico não definido para: " + NomeClasse());
    if (SoapAction.empty())
        return interromper("SoapAction não definido para: " + NomeClasse());
    if (SoapAction == "*")
        SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
    Servico.clear();
    SoapAction.clear();
    LancarErro("DefinirServicoEAction não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirURL() { LancarErro("DefinirURL não implementado para: " + NomeClasse()); }

void TDFeWebService::DefinirDadosMsg() {
    DadosMsg.clear();
    LancarErro("DefinirDadosMsg não implementado para: " + NomeClasse());
}

bool TDFeWebService::TratarResposta() {
    LancarErro("TratarResposta não implementado para: " + NomeClasse());
    return false;
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
    LancarErro("GerarVersaoDadosSoap não implementado para: " + NomeClasse());
    return {};
}

std::string TDFeWebService::GerarUFSoap() {
    const int uf = Configuracoes ? Configuracoes->WebServices().UFCodigo() : 0;
    return "<cUF>" + std::to_string(uf) + "</cUF>";
}

std::string TDFeWebService::MontarCabecalho() {
    const std::string versao = GerarVersaoDadosSoap();
    return GerarUFSoap() + versao;
}

std::string TDFeWebService::MontarPrefixoArquivo() { return DateTime::Now().Format("yyyymmddhhnnss"); }

std::string TDFeWebService::MontaNameSpaceServico() {
    return (DFeOwner ? DFeOwner->ObterNameSpaceURI() : std::string()) + "/wsdl/";
}

void TDFeWebService::DefinirEnvelopeSoap() {
    const std::string& p = PrefixoSoap;
    std::string e = TDFeSSLXmlSignClass::DeclaracaoXMLUtf8;
    e += "<" + p + ":Envelope " + AtributosEnvelope + ">";
    if (!ElementoCabecalho.empty()) {
        e += "<" + p + ":Header>";
        e += "<" + ElementoCabecalho + " xmlns=\"" + Servico + "\">";
        e += MontarCabecalho();
        e += "</" + ElementoCabecalho + ">";
        e += "</" + p + ":Header>";
    }
    e += "<" + p + ":Body>";
    e += "<" + ElementoCorpo + " xmlns=\"" + Servico + "\">";
    e += DadosMsg;
    e += "</" + ElementoCorpo + ">";
    e += "</" + p + ":Body>";
    e += "</" + p + ":Envelope>";
    EnvelopeSoap = std::move(e);
}

std::string TDFeWebService::PrefixoLivre(const std::string& tag) {
    const std::string base = MontarPrefixoArquivo();
    if (!DFeOwner || !Configuracoes)
        return base;
    const std::string pasta = Configuracoes->Arquivos().PathSalvar();
    std::string prefixo = base;
    for (int n = 2;
         FileExists(pasta + prefixo + "-" + tag + ".xml") || FileExists(pasta + prefixo + "-" + tag + "-soap.xml"); ++n)
        prefixo = base + "_" + std::to_string(n);
    return prefixo;
}

void TDFeWebService::SalvarCopias(const std::string& tag, const std::string& documento, const std::string& envelope,
                                  bool requisicao) {
    if (tag.empty() || !DFeOwner || !Configuracoes)
        return;
    const bool docs = Configuracoes->Geral().Salvar;
    const bool soap = Configuracoes->WebServices().Salvar;
    if (!docs && !soap)
        return;
    const std::string prefixo = PrefixoLivre(tag);
    auto gravar = [&](const std::string& fim, const std::string& texto) {
        // Copies for the record: the document itself is stored, durably,
        // by its own step.
        DFeOwner->GravarArquivoXML(prefixo + "-" + tag + fim, texto, "", !requisicao || XmlContemAssinatura(texto),
                                   false);
    };
    if (docs)
        gravar(".xml", documento);
    if (soap)
        gravar("-soap.xml", envelope);
}

void TDFeWebService::SalvarEnvio() { SalvarCopias(ArqEnv, DadosMsg, EnvelopeSoap, true); }

void TDFeWebService::SalvarResposta() { SalvarCopias(ArqResp, RetWS, RetornoWS, false); }

void TDFeWebService::EnviarDados() {
    RetWS.clear();
    RetornoWS.clear();
    TDFeSSL& ssl = DFeOwner->SSL();
    const TCertificadosConf& cert = Configuracoes->Certificados();
    if ((!cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty()) &&
        cert.VerificarValidade) {
        const DateTime vencimento = ssl.ObterDataVencimento();
        if (DateTime::Now() > vencimento)
            throw EVIRiDFeException::Create("Data de Validade do Certificado já expirou: " +
                                            vencimento.Format("dd/mm/yyyy"));
    }
    if ((MimeType.empty() || LowerCase(MimeType).find("xml") != std::string::npos) && !EnvelopeSoap.empty() &&
        !XmlContemAssinatura(EnvelopeSoap) && !TDFeSSLXmlSignClass::DeclaraUtf8(EnvelopeSoap))
        EnvelopeSoap = TDFeSSLXmlSignClass::DeclaracaoXMLUtf8 + EnvelopeSoap;

    bool retentar = false;
    do {
        retentar = false;
        bool tratado = false;
        RetWS.clear();
        RetornoWS.clear();
        int httpCode = 0, internoCode = 0;
        try {
            if (DFeOwner->OnTransmit) {
                DFeOwner->OnTransmit(EnvelopeSoap, URL, SoapAction, MimeType, RetornoWS, httpCode, internoCode);
                if (internoCode != 0)
                    throw EVIRiDFeException::Create("Erro ao Transmitir");
            } else {
                try {
                    RetornoWS = ssl.Enviar(EnvelopeSoap, URL, SoapAction, MimeType, Autorizacao, ValidarRetornoHTTP);
                } catch (...) {
                    httpCode = ssl.HTTPResultCode();
                    internoCode = ssl.InternalErrorCode();
                    throw;
                }
                httpCode = ssl.HTTPResultCode();
                internoCode = ssl.InternalErrorCode();
            }
        } catch (const std::exception&) {
            if (!DFeOwner->OnTransmitError)
                throw;
            DFeOwner->OnTransmitError(httpCode, internoCode, URL, EnvelopeSoap, SoapAction, retentar, tratado);
            if (!retentar && !tratado)
                throw;
            if (!retentar)
                RetornoWS.clear();
        }
    } while (retentar);
}

namespace {

// The answer's text from its first mark on (blanks and a byte-order mark
// skipped), lower-cased, as far as a kind can be told from it.
std::string InicioDaResposta(const std::string& texto) {
    std::size_t i = texto.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (i < texto.size() && std::isspace(static_cast<unsigned char>(texto[i])))
        ++i;
    return LowerCase(texto.substr(i, 512));
}

bool PaginaHtml(const std::string& texto) {
    const std::string inicio = InicioDaResposta(texto);
    return inicio.rfind("<!doctype html", 0) == 0 || inicio.rfind("<html", 0) == 0 ||
           (inicio.rfind("<?xml", 0) == 0 && inicio.find("<html") != std::string::npos);
}

// XML whose every byte reads well but that ends before its elements close:
// an answer cut on the way.
bool XmlTruncado(const std::string& texto) {
    if (InicioDaResposta(texto).rfind("<", 0) != 0)
        return false;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, "resposta.xml");
    if (!ctxt)
        return false;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool prefixoBom = xmlParseChunk(ctxt, texto.data(), static_cast<int>(texto.size()), 0) == 0 &&
                            ctxt->wellFormed && ctxt->errNo == 0;
    const bool completo = prefixoBom && xmlParseChunk(ctxt, nullptr, 0, 1) == 0 && ctxt->wellFormed;
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    return prefixoBom && !completo;
}

// The encoding an answer came in when it is not UTF-8 (nor ASCII, its
// part): told by a byte-order mark, by a first mark written in two or four
// bytes, or by the null bytes no UTF-8 text of XML holds. Empty for UTF-8.
std::string OutraCodificacao(std::string_view texto) {
    const auto comeca = [&](std::string_view bytes) { return texto.substr(0, bytes.size()) == bytes; };
    using namespace std::string_view_literals;
    if (comeca("\x00\x00\xFE\xFF"sv) || comeca("\xFF\xFE\x00\x00"sv) || comeca("\x00\x00\x00<"sv) ||
        comeca("<\x00\x00\x00"sv))
        return "UTF-32";
    if (comeca("\xFE\xFF"sv) || comeca("\xFF\xFE"sv) || comeca("\x00<"sv) || comeca("<\x00"sv))
        return "UTF-16";
    if (texto.find('\0') != std::string_view::npos)
        return "uma codificação que não é UTF-8";
    return {};
}

}  // namespace

void TDFeWebService::RespostaIlegivel(const std::string& motivo) {
    respostaIlegivel_ = true;
    throw EVIRiDFeException::Create("Resposta do webservice ilegível: " + motivo);
}

void TDFeWebService::RespostaSemRaiz(const std::string& raiz) { RespostaIlegivel(raiz + " ausente ou inválido"); }

const TVIRiXmlDocument& TDFeWebService::ArvoreDaResposta(const std::string& raiz) {
    return ArvoreDaResposta(std::initializer_list<std::string_view>{raiz});
}

const TVIRiXmlDocument& TDFeWebService::ArvoreDaResposta(std::initializer_list<std::string_view> raizes) {
    const TVIRiXmlDocument& arvore = ArvoreDaResposta();
    const TVIRiXmlNode* no = arvore.Raiz();
    if (!no || std::find(raizes.begin(), raizes.end(), no->NomeLocal()) == raizes.end())
        RespostaSemRaiz(std::string(*raizes.begin()));
    return arvore;
}

void TDFeWebService::RecusarDeclaracoes(const std::string& texto, bool referencias) {
    if (!DeclaracaoNoXml(texto).empty())
        RespostaIlegivel("declaração de tipo (DOCTYPE) ou de entidades não é aceita");
    if (const std::string referencia = referencias ? EntidadeNaoPredefinida(texto) : std::string(); !referencia.empty())
        RespostaIlegivel("referência à entidade &" + referencia + "; não é aceita");
}

void TDFeWebService::VerificarSemResposta() {
    // Its bytes are never shown: in another encoding they read as noise.
    if (const std::string codificacao = OutraCodificacao(RetornoWS); !codificacao.empty())
        RespostaIlegivel("veio em " + codificacao + ", e só se leem respostas em UTF-8");
    if (!RetWS.empty()) {
        // A document type declares entities that a reader would expand
        // (or fetch): such an answer is refused whole, before any reader
        // sees it, wherever the declaration stands (the envelope's own
        // DOCTYPE declares the entities its result refers to), and so is a
        // reference to an entity no declaration resolves.
        RecusarDeclaracoes(RetornoWS, false);
        RecusarDeclaracoes(RetWS, true);
        // The document every reader reads: sent escaped, it is the result's
        // text decoded once, and it is checked again as decoded.
        TDocumentoDaResposta documento = DocumentoDaResposta(RetWS);
        if (!documento.erro.empty())
            RespostaIlegivel(documento.erro);
        if (documento.escapado) {
            RecusarDeclaracoes(documento.texto, true);
            RetWS = std::move(documento.texto);
        }
        // Read once as XML, plain or escaped alike, before any reader: text
        // that no parser takes is never read as SEFAZ's answer. A reader
        // that walks a tree is given the one read here.
        arvore_.reset();
        if (RespostaEmArvore())
            arvore_ = std::make_unique<TVIRiXmlDocument>();
        if (const auto falha = ConfereXml(RetWS, arvore_.get())) {
            arvore_.reset();
            if (!falha->detalhe.empty())
                RegistrarLog("Leitura XML da resposta: " + falha->detalhe, false);
            RespostaIlegivel("o documento não é XML bem formado: " + falha->motivo);
        }
        return;
    }
    std::string motivo;
    if (PaginaHtml(RetornoWS))
        motivo = "\nO webservice respondeu com uma página HTML, não com uma mensagem SOAP.";
    else if (XmlTruncado(RetornoWS))
        motivo = Format("\nResposta do webservice incompleta: o XML termina antes de se fechar (%zu bytes recebidos).",
                        RetornoWS.size());
    throw EVIRiDFeException::Create("Erro ao obter resposta do webservice." + motivo +
                                    (RetornoWS.empty() ? std::string() : "\n" + RetornoWS));
}

void TDFeWebService::AssinarXML(const std::string& xml, const std::string& docElement, const std::string& infElement,
                                const std::string& msgErro, const std::string& signatureNode,
                                const std::string& selectionNamespaces, const std::string& idSignature) {
    try {
        DadosMsg =
            DFeOwner->SSL().Assinar(xml, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    } catch (const std::exception& e) {
        LancarErro(msgErro + (msgErro.empty() ? "" : "\n") + e.what());
    }
}

std::string TDFeWebService::ExtrairElemento(const std::string& texto, const std::vector<std::string>& nomes) {
    // Searched in place, case ignored: the answer may be large and is
    // copied once, as the element's content.
    const auto igual = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (const std::string& nome : nomes) {
        std::size_t pos = 0;
        while ((pos = texto.find('<', pos)) != std::string::npos) {
            const std::size_t i = pos + 1;
            std::size_t fimNome = i;
            while (fimNome < texto.size() && !std::isspace(static_cast<unsigned char>(texto[fimNome])) &&
                   texto[fimNome] != '>' && texto[fimNome] != '/')
                ++fimNome;
            const std::string_view qnome(texto.data() + i, fimNome - i);
            const std::size_t dois = qnome.find(':');
            if (!SameText(dois == std::string_view::npos ? qnome : qnome.substr(dois + 1), nome)) {
                pos = fimNome;
                continue;
            }
            const std::size_t fimTag = texto.find('>', fimNome);
            if (fimTag == std::string::npos)
                break;
            if (texto[fimTag - 1] == '/')
                return {};  // present but empty
            const std::string fecha = "</" + std::string(qnome);
            const auto fim = std::search(texto.begin() + static_cast<std::ptrdiff_t>(fimTag + 1), texto.end(),
                                         fecha.begin(), fecha.end(), igual);
            if (fim == texto.end())
                break;
            return texto.substr(fimTag + 1, static_cast<std::size_t>(fim - texto.begin()) - fimTag - 1);
        }
    }
    return {};
}

bool TDFeWebService::ExecutarServico() {
    RegistrarLog("Inicio " + NomeClasse(), false);
    InicializarServico();
    if (Interrompido)
        return false;
    bool resultado = false;
    respostaIlegivel_ = false;
    struct Finalizar {
        TDFeWebService& s;
        ~Finalizar() { s.FinalizarServico(); }
    } finalizar{*this};
    DefinirDadosMsg();
    if (Interrompido)
        return false;  // a request that must not be sent (too large, say)
    DefinirEnvelopeSoap();
    SalvarEnvio();
    try {
        EnviarDados();
        std::exception_ptr falha;
        try {
            resultado = TratarResposta();
        } catch (...) {
            falha = std::current_exception();
        }
        // The answer's status block only when an answer came: without one
        // it would be a block of empty fields logged before the error (a
        // failure after the answer was read keeps its block, whose status
        // the issuing reads; an unreadable answer has no block).
        if (!falha || (!RetWS.empty() && !respostaIlegivel_)) {
            codigosDoLog_.clear();
            const std::string bloco = MontarMensagemLog();
            bool tratado = false;
            if (!bloco.empty() && DFeOwner)
                DFeOwner->RegistrarLog(bloco, TVIRiDadosLog{TErroEmCurso::Nenhum, codigosDoLog_}, tratado);
        }
        SalvarResposta();
        if (falha)
            std::rethrow_exception(falha);
    } catch (const std::exception& e) {
        resultado = false;
        LancarErro(MontarMensagemErro(e), &e);
    }
    return resultado;
}

}  // namespace pdv
