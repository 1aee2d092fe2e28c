/*
 * Reduces a cheque's MICR line to 30 bare digits and serves its fields as fixed slices of them.
 * Input passes through Digitos, then DigitosValidos, before it is stored, so the getters need to
 * test only for the empty state before slicing.
 */
#include "platform/cmc7.h"

#include <cctype>

namespace pdv {

namespace {

// The 30 digits of a line, or empty when it holds anything else.
std::string Digitos(std::string_view linha) {
    std::string d;
    for (char c : linha) {
        if (c == '<' || c == '>' || c == ':' || c == ' ' || c == '\r' || c == '\n')
            continue;
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return {};
        d += c;
    }
    return d.size() == 30 ? d : std::string();
}

bool DigitosValidos(const std::string& d) {
    // Digitos hands back an empty string for malformed input, so this test must come before any
    // indexing.
    if (d.size() != 30)
        return false;
    auto dv = [&](std::size_t at) { return d[at] - '0'; };
    std::string_view v(d);
    // Digit 8 checks field 2, the first digit of field 3 checks bank and
    // branch, the last one checks the account.
    return dv(7) == TVIRiCMC7::Modulo10(v.substr(8, 10)) && dv(18) == TVIRiCMC7::Modulo10(v.substr(0, 7)) &&
           dv(29) == TVIRiCMC7::Modulo10(v.substr(19, 10));
}

}  // namespace

// A product of two digits counts as the sum of its digits: "18" gives 8*2=16, so 1+6, plus 1*1,
// sum 8, check digit 2. The outer remainder turns 10 into 0. Characters must already be digits.
int TVIRiCMC7::Modulo10(std::string_view digitos) {
    int soma = 0;
    int peso = 2;
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        int p = (*it - '0') * peso;
        soma += p / 10 + p % 10;
        peso = peso == 2 ? 1 : 2;
    }
    return (10 - soma % 10) % 10;
}

bool TVIRiCMC7::Valido(std::string_view linha) { return DigitosValidos(Digitos(linha)); }

void TVIRiCMC7::Carregar(std::string_view linha) {
    std::string d = Digitos(linha);
    if (!DigitosValidos(d))
        throw EVIRiException("CMC7 inválido: " + std::string(linha));
    digitos_ = std::move(d);
}

// As a number the bank loses its leading zeros: "001" returns 1.
int TVIRiCMC7::Banco() const { return digitos_.empty() ? 0 : std::stoi(digitos_.substr(0, 3)); }
std::string TVIRiCMC7::Agencia() const { return digitos_.empty() ? "" : digitos_.substr(3, 4); }
std::string TVIRiCMC7::Compensacao() const { return digitos_.empty() ? "" : digitos_.substr(8, 3); }
std::string TVIRiCMC7::NumeroCheque() const { return digitos_.empty() ? "" : digitos_.substr(11, 6); }
std::string TVIRiCMC7::Tipificacao() const { return digitos_.empty() ? "" : digitos_.substr(17, 1); }
std::string TVIRiCMC7::Conta() const { return digitos_.empty() ? "" : digitos_.substr(19, 10); }

std::string TVIRiCMC7::Formatado() const {
    if (digitos_.empty())
        return {};
    return "<" + digitos_.substr(0, 8) + "<" + digitos_.substr(8, 10) + ">" + digitos_.substr(18, 12) + ":";
}

}  // namespace pdv
