// Catalogue and till look-ups, and the statements kept across reconnections.
#include <gtest/gtest.h>

#include <filesystem>

#include "records/iprogress.h"
#include "platform/digest.h"
#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::VendasTeste;

// Checks the till module's look-ups against a small catalogue, comparing values, statuses and log
// text. SetUp calls the base fixture first, because the inserts need its open database, then adds
// rows whose flags and product numbers lead to different outcomes. The look-ups go through dm, and
// two tests close dm.conSQLite midway to see that the next look-up opens the file again by itself.
// SetUp runs anew for each test, so an update or a dropped table in one does not reach the next.
class LookupsTest : public VendasTeste {
protected:
    void SetUp() override {
        VendasTeste::SetUp();
        Produto(9999999, "AGUA MINERAL 500ML", "2.50");
        Produto(42, "BISCOITO", "4.00");
        Produto(43, "FORA DE LINHA", "3.00", 0);
        // 10000000 is the smallest code read as a barcode. The other rows cover a NULL flag, a
        // flag of 0, an active code of the inactive product 43, and codes pointing at product 555,
        // which does not exist, and at product 0.
        Executa(
            "INSERT INTO pdv_codigo_barras (cod_barras, id_produto_fk, sku_ativo) VALUES "
            "(10000000, 42, 1), (7891000100103, 42, NULL), (7891000100110, 42, 0), (7891000100127, 43, 1), "
            "(7891000100134, 555, 1), (7891000100141, 0, 1)");
        // Against the standard price of 4.00 these are a lower price, a zero, an equal price and a
        // higher one, so only list 1 may change what the customer pays.
        Executa(
            "INSERT INTO pdv_plu_produto (plu_id, id_produto_fk, preco_cliente) VALUES "
            "(1, 42, 3.50), (2, 42, 0), (3, 42, 4.00), (4, 42, 4.10)");
    }
};

TEST_F(LookupsTest, CodesBelowTenMillionAreIdsTheRestBarcodes) {
    struct Caso {
        std::int64_t codigo;
        Status status;
        std::int32_t id;  // product found
    } casos[] = {
        {9999999, Status::Ok(), 9999999},
        {42, Status::Ok(), 42},
        {10000000, Status::Ok(), 42},
        {7891000100103, Status::Ok(), 42},  // no active flag: active
        {7891000100110, Status::DataError("Código de barras 7891000100110 não localizado"), 0},
        {7891000100999, Status::DataError("Código de barras 7891000100999 não localizado"), 0},
        {7891000100141, Status::DataError("Código de barras 7891000100141 não localizado"), 0},
        {7891000100134, Status::DataError("Produto 555 não localizado"), 0},
        {7891000100127, Status::Refused("Produto 43 inativo"), 0},
        {43, Status::Refused("Produto 43 inativo"), 0},
        {44, Status::DataError("Produto 44 não localizado"), 0},
        {0, Status::DataError("Produto 0 não localizado"), 0},
        {-5, Status::DataError("Produto -5 não localizado"), 0},
    };
    // An id of 0 in a case marks a look-up that must fail. A barcode resolves to its product
    // first, so 7891000100127 is refused in the name of product 43, not of the barcode.
    for (const auto& c : casos) {
        TRetagProduto p;
        // A value set beforehand shows whether a failed look-up writes to the caller's record.
        p.prod_xprod = "antes";
        EXPECT_EQ(dm.LocalizaProduto(0, c.codigo, p), c.status) << c.codigo;
        if (c.id) {
            EXPECT_EQ(p.id_produto, c.id) << c.codigo;
        } else {
            EXPECT_EQ(p.prod_xprod, "antes") << c.codigo;  // left as it was
        }
    }
    EXPECT_NE(log.find("LocalizaProduto() = Produto 43 inativo"), std::string::npos);
}

TEST_F(LookupsTest, PriceListPriceOnlyWhenAboveZeroAndBelowTheStandardPrice) {
    struct Caso {
        std::int64_t plu;
        const char* preco;
    } casos[] = {{0, "4.00"}, {1, "3.50"}, {2, "4.00"}, {3, "4.00"}, {4, "4.00"}, {9, "4.00"}};
    // Lists 0 and 9 have no row and fall back to 4.00, as do the zero of list 2, the equal 4.00 of
    // list 3 and the 4.10 of list 4.
    for (const auto& c : casos) {
        // The id and the barcode must give the same price, and the same ean too: 7891000100103
        // still returns 7890000000042, so ean is not simply the code that was asked for.
        for (std::int64_t codigo : {std::int64_t{42}, std::int64_t{7891000100103}}) {
            const TRetagProduto p = Catalogo(codigo, c.plu);
            EXPECT_EQ(p.preco_efetivo, M(c.preco)) << c.plu << " " << codigo;
            EXPECT_EQ(p.prod_xprod, "BISCOITO");
            EXPECT_EQ(p.ucom, "UN");
            EXPECT_EQ(p.ean, 7890000000042);
        }
    }
}

