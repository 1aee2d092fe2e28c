#include <gtest/gtest.h>

#include "records/retag_schema.h"
#include "platform/digest.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "testsupport/esquemateste.h"
#include "store/tests/pasta_teste.h"

namespace pdv {
namespace {

using testing::Esquema;
using testing::LinhasDDL;

// Hooks two recorders into dm before the test body runs: caixa takes the lines handed to
// AdicionaLog, executados the text of the statements that the connection traces. Both lambdas
// capture this, so they write straight into the fixture's vectors.
class SchemaTest : public teste::PastaTeste {
protected:
    void SetUp() override {
        PastaTeste::SetUp();
        dm.AdicionaLog = [this](const std::string& l) { caixa.push_back(l); };
        dm.conSQLite.SetTrace([this](const std::string& sql) { executados.push_back(sql); });
    }
    // Clearing the trace first is what lets a test expect 0 statements in a second run although
    // the first one had many. The product count comes back through produtos.
    Status Sincroniza(const TRetagSchema& s) {
        executados.clear();
        return dm.InicializaSQLite(s, produtos);
    }
    // Matches by prefix, so "ALTER TABLE" counts the statement for whatever table, while a longer
    // text narrows the count to one table.
    int Executados(const std::string& inicio) {
        int n = 0;
        for (const auto& s : executados)
            n += StartsWith(s, inicio);
        return n;
    }
    std::vector<std::string> Linhas(const std::string& sql) {
        std::vector<std::string> l;
        // A failed query gives a negative count. It is recorded as a test failure with its SQL,
        // but the test goes on with the rows that were read.
        EXPECT_GE(dm.ConsultaLista(sql, l), 0) << sql;
        return l;
    }
    // The DDL with one CREATE TABLE replaced.
    static std::vector<std::string> Troca(const std::string& tabela, const std::string& nova) {
        auto linhas = LinhasDDL();
        // The closing quote is part of the prefix, so a table whose name merely begins with tabela
        // is not hit. If no line matches, the DDL comes back unchanged and without a warning.
        for (auto& l : linhas)
            if (StartsWith(l, "CREATE TABLE IF NOT EXISTS \"" + tabela + "\""))
                l = nova;
        return linhas;
    }

