// The record of the operations to finish: cancellations and voidings
// started and not settled yet, SEFAZ's answers whose file the disk did not
// take, and the cursors of the look for missing files.

#include "store/operacoespendentes.h"

#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"

#include <exception>

namespace pdv {

namespace {

// situacao: 'P' pending, 'R' refused by SEFAZ for good.
constexpr const char* kTabela =
    "CREATE TABLE IF NOT EXISTS cancelamento_pendente (chave_acesso TEXT PRIMARY KEY, num_cupom INTEGER NOT NULL, "
    "justif INTEGER NOT NULL, justificativa TEXT NOT NULL, id_autoriz INTEGER NOT NULL, tpamb INTEGER NOT NULL, "
    "datahora INTEGER NOT NULL, situacao TEXT NOT NULL DEFAULT 'P', cstat INTEGER, xmotivo TEXT, "
    "datahora_recusa INTEGER)";
// No situacao column here, unlike the cancellations: a voiding is pending for as long as its row
// exists, and ConcluiInutilizacao deletes it. The primary key makes a second request for the same
// key replace the first.
constexpr const char* kTabelaInutilizacoes =
    "CREATE TABLE IF NOT EXISTS inutilizacao_pendente (chave_acesso TEXT PRIMARY KEY, num_cupom INTEGER NOT NULL, "
    "serie INTEGER NOT NULL, ano INTEGER NOT NULL, justif INTEGER NOT NULL, justificativa TEXT NOT NULL, "
    "id_autoriz INTEGER NOT NULL, tpamb INTEGER NOT NULL, valor INTEGER NOT NULL, datahora INTEGER NOT NULL)";
// One row per cursor name. The rows a cursor passed without their proof are kept in the next
// table, tied to this one by nome alone, so DefineCursor has to write both in one commit.
constexpr const char* kTabelaCursores =
    "CREATE TABLE IF NOT EXISTS verificacao (nome TEXT PRIMARY KEY, ate INTEGER NOT NULL, marca TEXT NOT NULL)";
// The key spans both columns: two cursors may wait on the same item number, while one cursor holds
// an item once at most.
constexpr const char* kTabelaAguardando =
    "CREATE TABLE IF NOT EXISTS verificacao_aguardando (nome TEXT NOT NULL, item INTEGER NOT NULL, PRIMARY KEY "
    "(nome, item))";
// Keyed by the file's path and not by the access key, since one key can have several answers
// waiting, such as its document and an event, each bound for a file of its own.
constexpr const char* kTabelaRespostas =
    "CREATE TABLE IF NOT EXISTS resposta_pendente (arquivo TEXT PRIMARY KEY, chave_acesso TEXT NOT NULL, "
    "tipo TEXT NOT NULL, conteudo TEXT NOT NULL, datahora INTEGER NOT NULL)";

// Opens the file with the table; a new file has its folder synced, so its
// name survives a power cut with its first row. Held by one connection at a
// time: locked exclusively, the log's index stays in memory, so reading the
// record writes nothing. The log stays beside the file when it closes, so
// an opening for one operation costs no sync.
void Abre(SqlConnection& con, const std::string& arquivo) {
    // Asked before Open and the CREATE statements, which make the file: asked after them, the
    // answer would be yes for a new file too and its folder would not be synced.
    const bool novo = !FileExists(arquivo);
    con.SetPath(arquivo);
    con.SetWriteAheadLog(true);
    con.SetKeepLogOnClose(true);
    con.SetExclusiveLocking(true);
    con.Open();
    try {
        // Run at every opening, so a file made when fewer tables existed gains the others here. IF
        // NOT EXISTS leaves a table already there as it is: a column added to one of these texts
        // does not reach the files stations already have.
        con.Exec(kTabela);
        con.Exec(kTabelaRespostas);
        con.Exec(kTabelaInutilizacoes);
        con.Exec(kTabelaCursores);
        con.Exec(kTabelaAguardando);
        // Thrown as SqlError rather than only logged, so that Escreve returns a Failure and no
        // caller sends a request to SEFAZ on the strength of a row whose file name may not survive
        // a power cut.
        if (novo && !SyncFileAndFolder(arquivo))
            throw SqlError(FalhaDeArquivo("gravar no disco o registro das operações pendentes", arquivo,
                                          MotivoFalhaSistema(errno)));
    } catch (...) {
        // A connection only half set up is not handed on: it is closed here and the exception goes
        // up through Usa to the method that turns it into a Status.
        con.Close();
        throw;
    }
}

}  // namespace

// The connection kept open for a series of operations (MantemAberto).
struct TRegistroAberto {
    SqlConnection con;
    // Set to false by Fecha. The copies share this object through their pointer, so the flag is
    // how they learn that the series is over.
    bool mantido = true;
};

// Picks the connection and runs uso on it. Without a kept record, or with one already ended by
// Fecha, the connection lives for this call alone. With one, the file is opened at the first
// operation and reused by the next. Exceptions pass through both ways, so Escreve, Leitura and
// DefineCursor each catch them.
template <class Uso>
void TOperacoesPendentes::Usa(Uso uso) const {
    if (!aberto_ || !aberto_->mantido) {
        SqlConnection con;
        Abre(con, arquivo_);
        uso(con);
        return;
    }
    SqlConnection& con = aberto_->con;
    try {
        // Closed is the normal state at the first operation after MantemAberto and again after a
        // failure, so opening here serves both cases.
        if (!con.IsOpen())
            Abre(con, arquivo_);
        uso(con);
    } catch (...) {
        // Whatever a failure left on the connection, the next operation
        // starts again from the file.
        con.Close();
        throw;
    }
}

// The common path of the single-statement writes: liga binds the values, the statement runs in its
// own transaction, and an exception at any step skips Commit and comes back as a Failure that
// starts with rotina.
template <class Liga>
Status TOperacoesPendentes::Escreve(const char* rotina, const char* sql, Liga liga) const {
    try {
        Usa([&](SqlConnection& con) {
            SqlTransaction t(con);
            SqlQuery q(con, sql);
            liga(q);
            // Logged after liga, so the expanded text shows the bound values, and before Execute,
            // so a statement that fails is in the log too. The cut at 400 bytes keeps the whole
            // text of an answer out of it.
            GravaLog(std::string(rotina) + ": " + q.ExpandedSql().substr(0, 400));
            q.Execute();
            t.Commit();
        });
    } catch (const std::exception& e) {
        return Status::Failure(std::string(rotina) + ": " + e.what());
    }
    // Ok says that the statement was committed, not that it changed a row: a DELETE or UPDATE
    // whose key is not there ends here as well.
    return Status::Ok();
}

// Safe to repeat: a key already removed matches no row and still gives Ok, so a caller that
// stopped between settling an operation and removing its row can simply go again.
Status TOperacoesPendentes::Remove(const char* rotina, const char* sql, const std::string& chave) const {
    if (!FileExists(arquivo_))
        return Status::Ok();
    return Escreve(rotina, sql, [&](SqlQuery& q) { q.Bind(1, chave); });
}

// Runs le through Usa and turns an exception into a Failure with the text of falha in front. le is
// passed by value, so a callback must capture by reference what it fills in, as Lista and Cursor
// do.
template <class Le>
Status TOperacoesPendentes::Leitura(const char* falha, Le le) const {
    if (!FileExists(arquivo_))
        return Status::Ok();
    try {
        Usa(le);
    } catch (const std::exception& e) {
        return Status::Failure(falha + std::string(e.what()));
    }
    return Status::Ok();
}

// Gives the caller the whole list or an empty one. Each row adds a default item first and le then
// fills it in place, so an exception in the middle leaves a half-filled item behind, which is why
// the list is cleared again on failure.
template <class Item, class LeLinha>
Status TOperacoesPendentes::Lista(const char* falha, const char* sql, std::vector<Item>& lista, LeLinha le) const {
    // Needed before the read as well: with no file, Leitura returns Ok without running the
    // callback, and the caller's earlier items would pass for pending ones.
    lista.clear();
    const Status s = Leitura(falha, [&](SqlConnection& con) {
        SqlQuery q(con, sql);
        while (q.Step())
            le(q, lista.emplace_back());
    });
    if (!s.ok())
        lista.clear();
    return s;
}

// Only keeps the path. No file is opened or made until the first operation, and a read or a
// removal does not make one even then.
TOperacoesPendentes::TOperacoesPendentes(std::string arquivo) : arquivo_(std::move(arquivo)) {}

// The name is joined with no separator in between, so ExtractFilePath has to keep the trailing
// one: "/dados/loja.db3" gives "/dados/cancelamentos.db3".
TOperacoesPendentes TOperacoesPendentes::AoLadoDe(const std::string& banco) {
    return TOperacoesPendentes(ExtractFilePath(banco) + NomeArquivo);
}

// The statement leaves out situacao, cstat, xmotivo and datahora_recusa. REPLACE deletes the old
// row and inserts a new one, so a cancellation refused earlier and asked for again goes back to
// 'P' with its refusal fields null, and Cancelamentos lists it once more.
Status TOperacoesPendentes::RegistraCancelamento(const TCancelamentoPendente& c) {
    return Escreve("RegistraCancelamento",
                   "INSERT OR REPLACE INTO cancelamento_pendente (chave_acesso, num_cupom, justif, justificativa, "
                   "id_autoriz, tpamb, datahora) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   [&](SqlQuery& q) {
                       // Parameters count from 1 in the order of the column list above, while the
                       // columns read in Cancelamentos count from 0. A field added to one needs
                       // its place in the other.
                       q.Bind(1, c.chave)
                           .Bind(2, c.numCupom)
                           .Bind(3, c.motivo)
                           .Bind(4, c.justificativa)
                           .Bind(5, c.autorizador)
                           .Bind(6, c.ambiente)
                           .Bind(7, c.dataHora.ToUnixLocal());
                   });
}

