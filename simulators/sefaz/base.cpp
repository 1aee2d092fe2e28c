/*
 * Keeps the simulator's state on one SQLite connection and gives its users transactions over it.
 * Abrir has to succeed before Executar, which otherwise throws with the error Abrir kept. Opening
 * makes the missing tables and brings an older notas table up to date in a single transaction.
 * After that, work reaches the connection through Executar, which takes the lock, opens a
 * transaction or a savepoint and passes the raw handle on. Inside the work, SefazConsulta
 * prepares, binds and steps one statement, and an exception it throws makes Executar roll back.
 */
#include "simulators/sefaz/base.h"

#include <stdexcept>

namespace pdv::sim {

namespace {

// The schema of the state; "versao" in meta tells a file of ours.
const char* const kTabelas =
    "CREATE TABLE IF NOT EXISTS meta (nome TEXT PRIMARY KEY, valor INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO meta (nome, valor) VALUES ('versao', 1), ('sequencia', 0);"
    "CREATE TABLE IF NOT EXISTS notas (chave TEXT PRIMARY KEY, nProt TEXT NOT NULL, digVal TEXT NOT NULL,"
    " dhRecbto TEXT NOT NULL, dhEmi TEXT NOT NULL, protNFe TEXT NOT NULL, cnpj TEXT NOT NULL,"
    " modelo INTEGER NOT NULL, serie INTEGER NOT NULL, nNF INTEGER NOT NULL, cStat INTEGER NOT NULL,"
    " substituta TEXT NOT NULL, dest TEXT NOT NULL, vNF TEXT NOT NULL, vICMS TEXT NOT NULL,"
    " primeiroItem TEXT NOT NULL, itens TEXT);"
    "CREATE INDEX IF NOT EXISTS notas_numero ON notas (cnpj, modelo, serie, nNF);"
    "CREATE TABLE IF NOT EXISTS eventos_nota (ordem INTEGER PRIMARY KEY AUTOINCREMENT, chave TEXT NOT NULL,"
    " xml TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS eventos_nota_chave ON eventos_nota (chave);"
    "CREATE TABLE IF NOT EXISTS eventos (chave TEXT NOT NULL, tpEvento TEXT NOT NULL, nSeq INTEGER NOT NULL,"
    " nProt TEXT NOT NULL, PRIMARY KEY (chave, tpEvento, nSeq));"
    "CREATE TABLE IF NOT EXISTS faixas (ordem INTEGER PRIMARY KEY AUTOINCREMENT, cnpj TEXT NOT NULL,"
    " modelo INTEGER NOT NULL, serie INTEGER NOT NULL, ano INTEGER NOT NULL, nIni INTEGER NOT NULL,"
    " nFin INTEGER NOT NULL, nProt TEXT NOT NULL, dhRecbto TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS csc (ordem INTEGER PRIMARY KEY AUTOINCREMENT, raiz TEXT NOT NULL,"
    " id INTEGER NOT NULL, codigo TEXT NOT NULL);"
    // Batches answered 103, for their receipt query.
    "CREATE TABLE IF NOT EXISTS lotes (nRec TEXT PRIMARY KEY, protocolos TEXT NOT NULL,"
    " consultasRestantes INTEGER NOT NULL, cUF INTEGER NOT NULL);"
    // The distribution: each party's documents under its own NSU, and the
    // parties a key names (completo: the whole document, not its summary).
    "CREATE TABLE IF NOT EXISTS distribuicao (parte TEXT NOT NULL, nsu INTEGER NOT NULL, schema TEXT NOT NULL,"
    " chave TEXT NOT NULL, xml TEXT NOT NULL, PRIMARY KEY (parte, nsu));"
    "CREATE TABLE IF NOT EXISTS interessados (chave TEXT NOT NULL, parte TEXT NOT NULL, completo INTEGER NOT NULL,"
    " PRIMARY KEY (chave, parte));";

}  // namespace

SefazBase::~SefazBase() {
    if (db_)
        sqlite3_close_v2(db_);
}

// Closes the current connection first, so a failed call leaves the base closed rather than on its
// former file, and reopening drops a state held in memory.
bool SefazBase::Abrir(const std::string& arquivo) {
    std::lock_guard<std::recursive_mutex> trava(mutex_);
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    arquivo_ = arquivo;
    erro_.clear();
    const std::string nome = arquivo.empty() ? ":memory:" : arquivo;
    // NOMUTEX turns off SQLite's own lock on the connection, so mutex_ alone keeps threads apart.
    // A failed open may still hand back a handle, which carries the message and has to be closed.
    if (sqlite3_open_v2(nome.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        erro_ = "estado do simulador (" + nome + "): " + (db_ ? sqlite3_errmsg(db_) : "sem memoria");
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    // Waits up to five seconds for another connection's lock on the file before giving up as busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
        // Write-ahead log with a sync at every commit: an answer leaves
        // only after what it says is on the disk.
        if (!arquivo.empty())
            SefazExecutarSql(db_, "PRAGMA journal_mode=WAL;");
        SefazExecutarSql(db_, "PRAGMA synchronous=FULL;");
        // Takes the write lock at once, so two programs opening the same file cannot both find the
        // column missing and both add it.
        SefazExecutarSql(db_, "BEGIN IMMEDIATE;");
        SefazExecutarSql(db_, kTabelas);
        // A file of before keeps its documents: the items column is added,
        // NULL on their rows (each knows its first item alone).
        sqlite3_stmt* coluna = nullptr;
        sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info('notas') WHERE name = 'itens'", -1, &coluna, nullptr);
        // A failed prepare leaves coluna null and counts as an error; finalising null does
        // nothing.
        const int passo = coluna ? sqlite3_step(coluna) : SQLITE_ERROR;
        sqlite3_finalize(coluna);
        // No row means the column is missing. A table just made by kTabelas has it already and
        // gives a row.
        if (passo == SQLITE_DONE)
            SefazExecutarSql(db_, "ALTER TABLE notas ADD COLUMN itens TEXT;");
        else if (passo != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db_));
        SefazExecutarSql(db_, "COMMIT;");
    } catch (const std::exception& e) {
        erro_ = "estado do simulador (" + nome + "): " + e.what();
        // Closing the connection also rolls back the transaction still open on it.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

void SefazBase::Executar(const std::function<void(sqlite3*)>& trabalho) {
    std::lock_guard<std::recursive_mutex> trava(mutex_);
    if (!db_)
        throw std::runtime_error("estado do simulador fechado" + (erro_.empty() ? "" : ": " + erro_));
    const bool interno = profundidade_ > 0;
    // The same savepoint name serves at every depth, because SQLite matches RELEASE and ROLLBACK
    // TO with the latest savepoint of that name.
    SefazExecutarSql(db_, interno ? "SAVEPOINT interno;" : "BEGIN IMMEDIATE;");
    ++profundidade_;
    try {
        trabalho(db_);
        --profundidade_;
        SefazExecutarSql(db_, interno ? "RELEASE interno;" : "COMMIT;");
    } catch (...) {
        --profundidade_;
        // ROLLBACK TO undoes the changes but keeps the savepoint, hence the RELEASE after it. The
        // plain sqlite3_exec does not throw, so the work's own error is the one that goes on.
        sqlite3_exec(db_, interno ? "ROLLBACK TO interno; RELEASE interno;" : "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

void SefazExecutarSql(sqlite3* db, const char* sql) {
    char* erro = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it.
        const std::string texto = erro ? erro : sqlite3_errmsg(db);
        sqlite3_free(erro);
        throw std::runtime_error(texto);
    }
}

SefazConsulta::SefazConsulta(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

SefazConsulta::~SefazConsulta() { sqlite3_finalize(stmt_); }

// Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so a
// temporary may be passed.
SefazConsulta& SefazConsulta::Texto(int indice, std::string_view valor) {
    sqlite3_bind_text(stmt_, indice, valor.data(), static_cast<int>(valor.size()), SQLITE_TRANSIENT);
    return *this;
}

SefazConsulta& SefazConsulta::Inteiro(int indice, long long valor) {
    sqlite3_bind_int64(stmt_, indice, valor);
    return *this;
}

// A statement without results needs one call too: binding alone runs nothing.
bool SefazConsulta::Passo() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw std::runtime_error(sqlite3_errmsg(db_));
}

// NULL reads as an empty string. The length comes from SQLite, so text with embedded zeros is kept
// whole.
std::string SefazConsulta::Coluna(int indice) const {
    const unsigned char* t = sqlite3_column_text(stmt_, indice);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, indice)))
             : std::string();
}

long long SefazConsulta::ColunaInteiro(int indice) const { return sqlite3_column_int64(stmt_, indice); }

// Tells NULL from the empty text or 0 the other readers give for it. Ask before reading the
// column, since a converting read leaves its type undefined.
bool SefazConsulta::Nulo(int indice) const { return sqlite3_column_type(stmt_, indice) == SQLITE_NULL; }

}  // namespace pdv::sim
