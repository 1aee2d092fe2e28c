#pragma once
// Escaping of text placed verbatim into XML content or attribute values:
// the one encoder of the five entities, for the text filter of the fiscal
// codes and the document writers and readers above them alike.

#include <string>
#include <string_view>

namespace pdv {

// Appends the text with "&", "<", ">", '"' and "'" written as entities;
// nothing else changes.
inline void EscapaXML(std::string& destino, std::string_view texto) {
    for (char c : texto) {
        switch (c) {
            case '&':
                destino.append("&amp;");
                break;
            case '<':
                destino.append("&lt;");
                break;
            case '>':
                destino.append("&gt;");
                break;
            case '"':
                destino.append("&quot;");
                break;
            case '\'':
                destino.append("&#39;");
                break;
            default:
                destino.push_back(c);
        }
    }
}

}  // namespace pdv