// Rows marked 'R' by RecusaCancelamento stay in the table but are not listed. The key breaks ties
// between rows with the same datahora, so the order is the same at each reading.
Status TOperacoesPendentes::Cancelamentos(std::vector<TCancelamentoPendente>& lista) {
    return Lista("Cancelamentos pendentes não lidos: ",
                 "SELECT chave_acesso, num_cupom, justif, justificativa, id_autoriz, tpamb, datahora FROM "
                 "cancelamento_pendente WHERE situacao = 'P' ORDER BY datahora, chave_acesso",
                 lista, [](SqlQuery& q, TCancelamentoPendente& c) {
                     c.chave = q.AsText(0);
                     c.numCupom = static_cast<std::int32_t>(q.AsInt64(1));
                     c.motivo = static_cast<std::int32_t>(q.AsInt64(2));
                     c.justificativa = q.AsText(3);
                     c.autorizador = static_cast<std::int32_t>(q.AsInt64(4));
                     c.ambiente = static_cast<std::int32_t>(q.AsInt64(5));
                     // The inverse of the ToUnixLocal used when the row was written; both sides
                     // have to keep to local time or the hour would shift.
                     c.dataHora = DateTime::FromUnixLocal(q.AsInt64(6));
                 });
}

// Deletes by key whatever the situacao, so it also clears a row that was kept as refused.
Status TOperacoesPendentes::ConcluiCancelamento(const std::string& chave) {
    return Remove("ConcluiCancelamento", "DELETE FROM cancelamento_pendente WHERE chave_acesso = ?", chave);
}

