#pragma once
// Shared pieces of the NF-e writer tests: the official schema validator, a
// placeholder Signature element, small readable document fixtures and the
// artefact folder.

#include <string>
#include <vector>

#include "fiscal/nfe/nfew.h"
#include "fiscal/nfe/pcnnfe.h"

namespace pdv::teste {

// Validates text against PL_009_V4/nfe_v4.00.xsd (parsed once per process).
// Returns the schema errors, empty for a valid document.
std::vector<std::string> ErrosSchemaNFe(const std::string& xml);
// The same against another schema file of PL_009_V4 (procNFe_v4.00.xsd ...).
std::vector<std::string> ErrosSchema(const std::string& xml, const std::string& arquivoSchema);

// A well-formed Signature element with fixed values in the shape of the
// NF-e signature (enveloped, C14N, RSA-SHA1), so that documents validate.
class AssinaturaFicticia : public TGeradorAssinatura {
public:
    std::string GeraAssinatura(const TSignature& assinatura, bool identarXML) override;
};

// Fixtures: layout 4.00, valid codes and check digits, São Paulo issuer. The
// hand-written files in golden/ describe NFCeBase and NFeBase: change them together.
DateTime DataEmissao();
TNFe NFCeBase();  // anonymous consumer, one item of CST 00, paid in cash
TNFe NFeBase();  // model 55 to a company with IE
TDetCollectionItem& NovoItem(TNFe& nfe, int nItem);
// A GTIN with its check digit appended to the given digits.
std::string ComDigitoGTIN(const std::string& digitos);
// The access key the writer will build for the document (its cNF set).
std::string ChaveDe(const TNFe& nfe);
// A QR-code text of the online form for the document's key.
void DefineQRCode(TNFe& nfe);

struct ResultadoEscrita {
    bool ok = false;
    std::string xml;
    std::vector<std::string> alertas;
};
// Writes the document with the placeholder signature always present. A 4.00
// document written without alerts is checked against the schema (a test
// failure when it does not validate).
ResultadoEscrita Escreve(TNFe& nfe);

std::string Juntar(const std::vector<std::string>& linhas);

}  // namespace pdv::teste
