#pragma once
// The XML-signing back end over libxml2: enveloped XML-DSig signatures over
// Canonical XML 1.0, their check, and XML Schema validation. Digests and RSA
// come from the facade's crypto back end.

#include "fiscal/sefaz/dfesslxmlsign.h"

#include <libxml/tree.h>

#include <string>

namespace pdv {

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignLibXml2(TDFeSSL& dfeSSL) : TDFeSSLXmlSignClass(dfeSSL) {}

    std::string Assinar(const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                        const std::string& signatureNode, const std::string& selectionNamespaces,
                        const std::string& idSignature, const std::string& idAttr,
                        const std::string& idSignatureValue) override;
    // The schema file is parsed once per run and kept for later calls.
    bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro) override;
    bool ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                           const std::string& signatureNode, const std::string& selectionNamespaces,
                           const std::string& idSignature, const std::string& idAttr) override;
    // The signature searched for is always the XML-DSig Signature.
    virtual void NomeNoAssinatura(std::string& nome, std::string& ns);

    bool LibXml2Iniciada() const { return libXml2Iniciada_; }

protected:
    const char* NomeClasse() const override { return "TDFeSSLXmlSignLibXml2"; }

private:
    void InicializarLibXml2();
    xmlNodePtr EncontrarNoAssinatura(xmlDocPtr doc, std::string nome, std::string ns,
                                     const std::string& elementoAssinado);
    std::string CanonizarElemento(xmlDocPtr doc, const std::string& nome);
    std::string CanonizarNo(xmlDocPtr doc, xmlNodePtr no);
    xmlNodePtr InserirModeloAssinatura(xmlDocPtr doc, const std::string& modelo, const std::string& docElement);

    bool libXml2Iniciada_ = false;
};

}  // namespace pdv
