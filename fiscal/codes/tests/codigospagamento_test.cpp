// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigospagamento.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;
using teste::Descricoes;

// Holds the expected codes and descriptions of payment forms, card brands, payment means and
// integration types, and feeds them to the shared table and description tests. The card brand row
// has one pair more than its count of 28: the value 255 stands for no brand, has the empty code
// and lies outside the counted values. The tests at the end cover what the tables can't show,
// namely one-digit codes, the free text for the "other" form, and brand values that have no
// description.
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(FormaPagamento, 18, fpDinheiro,
                      {{fpDinheiro, "01"},
                       {fpCheque, "02"},
                       {fpCartaoCredito, "03"},
                       {fpCartaoDebito, "04"},
                       {fpCreditoLoja, "05"},
                       {fpValeAlimentacao, "10"},
                       {fpValeRefeicao, "11"},
                       {fpValePresente, "12"},
                       {fpValeCombustivel, "13"},
                       {fpDuplicataMercantil, "14"},
                       {fpBoletoBancario, "15"},
                       {fpDepositoBancario, "16"},
                       {fpPagamentoInstantaneo, "17"},
                       {fpTransfBancario, "18"},
                       {fpProgramaFidelidade, "19"},
                       {fpSemPagamento, "90"},
                       {fpRegimeEspecial, "98"},
                       {fpOutro, "99"}}),
        PDV_CONVERSAO(BandeiraCartao, 28, bcVisa,
                      {{bcVisa, "01"},
                       {bcMasterCard, "02"},
                       {bcAmericanExpress, "03"},
                       {bcSorocred, "04"},
                       {bcDinersClub, "05"},
                       {bcElo, "06"},
                       {bcHipercard, "07"},
                       {bcAura, "08"},
                       {bcCabal, "09"},
                       {bcAlelo, "10"},
                       {bcBanesCard, "11"},
                       {bcCalCard, "12"},
                       {bcCredz, "13"},
                       {bcDiscover, "14"},
                       {bcGoodCard, "15"},
                       {bcGreenCard, "16"},
                       {bcHiper, "17"},
                       {bcJcB, "18"},
                       {bcMais, "19"},
                       {bcMaxVan, "20"},
                       {bcPolicard, "21"},
                       {bcRedeCompras, "22"},
                       {bcSodexo, "23"},
                       {bcValeCard, "24"},
                       {bcVerocheque, "25"},
                       {bcVR, "26"},
                       {bcTicket, "27"},
                       {bcOutros, "99"},
                       {static_cast<TpcnBandeiraCartao>(255), ""}}),
        PDV_CONVERSAO(CodigoMP, 16, mpDinheiro,
                      {{mpDinheiro, "01"},
                       {mpCheque, "02"},
                       {mpCartaodeCredito, "03"},
                       {mpCartaodeDebito, "04"},
                       {mpCreditoLoja, "05"},
                       {mpValeAlimentacao, "10"},
                       {mpValeRefeicao, "11"},
                       {mpValePresente, "12"},
                       {mpValeCombustivel, "13"},
                       {mpBoletoBancario, "15"},
                       {mpDepositoBancario, "16"},
                       {mpPagamentoInstantaneo, "17"},
                       {mpTransfBancario, "18"},
                       {mpProgramaFidelidade, "19"},
                       {mpSemPagamento, "90"},
                       {mpOutros, "99"}}),
        PDV_CONVERSAO(TpIntegra, 3, tiNaoInformado,
                      {{tiNaoInformado, ""}, {tiPagIntegrado, "1"}, {tiPagNaoIntegrado, "2"}}),
    };
}

PDV_TESTES_DE_CODIGOS(CodigosPagamento, Conversoes());

