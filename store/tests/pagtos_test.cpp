// Sale payments: the columns of each type, the one cash row, change,
// clearing, instalments and the paid total.
#include <gtest/gtest.h>

#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::VendasTeste;

// The base SetUp runs first and NovaVenda after it, so a test body starts with cupom ready to take
// payments. The queries below look for cupom number 1, so they count on NovaVenda giving that
// number.
class SalePaymentsTest : public VendasTeste {
protected:
    void SetUp() override {
        VendasTeste::SetUp();
        NovaVenda();
    }
    TSQLPagto Pagto(int tipo, const char* valor) {
        TSQLPagto p;
        p.cod_tpag_fk = tipo;
        p.valor_parcela = M(valor);
        return p;
    }
    // Takes a reference because InserePagamento writes back into the payment: its numero_parcela
    // and, for cash, the accumulated valor_parcela.
    Status Paga(TSQLPagto& p) { return dm.InserePagamento(cupom, p); }
    // The non-null optional columns of a payment row, by name.
    std::string Preenchidas(int parcela) {
        // A filled column adds its name and a space, and trim drops the last space. The names come
        // in the order of this SELECT, which expected strings must follow; a row with none of them
        // gives an empty string.
        return *Valor(
            "SELECT trim(iif(id_conta_fk is null,'','id_conta_fk ') || iif(data_deposito is null,'','data_deposito ') "
            "|| iif(numero_cheque is null,'','numero_cheque ') || iif(card_cnpj is null,'','card_cnpj ') || "
            "iif(card_tband is null,'','card_tband ') || iif(card_caut is null,'','card_caut ') || "
            "iif(comprovante is null,'','comprovante ') || iif(comprov_estab is null,'','comprov_estab ') || "
            "iif(modalidade_pagto is null,'','modalidade_pagto ') || iif(num_parc is null,'','num_parc ') || "
            "iif(band_sitef is null,'','band_sitef ') || iif(id_vale is null,'','id_vale ') || "
            "iif(pix_txid is null,'','pix_txid ')) FROM pdv_cupom_pagto WHERE num_cupom_fk = 1 AND numero_parcela = " +
            std::to_string(parcela));
    }
};

