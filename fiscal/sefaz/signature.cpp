/*
 * Writes a Signature element from values computed elsewhere and reads the same values back through
 * TLeitor; no digest or RSA step happens here. GeraAssinatura drives an Escritor, which appends to
 * one string and counts the depth, so Abre and Fecha calls must pair up, innermost first. The
 * digest named by the caller decides both algorithm identifiers.
 */
#include "fiscal/sefaz/signature.h"

#include <string>

namespace pdv {

namespace {

class Escritor {
public:
    explicit Escritor(bool identar) : identar_(identar) {}

    void Abre(std::string_view tag, std::string_view atributos = {}) {
        Linha();
        texto_.append("<").append(tag).append(atributos).append(">");
        ++nivel_;
    }
    void Fecha(std::string_view tag) {
        // The depth drops before the line starts, so a closing tag lines up with its opening tag.
        --nivel_;
        Linha();
        texto_.append("</").append(tag).append(">");
    }
    void Vazio(std::string_view tag, std::string_view algoritmo) {
        Linha();
        texto_.append("<").append(tag).append(" Algorithm=\"").append(algoritmo).append("\" />");
    }
    void Campo(std::string_view tag, std::string_view valor) {
        Linha();
        texto_.append("<").append(tag).append(">").append(valor).append("</").append(tag).append(">");
    }
    std::string Texto() && { return std::move(texto_); }

private:
    void Linha() {
        if (!identar_)
            return;
        // The first tag gets no break before it, so the text starts with the element itself.
        if (!texto_.empty())
            texto_.append("\r\n");
        // DigestMethod, for example, sits at level 3 and gets nine blanks.
        texto_.append(static_cast<std::size_t>(nivel_) * 3, ' ');
    }

    std::string texto_;
    bool identar_;
    int nivel_ = 0;
};

}  // namespace

std::string GeraAssinatura(const TValoresAssinatura& valores, bool identarXML) {
    const auto [metodoAssinatura, metodoDigest] = AlgoritmosAssinatura(valores.Dgst);
    Escritor e(identarXML);
    e.Abre("Signature", " xmlns=\"" + std::string(kNamespaceDSig) + "\"");
    e.Abre("SignedInfo");
    e.Vazio("CanonicalizationMethod", kAlgoritmoC14N);
    e.Vazio("SignatureMethod", metodoAssinatura);
    e.Abre("Reference", " URI=\"" + std::string(valores.URI) + "\"");
    e.Abre("Transforms");
    e.Vazio("Transform", kAlgoritmoEnveloped);
    e.Vazio("Transform", kAlgoritmoC14N);
    e.Fecha("Transforms");
    e.Vazio("DigestMethod", metodoDigest);
    e.Campo("DigestValue", valores.DigestValue);
    e.Fecha("Reference");
    e.Fecha("SignedInfo");
    e.Campo("SignatureValue", valores.SignatureValue);
    e.Abre("KeyInfo");
    e.Abre("X509Data");
    e.Campo("X509Certificate", valores.X509Certificate);
    e.Fecha("X509Data");
    e.Fecha("KeyInfo");
    e.Fecha("Signature");
    // Texto works on an rvalue and moves the buffer out, so this must be the last use of the
    // writer.
    return std::move(e).Texto();
}

bool LeAssinatura(TLeitor& leitor, int nivel, TSignature& assinatura) {
    if (leitor.ExtraiGrupo(nivel, "Signature").empty())
        return false;
    // The digest algorithm is not among the values read, so whoever writes the signature again has
    // to supply Dgst.
    assinatura.URI = leitor.LeAtributo("Reference URI=", "");
    assinatura.DigestValue = leitor.LeCampo(tcStr, "DigestValue").AsString();
    assinatura.SignatureValue = leitor.LeCampo(tcStr, "SignatureValue").AsString();
    assinatura.X509Certificate = leitor.LeCampo(tcStr, "X509Certificate").AsString();
    return true;
}

}  // namespace pdv