TEST_F(LookupsTest, StatementsFollowTheConnectionToANewFile) {
    EXPECT_EQ(Catalogo(42).preco_efetivo, M("4"));
    // mmap_size belongs to the connection and not to the file, so it has to be set again on every
    // open; the last line of the test checks that.
    EXPECT_EQ(Valor("PRAGMA mmap_size"), std::to_string(TdtmPdv::kMmapLocal));
    // What the rebuild does: the connection closes and the file that takes
    // the live name has other rows.
    dm.conSQLite.Close();
    const std::string vivo = dm.conSQLite.Path();
    {
        // The inner block ends this second connection before its file is renamed.
        SqlConnection outro;
        outro.SetPath(pasta + "novo.db3");
        outro.Exec(testing::DDLVendas());
        outro.Exec("INSERT INTO pdv_mercadoria (id_produto, prod_xprod, vuncom, sku_ativo) VALUES (42, 'NOVO', 9, 1)");
    }
    // The old file moves away first, which frees the live name for the new one.
    std::filesystem::rename(vivo, pasta + "velho.db3");
    std::filesystem::rename(pasta + "novo.db3", vivo);
    // No Open is called here: the look-up reopens the connection itself. A statement kept from the
    // old file would still answer BISCOITO at 4.00.
    const TRetagProduto p = Catalogo(42);
    EXPECT_EQ(p.prod_xprod, "NOVO");
    EXPECT_EQ(p.preco_efetivo, M("9"));
    EXPECT_EQ(Valor("PRAGMA mmap_size"), std::to_string(TdtmPdv::kMmapLocal));
}

TEST_F(LookupsTest, TheLiveFileStaysLockedUntilTheModuleClosesIt) {
    EXPECT_EQ(Catalogo(7891000100103).id_produto, 42);
    Executa("UPDATE pdv_mercadoria SET vuncom = 4.5 WHERE id_produto = 42");
    SqlConnection outro;
    outro.SetPath(dm.conSQLite.Path());
    // The module's own update has finished, yet the second connection still cannot write, so the
    // lock lasts as long as the connection and not just the statement.
    EXPECT_THROW(outro.Exec("UPDATE pdv_mercadoria SET vuncom = 5 WHERE id_produto = 42"), SqlError);
    // The look-up's kept statement goes with the handle, so the lock does
    // too: a rebuild can attach the file right away.
    dm.conSQLite.Close();
    outro.Exec("UPDATE pdv_mercadoria SET vuncom = 5 WHERE id_produto = 42");
    // Closing the second connection first leaves the file free for the module, which reopens it in
    // the look-up below and reads the 5 written from outside.
    outro.Close();
    EXPECT_EQ(Catalogo(42).preco_efetivo, M("5"));
}

TEST_F(LookupsTest, UsersCardsBarcodesAndItemCounts) {
    // The card is stored as the MD5 of its digits, so DecodificaCartao has to hash the number it
    // receives before comparing.
    Executa("INSERT INTO pdv_usuario (id_usuario, nome_usuario, cartao) VALUES (5, 'MARIA D''AVILA', " +
            QuotedStr(MD5Hex("123456789")) + ")");
    EXPECT_EQ(dm.NomeUsuario(5), "MARIA D'AVILA");
    EXPECT_EQ(dm.NomeUsuario(6), "");
    EXPECT_EQ(dm.DecodificaCartao(123456789), 5);
    EXPECT_EQ(dm.DecodificaCartao(123456780), -1);
    // The log shows the statement with the value masked, and the next check makes sure that the
    // hash appears nowhere else in it.
    EXPECT_NE(log.find("DecodificaCartao: SELECT id_usuario FROM pdv_usuario WHERE cartao = ***"), std::string::npos);
    EXPECT_EQ(log.find(MD5Hex("123456789")), std::string::npos);
    // The smallest barcode not marked inactive.
    EXPECT_EQ(dm.CodigoBarrasProduto(42), 10000000);
    // With 10000000 switched off the next candidate is 7891000100103, whose NULL flag counts as
    // active. Product 9999999 has no barcode row and gives -1.
    Executa("UPDATE pdv_codigo_barras SET sku_ativo = 0 WHERE cod_barras = 10000000");
    EXPECT_EQ(dm.CodigoBarrasProduto(42), 7891000100103);
    EXPECT_EQ(dm.CodigoBarrasProduto(9999999), -1);
    EXPECT_EQ(dm.ContaItens(1), 0);
    // The count includes the inactive product 43.
    EXPECT_EQ(dm.ContaMercadorias(), 3);
}

