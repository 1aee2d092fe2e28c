/*
 * Lets the synchronisation work on one stored document at a time through the component's document
 * set. Loading puts the file's document there and remembers its path; re-keying, signing,
 * generating and saving then act on that first document, and without one they do nothing or return
 * an empty result. A situation query leaves its answer in the component, where the storing of
 * cancellations reads it, so that step has to follow the query directly. Voidings and the
 * finishing of pending operations are passed on to the events object and the verification built on
 * it.
 */
#include "fiscal/issuing/fiscalsinc.h"

#include "fiscal/codes/servicosschemas.h"
#include "fiscal/issuing/nfcevenda.h"
#include "fiscal/issuing/substituicaonfce.h"
#include "fiscal/issuing/webservices.h"
#include "platform/log.h"
#include "store/bancoloja.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <exception>

namespace pdv {

TFiscalSincNFCe::TFiscalSincNFCe(TVIRiNFe& nfe, TEventosNFCe& eventos, TSQLCupom& cupom, TFiscalLoja& dm)
    : nfe_(nfe), eventos_(eventos), verificacao_(eventos), cupom_(cupom), dm_(dm) {}

// Only the set-up decides the result: when it fails nothing else runs, and when it succeeds the
// outcomes of the two recovery steps are logged without changing it. RecuperaEventos goes first
// because it stores the rows missing for event files already on disk, which the finishing of
// pending operations then finds.
Status TFiscalSincNFCe::InicializaNFCe() {
    if (!Inicializa)
        return Status::Failure("Inicialização não configurada");
    const Status s = Inicializa();
    if (s.ok()) {
        const Status recuperado = eventos_.RecuperaEventos();
        GravaLog("RecuperaEventos() = " + recuperado.text());
        const Status concluidos = ConcluiOperacoesInacabadas();
        GravaLog("ConcluiOperacoesInacabadas() = " + concluidos.text());
    }
    return s;
}

Status TFiscalSincNFCe::EmitirNFCe(const std::string& arquivo) {
    if (!Emite)
        return Status::Failure("Emissão não configurada");
    return Emite(arquivo);
}

// The sale is read from the store only when the record holds another number, and a failed load
// ends the call before any voiding is attempted. operador goes to the log alone; the voiding gets
// the code from Autorizador, or 0 when that function is not set.
Status TFiscalSincNFCe::InutilizarNFCe(std::int32_t numCupom, std::int32_t justificativa, const std::string& operador) {
    GravaLog("InutilizarNFCe(" + std::to_string(numCupom) + ") por " + operador);
    if (cupom_.num_cupom != numCupom) {
        const Status carga = cupom_.CarregaCupom(dm_.Comandos, numCupom);
        if (!carga.ok())
            return carga;
    }
    return eventos_.InutilizarNFCe(cupom_, justificativa, Autorizador ? Autorizador() : 0);
}

Status TFiscalSincNFCe::LiquidaSubstituicoes() {
    TLiquidacaoSubstituicoes liquidacao(nfe_, eventos_, dm_);
    return liquidacao.Liquida();
}

std::string TFiscalSincNFCe::ChaveInutilizacao(std::int32_t numCupom, const DateTime& data) {
    return eventos_.ChaveInutilizacao(numCupom, data);
}

std::string TFiscalSincNFCe::PathNFe() { return nfe_.Configuracoes().Arquivos().PathNFe; }

// The pointer refers to an item of the component's set, so it must not be kept across a load,
// which clears the set. Callers have to handle null, the answer for an empty set.
NotaFiscal* TFiscalSincNFCe::Documento() {
    TNotasFiscais& notas = nfe_.NotasFiscais();
    return notas.Count() > 0 ? &notas[0] : nullptr;
}

bool TFiscalSincNFCe::CarregarArquivoXML(const std::string& arquivo) {
    TNotasFiscais& notas = nfe_.NotasFiscais();
    notas.Clear();
    // Remembered before the reading, since GravarXML writes back to this path whatever key the
    // document has by then.
    arquivo_ = arquivo;
    try {
        return notas.CarregarArquivoXML(arquivo) && notas.Count() > 0;
    } catch (const std::exception& e) {
        GravaLog(std::string("CarregarArquivoXML: ") + e.what());
        // A reading that broke off may have left a partial document; clearing makes Documento
        // answer null.
        notas.Clear();
        return false;
    }
}

std::string TFiscalSincNFCe::ChaveDocumento() {
    NotaFiscal* nota = Documento();
    return nota ? nota->ObterChaveNumerica() : std::string();
}

void TFiscalSincNFCe::DefineCodigo(std::int32_t cNF, bool contingencia) {
    if (NotaFiscal* nota = Documento()) {
        nota->NFe().ide.cNF = cNF;
        // Signed again under the new key, it carries what its emission type
        // requires (an off-line one: the contingency's start and reason).
        DefineTipoEmissao(nota->NFe().ide, contingencia ? teOffLine : teNormal);
    }
}

std::string TFiscalSincNFCe::QRCode() {
    NotaFiscal* nota = Documento();
    return nota ? nota->NFe().infNFeSupl.qrCode : std::string();
}

void TFiscalSincNFCe::Assinar() {
    if (NotaFiscal* nota = Documento())
        nota->Assinar();
}

std::string TFiscalSincNFCe::GerarXML() {
    NotaFiscal* nota = Documento();
    if (!nota)
        return {};
    // The text is rebuilt from the document's fields first, so changes made since the loading are
    // in what is returned.
    nota->GerarXML();
    return nota->XMLOriginal();
}

bool TFiscalSincNFCe::GravarXML() {
    NotaFiscal* nota = Documento();
    if (!nota)
        return false;
    try {
        // Signing under a new key renames the document; the file it came
        // from is the one the caller reads again.
        return nota->GravarXML(arquivo_);
    } catch (const std::exception& e) {
        GravaLog(std::string("GravarXML: ") + e.what());
        return false;
    }
}

double TFiscalSincNFCe::VersaoDocumento() {
    NotaFiscal* nota = Documento();
    return nota ? nota->NFe().infNFe.Versao : 0.0;
}

// A version that does not map to a known one leaves both the component's configuration and texto
// as they were.
bool TFiscalSincNFCe::ConfiguraVersao(double versao, std::string& texto) {
    bool ok = false;
    const TpcnVersaoDF v = DblToVersaoDF(ok, versao);
    if (!ok)
        return false;
    nfe_.Configuracoes().Geral().VersaoDF = v;
    texto = VersaoDFToStr(v);
    return true;
}

bool TFiscalSincNFCe::Consultar(TConsultaSefaz& resposta) {
    if (!Documento())
        return false;
    // The digest check stays on: with it off, SEFAZ's protocol would be
    // attached to (and saved over) a local document SEFAZ never authorised.
    // A document re-keyed here and signed again is the same one SEFAZ holds
    // only when its digest is SEFAZ's.
    const TSituacaoChave s = nfe_.ConsultaSituacao(ChaveDocumento());
    if (!s.falha.empty())
        GravaLog("Consultar: " + s.falha);
    // Without an answer resposta is left untouched; a rejection by SEFAZ is still an answer and is
    // reported through its cStat with true.
    if (!s.Respondida())
        return false;
    const TNFeConsulta& consulta = nfe_.WebServices().Consulta;
    resposta.cStat = consulta.cStat;
    resposta.xMotivo = consulta.XMotivo;
    resposta.xml = consulta.RetWS.empty() ? consulta.RetornoWS : consulta.RetWS;
    resposta.versao = consulta.versao;
    resposta.nProt = consulta.Protocolo;
    resposta.digestDifere = s.digestDifere;
    return true;
}

// Works on the events of the component's last situation query, so another query in between would
// change what is stored. numCupom is only logged: the sale is found by the key in each event. The
// reason is passed as 0.
Status TFiscalSincNFCe::ArmazenaCancelamento(std::int32_t numCupom) {
    GravaLog("ArmazenaCancelamento(" + std::to_string(numCupom) + ")");
    return eventos_.ArmazenaCancelamentosDaConsulta(nfe_.WebServices().Consulta, 0, Autorizador ? Autorizador() : 0);
}

Status TFiscalSincNFCe::ConcluiOperacoesInacabadas() { return verificacao_.ConcluiOperacoesEArquivosFaltantes(); }

}  // namespace pdv
