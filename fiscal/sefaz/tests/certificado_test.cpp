/*
 * Checks how a digital certificate is loaded through the SSL facade and what is read from it:
 * holder, issuer, document number, serial, dates and thumbprint. Most tests get a facade from
 * NovoSSL over a PFX issued by the test PKI, change its settings, then load it either with
 * CarregarCertificado or through a getter such as CertCNPJ, which loads on demand. The URL tests
 * give the facade a canned HTTP reply and count the calls made. The closing tests cover name
 * parsing without a certificate, the choice of back ends and the OpenSSL error queue.
 */
#include "fiscal/codes/conversao.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dadoscertificado.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/opensslerro.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pkcs12err.h>
#include <openssl/x509err.h>
#include <openssl/sha.h>
#include <utime.h>

#include <ctime>
#include <string>

namespace pdv::sim {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in pdv::sim, the namespace
// the enum belongs to. Moved into the test namespace it would be ignored.
void PrintTo(TestPki::PfxForm forma, std::ostream* os) { *os << static_cast<int>(forma); }
}  // namespace pdv::sim

namespace pdv::testes {
namespace {

using Forma = sim::TestPki::PfxForm;

// Hashes with OpenSSL directly instead of through the facade, so the thumbprint check compares two
// separate results. The view is given an explicit length because a digest may contain zero bytes;
// 20 bytes become 40 hex digits.
std::string Sha1Hexa(const std::string& dados) {
    unsigned char h[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), h);
    return TextoParaHex(std::string_view(reinterpret_cast<const char*>(h), sizeof h));
}

// ASN.1 time text (GeneralizedTime) of now plus some days.
std::string DaquiA(int dias) {
    // The cast widens the day count before the multiplication; in 32-bit int the product would
    // overflow from 24856 days on.
    const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(dias) * 86400;
    std::tm tm{};
    // The text ends in Z, so the fields must be UTC; local time would shift the validity by the
    // zone's offset.
    gmtime_r(&t, &tm);
    char s[32];
    std::strftime(s, sizeof s, "%Y%m%d%H%M%SZ", &tm);
    return s;
}

class AbrirPfx : public ::testing::TestWithParam<Forma> {};

// CertCNPJ is asked first because it triggers the load; CertificadoLido only reports whether one
// has happened.
TEST_P(AbrirPfx, EachFormOpensWithTheStoresData) {
    auto ssl = NovoSSL(PfxLoja(GetParam()));
    EXPECT_EQ(ssl->CertCNPJ(), kCNPJ);
    EXPECT_TRUE(ssl->CertificadoLido());
    EXPECT_EQ(ssl->CertRazaoSocial(), kRazao);
    EXPECT_EQ(ssl->CertTipo(), tpcA1);
    EXPECT_NE(ssl->CertTitular().find("CN=" + kRazao + ":" + kCNPJ), std::string::npos);
    EXPECT_NE(ssl->CertEmissor().find("CN=PDV test CA"), std::string::npos);
    EXPECT_EQ(ssl->CertCertificadora(), "PDV test CA");
    std::string der;
    // An ASSERT, since hashing a failed decode would only add a misleading second failure. The
    // thumbprint is the SHA-1 of the certificate's DER bytes, the same bytes that are held in
    // base64.
    ASSERT_TRUE(Base64Decode(ssl->DadosCertificado().CertificadoBase64, der));
    EXPECT_EQ(ssl->DadosCertificado().ImpressaoDigital, Sha1Hexa(der));
    // From an hour ago to thirty days on, in local time.
    const double agora = DateTime::Now().ToDays();
    // The unit is days, so the tolerance of 0.01 is about 14 minutes. An error of one hour (about
    // 0.042) in the conversion to local time would therefore fail.
    EXPECT_NEAR(ssl->ObterDataVencimento().ToDays() - agora, 30.0, 0.01);
    EXPECT_NEAR(ssl->DadosCertificado().DataIniValidade.ToDays() - agora, -1.0 / 24, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Formas, AbrirPfx, ::testing::Values(Forma::Default, Forma::WithChain, Forma::Legacy),
                         [](const auto& info) {
                             // The last branch takes whatever is left: a fourth form added to the
                             // list without its own name would also be called Legado, and
                             // GoogleTest rejects duplicate names.
                             return info.param == Forma::Default     ? std::string("Padrao")
                                    : info.param == Forma::WithChain ? std::string("ComCadeia")
                                                                     : std::string("Legado");
                         });

// A wrong password reads as one Portuguese sentence; the crypto library's
// (English) error text goes to the log (fault: "...\nError: 2... -
// error:...:PKCS12 routines::mac verify failure" on the login page).
TEST(Certificado, WrongPasswordGivesOneSentenceAndTheLibrarysWordsToTheLog) {
    // The capture has to exist before the load, as the library's words are written while the load
    // fails. The exception is compared whole, but the log only up to "Error: ", because what
    // follows is OpenSSL's own wording.
    auto ssl = NovoSSL();
    ssl->SetSenha("errada");
    pdv::testing::LogCapture log;
    const std::string msg = MensagemDe([&] { ssl->CarregarCertificado(); });
    EXPECT_EQ(msg, "Erro ao ler informações do Certificado: provavelmente a senha está errada");
    EXPECT_NE(log.Text().find("Erro ao ler informações do Certificado: provavelmente a senha está errada - Error: "),
              std::string::npos)
        << log.Text();
    EXPECT_FALSE(ssl->CertificadoLido());
    // The right password afterwards opens it.
    ssl->SetSenha(kSenha);
    // A failed load leaves the PFX data in place, so a new password is enough and the source need
    // not be set again.
    EXPECT_EQ(ssl->CertCNPJ(), kCNPJ);
}

// Row by row: the first OID holds the CNPJ as it stands. The second holds eight digits (01121980)
// and then the 11 of the CPF, 12345678909, with the rest ignored. In the third row the number
// after the colon in the common name wins over the one in the alternative name.
TEST(Certificado, DocumentFromTheAlternativeNameAndFromTheName) {
    struct Caso {
        const char* cn;
        const char* oid;
        const char* valor;
        const char* esperado;
    } casos[] = {
        {"LOJA SEM CNPJ NO NOME", "2.16.76.1.3.3", "99888777000100", "99888777000100"},
        {"FULANO DE TAL", "2.16.76.1.3.1", "011219801234567890900000000000000000000000000000000", "12345678909"},
        {"FULANO DE TAL:52998224725", "2.16.76.1.3.1", "0112198012345678909", "52998224725"},
    };
    for (const Caso& c : casos) {
        sim::TestPki::A1Request r;
        r.commonName = c.cn;
        r.otherNameOid = c.oid;
        r.otherNameValue = c.valor;
        auto ssl = NovoSSL(Pki().MakeA1Pkcs12(r, kSenha, Forma::Default));
        EXPECT_EQ(ssl->CertCNPJ(), c.esperado) << c.cn;
    }
}

// The years 50 and 49 are the two sides of the UTCTime pivot: 50 and above belong to the 1900s,
// below that to the 2000s. Noon UTC less three hours gives the 9 expected at both ends.
TEST(Certificado, SerialAndTwoDigitYearsFollowRfc5280) {
    sim::TestPki::A1Request r;
    r.commonName = kRazao + ":" + kCNPJ;
    r.serialHex = "0A1B2C3D4E5F60";
    r.notBefore = "500601120000Z";  // UTCTime: 1950
    r.notAfter = "490601120000Z";  // UTCTime: 2049
    auto ssl = NovoSSL(Pki().MakeA1Pkcs12(r, kSenha, Forma::Default));
    // The leading zero must survive: the serial is written as two digits per byte, not as a
    // number.
    EXPECT_EQ(ssl->CertNumeroSerie(), "0A1B2C3D4E5F60");
    // UTC to local time (TZ=America/Sao_Paulo, -03:00 in June).
    const DateTime::Parts ini = ssl->DadosCertificado().DataIniValidade.ToParts();
    EXPECT_EQ(ini.year, 1950);
    EXPECT_EQ(ini.month, 6);
    EXPECT_EQ(ini.hour, 9);
    const DateTime::Parts fim = ssl->ObterDataVencimento().ToParts();
    EXPECT_EQ(fim.year, 2049);
    EXPECT_EQ(fim.hour, 9);
}

TEST(Certificado, SourcesAndTheirOrder) {
    auto ssl = NovoSSL();
    // File: read once, then held as data.
    const std::string arquivo = Pki().Folder() + "/loja.pfx";
    ASSERT_TRUE(WriteFileAtomic(arquivo, PfxLoja(), 0600));
    // Choosing a file drops the PFX data that NovoSSL had set, which the next line confirms.
    ssl->SetArquivoPFX(arquivo);
    EXPECT_TRUE(ssl->DadosPFX().empty());
    // The load moves the file's bytes into DadosPFX and clears the path. Deleting the file and
    // releasing the certificate then shows that a reload needs only the held bytes.
    ssl->CarregarCertificado();
    EXPECT_TRUE(ssl->ArquivoPFX().empty());
    EXPECT_EQ(ssl->DadosPFX(), PfxLoja());
    std::remove(arquivo.c_str());
    ssl->LiberarCertificado();
    EXPECT_EQ(ssl->CertCNPJ(), kCNPJ);

    // Settings that exclude each other.
    ssl->SetURLPFX("http://127.0.0.1/a.pfx");
    // URL and file may stand together, the file then being the local copy of the download. Data
    // excludes both, and a serial number excludes data.
    ssl->SetArquivoPFX("/tmp/a.pfx");
    EXPECT_EQ(ssl->URLPFX(), "http://127.0.0.1/a.pfx");
    ssl->SetDadosPFX(PfxLoja());
    EXPECT_TRUE(ssl->URLPFX().empty());
    EXPECT_TRUE(ssl->ArquivoPFX().empty());
    // Blanks are dropped and letters raised to upper case. The OpenSSL back end cannot look a
    // certificate up by serial, so the load below is refused.
    ssl->SetNumeroSerie(" 0a 1b ");
    EXPECT_EQ(ssl->NumeroSerie(), "0A1B");
    EXPECT_TRUE(ssl->DadosPFX().empty());
    EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }),
              "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL");
    // Clearing the serial leaves no source at all, as the data was dropped when the serial was
    // set.
    ssl->SetNumeroSerie("");
    EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    // The file was removed earlier in this test, so the path is well formed but leads nowhere.
    ssl->SetArquivoPFX(arquivo);
    EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }), "Arquivo: " + arquivo + " não encontrado");
}

