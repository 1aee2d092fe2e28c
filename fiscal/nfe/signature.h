#pragma once
// Signature values of a signed document: filled by the signer or by a reader,
// written back by the signature element writer.

#include <string>

#include "fiscal/nfe/listaobjetos.h"

namespace pdv {

struct TSignature : TGrupoNFe<TSignature> {
    std::string URI;
    std::string DigestValue;
    std::string SignatureValue;
    std::string X509Certificate;

    void Assign(const TSignature& origem) { CopiaDe(origem); }
    void Limpa() { *this = TSignature{}; }
};

}  // namespace pdv
