#pragma once
// Whether a text (a stored XML, an answer of SEFAZ) holds a piece: an
// element's opening tag, a word.

#include <string_view>

namespace pdv {

inline bool Tem(std::string_view texto, std::string_view trecho) {
    return texto.find(trecho) != std::string_view::npos;
}

}  // namespace pdv
