/*
 * Sends a batch of invoices to SEFAZ and brings the resulting protocols back onto the notes. A
 * synchronous send finds its protocol in the same answer; an asynchronous one gets only a receipt
 * number, with which the receipt query is repeated while the batch is in process, and each
 * protocol is then matched to its note by access key. The services share the caller's note list by
 * reference and change the notes in it. VersaoDF is taken from those notes before the base
 * initialisation, since the choice of layout, service name and header depends on it.
 */
#include "fiscal/sefaz/nferecepcao.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/nfe/procnfe.h"
#include "fiscal/sefaz/dfesslxmlsign.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/digest.h"
#include "platform/strutils.h"

#include <zlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

std::string DataHoraLog(DateTime d) { return d.Format("dd/mm/yyyy hh:nn:ss"); }
std::string DataHoraOuVazio(DateTime d) { return d.IsZero() ? std::string() : DataHoraLog(d); }

// Compresses in a single deflate call, which works because the output buffer is sized beforehand
// for the worst case.
std::string Gzip(const std::string& dados) {
    z_stream z{};
    // 15 is zlib's largest window and the added 16 asks for a gzip header and trailer instead of
    // the zlib ones.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip indisponível");
    std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    const int r = deflate(&z, Z_FINISH);
    saida.resize(z.total_out);
    // The zlib state is released before the result is tested, so the failure path frees it too.
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        throw std::runtime_error("falha ao compactar o lote");
    return saida;
}

// Every occurrence of de (without regard to case) replaced by para; false
// when there was none.
bool TrocarSemCaixa(std::string& texto, const std::string& de, const std::string& para) {
    // The search runs on a lower-case copy while the pieces are cut from the original, so
    // LowerCase must keep every position. In "<RetEnviNFe/>" the match is at 1 and has 10
    // characters: "<" is copied, the new name is added, inicio becomes 11 and the tail "/>"
    // follows. The text sought must not be empty, or inicio would never advance.
    const std::string minusculo = LowerCase(texto);
    const std::string alvo = LowerCase(de);
    std::string saida;
    std::size_t inicio = 0, p = 0;
    bool trocou = false;
    while ((p = minusculo.find(alvo, inicio)) != std::string::npos) {
        saida.append(texto, inicio, p - inicio).append(para);
        inicio = p + alvo.size();
        trocou = true;
    }
    if (trocou)
        texto = saida + texto.substr(inicio);
    return trocou;
}

void EsperarMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// ---- TNFeRecepcao ----

TNFeRecepcao::TNFeRecepcao(TVIRiDFe* owner, INotasFiscais& notasFiscais)
    : TNFeServicoDocumentos(owner), NotasFiscais(notasFiscais) {
    Inicializar();
}

// Resets the results of the previous send; Lote, Sincrono and Zipado are the caller's choices and
// are not touched here.
void TNFeRecepcao::Limpar() {
    TNFeWebService::Limpar();
    Status = stNFeRecepcao;
    Layout = LayNfeRecepcao;
    ArqEnv = "env-lot";
    ArqResp = "rec";
    versao.clear();
    verAplic.clear();
    xMotivo.clear();
    Recibo.clear();
    Protocolo.clear();
    cStat = 0;
    dhRecbto = DateTime();
    TMed = 0;
    if (Configuracoes) {
        tpAmb = Configuracoes->WebServices().Ambiente;
        cUF = Configuracoes->WebServices().UFCodigo();
    }
    // New readers replace the old ones, so nothing parsed from an earlier answer can be taken for
    // the next one's.
    NFeRetornoSincrono = std::make_unique<TRetConsSitNFe>();
    NFeRetorno = std::make_unique<TretEnvNFe>();
}

