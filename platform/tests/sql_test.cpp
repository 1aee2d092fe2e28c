#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

class SqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        con.SetPath((dir / "a.db3").string());
        con.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, nome TEXT, valor REAL)");
    }
    void TearDown() override { con.Close(); }
    std::int64_t Count(const char* sql = "SELECT count(*) FROM t") {
        SqlQuery q(con, sql);
        return q.Step() ? q.AsInt64(0) : -1;
    }
    testing::TempFolder folder{"sqltest"};
    const fs::path dir = folder.Path();
    SqlConnection con;
};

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
    const std::vector<std::string> texts = {"d'agua", "''", "x'); DROP TABLE t; --", "ção \"ú\"", "a\nb"};
    for (const auto& text : texts)
        con.Exec("INSERT INTO t (nome) VALUES (" + QuotedStr(text) + ")");
    SqlQuery q(con, "SELECT nome FROM t ORDER BY id");
    for (const auto& text : texts) {
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), text);
    }
    EXPECT_FALSE(q.Step());
}

TEST_F(SqlTest, BoundParametersAndNullReads) {
    SqlQuery ins(con, "INSERT INTO t (id, nome, valor) VALUES (?, ?, ?)");
    ins.Bind(1, 7).Bind(2, "it's").Bind(3, 2.5).Execute();
    SqlQuery(con, "INSERT INTO t (id) VALUES (?)").Bind(1, std::int64_t{8}).Execute();

    SqlQuery q(con, "SELECT id, nome, valor FROM t WHERE id = ?");
    q.Bind(1, 8);
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(1), "");
    EXPECT_EQ(q.AsDouble(2), 0.0);
    EXPECT_EQ(q.ColumnIndex("VALOR"), 2);
    EXPECT_EQ(q.ColumnIndex("outra"), -1);
    q.Reset();
    q.Bind(1, 7);
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(1), "it's");
    EXPECT_EQ(q.AsDouble(2), 2.5);
    EXPECT_FALSE(q.Step());
}

TEST_F(SqlTest, FailuresRaiseTheEngineMessage) {
    try {
        SqlQuery q(con, "SELECT * FROM missing");
        FAIL() << "no error";
    } catch (const SqlError& e) {
        EXPECT_STREQ(e.what(), "no such table: missing");
    }
    con.Exec("INSERT INTO t (id) VALUES (1)");
    try {
        con.Exec("INSERT INTO t (id) VALUES (1)");
        FAIL() << "no error";
    } catch (const SqlError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: t.id");
    }
    SqlQuery dup(con, "INSERT INTO t (id) VALUES (1)");
    EXPECT_THROW(dup.Step(), SqlError);
}

TEST_F(SqlTest, TransactionRollsBackUnlessCommitted) {
    {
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
    con.Exec("INSERT INTO t (id) VALUES (3)");
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (4)");
        tr.Commit();
    }
    EXPECT_EQ(Count("SELECT count(*) FROM t WHERE id = 3"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM t WHERE id = 4"), 1);
}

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
    EXPECT_TRUE(con.InTransaction());
    con.CommitBatch();
    EXPECT_FALSE(con.InBatch());
    EXPECT_FALSE(con.InTransaction());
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
    EXPECT_EQ(Count(), 2);
    // Without a batch, a transaction commits at once again.
    {
        SqlTransaction tr(con);
        con.Exec("INSERT INTO t (id) VALUES (5)");
        tr.Commit();
    }
    EXPECT_FALSE(con.InTransaction());
    con.CommitBatch();  // none open: nothing
    EXPECT_EQ(Count(), 3);
}

TEST_F(SqlTest, WriteAheadLogWhileOpenWholeFileOnceClosed) {
    con.Close();
    con.SetExclusiveLocking(true);
    con.SetWriteAheadLog(true);
    const std::string arquivo = con.Path();
    {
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
        EXPECT_EQ(q.AsInt64(0), 2);
    }
    // Begun unforced but committed forced: the log reaches the disk and is
    // carried into the file, which alone has every commit.
    con.BeginBatch(false);
    con.Exec("INSERT INTO t (id, nome) VALUES (3, 'c')");
    con.CommitBatch(true);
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
    for (int i = 0; i < 2; ++i) {
        SqlQuery q(other, "PRAGMA foreign_keys");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "1");
        other.Close();
    }
    con.Exec("INSERT INTO t (id, nome) VALUES (1, 'a')");
    con.Close();
    other.Attach(con.Path(), "orig");
    {
        SqlQuery q(other, "SELECT nome FROM orig.t");
        ASSERT_TRUE(q.Step());
        EXPECT_EQ(q.AsText(0), "a");
    }
    other.Detach("orig");
    EXPECT_THROW(SqlQuery(other, "SELECT nome FROM orig.t"), SqlError);
}

