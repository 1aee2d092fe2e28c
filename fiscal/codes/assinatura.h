#pragma once
// The XML-DSig signature template that the signing back ends fill in, the
// identifier its reference points to, the technical-responsible hash
// (hashCSRT) and small XML text helpers of the fiscal documents.

#include "platform/datetime.h"
#include "platform/timezone.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace pdv {

// Digest of new signatures, as the signing configuration holds it.
enum TSSLDgst : std::uint8_t { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };

// Identifiers of XML-DSig and Canonical XML 1.0 used in the signatures.
inline constexpr std::string_view kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kAlgoritmoC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view kAlgoritmoEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// The signature and digest method identifiers of a digest: RSA-SHA256/
// SHA-256 for dgstSHA256, RSA-SHA512/SHA-512 for dgstSHA512, RSA-SHA1/SHA-1
// for every other.
struct TAlgoritmosAssinatura {
    std::string_view Assinatura, Digest;
};
TAlgoritmosAssinatura AlgoritmosAssinatura(TSSLDgst digest);

// True when the lower-cased text contains "<signature" (an element written
// with a namespace prefix such as ds: is not seen).
bool XmlContemAssinatura(std::string_view xml);

// The XML declaration at the very start of the text ("<?xml" to "?>"), or
// an empty text.
std::string ObtemDeclaracaoXML(std::string_view xml);
// The text without the XML declaration it starts with (after XML blanks);
// unchanged when it has none.
std::string RemoverDeclaracaoXML(const std::string& xml);

// The one-line Signature template: Canonical XML 1.0, the enveloped-signature
// transform, RSA-SHA256/SHA-256 for dgstSHA256, RSA-SHA512/SHA-512 for
// dgstSHA512 and RSA-SHA1/SHA-1 for every other digest; the Reference URI is
// "#" + uri, or empty; DigestValue, SignatureValue and (when comX509) the
// X509Certificate are left empty. The two attribute texts are written as
// given (empty, or beginning with a blank).
std::string MontarModeloAssinatura(std::string_view uri, bool comX509, std::string_view idSignature, TSSLDgst digest,
                                   std::string_view idSignatureValue);

// The double-quoted value of the identifier attribute (default "Id") after
// the first "<" + elementoDocumento (from the start when that is empty);
// empty when the element or the attribute is absent. Throws
// EVIRiDFeException when a quote is missing.
std::string ExtrairURIReferencia(std::string_view xml, std::string_view elementoDocumento, std::string_view atributoId);

// Base64 of SHA-1 over the CSRT followed by the access key (28 characters).
std::string CalcularHashCSRT(std::string_view csrt, std::string_view chave);
// Base64 of SHA-1 over the token followed by the Base64 of the content.
// Throw EVIRiDFeException for empty content, an empty or a missing file name.
std::string CalcularHashConteudo(std::istream& conteudo, std::string_view token);
std::string CalcularHashArquivo(const std::string& arquivo, std::string_view token);

// The element named tag as a standalone XML text: as it stands when it
// declares its own namespace, else its content wrapped in a start tag that
// declares the given namespace; the input's XML declaration goes in front.
// Empty when the element is absent.
std::string ExtrairGrupoComNamespace(std::string_view xml, std::string_view tag, std::string_view ns);

// The current date-time in the configured time zone: the local time when the
// setting detects the system's zone; otherwise the setting is copied into the
// process-wide one (where it stays) and the local time is moved from the
// system's offset to the offset GetUTC gives for the state.
DateTime DataHoraAtualNoFuso(const TTimeZoneConf& conf, std::string_view uf);

}  // namespace pdv