void TNFeRecepcao::InicializarServico() {
    // A batch refused earlier leaves this flag set; without the reset the next, valid one would
    // stop at the test further down.
    Interrompido = false;
    const int quantidade = NotasFiscais.Count();
    std::string excesso;
    if (ConfiguracoesNFe->Geral().ModeloDF() == moNFCe) {
        // NFC-e is forced to synchronous whatever the caller chose, and then a batch of 2 is
        // already too large. Other batches pass with 50 notes and are refused with 51.
        Sincrono = true;
        if (quantidade > 1)
            excesso = "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: " +
                      std::to_string(quantidade);
    } else if (quantidade > 50) {
        excesso = "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                  std::to_string(quantidade);
    }
    if (!excesso.empty()) {
        // An oversized batch is never sent, also when the log hook takes
        // the message.
        Msg = excesso;
        Interrompido = true;
        LancarErro(excesso);
        return;
    }
    // The version must be known before the base initialisation, because DefinirURL and
    // DefinirServicoEAction choose by it.
    VersaoDF = VersaoDoLote(NotasFiscais);
    TNFeWebService::InicializarServico();
    if (Interrompido)
        return;
    // From layout 4.00 on the header is emptied explicitly, so one set by an earlier run with an
    // older version is not carried over.
    ElementoCabecalho = VersaoDF < ve400 ? CabecalhoSalvo() : std::string();
}

void TNFeRecepcao::DefinirURL() {
    TpcnModeloDF modelo = moNFe;
    int uf = 0;
    ModeloEUFDoLote(NotasFiscais, modelo, uf);
    tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
    // The layout chosen here also decides the service name in DefinirServicoEAction and takes part
    // in the indSinc choice, so this method has to run before those.
    Layout = UsaLayoutAutorizacao(VersaoDF, modelo, uf) ? LayNfeAutorizacao : LayNfeRecepcao;
    DefinirURLDoServico(modelo, uf, tpAmb, Layout, VersaoDF);
}

void TNFeRecepcao::DefinirServicoEAction() {
    const std::string ns = MontaNameSpaceServico();
    if (Layout == LayNfeRecepcao) {
        Servico = ns + "NfeRecepcao2";
        SoapAction = Servico;
    } else if (VersaoDF < ve400) {
        Servico = ns + "NfeAutorizacao";
        SoapAction = Servico;
    } else {
        if (Servico.empty())
            Servico = ns + "NFeAutorizacao4";
        if (SoapAction.empty())
            SoapAction = Servico + "/nfeAutorizacaoLote";
    }
    if (Zipado) {
        // The suffix is appended, so the action must be complete by now. The default 4.00 action
        // becomes "NFeAutorizacao4/nfeAutorizacaoLoteZIP" and the older one
        // "NfeAutorizacaoLoteZip"; Servico keeps its name in both cases.
        SoapAction += VersaoDF < ve400 ? "LoteZip" : "ZIP";
        ElementoCorpo = "nfeDadosMsgZip";
    } else {
        ElementoCorpo = "nfeDadosMsg";
    }
}

void TNFeRecepcao::DefinirDadosMsg() {
    std::string indSinc;
    if (Layout == LayNfeAutorizacao || ConfiguracoesNFe->Geral().ModeloDF() == moNFCe || VersaoDF >= ve310)
        indSinc = std::string("<indSinc>") + (Sincrono ? "1" : "0") + "</indSinc>";
    std::string documentos;
    for (int i = 0; i < NotasFiscais.Count(); ++i)
        documentos += ExtrairElementoNFe(NotasFiscais.GetItem(i).ObterXMLAssinado());
    DadosMsg = std::string("<enviNFe xmlns=\"") + kNameSpaceNFe + "\" versao=\"" + VersaoServico + "\"><idLote>" +
               Lote + "</idLote>" + indSinc + documentos + "</enviNFe>";
    // Compression comes last, over the whole batch with its already signed notes. The XML
    // declaration is added only here, inside the compressed text.
    if (Zipado)
        DadosMsg = Base64Encode(Gzip(TDFeSSLXmlSignClass::DeclaracaoXMLUtf8 + DadosMsg));
    // The limit applies to the text as it will be sent: for a zipped batch that is the Base64
    // form, which takes 4 characters for every 3 compressed bytes.
    if (DadosMsg.size() > kTamanhoMaximoDadosMsg) {
        const std::string texto =
            "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " + std::to_string(DadosMsg.size() / 1024) +
            " Kbytes";
        // Never sent: SEFAZ refuses it anyway.
        Msg = texto;
        Interrompido = true;
        LancarErro(texto);
        return;
    }
    // An old receipt must not survive into a new send: in synchronous mode MontarPrefixoArquivo
    // would name the files after it.
    Recibo.clear();
}

