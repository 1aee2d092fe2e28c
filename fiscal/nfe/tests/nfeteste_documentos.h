#pragma once
// A table of whole documents built from the small fixtures of nfeteste.h,
// each with the fragments its XML must and must not hold.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fiscal/nfe/pcnnfe.h"

namespace pdv::teste {

struct CasoDocumento {
    std::string nome;
    std::function<TNFe()> monta;
    std::vector<std::string> contem{};  // fragments the XML must hold
    std::vector<std::string> naoContem{};  // fragments it must not hold
    int alertas = 0;  // expected alert count
    bool valido = true;  // expected to pass the schema
};

void PrintTo(const CasoDocumento& caso, std::ostream* os);

// The base NFC-e with n items numbered 1 to n.
TNFe ComItens(int n);

std::vector<CasoDocumento> CasosDocumentos();

}  // namespace pdv::teste
