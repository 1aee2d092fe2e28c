// Sale items: amounts, accumulation, cancellation, discounts, spreading of
// a discount or freight, order links.
#include <gtest/gtest.h>

#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::VendasTeste;

// Runs the item operations of the sale (insert, cancel, discount, freight, order link) on a local
// SQLite database and checks both the returned Status and the rows they leave. SetUp opens a new
// sale, and the queries read it back as receipt 1. Amounts are compared as the database prints
// them, without trailing zeros, so 10.00 reads "10". The spreading calls work on the lines held in
// cupom.itens, so those tests call CarregaItens again after cancelling a line and before
// spreading. AtualizaValorCupom then recomputes the receipt total before it is read.
class SaleItemsTest : public VendasTeste {
protected:
    void SetUp() override {
        VendasTeste::SetUp();
        NovaVenda();
    }
    // Dereferences the query result, so the row of receipt 1 must exist by the time this is
    // called.
    std::string ValorCupom() { return *Valor("SELECT valor_cupom FROM pdv_cupom_fiscal WHERE num_cupom = 1"); }
    // Lines of the given prices, each a product of its own.
    void Linhas(std::initializer_list<const char*> precos) {
        // Ids start at 101 and differ for each price, so no two scans accumulate on the same line.
        // A failed ASSERT in here leaves only this helper, not the test that called it.
        int id = 100;
        for (const char* p : precos) {
            ++id;
            Produto(id, "ITEM " + std::to_string(id), p);
            ASSERT_TRUE(Vende(Catalogo(id), "1").ok());
        }
        // The spreading calls receive cupom.itens, so the rows just written are loaded into it.
        ASSERT_TRUE(cupom.CarregaItens(dm.Comandos).ok());
    }
};

TEST_F(SaleItemsTest, LineTotalLimitAndRounding) {
    // The first three cases sit around the limit: 3 x 66666.67 = 200000.01 is one cent over, 3 x
    // 66666.66 = 199999.98 is under, and exactly 200000.00 is accepted.
    struct Caso {
        const char* quantidade;
        const char* preco;
        const char* status;  // nullptr: accepted
        const char* totalItem;  // stored line total when accepted
    } casos[] = {
        {"3", "66666.67", "Valor do item R$ 200.000,01 acima do limite de R$ 200.000,00 por item", nullptr},
        {"3", "66666.66", nullptr, "199999.98"},
        {"1", "200000.00", nullptr, "200000"},
        {"0", "10.00", "Item com valor menor ou igual a zero (R$ 0,00)", nullptr},
        {"2", "0", "Item com valor menor ou igual a zero (R$ 0,00)", nullptr},
        // Line totals rounded half to even: 0.125 -> 0.12, 0.375 -> 0.38.
        {"0.25", "0.50", nullptr, "0.12"},
        {"0.75", "0.50", nullptr, "0.38"},
        // Four decimals first: 1.0005 x 0.5 = 0.50025 -> 0.5002 -> 0.50.
        {"1.0005", "0.50", nullptr, "0.5"},
        {"0.333", "3.0015", nullptr, "1"},
    };
    // The two counters part ways: id grows with each case, linha only with accepted ones, which
    // also proves that a refused item uses up no line number.
    int id = 0, linha = 0;
    for (const auto& c : casos) {
        Produto(++id, "P", c.preco);
        TRetagProduto p;
        p.id_produto = id;
        p.preco_efetivo = M(c.preco);
        // InsereItem writes the line's quantity back through this argument, so it has to be a
        // variable.
        Money q = M(c.quantidade);
        const Status s = dm.InsereItem(cupom, p, q, true);
        if (c.status) {
            EXPECT_EQ(s, Status::Refused(c.status)) << c.quantidade << " x " << c.preco;
            continue;
        }
        ASSERT_EQ(s, Status::Ok()) << c.quantidade << " x " << c.preco;
        EXPECT_EQ(Linha(1, ++linha, "total_item"), c.totalItem) << c.quantidade << " x " << c.preco;
    }
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_item"), std::to_string(linha));
    // 199999.98 + 200000 + 0.12 + 0.38 + 0.50 + 1.00 = 400001.98: the receipt adds up the rounded
    // line totals. The row and the object in memory must agree.
    EXPECT_EQ(ValorCupom(), "400001.98");
    EXPECT_EQ(cupom.valor_cupom, M("400001.98"));
}