// Decides which of the two answer forms is expected; reading, file naming and logging all rely on
// it and so stay in step. Sincrono alone is not enough: an NF-e below layout 3.10 counts as
// asynchronous even with the flag set.
bool TNFeRecepcao::Assincrono() const {
    return !Sincrono || (ConfiguracoesNFe->Geral().ModeloDF() == moNFe && VersaoDF < ve310);
}

bool TNFeRecepcao::TratarResposta() {
    RetWS =
        ExtrairElemento(RetornoWS, {"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult",
                                    "nfeResultMsg", "nfeResultMsgZip", "nfeRecepcaoLote2Result"});
    VerificarSemResposta();
    if (Assincrono()) {
        LerResposta(*NFeRetorno, "retEnviNFe");
        versao = NFeRetorno->versao;
        tpAmb = NFeRetorno->tpAmb;
        verAplic = NFeRetorno->verAplic;
        cStat = NFeRetorno->cStat;
        xMotivo = NFeRetorno->xMotivo;
        cUF = NFeRetorno->cUF;
        dhRecbto = NFeRetorno->infRec.dhRecbto;
        TMed = NFeRetorno->infRec.tMed;
        Recibo = Trim(NFeRetorno->infRec.nRec);
        Msg = xMotivo;
        // 103 is the only success here: the batch was received and Recibo is what the receipt
        // query needs. No note has a protocol yet.
        return cStat == 103;
    }

    // Read as a protocol query's answer, but only when it is the
    // authorisation's own: another service's document (a query's, say,
    // with a protocol in it) never gives the note a protocol.
    ArvoreDaResposta({"retEnviNFe", "retConsReciNFe"});
    // The root element is renamed in a copy so that the protocol query's reader accepts it; RetWS
    // keeps the answer as received.
    std::string texto = RetWS;
    if (!TrocarSemCaixa(texto, "retEnviNFe", "retConsSitNFe"))
        TrocarSemCaixa(texto, "retConsReciNFe", "retConsSitNFe");
    TRetConsSitNFe& r = *NFeRetornoSincrono;
    r.Leitor.Arquivo = texto;
    if (!r.LerXml())
        RespostaIlegivel("retEnviNFe ausente ou inválido");
    versao = r.versao;
    tpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cUF = r.cUF;
    dhRecbto = r.dhRecbto;
    Recibo = Trim(r.nRec);
    // The protocol's own status and reason take precedence over the batch's. A batch status of 104
    // with a protocol status of 100 gives 100; an answer without a protocol keeps the batch's
    // status.
    cStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
    xMotivo = !r.protNFe.xMotivo.empty() ? r.protNFe.xMotivo : r.xMotivo;
    Msg = xMotivo;
    // 104 only says that the batch was processed; the note may still have been rejected, hence the
    // second test on the protocol.
    const bool autorizado = r.cStat == 104 && CStatProcessado(r.protNFe.cStat);
    if (!autorizado)
        return false;
    Protocolo = r.protNFe.nProt;
    INotaFiscal* nota = NotaDaChave(NotasFiscais, r.protNFe.chNFe);
    if (nota) {
        // The digest is compared with the note's before any field of the protocol is copied to it.
        ConferirDigest(*nota, r.protNFe.digVal);
        TProcNFe& p = nota->NFe().procNFe;
        p.CopiarProtocolo(r.protNFe);
        // These two come from the answer's envelope and are set after CopiarProtocolo so that they
        // prevail over what it copied.
        p.tpAmb = r.tpAmb;
        p.verAplic = r.verAplic;
        AplicarNFeProc(*nota, r.XMLprotNFe);
    }
    return true;
}

// Besides giving the prefix, this sets ArqResp for synchronous answers, so the response file's
// name is settled only after the call: "pro-rec" when a receipt came back, "pro-lot" when not.
std::string TNFeRecepcao::MontarPrefixoArquivo() {
    if (Assincrono())
        return Trim(Lote);
    if (!Recibo.empty()) {
        ArqResp = "pro-rec";
        return Trim(Recibo);
    }
    ArqResp = "pro-lot";
    return Lote;
}

