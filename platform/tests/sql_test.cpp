/*
 * Exercises the SQLite layer on real database files in a temporary folder: quoting, binding,
 * transactions and batches, journal and locking settings, file modes and the wording of errors.
 * The fixture hands a test a new file with an empty table t and a connection that is never opened
 * explicitly: the first statement after SetPath or Close opens it. Tests lean on that to change
 * settings between openings and to see what outlives a close. Exec runs statements without
 * results, SqlQuery binds values and reads rows, and both report failure by throwing SqlError.
 * Second connections, or copies of the file, show what is really stored apart from the first
 * connection's state.
 */
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/logcapture.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

// The connection is closed in TearDown, before the members are destroyed, so the database is no
// longer in use when the temporary folder goes.
class SqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        con.SetPath((dir / "a.db3").string());
        // Creates the file as well as the table. Since id is an INTEGER PRIMARY KEY, SQLite
        // numbers rows itself when an insert leaves it out.
        con.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, nome TEXT, valor REAL)");
    }
    void TearDown() override { con.Close(); }
    // Returns the first column of the first row, so the statement may be any that yields one
    // integer, not just a count. No row gives -1, which cannot be mistaken for an empty table's 0.
    // On a closed connection the query opens it again.
    std::int64_t Count(const char* sql = "SELECT count(*) FROM t") {
        SqlQuery q(con, sql);
        return q.Step() ? q.AsInt64(0) : -1;
    }
    // Declaration order matters: dir is initialised from folder, and members are destroyed in
    // reverse, so con goes before the folder that holds its file.
    testing::TempFolder folder{"sqltest"};
    const fs::path dir = folder.Path();
    SqlConnection con;
};

// Only the delimiter in use is doubled: d'agua becomes 'd''agua' as a text but keeps its single
// quote inside "d'agua" as an identifier, and a"b the other way round. Empty input still gives a
// pair of quotes, never nothing.
TEST(SqlText, QuotesAndDoublesInnerQuotes) {
    struct Case {
        const char* in;
        const char* quoted;
        const char* ident;
    };
    const Case cases[] = {
        {"", "''", "\"\""},
        {"abc", "'abc'", "\"abc\""},
        {"d'agua", "'d''agua'", "\"d'agua\""},
        {"x'); DROP TABLE t; --", "'x''); DROP TABLE t; --'", "\"x'); DROP TABLE t; --\""},
        {"a\"b", "'a\"b'", "\"a\"\"b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotedStr(c.in), c.quoted) << c.in;
        EXPECT_EQ(QuotedIdent(c.in), c.ident) << c.in;
    }
}

TEST_F(SqlTest, QuotedTextReachesTheTableUnchanged) {
    // The second text is itself two quotes, so its literal has six: two around it and each inner
    // one doubled. A quoting slip in the third would end the literal early and run the DROP.
    const std::vector<std::string> texts = {"d'agua", "''", "x'); DROP TABLE t; --", "ção \"ú\"", "a\nb"};
    for (const auto& text : texts)
        con.Exec("INSERT INTO t (nome) VALUES (" + QuotedStr(text) + ")");
    // The rows were inserted into an empty table without an id, so they are numbered 1 to 5 and
    // ordering by id gives back the order of the list.
    SqlQuery q(con, "SELECT nome FROM t ORDER BY id");
    for (const auto& text : texts) {
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), text);
    }
    EXPECT_FALSE(q.Step());
}

