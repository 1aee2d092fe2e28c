/*
 * Checks the signature of a document and reports, besides the verdict, the digest and the CNPJ
 * read from the signing certificate. The certificate's chain is judged first with OpenSSL, and
 * xmlsec verifies the signature itself after that, so an untrusted certificate ends the check
 * early. One process-wide lock covers the library's start, the cache of keys managers and the
 * whole of each verification. PrepararVerificacao does the slow start and fills that cache ahead
 * of the first request.
 */
#include "simulators/sefaz/assinaturaxmlsec.h"

#include "simulators/sefaz/leituraxml.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace pdv::sim {
namespace {

// The mutex lives inside a function so that it exists at its first use, whatever the order in
// which other static objects are built.
std::mutex& Trava() {
    static std::mutex m;
    return m;
}

void SemMensagens(const char*, int, const char*, const char*, const char*, int, const char*) {}

// libxmlsec1 with its OpenSSL engine, started once for the process and shut
// down at its end; its failures are answered, not printed.
void IniciarXmlsec() {
    // When the start throws, the static stays uninitialised and the next call tries again. The
    // exception passes through the public functions, so PrepararVerificacao throws in that case
    // instead of answering false.
    static const bool iniciado = [] {
        if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
            throw std::runtime_error("libxmlsec1 indisponivel");
        xmlSecErrorsSetCallback(SemMensagens);
        // Shut down in the reverse order of the start. The cached managers are static objects
        // built after this registration, so they are destroyed before the handler runs; that holds
        // because both callers run IniciarXmlsec before GerenciadorDaCa.
        std::atexit([] {
            xmlSecCryptoShutdown();
            xmlSecCryptoAppShutdown();
            xmlSecShutdown();
        });
        return true;
    }();
    (void)iniciado;
}

using Gerenciador = std::unique_ptr<xmlSecKeysMngr, void (*)(xmlSecKeysMngrPtr)>;

// A keys manager trusting the CA file.
Gerenciador NovoGerenciador(const std::string& caFile) {
    Gerenciador m(xmlSecKeysMngrCreate(), xmlSecKeysMngrDestroy);
    if (!m || xmlSecCryptoAppDefaultKeysMngrInit(m.get()) < 0 ||
        xmlSecCryptoAppKeysMngrCertLoad(m.get(), caFile.c_str(), xmlSecKeyDataFormatPem, xmlSecKeyDataTypeTrusted) < 0)
        return Gerenciador(nullptr, xmlSecKeysMngrDestroy);
    return m;
}

// Searches the whole subtree in document order, going down into each child before its next
// sibling, and compares local names without regard to name-space. A null no gives null.
const xmlNode* Achar(const xmlNode* no, const char* nome) {
    for (const xmlNode* f = no ? no->children : nullptr; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(f->name, BAD_CAST nome) == 0)
            return f;
        if (const xmlNode* r = Achar(f, nome))
            return r;
    }
    return nullptr;
}

std::string SoDigitos(const std::string& t) {
    std::string d;
    for (char c : t)
        if (std::isdigit(static_cast<unsigned char>(c)))
            d += c;
    return d;
}

std::string CnpjDoCertificado(X509* cert) {
    // ICP-Brasil: otherName 2.16.76.1.3.3 of the subject alternative name.
    std::string cnpj;
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    ASN1_OBJECT* oid = OBJ_txt2obj("2.16.76.1.3.3", 1);
    // Stops at the first matching otherName that yields digits; nomes is null when the certificate
    // has no such extension, and the common name is tried instead.
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes) && cnpj.empty(); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME || OBJ_cmp(g->d.otherName->type_id, oid) != 0)
            continue;
        const ASN1_TYPE* v = g->d.otherName->value;
        if (v->type == V_ASN1_OCTET_STRING || v->type == V_ASN1_UTF8STRING || v->type == V_ASN1_PRINTABLESTRING ||
            v->type == V_ASN1_IA5STRING) {
            const ASN1_STRING* s = v->value.asn1_string;
            cnpj = SoDigitos(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                         static_cast<std::size_t>(ASN1_STRING_length(s))));
        }
    }
    ASN1_OBJECT_free(oid);
    GENERAL_NAMES_free(nomes);
    if (!cnpj.empty())
        return cnpj;
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
    const std::string t = cn;
    // The last colon counts: "LOJA: CENTRO:12345678000199" gives 12345678000199. A name without a
    // colon gives an empty text.
    const std::size_t dois = t.rfind(':');
    return dois == std::string::npos ? std::string() : SoDigitos(t.substr(dois + 1));
}