TEST_F(SaleItemsTest, ScansAccumulateOnTheFirstAccumulatingLine) {
    Produto(1, "ARROZ", "10.00");
    const TRetagProduto arroz = Catalogo(1);
    Money q = M("1");
    ASSERT_TRUE(dm.InsereItem(cupom, arroz, q, true).ok());
    // Set again before each call, because InsereItem leaves the quantity of the whole line in q,
    // not that of the scan.
    q = M("1");
    ASSERT_TRUE(dm.InsereItem(cupom, arroz, q, true).ok());
    EXPECT_EQ(q, M("2"));  // the line's new quantity
    EXPECT_EQ(Linha(1, 1, "quantidade || '|' || total_item || '|' || acumula"), "2|20|1");
    // An entry with "+" makes a line of its own that never accumulates.
    q = M("1");
    ASSERT_TRUE(dm.InsereItem(cupom, arroz, q, false).ok());
    EXPECT_EQ(q, M("1"));
    EXPECT_EQ(Linha(1, 2, "quantidade || '|' || acumula"), "1|0");
    q = M("0.5");
    ASSERT_TRUE(dm.InsereItem(cupom, arroz, q, true).ok());
    EXPECT_EQ(Linha(1, 1, "quantidade || '|' || total_item"), "2.5|25");
    EXPECT_EQ(dm.SeqUltimoItem(cupom), 2);
    EXPECT_EQ(dm.SequenciaItem(cupom, 1), 1);
    EXPECT_EQ(dm.SequenciaItem(cupom, 2), -1);
    EXPECT_EQ(dm.QuantidadeItem(cupom, 1), M("2.5"));
    EXPECT_EQ(dm.ContaItens(1), 2);
    EXPECT_EQ(ValorCupom(), "35");
}

TEST_F(SaleItemsTest, AnAccumulatedLineCannotPassTheLimit) {
    Produto(1, "TV", "100000.00");
    const TRetagProduto tv = Catalogo(1);
    ASSERT_TRUE(Vende(tv, "1").ok());
    ASSERT_TRUE(Vende(tv, "1").ok());  // exactly 200000.00
    // The limit applies to what the line would become, 3 x 100000, not to the 100000 of this scan
    // alone. On refusal q and the row stay as they were.
    Money q = M("1");
    EXPECT_EQ(dm.InsereItem(cupom, tv, q, true),
              Status::Refused("Valor do item R$ 300.000,00 acima do limite de R$ 200.000,00 por item"));
    EXPECT_EQ(q, M("1"));
    EXPECT_EQ(Linha(1, 1, "quantidade || '|' || total_item"), "2|200000");
    EXPECT_EQ(ValorCupom(), "200000");
}

TEST_F(SaleItemsTest, CancelledLineKeepsItsValueAndComesBackOnTheNextScan) {
    Produto(1, "CAFE", "12.50");
    Produto(2, "ACUCAR", "4.00");
    ASSERT_TRUE(Vende(Catalogo(1), "2").ok());
    ASSERT_TRUE(Vende(Catalogo(2), "1").ok());
    // The line carries freight and a discount before it is cancelled, to show what becomes of
    // each: total_canc keeps the gross 2 x 12.50 = 25, the discount is cleared and the freight
    // stays on the row.
    ASSERT_TRUE(dm.FreteItem(1, 1, M("1.00")).ok());
    ASSERT_TRUE(dm.DescontoItem(1, 1, "$", M("2.00"), 3, 44).ok());
    ASSERT_TRUE(dm.DeletaItem(cupom, 1, 5, 90).ok());
    EXPECT_EQ(Linha(1, 1,
                    "quantidade || '|' || total_item || '|' || total_desc || '|' || total_canc || '|' || "
                    "motiv_canc || '|' || autoriz_canc || '|' || frete"),
              "0|0|0|25|5|90|1");
    EXPECT_EQ(ValorCupom(), "4");  // a cancelled line's freight does not count
    // A second cancellation keeps the first value and takes the new reason.
    ASSERT_TRUE(dm.DeletaItem(cupom, 1, 6, 91).ok());
    // Quantity and total are already zero by now, so taking the cancelled value from them again
    // would wipe out the 25.
    EXPECT_EQ(Linha(1, 1, "total_canc || '|' || motiv_canc || '|' || autoriz_canc"), "25|6|91");
    // Scanned again: the cancelled line lives again with the new quantity.
    ASSERT_TRUE(Vende(Catalogo(1), "1").ok());
    // total_canc still holds 25 on a line that is live again, so it cannot tell whether a line is
    // cancelled; the quantity can.
    EXPECT_EQ(Linha(1, 1, "quantidade || '|' || total_item || '|' || total_canc"), "1|12.5|25");
    EXPECT_EQ(dm.SeqUltimoItem(cupom), 2);
    EXPECT_EQ(ValorCupom(), "17.5");
}

