/*
 * Opens a PKCS#12 container or a bare public certificate with libcrypto, keeps the key and
 * certificate it yields, and uses them to digest, sign and check signatures. Each load replaces
 * the pair held before and ends in LerDadosCertificado, which copies the certificate's names,
 * numbers and validity into the record read through DadosCertificado. Hashing runs through
 * Digerir, which feeds a stream into a digest context and hands it back unfinished, so that the
 * caller closes it as a plain digest, a signature or a check. Signing loads the configured
 * certificate on demand when no private key is held, and checking a signature does so when no
 * certificate is.
 */
#include "fiscal/sefaz/dfeopenssl.h"

#include "fiscal/codes/conversao.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/opensslerro.h"
#include "fiscal/sefaz/senhaprotegida.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/strutils.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <vector>

namespace pdv {

namespace {

// A failure of the crypto library: the operator reads the back end's own
// text; the library's (English) error text goes to the log.
[[noreturn]] void FalhaOpenSSL(const std::string& texto) {
    // OpenSSLErrorText needs the errors the failed call left behind, so callers come here before
    // any ERR_clear_error.
    GravaLog(texto + " - " + OpenSSLErrorText());
    throw EVIRiDFeException::Create(texto);
}

// Read size for Digerir: a file of any length is hashed with this much buffer.
constexpr std::size_t kBloco = 32768;

// Deleters for the two handle types, so that the early returns and exceptions below free them.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Drains the BIO in pieces. BIO_read gives zero or a negative number once nothing is left, and
// both end the loop.
std::string LerBio(BIO* bio) {
    std::string s;
    char bloco[1024];
    int lidos;
    while ((lidos = BIO_read(bio, bloco, sizeof bloco)) > 0)
        s.append(bloco, static_cast<std::size_t>(lidos));
    return s;
}

// A distinguished name on one line, its parts joined by a comma and a space, and converted to
// UTF-8 whatever string type the certificate used. Empty when the name cannot be printed.
std::string NomeX509(const X509_NAME* nome) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC | ASN1_STRFLGS_UTF8_CONVERT) < 0)
        return {};
    return LerBio(bio.get());
}

// An ASN.1 time (UTC) as local time; UTCTime years follow RFC 5280 (50-99
// are 19xx, 00-49 20xx), whatever today's century. 0 when missing or bad.
DateTime DataLocal(const ASN1_TIME* tempo) {
    std::tm tm{};
    if (!tempo || ASN1_TIME_to_tm(tempo, &tm) != 1)
        return DateTime();
    // timegm takes the fields as UTC; mktime would take them as local time and shift the validity
    // by the zone's offset.
    const std::time_t segundos = ::timegm(&tm);
    return DateTime::FromUnixLocal(segundos);
}

// The bytes counted by the length byte at em (empty when they overrun).
std::string LerTamanhoEBytes(const std::string& bytes, std::size_t em) {
    // Both bounds are tested before reading. With the bytes 3, a, b, c and em 0 the result is
    // "abc"; with a first byte of 5 the end would be 1 + 5 = 6, past the size of 4, and the result
    // is empty.
    if (em >= bytes.size())
        return {};
    const std::size_t n = static_cast<unsigned char>(bytes[em]);
    ++em;
    if (em + n > bytes.size())
        return {};
    return bytes.substr(em, n);
}

// The text after marker in the first extension that holds it: one length
// byte and that many bytes, opened once more when they are an OCTET STRING.
std::string TextoAposMarcador(X509* cert, const std::string& marcador) {
    for (int i = 0;; ++i) {
        // The extension belongs to the certificate and is not freed here; a null one means the
        // index has passed the last, which ends the search.
        X509_EXTENSION* ext = X509_get_ext(cert, i);
        if (!ext)
            return {};
        const ASN1_OCTET_STRING* dados = X509_EXTENSION_get_data(ext);
        const std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dados)),
                                static_cast<std::size_t>(ASN1_STRING_length(dados)));
        const std::size_t p = bytes.find(marcador);
        if (p == std::string::npos)
            continue;
        // With the bytes 16, 4, 14 and then 14 characters after the marker, the first call returns
        // 16 bytes. Their first byte is 4, the OCTET STRING tag, so the second call starts at
        // index 1, reads the length 14 and returns the 14 characters.
        const std::string texto = LerTamanhoEBytes(bytes, p + marcador.size());
        if (!texto.empty() && texto[0] == 4)
            return LerTamanhoEBytes(texto, 1);
        return texto;
    }
}

