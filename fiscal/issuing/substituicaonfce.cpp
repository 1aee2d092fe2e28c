/*
 * Settles each NFC-e number replaced by another document, so that one sale does not stay
 * authorised under two keys. A substitution is first looked up in the station's own records, then
 * SEFAZ is asked about the original key, and its status decides between storing a cancellation,
 * voiding the number and sending a cancellation event. The result is marked through
 * LiquidaSubstituicao as S (by substitution), C (ordinary cancellation), I (voided) or F (fiscal
 * pendency). Answers are read from the component's shared WebServices objects, so each must be
 * used before the next request replaces it.
 */
#include "fiscal/issuing/substituicaonfce.h"

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/reteventonfe.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <exception>

namespace pdv {

namespace {

// These are statuses of a document, as a query returns them; Registrado below judges the result of
// sending an event. 155 belongs to both sets.
bool Autorizada(int cStat) { return cStat == 100 || cStat == 150; }
bool Cancelada(int cStat) { return cStat == 101 || cStat == 151 || cStat == 155; }
// SEFAZ does not know the key.
constexpr int kNaoConsta = 217;
// The key already has this event, so the code leads to a new query of the key and not to a
// refusal.
constexpr int kDuplicidadeEvento = 573;

}  // namespace

namespace {

// One cancellation event of the key: by substitution when substituta names
// the substitute, otherwise the ordinary one.
int EnviaCancelamento(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo, const std::string& xJust,
                      const std::string& substituta, const std::string& verAplic, std::int64_t lote,
                      std::string& xMotivo, std::string& nProt) {
    const TpcnTpEvento tipo = substituta.empty() ? teCancelamento : teCancSubst;
    int cStat = 0;
    xMotivo.clear();
    nProt.clear();
    try {
        nfe.NotasFiscais().Clear();
        TInfEvento& evento = NovoEventoDaNota(nfe, chave, tipo, protocolo);
        evento.detEvento->xJust = xJust;
        // The substitution event names its author, the issuing application and the substitute's
        // key; the ordinary one goes without these three fields.
        if (tipo == teCancSubst) {
            evento.detEvento->cOrgaoAutor = evento.cOrgao;
            evento.detEvento->verAplic = verAplic;
            evento.detEvento->chNFeRef = substituta;
        }
        TNFeEnvEvento& envio = nfe.WebServices().EnvEvento;
        envio.cStat = 0;
        const bool registrado = nfe.EnviarEvento(lote);
        // The result is read even when EnviarEvento returns false, so a refusal's code and reason
        // reach the caller; the protocol is taken only from a registered event. With no result in
        // the answer cStat stays 0, which callers treat as SEFAZ not answering.
        if (envio.EventoRetorno && envio.EventoRetorno->retEvento.Count() > 0) {
            const TRetInfEvento& r = envio.EventoRetorno->retEvento[0].RetInfEvento;
            cStat = r.cStat;
            xMotivo = r.xMotivo;
            if (registrado)
                nProt = r.nProt;
        }
    } catch (const std::exception& e) {
        // An exception while sending leaves cStat at 0, so the caller reports Offline with this
        // text.
        xMotivo = e.what();
    }
    GravaLog(
        Format("Evento %s de %s: cStat = %d %s", TpEventoToStr(tipo).c_str(), chave.c_str(), cStat, xMotivo.c_str()));
    return cStat;
}

bool Registrado(int cStat) { return cStat == 135 || cStat == 155; }

}  // namespace

// substituta must not be empty: an empty one would make EnviaCancelamento send the ordinary
// cancellation.
int EnviaCancelamentoPorSubstituicao(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo,
                                     const std::string& substituta, const std::string& verAplic, std::int64_t lote,
                                     std::string& xMotivo, std::string& nProt) {
    return EnviaCancelamento(nfe, chave, protocolo, "NFC-e emitida em contingencia off-line", substituta, verAplic,
                             lote, xMotivo, nProt);
}

// The empty substitute is what selects the ordinary event.
int EnviaCancelamentoDaChave(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo,
                             const std::string& xJust, std::int64_t lote, std::string& xMotivo, std::string& nProt) {
    return EnviaCancelamento(nfe, chave, protocolo, xJust, {}, {}, lote, xMotivo, nProt);
}

// Only builds the status, with the reason taken from s.motivo; marking the substitution is left to
// Pendencia.
Status PendenciaFiscal(const TSubstituicaoNFCe& s) {
    return Status::Refused(
        Format("Pendência fiscal: NFC-e %s segue autorizada na SEFAZ: %s", s.chaveOriginal.c_str(), s.motivo.c_str()));
}

// eventos has to run its queries on this same nfe, because Situacao calls eventos_ and then reads
// the answer from nfe_.
TLiquidacaoSubstituicoes::TLiquidacaoSubstituicoes(TVIRiNFe& nfe, IEventosSubstituicao& eventos, TFiscalLoja& dm)
    : nfe_(nfe), eventos_(eventos), dm_(dm) {}

// Returns the cStat left in Consulta. A failed query is only logged here, so callers recognise it
// by a result of 0 or less and must test that before anything else.
int TLiquidacaoSubstituicoes::Situacao(const std::string& chave, std::string& protocolo) {
    std::string falha;
    eventos_.ConsultaChave(chave, falha);
    if (!falha.empty())
        GravaLog(std::string("Consulta ") + chave + ": " + falha);
    const TNFeConsulta& consulta = nfe_.WebServices().Consulta;
    protocolo = consulta.Protocolo;
    GravaLog(Format("Consulta %s: cStat = %d, nProt = %s", chave.c_str(), consulta.cStat, protocolo.c_str()));
    return consulta.cStat;
}

// Settles the pending substitutions one by one. An exception in one becomes its own Failure and
// the loop goes on, while Offline ends the run at once. With 3 settled, 1 waiting for its
// substitute and 2 failed, the text is "3 liquidada(s), 2 com falha: " plus the last failure; the
// waiting one is counted in neither number.
Status TLiquidacaoSubstituicoes::Liquida() {
    std::vector<TSubstituicaoNFCe> pendentes;
    try {
        pendentes = dm_.SubstituicoesPendentes();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("SubstituicoesPendentes(): ") + e.what());
    }
    int liquidadas = 0, falhas = 0;
    std::optional<Status> falha;
    for (const TSubstituicaoNFCe& s : pendentes) {
        bool aguarda = false;
        Status r = Status::Ok();
        try {
            r = Liquida(s, aguarda);
        } catch (const std::exception& e) {
            r = Status::Failure(std::string("ERRO: ") + e.what());
        }
        GravaLog(Format("Número %d (substituído pelo %d, venda %d): %s", s.numeroOriginal, s.numero, s.numCupom,
                        r.text().c_str()));
        if (r.ok()) {
            ++liquidadas;
        } else if (r.code() == Outcome::Offline) {
            // SEFAZ away: the others wait for the next run.
            return r;
        } else if (!aguarda) {
            ++falhas;
            // A later failure replaces an earlier one, so the summary takes its code and text from
            // the last; the others are in the log.
            falha = r;
        }
    }
    // Substitutions that merely wait do not turn the run into a failure.
    if (!falha)
        return Status::Ok(Format("OK: %d", liquidadas));
    return Status(falha->code(),
                  Format("%d liquidada(s), %d com falha: %s", liquidadas, falhas, falha->text().c_str()));
}

