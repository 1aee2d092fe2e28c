/*
 * Queries the situation of one access key and applies the answer to the document of the set that
 * has that key. AtribuiChave must come first, because the address, the message and the file prefix
 * are derived from the key. DefinirURL also settles TpAmb and cUF, which DefinirDadosMsg and
 * GerarUFSoap then write out. TratarResposta fills the public result fields, works out which
 * protocol is in force, updates and saves the matching document, and leaves the separate event
 * files to SalvarEventos.
 */
#include "fiscal/sefaz/nfeconsulta.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/tiposevento.h"
#include "fiscal/nfe/procnfe.h"
#include "fiscal/sefaz/consrecidfe.h"
#include "fiscal/sefaz/dfesslxmlsign.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

// The value of an attribute in the first start tag of texto.
std::string AtributoDaRaiz(const std::string& texto, const std::string& atributo) {
    const std::size_t fimTag = texto.find('>');
    const std::string tag = texto.substr(0, fimTag);
    // The leading space keeps a longer attribute name that merely ends in atributo from matching.
    const std::size_t a = tag.find(" " + atributo + "=\"");
    if (a == std::string::npos)
        return {};
    // The 3 covers the space, the equals sign and the opening quote; for "versao" the value starts
    // 9 characters after the match.
    const std::size_t inicio = a + atributo.size() + 3;
    const std::size_t f = tag.find('"', inicio);
    return f == std::string::npos ? std::string() : tag.substr(inicio, f - inicio);
}

// The content of the nfeProc element of a stored document; the document
// itself when it is not an nfeProc.
std::string ConteudoNFeProc(const std::string& xml) {
    const std::size_t a = xml.find("<nfeProc");
    if (a == std::string::npos)
        return ExtrairElementoNFe(xml);
    const std::size_t inicio = xml.find('>', a);
    const std::size_t f = xml.rfind("</nfeProc>");
    if (inicio == std::string::npos || f == std::string::npos || f < inicio)
        return ExtrairElementoNFe(xml);
    // Only what lies between the wrapper's tags is returned, so TratarResposta can put it inside
    // procNFe without nesting one wrapper in another. A missing or misplaced closing tag falls
    // back to ExtrairElementoNFe.
    return xml.substr(inicio + 1, f - inicio - 1);
}

}  // namespace

TNFeConsulta::TNFeConsulta(TVIRiDFe* owner, INotasFiscais& notasFiscais)
    : TNFeServicoDocumentos(owner), NotasFiscais(notasFiscais) {
    Inicializar();
}

void TNFeConsulta::AtribuiChave(const std::string& chave) {
    // nfeChave_ holds digits only, so the same key written with punctuation differs here and goes
    // through the check again.
    if (chave == nfeChave_)
        return;
    const std::string digitos = SomenteDigitos(chave);
    if (!ChaveAcessoValida(digitos))
        throw EVIRiNFeException("Chave \"" + chave + "\" inválida.");
    nfeChave_ = digitos;
}

void TNFeConsulta::Limpar() {
    // The base is cleared first and its general values are then replaced with those of this query.
    // nfeChave_ is left alone, so a key assigned before a call survives the reset.
    TNFeWebService::Limpar();
    Status = stNFeConsulta;
    Layout = LayNfeConsulta;
    ArqEnv = "ped-sit";
    ArqResp = "sit";
    verAplic.clear();
    XMotivo.clear();
    Protocolo.clear();
    versao.clear();
    NFeDFe.clear();
    cStat = 0;
    DhRecbto = DateTime();
    if (Configuracoes) {
        TpAmb = Configuracoes->WebServices().Ambiente;
        cUF = Configuracoes->WebServices().UFCodigo();
    }
    protNFe.Assign(TProcNFe{});
    retCancNFe = TRetCancNFe{};
    // A fresh empty collection keeps the pointer non-null for callers, also when the answer brings
    // no events.
    procEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}