TEST_F(SalePaymentsTest, EachTypeStoresItsOwnColumns) {
    const std::string cartao = "card_cnpj card_tband card_caut comprovante comprov_estab modalidade_pagto";
    // A zero num_parc or band_sitef must be stored as null: {3, 0, 0} lists neither column, {4, 3,
    // 20} lists both. The order of the cases matters, since the checks after the loop find rows by
    // their numero_parcela.
    struct Caso {
        int tipo;
        int parcelas;  // num_parc
        int bandeira;  // band_sitef
        std::string colunas;
    } casos[] = {
        {2, 0, 0, "id_conta_fk data_deposito numero_cheque"},
        {3, 0, 0, cartao},
        {3, 6, 0, cartao + " num_parc"},
        {4, 0, 20, cartao + " band_sitef"},
        {4, 3, 20, cartao + " num_parc band_sitef"},
        {10, 0, 0, "id_vale"},
        {13, 0, 0, "id_vale"},
        {17, 0, 0, "pix_txid"},
        {5, 0, 0, ""},
        {16, 0, 0, ""},
    };
    int parcela = 0;
    for (const auto& c : casos) {
        TSQLPagto p = Pagto(c.tipo, "1.00");
        // The optional fields are filled whatever the type, so a null column proves that the
        // insert chose by type and not that the caller left the field empty.
        p.id_conta_fk = 31;
        p.data_deposito = *DateTime::Encode(2024, 4, 2);
        p.numero_cheque = 654;
        p.card_cnpj = 1027058000191;
        p.card_tband = 2;
        p.card_caut = "AUT'01";
        p.comprovante = "POS 50% OFF";
        p.comprov_estab = "ESTAB";
        p.modalidade_pagto = "CREDITO";
        p.num_parc = c.parcelas;
        p.band_sitef = c.bandeira;
        p.id_vale = 88;
        p.pix_txid = "tx_1";
        ASSERT_EQ(Paga(p), Status::Ok()) << c.tipo;
        EXPECT_EQ(p.numero_parcela, ++parcela);
        EXPECT_EQ(Preenchidas(parcela), c.colunas) << c.tipo;
    }
    EXPECT_EQ(Valor("SELECT id_conta_fk || '|' || data_deposito || '|' || numero_cheque FROM pdv_cupom_pagto "
                    "WHERE numero_parcela = 1"),
              "31|2024-04-02|654");
    // Row 5 is the case {4, 3, 20}, the one with both num_parc and band_sitef. The apostrophe and
    // the percent sign must come back unchanged.
    EXPECT_EQ(Valor("SELECT card_cnpj || '|' || card_tband || '|' || card_caut || '|' || comprovante || '|' || "
                    "num_parc || '|' || band_sitef FROM pdv_cupom_pagto WHERE numero_parcela = 5"),
              "1027058000191|2|AUT'01|POS 50% OFF|3|20");
    EXPECT_EQ(Valor("SELECT pix_txid FROM pdv_cupom_pagto WHERE numero_parcela = 8"), "tx_1");
    EXPECT_EQ(dm.TotalPago(cupom), M("10"));
    EXPECT_EQ(dm.NumeroUltimaParcela(cupom), 10);
    // Types 10 and 13 both stored id_vale 88, in rows 6 and 7; the lower number is returned, and
    // -1 when no row has the id.
    EXPECT_EQ(dm.SequenciaVale(cupom, 88), 6);
    EXPECT_EQ(dm.SequenciaVale(cupom, 89), -1);

    // Loaded back, each type keeps only its own group of fields.
    ASSERT_EQ(cupom.CarregaPagamentos(dm.Comandos), Status::Ok("OK:10"));
    // Items counts from zero, so Items(n) is row n + 1: Items(2) is the type 3 payment in 6
    // instalments.
    const auto& cheque = cupom.pagtos.Items(0);
    EXPECT_EQ(cheque.id_conta_fk, 31);
    EXPECT_EQ(cheque.data_deposito, *DateTime::Encode(2024, 4, 2));
    EXPECT_TRUE(cheque.card_caut.empty());
    const auto& credito = cupom.pagtos.Items(2);
    EXPECT_EQ(credito.num_parc, 6);
    EXPECT_EQ(credito.card_caut, "AUT'01");
    EXPECT_EQ(credito.id_conta_fk, 0);
    EXPECT_EQ(cupom.pagtos.Items(5).id_vale, 88);
    EXPECT_EQ(cupom.pagtos.Items(7).pix_txid, "tx_1");
    EXPECT_EQ(cupom.pagtos.Items(8).valor_parcela, M("1"));
}

