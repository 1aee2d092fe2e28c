#pragma once

#include <cstdint>
#include <string>

#include "backoffice/clienteretaguarda.h"
#include "records/iprogress.h"
#include "records/retag_cupom.h"
#include "platform/status.h"

namespace pdv {

// Uploads: one local record per request, any record type whose keys are
// those of the upload, and the fiscal documents. The Status text is the
// answer's resp (Ok only for a 200 answer with "OK"), else the reply text.
class TEnviosRetaguarda : public virtual TClienteRetaguarda {
public:
    template <JsonRecord R>
    Status WS_Aberturas_Post(const R& abertura) {
        return EnviaRegistro("aberturas", abertura, "params (post) => ");
    }
    template <JsonRecord R>
    Status WS_Fechamentos_Post(const R& retirada) {
        return EnviaRegistro("fechamentos", retirada, "params => ", "fech.id_abertura_fk=" + retirada.id_abertura_fk);
    }
    template <JsonRecord R>
    Status WS_Eventos_Post(const R& evento) {
        return EnviaRegistro("eventos", evento, "params => ");
    }
    // A fiscal pending item of the NFC-e substitutions, again each time it
    // changes (the back office keeps the latest by its on-line key).
    template <JsonRecord R>
    Status WS_PendenciasFiscais_Post(const R& pendencia) {
        return EnviaRegistro("pendenciasfiscais", pendencia, "params => ");
    }
    template <JsonRecord R>
    Status WS_Recargas_Post(const R& recarga) {
        return EnviaRegistro("recargas", recarga, "params => ");
    }
    template <JsonRecord R>
    Status WS_MotivosItens_Post(const R& motivo) {
        return EnviaRegistro("motivositens", motivo, "params => ");
    }
    template <JsonRecord R>
    Status WS_Diagnostico_Post(const R& diagnostico) {
        return EnviaRegistro("diagnostico", diagnostico, "params => ");
    }
    template <JsonRecord R>
    Status WS_DiagnosticoCupom_Post(const R& diagnostico) {
        return EnviaRegistro("diagnosticocupom", diagnostico, "params => ");
    }
    // The document's XML as the form field "xml", with the sale's identity
    // (IdentidadeVenda) as "id_venda" when given, so that the back office
    // stores a repeated upload of the sale once: the answer's resp, or
    // "FALHA no POST /cupons/" when an empty one came; a request not sent,
    // or sent without an answer, gives WS_Post's status (its cause).
    Status WS_Cupom_Post(const std::string& xml, const std::string& idVenda = {});
    // The identity of a sale of this station: its UUID (or store and
    // station numbers when it has none) and the sale number.
    std::string IdentidadeVenda(std::int32_t numCupom) const;
    // Whether that answer is the back office's refusal of a document without
    // an authorisation protocol: its resp begins with "[SEMPROT]", the one
    // case where the peer's own words carry the meaning.
    static bool RecusaSemProtocolo(const Status& envio) {
        return envio.code() == Outcome::Refused && envio.text().starts_with("[SEMPROT]");
    }
    // Whether the back office holds the document of that access key.
    Status WS_Cupom_Get(IProgress* progresso, const std::string& chave, TRetagCupom& cupom);

private:
    template <JsonRecord R>
    Status EnviaRegistro(const std::string& recurso, const R& registro, const std::string& rotulo,
                         const std::string& linhaAntes = {}) {
        std::string corpo;
        if (!CodificaCorpo(registro, corpo)) {
            GravaLog(corpo);
            return Status::Failure(corpo);
        }
        return EnviaJson(recurso, corpo, rotulo, linhaAntes);
    }
    Status EnviaJson(const std::string& recurso, const std::string& corpo, const std::string& rotulo,
                     const std::string& linhaAntes);
};

}  // namespace pdv