TEST_F(SqlTest, BoundParametersAndNullReads) {
    SqlQuery ins(con, "INSERT INTO t (id, nome, valor) VALUES (?, ?, ?)");
    // Parameters count from 1, while the result columns read further down count from 0.
    ins.Bind(1, 7).Bind(2, "it's").Bind(3, 2.5).Execute();
    // Names only the id, which leaves nome and valor NULL for the reads below.
    SqlQuery(con, "INSERT INTO t (id) VALUES (?)").Bind(1, std::int64_t{8}).Execute();

    SqlQuery q(con, "SELECT id, nome, valor FROM t WHERE id = ?");
    q.Bind(1, 8);
    ASSERT_TRUE(q.Step());
    // NULL reads as an empty text and as 0.0, so a caller cannot tell it from a stored empty value
    // by these two calls.
    EXPECT_EQ(q.AsText(1), "");
    EXPECT_EQ(q.AsDouble(2), 0.0);
    // Column names match without regard to case, and an unknown name gives -1 rather than an
    // exception.
    EXPECT_EQ(q.ColumnIndex("VALOR"), 2);
    EXPECT_EQ(q.ColumnIndex("outra"), -1);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the Reset
    // has to come before the second Bind.
    q.Reset();
    q.Bind(1, 7);
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(1), "it's");
    EXPECT_EQ(q.AsDouble(2), 2.5);
    EXPECT_FALSE(q.Step());
}

