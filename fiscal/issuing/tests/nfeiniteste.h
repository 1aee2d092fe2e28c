#pragma once
// Shared pieces of the INI text tests: reading and writing with a fixed
// configuration, a generator that fills every group the text carries, and
// what the text is known to lose, one named step each.

#include <functional>
#include <string>
#include <vector>

#include "fiscal/issuing/nfeini.h"
#include "fiscal/nfe/pcnnfe.h"
#include "fiscal/issuing/tests/modofuso.h"
#include "nfeteste_aleatorio.h"

namespace pdv::teste {

ConfiguracaoININFe ConfINI();
// A new document read from the text with ConfINI.
TNFe LeINI(const std::string& texto);
// The text of the document, its key made first by writing its XML.
std::string GeraINI(TNFe& nfe);

// Adds to a drawn document every group and list the INI text carries
// (references, parties, item groups, taxes, transport, billing, cane...),
// in contents the text keeps.
void CompletaDocumento(Sorteio& s, TNFe& nfe);

// What a document loses on its way through the text; the round trip
// compares the XML of the document read back with that of the original
// with these applied.
struct PerdaINI {
    std::string nome;
    std::function<void(TNFe&)> aplica;
};
const std::vector<PerdaINI>& PerdasINI();
void AplicaPerdasINI(TNFe& nfe);

}  // namespace pdv::teste