void TNFeConsulta::DefinirURL() {
    VersaoServico.clear();
    URL.clear();
    const TpcnModeloDF modelo = ModeloDaChave(nfeChave_);
    // The first two digits of the key are the state code, so a key starting with 35 gives cUF 35.
    // The query goes to the state of the key, not to the configured one.
    cUF = StrToIntDef(nfeChave_.substr(0, 2), 0);
    // With documents loaded, the first one decides the environment for the query; the
    // configuration counts only when the set is empty.
    TpAmb =
        NotasFiscais.Count() == 0 ? ConfiguracoesNFe->WebServices().Ambiente : NotasFiscais.GetItem(0).NFe().ide.tpAmb;
    DefinirURLDoServico(modelo, cUF, TpAmb, LayNfeConsulta, ConfiguracoesNFe->Geral().VersaoDF);
}

void TNFeConsulta::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    const TpcnVersaoDF v = c.Geral().VersaoDF;
    const std::string ns = MontaNameSpaceServico();
    // In 4.00 the names are filled in only when empty, so values already set are kept. The other
    // branches overwrite them each time.
    if (v == ve400) {
        if (Servico.empty())
            Servico = ns + "NFeConsultaProtocolo4";
        if (SoapAction.empty())
            SoapAction = Servico + "/nfeConsultaNF";
    } else if (c.WebServices().UFCodigo() == 29 && c.Geral().ModeloDF() == moNFe && v == ve310 &&
               c.Geral().FormaEmissao == teNormal) {
        // State code 29 has its own service name for version 3.10, but only with the NF-e model
        // and normal emission; otherwise the name ending in 2 is used.
        Servico = ns + "NfeConsulta";
        SoapAction = Servico;
    } else {
        Servico = ns + "NfeConsulta2";
        SoapAction = Servico;
    }
}

void TNFeConsulta::DefinirDadosMsg() {
    TConsSitNFe cons;
    // The generator options have to be in place before GerarXML, which writes with them. TpAmb and
    // VersaoServico come from the address step.
    AjustarOpcoesGerador(cons.Gerador);
    cons.tpAmb = TpAmb;
    cons.chNFe = nfeChave_;
    cons.Versao = VersaoServico;
    cons.GerarXML();
    DadosMsg = cons.Gerador.ArquivoFormatoXML;
}

std::string TNFeConsulta::GerarUFSoap() { return "<cUF>" + std::to_string(cUF) + "</cUF>"; }

std::string TNFeConsulta::MontarPrefixoArquivo() { return Trim(nfeChave_); }

