#pragma once
// The XML-signing back end's base and its text-level helpers for signers.

#include "fiscal/codes/assinatura.h"

#include <string>

namespace pdv {

class TDFeSSL;

class TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignClass(TDFeSSL& dfeSSL) : dfeSSL_(dfeSSL) {}
    virtual ~TDFeSSLXmlSignClass() = default;
    TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
    TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

    virtual std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                                const std::string& infElement, const std::string& signatureNode,
                                const std::string& selectionNamespaces, const std::string& idSignature,
                                const std::string& idAttr, const std::string& idSignatureValue);
    virtual bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
    virtual bool ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                                   const std::string& signatureNode, const std::string& selectionNamespaces,
                                   const std::string& idSignature, const std::string& idAttr);

    // The template put before the last closing tag of docElement.
    std::string InserirModeloAssinatura(const std::string& conteudoXML, bool comX509, const std::string& docElement,
                                        const std::string& idSignature, const std::string& idAttr,
                                        const std::string& idSignatureValue);
    // Line breaks removed, the certificate element set to the given one (or
    // only the last kept), blanks removed from SignatureValue to KeyInfo.
    static std::string AjustarXMLAssinado(const std::string& conteudoXML, const std::string& certificadoBase64);
    // The digest named by the SignatureMethod algorithm.
    static TSSLDgst LerDigestAssinatura(const std::string& conteudoXML);
    // Whether the first 50 characters declare UTF-8 ("encoding" and, after
    // it, "utf-8", in any case).
    static bool DeclaraUtf8(const std::string& xml);
    // The declaration put in front of documents and envelopes.
    static constexpr const char* DeclaracaoXMLUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    TDFeSSL& DFeSSL() { return dfeSSL_; }

protected:
    virtual const char* NomeClasse() const { return "TDFeSSLXmlSignClass"; }

private:
    TDFeSSL& dfeSSL_;
};

}  // namespace pdv