// Every failure of the engine the operator can meet reads in Portuguese,
// one sentence (what failed, why, what to do), met through this layer on
// real files; the engine's own words, with the file, go to the log.
TEST_F(SqlTest, EveryFailureReadsInPortugueseWithTheEnginesWordsInTheLog) {
    // The two ids are the ones the repeated-key cases insert again: 1 through Exec, 2 through
    // Step.
    con.Exec("INSERT INTO t (id, nome) VALUES (1, 'a'), (2, 'b')");
    // A damaged file: not a database at all, or a database cut short.
    const fs::path junk = dir / "junk.db3";
    // A SQLite file starts with a fixed header text; a run of z has none, so the engine rejects
    // the file as not a database.
    std::ofstream(junk) << std::string(4096, 'z');
    const fs::path cortado = dir / "cortado.db3";
    {
        SqlConnection inteiro;
        inteiro.SetPath(cortado.string());
        inteiro.Exec("CREATE TABLE v (n INTEGER, texto TEXT)");
        // 200 rows (0 to 199) of 500 characters make about 100,000 bytes, spread over many pages.
        // Cutting the file in half then loses pages the table still points to, while the schema at
        // the start remains readable.
        inteiro.Exec(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
            "INSERT INTO v SELECT i, printf('%.500c', 'x') FROM n");
    }
    fs::resize_file(cortado, fs::file_size(cortado) / 2);  // a copy or a disk that stopped halfway
    std::ofstream(dir / "plain") << "x";
    const fs::path fechada = dir / "fechada";  // a folder the station may not write in
    fs::create_directory(fechada);
    // Read and search permission let the path be followed; without write permission no new file
    // can be created inside.
    fs::permissions(fechada, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path protegido = dir / "protegido.db3";  // a file the station may only read
    {
        // The table has to be created while the file is still writable; the permission is taken
        // away only after this block.
        SqlConnection c;
        c.SetPath(protegido.string());
        c.Exec("CREATE TABLE p (n INTEGER)");
    }
    fs::permissions(protegido, fs::perms::owner_read);
    const bool root = ::geteuid() == 0;  // permissions do not hold it back

    const std::string danificado = "Banco de dados local danificado: ";
    const std::string naoApague = "; não apague nem substitua arquivos da estação e chame o suporte";
    const std::string falha = "Falha no banco de dados local: ";
    const std::string suporte = "; chame o suporte";
    const std::string aguarde = "; aguarde um instante e tente de novo";
    // Turns a use of some other file into a case: the fixture's connection that the loop passes in
    // is ignored, and a new one on arquivo is used instead. Path and function are captured by
    // value because the returned function outlives the arguments it was made from.
    const auto em = [](const fs::path& arquivo, std::function<void(SqlConnection&)> uso) {
        return [arquivo, uso](SqlConnection&) {
            SqlConnection outra;
            outra.SetPath(arquivo.string());
            uso(outra);
        };
    };
    // Declared outside the table because its lock spans two cases: one takes it and the next one
    // lets it go.
    SqlConnection bloqueia;  // another program's connection, holding the file
    // The order of the cases matters. Those that use the fixture's connection share its state, so
    // a setting or a lock left by one is undone by a later one, and the case that removes the file
    // comes after the others that need table t.
    const struct {
        const char* nome;
        std::function<void(SqlConnection&)> uso;
        int codigo;  // the engine's primary code
        std::string texto;  // what the operator reads
        std::string doMotor;  // the engine's words in the log
        bool comPermissoes = false;  // met only where permissions hold (not as root)
    } casos[] = {
        {"missing table", [](SqlConnection& c) { SqlQuery q(c, "SELECT * FROM missing"); }, SQLITE_ERROR,
         falha + "tabela ou coluna ausente ou comando inválido" + suporte, "no such table: missing"},
        {"repeated key, Exec", [](SqlConnection& c) { c.Exec("INSERT INTO t (id) VALUES (1)"); }, SQLITE_CONSTRAINT,
         falha + "registro repetido" + suporte, "UNIQUE constraint failed: t.id"},
        {"repeated key, step", [](SqlConnection& c) { SqlQuery(c, "INSERT INTO t (id) VALUES (2)").Step(); },
         SQLITE_CONSTRAINT, falha + "registro repetido" + suporte, "UNIQUE constraint failed: t.id"},
        {"empty mandatory field",
         [](SqlConnection& c) {
             c.Exec("CREATE TABLE IF NOT EXISTS obrigatorio (n INTEGER NOT NULL)");
             c.Exec("INSERT INTO obrigatorio VALUES (NULL)");
         },
         SQLITE_CONSTRAINT, falha + "campo obrigatório vazio" + suporte, "NOT NULL constraint failed"},
        {"datatype mismatch", [](SqlConnection& c) { c.Exec("INSERT INTO t (id) VALUES ('um')"); }, SQLITE_MISMATCH,
         falha + "tipo de dado incompatível" + suporte, "datatype mismatch"},
        {"too big", [](SqlConnection& c) { SqlQuery(c, "SELECT zeroblob(2000000000)").Step(); }, SQLITE_TOOBIG,
         falha + "texto ou dado grande demais" + suporte, "string or blob too big"},
        {"parameter out of range", [](SqlConnection& c) { SqlQuery(c, "SELECT ?").Bind(5, std::int64_t{1}); },
         SQLITE_RANGE, falha + "parâmetro fora da faixa (erro do programa)" + suporte, "column index out of range"},
        {"file in use by another connection",
         [&](SqlConnection& c) {
             // Takes the exclusive lock on the fixture's own file from a second connection, and
             // keeps it after this case ends.
             bloqueia.SetPath(c.Path());
             bloqueia.Exec("BEGIN EXCLUSIVE");
             // The Exec after this Close opens the file anew, so the lock is met by a freshly
             // opened connection.
             c.Close();
             c.Exec("INSERT INTO t (nome) VALUES ('c')");
         },
         SQLITE_BUSY, "Banco de dados local indisponível: arquivo em uso por outro programa ou processo" + aguarde,
         "database is locked"},
        {"table locked by a read under way",
         [&](SqlConnection& c) {
             // Releases the exclusive lock of the previous case; with it still held, the read
             // below would fail as busy instead of reaching the DROP.
             bloqueia.Close();
             SqlQuery leitura(c, "SELECT id FROM t");
             // Having returned a row without being reset, the statement counts as a read under
             // way, and SQLite will not drop a table while the same connection is reading. The
             // exception then destroys leitura, which ends the read.
             ASSERT_TRUE(leitura.Step());
             c.Exec("DROP TABLE t");
         },
         SQLITE_LOCKED, "Banco de dados local indisponível: tabela bloqueada por outra operação em andamento" + aguarde,
         "database table is locked"},
        {"read-only connection",
         [](SqlConnection& c) {
             // Makes SQLite refuse writes on this connection though the file itself is writable.
             // The setting stays on until the next case that uses this connection turns it off.
             c.Exec("PRAGMA query_only = 1");
             c.Exec("INSERT INTO t (nome) VALUES ('c')");
         },
         SQLITE_READONLY, falha + "arquivo somente para leitura (sem permissão de gravação)" + suporte,
         "attempt to write a readonly database"},
        {"read-only file", em(protegido, [](SqlConnection& c) { c.Exec("INSERT INTO p VALUES (1)"); }), SQLITE_READONLY,
         falha + "arquivo somente para leitura (sem permissão de gravação)" + suporte,
         "attempt to write a readonly database", true},
        {"file removed while open",
         [&](SqlConnection& c) {
             c.Exec("PRAGMA query_only = 0");
             // A write that succeeds first, so that the connection has the file open when it is
             // removed. The second UPDATE then fails because the path no longer leads to the open
             // file.
             c.Exec("UPDATE t SET nome = 'z'");
             // From here on the fixture's table is gone from the disk; the cases that follow each
             // bring their own file through em.
             fs::remove(c.Path());
             c.Exec("UPDATE t SET nome = 'y'");
         },
         SQLITE_READONLY, falha + "arquivo movido ou apagado enquanto aberto" + suporte,
         "attempt to write a readonly database"},
        {"missing folder", em(dir / "nao-existe" / "x.db3", [](SqlConnection& c) { c.Open(); }), SQLITE_CANTOPEN,
         falha + "arquivo não pôde ser aberto (pasta ou arquivo não encontrado)" + suporte,
         "unable to open database file"},
        {"path through a file", em(dir / "plain" / "x.db3", [](SqlConnection& c) { c.Open(); }), SQLITE_CANTOPEN,
         falha + "arquivo não pôde ser aberto (o caminho não é uma pasta)" + suporte, "unable to open database file"},
        {"folder without permission", em(fechada / "x.db3", [](SqlConnection& c) { c.Open(); }), SQLITE_CANTOPEN,
         falha + "arquivo não pôde ser aberto (permissão negada)" + suporte, "unable to open database file", true},
        {"not a database, Exec", em(junk, [](SqlConnection& c) { c.Exec("SELECT count(*) FROM sqlite_master"); }),
         SQLITE_NOTADB, danificado + "o arquivo não é um banco de dados" + naoApague, "file is not a database"},
        {"not a database, query",
         em(junk, [](SqlConnection& c) { SqlQuery q(c, "SELECT count(*) FROM sqlite_master"); }), SQLITE_NOTADB,
         danificado + "o arquivo não é um banco de dados" + naoApague, "file is not a database"},
        {"cut short, step",
         em(cortado,
            [](SqlConnection& c) {
                // Summing the length of every text makes the engine walk the whole table, so it
                // must run into the pages that were cut off.
                SqlQuery q(c, "SELECT sum(length(texto)) FROM v");
                q.Step();
            }),
         SQLITE_CORRUPT, danificado + "arquivo corrompido ou cortado" + naoApague, "database disk image is malformed"},
        {"cut short, Exec", em(cortado, [](SqlConnection& c) { c.Exec("DELETE FROM v WHERE n > 10"); }), SQLITE_CORRUPT,
         danificado + "arquivo corrompido ou cortado" + naoApague, "database disk image is malformed"},
        {"full",
         em(dir / "cheio.db3",
            [](SqlConnection& c) {
                // The page limit belongs to the connection, not to the file, so the insert has to
                // go through the same one. At 4096 bytes a page, 20,000 characters need about five
                // pages, more than the three allowed in all.
                c.Exec("CREATE TABLE c (texto TEXT); PRAGMA max_page_count = 3");
                c.Exec("INSERT INTO c VALUES (" + QuotedStr(std::string(20000, 'x')) + ")");
            }),
         SQLITE_FULL,
         "Disco cheio: libere espaço no disco (apague arquivos antigos ou chame o suporte) e tente de novo",
         "database or disk is full"},
    };
    // English words that would betray engine text in the operator's sentence. The Portuguese ones
    // pass: "tabela" does not contain "table", nor "erro do" the word "error".
    const std::regex ingles(
        "database|disk|file|table|locked|malformed|constraint|unable|attempt|readonly|error|such|datatype|blob|index");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Skipped before the use runs: root would not be refused, and the missing exception would
        // count as a failure.
        if (c.comPermissoes && root)
            continue;
        // A new capture for each case, started before the use, so that a line logged by an earlier
        // case cannot satisfy the check below.
        testing::LogCapture log;
        try {
            c.uso(con);
            // Reached only when the use returned without throwing. The log check is skipped then,
            // since there is no failure to look for.
            ADD_FAILURE() << "no error";
            continue;
        } catch (const SqlError& e) {
            EXPECT_EQ(e.what(), c.texto);
            // SQLite keeps the primary code in the low byte of an extended one.
            // SQLITE_READONLY_DBMOVED, for instance, is 1032, and 1032 & 0xff is 8,
            // SQLITE_READONLY.
            EXPECT_EQ(e.code() & 0xff, c.codigo) << e.code();
            EXPECT_FALSE(std::regex_search(std::string(e.what()), ingles)) << e.what();
            // Must hold in both directions: a locked, full or read-only database is not to be
            // reported as damaged.
            EXPECT_EQ(e.Danificado(), c.codigo == SQLITE_CORRUPT || c.codigo == SQLITE_NOTADB);
        }
        const auto linhas = log.Lines();
        // The prefix and the engine's words have to be on the same line; finding them on two
        // separate lines does not count.
        EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const std::string& l) {
            return l.starts_with("SQLite ") && l.find(c.doMotor) != std::string::npos;
        })) << log.Text();
    }
    bloqueia.Close();
}

