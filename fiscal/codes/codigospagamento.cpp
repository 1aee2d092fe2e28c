/*
 * Maps payment codes to enum values and back, and supplies the descriptions printed for them.
 * Codes and descriptions sit in separate tables of the same entry type; a description table simply
 * carries the printed text where the code would be, so the same lookup by value serves both. A new
 * payment form, brand or method therefore needs a row in its code table and one in its description
 * table.
 */
#include "fiscal/codes/codigospagamento.h"

namespace pdv {

// The numbering has gaps, so codes and enum values drift apart: "05" is value 4, "10" is value 5
// and "99" is value 17.
constexpr EntradaCodigo kFormaPagamento[] = {
    {"01", fpDinheiro},
    {"02", fpCheque},
    {"03", fpCartaoCredito},
    {"04", fpCartaoDebito},
    {"05", fpCreditoLoja},
    {"10", fpValeAlimentacao},
    {"11", fpValeRefeicao},
    {"12", fpValePresente},
    {"13", fpValeCombustivel},
    {"14", fpDuplicataMercantil},
    {"15", fpBoletoBancario},
    {"16", fpDepositoBancario},
    {"17", fpPagamentoInstantaneo},
    {"18", fpTransfBancario},
    {"19", fpProgramaFidelidade},
    {"90", fpSemPagamento},
    {"98", fpRegimeEspecial},
    {"99", fpOutro},
};
PDV_DEFINE_PAR_CODIGOS(FormaPagamento, TpcnFormaPagamento, kFormaPagamento)

constexpr EntradaCodigo kFormaPagamentoDescricao[] = {
    {"Dinheiro", fpDinheiro},
    {"Cheque", fpCheque},
    {"Cartão de Crédito", fpCartaoCredito},
    {"Cartão de Débito", fpCartaoDebito},
    {"Crédito Loja", fpCreditoLoja},
    {"Vale Alimentação", fpValeAlimentacao},
    {"Vale Refeição", fpValeRefeicao},
    {"Vale Presente", fpValePresente},
    {"Vale Combustível", fpValeCombustivel},
    {"Duplicata Mercantil", fpDuplicataMercantil},
    {"Boleto Bancário", fpBoletoBancario},
    {"Deposito Bancário", fpDepositoBancario},
    {"Pagamento Instantâneo (PIX)", fpPagamentoInstantaneo},
    {"Transferência Bancária", fpTransfBancario},
    {"Programa Fidelidade", fpProgramaFidelidade},
    {"Sem Pagamento", fpSemPagamento},
    {"Regime Especial NFF", fpRegimeEspecial},
    {"Outro", fpOutro},
};
// Written by hand because it takes a second argument, which the generated description functions
// lack.
std::string FormaPagamentoToDescricao(TpcnFormaPagamento valor, std::string_view textoLivre) {
    // Free text counts for fpOutro alone: fpCheque with the text "abc" still gives "Cheque". With
    // fpOutro, "abc" gives "abc", and an empty text falls through to the table's "Outro".
    if (valor == fpOutro && !textoLivre.empty())
        return std::string(textoLivre);
    return EnumParaCodigo(valor, kFormaPagamentoDescricao);
}

// Up to "27" a code is the enum value plus one, so "27" is bcTicket, value 26. The number 27
// itself belongs to bcOutros, whose code is "99".
constexpr EntradaCodigo kBandeiraCartao[] = {
    {"01", bcVisa},        {"02", bcMasterCard}, {"03", bcAmericanExpress},
    {"04", bcSorocred},    {"05", bcDinersClub}, {"06", bcElo},
    {"07", bcHipercard},   {"08", bcAura},       {"09", bcCabal},
    {"10", bcAlelo},       {"11", bcBanesCard},  {"12", bcCalCard},
    {"13", bcCredz},       {"14", bcDiscover},   {"15", bcGoodCard},
    {"16", bcGreenCard},   {"17", bcHiper},      {"18", bcJcB},
    {"19", bcMais},        {"20", bcMaxVan},     {"21", bcPolicard},
    {"22", bcRedeCompras}, {"23", bcSodexo},     {"24", bcValeCard},
    {"25", bcVerocheque},  {"26", bcVR},         {"27", bcTicket},
    {"99", bcOutros},      {"", kNaoInformado},
};
// kNaoInformado is not an enumerator, so a switch over the declared brands does not cover it. Its
// row stands last, which leaves bcVisa as the result for an unlisted text; only empty text reads
// as not informed.
PDV_DEFINE_PAR_CODIGOS(BandeiraCartao, TpcnBandeiraCartao, kBandeiraCartao)
constexpr EntradaCodigo kBandeiraCartaoDescricao[] = {
    {"Visa", bcVisa},
    {"MasterCard", bcMasterCard},
    {"AmericanExpress", bcAmericanExpress},
    {"Sorocred", bcSorocred},
    {"Diners Club", bcDinersClub},
    {"Elo", bcElo},
    {"Hipercard", bcHipercard},
    {"Aura", bcAura},
    {"Cabal", bcCabal},
    {"Alelo", bcAlelo},
    {"BanesCard", bcBanesCard},
    {"CalCard", bcCalCard},
    {"Credz", bcCredz},
    {"Discover", bcDiscover},
    {"GoodCard", bcGoodCard},
    {"GreenCard", bcGreenCard},
    {"Hiper", bcHiper},
    {"JcB", bcJcB},
    {"Mais", bcMais},
    {"MaxVan", bcMaxVan},
    {"Policard", bcPolicard},
    {"RedeCompras", bcRedeCompras},
    {"Sodexo", bcSodexo},
    {"ValeCard", bcValeCard},
    {"Verocheque", bcVerocheque},
    {"VR", bcVR},
    {"Ticket", bcTicket},
    {"Outros", bcOutros},
};
// A brand that has a code row but no row here is still written correctly but gets an empty name.
PDV_DEFINE_TEXTO_DE_VALOR(BandeiraCartaoToDescricao, TpcnBandeiraCartao, kBandeiraCartaoDescricao)

constexpr EntradaCodigo kCodigoMP[] = {
    {"01", mpDinheiro},         {"02", mpCheque},
    {"03", mpCartaodeCredito},  {"04", mpCartaodeDebito},
    {"05", mpCreditoLoja},      {"10", mpValeAlimentacao},
    {"11", mpValeRefeicao},     {"12", mpValePresente},
    {"13", mpValeCombustivel},  {"15", mpBoletoBancario},
    {"16", mpDepositoBancario}, {"17", mpPagamentoInstantaneo},
    {"18", mpTransfBancario},   {"19", mpProgramaFidelidade},
    {"90", mpSemPagamento},     {"99", mpOutros},
};
// Do not cast between this enum and TpcnFormaPagamento. Without the "14" row the numbers shift:
// mpBoletoBancario is 9, while 9 in the other enum is fpDuplicataMercantil. Both use "15" for the
// bank slip, so go through the code text.
PDV_DEFINE_PAR_CODIGOS(CodigoMP, TpcnCodigoMP, kCodigoMP)
constexpr EntradaCodigo kCodigoMPDescricao[] = {
    {"Dinheiro", mpDinheiro},
    {"Cheque", mpCheque},
    {"Cartão de Crédito", mpCartaodeCredito},
    {"Cartão de Débito", mpCartaodeDebito},
    {"Crédito Loja", mpCreditoLoja},
    {"Vale Alimentação", mpValeAlimentacao},
    {"Vale Refeição", mpValeRefeicao},
    {"Vale Presente", mpValePresente},
    {"Vale Combustível", mpValeCombustivel},
    {"Boleto Bancário", mpBoletoBancario},
    {"Depósito Bancário", mpDepositoBancario},
    {"Pagamento Instantâneo (PIX)", mpPagamentoInstantaneo},
    {"Transferência Bancária", mpTransfBancario},
    {"Programa de Fidelidade", mpProgramaFidelidade},
    {"Sem Pagamento", mpSemPagamento},
    {"Outros", mpOutros},
};
// The wording is separate from the payment-form table: this one prints "Programa de Fidelidade",
// the other "Programa Fidelidade". Match the two catalogues by code, not by description.
PDV_DEFINE_TEXTO_DE_VALOR(CodigoMPToDescricao, TpcnCodigoMP, kCodigoMPDescricao)

constexpr EntradaCodigo kTpIntegra[] = {
    {"", tiNaoInformado},
    {"1", tiPagIntegrado},
    {"2", tiPagNaoIntegrado},
};
// The absent value is 0 and owns the empty code, so a zero-initialised field writes empty text.
PDV_DEFINE_PAR_CODIGOS(TpIntegra, TtpIntegra, kTpIntegra)

}  // namespace pdv
