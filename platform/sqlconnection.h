#pragma once
// A small RAII layer over the sqlite3 C API: a connection, its transactions
// and the errors they raise. Failures raise SqlError, whose message is the
// operator's text of the failure (FalhaSql), fit to become a status text.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;

namespace pdv {

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const std::string& message, int code = 0, std::string motivo = {})
        : std::runtime_error(message), code_(code), motivo_(std::move(motivo)) {}
    int code() const { return code_; }  // the engine's result code, 0 when none
    // The database file itself is damaged (the text says so, FalhaSql).
    bool Danificado() const;
    // Why it failed, alone (MotivoFalhaSistema's words), for a text that says
    // itself what failed and what to do; the whole text when it has none.
    std::string Motivo() const { return motivo_.empty() ? std::string(what()) : motivo_; }

private:
    int code_;
    std::string motivo_;
};

// The failure of a call of the engine (rc, on the connection db): its text
// for the operator is one sentence in Portuguese, what failed, its reason as
// MotivoFalhaSistema names it (FalhaSqlite: the extended code the engine
// kept, the system's errno) and what to do. A full disk reads as
// MotivoFalhaSistema says it (what to do included); a damaged file
// (SQLITE_CORRUPT, SQLITE_NOTADB) as such, with nothing to remove; a file in
// use (SQLITE_BUSY, SQLITE_LOCKED) to try again. The engine's own (English)
// words, the file's path and the errno go to the log (GravaLog) only.
// erroSistema: the system's reason where the caller knows it better than
// the engine (0: the engine's).
SqlError FalhaSql(sqlite3* db, int rc, int erroSistema = 0);

class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // The database file used by Open(); changing it closes an open connection.
    void SetPath(const std::string& path);
    const std::string& Path() const { return path_; }
    // Foreign key enforcement switched on right after each Open().
    void SetForeignKeys(bool on) { foreignKeys_ = on; }
    // Keeps the file locked from the first read (exclusively from the first
    // write) until Close, instead of taking and dropping the lock around
    // every statement: no other connection can write the file meanwhile, nor
    // read it once this one has written. Applied on each Open().
    void SetExclusiveLocking(bool on) { exclusiveLocking_ = on; }
    // Write-ahead log with a full sync at each commit, applied on each
    // Open(): a commit costs one sync of the log instead of the journal's
    // and the file's, and is as durable. Close() checkpoints the log into
    // the file and removes it, so the closed file is whole by itself for
    // anything that copies, renames or attaches it; a log a stop left is
    // read back by the next Open(). With exclusive locking the log's index
    // lives in memory (no -shm file).
    void SetWriteAheadLog(bool on) { writeAheadLog_ = on; }
    // With the write-ahead log, for a small file opened for each short
    // operation: Close() leaves the log beside the file (no checkpoint,
    // nothing removed) and the next Open() reads it back, so opening and
    // closing cost no sync; every commit is still synced. Once the log
    // passes kLogMantidoBytes, Close() copies it into the file and empties
    // it. The closed file is whole only with its log: for a file nothing
    // copies, renames or attaches. Applied on each Open().
    void SetKeepLogOnClose(bool on) { keepLogOnClose_ = on; }
    static constexpr long kLogMantidoBytes = 256 * 1024;
    // Called just before the handle closes (kept across Close/Open), so that
    // statements kept for it can be finalized first: a handle closed with
    // statements still alive stays open, and keeps its lock, until they go.
    void SetBeforeClose(std::function<void()> hook) { beforeClose_ = std::move(hook); }

    // Opens (creating the file when missing); raises SqlError when the file
    // cannot be opened. Opening an open connection does nothing.
    void Open();
    // Closes; an open transaction is rolled back by the engine.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // Opens when needed and returns the handle.
    sqlite3* Handle();

    // Runs one or more statements separated by ";".
    void Exec(std::string_view sql);

    void Attach(const std::string& path, std::string_view alias);
    void Detach(std::string_view alias);

    bool InTransaction() const;
    void Begin();
    void Commit();
    void Rollback();
    // Rolls back a transaction still open, if any (never the batch's; see
    // BeginBatch).
    void EndTransaction();

    // Groups the writes that follow into one transaction, so that they
    // reach the disk with one commit: each SqlTransaction made meanwhile
    // becomes a savepoint inside it (its rollback undoes only its own
    // writes), until CommitBatch. Closing the connection, or a failure that
    // makes the engine roll back, loses the writes not yet committed. A
    // batch already open is kept.
    // forced false, on a write-ahead-log connection: its commit will likely
    // not need forcing to the disk (see CommitBatch); the engine's safety
    // level cannot change inside a transaction, so it is said here.
    void BeginBatch(bool forced = true);
    // Commits the batch's writes and ends it; raises SqlError when the
    // commit fails (the batch is ended all the same). Nothing without one.
    // forced false, for a batch begun so: the commit is not forced to the
    // disk. A stop of the program loses nothing of it; a power cut may take
    // it back, until the next forced commit (every other one) carries it to
    // the disk: for writes that can be made again from what is stored
    // durably elsewhere. forced true after a batch begun unforced: the log
    // is forced to the disk after the commit.
    void CommitBatch(bool forced = true);
    bool InBatch() const { return batch_; }

    // Called with the text of every statement the engine starts on this
    // connection (kept across Close/Open).
    void SetTrace(std::function<void(const std::string&)> trace);

private:
    void InstallTrace();

    std::string path_;
    bool foreignKeys_ = false;
    bool exclusiveLocking_ = false;
    bool writeAheadLog_ = false;
    bool keepLogOnClose_ = false;
    bool batch_ = false;
    bool batchUnforced_ = false;  // begun with the safety level lowered
    std::function<void()> beforeClose_;
    sqlite3* db_ = nullptr;
    std::function<void(const std::string&)> trace_;
};

// A transaction on a connection: the constructor rolls back any transaction
// still open and begins a new one; one not committed is rolled back when the
// object goes.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& con);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return active_; }

private:
    SqlConnection& con_;
    bool active_ = false;
    bool savepoint_ = false;  // inside the connection's batch
};

}  // namespace pdv
