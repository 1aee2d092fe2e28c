/*
 * Builds a small certificate authority with OpenSSL and issues server, client and A1 certificates
 * from it, as PEM files or as PKCS#12 bytes. The constructor settles the folder, makes or takes up
 * the CA held in keys_, then does the same for the server certificate; a step that fails leaves
 * its text in error_ and ends the construction. The Make methods check Ok() before they touch
 * keys_, create a fresh key per call and report their own failures by an empty result, leaving
 * error_ as it was. Elliptic-curve certificates go through Issue and RSA ones through IssueA1, and
 * both end in ExtendAndSign, which needs the subject and public key already set.
 */
#include "simulators/pki/testpki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/fileutils.h"

namespace pdv::sim {

namespace {

// With these deleters the many early returns below free what was built so far.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// The text is copied out before BIO_free, because BIO_get_mem_data hands back a pointer into the
// BIO's own buffer. Empty when the BIO or the encoding fails.
std::string Pem(X509* cert) {
    std::string out;
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        if (PEM_write_bio_X509(bio, cert) == 1) {
            char* data = nullptr;
            const long len = BIO_get_mem_data(bio, &data);
            out.assign(data, static_cast<std::size_t>(len));
        }
        BIO_free(bio);
    }
    return out;
}

// No cipher is passed, so the key comes out unencrypted; the callers that write it to disk
// therefore give the file mode 0600.
std::string Pem(EVP_PKEY* key) {
    std::string out;
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
            char* data = nullptr;
            const long len = BIO_get_mem_data(bio, &data);
            out.assign(data, static_cast<std::size_t>(len));
        }
        BIO_free(bio);
    }
    return out;
}

// Null when the text holds no readable certificate, an empty text included. The BIO reads straight
// from pem without copying, so pem has to outlive it.
X509Ptr ReadCert(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509Ptr r(bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    return r;
}

// The counterpart of Pem for keys, null under the same conditions as ReadCert.
KeyPtr ReadKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    KeyPtr r(bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    return r;
}

// Names the issuer, adds the extensions given as (NID, OpenSSL configuration
// text) pairs (and, below a CA, the CA's key identifier) and signs with the
// issuer's key.
bool ExtendAndSign(X509* x, X509* issuer, EVP_PKEY* issuerKey,
                   const std::vector<std::pair<int, const char*>>& extensions) {
    // The issuer's subject is copied here, so a self-signed certificate, where issuer and x are
    // the same object, needs its own subject filled in before this call.
    if (!X509_set_issuer_name(x, X509_get_subject_name(issuer)))
        return false;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context is where the symbolic values look things up: "hash" is computed from x's public
    // key, and "keyid:always" copies the issuer's subject key identifier. The latter fails if the
    // issuer has none, which is why the CA is issued with NID_subject_key_identifier.
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    // Issued certificates name their CA's key, as real ones do: a client
    // holding another CA of the same name does not mistake it for theirs.
    std::vector<std::pair<int, const char*>> todas = extensions;
    if (issuer != x)
        todas.emplace_back(NID_authority_key_identifier, "keyid:always");
    // X509_add_ext stores a copy, so ext is freed whether or not it was added; freeing null is
    // harmless.
    for (const auto& [nid, value] : todas) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        const bool added = ext && X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
        if (!added)
            return false;
    }
    // Signing comes last because the signature covers every field and extension; whatever changes
    // the certificate afterwards must sign it again, as MakeServerPem does. X509_sign returns the
    // signature's size, or zero on failure.
    return X509_sign(x, issuerKey, EVP_sha256()) > 0;
}