// Digest of the stream in blocks; the stream is read from its start.
MdCtxPtr Digerir(std::istream& dados, const char* nome) {
    // The digest is looked up by name, so an algorithm the library does not offer ends in an
    // exception instead of a null pointer further on.
    const EVP_MD* md = EVP_get_digestbyname(nome);
    if (!md)
        FalhaOpenSSL(std::string("Erro ao carregar Digest: ") + nome);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit(ctx.get(), md) != 1)
        FalhaOpenSSL(std::string("Erro ao carregar Digest: ") + nome);
    // A stream that was read to its end still carries its end and failure flags, and seekg would
    // fail on it without this clear.
    dados.clear();
    dados.seekg(0, std::ios::beg);
    std::vector<char> bloco(kBloco);
    // The last short read sets the failure flag but gcount still tells how much arrived, so the
    // block is hashed before the loop ends. 40000 bytes go in as 32768 and 7232; exactly 65536
    // take two full blocks, and a third read of nothing leaves by the break.
    while (dados) {
        dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        const std::streamsize lidos = dados.gcount();
        if (lidos < 1)
            break;
        EVP_DigestUpdate(ctx.get(), bloco.data(), static_cast<std::size_t>(lidos));
    }
    return ctx;
}

// Decodes a DER certificate from base64. The caller owns the result and must free it with
// X509_free; null when the text is empty, is not base64 or holds no certificate.
X509* X509DeBase64(const std::string& certificadoBase64) {
    std::string der;
    if (!Base64Decode(certificadoBase64, der) || der.empty())
        return nullptr;
    // d2i_X509 moves the pointer it is given, hence a separate variable instead of the string's
    // own data.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// Closes the digest in ctx as a signature check with the certificate's public key. The context is
// used up by this, so each check needs a new one from Digerir.
bool VerificarComCertificado(EVP_MD_CTX* ctx, X509* cert, const std::string& assinatura) {
    EVP_PKEY* chave = X509_get_pubkey(cert);
    if (!chave)
        return false;
    const int r = EVP_VerifyFinal(ctx, reinterpret_cast<const unsigned char*>(assinatura.data()),
                                  static_cast<unsigned int>(assinatura.size()), chave);
    EVP_PKEY_free(chave);
    // A signature that does not match is an ordinary answer here, so its errors are dropped before
    // they can show up in the log text of a later failure.
    ERR_clear_error();
    // EVP_VerifyFinal may also return a negative number on error; only 1 means that the signature
    // matches.
    return r == 1;
}

}  // namespace

// The providers come first, before any digest or container is asked for. The virtual call to
// LimparCertificado runs this class's version, since the object is not yet a more derived one.
TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& dfeSSL) : TDFeSSLCryptClass(dfeSSL) {
    CarregarProvedoresOpenSSL();
    LimparCertificado();
}

TDFeOpenSSL::~TDFeOpenSSL() { LiberarCertificado(); }

// Also forgets the cached version, which VersaoOpenSSL works out again at its next call.
void TDFeOpenSSL::LimparCertificado() {
    TDFeSSLCryptClass::LimparCertificado();
    versaoOpenSSL_.clear();
    openSSLAntigo_ = false;
}

// The pointers are set to null after the free, so calling this again, as the destructor may, frees
// nothing twice. The null pointers are also what makes CalcHash and ValidarHash load the
// certificate again.
void TDFeOpenSSL::LiberarCertificado() {
    EVP_PKEY_free(ChavePrivada);
    ChavePrivada = nullptr;
    X509_free(Certificado);
    Certificado = nullptr;
    TDFeSSLCryptClass::LiberarCertificado();
}