bool TNFeConsulta::TratarResposta() {
    RetWS = ExtrairElemento(RetornoWS, {"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"});
    VerificarSemResposta();
    const std::string& resposta = RetWS;
    TRetConsSitNFe r;
    LerResposta(r, "retConsSitNFe");
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    XMotivo = r.xMotivo;
    cUF = r.cUF;
    Msg = XMotivo;
    // Tracks whether a cancellation has already supplied Protocolo, DhRecbto and Msg. The order of
    // the blocks is the precedence: a cancellation event overrides retCancNFe, and the
    // authorisation protocol is used only when neither exists.
    bool cancelado = false;

    if (r.retCancNFe.cStat > 0) {
        retCancNFe = r.retCancNFe;
        cancelado = true;
        Protocolo = r.retCancNFe.nProt;
        DhRecbto = r.retCancNFe.dhRecbto;
        Msg = r.xMotivo;
    }

    protNFe.Assign(r.protNFe);
    protNFe.Versao = AtributoDaRaiz(r.XMLprotNFe, "versao");

    if (r.procEventoNFe && !r.procEventoNFe->empty()) {
        // Ownership moves to the member, so r.procEventoNFe must not be used after this; the raw
        // event text is cut from resposta further down instead.
        procEventoNFe = std::move(r.procEventoNFe);
        for (TRetEventoNFeCollectionItem& item : *procEventoNFe) {
            for (TRetInfEventoCollectionItem& ret : item.RetEventoNFe.retEvento) {
                const TRetInfEvento& e = ret.RetInfEvento;
                // Other events, such as a correction letter, stay in the collection without
                // touching the protocol. When several cancellations are listed, the last one wins.
                if (e.tpEvento != teCancelamento && e.tpEvento != teCancSubst)
                    continue;
                cancelado = true;
                Protocolo = e.nProt;
                DhRecbto = e.dhRegEvento;
                Msg = e.xMotivo;
            }
        }
    }

    if (!cancelado && !protNFe.nProt.empty()) {
        Protocolo = protNFe.nProt;
        DhRecbto = protNFe.dhRecbto;
        Msg = protNFe.xMotivo;
    }

    // Any other status ends here with false. The fields filled above keep the answer's values, but
    // no document is changed and no file is written.
    if (!CStatProcessado(cStat) && !CStatCancelado(cStat))
        return false;

    // The events are taken as raw text, from the first one up to the end of the answer element, so
    // their signed content is not rewritten. Without that closing tag the rest of the text is
    // taken.
    const std::size_t inicioEventos = resposta.find("<procEventoNFe");
    std::string eventos;
    if (inicioEventos != std::string::npos) {
        const std::size_t fim = resposta.find("</retConsSitNFe", inicioEventos);
        eventos = resposta.substr(inicioEventos, fim == std::string::npos ? std::string::npos : fim - inicioEventos);
    }
    const TArquivosConfNFe& arquivos = ConfiguracoesNFe->Arquivos();

    if (NotasFiscais.Count() > 0) {
        INotaFiscal* nota = NotaDaChave(NotasFiscais, nfeChave_);
        // A set that lacks this key is not an error: the query succeeded, but there is no document
        // to update and nothing is saved.
        if (!nota)
            return true;
        const bool atualizarCancelado = ConfiguracoesNFe->Geral().AtualizarXMLCancelado;
        // Decides whether the document takes a new protocol. For a cancelled one with
        // AtualizarXMLCancelado off, the second test turns this false, yet an authorisation
        // protocol with a processed status turns it true again. The document then takes that
        // authorisation through the else branch below, not the cancellation data.
        bool atualizar = !r.XMLprotNFe.empty();
        if (CStatCancelado(cStat) && !atualizarCancelado)
            atualizar = false;
        if (!atualizar && CStatProcessado(protNFe.cStat))
            atualizar = true;

        // The digests are compared only for a document that has been signed; an unsigned one has
        // no value to compare.
        if (!nota->NFe().Signature.DigestValue.empty())
            ConferirDigest(*nota, protNFe.digVal);

        TProcNFe& proc = nota->NFe().procNFe;
        // Set even when atualizar is false, so the document in memory carries the status of this
        // answer.
        proc.cStat = cStat;
        if (atualizar) {
            if (CStatCancelado(cStat) && atualizarCancelado) {
                // With the option on, the protocol fields take the cancellation's number and date,
                // chosen above, and the XML is written anew from the fields.
                proc.tpAmb = TpAmb;
                proc.verAplic = verAplic;
                proc.chNFe = r.chNFe;
                proc.dhRecbto = DhRecbto;
                proc.nProt = Protocolo;
                proc.digVal = protNFe.digVal;
                proc.cStat = cStat;
                proc.xMotivo = XMotivo;
                proc.Versao = protNFe.Versao;
                nota->GerarXML();
            } else {
                proc.CopiarProtocolo(protNFe);
                proc.Versao = protNFe.Versao;
                // The protocol goes into the file as SEFAZ sent it.
                const std::string documento =
                    nota->XMLOriginal().empty() ? nota->ObterXMLAssinado() : nota->XMLOriginal();
                // An answer whose protNFe has no versao attribute falls back to the version of the
                // service.
                DefinirNFeProc(*nota, documento, r.XMLprotNFe, protNFe.Versao.empty() ? VersaoServico : protNFe.Versao);
            }
        }

        NFeDFe.clear();
        // Built only when events came back. An empty NFeDFe is also what keeps the history file
        // from being written below.
        if (!eventos.empty())
            NFeDFe = std::string(TDFeSSLXmlSignClass::DeclaracaoXMLUtf8) + "<NFeDFe><procNFe versao=\"" + versao +
                     "\">" + ConteudoNFeProc(nota->XMLOriginal()) + "</procNFe><procEventoNFe versao=\"" + versao +
                     "\">" + eventos + "</procEventoNFe></NFeDFe>";

        if (arquivos.Salvar && atualizar) {
            TNFe& nfe = nota->NFe();
            TArquivosConfNFe& confArquivos = ConfiguracoesNFe->Arquivos();
            // The folder follows the emission date when EmissaoPathNFe is set, otherwise the
            // current date. The history file goes there.
            const std::string pasta =
                confArquivos.MontaPathNFe(nfe.emit.CNPJCPF, nfe.emit.IE, nfe.ide.mod,
                                          confArquivos.EmissaoPathNFe ? nfe.ide.dEmi : DateTime::Now());
            if (!NFeDFe.empty())
                DFeOwner->GravarArquivoXML(nfeChave_ + "-NFeDFe.xml", NFeDFe, pasta);
            SalvarDocumento(*nota);
            if (ExtrairEventos)
                SalvarEventos(eventos);
        }
    } else if (ExtrairEventos && arquivos.Salvar && !eventos.empty()) {
        // With no documents loaded there is nothing to update, but the events can still be saved
        // on request.
        SalvarEventos(eventos);
    }
    return true;
}