// An UPDATE and not a removal, so the refusal stays on record with the time it was noted. With no
// row for the key nothing is recorded and the result is still Ok. The code, text and time are
// parameters 1 to 3, the key is the fourth.
Status TOperacoesPendentes::RecusaCancelamento(const std::string& chave, std::int32_t cStat,
                                               const std::string& xMotivo) {
    return Escreve(
        "RecusaCancelamento",
        "UPDATE cancelamento_pendente SET situacao = 'R', cstat = ?, xmotivo = ?, datahora_recusa = ? "
        "WHERE chave_acesso = ?",
        [&](SqlQuery& q) { q.Bind(1, cStat).Bind(2, xMotivo).Bind(3, DateTime::Now().ToUnixLocal()).Bind(4, chave); });
}

// Registering the same key again replaces the whole row, datahora included, so the voiding moves
// to its new place in the order of Inutilizacoes.
Status TOperacoesPendentes::RegistraInutilizacao(const TInutilizacaoPendente& i) {
    return Escreve("RegistraInutilizacao",
                   "INSERT OR REPLACE INTO inutilizacao_pendente (chave_acesso, num_cupom, serie, ano, justif, "
                   "justificativa, id_autoriz, tpamb, valor, datahora) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   [&](SqlQuery& q) {
                       q.Bind(1, i.chave)
                           .Bind(2, i.numero)
                           .Bind(3, i.serie)
                           .Bind(4, i.ano)
                           .Bind(5, i.motivo)
                           .Bind(6, i.justificativa)
                           .Bind(7, i.autorizador)
                           .Bind(8, i.ambiente)
                           .Bind(9, i.valor)
                           .Bind(10, i.dataHora.ToUnixLocal());
                   });
}