// Setting an equal password must not cost a reload; a different one drops the certificate, so that
// the next load has to open the PFX with the new password.
TEST(Certificado, ChangingThePasswordReleasesTheCertificate) {
    auto ssl = NovoSSL();
    ssl->CarregarCertificado();
    ssl->SetSenha(kSenha);  // the same: nothing changes
    EXPECT_TRUE(ssl->CertificadoLido());
    EXPECT_EQ(ssl->Senha(), kSenha);
    ssl->SetSenha("outra");
    EXPECT_FALSE(ssl->CertificadoLido());
    EXPECT_EQ(ssl->Senha(), "outra");
}

TEST(Certificado, DocumentCnpjAgainstTheCertificate) {
    auto ssl = NovoSSL();
    // Only the first eight digits, the company's root, have to agree, and punctuation is ignored.
    EXPECT_NO_THROW(ssl->ValidarCNPJCertificado("11.222.333/0002-62"));  // another branch
    EXPECT_NO_THROW(ssl->ValidarCNPJCertificado("52998224725"));  // a CPF is not compared
    EXPECT_EQ(MensagemDe([&] { ssl->ValidarCNPJCertificado("99888777000100"); }),
              "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
    // The root matches here but the check digits are wrong (99 where 81 is right), so the number
    // itself is refused before any comparison. rfind with position 0 tests for a prefix.
    EXPECT_EQ(MensagemDe([&] { ssl->ValidarCNPJCertificado("11222333000199"); }).rfind("Erro CNPJ Documento: ", 0), 0u);
}

// 202 and 203 carry the same good PFX, so the status alone decides between them. An empty body and
// one that is no PFX give the same message.
TEST(CertificadoPorURL, StatusAndContentOfTheDownload) {
    const std::string url = "https://127.0.0.1:1/certificado.pfx";
    struct Caso {
        int status;
        std::string corpo, erro;
    } casos[] = {
        {202, PfxLoja(), ""},
        {203, PfxLoja(), "Http erro 203, baixando Certificado de " + url},
        {200, "", "Certificado obtido de " + url + " é inválido"},
        {200, "nada disso", "Certificado obtido de " + url + " é inválido"},
    };
    for (const Caso& c : casos) {
        // Started without data, so the URL is the only source.
        auto ssl = NovoSSL("");
        ssl->SetURLPFX(url);
        HttpFixo& http = Transporte(*ssl, c.status, c.corpo);
        if (c.erro.empty()) {
            EXPECT_EQ(ssl->CertCNPJ(), kCNPJ);
        } else {
            EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }), c.erro);
            EXPECT_FALSE(ssl->CertificadoLido());
        }
        // One request even on failure: a bad reply is not retried.
        EXPECT_EQ(http.chamadas, 1);
        // The request is made without a client certificate, the certificate being the very thing
        // fetched. The facade's flag must be true again afterwards, on the failing paths too.
        EXPECT_FALSE(http.comCertificado);
        EXPECT_TRUE(ssl->UseCertificateHTTP);
    }
}

