#pragma once

#include <string>
#include <string_view>

namespace pdv {

// Validators of Brazilian document numbers. Each Validar* returns an empty
// text when the document is valid and otherwise a Portuguese message for
// the operator. Mask characters (".", "-", "/" and blanks) are ignored.

// The decimal digits of the text in order; everything else dropped.
std::string OnlyNumber(std::string_view text);

// Modulo-11 check digit of the characters, as a one-character text. Weights
// run from the rightmost character leftwards, starting at pesoInicial and
// rising by one up to pesoFinal, then starting again; r = sum mod 11; the
// digit is 0 when r is 0 or 1, else 11 - r. A character counts as its code
// minus the code of "0", so the letters of an alphanumeric CNPJ weigh 17
// ("A") to 42 ("Z").
std::string Modulo11(std::string_view digits, int pesoInicial = 2, int pesoFinal = 9);

// CPF: 11 digits with two check digits; eleven equal digits are refused.
std::string ValidarCPF(std::string_view cpf);
// CNPJ: 14 digits, or the alphanumeric form (12 characters 0-9 or A-Z
// followed by two check digits); fourteen equal characters are refused.
std::string ValidarCNPJ(std::string_view cnpj);
// A CPF when the text holds 11 characters after its mask, else a CNPJ.
std::string ValidarCNPJouCPF(std::string_view documento);

// GTIN-8, -12, -13 or -14 with its GS1 check digit.
std::string ValidarGTIN(std::string_view gtin);
// The GS1 prefix of a GTIN must not be one of restricted circulation
// (internal numbering, variable-measure items, coupons) or unassigned.
std::string ValidarPrefixoGTIN(std::string_view gtin);

// State registration (Inscrição Estadual) by the rule of the state given
// by its sigla. "ISENTO" (any letter case) is accepted for every state.
std::string ValidarIE(std::string_view ie, std::string_view uf);

}  // namespace pdv