// No filter by state: every row in the table is a voiding still to finish.
Status TOperacoesPendentes::Inutilizacoes(std::vector<TInutilizacaoPendente>& lista) {
    return Lista(
        "Inutilizações pendentes não lidas: ",
        "SELECT chave_acesso, num_cupom, serie, ano, justif, justificativa, id_autoriz, tpamb, valor, datahora "
        "FROM inutilizacao_pendente ORDER BY datahora, chave_acesso",
        lista, [](SqlQuery& q, TInutilizacaoPendente& i) {
            i.chave = q.AsText(0);
            i.numero = static_cast<std::int32_t>(q.AsInt64(1));
            i.serie = static_cast<std::int32_t>(q.AsInt64(2));
            i.ano = static_cast<std::int32_t>(q.AsInt64(3));
            i.motivo = static_cast<std::int32_t>(q.AsInt64(4));
            i.justificativa = q.AsText(5);
            i.autorizador = static_cast<std::int32_t>(q.AsInt64(6));
            i.ambiente = static_cast<std::int32_t>(q.AsInt64(7));
            // Kept at 64 bits, unlike the fields around it, because the raw value of a Money can
            // pass the 32-bit range.
            i.valor = q.AsInt64(8);
            i.dataHora = DateTime::FromUnixLocal(q.AsInt64(9));
        });
}

Status TOperacoesPendentes::ConcluiInutilizacao(const std::string& chave) {
    return Remove("ConcluiInutilizacao", "DELETE FROM inutilizacao_pendente WHERE chave_acesso = ?", chave);
}

// Opens nothing by itself; Usa does so at the next operation. Called again during a series it
// keeps the same connection. After a copy has called Fecha, this object still points to the ended
// record, and a new one is made.
void TOperacoesPendentes::MantemAberto() {
    if (!aberto_ || !aberto_->mantido)
        aberto_ = std::make_shared<TRegistroAberto>();
}

void TOperacoesPendentes::Fecha() {
    if (!aberto_)
        return;
    // The flag goes down before the pointer is dropped, because copies may still hold the record.
    // Without it they would find the connection closed in Usa, open it again and keep the file
    // locked after the series had ended.
    aberto_->mantido = false;
    aberto_->con.Close();
    aberto_.reset();
}

// A name never set gives Ok with ate 0, an empty marca and nothing waiting, so the look starts
// from the beginning. A failure gives the same empty cursor but with a Failure, and never a
// position without its waiting rows.
Status TOperacoesPendentes::Cursor(const std::string& nome, TCursorVerificacao& cursor) {
    cursor = {};
    const Status s = Leitura("Verificação não lida: ", [&](SqlConnection& con) {
        SqlQuery q(con, "SELECT ate, marca FROM verificacao WHERE nome = ?");
        q.Bind(1, nome);
        if (!q.Step())
            return;
        cursor.ate = q.AsInt64(0);
        cursor.marca = q.AsText(1);
        SqlQuery aguardando(con, "SELECT item FROM verificacao_aguardando WHERE nome = ? ORDER BY item");
        aguardando.Bind(1, nome);
        while (aguardando.Step())
            cursor.aguardando.push_back(aguardando.AsInt64(0));
    });
    if (!s.ok())
        cursor = {};
    return s;
}