// Two conditions must both hold before a copy is downloaded again: little validity left and a file
// not written today. The first three blocks change one at a time, and the last checks what a new
// download must match.
TEST(CertificadoPorURL, LocalCopyUsedUntilCloseToExpiry) {
    const std::string url = "https://127.0.0.1:1/certificado.pfx";
    const std::string arquivo = Pki().Folder() + "/cache/loja.pfx";
    ForceDirectories(ExtractFilePath(arquivo));
    sim::TestPki::A1Request r;
    r.commonName = kRazao + ":" + kCNPJ;
    r.notAfter = DaquiA(10);
    const std::string vencendo = Pki().MakeA1Pkcs12(r, kSenha, Forma::Default);
    // Sets the file's modification time two days back. Each write renews that time, so this has to
    // be called after the write.
    auto ontem = [&] {
        const utimbuf t{std::time(nullptr) - 2 * 86400, std::time(nullptr) - 2 * 86400};
        ::utime(arquivo.c_str(), &t);
    };

    {  // Thirty days left: no download.
        ASSERT_TRUE(WriteFileAtomic(arquivo, PfxLoja(), 0600));
        ontem();
        auto ssl = NovoSSL("");
        ssl->SetURLPFX(url);
        ssl->SetArquivoPFX(arquivo);
        // The canned reply differs from the copy and would be accepted, so only the call count
        // shows that it was not fetched.
        HttpFixo& http = Transporte(*ssl, 200, vencendo);
        ssl->CarregarCertificado();
        EXPECT_EQ(http.chamadas, 0);
    }
    {  // Ten days left, written today: kept.
        ASSERT_TRUE(WriteFileAtomic(arquivo, vencendo, 0600));
        auto ssl = NovoSSL("");
        ssl->SetURLPFX(url);
        ssl->SetArquivoPFX(arquivo);
        HttpFixo& http = Transporte(*ssl, 200, PfxLoja());
        ssl->CarregarCertificado();
        EXPECT_EQ(http.chamadas, 0);
    }
    {  // Ten days left, older file: downloaded and the copy replaced.
        // Uses the file left by the block above, so the order of these blocks matters.
        ontem();
        auto ssl = NovoSSL("");
        ssl->SetURLPFX(url);
        ssl->SetArquivoPFX(arquivo);
        HttpFixo& http = Transporte(*ssl, 200, PfxLoja());
        ssl->CarregarCertificado();
        EXPECT_EQ(http.chamadas, 1);
        EXPECT_EQ(Ler(arquivo), PfxLoja());
    }
    {  // A download of another company is refused; the copy stays.
        // The previous block replaced the copy with the thirty-day one, so the expiring one is put
        // back first.
        ASSERT_TRUE(WriteFileAtomic(arquivo, vencendo, 0600));
        ontem();
        sim::TestPki::A1Request outra;
        outra.commonName = "OUTRA EMPRESA:99888777000100";
        auto ssl = NovoSSL("");
        ssl->SetURLPFX(url);
        ssl->SetArquivoPFX(arquivo);
        // The CNPJ to match comes from the local copy. The check runs before the copy is
        // overwritten; otherwise another company's certificate would take its place.
        Transporte(*ssl, 200, Pki().MakeA1Pkcs12(outra, kSenha, Forma::Default));
        EXPECT_EQ(MensagemDe([&] { ssl->CarregarCertificado(); }),
                  "CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual");
        EXPECT_EQ(Ler(arquivo), vencendo);
    }
}

