#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv {

// A value for a form-typed body: letters, digits and ! $ ' ( ) * , - . _ ~
// pass unchanged; every other byte (blanks, control bytes, each byte of a
// multi-byte UTF-8 character) becomes "%" and two upper-case hex digits.
std::string CodificaValorFormulario(std::string_view valor);

// The query of a request's path: "?" and the name=value pairs joined by
// "&", every name and value escaped as above (a name that begins with "?"
// travels as "%3F...", which the server decodes back to the same name: a
// bare "?" inside a query is refused by strict servers). Empty without
// pairs.
std::string CodificaConsulta(const std::vector<std::pair<std::string, std::string>>& parametros);

}  // namespace pdv
