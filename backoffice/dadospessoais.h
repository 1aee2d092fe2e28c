#pragma once
// Customer data as the log may show it.
#include <string>
#include <string_view>

namespace pdv {

// A CPF/CNPJ, e-mail or phone as six "*" followed by its last two
// characters (a value of up to four characters is only the six "*"): the
// mask never tells the value's length.
std::string MascaraDado(std::string_view valor);

// A JSON text whose values of the keys cpf_cnpj, email and telef_com, at any
// depth, are masked with MascaraDado; a text that is not JSON gives only its
// size, "(%d bytes)", and one nested deeper than 1024 levels its size with
// "JSON com mais de 1024 níveis".
std::string MascaraDadosPessoais(std::string_view json);

}  // namespace pdv
