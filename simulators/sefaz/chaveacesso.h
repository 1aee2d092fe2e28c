#pragma once
// The access key's check digit: modulo 11 of the 43 digits before it,
// weighted 2 to 9 from the right; a remainder of 0 or 1 gives 0.

#include <cctype>
#include <string>

namespace pdv::sim {

inline int DigitoChave(const std::string& chave43) {
    int soma = 0, peso = 2;
    for (std::size_t i = chave43.size(); i-- > 0;) {
        soma += (chave43[i] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// 44 digits whose last is the check digit of the others.
inline bool ChaveComDigitoValido(const std::string& chave) {
    if (chave.size() != 44)
        return false;
    for (const char c : chave)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return DigitoChave(chave.substr(0, 43)) == chave[43] - '0';
}

}  // namespace pdv::sim