TEST_F(SqlTest, TraceSeesEveryStatementAcrossReopen) {
    std::vector<std::string> seen;
    con.SetTrace([&](const std::string& sql) { seen.push_back(sql); });
    con.Exec("INSERT INTO t (id) VALUES (1)");
    con.Close();
    con.Exec("DELETE FROM t");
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
    con.SetBeforeClose([&] {
        ++closes;
        kept.reset();
    });
    kept->Bind(1, 1);
    ASSERT_TRUE(kept->Step());
    kept->Reset();
    con.Exec("UPDATE t SET nome = 'b' WHERE id = 1");

    SqlConnection other;
    other.SetPath(con.Path());
    // Written once: held exclusively, even between statements.
    EXPECT_THROW(other.Exec("SELECT count(*) FROM t"), SqlError);
    con.Close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(kept, nullptr);
    other.Exec("UPDATE t SET nome = 'c' WHERE id = 1");
    other.Close();
    SqlQuery q(con, "SELECT nome FROM t");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(0), "c");
    con.SetBeforeClose(nullptr);
}

TEST_F(SqlTest, NewDatabaseAndItsJournalArePrivate) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.db3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The journal of an open write transaction takes the file's mode.
    SqlTransaction tr(con);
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
    EXPECT_FALSE(bad.IsOpen());

    // A damaged file opens, and fails on first use: said in the operator's
    // words, with what to do, whichever call meets it.
    const fs::path junk = dir / "junk.db3";
    std::ofstream(junk) << std::string(4096, 'z');
    const fs::path cortado = dir / "cortado.db3";
    {
        SqlConnection inteiro;
        inteiro.SetPath(cortado.string());
        inteiro.Exec("CREATE TABLE v (n INTEGER, texto TEXT)");
        for (int i = 0; i < 200; ++i)
            inteiro.Exec("INSERT INTO v VALUES (" + std::to_string(i) + ", '" + std::string(500, 'x') + "')");
    }
    fs::resize_file(cortado, fs::file_size(cortado) / 2);  // a copy or a disk that stopped halfway
    const std::string oQueFazer = "): não apague nem substitua arquivos da estação e chame o suporte";
    struct Caso {
        const char* nome;
        fs::path arquivo;
        std::function<void(SqlConnection&)> uso;
        std::string texto;
    };
    const Caso casos[] = {
        {"not a database, Exec", junk, [](SqlConnection& c) { c.Exec("SELECT count(*) FROM sqlite_master"); },
         "Banco de dados local danificado (file is not a database" + oQueFazer},
        {"not a database, query", junk, [](SqlConnection& c) { SqlQuery q(c, "SELECT count(*) FROM sqlite_master"); },
         "Banco de dados local danificado (file is not a database" + oQueFazer},
        {"cut short, step", cortado,
         [](SqlConnection& c) {
             SqlQuery q(c, "SELECT sum(length(texto)) FROM v");
             q.Step();
         },
         "Banco de dados local danificado (database disk image is malformed" + oQueFazer},
        {"cut short, Exec", cortado, [](SqlConnection& c) { c.Exec("DELETE FROM v WHERE n > 10"); },
         "Banco de dados local danificado (database disk image is malformed" + oQueFazer},
    };
    for (const Caso& c : casos) {
        SqlConnection danificado;
        danificado.SetPath(c.arquivo.string());
        try {
            c.uso(danificado);
            ADD_FAILURE() << c.nome << ": no error";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.what(), c.texto) << c.nome;
        }
    }
}

}  // namespace
}  // namespace pdv
