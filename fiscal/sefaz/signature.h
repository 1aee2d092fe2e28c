#pragma once
// The Signature element of the national layout written from a signature's
// values, to put an existing signature back into a regenerated document.

#include "fiscal/codes/assinatura.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/nfew.h"

#include <string>
#include <string_view>

namespace pdv {

// The values of one XML-DSig signature as a document holds them.
struct TValoresAssinatura {
    std::string_view URI;  // "#" + the signed element's Id
    std::string_view DigestValue;
    std::string_view SignatureValue;
    std::string_view X509Certificate;
    // The digest the values were made with: the algorithm identifiers
    // written are those of this digest (RSA-SHA1/SHA-1 unless SHA-256 or
    // SHA-512), so a re-written document names the algorithm really used.
    TSSLDgst Dgst = dgstSHA1;
};

// The Signature element. Values are written raw (Base64 is never escaped or
// trimmed) and in full, whatever their length; empty values give an opening
// and a closing tag. Without identarXML the element is one line; with it,
// each element stands on its own line, three blanks deeper per level.
std::string GeraAssinatura(const TValoresAssinatura& valores, bool identarXML = false);

// The writer of the Signature element that the NF-e writer calls
// (TNFeW::GeradorAssinatura) to put a document's signature back.
class TGeradorAssinaturaDSig : public TGeradorAssinatura {
public:
    // The digest the document was signed with (the facade's SSLDgst).
    TSSLDgst Dgst = dgstSHA1;

    std::string GeraAssinatura(const TSignature& assinatura, bool identarXML) override {
        return ::pdv::GeraAssinatura(
            {assinatura.URI, assinatura.DigestValue, assinatura.SignatureValue, assinatura.X509Certificate, Dgst},
            identarXML);
    }
};

// The values of the Signature group found at that level of the reader
// (inside the group of the level above); false, nothing read, when absent.
bool LeAssinatura(TLeitor& leitor, int nivel, TSignature& assinatura);

}  // namespace pdv
