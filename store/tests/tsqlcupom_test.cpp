// The sale record loaded from the live database.
#include <gtest/gtest.h>

#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::VendasTeste;

class SaleRecordTest : public VendasTeste {};

// The record is filled with leftovers first, so the zero and empty checks prove that
// InicializaCupom clears them and does not just find defaults.
TEST_F(SaleRecordTest, NewSaleTakesTheDocumentNumberAndClearsWhatBelongsToTheLastOne) {
    cupom.valor_cupom = M("9");
    cupom.status = "V";
    cupom.itens.Add();
    cupom.pagtos.Add();
    cupom.id_abertura_fk = "{A}";
    // The arguments are sale number, station, customer, plu_id and the CPF/CNPJ as typed text.
    cupom.InicializaCupom(31, 7, 15, 2, "12345678909");
    EXPECT_EQ(cupom.cpf_cnpj, 12345678909);
    EXPECT_EQ(cupom.num_cupom, 31);
    EXPECT_EQ(cupom.plu_id, 2);
    EXPECT_TRUE(cupom.valor_cupom.IsZero());
    EXPECT_TRUE(cupom.status.empty());
    EXPECT_EQ(cupom.itens.Count(), 0);
    EXPECT_EQ(cupom.pagtos.Count(), 0);
    EXPECT_EQ(cupom.id_abertura_fk, "{A}");  // set by the screen, kept
    // Only text that reads as a plain integer becomes a number. Empty, punctuated and non-numeric
    // text all end as -1.
    for (const char* texto : {"", "123.456.789-09", "x"}) {
        cupom.InicializaCupom(1, 1, 0, 0, texto);
        EXPECT_EQ(cupom.cpf_cnpj, -1) << texto;
    }
    EXPECT_NE(log.find("InicializaCupom(1, 1, 0, 0, \"x\")"), std::string::npos);
}