// For a caller with a single substitution, which gets Refused for waiting and for refusal alike.
Status TLiquidacaoSubstituicoes::Liquida(const TSubstituicaoNFCe& s) {
    bool aguarda = false;
    return Liquida(s, aguarda);
}

// Returns nullopt when the station holds neither a cancellation nor a voiding, so SEFAZ must be
// asked. A failed read returns Failure instead: taking it for "nothing stored" could send a second
// event for the same key.
std::optional<Status> TLiquidacaoSubstituicoes::JaLiquidada(const TSubstituicaoNFCe& s) {
    // The on-line key's cancellation SEFAZ registered (its row is written
    // as the answer comes, before the substitution is marked).
    const std::string sql = Format(
        "SELECT tp_evento_fk, num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = %s AND tp_evento_fk IN "
        "(110111, 110112) AND cstat_fk IN (135, 155) ORDER BY tp_evento_fk DESC",
        QuotedStr(s.chaveOriginal).c_str());
    std::int64_t tipo = 0, protocolo = 0;
    try {
        SqlQuery q(dm_.conSQLite, sql);
        // If both events are stored, the descending order brings 110112 first and the substitution
        // is marked "S"; 110111 alone gives "C".
        if (q.Step()) {
            tipo = q.AsInt64(0);
            protocolo = q.AsInt64(1);
        }
    } catch (const std::exception& e) {
        return Status::Failure(std::string("Eventos da estação não lidos: ") + e.what());
    }
    // Without a row, or with a row lacking a positive protocol, the search moves on to the
    // voiding.
    if (protocolo > 0) {
        const std::string situacao = tipo == 110112 ? "S" : "C";
        GravaLog(Format("Cancelamento de %s já gravado na estação (protocolo %lld)", s.chaveOriginal.c_str(),
                        static_cast<long long>(protocolo)));
        // The substitution is identified by s.numero, the substitute's number, not by the number
        // it replaced.
        const Status l = dm_.LiquidaSubstituicao(s.numero, situacao, std::to_string(protocolo));
        return l.ok() ? Status::Ok(situacao == "S" ? "OK: cancelada por substituição" : "OK: cancelada") : l;
    }
    // Its number voided already (the row, or the answer's file).
    const std::optional<std::string> inutilizacao = eventos_.InutilizacaoGuardada(s.numeroOriginal);
    if (!inutilizacao)
        return std::nullopt;
    const Status l = dm_.LiquidaSubstituicao(s.numero, "I", *inutilizacao);
    return l.ok() ? Status::Ok("OK: inutilizada") : l;
}

