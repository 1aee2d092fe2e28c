#pragma once
// Codes and printed descriptions of the payment group: form of payment, card
// brand, payment integration, and the second payment-method catalogue
// (TpcnCodigoMP). Payment-form, brand and payment-method codes always have
// two digits.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

// Form of payment, tag tPag.
enum TpcnFormaPagamento : std::uint8_t {
    fpDinheiro,
    fpCheque,
    fpCartaoCredito,
    fpCartaoDebito,
    fpCreditoLoja,
    fpValeAlimentacao,
    fpValeRefeicao,
    fpValePresente,
    fpValeCombustivel,
    fpDuplicataMercantil,
    fpBoletoBancario,
    fpDepositoBancario,
    fpPagamentoInstantaneo,
    fpTransfBancario,
    fpProgramaFidelidade,
    fpSemPagamento,
    fpRegimeEspecial,
    fpOutro
};
std::string FormaPagamentoToStr(TpcnFormaPagamento valor);
TpcnFormaPagamento StrToFormaPagamento(bool& ok, std::string_view texto);
// Printed description of the form; for fpOutro with a non-empty free text
// (the payment's own xPag) the free text itself, unchanged.
std::string FormaPagamentoToDescricao(TpcnFormaPagamento valor, std::string_view textoLivre = {});

// Card brand, tag tBand. A payment without a brand holds kNaoInformado (255):
// it writes an empty tBand, and an empty text reads back as 255 with ok true.
// The brand name is defined for the declared values only; 255 and any other
// number give an empty name.
enum TpcnBandeiraCartao : std::uint8_t {
    bcVisa,
    bcMasterCard,
    bcAmericanExpress,
    bcSorocred,
    bcDinersClub,
    bcElo,
    bcHipercard,
    bcAura,
    bcCabal,
    bcAlelo,
    bcBanesCard,
    bcCalCard,
    bcCredz,
    bcDiscover,
    bcGoodCard,
    bcGreenCard,
    bcHiper,
    bcJcB,
    bcMais,
    bcMaxVan,
    bcPolicard,
    bcRedeCompras,
    bcSodexo,
    bcValeCard,
    bcVerocheque,
    bcVR,
    bcTicket,
    bcOutros
};
std::string BandeiraCartaoToStr(TpcnBandeiraCartao valor);
TpcnBandeiraCartao StrToBandeiraCartao(bool& ok, std::string_view texto);
std::string BandeiraCartaoToDescricao(TpcnBandeiraCartao valor);

// Second payment-method catalogue: no "14" and no "98", and three descriptions
// differ from the payment-form ones.
enum TpcnCodigoMP : std::uint8_t {
    mpDinheiro,
    mpCheque,
    mpCartaodeCredito,
    mpCartaodeDebito,
    mpCreditoLoja,
    mpValeAlimentacao,
    mpValeRefeicao,
    mpValePresente,
    mpValeCombustivel,
    mpBoletoBancario,
    mpDepositoBancario,
    mpPagamentoInstantaneo,
    mpTransfBancario,
    mpProgramaFidelidade,
    mpSemPagamento,
    mpOutros
};
std::string CodigoMPToStr(TpcnCodigoMP valor);
TpcnCodigoMP StrToCodigoMP(bool& ok, std::string_view texto);
std::string CodigoMPToDescricao(TpcnCodigoMP valor);

// Payment integration, tag tpIntegra of the card group.
enum TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
std::string TpIntegraToStr(TtpIntegra valor);
TtpIntegra StrToTpIntegra(bool& ok, std::string_view texto);

}  // namespace pdv