std::string TNFeRecepcao::MontarMensagemLog() {
    if (Assincrono()) {
        std::string m = Format("Versão Layout: %s \r\n", versao.c_str()) +
                        Format("Ambiente: %s \r\n", TipoAmbienteToStr(tpAmb).c_str()) +
                        Format("Versão Aplicativo: %s \r\n", verAplic.c_str());
        AnotaStatus(m, Format("Status Código: %d \r\n", cStat), cStat);
        return m + Format("Status Descrição: %s \r\n", xMotivo.c_str()) +
               Format("UF: %s \n", CodigoUFparaUF(cUF).c_str()) +
               Format("Recibo: %s \r\n", NFeRetorno->infRec.nRec.c_str()) +
               Format("Recebimento: %s \r\n", DataHoraOuVazio(dhRecbto).c_str()) + Format("Tempo Médio: %d \r\n", TMed);
    }
    const TRetConsSitNFe& r = *NFeRetornoSincrono;
    std::string m = Format("Versão Layout: %s \r\n", r.versao.c_str()) +
                    Format("Ambiente: %s \r\n", TipoAmbienteToStr(r.tpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", r.verAplic.c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", r.protNFe.cStat), r.protNFe.cStat);
    return m + Format("Status Descrição: %s \r\n", r.protNFe.xMotivo.c_str()) +
           Format("UF: %s \n", CodigoUFparaUF(r.cUF).c_str()) +
           Format("dhRecbto: %s \n", DataHoraLog(r.dhRecbto).c_str()) + Format("chNFe: %s \r\n", r.chNFe.c_str());
}

// ---- the receipt queries ----

namespace {

const std::vector<std::string> kResultadosRecibo = {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult",
                                                    "nfeResultMsg", "nfeRetRecepcao2Result"};

}  // namespace

// Inicializar is left to the derived constructors, since from here their Limpar overrides could
// not be reached.
TNFeConsultaRecibo::TNFeConsultaRecibo(TVIRiDFe* owner, INotasFiscais& notasFiscais)
    : TNFeServicoDocumentos(owner), NotasFiscais(notasFiscais) {}

void TNFeConsultaRecibo::Limpar() {
    TNFeWebService::Limpar();
    Layout = LayNfeRetRecepcao;
    ArqEnv = "ped-rec";
    ArqResp = "pro-rec";
    versao.clear();
    verAplic.clear();
    xMotivo.clear();
    xMsg.clear();
    cStat = 0;
    cMsg = 0;
    if (Configuracoes) {
        tpAmb = Configuracoes->WebServices().Ambiente;
        cUF = Configuracoes->WebServices().UFCodigo();
    }
    NFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}

void TNFeConsultaRecibo::InicializarServico() {
    VersaoDF = VersaoDoLote(NotasFiscais);
    TNFeWebService::InicializarServico();
    if (Interrompido)
        return;
    ElementoCabecalho = VersaoDF < ve400 ? CabecalhoSalvo() : std::string();
}

void TNFeConsultaRecibo::DefinirURL() {
    TpcnModeloDF modelo = moNFe;
    int uf = 0;
    ModeloEUFDoLote(NotasFiscais, modelo, uf);
    tpAmb = ConfiguracoesNFe->WebServices().Ambiente;
    // The query must follow the same rule as the send: a batch delivered to the authorisation
    // service is asked for at its matching return service.
    Layout = UsaLayoutAutorizacao(VersaoDF, modelo, uf) ? LayNfeRetAutorizacao : LayNfeRetRecepcao;
    DefinirURLDoServico(modelo, uf, tpAmb, Layout, VersaoDF);
}

void TNFeConsultaRecibo::DefinirServicoEAction() {
    const std::string ns = MontaNameSpaceServico();
    if (Layout == LayNfeRetRecepcao) {
        Servico = ns + "NfeRetRecepcao2";
        SoapAction = Servico;
    } else if (VersaoDF < ve400) {
        Servico = ns + "NfeRetAutorizacao";
        SoapAction = Servico;
    } else {
        if (Servico.empty())
            Servico = ns + "NFeRetAutorizacao4";
        if (SoapAction.empty())
            SoapAction = Servico + "/nfeRetAutorizacaoLote";
    }
}

