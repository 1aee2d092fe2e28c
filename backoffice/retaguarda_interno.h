#pragma once
// What the endpoint files of the back-office client share: the decoding of
// the reply list into a record and the status of an answer.
#include <string>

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

// The status of an error answer that carried a JSON body: the back office's
// message reaches the operator, but an error is never a success, whatever
// its body says (then the transport's own text).
inline Status PelaRespostaDeErro(const std::string& resp, const Status& envio) {
    return RespostaAceita(resp) ? Status::Failure(envio.text()) : Status::Refused(resp);
}

// The reply text of a request that failed, under the transport's code; a
// request without an answer (the transport's failure, a session that could
// not be opened again) gives the transport's text, its cause.
inline Status PeloTransporte(const Status& envio, const std::string& texto) {
    return {envio.code() == Outcome::Ok ? Outcome::Failure : envio.code(), Trim(texto).empty() ? envio.text() : texto};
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

// Whether a failed request's reply text, trimmed, is a JSON object worth
// decoding as the answer.
inline bool PareceJson(const std::string& texto) { return StartsWith(Trim(texto), "{"); }

}  // namespace retaguarda
}  // namespace pdv
