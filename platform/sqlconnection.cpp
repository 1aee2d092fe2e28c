#include "platform/sqlconnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"

namespace pdv {

SqlError FalhaSql(sqlite3* db, int rc, int erroSistema) {
    // The engine keeps the extended code of its last failure (this one)
    // even where calls answer the primary one.
    int codigo = rc;
    if (db && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff))
        codigo = sqlite3_extended_errcode(db);
    const int erro = erroSistema != 0 ? erroSistema : db ? sqlite3_system_errno(db) : 0;
    // The engine's own words, the file and the system's errno: the log's.
    const char* arquivo = db ? sqlite3_db_filename(db, "main") : nullptr;
    GravaLog(Format("SQLite %d: %s%s%s", codigo, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc),
                    erro != 0 ? Format(" (errno %d: %s)", erro, std::strerror(erro)).c_str() : "",
                    arquivo && *arquivo ? (std::string(" em ") + arquivo).c_str() : ""));
    std::string motivo = MotivoFalhaSistema(FalhaSqlite{codigo, erro});
    // A rule of the database's own schema (a trigger's RAISE) says why in
    // its author's words.
    if (codigo == SQLITE_CONSTRAINT_TRIGGER && db)
        motivo += std::string(" (") + sqlite3_errmsg(db) + ")";
    std::string texto;
    switch (rc & 0xff) {
        case SQLITE_IOERR:
            if (erro != ENOSPC && erro != EDQUOT) {
                texto = "Falha no banco de dados local: " + motivo + "; chame o suporte";
                break;
            }
            [[fallthrough]];
        case SQLITE_FULL:
            texto = motivo;  // what to do included
            break;
        // A damaged file (cut short, overwritten, not a database at all):
        // what it holds may still be saved, by hand, so nothing is to be
        // removed.
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            texto = "Banco de dados local danificado: " + motivo +
                    "; não apague nem substitua arquivos da estação e chame o suporte";
            break;
        // Another program (or operation) holds the file for a moment.
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            texto = "Banco de dados local indisponível: " + motivo + "; aguarde um instante e tente de novo";
            break;
        default:
            texto = "Falha no banco de dados local: " + motivo + "; chame o suporte";
            break;
    }
    return SqlError(texto, rc, std::move(motivo));
}

bool SqlError::Danificado() const { return (code_ & 0xff) == SQLITE_CORRUPT || (code_ & 0xff) == SQLITE_NOTADB; }

