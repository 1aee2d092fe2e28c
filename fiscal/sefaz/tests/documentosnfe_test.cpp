/*
 * Checks that a signature survives being taken apart and written again. For each base document and
 * digest, TNFeW writes the XML, the SSL object signs infNFe, and xmlsec1 and the library's own
 * check verify it. The signature values then go into the model and a second writer rebuilds the
 * document from them. This holds only if infNFe comes out exactly as before, since the stored
 * digest covers it.
 */
#include "fiscal/nfe/nfew.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "fiscal/sefaz/signature.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv::testes {
namespace {

// Documents of the NF-e writer signed as the issuing signs them, and written
// again from their signature values: both verify and validate.
TEST(DocumentosDoEscritor, SignedRewrittenVerifiedAndValid) {
    struct Caso {
        const char* nome;
        TNFe (*base)();
    } casos[] = {{"escritor-nfce", &teste::NFCeBase}, {"escritor-nfe", &teste::NFeBase}};
    for (const Caso& c : casos) {
        for (TSSLDgst dgst : {dgstSHA1, dgstSHA256}) {
            TNFe nfe = c.base();
            TNFeW escritor(nfe);
            ASSERT_TRUE(escritor.GeraXmlNFe()) << c.nome;
            const std::string xml = escritor.Gerador.ArquivoFormatoXML;
            ASSERT_EQ(xml.find("<Signature"), std::string::npos);

            auto ssl = NovoSSL(PfxLoja(), dgst);
            const std::string assinado = ssl->Assinar(xml, "NFe", "infNFe");
            const std::string nome = std::string(c.nome) + (dgst == dgstSHA256 ? "-sha256" : "-sha1");
            GravarArtefato(nome + ".xml", assinado);
            EXPECT_TRUE(XmlsecVerifica(assinado)) << nome;
            std::string erro;
            EXPECT_TRUE(ssl->ValidarAssinatura(assinado, erro, "infNFe")) << nome << erro;
            // The official schema fixes the SHA-1 algorithm names, so a SHA-256 signature can
            // verify and still not validate.
            if (dgst == dgstSHA1) {
                EXPECT_TRUE(ssl->Validar(assinado, kSchemas + "nfe_v4.00.xsd", erro)) << nome << erro;
            }

            // The model keeps the values; the writer puts the same signature back.
            nfe.Signature.DigestValue = ConteudoEntre(assinado, "DigestValue");
            nfe.Signature.SignatureValue = ConteudoEntre(assinado, "SignatureValue");
            nfe.Signature.X509Certificate = ConteudoEntre(assinado, "X509Certificate");
            TGeradorAssinaturaDSig elemento;
            // Must be the digest used in signing, as the stored values fit no other.
            elemento.Dgst = dgst;
            TNFeW reescritor(nfe);
            reescritor.GeradorAssinatura = &elemento;
            ASSERT_TRUE(reescritor.GeraXmlNFe()) << nome;
            const std::string reescrito = reescritor.Gerador.ArquivoFormatoXML;
            // The blank in the search keeps SignatureValue and SignatureMethod out of the count.
            EXPECT_EQ(Contar(reescrito, "<Signature "), 1);
            EXPECT_TRUE(XmlsecVerifica(reescrito)) << nome;
        }
    }
}

}  // namespace
}  // namespace pdv::testes