// The text after the colon is always cut from the name, but it becomes the document only if its
// check digits are right: 11222333000199 leaves the name clean and CNPJ empty. A CPF goes into the
// same field, and without a CN the O is not used instead.
TEST(DadosCertificado, NamesAndDocumentFromTheDistinguishedNames) {
    struct Caso {
        const char* titular;
        const char* razao;
        const char* cnpj;
    } casos[] = {
        {"C=BR, O=ICP-Brasil, CN=LOJA TESTE LTDA:11222333000181, OU=AR", "LOJA TESTE LTDA", "11222333000181"},
        {"C=BR, CN=SEM DOCUMENTO, OU=AR", "SEM DOCUMENTO", ""},
        {"C=BR, CN=PESSOA:52998224725", "PESSOA", "52998224725"},
        {"C=BR, CN=NUMERO RUIM:11222333000199", "NUMERO RUIM", ""},
        {"C=BR, O=SEM NOME COMUM", "", ""},
    };
    for (const Caso& c : casos) {
        TDadosCertificado d;
        d.SetTitular(c.titular);
        EXPECT_EQ(d.RazaoSocial, c.razao) << c.titular;
        EXPECT_EQ(d.CNPJ, c.cnpj) << c.titular;
    }
    TDadosCertificado d;
    // The issuer's short name loses its ending from RFB on; the second call shows that outer
    // blanks are trimmed and the earlier value replaced.
    d.SetEmissor("C=BR, O=ICP-Brasil, CN=AC SOLUTI Multipla RFB v5, OU=AC");
    EXPECT_EQ(d.Certificadora, "AC SOLUTI Multipla");
    d.SetEmissor("C=BR, CN= AC TESTE , O=X");
    EXPECT_EQ(d.Certificadora, "AC TESTE");
}

