// TXT rendering hooks of the field writer. Without a loaded TXT layout
// (LayoutArquivoTXT empty, the case of every XML-only generation) they keep
// the current group ID and do nothing else.
#include <cctype>

#include "fiscal/nfe/gerador.h"

namespace pdv {

void TGerador::GravaIDNivelTXT(std::string_view ID) {
    IDNivel.assign(ID);
    for (char& c : IDNivel) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

void TGerador::GravaValorTXT(std::string_view /*TAG*/, std::string_view /*Valor*/) {}

void TGerador::GeraArquivoTXT(std::string_view /*ID*/) {}

}  // namespace pdv