// Records each progress call as one number, position * 100 + maximum, so 102 reads as step 1 of 2.
struct Progresso : IProgress {
    std::vector<std::int32_t> posicoes;
    void AtualizaProgresso(const std::string&, std::int32_t posicao, std::int32_t maximo) override {
        posicoes.push_back(posicao * 100 + maximo);
    }
};

TEST_F(LookupsTest, OpeningsTopUpsAndTheRepairOfFirstAndLastSale) {
    // C2 is closed without first and last sale, C3 is closed with only a first, C4 is still open
    // and C5 is complete. Only C2 and C3 are due for repair.
    Executa(
        "INSERT INTO pdv_abertura (id_abertura, data_abertura, fechada, primeiro, ultimo) VALUES "
        "('{0A1B-C2}', '2024-03-14 08:00:00', 1, NULL, NULL), ('{0A1B-C3}', '2024-03-13 08:00:00', 1, 1, NULL), "
        "('{0A1B-C4}', '2024-03-15 08:00:00', 0, NULL, NULL), ('{0A1B-C5}', '2024-03-12 08:00:00', 1, 3, 4)");
    Executa(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, id_abertura_fk) VALUES (10, '{0A1B-C2}'), (12, '{0A1B-C2}'), "
        "(11, '{0A1B-C2}')");
    // The number is accepted without braces and in lower case.
    EXPECT_TRUE(dm.LocalizaAbertura("0a1b-c2"));
    EXPECT_TRUE(dm.LocalizaAbertura("0A1B-C4"));
    EXPECT_FALSE(dm.LocalizaAbertura("0a1b-c9"));
    EXPECT_EQ(dm.DataAbertura("{0A1B-C2}"), teste::Instante(2024, 3, 14, 8, 0, 0));
    EXPECT_EQ(dm.DataAbertura("{NADA}"), DateTime());

    Executa(
        "INSERT INTO pdv_recarga_celular (id_recarga, id_abertura_fk, trans_ok) VALUES (7, '{0A1B-C2}', 1), "
        "(9, '{0A1B-C2}', 0), (8, '{0A1B-C2}', 0)");
    std::int64_t recarga = 0;
    // Of the two unconfirmed top-ups, 9 and 8, the lower id is returned, and 7 is passed over as
    // confirmed. When nothing is found the output is set to -1 and does not keep the earlier 8.
    EXPECT_TRUE(dm.LocalizaRecargaInacabada("{0A1B-C2}", recarga));
    EXPECT_EQ(recarga, 8);
    EXPECT_FALSE(dm.LocalizaRecargaInacabada("{0A1B-C4}", recarga));
    EXPECT_EQ(recarga, -1);

    Progresso progresso;
    EXPECT_TRUE(dm.CorrigeAberturas(&progresso));
    EXPECT_EQ(progresso.posicoes, (std::vector<std::int32_t>{102, 202}));  // oldest first
    // C2 takes the lowest and highest of its sales 10, 12 and 11. C3 has no sales, so its stored
    // first sale of 1 is cleared to NULL. C4 and C5 stay as they were.
    EXPECT_EQ(Valor("SELECT group_concat(id_abertura || ':' || coalesce(primeiro,'N') || '-' || "
                    "coalesce(ultimo,'N'), ' ') FROM pdv_abertura"),
              "{0A1B-C2}:10-12 {0A1B-C3}:N-N {0A1B-C4}:N-N {0A1B-C5}:3-4");
    EXPECT_NE(log.find(" * Aberturas a corrigir: 2"), std::string::npos);
    EXPECT_NE(log.find("   * {0A1B-C2} = OK"), std::string::npos);
    Executa("DROP TABLE pdv_cupom_item");
    Executa("DROP TABLE pdv_cupom_pagto");
    Executa("DROP TABLE pdv_cupom_fiscal");
    // Without the sales table the repair reports failure through its result instead of throwing,
    // and it accepts a null progress pointer.
    EXPECT_FALSE(dm.CorrigeAberturas(nullptr));
    EXPECT_EQ(dm.CorrigeAbertura("{0A1B-C3}").code(), Outcome::Failure);
}

}  // namespace
}  // namespace pdv
