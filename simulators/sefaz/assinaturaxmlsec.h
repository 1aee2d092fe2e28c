#pragma once
// The authoriser's check of a document's enveloped XML-DSig signature, done
// with libxmlsec1 (not with the program's signing code): the signing
// certificate must chain to the trusted CA and the signature must verify
// over the element its Reference names.

#include <libxml/tree.h>

#include <string>

namespace pdv::sim {

struct SefazAssinaturaVerificada {
    bool certificadoConfiavel = false;  // the X509Certificate chains to the CA
    bool assinaturaValida = false;  // digest and signature value verified
    std::string digestValue;  // as written in the signature
    std::string cnpjCertificado;  // the e-CNPJ's CNPJ (ICP-Brasil otherName), else the CN's digits after ':'
    std::string erro;
};

// elemento: the signed document's root (NFe, evento, inutNFe), copied into
// a document of its own before checking; caFile: the trusted CA (PEM).
SefazAssinaturaVerificada VerificarAssinatura(const xmlNode* elemento, const std::string& caFile);

// The CNPJ a certificate (PEM) names, as read for a signing certificate:
// the e-CNPJ's otherName, else the digits after ':' of its common name (a
// person's "NOME:CPF" gives the CPF). Empty when it names none or the text
// is no certificate.
std::string CnpjDoCertificadoPem(const std::string& pem);

// Makes, ahead of the first request, what checking signatures trusting
// caFile needs (a server is ready when it listens); false when the CA
// cannot be read.
bool PrepararVerificacao(const std::string& caFile);

}  // namespace pdv::sim