TEST_F(SaleItemsTest, DiscountsByPercentageAmountAndTypedPrice) {
    Produto(1, "QUEIJO", "10.00");
    ASSERT_TRUE(Vende(Catalogo(1), "1").ok());
    // The cases run in order on the same row, each starting from what the one before left. A
    // refused case therefore repeats the previous values, and moving a case changes what is
    // expected of the next.
    struct Caso {
        const char* tipo;
        const char* valor;
        Status status;
        const char* linha;  // total_desc|preco_unit|total_item afterwards
    } casos[] = {
        {"%", "10", Status::Ok(), "1|10|10"},
        {"%", "99", Status::Ok(), "9.9|10|10"},
        {"%", "150", Status::Refused("Desconto de 100,00% excede limite (99,00)"), "9.9|10|10"},
        {"$", "9.91", Status::Refused("Desconto de 99,10% excede limite (99,00)"), "9.9|10|10"},
        {"$", "11", Status::Refused("Desconto excede total do item"), "9.9|10|10"},
        {"$", "0.125", Status::Ok(), "0.12|10|10"},
        {"X", "1", Status::DataError("Tipo de desconto \"X\" inválido"), "0.12|10|10"},
        {"$", "-1", Status::DataError("Desconto inválido"), "0.12|10|10"},
        {"R", "8.00", Status::Ok(), "2|10|10"},
        // A typed price above the line's raises the price, no discount.
        {"R", "12.00", Status::Ok(), "0|12|12"},
        // The typed price keeps its four decimals, as a scanned one does.
        {"R", "12.3456", Status::Ok(), "0|12.3456|12.35"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(dm.DescontoItem(1, 1, c.tipo, M(c.valor), 3, 44), c.status) << c.tipo << c.valor;
        // total_item stays gross and the discount is kept apart: a typed price of 8.00 on a 10.00
        // line gives total_desc 2 with the unit price untouched. Raising the price to 12.00 clears
        // that discount.
        EXPECT_EQ(Linha(1, 1, "total_desc || '|' || preco_unit || '|' || total_item"), c.linha) << c.tipo << c.valor;
    }
    EXPECT_EQ(Linha(1, 1, "motivo || '|' || id_autoriz"), "3|44");
    dm.AtualizaValorCupom(cupom, true);
    EXPECT_EQ(ValorCupom(), "12.35");
    ASSERT_TRUE(dm.DeletaItem(cupom, 1, 1, 1).ok());
    // A cancelled line takes no discount.
    EXPECT_FALSE(dm.DescontoItem(1, 1, "$", M("1"), 3, 44).ok());
}

TEST_F(SaleItemsTest, SpreadDiscountRoundsSharesAndTheLastLiveLineAbsorbsTheDifference) {
    Linhas({"3.33", "3.33", "3.34", "5.00"});
    // The last line is cancelled so that the last live line, the third, is not the last of the
    // list.
    ASSERT_TRUE(dm.DeletaItem(cupom, 4, 1, 1).ok());
    ASSERT_TRUE(cupom.CarregaItens(dm.Comandos).ok());
    ASSERT_EQ(cupom.itens.Count(), 4);
    EXPECT_EQ(dm.RateioDesconto(cupom.itens, M("10"), M("1.00"), 7, 8), Status::Ok());
    EXPECT_EQ(Valor("SELECT group_concat(coalesce(total_desc,'N'), '|') FROM pdv_cupom_item"), "0.33|0.33|0.34|0");
    EXPECT_NE(log.find("Ajuste desconto item 3: de 0.33 para 0.34"), std::string::npos);
    dm.AtualizaValorCupom(cupom, true);
    EXPECT_EQ(ValorCupom(), "9");

    // One line takes the whole amount.
    TSQLListaItens uma;
    uma.Add() = cupom.itens.Items(0);
    // 10% of 3.33 would be 0.33, yet the line gets 0.50: the amount decides, not the percentage.
    EXPECT_TRUE(dm.RateioDesconto(uma, M("10"), M("0.50"), 7, 8).ok());
    EXPECT_EQ(Linha(1, 1, "total_desc"), "0.5");

    EXPECT_EQ(dm.RateioDesconto(cupom.itens, M("100.01"), M("0"), 7, 8),
              Status::DataError("Percentual inválido: 100.01"));
    EXPECT_EQ(dm.RateioDesconto(cupom.itens, M("-1"), M("0"), 7, 8), Status::DataError("Percentual inválido: -1.00"));
    // With only a cancelled line in the list there is nothing to spread over, and that is reported
    // as an error instead of passing as done.
    TSQLListaItens canceladas;
    canceladas.Add() = cupom.itens.Items(3);
    EXPECT_EQ(dm.RateioDesconto(canceladas, M("10"), M("1"), 7, 8), Status::DataError("Nenhum item modificado"));
}

TEST_F(SaleItemsTest, FreightSharesAddUpToTheFreight) {
    Linhas({"1.00", "1.00", "1.00", "2.00"});
    ASSERT_TRUE(dm.DeletaItem(cupom, 4, 1, 1).ok());
    ASSERT_TRUE(cupom.CarregaItens(dm.Comandos).ok());
    ASSERT_EQ(cupom.valor_cupom, M("3"));
    // Each live line is a third of 3.00, so it gets 0.33, and the last live one takes what is
    // left: 1.00 - 0.66 = 0.34.
    EXPECT_EQ(dm.FreteCupom(cupom, M("1.00")), Status::Ok());
    EXPECT_EQ(Valor("SELECT group_concat(frete, '|') FROM pdv_cupom_item"), "0.33|0.33|0.34|0");
    dm.AtualizaValorCupom(cupom, true);
    EXPECT_EQ(ValorCupom(), "4");

    // Clears the first spread and brings the total back to 3, so the second starts from the same
    // values.
    Executa("UPDATE pdv_cupom_item SET frete = 0");
    dm.AtualizaValorCupom(cupom, true);
    // A large freight is not cut to the four decimals of the line's fraction.
    ASSERT_TRUE(dm.FreteCupom(cupom, M("1000.00")).ok());
    // A fraction cut to 0.3333 would give 333.30 per line instead of 333.33.
    EXPECT_EQ(Valor("SELECT group_concat(frete, '|') FROM pdv_cupom_item"), "333.33|333.33|333.34|0");

    EXPECT_EQ(dm.FreteItem(1, 1, M("-0.01")), Status::DataError("Frete inválido"));
    TSQLCupom vazio;
    EXPECT_EQ(dm.FreteCupom(vazio, M("1")), Status::DataError("Nenhum item modificado"));
}

TEST_F(SaleItemsTest, LinesLinkedToTheirOrderAndNumberedInTheInvoice) {
    Linhas({"1.00", "2.00", "3.00"});
    // The order number does not fit in 32 bits, so a narrower type on its way to the row and back
    // would show.
    ASSERT_TRUE(dm.VinculaItem(cupom, 2, 987654321012LL, 4).ok());
    ASSERT_TRUE(dm.DeletaItem(cupom, 1, 1, 1).ok());
    ASSERT_TRUE(dm.GravaOrdemItemNota(cupom, 2, 1).ok());
    ASSERT_TRUE(dm.GravaOrdemItemNota(cupom, 3, 2).ok());
    ASSERT_TRUE(dm.AtualizaItemEnviado(1, 1, 1).ok());
    EXPECT_EQ(Valor("SELECT group_concat(sequencia_item || ':' || coalesce(nitem,'-') || ':' || coalesce(xped,'-') || "
                    "':' || coalesce(nitemped,'-') || ':' || enviado, ' ') FROM pdv_cupom_item"),
              "1:-:-:-:1 2:1:987654321012:4:0 3:2:-:-:0");
    EXPECT_EQ(cupom.valor_cupom, M("5"));
    ASSERT_TRUE(cupom.CarregaItens(dm.Comandos).ok());
    // Cancelled lines are loaded too, with quantity zero, so code that walks the list has to skip
    // them itself.
    ASSERT_EQ(cupom.itens.Count(), 3);
    EXPECT_EQ(cupom.itens.Items(0).sequencia_item, 1);
    EXPECT_TRUE(cupom.itens.Items(0).quantidade.IsZero());
    EXPECT_EQ(cupom.itens.Items(1).xped, 987654321012LL);
    EXPECT_EQ(cupom.itens.Items(1).nitemped, 4);
}

TEST_F(SaleItemsTest, AFailingWriteRollsBackAndSaysWhere) {
    Produto(1, "PAO", "1.00");
    const TRetagProduto pao = Catalogo(1);
    // The trigger makes SQLite abort the INSERT itself, so the failure comes from inside the write
    // and not from a check made before it.
    Executa("CREATE TRIGGER recusa BEFORE INSERT ON pdv_cupom_item BEGIN SELECT RAISE(ABORT, 'recusado'); END");
    const Status s = Vende(pao, "1");
    EXPECT_EQ(s.code(), Outcome::Failure);
    // The text gives the method, then the cause in words, then on a new line the SQL that failed;
    // only its start is compared.
    EXPECT_TRUE(StartsWith(s.text(),
                           "InsereItem(): Falha no banco de dados local: registro recusado por uma regra da "
                           "tabela (recusado); chame o suporte\nINSERT INTO pdv_cupom_item"))
        << s;
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_item"), "0");
    // A transaction left open here would take in the writes of the next operation.
    EXPECT_FALSE(dm.conSQLite.InTransaction());
}

}  // namespace
}  // namespace pdv