TEST_F(SqlTest, TransactionRollsBackUnlessCommitted) {
    {
        // Leaves the block without Commit, so the destructor has to undo the insert and close the
        // transaction.
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (1)");
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(con.InTransaction());
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (2)");
        tr.Commit();
    }
    EXPECT_EQ(Count(), 1);

    // Work left open by someone else is rolled back, not committed, by the
    // next transaction.
    con.Begin();
    // Begun directly on the connection and left open, with no SqlTransaction to end it.
    con.Exec("INSERT INTO t (id) VALUES (3)");
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (4)");
        tr.Commit();
    }
    EXPECT_EQ(Count("SELECT count(*) FROM t WHERE id = 3"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM t WHERE id = 4"), 1);
}

// Inside a batch, a Commit only keeps the writes for the batch; they become permanent with
// CommitBatch. A transaction that is not committed loses its own writes and leaves those of its
// neighbours.
TEST_F(SqlTest, BatchCommitsItsTransactionsTogetherAndEachRollsBackAlone) {
    con.BeginBatch();
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (1)");
        tr.Commit();
    }
    {
        SqlTransaction tr(con);  // rolled back: its row only
        con.Exec("INSERT INTO t (id) VALUES (2)");
    }
    con.EndTransaction();  // a clean-up on the way never ends the batch
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (3)");
        tr.Commit();
    }
    // Both inner commits are done, yet the transaction around them stays open until CommitBatch.
    EXPECT_TRUE(con.InTransaction());
    con.CommitBatch();
    EXPECT_FALSE(con.InBatch());
    EXPECT_FALSE(con.InTransaction());
    // The comparison yields 1 or 0, and Count returns that value, not a number of rows. It shows
    // which ids stayed, where a plain count of 2 could not tell row 3 from row 2.
    EXPECT_EQ(Count("SELECT group_concat(id) = '1,3' FROM t"), 1);

    // Closed before its commit (a stop): none of its writes stays.
    con.BeginBatch();
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (4)");
        tr.Commit();
    }
    con.Close();
    EXPECT_FALSE(con.InBatch());
    // Opens the connection again and finds rows 1 and 3. Row 4 was committed by its transaction,
    // but its batch never was.
    EXPECT_EQ(Count(), 2);
    // Without a batch, a transaction commits at once again.
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (5)");
        tr.Commit();
    }
    EXPECT_FALSE(con.InTransaction());
    con.CommitBatch();  // none open: nothing
    // Rows 1, 3 and 5.
    EXPECT_EQ(Count(), 3);
}