// Reads the result still held in EnvEvento, so it must follow its send directly. Callers store the
// event before marking the substitution: should the marking fail, the next run finds the row in
// JaLiquidada and only has to mark it.
Status TLiquidacaoSubstituicoes::GravaEventoRegistrado(TpcnTpEvento tipo) {
    const TNFeEnvEvento& envio = nfe_.WebServices().EnvEvento;
    if (!envio.EventoRetorno || envio.EventoRetorno->retEvento.Count() == 0)
        return Status::Failure("Resposta da SEFAZ sem o resultado do evento");
    TCancelamentoSefaz c;
    c.linha = EventoDaResposta(envio.EventoRetorno->retEvento[0].RetInfEvento);
    // The type is the one that was sent, whatever the answer carries.
    c.linha.tpEvento = TpEventoToStr(tipo);
    c.tipo = tipo;
    c.ambiente = nfe_.Configuracoes().WebServices().Ambiente == taProducao ? 1 : 2;
    return eventos_.ArmazenaCancelamento(c, justificativa, 0, false);
}

// Marks the substitution "F" with the reason and no protocol, then returns the pendency as
// Refused. If the marking itself fails, that error is returned in its place.
Status TLiquidacaoSubstituicoes::Pendencia(const TSubstituicaoNFCe& s, const std::string& motivo) {
    GravaLog(Format("Pendência fiscal: NFC-e %s da venda %d segue autorizada: %s", s.chaveOriginal.c_str(), s.numCupom,
                    motivo.c_str()));
    const Status l = dm_.LiquidaSubstituicao(s.numero, "F", "", motivo);
    if (!l.ok())
        return l;
    // PendenciaFiscal reads the reason from the record, and s is const, so a copy carries it.
    TSubstituicaoNFCe pendencia = s;
    pendencia.motivo = motivo;
    return PendenciaFiscal(pendencia);
}