// No intermediate certificates are handed to the check (the nullptr), so the chain has to be built
// from what caFile holds. Any step that fails, an unreadable file included, makes the answer
// false.
bool CadeiaConfiavel(X509* cert, const std::string& caFile) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    bool ok = store && ctx && X509_STORE_load_file(store, caFile.c_str()) == 1 &&
              X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1 && X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return ok;
}

// One keys manager per trusted CA, made on its first use (making one reads
// the system's whole certificate bundle besides the CA); Trava() held.
xmlSecKeysMngr* GerenciadorDaCa(const std::string& caFile) {
    static std::map<std::string, Gerenciador> gerenciadores;
    // The cache is keyed by the file's content, not its path: a CA replaced at the same path gets
    // a new manager, and two paths with equal content share one. The file is therefore read at
    // each call; an empty or unreadable one gives null.
    std::ifstream arquivoCa(caFile, std::ios::binary);
    const std::string textoCa((std::istreambuf_iterator<char>(arquivoCa)), std::istreambuf_iterator<char>());
    if (textoCa.empty())
        return nullptr;
    auto it = gerenciadores.find(textoCa);
    if (it == gerenciadores.end()) {
        Gerenciador novo = NovoGerenciador(caFile);
        if (!novo)
            return nullptr;
        it = gerenciadores.emplace(textoCa, std::move(novo)).first;
    }
    return it->second.get();
}

}  // namespace

std::string CnpjDoCertificadoPem(const std::string& pem) {
    // The BIO reads pem in place without copying it, so pem must outlive it, as it does here.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!cert)
        return {};
    std::string cnpj = CnpjDoCertificado(cert);
    X509_free(cert);
    return cnpj;
}

bool PrepararVerificacao(const std::string& caFile) {
    std::lock_guard<std::mutex> trava(Trava());
    IniciarXmlsec();
    return GerenciadorDaCa(caFile) != nullptr;
}

SefazAssinaturaVerificada VerificarAssinatura(const xmlNode* elemento, const std::string& caFile) {
    SefazAssinaturaVerificada r;
    std::lock_guard<std::mutex> trava(Trava());
    IniciarXmlsec();

    // The element written out and read again as a document of its own, so
    // that only the name-spaces it declares are in scope of what was signed.
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, elemento->doc, const_cast<xmlNode*>(elemento), 0, 0);
    const std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                            static_cast<std::size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "documento.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) {
        r.erro = "documento ilegivel";
        return r;
    }
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());

    const xmlNode* assinatura = Achar(raiz, "Signature");
    if (!assinatura) {
        r.erro = "sem assinatura";
        return r;
    }
    // Filled before the certificate is judged, so a caller has it even when the check ends early.
    r.digestValue = ConteudoXml(Achar(assinatura, "DigestValue"));

    std::string certificado;
    // The Base64 text may be broken into lines, and EVP_DecodeBlock does not take blanks within
    // it.
    for (char c : ConteudoXml(Achar(assinatura, "X509Certificate")))
        if (!std::isspace(static_cast<unsigned char>(c)))
            certificado += c;
    std::string der(certificado.size(), '\0');
    // Four characters give three bytes, so a buffer as long as the text is enough. The count
    // returned includes the zero bytes that stand for "=" padding; d2i_X509 stops at the length
    // the DER itself states, so they do no harm. Text that is not Base64 gives -1.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                  reinterpret_cast<const unsigned char*>(certificado.data()),
                                  static_cast<int>(certificado.size()));
    if (n > 0) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        X509* cert = d2i_X509(nullptr, &p, n);
        if (cert) {
            r.cnpjCertificado = CnpjDoCertificado(cert);
            r.certificadoConfiavel = CadeiaConfiavel(cert, caFile);
            X509_free(cert);
        }
    }
    if (!r.certificadoConfiavel) {
        r.erro = "certificado nao confiavel";
        return r;
    }

    xmlSecKeysMngr* mngr = GerenciadorDaCa(caFile);
    if (!mngr) {
        r.erro = "CA ilegivel";
        return r;
    }
    static const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
    // Registers the Id attributes as XML IDs, without which the Reference's "#..." URI would find
    // no element.
    xmlSecAddIDs(doc.get(), raiz, ids);
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(mngr);
    if (!ctx) {
        r.erro = "contexto xmlsec";
        return r;
    }
    // The call can succeed and still leave a failed status, so both are needed for a valid
    // signature.
    const int v = xmlSecDSigCtxVerify(ctx, const_cast<xmlNode*>(assinatura));
    r.assinaturaValida = v >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
    if (!r.assinaturaValida)
        r.erro = "assinatura invalida";
    xmlSecDSigCtxDestroy(ctx);
    return r;
}

}  // namespace pdv::sim
