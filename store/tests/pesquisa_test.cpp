// The product search by description words or id.
#include <gtest/gtest.h>

#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "store/tsqlpesquisa.h"
#include "testsupport/tempfolder.h"
#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::VendasTeste;

// The catalogue is made of near misses. Products 7 and 8 differ by a percent sign and 9 and 10 by
// an underscore, both wildcards in LIKE; 4 is inactive; 11, 12, 14 and 15 mix accents and case.
class ProductSearchTest : public VendasTeste {
protected:
    void SetUp() override {
        VendasTeste::SetUp();
        Produto(1, "AGUA MINERAL CRYSTAL 500ML", "2.00");
        Produto(2, "MINERAL AGUA 500 GAS", "2.10");
        Produto(3, "AGUA MINERAL 1,5L", "3.00");
        Produto(4, "AGUA MINERAL 500 INATIVA", "2.00", 0);
        Produto(5, "AGUA MINERAL 500 FARDO", "12.00", 1, "2");
        Produto(6, "SUCO D'AGUA DE COCO", "5.00");
        Produto(7, "DESCONTO 50% OFF", "1.00");
        Produto(8, "DESCONTO 50 OFF", "1.00");
        Produto(9, "CAIXA_2", "1.00");
        Produto(10, "CAIXA 2", "1.00");
        Produto(11, "ágUA sem acento", "1.00");
        Produto(12, "ÁGUA TÔNICA 350ML", "4.00");
        Produto(13, "REFRI COD 7891234 LATA", "3.50");
        Produto(14, "PÃO DE QUEIJO 1KG", "19.90");
        Produto(15, "pão francês", "0.80");
        Produto(16, "FILTRO \"PREMIUM\" 2", "9.00");
    }
    // Gives the ids in result order, or the status text when the search is refused or fails. An
    // empty string means a search that ran and found nothing.
    std::string Busca(const std::string& texto, bool inativos = false, bool embalagens = false, int id = 0) {
        const Status s = pesquisa.PesquisaProdutos(dm.conSQLite, texto, inativos, embalagens, id);
        if (!s.ok())
            return s.text();
        std::string ids;
        for (const auto& p : pesquisa.Resultado)
            ids += (ids.empty() ? "" : ",") + std::to_string(p.id_produto);
        return ids;
    }
    TSQLPesquisa pesquisa;
};

// The same answers with the trigram index as with the filter alone: both
// compare the folded texts, and the index never sees words under three
// letters.
class ProductSearchIndexTest : public ProductSearchTest, public ::testing::WithParamInterface<bool> {
protected:
    // The index is made after the products are in, so it has to take up rows that already exist
    // and not only later changes.
    void SetUp() override {
        ProductSearchTest::SetUp();
        if (GetParam())
            ASSERT_EQ(TSQLPesquisa::IndexaProdutos(dm.conSQLite), Status::Ok());
        // Confirms that the parameter took effect; otherwise both runs could go through the same
        // search path unnoticed.
        ASSERT_EQ(Valor("SELECT count(*) FROM sqlite_master WHERE name = 'busca_mercadoria'"), GetParam() ? "1" : "0");
    }
};

// Bool() yields false and true, so the TEST_P bodies below run once without the index and once
// with it.
INSTANTIATE_TEST_SUITE_P(ComESemIndice, ProductSearchIndexTest, ::testing::Bool());

