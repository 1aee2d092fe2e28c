/*
 * Checks the helpers that build and detect XML signatures, compute salted SHA-1 hashes, cut a
 * group out of an XML text and move the clock to a configured time zone. Where a second route to
 * the expected value exists, the tests use it: Template assembles the signature skeleton
 * separately, and the openssl command line recomputes the hashes. The time zone test changes state
 * shared by the whole process (TZ, the DateTime clock and TimeZoneConfGlobal), so it has to put
 * that state back before it ends.
 */
#include "fiscal/codes/assinatura.h"

#include "fiscal/codes/dfeexception.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace pdv {
namespace {

// Joins the skeleton without any line break or indentation, because the tests compare it byte by
// byte. sigAttr and valorAttr land directly after an element name or attribute, so they must bring
// their own leading space; uri must already carry its "#"; x509 is a complete X509Data element or
// empty.
std::string Template(const std::string& sigAttr, const std::string& metodoAssinatura, const std::string& uri,
                     const std::string& metodoDigest, const std::string& valorAttr, const std::string& x509) {
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" + sigAttr +
           "><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
           "<SignatureMethod Algorithm=\"" +
           metodoAssinatura +
           "\" />"
           "<Reference URI=\"" +
           uri +
           "\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
           "</Transforms><DigestMethod Algorithm=\"" +
           metodoDigest +
           "\" />"
           "<DigestValue></DigestValue></Reference></SignedInfo>"
           "<SignatureValue" +
           valorAttr + "></SignatureValue><KeyInfo>" + x509 + "</KeyInfo></Signature>";
}

const std::string kX509 = "<X509Data><X509Certificate></X509Certificate></X509Data>";
const std::string kId = "NFe35240511222333000181650010000000011000000427";

// The six digests in the loop, MD2 and MD5 among them, share one expected text: each declares
// rsa-sha1 and sha1. Only the SHA-256 and SHA-512 cases below change the algorithm names.
TEST(ModeloAssinaturaTest, ByteExactForEachDigestFamily) {
    const std::string sha1 = Template("", "http://www.w3.org/2000/09/xmldsig#rsa-sha1", "#" + kId,
                                      "http://www.w3.org/2000/09/xmldsig#sha1", "", kX509);
    for (TSSLDgst d : {dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1})
        EXPECT_EQ(MontarModeloAssinatura(kId, true, "", d, ""), sha1) << int(d);

    EXPECT_EQ(MontarModeloAssinatura(kId, true, "", dgstSHA256, ""),
              Template("", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "#" + kId,
                       "http://www.w3.org/2001/04/xmlenc#sha256", "", kX509));
    // An empty id must give URI="" without a "#", and passing false must leave KeyInfo empty.
    EXPECT_EQ(MontarModeloAssinatura("", false, " Id=\"Assinatura1\"", dgstSHA512, " Id=\"Valor1\""),
              Template(" Id=\"Assinatura1\"", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", "",
                       "http://www.w3.org/2001/04/xmlenc#sha512", " Id=\"Valor1\"", ""));
}

TEST(XmlAssinaturaTest, SignaturePresence) {
    EXPECT_TRUE(XmlContemAssinatura("<NFe><SIGNATURE xmlns=\"x\"/></NFe>"));
    EXPECT_TRUE(XmlContemAssinatura("<NFe><Signature/></NFe>"));
    // Case is ignored, but the name has to follow the angle bracket directly, so a namespace
    // prefix hides the signature.
    EXPECT_FALSE(XmlContemAssinatura("<NFe><ds:Signature/></NFe>"));
    EXPECT_FALSE(XmlContemAssinatura(""));
}

TEST(XmlAssinaturaTest, ReferenceUri) {
    const std::string xml = "<NFe><infNFe versao=\"4.00\" Id=\"" + kId + "\"><ide/></infNFe></NFe>";
    EXPECT_EQ(ExtrairURIReferencia(xml, "infNFe", "Id"), kId);
    // An empty attribute name gives the same result as "Id".
    EXPECT_EQ(ExtrairURIReferencia(xml, "infNFe", ""), kId);
    EXPECT_EQ(ExtrairURIReferencia(xml, "", "versao"), "4.00");
    // An absent element or attribute yields an empty string. Exceptions are for an attribute that
    // was found but lacks a quote, as in the table below.
    EXPECT_EQ(ExtrairURIReferencia(xml, "infEvento", "Id"), "");
    EXPECT_EQ(ExtrairURIReferencia("<infNFe versao=\"4.00\">", "infNFe", "Id"), "");
    // A single-quoted value is not seen: the next double quotes delimit the result.
    EXPECT_EQ(ExtrairURIReferencia("<a Id='x'><b c=\"y\"/></a>", "a", "Id"), "y");

    struct Erro {
        const char* xml;
        const char* mensagem;
    };
    const Erro erros[] = {
        {"<infNFe Id=NFe1>", "Não encontrei inicio do URI: aspas inicial"},
        {"<infNFe Id=\"NFe1>", "Não encontrei inicio do URI: aspas final"},
    };
    for (const Erro& e : erros) {
        try {
            ExtrairURIReferencia(e.xml, "infNFe", "Id");
            ADD_FAILURE() << e.xml;
        } catch (const EVIRiDFeException& ex) {
            EXPECT_STREQ(ex.what(), e.mensagem);
        }
    }
}

// SHA-1 by the openssl command line, in Base64.
std::string Sha1PelaLinhaDeComando(const std::string& dados) {
    // The process id in the name keeps test binaries running in parallel from overwriting each
    // other's input.
    const std::string arquivo = TempDirectory() + "pdv_hash_" + std::to_string(::getpid()) + ".bin";
    // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that returns a
    // value, and going on also lets the file be removed.
    EXPECT_TRUE(WriteFileAtomic(arquivo, dados));
    ProcessResult r = RunProcess("openssl", {"dgst", "-sha1", "-binary", arquivo}, 60000);
    std::remove(arquivo.c_str());
    EXPECT_TRUE(r.started && r.exitCode == 0) << r.error;
    return Base64Encode(r.output);
}

TEST(HashCSRTTest, MatchesTheOpensslCommandLine) {
    const std::string csrt = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
    const std::string chave = "41180678393592000146558900000006041028190697";
    const std::string hash = CalcularHashCSRT(csrt, chave);
    // SHA-1 gives 20 bytes: six groups of three make 24 characters, and the two bytes left make
    // three more plus one "=", 28 in all.
    EXPECT_EQ(hash.size(), 28u);
    EXPECT_EQ(hash.back(), '=');
    EXPECT_EQ(hash, Sha1PelaLinhaDeComando(csrt + chave));
    EXPECT_EQ(hash, "aWv6LeEM4X6u4+qBI2OYZ8grigw=");  // the value the technical note publishes

    // The length is explicit because the content holds a NUL that would end a plain literal: 5 + 1
    // + 1 + 6 + 6 = 19 bytes.
    const std::string conteudo = std::string("<xml>\0\xff bytes</xml>", 19);
    std::istringstream fluxo(conteudo);
    fluxo.get();  // the hash reads from the start whatever the position
    EXPECT_EQ(CalcularHashConteudo(fluxo, "TOKEN"), Sha1PelaLinhaDeComando("TOKEN" + Base64Encode(conteudo)));

    // Needs a name other than the one in Sha1PelaLinhaDeComando, which writes and deletes its own
    // file during the comparison below.
    const std::string arquivo = TempDirectory() + "pdv_hash_arquivo_" + std::to_string(::getpid()) + ".xml";
    ASSERT_TRUE(WriteFileAtomic(arquivo, conteudo));
    EXPECT_EQ(CalcularHashArquivo(arquivo, "TOKEN"), Sha1PelaLinhaDeComando("TOKEN" + Base64Encode(conteudo)));
    std::remove(arquivo.c_str());
}

TEST(HashCSRTTest, MissingContentIsRefused) {
    std::istringstream vazio;
    // Pairs a call with the exact message it must raise; the first lambda holds vazio by
    // reference, so the stream is declared before the table.
    struct Caso {
        std::function<void()> chamada;
        std::string mensagem;
    };
    const Caso casos[] = {
        {[&] { CalcularHashConteudo(vazio, "T"); }, "Dados não especificados"},
        {[] { CalcularHashArquivo("", "T"); }, "Path Arquivo não especificados"},
        {[] { CalcularHashArquivo("/nao/existe.xml", "T"); }, "Arquivo:  /nao/existe.xmlnão encontrado"},
    };
    for (const Caso& c : casos) {
        try {
            c.chamada();
            ADD_FAILURE() << c.mensagem;
        } catch (const EVIRiDFeException& e) {
            EXPECT_EQ(e.what(), c.mensagem);
        }
    }
}

TEST(GrupoComNamespaceTest, KeepsOrAddsTheNamespace) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // An xmlns already on the group wins over the argument: ns1 stays and ns2 is ignored.
    EXPECT_EQ(ExtrairGrupoComNamespace(decl + "<a><NFe xmlns=\"ns1\"><x/></NFe></a>", "NFe", "ns2"),
              decl + "<NFe xmlns=\"ns1\"><x/></NFe>");
    // The prefixed lower-case tag is found, then rewritten with the requested spelling, no prefix
    // and the given namespace.
    EXPECT_EQ(ExtrairGrupoComNamespace(decl + "<a><ns:nfe><x/></ns:nfe></a>", "NFe", "ns2"),
              decl + "<NFe xmlns=\"ns2\"><x/></NFe>");
    // Other attributes, here versao, are dropped when the namespace is added, and no declaration
    // is invented if the input has none.
    EXPECT_EQ(ExtrairGrupoComNamespace("<a><NFe versao=\"1\">1</NFe></a>", "NFe", "ns2"), "<NFe xmlns=\"ns2\">1</NFe>");
    EXPECT_EQ(ExtrairGrupoComNamespace(decl + "<a><b/></a>", "NFe", "ns2"), "");
}

