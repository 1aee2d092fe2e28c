/*
 * Checks the digest, signature, public certificate and HMAC functions of TDFeSSL against known
 * values and against each other. Plain digests and HMAC need just the cryptographic library
 * chosen, so those tests use a bare TDFeSSL. Signing needs a private key, so those tests start
 * from NovoSSL with the store's certificate. Refused input shows up in two ways: some calls throw
 * with a fixed message, others return false.
 */
#include "fiscal/codes/conversao.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace pdv::testes {
namespace {

// Turns pairs of hexadecimal digits into raw bytes, "9001" into 0x90 0x01; a last digit without a
// partner is ignored.
std::string Bytes(const std::string& hexa) {
    std::string s;
    for (std::size_t i = 0; i + 1 < hexa.size(); i += 2)
        s += static_cast<char>(std::stoi(hexa.substr(i, 2), nullptr, 16));
    return s;
}

TEST(Hash, DigestsInTheThreeOutputs) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1, outHexa), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(ssl.CalcHash("abc", dgstSHA256, outBase64), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(ssl.CalcHash("abc", dgstMD5, outBinary), Bytes("900150983cd24fb0d6963f7d28e17f72"));
    // A list is hashed as its lines, each followed by a line feed, the last one included.
    EXPECT_EQ(ssl.CalcHash(std::vector<std::string>{"a", "b"}, dgstSHA1), ssl.CalcHash("a\nb\n", dgstSHA1));
    // Longer than one 32 KiB block.
    const std::string grande(100000, 'x');
    const std::string arquivo = Pki().Folder() + "/grande.bin";
    ASSERT_TRUE(WriteFileAtomic(arquivo, grande));
    // 100000 bytes are three full blocks of 32768 and a rest of 1696, so both the joining of
    // blocks and a partial last one are covered.
    EXPECT_EQ(ssl.CalcHashArquivo(arquivo, dgstSHA512), ssl.CalcHash(grande, dgstSHA512));

    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("", dgstSHA1); }), "Stream vazio");
    EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("abc", dgstSHA1, ""); }), "Hash vazio");
}

TEST(Hash, DigestMatchesOnlyWhenExactlyEqual) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    const std::string digest = ssl.CalcHash("abc", dgstSHA1, outBinary);
    EXPECT_TRUE(ssl.ValidarHash("abc", dgstSHA1, digest));
    // The right digest inside a longer text must fail, and so must its first 19 of 20 bytes: the
    // comparison covers length and content.
    EXPECT_FALSE(ssl.ValidarHash("abc", dgstSHA1, "x" + digest + "y"));
    EXPECT_FALSE(ssl.ValidarHash("abc", dgstSHA1, digest.substr(0, 19)));
    EXPECT_FALSE(ssl.ValidarHash("abd", dgstSHA1, digest));
}

TEST(Hash, SignatureMadeWithTheKeyCheckedWithTheCertificate) {
    auto ssl = NovoSSL();
    for (TSSLDgst dgst : {dgstSHA1, dgstSHA256, dgstSHA512}) {
        // The last argument asks for a signature with the private key instead of a plain digest.
        // Its size follows the key, 2048 / 8 = 256 bytes, whatever the digest.
        const std::string assinatura = ssl->CalcHash("conteudo", dgst, outBinary, true);
        EXPECT_EQ(assinatura.size(), 256u);  // RSA-2048
        EXPECT_TRUE(ssl->ValidarHash("conteudo", dgst, assinatura, true));
        EXPECT_FALSE(ssl->ValidarHash("conteudO", dgst, assinatura, true));
        EXPECT_TRUE(
            ssl->ValidarHashComCertificado("conteudo", dgst, assinatura, ssl->DadosCertificado().CertificadoBase64));
    }
    // A certificate of another key does not accept it.
    sim::TestPki::A1Request r;
    // Same holder name and CNPJ as the store, so the key is what sets the two certificates apart.
    r.commonName = kRazao + ":" + kCNPJ;
    auto outro = NovoSSL(Pki().MakeA1Pkcs12(r, kSenha, sim::TestPki::PfxForm::Default));
    outro->CarregarCertificado();
    const std::string assinatura = ssl->CalcHash("conteudo", dgstSHA1, outBinary, true);
    EXPECT_FALSE(
        ssl->ValidarHashComCertificado("conteudo", dgstSHA1, assinatura, outro->DadosCertificado().CertificadoBase64));
    EXPECT_FALSE(ssl->ValidarHashComCertificado("conteudo", dgstSHA1, assinatura, "nao e base64 de um certificado"));
    // Checking against other certificates, even unreadable ones, must leave the object's own
    // certificate loaded.
    EXPECT_TRUE(ssl->CertificadoLido());
}

TEST(Hash, PublicCertificateReplacesTheLoadedOne) {
    auto ssl = NovoSSL();
    ssl->CarregarCertificado();
    const std::string cert = ssl->DadosCertificado().CertificadoBase64;
    // An empty text returns false and also drops the certificate loaded before, which is why its
    // Base64 was copied first.
    EXPECT_FALSE(ssl->CarregarCertificadoPublico(""));
    EXPECT_FALSE(ssl->CertificadoLido());
    EXPECT_TRUE(ssl->CarregarCertificadoPublico(cert));
    EXPECT_EQ(ssl->DadosCertificado().CNPJ, kCNPJ);
    // Valid Base64, but the three bytes it decodes to are no certificate.
    EXPECT_FALSE(ssl->CarregarCertificadoPublico("AAAA"));
}

// RFC 2202 and RFC 4231, test case 1 (20-byte key 0x0b, "Hi There"), and
// RFC 4231 test case 6 (a 131-byte key, longer than SHA-512's block).
TEST(Hash, HmacUsesEachDigestsBlock) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    // 20 bytes are shorter than the blocks of all three digests (64 bytes for SHA-1 and SHA-256,
    // 128 for SHA-512), so HMAC pads the key with zeros. Padding SHA-512 to 64 would give a
    // different result.
    const std::string chave(20, '\x0b');
    EXPECT_EQ(TextoParaHex(ssl.CalcHMAC("Hi There", chave, dgstSHA1)), "B617318655057264E28BC0B6FB378C8EF146BE00");
    EXPECT_EQ(TextoParaHex(ssl.CalcHMAC("Hi There", chave, dgstSHA256)),
              "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7");
    EXPECT_EQ(TextoParaHex(ssl.CalcHMAC("Hi There", chave, dgstSHA512)),
              "87AA7CDEA5EF619D4FF0B4241A1D6CB02379F4E2CE4EC2787AD0B30545E17CDEDAA833B7D6B8A702038B274EAEA3F4E4BE9D914E"
              "EB61F1702E696C203A126854");
    // At 131 bytes the key exceeds the 128-byte block, so it is replaced by its own digest before
    // padding.
    EXPECT_EQ(TextoParaHex(ssl.CalcHMAC("Test Using Larger Than Block-Size Key - Hash Key First",
                                        std::string(131, '\xaa'), dgstSHA512)),
              "80B24263C7C1A3EBB71493C1DD7BE8B49B46D1F41B4AEEC1121B013783F8F3526B56D037E05F2598BD0FD2215D6A1E5295E64F73"
              "F63F0AEC8B915A985D786598");
}

}  // namespace
}  // namespace pdv::testes