// All words must occur, in any order and also inside longer words: AGUA MINERAL 500 finds product
// 2, MINERAL AGUA 500 GAS, but not 3, which has no 500. One word of at least three letters is
// required: AG UA is refused, while MINERAL 1, passes and its short word still narrows the result
// to 3.
TEST_P(ProductSearchIndexTest, WordsFlagsAndIds) {
    struct Caso {
        // Length is counted in letters, not bytes: ÃO takes three bytes in UTF-8 and is still
        // refused. Percent signs and underscores are searched as written, so %%% is long enough
        // but finds nothing.
        const char* texto;
        // Without inativos, product 4 is left out; with embalagens set, product 5 is left out. A
        // nonzero id overrides both flags and the text: id 4 is found although inactive, and id 11
        // although the text is QUALQUER.
        bool inativos, embalagens;
        int id;
        // The sorting uses the descriptions as stored, not folded. So ÁGUA TÔNICA (12) and ágUA
        // (11) come after SUCO (6), because their first letters are beyond ASCII.
        const char* esperado;  // ids in description order, or the status text
    } casos[] = {
        {"AGUA MINERAL 500", false, false, 0, "5,1,2"},
        {"agua mineral 500", true, false, 0, "5,4,1,2"},
        {"AGUA MINERAL 500", true, true, 0, "4,1,2"},
        {"AGUA  MINERAL", false, false, 0, "3,5,1,2"},
        {" AGUA MINERAL ", false, false, 0, "3,5,1,2"},
        {"AG UA", false, false, 0, "Informe ao menos três letras"},
        {"   ", false, false, 0, "Informe ao menos três letras"},
        {"ÁGU", false, false, 0, "3,5,1,2,6,12,11"},  // three letters, folded
        {"D'AGUA", false, false, 0, "6"},
        {"50%", false, false, 0, "7"},
        {"A_2", false, false, 0, "9"},
        {"%%%", false, false, 0, ""},
        {"", false, false, 4, "4"},
        {"", false, true, 5, "5"},
        {"QUALQUER", false, false, 11, "11"},
        // Accents and case folded both ways: "café" finds "CAFE" and
        // "cafe" finds "CAFÉ".
        {"água", false, false, 0, "3,5,1,2,6,12,11"},
        {"ÁGUA", false, false, 0, "3,5,1,2,6,12,11"},
        {"GUA TÔN", false, false, 0, "12"},
        {"gua tôn", false, false, 0, "12"},
        {"gua ton", false, false, 0, "12"},
        {"tônica", false, false, 0, "12"},
        {"PÃO", false, false, 0, "14,15"},
        {"pão", false, false, 0, "14,15"},
        {"PãO", false, false, 0, "14,15"},
        {"pao", false, false, 0, "14,15"},
        {"FRANCÊS", false, false, 0, "15"},
        {"frances", false, false, 0, "15"},
        {"franc", false, false, 0, "15"},
        {"ÃO", false, false, 0, "Informe ao menos três letras"},
        {"pão ÃO", false, false, 0, "14,15"},  // a short word folded by the filter
        // Partial words, codes, and words under three letters beside longer ones.
        {"INER RYST", false, false, 0, "1"},
        {"7891234", false, false, 0, "13"},
        {"1234 LAT", false, false, 0, "13"},
        {"91234 x", false, false, 0, ""},
        {"MINERAL 1,", false, false, 0, "3"},
        {"AGUA 5 GAS", false, false, 0, "2"},
        {"DE QUE", false, false, 0, "14"},
        {"\"PREMIUM\"", false, false, 0, "16"},
        {"\"PREMIUM\" 2", false, false, 0, "16"},
        {"UM\" 2", false, false, 0, "16"},
    };
    // The cases share one pesquisa, so a case expecting an empty string also shows that the rows
    // of the search before it were cleared. The brackets make blanks in the text visible in a
    // failure message.
    for (const auto& c : casos)
        EXPECT_EQ(Busca(c.texto, c.inativos, c.embalagens, c.id), c.esperado) << "[" << c.texto << "]";
}

