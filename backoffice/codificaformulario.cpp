/*
 * Percent-encodes text byte by byte and joins encoded pairs into a query string.
 */
#include "backoffice/codificaformulario.h"

#include <cstring>

namespace pdv {

std::string CodificaValorFormulario(std::string_view valor) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(valor.size());
    for (const char ch : valor) {
        // Unsigned, so byte 0xC3 gives the indexes 12 and 3 ("%C3"); a negative char would index
        // outside hex.
        const auto b = static_cast<unsigned char>(ch);
        // The zero test comes first because strchr also finds the string's terminator, which would
        // let a NUL byte pass unescaped.
        const bool livre = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           (b != 0 && std::strchr("!$'()*,-._~", b) != nullptr);
        if (livre) {
            out += ch;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string CodificaConsulta(const std::vector<std::pair<std::string, std::string>>& parametros) {
    std::string out;
    // out is empty only before the first pair, which therefore takes the "?".
    for (const auto& [nome, valor] : parametros)
        out += (out.empty() ? "?" : "&") + CodificaValorFormulario(nome) + "=" + CodificaValorFormulario(valor);
    return out;
}

}  // namespace pdv
