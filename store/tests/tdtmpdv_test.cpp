#include "store/tdtmpdv.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "store/tests/pasta_teste.h"

namespace pdv {
namespace {

using teste::PastaTeste;

// In t, row 2 has a text in d that is no date and row 3 has NULL in n, v and s but a valid, later
// date. Tests that read by id rely on that order.
class DataModuleTest : public PastaTeste {
protected:
    void SetUp() override {
        PastaTeste::SetUp();
        dm.conSQLite.Exec(
            "CREATE TABLE t (id integer primary key, n integer, v real, s text, d text);"
            "CREATE TABLE vazia (n integer, d text);"
            "INSERT INTO t VALUES (1, 10, 1.5, 'um', '2024-03-05 10:00:00');"
            "INSERT INTO t VALUES (2, 20, 2.25, 'dois', 'sem data');"
            "INSERT INTO t VALUES (3, NULL, NULL, NULL, '2024-03-07 11:30:00');");
    }
};

TEST_F(DataModuleTest, FilesAreNamedAfterTheExecutableAndTheRebuild) {
    EXPECT_EQ(TdtmPdv::NomeBancoLocal(), "store_tests.db3");
    // Only the file name counts, and only its own extension is replaced.
    const struct {
        const char* executavel;
        const char* banco;
    } casos[] = {
        {"/opt/pdv/bin/pdv", "pdv.db3"},
        {"/opt/pdv.1/pdv", "pdv.db3"},
        {"/opt/pdv/pdv.bin", "pdv.db3"},
        {"pdv.teste.x", "pdv.teste.db3"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TdtmPdv::NomeBancoLocal(c.executavel), c.banco) << c.executavel;
    EXPECT_EQ(dm.conSQLite.Path(), pasta + "store_tests.db3");
    EXPECT_EQ(dm.cnxDados.Path(), pasta + "dados.db3");
    EXPECT_EQ(dm.PragmaGet("foreign_keys"), "1");
    dm.cnxDados.Exec("CREATE TABLE x (n integer)");
    EXPECT_TRUE(FileExists(pasta + "dados.db3"));

    // A new SQLite database has user_version 0.
    EXPECT_EQ(dm.LeVersaoSchema(), 0);
    dm.conSQLite.Exec("PRAGMA user_version = 42");
    dm.conSQLite.Close();
    // Read after Close, so the connection has to open the file again; the value is also kept in
    // VersaoSchema.
    EXPECT_EQ(dm.LeVersaoSchema(), 42);
    EXPECT_EQ(dm.VersaoSchema, 42);
}

TEST_F(DataModuleTest, ScalarsReadTheLastRowNullAsZeroAndFailuresAsDefault) {
    struct Caso {
        const char* sql;
        std::int64_t inteiro;
        const char* texto;
        // Money in ten-thousandths: 2.25 is 22500 and the default 9.99 is 99900.
        std::int64_t valorRaw;
    };
    // Defaults: -7, "padrão", 9.9900.
    const Caso casos[] = {
        {"SELECT n FROM t WHERE id = 1", 10, "10", 10 * 10000},
        {"SELECT n FROM t WHERE id < 3 ORDER BY id", 20, "20", 20 * 10000},  // last row wins
        {"SELECT n FROM t WHERE id = 99", -7, "padrão", 99900},  // no row
        {"SELECT max(n) FROM vazia", 0, "", 0},  // NULL
        {"SELECT v FROM t WHERE id = 2", 2, "2.25", 22500},
        {"SELECT s FROM t WHERE id = 1", 0, "um", 0},
        {"SELECT * FROM nao_existe", -7, "padrão", 99900},  // failure
        {"SELECT", -7, "padrão", 99900},
    };
    // The same SQL goes through four readers. max(n) over an empty table still yields one row,
    // holding NULL, and so gives 0 or ""; a WHERE without a match yields no row and gives the
    // default. As an integer, 2.25 is cut to 2 and the text 'um' reads as 0.
    for (const auto& c : casos) {
        EXPECT_EQ(dm.ConsultaInteiro(c.sql, -7), c.inteiro) << c.sql;
        EXPECT_EQ(dm.ConsultaInt32(c.sql, -7), c.inteiro) << c.sql;
        EXPECT_EQ(dm.ConsultaTexto(c.sql, "padrão"), c.texto) << c.sql;
        EXPECT_EQ(dm.ConsultaValor(c.sql, Money::FromRaw(99900)).raw(), c.valorRaw) << c.sql;
    }
}

TEST_F(DataModuleTest, ListKeepsRowsReadBeforeAFailure) {
    // The old entry shows that the list is emptied before it is filled.
    std::vector<std::string> lista = {"velha"};
    EXPECT_EQ(dm.ConsultaLista("SELECT s FROM t WHERE id < 3 ORDER BY id", lista), 2);
    EXPECT_EQ(lista, (std::vector<std::string>{"um", "dois"}));
    EXPECT_EQ(dm.ConsultaLista("SELECT n FROM vazia", lista), 0);
    EXPECT_TRUE(lista.empty());
    // The third row overflows while the query runs.
    EXPECT_EQ(dm.ConsultaLista("SELECT CASE WHEN id < 3 THEN id ELSE abs(-9223372036854775807 - 1) END "
                               "FROM t ORDER BY id",
                               lista),
              -1);
    // The smallest 64-bit integer has no positive counterpart, so abs() fails at id 3. By then 1
    // and 2 are in the list, and they stay although the result is -1; a caller must look at the
    // result, not at the list's size.
    EXPECT_EQ(lista, (std::vector<std::string>{"1", "2"}));
}

TEST_F(DataModuleTest, MaxDataHoraStopsAtTheFirstTextThatDoesNotParse) {
    const DateTime padrao = *DateTime::Encode(2000, 1, 1);
    EXPECT_EQ(dm.MaxDataHora("SELECT max(d) FROM vazia", padrao), padrao);
    EXPECT_EQ(dm.MaxDataHora("SELECT d FROM t WHERE id = 3", padrao), *DateTime::Encode(2024, 3, 7, 11, 30));
    // Row 1 gives March 5 and row 2 ends the reading, so the later March 7 of row 3 is not
    // reached.
    EXPECT_EQ(dm.MaxDataHora("SELECT d FROM t ORDER BY id", padrao), *DateTime::Encode(2024, 3, 5, 10));
    EXPECT_NE(log.find("str_data = sem data"), std::string::npos);
}

TEST_F(DataModuleTest, PragmaSetRunsOutsideAnOpenTransaction) {
    dm.conSQLite.Begin();
    EXPECT_EQ(dm.PragmaSet("foreign_keys", "0"), Status::Ok());
    EXPECT_EQ(dm.PragmaGet("foreign_keys"), "0");
    EXPECT_EQ(dm.PragmaSet("foreign_keys", "ON"), Status::Ok());
    EXPECT_EQ(dm.PragmaGet("foreign_keys"), "1");

    EXPECT_EQ(dm.PragmaSet("user_version", "x y"),
              Status::Failure(
                  "PRAGMA user_version = x y; => Falha no banco de dados local: tabela ou coluna ausente ou comando "
                  "inválido; chame o suporte"));
    EXPECT_NE(log.find("PRAGMA user_version = x y; => "), std::string::npos);
    EXPECT_EQ(
        dm.PragmaGet("x y"),
        "EXCEPTION: Falha no banco de dados local: tabela ou coluna ausente ou comando inválido; chame o suporte");
}

TEST_F(DataModuleTest, MoreThanTenTablesMakeASchema) {
    // t and vazia exist already.
    for (int i = 0; i < 8; ++i)
        dm.conSQLite.Exec("CREATE TABLE x" + std::to_string(i) + " (n integer)");
    // The 2 tables of the fixture and these 8 make 10, which is not enough; x10 is the eleventh.
    EXPECT_FALSE(dm.VerificaTabelas());
    EXPECT_NE(log.find("VerificaTabelas: 10"), std::string::npos);
    dm.conSQLite.Exec("CREATE TABLE x10 (n integer)");
    EXPECT_TRUE(dm.VerificaTabelas());
}

// A folder that cannot be written is simulated by a path that runs through a
// regular file (the tests run as root, which permissions do not stop).
TEST_F(PastaTeste, UnusableFolderOrCorruptFileGivesDefaults) {
    std::ofstream(pasta + "arquivo") << "x";
    // Long enough to be read as a file header, but without the signature that SQLite expects
    // there.
    const std::string corrupto(2048, 'q');
    std::ofstream(pasta + "corrompido.db3") << corrupto;
    for (const std::string& local : {pasta + "arquivo/sub/pdv.db3", pasta + "corrompido.db3"}) {
        dm.DefineArquivos(local, pasta + "dados.db3");
        // This query works on any readable database, even an empty one, so getting the default
        // back means that the file itself could not be used.
        const std::string sql = "SELECT count(*) FROM sqlite_master";
        EXPECT_EQ(dm.ConsultaInteiro(sql, -1), -1) << local;
        EXPECT_EQ(dm.ConsultaTexto(sql, "d"), "d") << local;
        std::vector<std::string> l;
        EXPECT_EQ(dm.ConsultaLista(sql, l), -1) << local;
        EXPECT_FALSE(dm.VerificaTabelas()) << local;
        EXPECT_TRUE(StartsWith(dm.PragmaGet("user_version"), "EXCEPTION: ")) << local;
        EXPECT_EQ(dm.LeVersaoSchema(), 0) << local;
    }
    // The failed attempts must not overwrite or recreate the damaged file: it is compared byte for
    // byte.
    EXPECT_EQ(Conteudo(pasta + "corrompido.db3"), corrupto);
}

}  // namespace
}  // namespace pdv