// A certificate for key, valid from an hour ago for 30 days, issued by
// issuer/issuerKey (itself when both are null), with the extensions given
// as (NID, OpenSSL configuration text) pairs.
X509Ptr Issue(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
              const std::vector<std::pair<int, const char*>>& extensions) {
    X509Ptr x(X509_new());
    if (!x)
        return nullptr;
    // Eight random bytes make the serial. Clearing the top bit (0x9C becomes 0x1C) keeps the
    // number within eight bytes in DER, which would otherwise put a zero byte in front to keep it
    // positive.
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialOk = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    BN_free(bn);
    X509_NAME* name = X509_get_subject_name(x.get());
    // Version 2 is how X.509 v3 is encoded, and extensions require v3. The validity offsets are
    // seconds from now: -3600, and 30 * 86400 = 2592000. With the start an hour back, a client
    // whose clock runs a few minutes behind still accepts the certificate.
    const bool ok = serialOk && X509_set_version(x.get(), 2) && X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600) &&
                    X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 86400) && X509_set_pubkey(x.get(), key) &&
                    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>("PDV test PKI"), -1, -1, 0) &&
                    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // With a null issuer the certificate stands in as its own issuer and key signs it, which is
    // how the CA is made. Issuer and issuerKey should be both null or both given, or name and
    // signature would disagree.
    if (!ok || !ExtendAndSign(x.get(), issuer ? issuer : x.get(), issuerKey ? issuerKey : key, extensions))
        return nullptr;
    return x;
}

// The DER form of a PKCS#12 (empty when null), which is freed.
std::string DerAndFree(PKCS12* p12) {
    std::string der;
    if (!p12)
        return der;
    unsigned char* buf = nullptr;
    // With buf null, i2d_PKCS12 allocates the output itself, hence the OPENSSL_free below. A
    // negative length means failure and leaves der empty.
    const int len = i2d_PKCS12(p12, &buf);
    if (len > 0)
        der.assign(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
    OPENSSL_free(buf);
    PKCS12_free(p12);
    return der;
}

// A client-authentication certificate for a fresh key, signed by the CA;
// null key and certificate on failure.
std::pair<KeyPtr, X509Ptr> IssueClient(const std::string& commonName, X509* caCert, EVP_PKEY* caKey) {
    // Key and certificate are null together on failure, so the callers test the certificate alone.
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return {};
    X509Ptr cert = Issue(key.get(), commonName, caCert, caKey,
                         {{NID_basic_constraints, "critical,CA:FALSE"},
                          {NID_key_usage, "critical,digitalSignature"},
                          {NID_ext_key_usage, "clientAuth"}});
    if (!cert)
        return {};
    return {std::move(key), std::move(cert)};
}

// The A1 form of a certificate: ICP-Brasil style subject, RSA key, the
// holder's data in an otherName of the subjectAltName.
X509Ptr IssueA1(EVP_PKEY* key, const TestPki::A1Request& r, X509* issuer, EVP_PKEY* issuerKey) {
    X509Ptr x(X509_new());
    if (!x || !X509_set_version(x.get(), 2))
        return nullptr;
    BIGNUM* bn = nullptr;
    // A given serial is taken as it is, so a test can ask for a known number; otherwise 16 random
    // bytes are used, trimmed as in Issue. BN_hex2bn returns zero when it cannot parse the text,
    // and bn is then still null with nothing to free.
    if (r.serialHex.empty()) {
        unsigned char serial[16];
        RAND_bytes(serial, sizeof serial);
        serial[0] &= 0x7F;
        bn = BN_bin2bn(serial, sizeof serial, nullptr);
    } else if (!BN_hex2bn(&bn, r.serialHex.c_str())) {
        return nullptr;
    }
    const bool serialOk = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    BN_free(bn);
    if (!serialOk)
        return nullptr;
    // Each end of the validity is chosen on its own, and their order is not checked, so an expired
    // certificate can be requested: notAfter "200101000000Z" ends it at the start of 2020. The two
    // calls report success differently, one by a non-null pointer and the other by 1. A malformed
    // time text makes the whole issue fail.
    const bool timesOk =
        (r.notBefore.empty() ? X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600) != nullptr
                             : ASN1_TIME_set_string(X509_getm_notBefore(x.get()), r.notBefore.c_str()) == 1) &&
        (r.notAfter.empty() ? X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 86400) != nullptr
                            : ASN1_TIME_set_string(X509_getm_notAfter(x.get()), r.notAfter.c_str()) == 1);
    if (!timesOk || !X509_set_pubkey(x.get(), key))
        return nullptr;
    X509_NAME* name = X509_get_subject_name(x.get());
    // The entries are appended in this order, so the subject reads C, O, OU, CN.
    const std::pair<const char*, std::string> entries[] = {
        {"C", "BR"}, {"O", "ICP-Brasil"}, {"OU", "Certificado PJ A1"}, {"CN", r.commonName}};
    for (const auto& [field, value] : entries)
        if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0))
            return nullptr;
    // Real certificates carry the responsible person's data (2.16.76.1.3.4)
    // before the CNPJ: readers must pick the right attribute.
    std::string san = "email:nfe@example.com";
    // An otherNameOid of 2.16.76.1.3.3 with value 12345678901234 appends
    // ",otherName:2.16.76.1.3.3;OCTETSTRING:12345678901234" after the fixed entry. OpenSSL splits
    // this text at commas, so neither the OID nor the value may contain one. Without an OID the
    // e-mail address is the sole entry.
    if (!r.otherNameOid.empty())
        san +=
            ",otherName:2.16.76.1.3.4;OCTETSTRING:0101198012345678909000000000000000000000000000000000"
            ",otherName:" +
            r.otherNameOid + ";OCTETSTRING:" + r.otherNameValue;
    if (!ExtendAndSign(x.get(), issuer, issuerKey,
                       {{NID_basic_constraints, "critical,CA:FALSE"},
                        {NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment"},
                        {NID_ext_key_usage, "clientAuth,emailProtection"},
                        {NID_subject_alt_name, san.c_str()}}))
        return nullptr;
    return x;
}

