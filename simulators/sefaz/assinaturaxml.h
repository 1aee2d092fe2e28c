#pragma once
// Verification of the XML-DSig signature of a signed NF-e family element
// (evento, inutNFe, NFe) with libxmlsec1, trusting only the given CA: the
// signature must be the element's own, reference the element it names by
// its Id attribute, and verify (digest, signature value, certificate chain).

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace pdv::sim {

struct VerificacaoAssinatura {
    bool valida = false;
    std::string erro;  // why not, for the log
};

// raiz: the signed document's element holding Signature as a child;
// elementoId: the local name of the signed element ("infEvento"), whose Id
// attribute the reference must name.
VerificacaoAssinatura VerificarAssinaturaXml(const xmlNode* raiz, std::string_view elementoId,
                                             const std::string& arquivoCa);

}  // namespace pdv::sim
