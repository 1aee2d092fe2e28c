/*
 * Works as the fallback for signing back ends: signing, schema validation and signature checking
 * throw here until a derived class overrides them. The rest are helpers that search and cut XML as
 * plain text, without a parser, so they depend on tags being spelled exactly as searched for. One
 * puts a signature template into a document, one tidies signed text, and two read the declared
 * encoding and the signature algorithm. The only state is the reference to the facade, whose
 * SSLDgst decides the digest named in the template; the static helpers need no object.
 */
#include "fiscal/sefaz/dfesslxmlsign.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/strutils.h"

namespace pdv {

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
    // NomeClasse is virtual, so the message names the derived class that lacks the operation, not
    // this base.
    throw EVIRiDFeException::Create(std::string(NomeClasse()) + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string&) {
    throw EVIRiDFeException::Create(std::string("\"Validar\" não suportado em: ") + NomeClasse());
}

bool TDFeSSLXmlSignClass::ValidarAssinatura(const std::string&, std::string&, const std::string&, const std::string&,
                                            const std::string&, const std::string&, const std::string&) {
    throw EVIRiDFeException::Create(std::string("\"ValidarAssinatura\" não suportado em: ") + NomeClasse());
}

std::string TDFeSSLXmlSignClass::InserirModeloAssinatura(const std::string& conteudoXML, bool comX509,
                                                         const std::string& docElement, const std::string& idSignature,
                                                         const std::string& idAttr,
                                                         const std::string& idSignatureValue) {
    const std::string uri = ExtrairURIReferencia(conteudoXML, docElement, idAttr);
    const std::string fecha = "</" + docElement + ">";
    // The search runs from the end, so nested elements of the same name don't catch the template:
    // in "<a><a></a></a>" it goes before the second "</a>". docElement must carry its prefix if
    // the document writes one.
    const std::size_t p = conteudoXML.rfind(fecha);
    if (p == std::string::npos)
        throw EVIRiDFeException::Create("Não encontrei final do elemento: " + fecha);
    return conteudoXML.substr(0, p) +
           MontarModeloAssinatura(uri, comX509, idSignature, dfeSSL_.SSLDgst, idSignatureValue) + conteudoXML.substr(p);
}

std::string TDFeSSLXmlSignClass::AjustarXMLAssinado(const std::string& conteudoXML,
                                                    const std::string& certificadoBase64) {
    std::string xml = conteudoXML;
    // A declaration naming another encoding, or none, is cut off through its "?>"; a UTF-8 one
    // stays. Without a "?>" the text is left as it is.
    if (StartsWith(xml, "<?xml") && !DeclaraUtf8(xml)) {
        const std::size_t fim = xml.find("?>");
        if (fim != std::string::npos)
            xml.erase(0, fim + 2);
    }
    xml = ReplaceAll(ReplaceAll(xml, "\n", ""), "\r", "");
    std::size_t s = xml.rfind("<SignatureValue>");
    if (s == std::string::npos)
        return xml;
    if (!certificadoBase64.empty()) {
        // The replaced span runs from the first opening tag after the last SignatureValue to the
        // last closing tag in the text, so several certificates collapse into the one given. The
        // offsets 10 and 9 below are the lengths of "<X509Data>" and "<KeyInfo>", which keep the
        // opening tag. KeyInfo is used only when no X509Data pair is found.
        const std::size_t x1 = xml.find("<X509Data>", s);
        const std::size_t x2 = xml.rfind("</X509Data>");
        const std::size_t k1 = xml.find("<KeyInfo>", s);
        const std::size_t k2 = xml.rfind("</KeyInfo>");
        if (x1 != std::string::npos && x2 != std::string::npos && x2 > x1)
            xml = xml.substr(0, x1 + 10) + "<X509Certificate>" + certificadoBase64 + "</X509Certificate>" +
                  xml.substr(x2);
        else if (k1 != std::string::npos && k2 != std::string::npos && k2 > k1)
            xml = xml.substr(0, k1 + 9) + "<X509Data><X509Certificate>" + certificadoBase64 +
                  "</X509Certificate></X509Data>" + xml.substr(k2);
    } else {
        // Erasing from the first opening tag up to the last leaves the last certificate: A, B, C
        // becomes C. With a single certificate both positions are equal and nothing is erased.
        const std::size_t primeiro = xml.find("<X509Certificate>", s);
        const std::size_t ultimo = xml.rfind("<X509Certificate>");
        if (primeiro != std::string::npos && ultimo > primeiro)
            xml.erase(primeiro, ultimo - primeiro);
    }
    s = xml.rfind("<SignatureValue>");
    const std::size_t fim = xml.find("</KeyInfo>", s);
    if (fim != std::string::npos) {
        std::string meio = xml.substr(s, fim - s);
        std::erase(meio, ' ');
        xml = xml.substr(0, s) + meio + xml.substr(fim);
    }
    return xml;
}

bool TDFeSSLXmlSignClass::DeclaraUtf8(const std::string& xml) {
    // Text shorter than 50 characters is taken whole. DeclaracaoXMLUtf8 has 38, so it fits.
    const std::string inicio = LowerCase(xml.substr(0, 50));
    const std::size_t p = inicio.find("encoding");
    return p != std::string::npos && inicio.find("utf-8", p) != std::string::npos;
}

TSSLDgst TDFeSSLXmlSignClass::LerDigestAssinatura(const std::string& conteudoXML) {
    // Returns what follows "#" in the algorithm address, up to the closing double quote, in lower
    // case: "...xmldsig#rsa-sha1" gives "rsa-sha1". A match beyond the end of the SignatureMethod
    // tag belongs to another element and counts as not found.
    auto algoritmo = [&](const std::string& ns) -> std::string {
        const std::size_t metodo = conteudoXML.find("<SignatureMethod");
        if (metodo == std::string::npos)
            return {};
        const std::string prefixo = ns + "#";
        const std::size_t p = conteudoXML.find(prefixo, metodo);
        const std::size_t fimTag = conteudoXML.find('>', metodo);
        if (p == std::string::npos || p > fimTag)
            return {};
        const std::size_t fim = conteudoXML.find('"', p);
        return LowerCase(conteudoXML.substr(p + prefixo.size(), fim - p - prefixo.size()));
    };
    // Two namespaces are tried because XML-DSig names RSA with SHA-1 in the first and RSA with the
    // SHA-2 family in the second.
    std::string nome = algoritmo("http://www.w3.org/2000/09/xmldsig");
    if (nome.empty())
        nome = algoritmo("http://www.w3.org/2001/04/xmldsig-more");
    if (nome.empty())
        throw EVIRiDFeException::Create("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
    if (nome == "rsa-sha1")
        return dgstSHA1;
    if (nome == "rsa-sha256")
        return dgstSHA256;
    if (nome == "rsa-sha512")
        return dgstSHA512;
    throw EVIRiDFeException::Create("Digest Algorithm, \"" + nome + "\" não suportado");
}

}  // namespace pdv