// Sets TZ for one test and puts the launcher's zone back.
class ZonaDoSistema {
public:
    explicit ZonaDoSistema(const char* tz) {
        setenv("TZ", tz, 1);
        // The C library works from its own copy of the zone data, so a new TZ is applied
        // explicitly here.
        tzset();
    }
    // Sets a fixed zone rather than a remembered one, so when the Tokyo object nested in the test
    // below ends, Sao Paulo is in force again.
    ~ZonaDoSistema() {
        setenv("TZ", "America/Sao_Paulo", 1);
        tzset();
    }
};

TEST(DataHoraAtualNoFusoTest, MovesLocalTimeToTheConfiguredZone) {
    ZonaDoSistema saoPaulo("America/Sao_Paulo");
    const DateTime agora = *DateTime::Encode(2024, 3, 5, 12, 0, 0);
    DateTime::SetClockForTesting([&] { return agora; });
    TTimeZoneConf conf;
    EXPECT_EQ(DataHoraAtualNoFuso(conf, "AM"), agora);

    conf.SetModoDeteccao(tzPCN);
    // Noon in Sao Paulo (UTC-3) is 15:00 UTC, which is 11:00 in AM at UTC-4; with the manual
    // +05:30 below it becomes 20:30.
    EXPECT_EQ(DataHoraAtualNoFuso(conf, "AM"), *DateTime::Encode(2024, 3, 5, 11, 0, 0));
    EXPECT_EQ(TimeZoneConfGlobal().ModoDeteccao(), tzPCN);  // the process-wide setting follows
    conf.SetModoDeteccao(tzManual);
    conf.SetTimeZoneStr("+05:30");
    EXPECT_EQ(DataHoraAtualNoFuso(conf, "SP"), *DateTime::Encode(2024, 3, 5, 20, 30, 0));
    {
        ZonaDoSistema tokyo("Asia/Tokyo");  // local noon is 03:00 UTC
        conf.SetTimeZoneStr("-03:00");
        EXPECT_EQ(DataHoraAtualNoFuso(conf, "SP"), *DateTime::Encode(2024, 3, 5, 0, 0, 0));
    }
    // The calls above changed the global mode, and the clock lambda refers to the local agora, so
    // both are reset before this scope ends.
    TimeZoneConfGlobal().SetModoDeteccao(tzSistema);
    DateTime::SetClockForTesting(nullptr);
}

}  // namespace
}  // namespace pdv