// Replaces the key and certificate with those of the configured container. Success needs a
// readable container, a password that opens it and a certificate inside; otherwise both pointers
// end up null and an exception is raised.
void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
    EVP_PKEY_free(ChavePrivada);
    ChavePrivada = nullptr;
    const std::string pfx = ObterConteudoPFX();
    bool ok = false;
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (bio && BIO_write(bio.get(), pfx.data(), static_cast<int>(pfx.size())) == static_cast<int>(pfx.size())) {
        if (PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr)) {
            X509_free(Certificado);
            Certificado = nullptr;
            STACK_OF(X509)* cadeia = nullptr;
            std::string senha = DFeSSL().Senha();
            ok = PKCS12_parse(p12, senha.c_str(), &ChavePrivada, &Certificado, &cadeia) > 0 && Certificado;
            // The plain copy of the password is wiped as soon as the container has been parsed, on
            // success and on failure alike.
            ApagarSegredo(senha);
            // The chain's extra certificates are not used, but PKCS12_parse hands over their
            // ownership, so they are freed here.
            sk_X509_pop_free(cadeia, X509_free);
            PKCS12_free(p12);
        }
    }
    if (!ok) {
        EVP_PKEY_free(ChavePrivada);
        ChavePrivada = nullptr;
        X509_free(Certificado);
        Certificado = nullptr;
        FalhaOpenSSL("Erro ao ler informações do Certificado: provavelmente a senha está errada");
    }
    ERR_clear_error();
    LerDadosCertificado();
}

// Needs a loaded Certificado; both callers make sure of it. The record is emptied first so that no
// field of the previous certificate survives.
void TDFeOpenSSL::LerDadosCertificado() {
    TDadosCertificado& d = DadosCertificado();
    d.Limpar();
    const ASN1_INTEGER* serial = X509_get_serialNumber(Certificado);
    d.NumeroSerie = TextoParaHex(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                                  static_cast<std::size_t>(ASN1_STRING_length(serial))));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (const EVP_MD* sha1 = EVP_get_digestbyname("sha1"); sha1 && X509_digest(Certificado, sha1, digest, &n) == 1)
        d.ImpressaoDigital = TextoParaHex(std::string_view(reinterpret_cast<const char*>(digest), n));
    d.SetTitular(NomeX509(X509_get_subject_name(Certificado)));
    // The extensions are searched only when SetTitular has left the number empty: first for the
    // 14-character one, then for the other kind, where it is the 11 characters after the first 8.
    // In a text of 19 characters these are the positions 8 to 18; a text of 8 or fewer leaves the
    // field empty.
    if (d.CNPJ.empty()) {
        const std::string pj = Trim(TextoAposMarcador(Certificado, std::string("\x01\x03\x03\xA0", 4)));
        d.CNPJ = pj.substr(0, 14);
        if (d.CNPJ.empty()) {
            const std::string pf = Trim(TextoAposMarcador(Certificado, std::string("\x01\x03\x01\xA0", 4)));
            if (pf.size() > 8)
                d.CNPJ = pf.substr(8, 11);
        }
    }
    d.DataFimValidade = DataLocal(X509_get0_notAfter(Certificado));
    d.DataIniValidade = DataLocal(X509_get0_notBefore(Certificado));
    d.SetEmissor(NomeX509(X509_get_issuer_name(Certificado)));
    // Given a null pointer, i2d_X509 allocates the buffer itself, so it must go back through
    // OPENSSL_free, which accepts the null left by a failure.
    unsigned char* der = nullptr;
    const int tamanho = i2d_X509(Certificado, &der);
    if (tamanho > 0)
        d.CertificadoBase64 = Base64Encode(std::string_view(reinterpret_cast<const char*>(der), tamanho));
    OPENSSL_free(der);
    d.Tipo = tpcA1;
}

// Loads a certificate without its key, enough for checking signatures. The previous pair is
// released first, so a false result leaves nothing loaded, and a later signature makes CalcHash
// load the configured certificate.
bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& certificadoBase64) {
    LiberarCertificado();
    Certificado = X509DeBase64(certificadoBase64);
    if (!Certificado) {
        ERR_clear_error();
        return false;
    }
    LerDadosCertificado();
    return true;
}