void TNFeConsultaRecibo::DefinirDadosMsg() {
    TConsReciDFe cons(VersaoServico, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "NFe");
    AjustarOpcoesGerador(cons.Gerador);
    // tpAmb was refreshed from the configuration in DefinirURL, which undoes the value that a
    // previous answer put there. Recibo must have been set beforehand.
    cons.tpAmb = tpAmb;
    cons.nRec = Recibo;
    cons.GerarXML();
    DadosMsg = cons.Gerador.ArquivoFormatoXML;
}

// Reads the answer and returns its batch status, leaving each derived class to decide what counts
// as true.
int TNFeConsultaRecibo::LerRetorno() {
    RetWS = ExtrairElemento(RetornoWS, kResultadosRecibo);
    VerificarSemResposta();
    TRetConsReciDFe& r = *NFeRetorno;
    LerResposta(r, "retConsReciNFe");
    versao = r.versao;
    tpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    cUF = r.cUF;
    xMotivo = r.xMotivo;
    cMsg = r.cMsg;
    xMsg = r.xMsg;
    Msg = xMotivo;
    return cStat;
}

std::string TNFeConsultaRecibo::MontarMensagemLog() {
    const TRetConsReciDFe& r = *NFeRetorno;
    std::string m = Format("Versão Layout: %s \r\n", r.versao.c_str()) +
                    Format("Ambiente: %s \r\n", TipoAmbienteToStr(r.tpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", r.verAplic.c_str()) +
                    Format("Recibo: %s \r\n", r.nRec.c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", r.cStat), r.cStat);
    return m + Format("Status Descrição: %s \r\n", r.xMotivo.c_str()) +
           Format("UF: %s \r\n", CodigoUFparaUF(r.cUF).c_str());
}

// ---- TNFeRetRecepcao ----

TNFeRetRecepcao::TNFeRetRecepcao(TVIRiDFe* owner, INotasFiscais& notasFiscais)
    : TNFeConsultaRecibo(owner, notasFiscais) {
    // The wait is a replaceable function, so the pauses can be swapped for something other than a
    // real sleep.
    Aguardar = EsperarMs;
    Inicializar();
}

void TNFeRetRecepcao::Limpar() {
    // This has to come before the base reset, which replaces NFeRetorno and with it the list of
    // protocols to undo. On the first call, from the constructor, there is no answer yet.
    if (NFeRetorno) {
        // The protocols that the previous answer gave are asked anew.
        for (const TProtDFeCollectionItem& p : NFeRetorno->ProtDFe) {
            const std::string chave = SomenteDigitos(p.chDFe);
            for (int i = 0; i < NotasFiscais.Count(); ++i) {
                INotaFiscal& nota = NotasFiscais.GetItem(i);
                if (nota.ObterChaveNumerica() == chave)
                    nota.NFe().procNFe.LimparProtocolo(true);
            }
        }
    }
    TNFeConsultaRecibo::Limpar();
    Status = stNFeRetRecepcao;
}

// True means "still in process" (105), not success; ExecutarServico uses it as the condition to
// ask again.
bool TNFeRetRecepcao::TratarResposta() { return LerRetorno() == 105; }

std::string TNFeRetRecepcao::MontarPrefixoArquivo() { return Trim(Recibo); }

std::string TNFeRetRecepcao::MontarMensagemLog() {
    return TNFeConsultaRecibo::MontarMensagemLog() + Format("cMsg: %d \r\n", NFeRetorno->cMsg) +
           Format("xMsg: %s \r\n", NFeRetorno->xMsg.c_str());
}

bool TNFeRetRecepcao::ExecutarServico() {
    DFeOwner->SetStatus(stNFeRetRecepcao);
    // The destructor returns the component to idle on every way out, exceptions included.
    struct Ocioso {
        TVIRiDFe* dono;
        ~Ocioso() { dono->SetStatus(stIdle); }
    } ocioso{DFeOwner};
    const TWebServicesConf& ws = Configuracoes->WebServices();
    if (ws.AguardarConsultaRet > 0)
        Aguardar(ws.AguardarConsultaRet);
    // The pause between queries is never under one second: a setting of 200 gives 1000 ms, one of
    // 3000 stays 3000.
    const std::uint32_t intervalo = ws.IntervaloTentativas() > 1000 ? ws.IntervaloTentativas() : 1000;
    emRepeticao_ = true;
    bool processando = TNFeWebService::ExecutarServico();
    // The first query is not counted as a repetition, so Tentativas of 5 allows up to 6 queries in
    // all.
    for (int repeticoes = 0; processando && repeticoes < ws.Tentativas(); ++repeticoes) {
        Aguardar(intervalo);
        processando = TNFeWebService::ExecutarServico();
    }
    emRepeticao_ = false;
    // A batch still in process after the last repetition ends here too, with no protocol applied.
    if (cStat != 104)
        return false;
    return AplicarProtocolos();
}

// Works in two passes: the first copies the protocols to their notes, the second goes through the
// whole note list, so a note for which no protocol came is reported as well.
bool TNFeRetRecepcao::AplicarProtocolos() {
    TProtDFeCollection& protocolos = NFeRetorno->ProtDFe;
    if (!protocolos.empty()) {
        Msg = protocolos[0].xMotivo;
        xMotivo = Msg;
    }
    for (const TProtDFeCollectionItem& p : protocolos) {
        // A protocol whose key matches no note in the list is skipped without stopping the others.
        INotaFiscal* nota = NotaDaChave(NotasFiscais, p.chDFe);
        if (!nota)
            continue;
        ConferirDigest(*nota, p.digVal);
        TProcNFe& proc = nota->NFe().procNFe;
        // The fields are copied for rejected notes too, because the second pass takes their status
        // and reason from here; only a processed status goes on to AplicarNFeProc.
        proc.tpAmb = p.tpAmb;
        proc.verAplic = p.verAplic;
        proc.chNFe = p.chDFe;
        proc.dhRecbto = p.dhRecbto;
        proc.nProt = p.nProt;
        proc.digVal = p.digVal;
        proc.cStat = p.cStat;
        proc.xMotivo = p.xMotivo;
        proc.cMsg = p.cMsg;
        proc.xMsg = p.xMsg;
        if (CStatProcessado(p.cStat))
            AplicarNFeProc(*nota, p.XMLprotDFe);
    }
    bool algumaConfirmada = false;
    std::string naoConfirmadas;
    for (int i = 0; i < NotasFiscais.Count(); ++i) {
        INotaFiscal& nota = NotasFiscais.GetItem(i);
        if (nota.EstaConfirmada()) {
            algumaConfirmada = true;
            continue;
        }
        const TProcNFe& proc = nota.NFe().procNFe;
        // A rejected note 12 with status 999 and reason "Motivo" adds the line "12->999-Motivo".
        naoConfirmadas +=
            std::to_string(nota.NFe().ide.nNF) + "->" + std::to_string(proc.cStat) + "-" + proc.xMotivo + "\r\n";
    }
    if (!naoConfirmadas.empty())
        Msg = "Nota(s) não confirmadas:\r\n" + naoConfirmadas;
    // From here on cStat is the first protocol's status instead of the batch's 104, so it must
    // stay after the test in ExecutarServico.
    if (!protocolos.empty()) {
        ChaveNFe = protocolos[0].chDFe;
        Protocolo = protocolos[0].nProt;
        cStat = protocolos[0].cStat;
    }
    // One confirmed note is enough for true; the notes left out are named in Msg.
    return algumaConfirmada;
}

// ---- TNFeRecibo ----

TNFeRecibo::TNFeRecibo(TVIRiDFe* owner, INotasFiscais& notasFiscais) : TNFeConsultaRecibo(owner, notasFiscais) {
    Inicializar();
}

void TNFeRecibo::Limpar() {
    TNFeConsultaRecibo::Limpar();
    Status = stNFeRecibo;
}

// Here true means the batch is finished (104), the opposite sense of TNFeRetRecepcao's result. The
// protocols stay in NFeRetorno and are not copied to the notes by this method.
bool TNFeRecibo::TratarResposta() { return LerRetorno() == 104; }

}  // namespace pdv