TEST_F(SqlTest, WriteAheadLogWhileOpenWholeFileOnceClosed) {
    // Both settings are given while the connection is closed; the first query below opens it again
    // with them in force. With exclusive locking on from the start, SQLite keeps the log's index
    // in memory, which is why no -shm file is expected.
    con.Close();
    con.SetExclusiveLocking(true);
    con.SetWriteAheadLog(true);
    const std::string arquivo = con.Path();
    {
        // The query has its own block so that its statement is finalized before the writes and the
        // Close that follow.
        SqlQuery q(con, "PRAGMA journal_mode");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "wal");
    }
    {
        SqlQuery q(con, "PRAGMA synchronous");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsInt64(0), 2);  // FULL
    }
    con.Exec("INSERT INTO t (id, nome) VALUES (1, 'a')");
    // The log holds the commit; its index is in memory.
    EXPECT_TRUE(fs::exists(arquivo + "-wal"));
    EXPECT_FALSE(fs::exists(arquivo + "-shm"));
    // A batch committed without forcing it to the disk is in the log all
    // the same, and the commits after it are forced again.
    con.BeginBatch(false);
    con.Exec("INSERT INTO t (id, nome) VALUES (2, 'b')");
    con.CommitBatch(false);
    EXPECT_FALSE(con.InTransaction());
    {
        SqlQuery q(con, "PRAGMA synchronous");
        ASSERT_TRUE(q.Step());
        // Back to FULL, so committing a batch unforced does not weaken the commits made after it.
        EXPECT_EQ(q.AsInt64(0), 2);
    }
    // Begun unforced but committed forced: the log reaches the disk and is
    // carried into the file, which alone has every commit.
    con.BeginBatch(false);
    con.Exec("INSERT INTO t (id, nome) VALUES (3, 'c')");
    con.CommitBatch(true);
    // Only the main file is copied, without its log, while con is still open. Counting three rows
    // in the copy (one from the plain insert, one from each batch) therefore proves the log was
    // carried into the file.
    fs::copy_file(arquivo, dir / "forcado.db3");
    {
        SqlConnection forcado;
        forcado.SetPath((dir / "forcado.db3").string());
        SqlQuery q(forcado, "SELECT count(*) FROM t");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsInt64(0), 3);
    }
    // What a stop leaves (the file and its log) opens with the commits in.
    fs::copy_file(arquivo, dir / "parado.db3");
    // SQLite looks for the log under the database's name plus "-wal", so the copy of the log has
    // to take the new file's name to be read with it.
    fs::copy_file(arquivo + "-wal", dir / "parado.db3-wal");
    {
        SqlConnection parado;
        parado.SetPath((dir / "parado.db3").string());
        SqlQuery q(parado, "SELECT nome FROM t WHERE id IN (1, 2) ORDER BY id");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "a");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "b");
    }
    con.Close();
    // Closed, the file is whole by itself: no log beside it, a copy of the
    // file alone has every commit.
    EXPECT_FALSE(fs::exists(arquivo + "-wal"));
    fs::copy_file(arquivo, dir / "copia.db3");
    SqlConnection copia;
    copia.SetPath((dir / "copia.db3").string());
    SqlQuery q(copia, "SELECT nome FROM t WHERE id = 1");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(0), "a");
}

