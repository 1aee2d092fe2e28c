#pragma once
// The record of the operations to finish: what the station started or was
// answered and has not finished storing yet, in a small SQLite file of its
// own (beside the live database, so the daily rebuild and the swap of the
// live file never touch it). It holds four kinds of row:
// - the cancellations, one row per access key, written before the
//   cancellation event may leave for SEFAZ and removed once the station
//   stores what SEFAZ holds of it;
// - the voidings, one row per number, written before the voiding request
//   may leave for SEFAZ and removed once the station stores SEFAZ's answer
//   (its row and its ProcInutNFe file) or knows nothing was voided;
// - the answers SEFAZ gave (an authorised document's nfeProc, a
//   procEventoNFe, a ProcInutNFe) whose file the disk did not take, one row
//   per file with the file's text, removed once the file is on the disk;
// - how far the station has seen its sales and events with their proof
//   (the cursors of the look for missing files, TVerificacaoArquivos).
// The file keeps the name it had when it held cancellations alone
// (NomeArquivo), so the records stations hold open as before. Every write
// but a cursor's is committed with a full sync of the log (and the file's
// folder synced when the file is made), so a stop or a power cut right
// after it keeps the row; a cursor's is not forced (see DefineCursor). The
// log stays beside the file from one opening to the next (an opening and a
// closing cost no sync): the file is whole only with its "-wal" beside it,
// and nothing copies, renames or attaches it. Each operation opens the file
// (locked exclusively) and closes it again, unless the caller keeps it open
// for a series of operations (MantemAberto); no connection is kept across
// a fork.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/status.h"

namespace pdv {

struct TRegistroAberto;

// A cancellation as the operator asked for it.
struct TCancelamentoPendente {
    std::string chave;  // access key of the sale's NFC-e
    std::int32_t numCupom = 0;
    std::int32_t motivo = 0;  // reason type × 1000 + code
    std::string justificativa;  // the reason's text as it was sent
    std::int32_t autorizador = 0;  // the supervisor (or operator) who allowed it
    std::int32_t ambiente = 2;  // 1 production, 2 homologation
    DateTime dataHora;  // when it was asked for
};

// A voiding of a number as it was asked for.
struct TInutilizacaoPendente {
    std::string chave;  // the key its row is stored under (TEventosNFCe::ChaveInutilizacao)
    std::int32_t numero = 0;
    std::int32_t serie = 0;  // the station's series
    std::int32_t ano = 0;  // the year the request names
    std::int32_t motivo = 0;  // reason type × 1000 + code
    std::string justificativa;  // the reason's text as it was sent
    std::int32_t autorizador = 0;
    std::int32_t ambiente = 2;  // 1 production, 2 homologation
    std::int64_t valor = 0;  // the sale's total, Money's raw value
    DateTime dataHora;  // when it was asked for
};

// How far a look for missing files has seen its rows with their proof: the
// last row passed (ate) with what identifies it (marca), and the rows it
// passed that were not finished yet or still lack their proof, looked at
// again each time (aguardando).
struct TCursorVerificacao {
    std::int64_t ate = 0;
    std::string marca;
    std::vector<std::int64_t> aguardando;
};

// An answer of SEFAZ whose file is still to be written.
struct TRespostaPendente {
    std::string arquivo;  // the file's full path
    std::string chave;  // the access key it belongs to (a voiding's: built from its number)
    std::string tipo;  // TipoDocumento, TipoEvento or TipoInutilizacao
    std::string conteudo;  // the file's text with SEFAZ's answer; empty when it could not be kept
    DateTime dataHora;  // when SEFAZ answered

    static constexpr char TipoDocumento[] = "NFe";  // the nfeProc of an authorised document
    static constexpr char TipoEvento[] = "Evento";  // a procEventoNFe
    static constexpr char TipoInutilizacao[] = "Inutilizacao";  // a ProcInutNFe
};

class TOperacoesPendentes {
public:
    // The file's name beside the live database (named when the record held
    // cancellations alone; kept, so a station's record opens as before).
    static constexpr char NomeArquivo[] = "cancelamentos.db3";

