/*
 * Decides whether one signed XML element carries a valid signature of its own and says why not
 * when it fails. The steps run in a fixed order, each returning early with erro set: start xmlsec,
 * copy the element into a separate document, find the signed child and the Signature, register the
 * Id, compare the Reference, load the CA and verify. valida stays false until that last step.
 */
#include "simulators/sefaz/assinaturaxml.h"

#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <mutex>

namespace pdv::sim {

namespace {

const char* const kDSig = "http://www.w3.org/2000/09/xmldsig#";

// Failures are told by the result, not printed.
void Calado(const char*, int, const char*, const char*, const char*, int, const char*) {}

bool IniciarXmlSec() {
    static std::once_flag uma;
    static bool pronto = false;
    // Concurrent first callers wait here for a single start; a failed start is not tried again, so
    // later calls answer false too.
    std::call_once(uma, [] {
        pronto = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 &&
                 xmlSecCryptoInit() >= 0;
        // Set after the init calls so that it is the callback left in place.
        xmlSecErrorsSetCallback(Calado);
    });
    return pronto;
}

bool Nome(const xmlNode* n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST local);
}

xmlNodePtr Filho(xmlNodePtr pai, const char* local, const char* ns = nullptr) {
    // Looks at direct children alone; a null pai gives null, which lets the result of one lookup
    // be passed unchecked to the next.
    for (xmlNodePtr c = pai ? pai->children : nullptr; c; c = c->next)
        if (Nome(c, local) && (!ns || (c->ns && xmlStrEqual(c->ns->href, BAD_CAST ns))))
            return c;
    return nullptr;
}

std::string Atributo(xmlNodePtr n, const char* nome) {
    xmlChar* v = n ? xmlGetProp(n, BAD_CAST nome) : nullptr;
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

struct Liberar {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
    void operator()(xmlSecKeysMngr* m) const { xmlSecKeysMngrDestroy(m); }
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};

}  // namespace

VerificacaoAssinatura VerificarAssinaturaXml(const xmlNode* raiz, std::string_view elementoId,
                                             const std::string& arquivoCa) {
    VerificacaoAssinatura r;
    if (!IniciarXmlSec()) {
        r.erro = "xmlsec indisponivel";
        return r;
    }
    // The element alone in a document of its own, written out and read
    // again as the signer had it (its own name-space declarations), so that
    // no other signature or Id of the request can stand in for its own.
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, raiz->doc, const_cast<xmlNode*>(raiz), 0, 0);
    const std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    std::unique_ptr<xmlDoc, Liberar> doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "assinado.xml",
                                                       nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNodePtr copia = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!copia) {
        r.erro = "documento ilegivel";
        return r;
    }
    // A string_view need not end in a zero byte, which libxml2 expects of a name.
    const std::string nomeId(elementoId);
    xmlNodePtr assinado = Filho(copia, nomeId.c_str());
    xmlNodePtr assinatura = Filho(copia, "Signature", kDSig);
    if (!assinado || !assinatura) {
        r.erro = assinado ? "Signature ausente" : nomeId + " ausente";
        return r;
    }
    const std::string id = Atributo(assinado, "Id");
    // Without a DTD the parser takes Id for a plain attribute; xmlAddID enters it in the
    // document's ID table, through which a "#..." reference is resolved. It answers null when the
    // value cannot be registered, for instance because it is taken.
    xmlAttrPtr atributo = xmlHasProp(assinado, BAD_CAST "Id");
    if (id.empty() || !atributo || !xmlAddID(nullptr, doc.get(), BAD_CAST id.c_str(), atributo)) {
        r.erro = "Id de " + nomeId + " ausente";
        return r;
    }
    // One reference, to this element.
    xmlNodePtr info = Filho(assinatura, "SignedInfo", kDSig);
    xmlNodePtr referencia = Filho(info, "Reference", kDSig);
    if (!referencia || Atributo(referencia, "URI") != "#" + id) {
        r.erro = "Reference URI difere de #" + id;
        return r;
    }
    // Made anew at each call, so a replaced CA file counts from the next one. ctx is declared
    // after chaves and is therefore freed before it.
    std::unique_ptr<xmlSecKeysMngr, Liberar> chaves(xmlSecKeysMngrCreate());
    if (!chaves || xmlSecCryptoAppDefaultKeysMngrInit(chaves.get()) < 0 ||
        xmlSecCryptoAppKeysMngrCertLoad(chaves.get(), arquivoCa.c_str(), xmlSecKeyDataFormatPem,
                                        xmlSecKeyDataTypeTrusted) < 0) {
        r.erro = "CA nao carregada: " + arquivoCa;
        return r;
    }
    std::unique_ptr<xmlSecDSigCtx, Liberar> ctx(xmlSecDSigCtxCreate(chaves.get()));
    if (!ctx) {
        r.erro = "contexto xmlsec";
        return r;
    }
    // A negative result means the check could not be carried out; a digest or signature value that
    // differs shows in status instead.
    if (xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0) {
        r.erro = "assinatura nao verificada (certificado ou formato)";
        return r;
    }
    r.valida = ctx->status == xmlSecDSigStatusSucceeded;
    if (!r.valida)
        r.erro = "assinatura difere do calculado";
    return r;
}

}  // namespace pdv::sim