TEST_F(SqlTest, ForeignKeysOnAtEveryOpenAndAttachDetach) {
    SqlConnection other;
    other.SetPath((dir / "b.db3").string());
    other.SetForeignKeys(true);
    // SQLite keeps foreign key enforcement per connection, not in the file, so it has to be turned
    // on again at each opening. The second pass, after the Close, checks that.
    for (int i = 0; i < 2; ++i) {
        SqlQuery q(other, "PRAGMA foreign_keys");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "1");
        other.Close();
    }
    con.Exec("INSERT INTO t (id, nome) VALUES (1, 'a')");
    con.Close();
    // The loop left this connection closed, so Attach has to open it before it can add the other
    // file.
    other.Attach(con.Path(), "orig");
    {
        // The block ends the statement before the Detach: SQLite refuses to detach a database that
        // is still being read.
        SqlQuery q(other, "SELECT nome FROM orig.t");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "a");
    }
    other.Detach("orig");
    // Preparing the statement is enough to fail, without a Step, because the name orig no longer
    // exists.
    EXPECT_THROW(SqlQuery(other, "SELECT nome FROM orig.t"), SqlError);
}

TEST_F(SqlTest, TraceSeesEveryStatementAcrossReopen) {
    std::vector<std::string> seen;
    // Set once, before the Close; the DELETE after it checks that the trace carries over to the
    // reopened connection.
    con.SetTrace([&](const std::string& sql) { seen.push_back(sql); });
    con.Exec("INSERT INTO t (id) VALUES (1)");
    con.Close();
    con.Exec("DELETE FROM t");
    // Exactly two: nothing that opening the connection again may run for itself is to show up
    // among the caller's statements.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "INSERT INTO t (id) VALUES (1)");
    EXPECT_EQ(seen[1], "DELETE FROM t");
}