// Whether a certificate has more than a day to run.
bool RunsPastTomorrow(X509* cert) {
    // X509_cmp_time gives 1 for a later time, -1 for an earlier or equal one and 0 for an
    // unreadable one, so doubtful cases count as running out. A 30-day certificate is thus taken
    // up again for roughly its first 29 days.
    time_t amanha = std::time(nullptr) + 86400;
    return X509_cmp_time(X509_get0_notAfter(cert), &amanha) > 0;
}

// A server certificate kept in the folder is taken up again when it is
// whole: its key is the one beside it, the CA signed it and it has more
// than a day to run.
bool ServerCertStillGood(X509* ca, const std::string& certPem, const std::string& keyPem) {
    const X509Ptr cert = ReadCert(certPem);
    const KeyPtr key = ReadKey(keyPem);
    // The null checks must stay first, since the OpenSSL calls after them use both objects.
    // X509_verify checks just the signature against the CA's public key, so the dates are tested
    // separately below.
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1 ||
        X509_verify(cert.get(), X509_get0_pubkey(ca)) != 1)
        return false;
    return RunsPastTomorrow(cert.get());
}

}  // namespace

// Defined here so that the header needs no OpenSSL types. The CA key signs each certificate issued
// later, so it stays in memory for the life of the TestPki even when it is not written to disk.
struct TestPki::Keys {
    KeyPtr caKey;
    X509Ptr caCert;
};

// Without keepCa the CA's key is not written to the folder, and a ca.pem already there is
// replaced.
TestPki::TestPki(const std::string& folder) : TestPki(folder, false) {}

