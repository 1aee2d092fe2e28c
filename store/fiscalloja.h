#pragma once
// The fiscal and upload state of the sales, and the NF-e events registered
// at SEFAZ.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"
#include "store/vendasloja.h"

namespace pdv {

struct TEventoSefaz;
class SqlConnection;
class TSQLEvento;
class TSQLRecarga;

// The off-line NFC-e issued in place of a sale's on-line document whose
// fate SEFAZ left unknown (the answers lost, the situation query not
// answered): it takes a number of its own, reserved here before it is
// signed, so the two keys never share a number. The on-line attempt's
// number is settled later: cancelled by substitution when SEFAZ authorised
// it, voided when SEFAZ never received it.
struct TSubstituicaoNFCe {
    std::int32_t numero = 0;  // the substitute's number (its nNF)
    std::int32_t numCupom = 0;  // the sale
    std::int32_t numeroOriginal = 0;  // the on-line attempt's number
    std::string chaveOriginal;
    std::string chaveSubstituta;  // empty until it is signed
    // 'P' pending, 'S' cancelled by substitution, 'I' voided, 'C' cancelled
    // by an ordinary cancellation (SEFAZ refused the substitution, or the
    // sale was cancelled), 'F' a fiscal pending item: SEFAZ allows nothing
    // more and the on-line key stays authorised (motivo says why). 'U': no
    // substitution, the sale's number is used at SEFAZ by a key this
    // station never signed (chaveOriginal, under numeroOriginal), and the
    // sale's document takes numero instead; nothing is settled of it.
    std::string situacao = "P";
    std::string protocolo;  // of the cancellation or the voiding
    std::string motivo;  // of a pending item: SEFAZ's refusals
    std::string dthrLiquidacao;  // "yyyy-mm-dd hh:nn:ss" of the last settlement step
};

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

    // What the database holds, committed, read back after a write whose
    // commit reported a failure: that commit may have reached the database
    // all the same (its log written, the checkpoint after it failed), and
    // the station tells what it holds, not what the error claims. A
    // transaction a failed commit left open committed nothing: it is ended
    // (rolled back) first.
    struct TCupomGravado {
        bool lido = false;  // the row was read
        std::string status, chave;
        bool sefaz = false;  // SEFAZ holds the sale's document (authorised)
    };
    TCupomGravado CupomGravado(std::int32_t numCupom);

    // The substitutions (TSubstituicaoNFCe), kept in a table of the station
    // that the back office's schema does not define (made at first use).
    // The table made on the connection when missing (a rebuilt database
    // takes it with the sales); whether the connection has it.
    static void CriaTabelaSubstituicoes(SqlConnection& con);
    static bool TemTabelaSubstituicoes(SqlConnection& con);
    // The sale's substitution, the newest (nullopt when it has none).
    std::optional<TSubstituicaoNFCe> SubstituicaoDoCupom(std::int32_t numCupom);
    // The number SEFAZ holds under another key (numeroUsado, chaveUsada)
    // kept ('U'), with the next number of the series reserved for the
    // sale's document as ReservaSubstituicao reserves one (the one kept
    // already for that key, when it is). Raises SqlError when it cannot be
    // written.
    TSubstituicaoNFCe ReservaNumeroUsado(std::int32_t numCupom, std::int32_t numeroUsado,
                                         const std::string& chaveUsada);
    // The number the sale's document takes after its own were found used
    // (the newest ReservaNumeroUsado); nullopt when it has none.
    std::optional<TSubstituicaoNFCe> NumeroReservadoDoCupom(std::int32_t numCupom);
    // Both in one read of the sale's rows, for the issuing of its document.
    struct TSubstituicoesDoCupom {
        std::optional<TSubstituicaoNFCe> substituicao;  // SubstituicaoDoCupom
        std::optional<TSubstituicaoNFCe> numeroReservado;  // NumeroReservadoDoCupom
    };
    TSubstituicoesDoCupom SubstituicoesDoCupom(std::int32_t numCupom);
    // The substitution of the on-line key for the sale: the one recorded, or
    // a new one under the next number of the series (beyond every sale and
    // every substitute), committed and forced to the disk before it is
    // answered. Raises SqlError when it cannot be written.
    TSubstituicaoNFCe ReservaSubstituicao(std::int32_t numCupom, std::int32_t numeroOriginal,
                                          const std::string& chaveOriginal);
    Status DefineChaveSubstituta(std::int32_t numero, const std::string& chave);
    // The pending ones, by number.
    std::vector<TSubstituicaoNFCe> SubstituicoesPendentes();
    // situacao 'S', 'I' or 'C' with SEFAZ's protocol, or 'F' with the
    // reason; a failure when the number is not in the table.
    Status LiquidaSubstituicao(std::int32_t numero, const std::string& situacao, const std::string& protocolo,
                               const std::string& motivo = {});
    // The fiscal pending items (situacao 'F'), by number; their count (-1
    // when it cannot be read).
    std::vector<TSubstituicaoNFCe> PendenciasFiscais();
    std::int32_t ContaPendenciasFiscais();
    // The rows the back office has still to receive: every fiscal pending
    // item, and what became of one, each time it changes; the mark of one
    // sent (left unmarked when the row changed since it was read).
    std::vector<TSubstituicaoNFCe> PendenciasFiscaisAEnviar();
    Status MarcaPendenciaFiscalEnviada(const TSubstituicaoNFCe& s);

    // NF-e events registered at SEFAZ; the upload state of events and
    // mobile top-ups.
    Status GravaEvento(const TEventoSefaz& evento, std::int32_t justificativa, std::int32_t ambiente,
                       std::int32_t idSupervisor, Money valorInutilizado);
    // Marks every event of the key to be sent again.
    Status ReenviaEvento(const std::string& chave);
    Status AtualizaEventoEnviado(const TSQLEvento& evento, std::int32_t enviado);
    Status AtualizaRecargaEnviada(const TSQLRecarga& recarga, std::int32_t enviada);

private:
    // A row of the table under the next number of the series, committed on
    // its own and forced to the disk (raises SqlError).
    TSubstituicaoNFCe ReservaNumero(std::int32_t numCupom, std::int32_t numeroOriginal,
                                    const std::string& chaveOriginal, const char* situacao);
};

}  // namespace pdv