// Sends the ordinary cancellation when the substitute is itself cancelled or the event by
// substitution was refused for good; recusa says which and is kept with the result. No answer
// gives Offline and a refusal that may pass gives Refused, both leaving the substitution unmarked;
// a definitive refusal ends in Pendencia.
Status TLiquidacaoSubstituicoes::CancelaOriginal(const TSubstituicaoNFCe& s, const std::string& protocolo,
                                                 const std::string& recusa) {
    GravaLog("Cancelamento da NFC-e on-line " + s.chaveOriginal + " (" + recusa + ")");
    std::string xMotivo, nProt;
    const int cStat =
        EnviaCancelamentoDaChave(nfe_, s.chaveOriginal, protocolo, "NFC-e substituida pela NFC-e " + s.chaveSubstituta,
                                 s.numero, xMotivo, nProt);
    if (Registrado(cStat)) {
        const Status gravado = GravaEventoRegistrado(teCancelamento);
        if (!gravado.ok())
            return gravado;
        const Status l = dm_.LiquidaSubstituicao(s.numero, "C", nProt, recusa);
        return l.ok() ? Status::Ok("OK: cancelada (" + recusa + ")") : l;
    }
    if (cStat <= 0)
        return Status::Offline("Cancelamento da NFC-e on-line sem resposta: " + xMotivo);
    const std::string resposta = Format("[%d] %s", cStat, xMotivo.c_str());
    // 573 is tested apart so that it cannot end as a pendency: the event already stands at SEFAZ,
    // and a later query can find the key cancelled.
    if (cStat == 573 || !RecusaDefinitiva(cStat))
        return Status::Refused("Cancelamento da NFC-e on-line: " + resposta);
    return Pendencia(s, recusa + "; cancelamento: " + resposta);
}

