#pragma once

#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace pdv {

// The CMC-7 (MICR) line of a Brazilian cheque: 30 digits in three fields,
// "<bbbaaaaD<cccnnnnnnt>Dccccccccccd:" printed as
//   field 1: bank (3), branch (4), check digit of field 2;
//   field 2: clearing house (3), cheque number (6), type (1);
//   field 3: check digit of field 1, account (10), check digit of the account.
// Check digits are modulo 10 (weights 2,1 from the right).
class TVIRiCMC7 {
public:
    TVIRiCMC7() = default;
    explicit TVIRiCMC7(std::string_view linha) { Carregar(linha); }

    // Takes a line as read by a MICR reader: the separators "<", ">", ":"
    // and blanks are ignored, the rest must be exactly 30 digits with valid
    // check digits, else EVIRiException ("CMC7 inválido: ...") and nothing changes.
    void Carregar(std::string_view linha);

    // True when the line is well formed with valid check digits.
    static bool Valido(std::string_view linha);

    const std::string& CMC7() const { return digitos_; }  // the 30 digits
    int Banco() const;
    std::string Agencia() const;  // 4 digits
    std::string Compensacao() const;  // 3 digits
    std::string NumeroCheque() const;  // 6 digits
    std::string Tipificacao() const;  // 1 digit
    std::string Conta() const;  // 10 digits
    // The line in its printed form "<bbbaaaaD<cccnnnnnnt>Dccccccccccd:".
    std::string Formatado() const;

    // Modulo-10 check digit of a digit string (weights 2,1 from the right).
    static int Modulo10(std::string_view digitos);

private:
    std::string digitos_;
};

}  // namespace pdv