// keys_ is allocated before anything can fail, so the later steps and the destructor can rely on
// it.
TestPki::TestPki(const std::string& folder, bool keepCa) : keys_(new Keys) {
    if (folder.empty()) {
        std::string tmpl = TempDirectory() + "pdv-pki-XXXXXX";
        // mkdtemp replaces the X characters in tmpl with a unique name and creates the folder for
        // its owner alone. ownsFolder_ is set after that succeeds, and a folder given by the
        // caller leaves it false, so the destructor does not delete it.
        if (!::mkdtemp(tmpl.data())) {
            error_ = "cannot create a temporary folder";
            return;
        }
        folder_ = tmpl;
        ownsFolder_ = true;
    } else {
        folder_ = folder;
        if (!ForceDirectories(folder_)) {
            error_ = "cannot create " + folder_;
            return;
        }
    }
    caCert_ = folder_ + "/ca.pem";
    serverCert_ = folder_ + "/server.pem";
    serverKey_ = folder_ + "/server.key";

    const std::string caKeyFile = folder_ + "/ca.key";
    // Both files are needed to take the CA up again. If either is missing, a new CA is made and
    // written over the one that remains.
    bool reuse = keepCa && FileExists(caCert_) && FileExists(caKeyFile);
    if (reuse) {
        const std::string certPem = ReadFileText(caCert_).value_or("");
        const std::string keyPem = ReadFileText(caKeyFile).value_or("");
        keys_->caCert = ReadCert(certPem);
        keys_->caKey = ReadKey(keyPem);
        // Files that exist but cannot be read, or do not belong together, stop the construction
        // instead of leading to a new CA, which clients trusting the old one would reject. A
        // failed read arrives here as empty text and so as a null pointer.
        if (!keys_->caCert || !keys_->caKey || X509_check_private_key(keys_->caCert.get(), keys_->caKey.get()) != 1) {
            error_ = "cannot read the CA of " + folder_ + " (ca.pem, ca.key)";
            return;
        }
        // A CA about to expire is made anew in the same files (the station
        // reads it from there), as is the server certificate it signs.
        reuse = RunsPastTomorrow(keys_->caCert.get());
    }
    // Reached with no stored CA or with one about to expire; in the second case the key is
    // replaced too, so nothing signed by the old CA verifies against the new one.
    if (!reuse) {
        keys_->caKey.reset(EVP_EC_gen("P-256"));
        if (keys_->caKey)
            keys_->caCert = Issue(keys_->caKey.get(), "PDV test CA", nullptr, nullptr,
                                  {{NID_basic_constraints, "critical,CA:TRUE"},
                                   {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                   {NID_subject_key_identifier, "hash"}});
    }
    // Nothing needs writing when both the CA and the server certificate are still good. After a
    // new CA the test of reuse skips the check, and a server certificate is issued in any case.
    if (reuse && ServerCertStillGood(keys_->caCert.get(), ReadFileText(serverCert_).value_or(""),
                                     ReadFileText(serverKey_).value_or("")))
        return;
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!keys_->caKey || !serverKey) {
        error_ = "key generation failed";
        return;
    }
    // Clients check the address they connect to against the subjectAltName, so both the IP and the
    // host name are listed.
    X509Ptr server = keys_->caCert ? Issue(serverKey.get(), "localhost", keys_->caCert.get(), keys_->caKey.get(),
                                           {{NID_basic_constraints, "critical,CA:FALSE"},
                                            {NID_key_usage, "critical,digitalSignature"},
                                            {NID_ext_key_usage, "serverAuth"},
                                            {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"}})
                                   : nullptr;
    if (!server) {
        error_ = "certificate signing failed";
        return;
    }
    // A CA taken up again is already on disk and is not rewritten. Otherwise ca.pem goes first and
    // ca.key follows just with keepCa; a failed write stops the ones after it.
    const bool caOk = reuse || (WriteFileAtomic(caCert_, Pem(keys_->caCert.get())) &&
                                (!keepCa || WriteFileAtomic(caKeyFile, Pem(keys_->caKey.get()), 0600)));
    if (!caOk || !WriteFileAtomic(serverCert_, Pem(server.get())) ||
        !WriteFileAtomic(serverKey_, Pem(serverKey.get()), 0600))
        error_ = "cannot write the certificate files into " + folder_;
}

// The error_code overload keeps a failed removal from throwing out of the destructor. PEM files
// made later by the Make methods go with the folder.
TestPki::~TestPki() {
    delete keys_;
    if (ownsFolder_) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string TestPki::MakeClientPkcs12(const std::string& commonName, const std::string& password) const {
    if (!Ok())
        return {};
    const auto [key, cert] = IssueClient(commonName, keys_->caCert.get(), keys_->caKey.get());
    if (!cert)
        return {};
    // The common name doubles as the entry's friendly name, and the zeros select the library's
    // default ciphers and iteration counts. Key and certificate stay owned by the smart pointers.
    PKCS12* p12 = PKCS12_create(password.c_str(), commonName.c_str(), key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0);
    return DerAndFree(p12);
}

TestPki::PemFiles TestPki::MakeClientPem(const std::string& commonName) const {
    if (!Ok())
        return {};
    const auto [key, cert] = IssueClient(commonName, keys_->caCert.get(), keys_->caKey.get());
    if (!cert)
        return {};
    // The common name becomes the file name, so it must be valid as one, and a repeated name
    // replaces the earlier pair. The name "server" would land on the PKI's own server.pem and
    // server.key.
    const PemFiles files{folder_ + "/" + commonName + ".pem", folder_ + "/" + commonName + ".key"};
    if (!WriteFileAtomic(files.cert, Pem(cert.get())) || !WriteFileAtomic(files.key, Pem(key.get()), 0600))
        return {};
    return files;
}

TestPki::PemFiles TestPki::MakeServerPem(const std::string& name, const std::string& subjectAltName,
                                         long notBeforeSeconds, long notAfterSeconds) const {
    if (!Ok())
        return {};
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return {};
    std::vector<std::pair<int, const char*>> extensoes = {{NID_basic_constraints, "critical,CA:FALSE"},
                                                          {NID_key_usage, "critical,digitalSignature"},
                                                          {NID_ext_key_usage, "serverAuth"}};
    // The vector holds bare pointers, so subjectAltName must live until Issue returns, which a
    // reference parameter does.
    if (!subjectAltName.empty())
        extensoes.emplace_back(NID_subject_alt_name, subjectAltName.c_str());
    X509Ptr cert = Issue(key.get(), name, keys_->caCert.get(), keys_->caKey.get(), extensoes);
    // Issue has already signed with its standard validity; changing the dates breaks that
    // signature, hence the second X509_sign. Offsets of -7200 and -3600 give a certificate that
    // expired an hour ago.
    if (!cert || !X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeSeconds) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterSeconds) ||
        X509_sign(cert.get(), keys_->caKey.get(), EVP_sha256()) <= 0)
        return {};
    const PemFiles files{folder_ + "/" + name + ".pem", folder_ + "/" + name + ".key"};
    if (!WriteFileAtomic(files.cert, Pem(cert.get())) || !WriteFileAtomic(files.key, Pem(key.get()), 0600))
        return {};
    return files;
}

std::string TestPki::MakeA1Pkcs12(const A1Request& request, const std::string& password, PfxForm form) const {
    if (!Ok())
        return {};
    KeyPtr key(EVP_RSA_gen(2048));
    if (!key)
        return {};
    const X509Ptr cert = IssueA1(key.get(), request, keys_->caCert.get(), keys_->caKey.get());
    if (!cert)
        return {};
    // The static context is built on the first Legacy request and kept until the process ends. A
    // failed load is remembered as well, so later Legacy requests also return empty.
    if (form == PfxForm::Legacy) {
        // RC2 lives in OpenSSL 3's legacy provider, loaded here into a
        // library context of the PKI's own: the process's default context
        // stays as the program under test leaves it.
        static OSSL_LIB_CTX* const legado = [] {
            OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
            // Loading a provider explicitly turns off the automatic loading of the default one in
            // that context, so both are named: RC2 comes from "legacy", 3DES and SHA-1 from
            // "default".
            if (c && (!OSSL_PROVIDER_load(c, "legacy") || !OSSL_PROVIDER_load(c, "default"))) {
                OSSL_LIB_CTX_free(c);
                c = nullptr;
            }
            return c;
        }();
        if (!legado)
            return {};
        // The key is encrypted with 3DES and the certificate with 40-bit RC2, at 2048 iterations
        // each. The -1 leaves the MAC out at this stage, so that the next step can add one with a
        // digest of its choice.
        PKCS12* p12 = PKCS12_create_ex(password.c_str(), "A1", key.get(), cert.get(), nullptr,
                                       NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC, 2048,
                                       -1, 0, legado, nullptr);
        // The legacy MAC is SHA-1, as older issuing software wrote it.
        if (p12 && !PKCS12_set_mac(p12, password.c_str(), -1, nullptr, 0, 2048, EVP_sha1())) {
            PKCS12_free(p12);
            return {};
        }
        return DerAndFree(p12);
    }
    STACK_OF(X509)* chain = nullptr;
    if (form == PfxForm::WithChain) {
        chain = sk_X509_new_null();
        // The push stores the pointer without taking a reference, so the stack merely borrows the
        // CA certificate. Releasing it with sk_X509_pop_free would free the certificate that keys_
        // still uses.
        if (!chain || !sk_X509_push(chain, keys_->caCert.get())) {
            sk_X509_free(chain);
            return {};
        }
    }
    // For the Default form chain is null, which adds no further certificates and is also harmless
    // to free.
    PKCS12* p12 = PKCS12_create(password.c_str(), "A1", key.get(), cert.get(), chain, 0, 0, 0, 0, 0);
    sk_X509_free(chain);  // the CA certificate stays owned by keys_
    return DerAndFree(p12);
}

}  // namespace pdv::sim
