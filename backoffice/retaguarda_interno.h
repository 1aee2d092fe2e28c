#pragma once
// What the endpoint files of the back-office client share: the decoding of
// the reply list into a record and the status of an answer.
#include <string>
#include <tuple>

#include "backoffice/tretaguarda.h"
#include "platform/jsonstream.h"
#include "platform/log.h"
#include "platform/status.h"
#include "platform/strutils.h"
#include "records/resposta.h"

namespace pdv {

// While it lives, the requests of the client carry customer data: the log
// gets their path as caminhoLog and their texts masked.
class SigiloDadosPessoais {
public:
    SigiloDadosPessoais(TClienteRetaguarda& r, std::string caminhoLog) : r_(r) {
        r_.sigiloso_ = true;
        r_.caminhoLog_ = std::move(caminhoLog);
    }
    ~SigiloDadosPessoais() {
        r_.sigiloso_ = false;
        r_.caminhoLog_.clear();
    }
    SigiloDadosPessoais(const SigiloDadosPessoais&) = delete;
    SigiloDadosPessoais& operator=(const SigiloDadosPessoais&) = delete;

private:
    TClienteRetaguarda& r_;
};

namespace retaguarda {

// Decodes the reply text into the record; when it does not decode, the
// reply text (as the log may show it) and the reader's message go to the
// log and the record is left as it was.
template <class R>
Status Decodifica(TClienteRetaguarda& r, const std::string& texto, R& registro) {
    Status s = DecodeJson(texto, registro);
    if (!s.ok())
        r.GravaLog(LogExcerpt(r.TextoLog(texto)) + " " + s.text());
    return s;
}

// The status of an answer with status 2xx: Ok only when resp says "OK".
inline Status PelaResposta(const std::string& resp) {
    return RespostaAceita(resp) ? Status::Ok(resp) : Status::Refused(resp);
}

// Whether a failed request's reply text, trimmed, is a JSON object worth
// decoding as the answer.
inline bool PareceJson(const std::string& texto) { return StartsWith(Trim(texto), "{"); }

// The message an error answer of the back office carries for the operator:
// its "resp" (the classic API) or its "message" (the v2 API).
struct MensagemDaRetaguarda {
    std::string resp;
    std::string message;
    static constexpr auto JsonFields() {
        using T = MensagemDaRetaguarda;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, message));
    }
};

// The status of a request that failed by its reply text: a request
// without an answer (the transport's failure, a session that could not be
// opened again) or refused unsent ("OFFLINE...") gives the transport's
// text or that refusal, its cause, under its code; an error answer that
// carries the back office's message (MensagemDaRetaguarda, read from the
// text itself) is Refused with that message, the peer's words for the
// operator; any other body (HTML of a proxy, a text, JSON without a
// message, "OK": an error is never a success) goes to the log and the
// transport's text (the error's status, TextoErroHttp) is told.
inline Status PeloTransporte(TClienteRetaguarda& r, const Status& envio, const std::string& texto) {
    const Outcome codigo = envio.code() == Outcome::Ok ? Outcome::Failure : envio.code();
    if (Trim(texto).empty())
        return {codigo, envio.text()};
    if (envio.code() == Outcome::Offline)
        return {codigo, texto};
    MensagemDaRetaguarda erro;
    if (PareceJson(texto) && DecodeJson(texto, erro).ok()) {
        const std::string& mensagem = Trim(erro.resp).empty() ? erro.message : erro.resp;
        if (!Trim(mensagem).empty() && !RespostaAceita(mensagem))
            return Status::Refused(mensagem);
    }
    r.GravaLog("Resposta de erro sem mensagem da retaguarda: " + LogExcerpt(r.TextoLog(texto)));
    return {codigo, envio.text()};
}

// An answer of the back office that cannot be read (not JSON, a key of the
// wrong type, a value out of its form): named as such, with what to do. The
// reader's words (the parser's, in English; they never quote the answer)
// are the log's: the caller logs them. The one text of such an answer, for
// every request.
inline Status RespostaIlegivel() {
    return Status::DataError(
        "Resposta ilegível da retaguarda: tente de novo; se continuar, chame o suporte da "
        "retaguarda.");
}

// Reads the answer of a request into the record: a 2xx answer, and with
// comErroJson the JSON body of an error answer too, so that the record
// holds what it said; antes runs on the record before. A failed request is
// told by PeloTransporte, a 2xx answer that does not decode as such
// (RespostaIlegivel); Ok leaves the answer's message to the caller.
template <class R, class Antes>
Status LeResposta(TClienteRetaguarda& r, const Status& envio, const std::string& texto, R& registro, bool comErroJson,
                  Antes antes) {
    if (!envio.ok() && !(comErroJson && PareceJson(texto)))
        return PeloTransporte(r, envio, texto);
    antes(registro);
    const bool lido = Decodifica(r, texto, registro).ok();
    if (!envio.ok())
        return PeloTransporte(r, envio, texto);
    return lido ? Status::Ok() : RespostaIlegivel();
}

}  // namespace retaguarda
}  // namespace pdv