void TNFeConsulta::SalvarEventos(std::string eventos) {
    const std::string fecha = "</procEventoNFe>";
    // eventos is a copy that shrinks by one element per pass. The loop ends when it is empty or
    // when no complete element is left, so a truncated last event is dropped.
    while (!eventos.empty()) {
        const std::size_t inicio = eventos.find("<procEventoNFe");
        const std::size_t fim = eventos.find(fecha, inicio == std::string::npos ? 0 : inicio);
        if (inicio == std::string::npos || fim == std::string::npos)
            break;
        const std::string evento = eventos.substr(inicio, fim + fecha.size() - inicio);
        eventos = eventos.substr(fim + fecha.size());

        const std::size_t abre = evento.find('>');
        // The original start tag is dropped and written again with the answer's version and the
        // namespace, because an event cut out of the answer may have relied on a declaration on an
        // outer element.
        const std::string conteudo = evento.substr(abre + 1, evento.size() - fecha.size() - abre - 1);
        const std::string texto =
            "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + kNameSpaceNFe + "\">" + conteudo + "</procEventoNFe>";
        std::string nome;
        const std::size_t id = texto.find("Id=");
        // Skips Id, the equals sign, the quote and the letters "ID", 6 characters in all, then
        // takes 52 digits: 6 of event code, 44 of key and 2 of sequence. The length test keeps
        // substr within the text; otherwise the current time names the file.
        if (id != std::string::npos && id + 6 + 52 <= texto.size())
            nome = texto.substr(id + 6, 52);
        else
            nome = DateTime::Now().Format("yyyymmddhhnnss");

        TLeitor leitor;
        leitor.Arquivo = evento;
        // The event is set as the current group because the LeCampo calls below read from the
        // group, not from a fresh extraction.
        leitor.SetGrupo(evento);
        bool ok = false;
        const TpcnTpEvento tipo = StrToTpEventoNFe(ok, leitor.LeCampo(tcStr, "tpEvento").AsString());
        const std::string cnpj = leitor.LeCampo(tcStr, "CNPJ").AsString();
        const std::string pasta = ConfiguracoesNFe->Arquivos().GetPathEvento(tipo, cnpj, "", DateTime());
        DFeOwner->GravarArquivoXML(nome + "-procEventoNFe.xml", texto, pasta);
    }
}

std::string TNFeConsulta::MontarMensagemLog() {
    std::string m = Format("Versão Layout: %s \r\n", versao.c_str()) +
                    Format("Identificador: %s \r\n", nfeChave_.c_str()) +
                    Format("Ambiente: %s \r\n", TipoAmbienteToStr(TpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", verAplic.c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", cStat), cStat);
    return m + Format("Status Descrição: %s \r\n", XMotivo.c_str()) +
           Format("UF: %s \r\n", CodigoUFparaUF(cUF).c_str()) + Format("Chave Acesso: %s \r\n", nfeChave_.c_str()) +
           Format("Recebimento: %s \r\n", DhRecbto.Format("dd/mm/yyyy hh:nn:ss").c_str()) +
           Format("Protocolo: %s \r\n", Protocolo.c_str()) + Format("Digest Value: %s \r\n", protNFe.digVal.c_str());
}

}  // namespace pdv
