/*
 * Tests signing, checking and rebuilding of XML signatures over NF-e, NFC-e and event documents. A
 * typical test gets an ssl object from NovoSSL, signs a stored document with Assinar and has the
 * result judged twice: by the component's own ValidarAssinatura and by the XmlsecVerifica helper,
 * so that a mistake shared by signing and checking still shows. Other tests alter signed text,
 * feed in broken documents or compare exact error messages. The last group covers GeraAssinatura,
 * which must write an element that verifies when put back into the unsigned document.
 */
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/signature.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv::testes {
namespace {

// One signing case: the stored document, the digest, the form of the PFX and a name. The name
// serves both as the artefact's file name and, without its hyphens, as the suffix of the test
// name.
struct CasoAssinatura {
    const char* documento;
    TSSLDgst dgst;
    sim::TestPki::PfxForm forma;
    const char* nome;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const CasoAssinatura& c, std::ostream* os) { *os << c.nome; }

class AssinarDocumento : public ::testing::TestWithParam<CasoAssinatura> {};

TEST_P(AssinarDocumento, VerifiedByXmlsecValidAndCheckedBack) {
    const CasoAssinatura c = GetParam();
    auto ssl = NovoSSL(PfxLoja(c.forma), c.dgst);
    const std::string original = Documento(c.documento);
    const std::string assinado = ssl->Assinar(original, "NFe", "infNFe");
    // Called ahead of the checks, so that a fatal one cannot skip it.
    GravarArtefato(std::string(c.nome) + ".xml", assinado);

    // The caller's declaration, no line breaks, one signature after
    // infNFeSupl (when there is one) closing the NFe element.
    EXPECT_EQ(assinado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
    // The blank after the name matters: it keeps SignatureMethod and SignatureValue out of the
    // count.
    EXPECT_EQ(Contar(assinado, "<Signature "), 1);
    EXPECT_NE(assinado.find("</Signature></NFe>"), std::string::npos);
    if (original.find("<infNFeSupl>") != std::string::npos) {
        EXPECT_NE(assinado.find("</infNFeSupl><Signature"), std::string::npos);
    }
    // Only the signer's certificate, also when the PFX carries the chain.
    EXPECT_EQ(Contar(assinado, "<X509Certificate>"), 1);
    EXPECT_EQ(ConteudoEntre(assinado, "X509Certificate"), ssl->DadosCertificado().CertificadoBase64);
    const bool sha256 = c.dgst == dgstSHA256;
    // The two identifiers live under different bases: RSA-SHA256 belongs to xmldsig-more, RSA-SHA1
    // to the original xmldsig name-space. Searching with the base included catches a wrong pairing
    // of the two.
    EXPECT_NE(assinado.find(sha256 ? "xmldsig-more#rsa-sha256" : "xmldsig#rsa-sha1"), std::string::npos);
    std::string digest;
    ASSERT_TRUE(Base64Decode(ConteudoEntre(assinado, "DigestValue"), digest));
    // Decoded, a SHA-256 digest has 32 bytes and a SHA-1 digest 20, so a digest made with the
    // wrong algorithm fails here even if the identifier looks right.
    EXPECT_EQ(digest.size(), sha256 ? 32u : 20u);

    EXPECT_TRUE(XmlsecVerifica(assinado));
    std::string erro;
    EXPECT_TRUE(ssl->ValidarAssinatura(assinado, erro, "infNFe")) << erro;
    if (!sha256) {
        // The national signature schema admits RSA-SHA1 only.
        EXPECT_TRUE(ssl->Validar(assinado, kSchemas + "nfe_v4.00.xsd", erro)) << erro;
    }
}

// Both documents run with both digests; the PFX with the chain and the legacy PFX run once each,
// with the NFC-e and SHA-1.
INSTANTIATE_TEST_SUITE_P(
    Documentos, AssinarDocumento,
    ::testing::Values(CasoAssinatura{"nfce.xml", dgstSHA1, sim::TestPki::PfxForm::Default, "nfce-sha1"},
                      CasoAssinatura{"nfce.xml", dgstSHA256, sim::TestPki::PfxForm::Default, "nfce-sha256"},
                      CasoAssinatura{"nfce.xml", dgstSHA1, sim::TestPki::PfxForm::WithChain, "nfce-cadeia"},
                      CasoAssinatura{"nfce.xml", dgstSHA1, sim::TestPki::PfxForm::Legacy, "nfce-legado"},
                      CasoAssinatura{"nfe.xml", dgstSHA1, sim::TestPki::PfxForm::Default, "nfe-sha1"},
                      CasoAssinatura{"nfe.xml", dgstSHA256, sim::TestPki::PfxForm::Default, "nfe-sha256"}),
    [](const auto& info) {
        std::string n = info.param.nome;
        // GoogleTest takes only letters, digits and underscores in these names, so "nfce-sha1"
        // becomes "nfcesha1". Names must stay distinct once the hyphens are gone.
        std::erase(n, '-');
        return n;
    });

// Two kinds of damage are told apart: changed content fails the digest comparison and gives a
// message, while a changed SignatureValue leaves the digest right and fails the RSA check.
TEST(AssinarXml, OneChangedByteIsRefused) {
    auto ssl = NovoSSL();
    const std::string assinado = ssl->Assinar(Documento("nfce.xml"), "NFe", "infNFe");

    std::string alterado = assinado;
    const std::size_t p = alterado.find("<vNF>150.00</vNF>");
    ASSERT_NE(p, std::string::npos);
    // The opening tag takes five characters, so p + 5 is the first digit and 150.00 becomes 950.00
    // with the length unchanged.
    alterado[p + 5] = '9';
    std::string erro;
    EXPECT_FALSE(ssl->ValidarAssinatura(alterado, erro, "infNFe"));
    EXPECT_EQ(erro, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
    EXPECT_FALSE(XmlsecVerifica(alterado));

    alterado = assinado;
    // The opening tag has 16 characters, so an offset of 20 hits the fifth character of the Base64
    // value. Swapping between A and B guarantees a real change that is still valid Base64.
    const std::size_t s = alterado.find("<SignatureValue>") + 20;
    alterado[s] = alterado[s] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ssl->ValidarAssinatura(alterado, erro, "infNFe"));
    // No message goes with a failed RSA check. As erro still held the digest message from the call
    // above, this also shows that ValidarAssinatura empties it.
    EXPECT_EQ(erro, "");
    EXPECT_FALSE(XmlsecVerifica(alterado));
}

// The check accepts what xmlsec1 signs, and refuses it once changed.
TEST(AssinarXml, CheckAcceptsXmlsecSignatures) {
    const std::string original = Documento("nfce.xml");
    std::string modelo = original;
    // The template goes in before the last closing NFe tag, the same place where Assinar puts its
    // signature; xmlsec1 then fills in the digest, the signature value and the certificate.
    modelo.insert(modelo.rfind("</NFe>"),
                  MontarModeloAssinatura(ExtrairURIReferencia(original, "NFe", "Id"), true, "", dgstSHA1, ""));
    const std::string pfx = Pki().Folder() + "/xmlsec.pfx", entrada = Pki().Folder() + "/modelo.xml",
                      saida = Pki().Folder() + "/xmlsec-assinado.xml";
    // The PFX holds the private key, so the file is readable by its owner alone.
    ASSERT_TRUE(WriteFileAtomic(pfx, PfxLoja(), 0600));
    ASSERT_TRUE(WriteFileAtomic(entrada, modelo));
    // Without a DTD, xmlsec1 does not know that Id is an identifier. The id-attr option declares
    // it for infNFe in the NF-e name-space; otherwise the reference to the element could not be
    // resolved.
    const ProcessResult r =
        RunProcess("xmlsec1", {"--sign", "--pkcs12", pfx, "--pwd", kSenha, "--id-attr:Id",
                               "http://www.portalfiscal.inf.br/nfe:infNFe", "--output", saida, entrada});
    ASSERT_EQ(r.exitCode, 0);
    const std::string assinado = Ler(saida);
    auto ssl = NovoSSL();
    std::string erro;
    EXPECT_TRUE(ssl->ValidarAssinatura(assinado, erro, "infNFe")) << erro;
    // The replaced text must occur inside infNFe. Were it missing from the stored document,
    // ReplaceAll would change nothing, the check would succeed and this expectation would fail.
    EXPECT_FALSE(ssl->ValidarAssinatura(ReplaceAll(assinado, "CAIXA 1", "CAIXA 2"), erro, "infNFe"));
    EXPECT_EQ(erro, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");
}

// Checking a signature works with the certificate inside the document, which must not displace the
// one loaded for signing. Signing a second document and reading the CNPJ afterwards prove that the
// loaded one is still in use.
TEST(AssinarXml, CheckingKeepsTheSigningCertificateLoaded) {
    auto ssl = NovoSSL();
    const std::string assinado = ssl->Assinar(Documento("nfce.xml"), "NFe", "infNFe");
    std::string erro;
    ASSERT_TRUE(ssl->ValidarAssinatura(assinado, erro, "infNFe"));
    EXPECT_TRUE(ssl->CertificadoLido());
    const std::string segundo = ssl->Assinar(Documento("nfe.xml"), "NFe", "infNFe");
    EXPECT_TRUE(XmlsecVerifica(segundo));
    EXPECT_EQ(ssl->CertCNPJ(), kCNPJ);
}

TEST(AssinarXml, DeclarationKeptByteForByteOrLeftOut) {
    auto ssl = NovoSSL();
    // The standard declaration is exactly 38 characters long, so this leaves the document from its
    // NFe element on. The stored file must therefore start with that declaration and have no break
    // after it.
    const std::string corpo = Documento("nfce.xml").substr(38);
    // Single quotes, lower case and standalone are details that a serialiser writing its own
    // declaration would lose.
    const std::string declaracao = "<?xml version='1.0' encoding='utf-8' standalone='yes'?>";
    const std::string comPropria = ssl->Assinar(declaracao + corpo, "NFe", "infNFe");
    // With a start position of 0, rfind can match only at the front, so a result of 0 means
    // "starts with". The root tag in the searched text also shows that nothing was put between
    // declaration and root.
    EXPECT_EQ(comPropria.rfind(declaracao + "<NFe", 0), 0u);
    EXPECT_TRUE(XmlsecVerifica(comPropria));

    const std::string semDeclaracao = ssl->Assinar(corpo, "NFe", "infNFe");
    EXPECT_EQ(semDeclaracao.rfind("<NFe", 0), 0u);
    EXPECT_TRUE(XmlsecVerifica(semDeclaracao));
}

TEST(AssinarXml, LineBreaksGoBeforeTheDigest) {
    auto ssl = NovoSSL();
    // An indented document, and a line break written as a character
    // reference inside signed text.
    std::string xml = ReplaceAll(Documento("nfce.xml"), "><", ">\r\n  <");
    // A parser turns this reference into a real line feed inside the text, so removing breaks from
    // the raw document alone would not catch it.
    xml = ReplaceAll(xml, "OPERADOR 1;CAIXA 1", "OPERADOR 1&#10;CAIXA 1");
    const std::string assinado = ssl->Assinar(xml, "NFe", "infNFe");
    EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
    // Had the breaks been removed after the digest was taken, the digest would cover text that is
    // no longer in the document, and this check and the next would fail.
    EXPECT_TRUE(XmlsecVerifica(assinado));
    std::string erro;
    EXPECT_TRUE(ssl->ValidarAssinatura(assinado, erro, "infNFe")) << erro;
}

// Signed elements deep in the document and namespaces declared above them
// but not used: each signature covers what a verifier canonicalises.
TEST(AssinarXml, EventsAndInheritedNamespaces) {
    auto ssl = NovoSSL();
    const std::string chave = "35261211222333000181650010000012341123456787";
    // The Id joins "ID", the event type 110111, the 44-digit key and the sequence 01, so it has to
    // agree with tpEvento, chNFe and nSeqEvento below. The unused prefix x is declared on
    // envEvento, two levels above the signed element: inclusive canonicalisation writes inherited
    // declarations on the top element of the signed part, so the digest must count it in.
    const std::string evento =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "xmlns:x=\"urn:exemplo\" versao=\"1.00\"><idLote>1</idLote><evento versao=\"1.00\"><infEvento Id=\"ID110111" +
        chave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
        "</chNFe><dhEvento>2026-12-14T10:20:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
        "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
        "<nProt>135260000000001</nProt><xJust>Cancelamento de teste do PDV</xJust></detEvento></infEvento></evento>"
        "</envEvento>";
    const std::string assinado = ssl->Assinar(evento, "evento", "infEvento");
    EXPECT_NE(assinado.find("</infEvento><Signature "), std::string::npos);
    // The signature closes the evento element that was asked for, not the root of the document.
    EXPECT_NE(assinado.find("</Signature></evento></envEvento>"), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(assinado, "infEvento"));
    std::string erro;
    EXPECT_TRUE(ssl->ValidarAssinatura(assinado, erro, "infEvento")) << erro;
    GravarArtefato("evento.xml", assinado);

    // The same question with the unused prefix declared on the direct parent of the signed
    // element.
    const std::string nfce = ReplaceAll(Documento("nfce.xml"), "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">",
                                        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" xmlns:x=\"urn:exemplo\">");
    EXPECT_TRUE(XmlsecVerifica(ssl->Assinar(nfce, "NFe", "infNFe")));
}

TEST(AssinarXml, SigningAgainReplacesTheSignature) {
    auto ssl = NovoSSL();
    const std::string uma = ssl->Assinar(Documento("nfe.xml"), "NFe", "infNFe");
    // The digest is changed on the same object between two calls, so Assinar has to use the value
    // current at signing time. Finding rsa-sha256 below shows that the surviving signature is the
    // second one.
    ssl->SSLDgst = dgstSHA256;
    const std::string duas = ssl->Assinar(uma, "NFe", "infNFe");
    EXPECT_EQ(Contar(duas, "<Signature "), 1);
    EXPECT_NE(duas.find("rsa-sha256"), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(duas));
}

TEST(AssinarXml, WithoutIdTheWholeDocumentIsSigned) {
    auto ssl = NovoSSL();
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lote xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
        "<item>1</item><item>2</item></lote>";
    // With empty names the reference URI is empty, which in XML-DSig means the whole document. The
    // enveloped-signature transform then takes the Signature element itself out of what is
    // digested.
    const std::string assinado = ssl->Assinar(xml, "", "");
    EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
    EXPECT_NE(assinado.find("</Signature></lote>"), std::string::npos);
    std::string erro;
    EXPECT_TRUE(ssl->ValidarAssinatura(assinado, erro, "")) << erro;
    EXPECT_TRUE(XmlsecVerifica(assinado));
    std::string alterado = ReplaceAll(assinado, "<item>2</item>", "<item>3</item>");
    EXPECT_FALSE(ssl->ValidarAssinatura(alterado, erro, ""));
}

TEST(AssinarXml, WhatTheHookLeavesIsSigned) {
    auto ssl = NovoSSL();
    // The hook receives the document by reference before the digest is taken, so its edit ends up
    // under the signature. The checks inside it would pass unnoticed if it were not called; the
    // search for OPERADOR 2 below covers that.
    ssl->AntesDeAssinar = [](std::string& xml, const std::string& doc, const std::string& inf, const std::string&,
                             const std::string&, const std::string&) {
        EXPECT_EQ(doc, "NFe");
        EXPECT_EQ(inf, "infNFe");
        xml = ReplaceAll(xml, "OPERADOR 1", "OPERADOR 2");
    };
    const std::string assinado = ssl->Assinar(Documento("nfce.xml"), "NFe", "infNFe");
    EXPECT_NE(assinado.find("OPERADOR 2"), std::string::npos);
    EXPECT_EQ(Contar(assinado, "<Signature "), 1);
    EXPECT_TRUE(XmlsecVerifica(assinado));
}

TEST(AssinarXml, NoDtdNoExternalEntity) {
    auto ssl = NovoSSL();
    const std::string segredo = Pki().Folder() + "/segredo.txt";
    ASSERT_TRUE(WriteFileAtomic(segredo, "CONTEUDO-SECRETO"));
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE NFe [<!ENTITY e SYSTEM \"file://" +
                            segredo +
                            "\">]><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                            "<infNFe Id=\"NFe1\"><x>&e;</x></infNFe></NFe>";
    // Either outcome is accepted, a refusal or a signed document, provided the content of the
    // external file does not show up in the result.
    try {
        const std::string assinado = ssl->Assinar(xml, "NFe", "infNFe");
        EXPECT_EQ(assinado.find("CONTEUDO-SECRETO"), std::string::npos);
    } catch (const EVIRiDFeException&) {
        // Refusing the document is as good.
    }
    std::string erro;
    // The result is ignored on purpose: what counts is that the message does not quote the file's
    // content either.
    ssl->Validar(xml, kSchemas + "nfe_v4.00.xsd", erro);
    EXPECT_EQ(erro.find("CONTEUDO-SECRETO"), std::string::npos);
}

TEST(AssinarXml, FailuresNameTheStep) {
    auto ssl = NovoSSL();
    try {
        ssl->Assinar("<NFe><infNFe Id=\"NFe1\">", "NFe", "infNFe");
        // Reached only if Assinar accepted the unclosed document; without it, a missing exception
        // would pass silently.
        FAIL();
    } catch (const EVIRiDFeException& e) {
        // Only the beginning is compared; the detail after the arrow is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ", 0), 0u)
            << e.what();
    }
    // The inner handler compares the message and throws again, so that the outer macro can still
    // confirm that an exception of this type came out.
    EXPECT_THROW(
        {
            try {
                ssl->Assinar("<NFe><outro Id=\"NFe1\"/></NFe>", "NFe", "infNFe");
            } catch (const EVIRiDFeException& e) {
                EXPECT_STREQ(e.what(), "Erro: Falha ao localizar o nó de Assinatura");
                throw;
            }
        },
        EVIRiDFeException);
    std::string erro;
    // For a missing signature, ValidarAssinatura returns false and puts the text in erro, where
    // Assinar throws an exception with the same text.
    EXPECT_FALSE(ssl->ValidarAssinatura(Documento("nfce.xml"), erro, "infNFe"));
    EXPECT_EQ(erro, "Erro: Falha ao localizar o nó de Assinatura");
}

// The element rebuilt from a signed document's values puts the same
// signature back: the document verifies again.
TEST(ElementoAssinatura, RebuiltFromValuesStillVerifies) {
    for (TSSLDgst dgst : {dgstSHA1, dgstSHA256}) {
        auto ssl = NovoSSL(PfxLoja(), dgst);
        const std::string original = Documento("nfce.xml");
        const std::string assinado = ssl->Assinar(original, "NFe", "infNFe");
        // TValoresAssinatura holds views, so this string and the three after it must outlive the
        // GeraAssinatura call.
        const std::string uri = "#" + ExtrairURIReferencia(assinado, "NFe", "Id");
        const std::string digest = ConteudoEntre(assinado, "DigestValue");
        const std::string valor = ConteudoEntre(assinado, "SignatureValue");
        const std::string cert = ConteudoEntre(assinado, "X509Certificate");
        ASSERT_GT(cert.size(), 999u);  // a real certificate is no error
        // The digest has to be passed along with the values: left at its SHA-1 default, the
        // element would name the wrong algorithms for the SHA-256 round.
        const std::string elemento = GeraAssinatura({uri, digest, valor, cert, dgst});
        std::string refeito = original;
        // The element goes into the unsigned original, so verification succeeds only if the
        // rebuilt SignedInfo canonicalises to the very bytes that were signed.
        refeito.insert(refeito.rfind("</NFe>"), elemento);
        EXPECT_TRUE(XmlsecVerifica(refeito)) << dgst;
        EXPECT_NE(elemento.find(dgst == dgstSHA256 ? "#rsa-sha256" : "#rsa-sha1"), std::string::npos);
    }
}

TEST(ElementoAssinatura, EmptyValuesAndIndentation) {
    const std::string vazio = GeraAssinatura({});
    EXPECT_EQ(vazio,
              "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
              "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
              "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
              "<Reference URI=\"\"><Transforms>"
              "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
              "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
              "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
              "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
              "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");
    // Raw values: Base64 is not escaped or trimmed.
    const std::string cru = GeraAssinatura({"#NFe1", "a+b/c=", " x&y ", "Z"});
    EXPECT_NE(cru.find("<DigestValue>a+b/c=</DigestValue><"), std::string::npos);
    EXPECT_NE(cru.find("<SignatureValue> x&y </SignatureValue>"), std::string::npos);
    // Indented, every element on its own line and back at the margin.
    const std::string identado = GeraAssinatura({"#NFe1", "d", "s", "c"}, true);
    // Indentation may add nothing but white space. Blanks are removed from both sides because the
    // one-line form has its own, between tag names and attributes.
    EXPECT_EQ(ReplaceAll(ReplaceAll(identado, "\r\n", ""), " ", ""),
              ReplaceAll(GeraAssinatura({"#NFe1", "d", "s", "c"}), " ", ""));
    // SignedInfo is at level 1 and gets three blanks; the closing Signature tag is back at level 0
    // with none.
    EXPECT_NE(identado.find("\r\n   <SignedInfo>"), std::string::npos);
    EXPECT_NE(identado.find("\r\n</Signature>"), std::string::npos);
}

}  // namespace
}  // namespace pdv::testes