// Gives one text per counted value, in the same order as the pairs above, so a value added in the
// middle must be inserted at the same place in both lists. FormaPagamentoToDescricao can also take
// a free text, so a lambda fixes the call with one argument; since no enum type can be deduced
// from a lambda, the template argument is spelled out. The texts of FormaPagamento and CodigoMP
// differ in places, such as "Programa Fidelidade" and "Programa de Fidelidade", so one list can't
// serve both.
std::vector<teste::DescricoesEsperadas> TodasDescricoes() {
    return {
        Descricoes<TpcnFormaPagamento>(
            "FormaPagamento", [](TpcnFormaPagamento v) { return FormaPagamentoToDescricao(v); },
            {"Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja", "Vale Alimentação",
             "Vale Refeição", "Vale Presente", "Vale Combustível", "Duplicata Mercantil", "Boleto Bancário",
             "Deposito Bancário", "Pagamento Instantâneo (PIX)", "Transferência Bancária", "Programa Fidelidade",
             "Sem Pagamento", "Regime Especial NFF", "Outro"}),
        Descricoes("BandeiraCartao", BandeiraCartaoToDescricao,
                   {"Visa",        "MasterCard", "AmericanExpress", "Sorocred",   "Diners Club", "Elo",    "Hipercard",
                    "Aura",        "Cabal",      "Alelo",           "BanesCard",  "CalCard",     "Credz",  "Discover",
                    "GoodCard",    "GreenCard",  "Hiper",           "JcB",        "Mais",        "MaxVan", "Policard",
                    "RedeCompras", "Sodexo",     "ValeCard",        "Verocheque", "VR",          "Ticket", "Outros"}),
        Descricoes("CodigoMP", CodigoMPToDescricao,
                   {"Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crédito Loja", "Vale Alimentação",
                    "Vale Refeição", "Vale Presente", "Vale Combustível", "Boleto Bancário", "Depósito Bancário",
                    "Pagamento Instantâneo (PIX)", "Transferência Bancária", "Programa de Fidelidade", "Sem Pagamento",
                    "Outros"}),
    };
}

PDV_TESTES_DE_DESCRICOES(CodigosPagamento, TodasDescricoes());

// Covers codes without their leading zero and codes that exist in one payment table but not in the
// other. In each case the fall-back value is itself a usable entry or "not informed", so the flag
// carries the error.
TEST(CodigosPagamento, TwoDigitsAreRequired) {
    // "01" gives fpDinheiro with true, while "1" gives the same value with false. A caller that
    // looks at the value alone would record cash.
    ConfereLeitura(StrToFormaPagamento, "1", fpDinheiro, false);
    ConfereLeitura(StrToBandeiraCartao, "1", bcVisa, false);
    // There are 28 brands, but their codes run from "01" to "27" and then jump to "99", so the
    // number of brands is not a code.
    ConfereLeitura(StrToBandeiraCartao, "28", bcVisa, false);
    // "14" is fpDuplicataMercantil in the FormaPagamento table, but CodigoMP goes from "13" to
    // "15". The two readers can't stand in for each other.
    ConfereLeitura(StrToCodigoMP, "14", mpDinheiro, false);
    // "98" is likewise listed for FormaPagamento only, as fpRegimeEspecial.
    ConfereLeitura(StrToCodigoMP, "98", mpDinheiro, false);
    ConfereLeitura(StrToTpIntegra, "3", tiNaoInformado, false);
}

// The second argument replaces the fixed description for fpOutro alone, and only when it is not
// empty.
TEST(CodigosPagamento, OtherFormTakesTheFreeText) {
    EXPECT_EQ(FormaPagamentoToDescricao(fpOutro, "Vale da casa"), "Vale da casa");
    // The free text comes back with its outer spaces, so a caller that needs it trimmed has to do
    // that itself.
    EXPECT_EQ(FormaPagamentoToDescricao(fpOutro, " x "), " x ");
    // An empty free text counts as none given, and the fixed "Outro" is used, so the description
    // is not left blank.
    EXPECT_EQ(FormaPagamentoToDescricao(fpOutro, ""), "Outro");
    // A form with a name of its own ignores the free text, so a leftover text can't relabel a cash
    // payment.
    EXPECT_EQ(FormaPagamentoToDescricao(fpDinheiro, "Vale da casa"), "Dinheiro");
}

// Brand values without a table description must give an empty text, neither a default brand name
// nor a read past the end of the texts.
TEST(CodigosPagamento, NoBrandIsDescribedAsNothing) {
    EXPECT_EQ(BandeiraCartaoToDescricao(static_cast<TpcnBandeiraCartao>(kNaoInformado)), "");
    // With 28 brands counted from 0 the last one is 27, so 28 is the first value past the end and
    // catches a bound that is off by one.
    EXPECT_EQ(BandeiraCartaoToDescricao(static_cast<TpcnBandeiraCartao>(28)), "");
}

}  // namespace
}  // namespace pdv