    // Starts at a number that no test expects, so a run that leaves it unwritten cannot pass for
    // one that counted 0 products.
    std::int64_t produtos = -2;
    std::vector<std::string> caixa;
    std::vector<std::string> executados;
};

TEST(SchemaDigest, LineFeedsAndDoubleSpacesDoNotCount) {
    const std::string base = "CREATE TABLE IF NOT EXISTS \"pdv_x\" (a integer, b text)";
    struct Caso {
        const char* armazenado;
        // nullptr means that the text must normalise to base.
        const char* normalizado;
    };
    // The line feed is removed, not turned into a space: with "\n b" the space after it remains
    // and the text equals base, but "\n(" leaves the name and the parenthesis touching. Pairs of
    // spaces become one in a single pass, so 4 give 2 and 3 give 2 (one pair plus one left over).
    // Those last two cases thus keep a digest of their own.
    const Caso casos[] = {
        {"CREATE TABLE \"pdv_x\" (a integer, b text)", nullptr},
        {"CREATE TABLE \"pdv_x\" (a integer,\n b text)", nullptr},
        {"CREATE TABLE \"pdv_x\" (a integer,  b text)", nullptr},
        {"CREATE TABLE \"pdv_x\"\n(a integer, b text)", "CREATE TABLE IF NOT EXISTS \"pdv_x\"(a integer, b text)"},
        {"CREATE TABLE  \"pdv_x\" (a    integer,   b text)",  // 4 spaces -> 2, 3 -> 2
         "CREATE TABLE IF NOT EXISTS \"pdv_x\" (a  integer,  b text)"},
    };
    for (const auto& c : casos) {
        const std::string esperado = c.normalizado ? c.normalizado : base;
        EXPECT_EQ(TdtmPdv::NormalizaSQL(c.armazenado), esperado) << c.armazenado;
        EXPECT_EQ(TdtmPdv::DigestTabela(c.armazenado), MD5Hex(esperado)) << c.armazenado;
    }
}

TEST_F(SchemaTest, AppliesToAnEmptyDatabaseAndASecondRunQueuesNothing) {
    const TRetagSchema s = Esquema();
    ASSERT_EQ(Sincroniza(s), Status::Ok()) << log;
    // An underscore is a wildcard in LIKE; the escape makes the pattern ask for the literal prefix
    // pdv_.
    EXPECT_EQ(Linhas("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'pdv\\_%' "
                     "ESCAPE '\\'"),
              std::vector<std::string>{"12"});
    EXPECT_EQ(Linhas("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx%' ORDER BY name"),
              (std::vector<std::string>{"idx_abertura_abertura", "idx_barras_produto", "idx_retirada_fechamento"}));
    EXPECT_EQ(caixa.front(), "Total: 13 tabelas");
    EXPECT_EQ(dm.PragmaGet("user_version"), "5");
    EXPECT_EQ(dm.PragmaGet("foreign_keys"), "1");
    EXPECT_EQ(produtos, 0);
    // On an empty database the tables are created under their final names, so no temporary table
    // has to be renamed.
    EXPECT_EQ(Executados("ALTER TABLE"), 0);

    // The engine's own tables appear: sqlite_sequence (AUTOINCREMENT) and
    // sqlite_stat1 (ANALYZE). They are not the back office's and must not
    // stop the synchronisation.
    dm.conSQLite.Exec(
        "INSERT INTO pdv_abertura (id_abertura, id_usuario_fk) VALUES ('{A}', 1);"
        "INSERT INTO pdv_retirada (id_abertura_fk, eh_fechamento) VALUES ('{A}', 0);"
        "INSERT INTO pdv_mercadoria (id_produto) VALUES (1); ANALYZE;");
    // Asserted, because without these two tables the second run would prove nothing about how they
    // are treated.
    ASSERT_EQ(Linhas("SELECT count(*) FROM sqlite_master WHERE name IN ('sqlite_sequence', 'sqlite_stat1')"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(Sincroniza(s), Status::Ok()) << log;
    EXPECT_EQ(Executados("ALTER TABLE"), 0);
    EXPECT_EQ(Executados("INSERT OR REPLACE"), 0);
    EXPECT_EQ(log.find("SQL1: "), std::string::npos);
    // The one row put into pdv_mercadoria above, where the first run had found 0.
    EXPECT_EQ(produtos, 1);
}

TEST_F(SchemaTest, AddedColumnMigratesKeepingRowsAndTheNextRunMatches) {
    ASSERT_EQ(Sincroniza(Esquema()), Status::Ok()) << log;
    // The doubled quote stores d'agua, a text that would break a copy made by pasting values into
    // SQL. The barcode row is there to be counted after the other table has been replaced.
    dm.conSQLite.Exec(
        "INSERT INTO pdv_mercadoria (id_produto, prod_xprod, estrangeira) VALUES (1, 'd''agua', 7), (2, 'b', 8);"
        "INSERT INTO pdv_codigo_barras VALUES (789, 1, 1, '2024-01-01 00:00:00')");

    const auto linhas = Troca(
        "pdv_mercadoria",
        R"(CREATE TABLE IF NOT EXISTS "pdv_mercadoria" (id_produto integer primary key, ean integer, ucom text, prod_xprod text, prod_ncm text, prod_cest text, cbenef text, id_classe_fk integer, vuncom numeric, orig integer, aliq_fed numeric, aliq_est numeric, id_categoria integer, nome_marca text, sku_ativo integer, id_sku integer, mult numeric, data_hora text, estrangeira integer default 0, preco_atacado numeric default 1.5);)");
    const TRetagSchema s = Esquema(linhas, 6);
    ASSERT_EQ(Sincroniza(s), Status::Ok()) << log;
    // The new table is built under the tmp_ name and then takes the old one's place; exactly one
    // such rename is expected.
    EXPECT_EQ(Executados("ALTER TABLE tmp_mercadoria RENAME TO pdv_mercadoria"), 1);
    // The names are carried over and the new column takes its default 1.5. In estrangeira the
    // inserted 7 and 8 are not carried over: both rows show the column's default 0.
    EXPECT_EQ(Linhas("SELECT id_produto || '|' || prod_xprod || '|' || preco_atacado || '|' || estrangeira "
                     "FROM pdv_mercadoria ORDER BY id_produto"),
              (std::vector<std::string>{"1|d'agua|1.5|0", "2|b|1.5|0"}));
    EXPECT_EQ(Linhas("SELECT count(*) FROM pdv_codigo_barras"), std::vector<std::string>{"1"});
    EXPECT_EQ(dm.PragmaGet("user_version"), "6");
    EXPECT_EQ(dm.PragmaGet("foreign_keys"), "1");
    EXPECT_NE(log.find("SQLite: atualizadas 1 tabelas"), std::string::npos);

    // The renamed table's stored text matches the back office's checksum.
    EXPECT_EQ(Sincroniza(s), Status::Ok()) << log;
    EXPECT_EQ(Executados("ALTER TABLE"), 0);
}

// The station's own table of the substitutes' numbers is no table of the
// back office: a pushed schema that changes the others leaves it with its
// rows, and does not stop on it.
TEST_F(SchemaTest, StationsOwnTableOfTheSubstitutesSurvivesAPushedSchema) {
    ASSERT_EQ(Sincroniza(Esquema()), Status::Ok()) << log;
    // Created after the first run, so the pushed schema meets a table that it does not describe.
    // Compare pdv_extra in the next test, which stops the run for that very reason.
    TFiscalLoja::CriaTabelaSubstituicoes(dm.conSQLite);
    dm.conSQLite.Exec(std::string("INSERT INTO ") + TdtmPdv::kTabelaSubstituicoes +
                      " (numero, num_cupom_fk, numero_original, chave_original) VALUES (9, 8, 8, 'K')");
    const auto linhas = Troca(
        "pdv_mercadoria",
        R"(CREATE TABLE IF NOT EXISTS "pdv_mercadoria" (id_produto integer primary key, ean integer, ucom text, prod_xprod text, prod_ncm text, prod_cest text, cbenef text, id_classe_fk integer, vuncom numeric, orig integer, aliq_fed numeric, aliq_est numeric, id_categoria integer, nome_marca text, sku_ativo integer, id_sku integer, mult numeric, data_hora text, estrangeira integer default 0, preco_atacado numeric default 1.5);)");
    ASSERT_EQ(Sincroniza(Esquema(linhas, 6)), Status::Ok()) << log;
    // Proves that the run did rebuild a table; otherwise the surviving row would show little.
    EXPECT_EQ(Executados("ALTER TABLE tmp_mercadoria RENAME TO pdv_mercadoria"), 1);
    EXPECT_EQ(Linhas(std::string("SELECT numero || '|' || chave_original FROM ") + TdtmPdv::kTabelaSubstituicoes),
              std::vector<std::string>{"9|K"});
}

TEST_F(SchemaTest, FailuresReportAndLeaveTheDatabaseAsItWas) {
    ASSERT_EQ(Sincroniza(Esquema()), Status::Ok()) << log;
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_fiscal (id_cupom, status) VALUES (1, 'V');"
        "CREATE TABLE pdv_extra (n integer); INSERT INTO pdv_extra VALUES (3)");

    // A local table neither in the checksums nor in the DDL.
    EXPECT_EQ(Sincroniza(Esquema()), Status::DataError("ERRO: tabela \"pdv_extra\" desatualizada"));
    EXPECT_NE(log.find("OK: SQL em branco para tabela pdv_extra"), std::string::npos);
    EXPECT_EQ(Linhas("SELECT n FROM pdv_extra"), std::vector<std::string>{"3"});
    // Worded as a success, a blank definition is a failure for the caller.
    EXPECT_EQ(dm.AtualizaTabela("pdv_extra", " \n"), Status::DataError("OK: SQL em branco para tabela pdv_extra"));
    // The SQL is well formed here; it is the name, without the pdv_ prefix, that is refused.
    EXPECT_EQ(dm.AtualizaTabela("extra", "CREATE TABLE tmp_extra (n integer);"),
              Status::DataError("Tabela inválida: extra"));
    EXPECT_EQ(Linhas("SELECT n FROM pdv_extra"), std::vector<std::string>{"3"});
    // Left in place, this table would stop the cases below before they reached their own failure.
    dm.conSQLite.Exec("DROP TABLE pdv_extra");

    struct Caso {
        const char* nome;
        std::vector<std::string> ddl;
        Status resultado;
    };
    // The first case lacks the column status, so copying the old rows into tmp_cupom_fiscal fails.
    // The second fails at its last statement, which creates an existing table without IF NOT
    // EXISTS.
    const Caso casos[] = {
        {"dropped column",
         Troca(
             "pdv_cupom_fiscal",
             R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_fiscal" (id_cupom integer primary key, id_abertura_fk text, total numeric);)"),
         Status::Failure("ERRO: tabela \"pdv_cupom_fiscal\" desatualizada")},
        {"statement that fails",
         [] {
             auto l = LinhasDDL();
             // Put first so that pdv_nova already exists when the last statement fails; its
             // absence afterwards shows that the earlier work was undone.
             l.insert(l.begin(), "CREATE TABLE IF NOT EXISTS \"pdv_nova\" (n integer);");
             l.push_back("CREATE TABLE pdv_cupom_fiscal (x integer);");
             return l;
         }(),
         Status::Failure("Falha ao preparar o banco de dados local com o esquema da retaguarda (tabela ou coluna "
                         "ausente ou comando inválido): chame o suporte")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Sincroniza(Esquema(c.ddl, 9)), c.resultado) << log;
        EXPECT_EQ(Linhas("SELECT id_cupom || status FROM pdv_cupom_fiscal"), std::vector<std::string>{"1V"});
        EXPECT_EQ(Linhas("SELECT count(*) FROM sqlite_master WHERE name IN ('pdv_nova', 'tmp_cupom_fiscal')"),
                  std::vector<std::string>{"0"});
        // Enforcement must be on again after a failure too, the version must stay 5 although 9 was
        // pushed, and no transaction may be left open for the next case.
        EXPECT_EQ(dm.PragmaGet("foreign_keys"), "1");
        EXPECT_EQ(dm.PragmaGet("user_version"), "5");
        EXPECT_FALSE(dm.conSQLite.InTransaction());
    }
    // The engine's words are the log's.
    EXPECT_NE(log.find("table pdv_cupom_fiscal already exists"), std::string::npos);
    EXPECT_NE(log.find("table tmp_cupom_fiscal has no column named status"), std::string::npos);
}

TEST_F(SchemaTest, EdgesOfTheDdlAndTheVersion) {
    // Empty database and empty DDL: the indexes find no table.
    TRetagSchema vazio;
    // Only blanks and a line feed, which has to count as no DDL at all.
    vazio.schema = " \n ";
    EXPECT_EQ(Sincroniza(vazio), Status::Failure("Falha ao preparar o banco de dados local com o esquema da retaguarda "
                                                 "(tabela ou coluna ausente ou comando inválido): chame o suporte"));
    EXPECT_NE(log.find("no such table: main.pdv_retirada"), std::string::npos);
    EXPECT_NE(log.find("DDL zerado; falha carregando estrutura de dados"), std::string::npos);

    // A last statement without its ";" never runs.
    auto linhas = LinhasDDL();
    linhas.push_back("CREATE TABLE IF NOT EXISTS \"pdv_sem_fim\" (n integer)");
    ASSERT_EQ(Sincroniza(Esquema(linhas, 4)), Status::Ok()) << log;
    EXPECT_EQ(Linhas("SELECT count(*) FROM sqlite_master WHERE name = 'pdv_sem_fim'"), std::vector<std::string>{"0"});

    // The version is never lowered nor rewritten: neither below or at the one
    // read at start-up, nor below or at one raised earlier in the same run.
    ASSERT_EQ(dm.LeVersaoSchema(), 4);
    // One run and what must hold after it. The steps share one database, so their order matters.
    struct Passo {
        std::int64_t versao;
        std::int64_t atual;  // user_version afterwards, and the module's current version
        int escritas;
    };
    // Starting from 4: pushing 4 or 3 writes nothing, 6 is written once, 5 and a second 6 write
    // nothing, and 7 is written again.
    const Passo passos[] = {{4, 4, 0}, {3, 4, 0}, {6, 6, 1}, {5, 6, 0}, {6, 6, 0}, {7, 7, 1}};
    for (const auto& p : passos) {
        SCOPED_TRACE(p.versao);
        EXPECT_EQ(Sincroniza(Esquema(LinhasDDL(), p.versao)), Status::Ok());
        EXPECT_EQ(dm.PragmaGet("user_version"), std::to_string(p.atual));
        EXPECT_EQ(dm.VersaoSchema, p.atual);
        EXPECT_EQ(Executados("PRAGMA user_version = "), p.escritas);
    }
}

}  // namespace
}  // namespace pdv
