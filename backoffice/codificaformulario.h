#pragma once

#include <string>
#include <string_view>

namespace pdv {

// A value for a form-typed body: letters, digits and ! $ ' ( ) * , - . _ ~
// pass unchanged; every other byte (blanks, control bytes, each byte of a
// multi-byte UTF-8 character) becomes "%" and two upper-case hex digits.
std::string CodificaValorFormulario(std::string_view valor);

}  // namespace pdv