TEST_F(SaleRecordTest, StoredSaleLoadsWithLinesFromTheirOwnColumnsAndItsPayments) {
    // Product 1 points to SKU 500 and product 2 has no SKU, so one load covers both a matching and
    // a missing row in pdv_sku_base.
    Produto(1, "SUCO", "6.00", 1, "500");
    Produto(2, "PAO", "0.75");
    // The NULL ean takes the branch in CarregaItens that leaves the line's ean at its initial 0.
    Executa("UPDATE pdv_mercadoria SET ean = NULL, cbenef = 'SP070001', prod_cest = '1700100' WHERE id_produto = 2");
    Executa(
        "INSERT INTO pdv_sku_base (cod_sku, vbcst_nota, icms_efet, red_bcst, vicmsst_ret) VALUES "
        "(500, 1.5, 18, 0, 0.27)");
    // Product 3 is sold while in the catalogue and deleted afterwards, so its line can only come
    // back through the outer join.
    Produto(3, "SAIU DO CATALOGO", "2.00");
    NovaVenda();
    ASSERT_TRUE(Vende(Catalogo(1), "2").ok());
    ASSERT_TRUE(Vende(Catalogo(2), "4").ok());
    ASSERT_TRUE(Vende(Catalogo(3), "1").ok());
    ASSERT_TRUE(dm.DescontoItem(1, 1, "$", M("1.20"), 1, 1).ok());
    ASSERT_TRUE(dm.DescontoItem(1, 2, "$", M("0.30"), 1, 1).ok());
    ASSERT_TRUE(dm.DeletaItem(cupom, 2, 1, 1).ok());
    Executa("DELETE FROM pdv_mercadoria WHERE id_produto = 3");
    Executa(
        "UPDATE pdv_cupom_fiscal SET cpf_cnpj = 12345678909, troco = 0.5, status = 'V', pendente = 1, "
        "dthr_ultima = '2024-03-15 14:10:00', tentativas = 2, mod_frete = 9, vfrete = 0 WHERE num_cupom = 1");
    // A cash row whose card columns hold data: cash loads none of them.
    Executa(
        "INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela, card_caut) "
        "VALUES (1, 1, 1, 20, 'X')");

    TSQLCupom lido;
    // A wrong total is planted so that the check below can pass only if the load overwrites it.
    lido.valor_cupom = M("99");
    ASSERT_EQ(lido.CarregaCupom(dm.Comandos, 1), Status::Ok());
    EXPECT_EQ(lido.num_cupom, 1);
    EXPECT_EQ(lido.num_pdv, 7);
    EXPECT_EQ(lido.id_abertura_fk, "{ABERTURA-1}");
    EXPECT_EQ(lido.data_abertura_fk, agora.DatePart());
    // 12.00 for the first line, less its 1.20 discount, plus 2.00 for the third; the cancelled
    // line adds nothing.
    EXPECT_EQ(lido.valor_cupom, M("12.80"));
    EXPECT_EQ(lido.cpf_cnpj, 12345678909);
    EXPECT_EQ(lido.troco, M("0.5"));
    EXPECT_EQ(lido.status, "V");
    EXPECT_TRUE(lido.pendente);
    EXPECT_EQ(lido.dthr_ultima, teste::Instante(2024, 3, 15, 14, 10, 0));
    EXPECT_EQ(lido.tentativas, 2);
    EXPECT_EQ(lido.mod_frete, "9");

    ASSERT_EQ(lido.itens.Count(), 3);
    const TSQLItem& suco = lido.itens.Items(0);
    EXPECT_EQ(suco.prod_xprod, "SUCO");
    EXPECT_EQ(suco.ean, 7890000000001);
    // The line total is the gross 2 x 6.00; the discount is held apart in total_desc.
    EXPECT_EQ(suco.total_item, M("12"));
    EXPECT_EQ(suco.trib_federal, M("0.50"));  // 12.00 x 4.2% = 0.504
    // 12.00 x 18% = 2.16, computed by the query from the catalogue's rate.
    EXPECT_EQ(suco.trib_estadual, M("2.16"));
    EXPECT_EQ(suco.id_sku, 500);
    EXPECT_EQ(suco.vbcst_nota, M("1.5"));
    EXPECT_EQ(suco.vicmsst_ret, M("0.27"));
    EXPECT_TRUE(suco.acumula);
    const TSQLItem& pao = lido.itens.Items(1);  // cancelled, in its place
    EXPECT_EQ(pao.sequencia_item, 2);
    EXPECT_TRUE(pao.quantidade.IsZero());
    EXPECT_EQ(pao.ean, 0);
    EXPECT_EQ(pao.cbenef, "SP070001");
    EXPECT_TRUE(pao.vbcst_nota.IsZero());  // no SKU row
    const TSQLItem& saiu = lido.itens.Items(2);  // its product left the catalogue
    EXPECT_EQ(saiu.id_produto_fk, 3);
    EXPECT_EQ(saiu.quantidade, M("1"));
    EXPECT_EQ(saiu.preco_unit, M("2"));
    EXPECT_EQ(saiu.total_item, M("2"));
    EXPECT_TRUE(saiu.prod_xprod.empty());
    EXPECT_EQ(lido.desconto_itens, M("1.20"));

    ASSERT_EQ(lido.pagtos.Count(), 1);
    EXPECT_EQ(lido.pagtos.Items(0).valor_parcela, M("20"));
    EXPECT_TRUE(lido.pagtos.Items(0).card_caut.empty());
}

TEST_F(SaleRecordTest, ANumberWithoutHeaderIsAnErrorAndLeavesNoOldSaleBehind) {
    NovaVenda();
    Produto(1, "SUCO", "6.00");
    ASSERT_TRUE(Vende(Catalogo(1), "1").ok());
    TSQLCupom lido;
    ASSERT_TRUE(lido.CarregaCupom(dm.Comandos, 1).ok());
    // A sale without payments is a success with a count of zero, not an error.
    ASSERT_EQ(lido.CarregaPagamentos(dm.Comandos), Status::Ok("OK:0"));
    // The record still holds sale 1 here. The failed load must wipe it, or the caller would go on
    // with the old header and lines.
    EXPECT_EQ(lido.CarregaCupom(dm.Comandos, 2), Status::DataError("Cupom 2 não localizado"));
    EXPECT_EQ(lido.num_cupom, 0);
    EXPECT_TRUE(lido.id_abertura_fk.empty());
    EXPECT_TRUE(lido.valor_cupom.IsZero());
    EXPECT_EQ(lido.itens.Count(), 0);
    // The header and lines can still be read, so the failure comes from the payments query and
    // shows that CarregaCupom passes on an error of its last step.
    Executa("DROP TABLE pdv_cupom_pagto");
    EXPECT_EQ(lido.CarregaCupom(dm.Comandos, 1).code(), Outcome::Failure);
}

}  // namespace
}  // namespace pdv