    explicit TOperacoesPendentes(std::string arquivo);
    // The record beside the station's database file.
    static TOperacoesPendentes AoLadoDe(const std::string& banco);
    const std::string& Arquivo() const { return arquivo_; }

    // Records (or records again) the cancellation of the key; Ok only once
    // the row is on the disk.
    Status RegistraCancelamento(const TCancelamentoPendente& c);
    // The cancellations still pending, oldest first. Ok with none when the
    // file does not exist.
    Status Cancelamentos(std::vector<TCancelamentoPendente>& lista);
    // The cancellation of the key settled: its row removed.
    Status ConcluiCancelamento(const std::string& chave);
    // SEFAZ refused the cancellation of the key for good: the row leaves the
    // pending ones and keeps SEFAZ's code and text.
    Status RecusaCancelamento(const std::string& chave, std::int32_t cStat, const std::string& xMotivo);

    // Records (or records again) the voiding of the number; Ok only once
    // the row is on the disk.
    Status RegistraInutilizacao(const TInutilizacaoPendente& i);
    // The voidings still to finish, oldest first; Ok with none when the file
    // does not exist.
    Status Inutilizacoes(std::vector<TInutilizacaoPendente>& lista);
    // The voiding of the key finished (or known not to be needed).
    Status ConcluiInutilizacao(const std::string& chave);

    // Records the answer whose file could not be written; Ok only once the
    // row is on the disk. A row that cannot take the answer's text (a
    // full disk) is recorded without it: SEFAZ is then asked again.
    Status RegistraResposta(const TRespostaPendente& r);
    // The answers still to be written, oldest first; Ok with none when the
    // file does not exist.
    Status Respostas(std::vector<TRespostaPendente>& lista);
    // The answer's file written: its row removed.
    Status ConcluiResposta(const std::string& arquivo);

    // A cursor of the look for missing files; empty when never set.
    Status Cursor(const std::string& nome, TCursorVerificacao& cursor);
    // The cursor written whole (its rows waiting replaced), in one commit
    // not forced to the disk: a cursor a power cut takes back has the look
    // go over its rows again (each found with its proof, nothing asked or
    // stored twice), and the next forced commit carries it.
    Status DefineCursor(const std::string& nome, const TCursorVerificacao& cursor);

    // Keeps the file open from its next operation on, for this object and
    // the copies made of it from now on, until Fecha: a series of operations
    // then costs one opening, each write still committed with its own sync.
    // The file stays locked meanwhile, for these objects alone; a failure
    // closes it, and the next operation opens it again.
    void MantemAberto();
    // The file kept open closed; the operations of this object and its
    // copies open it each time again.
    void Fecha();

private:
    // Runs uso on a connection to the file: the one kept open, else one of
    // its own.
    template <class Uso>
    void Usa(Uso uso) const;
    // One statement in a transaction of its own (liga binds it), logged,
    // committed; a failure told with rotina.
    template <class Liga>
    Status Escreve(const char* rotina, const char* sql, Liga liga) const;
    // The row of chave removed (sql binds it); nothing to do, and no file
    // made, when the file does not exist.
    Status Remove(const char* rotina, const char* sql, const std::string& chave) const;
    // le run on the file; Ok without running it when the file does not
    // exist (a read makes no file).
    template <class Le>
    Status Leitura(const char* falha, Le le) const;
    // The rows of a query, each read by le into a new item of lista.
    template <class Item, class LeLinha>
    Status Lista(const char* falha, const char* sql, std::vector<Item>& lista, LeLinha le) const;

    std::string arquivo_;
    std::shared_ptr<TRegistroAberto> aberto_;  // shared by the copies
};

}  // namespace pdv
