// Uploads of the records kept locally and of the issued documents, and the
// query of a document at the back office.
#include "backoffice/codificaformulario.h"
#include "backoffice/retaguarda_interno.h"

namespace pdv {

using namespace retaguarda;

// Each line that describes the request is logged before the send, so the log holds it whatever the
// post returns. A transport failure ends here under its own code, with the reply text if there is
// one; only a 2xx answer is decoded.
Status TEnviosRetaguarda::EnviaJson(const std::string& recurso, const std::string& corpo, const std::string& rotulo,
                                    const std::string& linhaAntes) {
    UltimoRecurso = recurso;
    const std::string caminho = "/" + recurso + "/";
    GravaLog(caminho);
    if (!linhaAntes.empty())
        GravaLog(linhaAntes);
    GravaLog(rotulo + corpo);
    const Status envio = WS_Post(caminho, corpo, Resposta, Token, 1);
    if (!envio.ok())
        return PeloTransporte(envio, TextoResposta());
    const std::string texto = TextoResposta();
    // The till opening answer is read into a record type of its own, the other resources' into the
    // plain one. Both are locals: just resp outlives the call, in UltimaResposta.
    if (recurso == "aberturas") {
        TRetagAbertura resposta;
        if (const Status s = Decodifica(*this, texto, resposta); !s.ok())
            return RespostaIlegivel();
        UltimaResposta = resposta.resp;
    } else {
        TRetagPing resposta;
        if (const Status s = Decodifica(*this, texto, resposta); !s.ok())
            return RespostaIlegivel();
        UltimaResposta = resposta.resp;
    }
    // A 2xx answer is not yet a success: PelaResposta turns any resp that RespostaAceita does not
    // accept into Refused.
    return PelaResposta(UltimaResposta);
}

// The station part is the UUID, or company and till number when there is none. With Empresa 12,
// NumPdv 3 and no UUID, numCupom 45 gives "12-3:45"; without a PontoVenda it gives "0-0:45".
std::string TEnviosRetaguarda::IdentidadeVenda(std::int32_t numCupom) const {
    const TPontoVenda* pv = PontoVenda.get();
    const std::string estacao =
        pv && !pv->UUID.empty() ? pv->UUID : Format("%d-%d", pv ? pv->Empresa : 0, pv ? pv->NumPdv : 0);
    return Format("%s:%d", estacao.c_str(), numCupom);
}

// Posts the signed XML as a form field, with id_venda added only when idVenda is not empty. Unlike
// EnviaJson, it also decodes the body of an error answer, so that the back office's own message
// can reach the caller.
Status TEnviosRetaguarda::WS_Cupom_Post(const std::string& xml, const std::string& idVenda) {
    UltimoRecurso = "cupons";
    const std::string caminho = "/cupons/";
    GravaLog(caminho);
    // Every byte but the unreserved ones as "%XX", so the back office reads
    // back the document exactly as it was signed.
    std::string corpo = "xml=" + CodificaValorFormulario(xml);
    if (!idVenda.empty())
        corpo += "&id_venda=" + CodificaValorFormulario(idVenda);
    const Status envio = WS_Post(caminho, corpo, Resposta, Token, 1);
    // Not sent, sent without an answer, or no session to send it with:
    // what stopped it.
    if (envio.code() == Outcome::Offline || envio.code() == Outcome::Refused)
        return envio;
    const std::string texto = TextoResposta();
    if (Trim(texto).empty())
        return Status::Failure("FALHA no POST " + caminho);
    TRetagPing resposta;
    // Decodifica has already logged the reply and the reader's words. Both outcomes carry the
    // DataError code; the operator text of RespostaIlegivel goes with a 2xx answer.
    if (const Status s = Decodifica(*this, texto, resposta); !s.ok())
        return envio.ok() ? RespostaIlegivel() : Status::DataError("");
    // An error answer stays an error even if its resp says "OK", and it returns before
    // UltimaResposta is touched.
    if (!envio.ok())
        return PelaRespostaDeErro(resposta.resp, envio);
    UltimaResposta = resposta.resp;
    return PelaResposta(resposta.resp);
}

// Reads one document by its key. An error answer is not decoded here as it is in WS_Cupom_Post: it
// gives the same fixed text as an empty reply. When the reply does not decode, cupom is left as it
// was.
Status TEnviosRetaguarda::WS_Cupom_Get(IProgress* progresso, const std::string& chave, TRetagCupom& cupom) {
    UltimoRecurso = "cupons";
    const std::string caminho = "/cupons/" + chave;
    GravaLog(caminho);
    const Status envio = WS_Get(caminho, Resposta, Token, progresso, 1);
    if (envio.code() == Outcome::Offline || envio.code() == Outcome::Refused)
        return envio;
    const std::string texto = TextoResposta();
    if (!envio.ok() || Trim(texto).empty())
        return Status::Failure("FALHA no GET " + caminho);
    if (const Status s = Decodifica(*this, texto, cupom); !s.ok())
        return RespostaIlegivel();
    UltimaResposta = cupom.resp;
    return PelaResposta(cupom.resp);
}

}  // namespace pdv