TEST_P(ProductSearchIndexTest, RowsCarryTheProductFieldsAndAnEmptyTextChangesNothing) {
    ASSERT_EQ(Busca("CRYSTAL"), "1");
    const TSQLProduto& p = pesquisa.Resultado.Items(0);
    EXPECT_EQ(p.ean, 7890000000001);
    EXPECT_EQ(p.ucom, "UN");
    EXPECT_EQ(p.nome_marca, "MARCA");
    EXPECT_EQ(p.vuncom, M("2"));
    EXPECT_EQ(p.sku_ativo, 1);
    // An empty text with id 0 runs no new search: the row for CRYSTAL stays in Resultado.
    EXPECT_EQ(pesquisa.PesquisaProdutos(dm.conSQLite, "", false, false, 0), Status::Ok());
    EXPECT_EQ(pesquisa.Resultado.Count(), 1);
    EXPECT_EQ(Busca("AG"), "Informe ao menos três letras");
    // What is repeated is the answer of the last search, here the refusal of AG, and not a plain
    // Ok.
    EXPECT_EQ(pesquisa.PesquisaProdutos(dm.conSQLite, "", false, false, 0),
              Status::DataError("Informe ao menos três letras"));
    // With the table gone the search must report a Failure status instead of throwing.
    Executa("DROP TABLE pdv_mercadoria");
    EXPECT_EQ(pesquisa.PesquisaProdutos(dm.conSQLite, "AGUA", false, false, 0).code(), Outcome::Failure);
}

// Every way a product changes reaches the index through its triggers; a
// table rebuilt without them is searched by the filter until the index is
// made again.
TEST_F(ProductSearchTest, TheIndexFollowsTheTable) {
    ASSERT_EQ(TSQLPesquisa::IndexaProdutos(dm.conSQLite), Status::Ok());
    Produto(20, "CAFE TORRADO 500G", "15.00");
    EXPECT_EQ(Busca("TORRADO"), "20");
    Executa("UPDATE pdv_mercadoria SET prod_xprod = 'CAFE MOIDO 250G' WHERE id_produto = 20");
    EXPECT_EQ(Busca("TORRADO"), "");
    EXPECT_EQ(Busca("MOIDO"), "20");
    // The index is keyed by id_produto through its rowid, so a changed id has to move the entry
    // from 20 to 21.
    Executa("UPDATE pdv_mercadoria SET id_produto = 21 WHERE id_produto = 20");
    EXPECT_EQ(Busca("MOIDO"), "21");
    // SQLite fires delete triggers for a row removed by REPLACE only when recursive triggers are
    // on, so this is a separate way for old words to linger. MOIDO must be gone.
    Executa("INSERT OR REPLACE INTO pdv_mercadoria (id_produto, prod_xprod, sku_ativo) VALUES (21, 'CHA MATE', 1)");
    EXPECT_EQ(Busca("MOIDO"), "");
    EXPECT_EQ(Busca("MATE"), "21");
    Executa("DELETE FROM pdv_mercadoria WHERE id_produto = 21");
    EXPECT_EQ(Busca("MATE"), "");
    // Equal counts show that the changes above left neither orphaned nor missing entries.
    EXPECT_EQ(Valor("SELECT count(*) FROM busca_mercadoria"), Valor("SELECT count(*) FROM pdv_mercadoria"));

    // What the schema synchronisation does to an outdated table.
    Executa("CREATE TABLE tmp_mercadoria AS SELECT * FROM pdv_mercadoria");
    // CREATE TABLE AS copies rows but no triggers, and dropping the table drops its triggers with
    // it. The index table stays behind, no longer kept up to date.
    Executa("DROP TABLE pdv_mercadoria");
    Executa("ALTER TABLE tmp_mercadoria RENAME TO pdv_mercadoria");
    // No trigger passes this change on, so finding GELADA proves that the stale index was not
    // used.
    Executa("UPDATE pdv_mercadoria SET prod_xprod = 'AGUA GELADA' WHERE id_produto = 3");
    EXPECT_EQ(Busca("GELADA"), "3");
    ASSERT_EQ(TSQLPesquisa::IndexaProdutos(dm.conSQLite), Status::Ok());
    // The triggers are back after IndexaProdutos, so the old word must vanish and the new one
    // appear.
    Executa("UPDATE pdv_mercadoria SET prod_xprod = 'AGUA QUENTE' WHERE id_produto = 3");
    EXPECT_EQ(Busca("GELADA"), "");
    EXPECT_EQ(Busca("QUENTE"), "3");
}