// Takes one substitution as far as it can go now. aguarda comes back true only when the substitute
// is not ready, unsigned or not yet authorised, which lets the run tell waiting from failing.
Status TLiquidacaoSubstituicoes::Liquida(const TSubstituicaoNFCe& s, bool& aguarda) {
    aguarda = false;
    // Looking at the station first finishes a run that stopped between storing the event and
    // marking the substitution, without asking SEFAZ again.
    if (std::optional<Status> guardada = JaLiquidada(s))
        return *guardada;
    // An access key has 44 digits; any other length means there is no key to query or to name in
    // the event.
    if (s.chaveSubstituta.size() != 44) {
        aguarda = true;
        return Status::Refused("NFC-e substituta ainda não assinada");
    }
    std::string protocolo;
    int original = Situacao(s.chaveOriginal, protocolo);
    if (original <= 0)
        return Status::Offline("SEFAZ sem resposta à consulta de " + s.chaveOriginal);
    // Cancelled at SEFAZ: its event stored as SEFAZ holds it.
    const auto Armazena = [&]() {
        // Uses whatever query ran last, so Armazena is valid only straight after Situacao on the
        // original key.
        const TNFeConsulta& consulta = nfe_.WebServices().Consulta;
        const std::vector<TCancelamentoSefaz> cancelamentos = CancelamentosDaConsulta(consulta);
        if (cancelamentos.empty())
            return Status::Refused(Format("%s cancelada na SEFAZ sem o evento na consulta (cStat=%d)",
                                          s.chaveOriginal.c_str(), consulta.cStat));
        const Status armazenado = eventos_.ArmazenaCancelamentosDaConsulta(consulta, justificativa, 0);
        if (!armazenado.ok())
            return armazenado;
        // The first cancellation in the answer decides between "S" and "C" and supplies the
        // protocol.
        const TCancelamentoSefaz& c = cancelamentos.front();
        const bool substituicao = c.tipo == teCancSubst;
        const Status l = dm_.LiquidaSubstituicao(s.numero, substituicao ? "S" : "C", c.linha.nProt);
        return l.ok() ? Status::Ok(substituicao ? "OK: cancelada por substituição" : "OK: cancelada") : l;
    };
    if (Cancelada(original))
        return Armazena();
    if (original == kNaoConsta) {
        // Never received: its number is voided, and nothing sends that key
        // again (the sale's document is the substitute).
        TSQLCupom numero;
        // num_cupom carries the replaced NFC-e number here, not the sale's s.numCupom.
        // InutilizarNFCe leaves the voiding's protocol in this same object, from which it is
        // marked below.
        numero.num_cupom = s.numeroOriginal;
        const Status v = eventos_.InutilizarNFCe(numero, justificativa, 0);
        if (!v.ok())
            return v;
        const Status l = dm_.LiquidaSubstituicao(s.numero, "I", std::to_string(numero.protocolo_evento));
        return l.ok() ? Status::Ok("OK: inutilizada") : l;
    }
    if (!Autorizada(original))
        return Status::Refused(Format("Situação inesperada de %s: %d", s.chaveOriginal.c_str(), original));
    // Authorised: SEFAZ takes the cancellation by substitution only once the
    // substitute is authorised too.
    std::string protocoloSubstituta;
    // This replaces the original's answer in Consulta, so the original must be queried again
    // before Armazena can be used. Its protocol stays in protocolo, which the cancellation needs.
    const int substituta = Situacao(s.chaveSubstituta, protocoloSubstituta);
    if (substituta <= 0)
        return Status::Offline("SEFAZ sem resposta à consulta de " + s.chaveSubstituta);
    // The sale cancelled (its printed key): the on-line key goes too.
    if (Cancelada(substituta))
        return CancelaOriginal(s, protocolo, Format("NFC-e substituta cancelada (cStat=%d)", substituta));
    // A substitute SEFAZ does not know yet (217) also lands here and waits for a later run.
    if (!Autorizada(substituta)) {
        aguarda = true;
        return Status::Refused(
            Format("NFC-e substituta %s ainda não autorizada (cStat=%d)", s.chaveSubstituta.c_str(), substituta));
    }
    GravaLog("Cancelamento por substituição: " + s.chaveOriginal + " => " + s.chaveSubstituta);
    std::string xMotivo, nProt;
    const int cStat = EnviaCancelamentoPorSubstituicao(nfe_, s.chaveOriginal, protocolo, s.chaveSubstituta, verAplic,
                                                       s.numero, xMotivo, nProt);
    // If storing the event fails, the substitution stays unmarked, and the next query of the
    // original can still recover the event through Armazena.
    if (Registrado(cStat)) {
        const Status gravado = GravaEventoRegistrado(teCancSubst);
        if (!gravado.ok())
            return gravado;
        const Status l = dm_.LiquidaSubstituicao(s.numero, "S", nProt);
        return l.ok() ? Status::Ok("OK: cancelada por substituição") : l;
    }
    if (cStat <= 0) {
        // The event may stand at SEFAZ all the same: the next run asks.
        return Status::Offline("Cancelamento por substituição sem resposta: " + xMotivo);
    }
    const std::string resposta = Format("Cancelamento por substituição: [%d] %s", cStat, xMotivo.c_str());
    if (cStat == kDuplicidadeEvento) {
        // Registered by an earlier send whose answer was lost: SEFAZ's own
        // event is stored.
        original = Situacao(s.chaveOriginal, protocolo);
        if (original <= 0)
            return Status::Offline("SEFAZ sem resposta à consulta de " + s.chaveOriginal);
        // If the key does not show as cancelled after all, nothing is marked and the duplicate
        // answer is returned as the refusal.
        return Cancelada(original) ? Armazena() : Status::Refused(resposta);
    }
    // A refusal that may pass leaves the substitution unmarked, without trying the ordinary
    // cancellation.
    if (!RecusaDefinitiva(cStat))
        return Status::Refused(resposta);
    // The road by substitution is closed for good: the ordinary
    // cancellation, while SEFAZ still takes it.
    return CancelaOriginal(s, protocolo, Format("[%d] %s", cStat, xMotivo.c_str()));
}

}  // namespace pdv