namespace {

// dobra_texto(x): the text as a search compares it (DobraTexto: no
// accents); NULL stays NULL, and a plain ASCII text is answered as it is,
// without a copy.
void DobraTextoSql(sqlite3_context* contexto, int, sqlite3_value** argumentos) {
    if (sqlite3_value_type(argumentos[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexto);
        return;
    }
    const auto* texto = reinterpret_cast<const char*>(sqlite3_value_text(argumentos[0]));
    const std::string_view v(texto ? texto : "", static_cast<std::size_t>(sqlite3_value_bytes(argumentos[0])));
    if (std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        sqlite3_result_value(contexto, argumentos[0]);
        return;
    }
    const std::string dobrado = DobraTexto(v);
    sqlite3_result_text64(contexto, dobrado.data(), dobrado.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

SqlConnection::~SqlConnection() { Close(); }

void SqlConnection::SetPath(const std::string& path) {
    if (path != path_)
        Close();
    path_ = path;
}

void SqlConnection::Open() {
    if (db_)
        return;
    if (path_.empty())
        throw SqlError("Banco de dados sem arquivo definido (erro do programa)");
    // A new database file is made private before the engine opens it (the
    // engine would make it 0644); its journals take the same mode.
    int erroCriacao = 0;
    if (path_ != ":memory:" && !path_.starts_with("file:")) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        else if (errno != EEXIST)
            erroCriacao = errno;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A file that could not be made says why better than the engine's
        // last try (a read-only open of a file that is not there).
        SqlError falha = FalhaSql(db, rc, (rc & 0xff) == SQLITE_CANTOPEN ? erroCriacao : 0);
        sqlite3_close(db);
        throw falha;
    }
    sqlite3_extended_result_codes(db, 0);
    db_ = db;
    InstallTrace();
    // Every connection knows the search's folding, which the product index's
    // triggers call whichever connection writes the catalogue.
    sqlite3_create_function_v2(db, "dobra_texto", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               DobraTextoSql, nullptr, nullptr, nullptr);
    try {
        if (foreignKeys_)
            Exec("PRAGMA foreign_keys = ON");
        if (exclusiveLocking_)
            Exec("PRAGMA locking_mode = EXCLUSIVE");
        if (writeAheadLog_)
            Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL");
        if (writeAheadLog_ && keepLogOnClose_)
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    } catch (...) {
        Close();
        throw;
    }
}

void SqlConnection::Close() {
    if (!db_)
        return;
    if (beforeClose_)
        beforeClose_();
    batch_ = false;
    if (writeAheadLog_ && keepLogOnClose_ && sqlite3_get_autocommit(db_) != 0) {
        // A log kept across openings is read whole by each one (its index
        // lives in memory): past its bound it is copied into the file and
        // emptied. A failure (a full disk) leaves it whole, as it was.
        struct stat st {};
        if (::stat((path_ + "-wal").c_str(), &st) == 0 && st.st_size > kLogMantidoBytes)
            sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* SqlConnection::Handle() {
    Open();
    return db_;
}

void SqlConnection::Exec(std::string_view sql) {
    sqlite3* db = Handle();
    // sqlite3_exec wants a terminated text.
    const std::string text(sql);
    const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw FalhaSql(db, rc);
}

void SqlConnection::Attach(const std::string& path, std::string_view alias) {
    Exec("ATTACH " + QuotedStr(path) + " AS " + QuotedIdent(alias));
}

void SqlConnection::Detach(std::string_view alias) { Exec("DETACH " + QuotedIdent(alias)); }

bool SqlConnection::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void SqlConnection::Begin() { Exec("BEGIN TRANSACTION"); }

void SqlConnection::Commit() { Exec("COMMIT TRANSACTION"); }

void SqlConnection::Rollback() { Exec("ROLLBACK TRANSACTION"); }

void SqlConnection::EndTransaction() {
    if (!batch_ && InTransaction())
        Rollback();
}

void SqlConnection::BeginBatch(bool forced) {
    if (batch_)
        return;
    if (InTransaction())
        Rollback();
    if (!forced && writeAheadLog_) {
        Exec("PRAGMA synchronous = NORMAL");
        batchUnforced_ = true;
    }
    try {
        Begin();
    } catch (...) {
        if (std::exchange(batchUnforced_, false))
            Exec("PRAGMA synchronous = FULL");
        throw;
    }
    batch_ = true;
}

void SqlConnection::CommitBatch(bool forced) {
    if (!batch_)
        return;
    batch_ = false;
    const bool unforced = std::exchange(batchUnforced_, false);
    // A failure the engine answered with a rollback has ended it already.
    try {
        if (InTransaction())
            Commit();
    } catch (...) {
        if (unforced)
            Exec("PRAGMA synchronous = FULL");
        throw;
    }
    if (!unforced)
        return;
    Exec("PRAGMA synchronous = FULL");
    // A checkpoint forces the log to the disk before it copies it into the
    // file (and then forces the file).
    if (forced)
        Exec("PRAGMA wal_checkpoint(PASSIVE)");
}

void SqlConnection::SetTrace(std::function<void(const std::string&)> trace) {
    trace_ = std::move(trace);
    InstallTrace();
}

void SqlConnection::InstallTrace() {
    if (!db_)
        return;
    if (!trace_) {
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void*, void* x) -> int {
            auto* self = static_cast<SqlConnection*>(ctx);
            const char* sql = static_cast<const char*>(x);
            if (self->trace_ && sql)
                self->trace_(sql);
            return 0;
        },
        this);
}

SqlTransaction::SqlTransaction(SqlConnection& con) : con_(con) {
    if (con_.InBatch()) {
        if (!con_.InTransaction())
            con_.Begin();
        con_.Exec("SAVEPOINT escrita");
        savepoint_ = true;
        active_ = true;
        return;
    }
    con_.EndTransaction();
    con_.Begin();
    active_ = true;
}

SqlTransaction::~SqlTransaction() {
    if (!active_)
        return;
    try {
        Rollback();
    } catch (...) {
        // Closing the connection rolls it back in any case.
    }
}

void SqlTransaction::Commit() {
    if (!active_)
        throw SqlError("Nenhuma transação em andamento no banco de dados (erro do programa)");
    active_ = false;
    if (!savepoint_) {
        con_.Commit();
        return;
    }
    // The engine rolled the batch back on a failure: nothing is written.
    if (!con_.InTransaction())
        throw SqlError("Gravações desfeitas pelo banco de dados local após uma falha anterior: tente de novo");
    con_.Exec("RELEASE escrita");
}

void SqlTransaction::Rollback() {
    if (!active_)
        return;
    active_ = false;
    if (!savepoint_)
        con_.EndTransaction();
    else if (con_.InTransaction())
        con_.Exec("ROLLBACK TO escrita; RELEASE escrita");
}

}  // namespace pdv