// An index of an earlier program held the descriptions as written, under
// other trigger names: it is made anew, folded, and its triggers fold what
// any connection of the program writes.
TEST_F(ProductSearchTest, AnIndexOfTheDescriptionsAsWrittenIsMadeAnewFolded) {
    Executa("CREATE VIRTUAL TABLE busca_mercadoria USING fts5(prod_xprod, tokenize = 'trigram')");
    Executa("INSERT INTO busca_mercadoria (rowid, prod_xprod) SELECT id_produto, prod_xprod FROM pdv_mercadoria");
    Executa("CREATE TRIGGER busca_mercadoria_au AFTER UPDATE OF prod_xprod ON pdv_mercadoria BEGIN SELECT 1; END");
    ASSERT_EQ(TSQLPesquisa::IndexaProdutos(dm.conSQLite), Status::Ok());
    // Only the folding triggers may remain: busca_mercadoria_au, created above, must be gone.
    EXPECT_EQ(Valor("SELECT group_concat(name) FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              "busca_mercadoria_dobra_ai,busca_mercadoria_dobra_ad,busca_mercadoria_dobra_au");
    // Folding takes off the accents and leaves the letters' case alone.
    EXPECT_EQ(Valor("SELECT prod_xprod FROM busca_mercadoria WHERE rowid = 12"), "AGUA TONICA 350ML");
    Produto(20, "CAFÉ PILÃO 500G", "15.00");
    EXPECT_EQ(Busca("café"), "20");
    EXPECT_EQ(Busca("cafe pilao"), "20");
    EXPECT_EQ(Busca("CAFE"), "20");
    Executa("UPDATE pdv_mercadoria SET prod_xprod = 'CAFÉ MOÍDO' WHERE id_produto = 20");
    EXPECT_EQ(Busca("moido"), "20");
    EXPECT_EQ(Busca("pilão"), "");
}

// The folding is known to every connection the program opens, so the
// index's triggers run whichever of them writes the catalogue.
TEST(ProductSearchFolding, EveryConnectionFoldsForTheIndex) {
    testing::TempFolder pasta{"dobra"};
    const std::string arquivo = pasta.File("dobra.db3");
    {
        // This connection closes with the block. The next one must know the folding function from
        // its own opening, not from having made the index.
        SqlConnection con;
        con.SetPath(arquivo);
        con.Exec("CREATE TABLE pdv_mercadoria (id_produto INTEGER PRIMARY KEY, prod_xprod TEXT)");
        ASSERT_EQ(TSQLPesquisa::IndexaProdutos(con), Status::Ok());
    }
    SqlConnection outra;
    outra.SetPath(arquivo);
    // The insert fires the index's trigger, which needs the folding function on this connection.
    // The second row has no description, and group_concat skips nulls, so only row 1 shows in the
    // result.
    outra.Exec("INSERT INTO pdv_mercadoria VALUES (1, 'CAFÉ PILÃO'), (2, NULL)");
    SqlQuery q(outra, "SELECT group_concat(rowid || ':' || prod_xprod) FROM busca_mercadoria");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(0), "1:CAFE PILAO");
    // Null stays null. Letters with an accent lose it in either case, while Æ, × and ß have no
    // plain base letter here and pass unchanged.
    SqlQuery nulo(outra, "SELECT dobra_texto(NULL) IS NULL, dobra_texto('ÀÉÎÕÜÇÑ àéîõüçñ Æ×ß')");
    ASSERT_TRUE(nulo.Step());
    EXPECT_EQ(nulo.AsInt64(0), 1);
    EXPECT_EQ(nulo.AsText(1), "AEIOUCN aeioucn Æ×ß");
}

}  // namespace
}  // namespace pdv