// With no library chosen the base classes answer, and they refuse. A refused choice must throw
// before anything is switched: cryOpenSSL is still in place and still hashes after the WinCrypt
// attempt.
TEST(Bibliotecas, RefusedChoicesKeepTheBackEnd) {
    TDFeSSL ssl;
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", dgstSHA1); }), "\"CalcHash\" não suportado em: TDFeSSLCryptClass");
    EXPECT_EQ(MensagemDe([&] { ssl.Assinar("<a/>", "a", ""); }), "TDFeSSLXmlSignClass.Assinar, não implementado");
    ssl.SetSSLCryptLib(cryOpenSSL);
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLCryptLib(cryWinCrypt); }),
              "Suporte a libWinCrypt disponível apenas em MSWINDOWS");
    EXPECT_EQ(ssl.SSLCryptLib(), cryOpenSSL);
    // The published SHA-1 test value for "abc", in upper case.
    EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLHttpLib(httpWinHttp); }),
              "Suporte a \"httpWinINet\" disponível apenas em MSWINDOWS");
    EXPECT_EQ(ssl.SSLHttpLib(), httpNone);
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLXmlSignLib(xsMsXml); }),
              "Suporte a \"xsMsXml\" disponível apenas em MSWINDOWS");
    EXPECT_NE(MensagemDe([&] { ssl.SetSSLXmlSignLib(xsXmlSec); }).find("xsXmlSec"), std::string::npos);
}

TEST(ErroOpenSSL, OneQueuedErrorPerCall) {
    // OpenSSL keeps its error queue per thread, so entries left by earlier tests have to go before
    // the empty case is checked.
    ERR_clear_error();
    EXPECT_EQ(OpenSSLErrorText().rfind("Error: 0 - ", 0), 0u);
    // Two errors are queued and must come out oldest first, one per call. The last call finds the
    // queue empty and reads as error 0 again.
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE);
    ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE);
    const std::string primeiro = OpenSSLErrorText();
    EXPECT_NE(primeiro.find("mac verify failure"), std::string::npos) << primeiro;
    const std::string segundo = OpenSSLErrorText();
    EXPECT_NE(segundo.find("cert already in hash table"), std::string::npos) << segundo;
    EXPECT_EQ(OpenSSLErrorText().rfind("Error: 0 - ", 0), 0u);
}

}  // namespace
}  // namespace pdv::testes