TEST_F(SqlTest, ExclusiveLockingHoldsTheFileUntilCloseEvenWithStatementsKept) {
    con.Exec("INSERT INTO t (id, nome) VALUES (1, 'a')");
    con.Close();
    con.SetExclusiveLocking(true);
    // A statement kept past the close, as a cache of prepared statements
    // does: the hook finalizes it, or the handle would live on locked.
    auto kept = std::make_unique<SqlQuery>(con, "SELECT nome FROM t WHERE id = ?");
    int closes = 0;
    // Captures closes and kept by reference, so the hook may only stay set while this test's body
    // is running.
    con.SetBeforeClose([&] {
        ++closes;
        kept.reset();
    });
    kept->Bind(1, 1);
    ASSERT_TRUE(kept->Step());
    // Ends the read before the UPDATE but keeps the statement prepared, as a cache would.
    kept->Reset();
    // In exclusive locking mode SQLite does not give the lock back after a write, so this one
    // statement shuts other connections out until the Close.
    con.Exec("UPDATE t SET nome = 'b' WHERE id = 1");

    SqlConnection other;
    other.SetPath(con.Path());
    // Written once: held exclusively, even between statements.
    EXPECT_THROW(other.Exec("SELECT count(*) FROM t"), SqlError);
    con.Close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(kept, nullptr);
    // Works only if the Close really released the lock, which needs the kept statement finalized
    // first.
    other.Exec("UPDATE t SET nome = 'c' WHERE id = 1");
    other.Close();
    SqlQuery q(con, "SELECT nome FROM t");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(0), "c");
    // TearDown calls Close after this function has returned, when closes and kept no longer exist;
    // a hook still set would then write to dead variables.
    con.SetBeforeClose(nullptr);
}

TEST_F(SqlTest, NewDatabaseAndItsJournalArePrivate) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.db3").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with set-uid, set-gid and
    // sticky. 0600 is read and write for the owner and nothing for anybody else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The journal of an open write transaction takes the file's mode.
    SqlTransaction tr(con);
    // The rollback journal appears with the first write of a transaction, so its mode has to be
    // looked at between this insert and the Commit.
    con.Exec("INSERT INTO t (nome) VALUES ('x')");
    ASSERT_EQ(::stat((dir / "a.db3-journal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    tr.Commit();
}

TEST_F(SqlTest, UnusableFileIsAnError) {
    // A folder that cannot hold the file: the path goes through a regular file.
    const fs::path plain = dir / "plain";
    std::ofstream(plain) << "x";
    SqlConnection bad;
    bad.SetPath((plain / "x.db3").string());
    EXPECT_THROW(bad.Open(), SqlError);
    // A failed Open must leave the connection closed, not half open on a handle that cannot be
    // used.
    EXPECT_FALSE(bad.IsOpen());
}

}  // namespace
}  // namespace pdv