// Does not go through Escreve, which runs one statement with a forced commit: here the position
// and the waiting rows must change together, in a commit that is not forced.
Status TOperacoesPendentes::DefineCursor(const std::string& nome, const TCursorVerificacao& cursor) {
    try {
        Usa([&](SqlConnection& con) {
            // Not forced to the disk: a cursor a power cut takes back has
            // the look go over its rows again, each found with its proof
            // (nothing asked or stored twice); the next forced commit
            // carries it.
            con.BeginBatch(false);
            // The row changed in place (its name's index untouched): one
            // page written for a cursor that moved.
            SqlQuery cria(con, "INSERT OR IGNORE INTO verificacao (nome, ate, marca) VALUES (?, 0, '')");
            // Makes the row the first time a name is used and is ignored afterwards, so the UPDATE
            // below finds a row in both cases.
            cria.Bind(1, nome);
            cria.Execute();
            SqlQuery define(con, "UPDATE verificacao SET ate = ?, marca = ? WHERE nome = ?");
            define.Bind(1, cursor.ate).Bind(2, cursor.marca).Bind(3, nome);
            define.Execute();
            // The waiting rows are replaced, not merged: with 4 and 9 stored and a cursor that
            // brings 9 and 12, the table ends with 9 and 12.
            SqlQuery limpa(con, "DELETE FROM verificacao_aguardando WHERE nome = ?");
            limpa.Bind(1, nome);
            limpa.Execute();
            SqlQuery insere(con, "INSERT OR IGNORE INTO verificacao_aguardando (nome, item) VALUES (?, ?)");
            for (const std::int64_t item : cursor.aguardando) {
                // One prepared statement serves all the items, so it has to be reset after each
                // run before it is bound again. An item repeated in the vector is ignored by the
                // table's key.
                insere.Bind(1, nome).Bind(2, item);
                insere.Execute();
                insere.Reset();
            }
            GravaLog(Format("DefineCursor(%s): até %lld, %d aguardando", nome.c_str(),
                            static_cast<long long>(cursor.ate), static_cast<int>(cursor.aguardando.size())));
            // Takes the same false as BeginBatch. An exception before this point leaves the batch
            // uncommitted, so the stored cursor stays the earlier one.
            con.CommitBatch(false);
        });
    } catch (const std::exception& e) {
        return Status::Failure(std::string("DefineCursor: ") + e.what());
    }
    return Status::Ok();
}

// Tries at most twice: with the answer's text, then, if that failed, with an empty text, which
// needs far less room. A later answer for the same file replaces the earlier row.
Status TOperacoesPendentes::RegistraResposta(const TRespostaPendente& r) {
    const auto Registra = [&](const std::string& conteudo) {
        return Escreve("RegistraResposta",
                       "INSERT OR REPLACE INTO resposta_pendente (arquivo, chave_acesso, tipo, conteudo, datahora) "
                       "VALUES (?, ?, ?, ?, ?)",
                       [&](SqlQuery& q) {
                           q.Bind(1, r.arquivo)
                               .Bind(2, r.chave)
                               .Bind(3, r.tipo)
                               .Bind(4, conteudo)
                               .Bind(5, r.dataHora.ToUnixLocal());
                       });
    };
    const Status s = Registra(r.conteudo);
    // With no text to leave out, a second try would repeat the same statement, so the failure is
    // returned at once.
    if (s.ok() || r.conteudo.empty())
        return s;
    GravaLog("RegistraResposta: " + s.text() + "; registrada sem o texto da resposta");
    // When the smaller row fails too, the caller gets the first failure, the one met with the full
    // text. Ok here can therefore mean that only the path, key, type and time were kept.
    return Registra("").ok() ? Status::Ok() : s;
}

// Rows recorded without their text are listed too, with conteudo empty: the caller must test for
// that before it writes the file.
Status TOperacoesPendentes::Respostas(std::vector<TRespostaPendente>& lista) {
    return Lista("Respostas pendentes não lidas: ",
                 "SELECT arquivo, chave_acesso, tipo, conteudo, datahora FROM resposta_pendente ORDER BY datahora, "
                 "arquivo",
                 lista, [](SqlQuery& q, TRespostaPendente& r) {
                     r.arquivo = q.AsText(0);
                     r.chave = q.AsText(1);
                     r.tipo = q.AsText(2);
                     r.conteudo = q.AsText(3);
                     r.dataHora = DateTime::FromUnixLocal(q.AsInt64(4));
                 });
}

// The path must be spelled exactly as it was registered. Another spelling of the same file matches
// no row and leaves the answer pending, though the result is Ok.
Status TOperacoesPendentes::ConcluiResposta(const std::string& arquivo) {
    return Remove("ConcluiResposta", "DELETE FROM resposta_pendente WHERE arquivo = ?", arquivo);
}

}  // namespace pdv