std::string TDFeOpenSSL::CalcHash(std::istream& dados, TSSLDgst dgst, bool assina) {
    VersaoOpenSSL();
    if (assina && !ChavePrivada)
        CarregarCertificado();
    MdCtxPtr ctx = Digerir(dados, NomeDigestOpenSSL(dgst));
    // EVP_PKEY_get_size gives the largest signature the key can make. A 2048-bit RSA key needs 256
    // bytes and the minimum of 1024 holds; a 16384-bit one needs 2048 and the buffer grows.
    std::vector<unsigned char> saida(std::max<std::size_t>(1024, assina ? EVP_PKEY_get_size(ChavePrivada) : 0));
    unsigned int tamanho = 0;
    const int r = assina ? EVP_SignFinal(ctx.get(), saida.data(), &tamanho, ChavePrivada)
                         : EVP_DigestFinal(ctx.get(), saida.data(), &tamanho);
    if (r != 1)
        FalhaOpenSSL(std::string(assina ? "Erro ao assinar: " : "Erro ao calcular Digest: ") + NomeDigestOpenSSL(dgst));
    return std::string(reinterpret_cast<const char*>(saida.data()), tamanho);
}

// hash holds raw bytes: the signature when assinado is set, otherwise the digest itself.
bool TDFeOpenSSL::ValidarHash(std::istream& dados, TSSLDgst dgst, const std::string& hash, bool assinado) {
    VersaoOpenSSL();
    if (assinado && !Certificado)
        CarregarCertificado();
    MdCtxPtr ctx = Digerir(dados, NomeDigestOpenSSL(dgst));
    if (assinado)
        return VerificarComCertificado(ctx.get(), Certificado, hash);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_DigestFinal(ctx.get(), digest, &tamanho) != 1)
        return false;
    // The whole value must be the digest: one found inside longer bytes is
    // no match.
    return hash.size() == tamanho && CRYPTO_memcmp(hash.data(), digest, tamanho) == 0;
}

// Checks against the certificate passed in and leaves the loaded one alone. A certificate that
// cannot be decoded gives false, not an exception.
bool TDFeOpenSSL::ValidarHashComCertificado(std::istream& dados, TSSLDgst dgst, const std::string& assinatura,
                                            const std::string& certificadoBase64) {
    X509* cert = X509DeBase64(certificadoBase64);
    if (!cert) {
        ERR_clear_error();
        return false;
    }
    bool ok = false;
    try {
        MdCtxPtr ctx = Digerir(dados, NomeDigestOpenSSL(dgst));
        ok = VerificarComCertificado(ctx.get(), cert, assinatura);
    } catch (...) {
        // Digerir raises on an unknown digest, and cert is a plain pointer, so it has to be freed
        // on this path too.
        X509_free(cert);
        throw;
    }
    X509_free(cert);
    return ok;
}

const std::string& TDFeOpenSSL::VersaoOpenSSL() {
    if (versaoOpenSSL_.empty()) {
        const unsigned long numero = OpenSSL_version_num();
        if (numero > 0) {
            const std::string h = Format("%09lx", numero);
            versaoOpenSSL_ = h.substr(0, 2) + "." + h.substr(2, 2) + "." + h.substr(4, 2) + "." + h.substr(6);
        } else {
            const std::string texto = OpenSSL_version(OPENSSL_VERSION);
            const std::size_t p = texto.find(' ');
            // Takes the word between the first and second space: "OpenSSL 1.1.0 ..." gives
            // "1.1.0".
            versaoOpenSSL_ =
                p == std::string::npos ? std::string() : Trim(texto.substr(p + 1, texto.find(' ', p + 1) - p - 1));
        }
        const std::vector<std::string> partes = Split(versaoOpenSSL_, '.');
        const int maior = partes.empty() ? 0 : StrToIntDef(partes[0], 0);
        const int menor = partes.size() < 2 ? 0 : StrToIntDef(partes[1], 0);
        openSSLAntigo_ = maior < 1 || (maior == 1 && menor < 1);
    }
    return versaoOpenSSL_;
}

bool TDFeOpenSSL::OpenSSLAntigo() {
    // The flag is set only while the version is worked out, so that call must come first.
    VersaoOpenSSL();
    return openSSLAntigo_;
}

std::string TDFeOpenSSL::LerVersaoBiblioteca() {
    VersaoOpenSSL();
    return OpenSSL_version(OPENSSL_VERSION);
}

}  // namespace pdv