TEST_F(SalePaymentsTest, AllCashIsOneRowAndTheChangeGoesToTheHeader) {
    TSQLPagto dez = Pagto(1, "10.00");
    ASSERT_TRUE(Paga(dez).ok());
    TSQLPagto cartao = Pagto(4, "20.00");
    ASSERT_TRUE(Paga(cartao).ok());
    // The change must be set before the cash payment goes in, because it is that insert which
    // writes it to the header.
    cupom.troco = M("8.00");
    TSQLPagto cinco = Pagto(1, "5.00");
    ASSERT_TRUE(Paga(cinco).ok());
    // The second cash payment joins row 1 instead of taking number 3, and the sum 10 + 5 = 15 is
    // written back into the caller's object.
    EXPECT_EQ(cinco.numero_parcela, 1);
    EXPECT_EQ(cinco.valor_parcela, M("15"));
    EXPECT_EQ(Valor("SELECT group_concat(numero_parcela || ':' || cod_tpag_fk || ':' || valor_parcela, ' ') "
                    "FROM pdv_cupom_pagto"),
              "1:1:15 2:4:20");
    EXPECT_EQ(Valor("SELECT troco FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "8");
    // Cash with no change leaves the stored change alone.
    cupom.troco = Money();
    TSQLPagto mais = Pagto(1, "0.50");
    ASSERT_TRUE(Paga(mais).ok());
    EXPECT_EQ(Valor("SELECT troco FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "8");
    // 15.50 in cash plus 20 by card; the stored change of 8 is not taken off.
    EXPECT_EQ(dm.TotalPago(cupom), M("35.50"));
}

TEST_F(SalePaymentsTest, ClearingKeepsConfirmedCardsAndACardErrorRemovesOnlyItsOwnRow) {
    TSQLPagto dinheiro = Pagto(1, "10"), cheque = Pagto(2, "20"), debito = Pagto(4, "30");
    ASSERT_TRUE(Paga(dinheiro).ok());
    ASSERT_TRUE(Paga(cheque).ok());
    ASSERT_TRUE(Paga(debito).ok());
    // The last payment is a card: a card error takes it away.
    ASSERT_TRUE(dm.LimpaPagamento(cupom, true).ok());
    EXPECT_EQ(Valor("SELECT group_concat(cod_tpag_fk, ',') FROM pdv_cupom_pagto"), "1,2");
    // The last payment is a cheque: a card error removes nothing.
    ASSERT_TRUE(dm.LimpaPagamento(cupom, true).ok());
    EXPECT_EQ(Valor("SELECT group_concat(cod_tpag_fk, ',') FROM pdv_cupom_pagto"), "1,2");
    // The type 4 payment that held number 3 is gone, so this one gets 3 again, one after the last
    // row left.
    TSQLPagto credito = Pagto(3, "5");
    ASSERT_TRUE(Paga(credito).ok());
    // With false, the rows of types 1 and 2 go and the type 3 row stays. It keeps its number 3:
    // clearing does not renumber.
    ASSERT_TRUE(dm.LimpaPagamento(cupom, false).ok());
    EXPECT_EQ(Valor("SELECT group_concat(numero_parcela || ':' || cod_tpag_fk, ',') FROM pdv_cupom_pagto"), "3:3");
    // Cash after clearing starts a new row after the remaining card.
    TSQLPagto novo = Pagto(1, "1");
    ASSERT_TRUE(Paga(novo).ok());
    EXPECT_EQ(novo.numero_parcela, 4);
}

TEST_F(SalePaymentsTest, CardAuthorisationCompletesOnlyCardPayments) {
    TSQLPagto credito = Pagto(3, "50");
    ASSERT_TRUE(Paga(credito).ok());
    credito.card_caut = "123'456";
    credito.modalidade_pagto = "A VISTA";
    ASSERT_TRUE(dm.AtualizaPagamento(cupom, credito).ok());
    EXPECT_EQ(Valor("SELECT card_caut || '|' || modalidade_pagto FROM pdv_cupom_pagto"), "123'456|A VISTA");
    TSQLPagto dinheiro = Pagto(1, "1");
    // This payment was not inserted, yet the answer is about its type: a type 1 payment is refused
    // as bad data.
    EXPECT_EQ(dm.AtualizaPagamento(cupom, dinheiro), Status::DataError("Tipo inválido"));
}

TEST_F(SalePaymentsTest, AnUnreadableTotalIsAFailureNotNothingPaid) {
    TSQLPagto dez = Pagto(1, "10");
    ASSERT_TRUE(Paga(dez).ok());
    EXPECT_EQ(dm.TotalPago(cupom), M("10"));
    TSQLCupom outra;
    outra.num_cupom = 2;
    // A sale without payments is a normal zero. The failing read below must throw instead, or a
    // caller could take a paid sale for an unpaid one.
    EXPECT_EQ(dm.TotalPago(outra), Money());
    Executa("ALTER TABLE pdv_cupom_pagto RENAME TO pagto_antigo");
    EXPECT_THROW(dm.TotalPago(cupom), SqlError);
    // Unlike TotalPago, the two writing methods turn the SQL error into a Failure status whose
    // text starts with the method's name.
    const Status s = Paga(dez);
    EXPECT_EQ(s.code(), Outcome::Failure);
    EXPECT_TRUE(StartsWith(s.text(), "InserePagamento(): ")) << s;
    EXPECT_EQ(dm.LimpaPagamento(cupom, false).code(), Outcome::Failure);
    EXPECT_TRUE(StartsWith(dm.LimpaPagamento(cupom, true).text(), "LimpaPagamento(ErroSitef=True): "));
}

}  // namespace
}  // namespace pdv
