#pragma once

// The benchmarks' in-process reference signer: libxmlsec1 (OpenSSL back
// end) with the key and its certificate loaded from the PFX once, then per
// document the parse, the Id registered, the enveloped signature of the
// template and the text written out.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstdlib>
#include <string>

namespace pdv::bench {

class AssinadorXmlsec {
public:
    // What Assina gives: the whole document with its declaration, or the
    // root element's text alone.
    enum class Saida { Documento, Raiz };

    // iniciaBiblioteca: this object starts libxmlsec1 and shuts it down at
    // its end. Without it, something else in the process has started the
    // library (started a second time it would lose what the first start
    // registered).
    AssinadorXmlsec(const std::string& pfx, const std::string& senha, bool iniciaBiblioteca)
        : iniciou_(iniciaBiblioteca) {
        if (iniciou_) {
            xmlInitParser();
            if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
                std::abort();
        }
        chave_ = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(pfx.data()),
                                              static_cast<xmlSecSize>(pfx.size()), xmlSecKeyDataFormatPkcs12,
                                              senha.c_str(), nullptr, nullptr);
        if (!chave_)
            std::abort();
    }
    ~AssinadorXmlsec() {
        xmlSecKeyDestroy(chave_);
        if (iniciou_) {
            xmlSecCryptoShutdown();
            xmlSecCryptoAppShutdown();
            xmlSecShutdown();
        }
    }
    AssinadorXmlsec(const AssinadorXmlsec&) = delete;
    AssinadorXmlsec& operator=(const AssinadorXmlsec&) = delete;

    // The document signed; empty when it does not parse or sign.
    std::string Assina(const std::string& texto, Saida saida) {
        xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, 0);
        if (!doc)
            return {};
        std::string assinado;
        xmlNodePtr raiz = xmlDocGetRootElement(doc);
        static const xmlChar* kIds[] = {BAD_CAST "Id", nullptr};
        xmlSecAddIDs(doc, raiz, kIds);
        xmlNodePtr assinatura = xmlSecFindNode(raiz, xmlSecNodeSignature, xmlSecDSigNs);
        xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
        if (assinatura && ctx) {
            ctx->signKey = xmlSecKeyDuplicate(chave_);
            if (ctx->signKey && xmlSecDSigCtxSign(ctx, assinatura) == 0) {
                if (saida == Saida::Documento) {
                    xmlChar* buf = nullptr;
                    int n = 0;
                    xmlDocDumpMemoryEnc(doc, &buf, &n, "UTF-8");
                    assinado.assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
                    xmlFree(buf);
                } else {
                    xmlBufferPtr buf = xmlBufferCreate();
                    xmlNodeDump(buf, doc, raiz, 0, 0);
                    assinado.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                                    static_cast<std::size_t>(xmlBufferLength(buf)));
                    xmlBufferFree(buf);
                }
            }
        }
        if (ctx)
            xmlSecDSigCtxDestroy(ctx);
        xmlFreeDoc(doc);
        return assinado;
    }

private:
    bool iniciou_;
    xmlSecKeyPtr chave_ = nullptr;
};

}  // namespace pdv::bench
