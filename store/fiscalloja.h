#pragma once
// The fiscal and upload state of the sales, and the NF-e events registered
// at SEFAZ.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"
#include "store/vendasloja.h"

namespace pdv {

struct TEventoSefaz;
class TSQLEvento;
class TSQLRecarga;

// Writes end any transaction still open on the live connection, run in one
// of their own and commit; a failure commits nothing and becomes the status.
// Built on the sales, whose header the issuing also updates.
class TFiscalLoja : public virtual TVendasLoja {
public:
    // Fiscal and upload state of a sale (by sale number).
    Status AtualizaCupomEnviado(std::int32_t numCupom, std::int32_t enviado, bool sefaz);
    Status LimpaSefaz(std::int32_t numCupom);
    Status AtualizaCupomDuplicidade(std::int32_t numCupom, const std::string& chave);
    Status LimpaChave(std::int32_t numCupom);
    // The key of the document about to go to SEFAZ on the sale's row, its
    // status as it is: a restart after a power cut knows the sale by it.
    Status GravaChaveEnvio(std::int32_t numCupom, const std::string& chave);
    // One more issuing attempt with its message (and time, "YYYY-MM-DD
    // hh:nn:ss", when not empty): the new count, 0 when it failed.
    std::int32_t IncrementaTentativas(std::int32_t numCupom, const std::string& mensagem, const std::string& dataHora);
    std::int64_t NumeroCupomPelaChave(const std::string& chave);  // -1 when unknown
    std::int32_t TentativasCupom(std::int32_t numCupom);  // -1 when unknown
    std::string ChaveCupom(std::int32_t numCupom);
    bool CupomNaSefaz(std::int32_t numCupom);
    // Sales issued in off-line contingency (the access key's emission type
    // 9) that have not been sent yet; -1 when the count cannot be read.
    std::int32_t ContaCuponsContingencia();
    // The last attempt's time (0 without one). A failing read raises.
    DateTime UltimaTentativa(std::int32_t numCupom);
    std::string StatusCupom(std::int32_t numCupom);
    std::string MensagemCupom(std::int32_t numCupom);

    // NF-e events registered at SEFAZ; the upload state of events and
    // mobile top-ups.
    Status GravaEvento(const TEventoSefaz& evento, std::int32_t justificativa, std::int32_t ambiente,
                       std::int32_t idSupervisor, Money valorInutilizado);
    // Marks every event of the key to be sent again.
    Status ReenviaEvento(const std::string& chave);
    Status AtualizaEventoEnviado(const TSQLEvento& evento, std::int32_t enviado);
    Status AtualizaRecargaEnviada(const TSQLRecarga& recarga, std::int32_t enviada);
};

}  // namespace pdv
