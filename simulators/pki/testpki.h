#pragma once

#include <string>

namespace pdv::sim {

// A throw-away public-key infrastructure for tests and simulators: a CA of
// its own, a server certificate for 127.0.0.1 and localhost signed by it,
// and client certificates on demand. Everything is made with fresh keys when
// the object is built and written as PEM files into a folder that the
// destructor removes (private keys readable by the owner only).
class TestPki {
public:
    // folder empty: a new folder under the temporary directory.
    explicit TestPki(const std::string& folder = "");
    // With keepCa the CA lives on in the folder: its key is written as
    // "ca.key" (owner only) beside "ca.pem", and a later start that finds
    // both takes them up again instead of making a new CA, so clients keep
    // trusting it; the server certificate it finds there signed by that CA
    // (with its key, and more than a day to run) is taken up again too.
    TestPki(const std::string& folder, bool keepCa);
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // False when anything failed; Error() tells what.
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    const std::string& Folder() const { return folder_; }
    const std::string& CaCertFile() const { return caCert_; }  // trust anchor for clients
    const std::string& ServerCertFile() const { return serverCert_; }
    const std::string& ServerKeyFile() const { return serverKey_; }

    // A client certificate (key usage: client authentication) with the
    // given common name, signed by this CA, with its key, as PKCS#12 (DER)
    // protected by the password. Empty on failure.
    std::string MakeClientPkcs12(const std::string& commonName, const std::string& password) const;

    // The same kind of client certificate written as PEM files into Folder()
    // ("<commonName>.pem" and "<commonName>.key", the key readable by the
    // owner only). Empty paths on failure.
    struct PemFiles {
        std::string cert, key;
    };
    PemFiles MakeClientPem(const std::string& commonName) const;

    // A server certificate (server authentication) signed by this CA for
    // the hosts of subjectAltName ("IP:127.0.0.1,DNS:localhost"; none when
    // empty, the name then only its common name), valid from
    // notBeforeSeconds to notAfterSeconds relative to now (an expired one:
    // both negative), written as PEM files "<name>.pem" and "<name>.key" into
    // Folder(). Empty paths on failure.
    PemFiles MakeServerPem(const std::string& name, const std::string& subjectAltName, long notBeforeSeconds,
                           long notAfterSeconds) const;

    // An A1 certificate shaped like the Brazilian ones (ICP-Brasil): an
    // RSA-2048 key, subject "C=BR, O=ICP-Brasil, OU=..., CN=<commonName>",
    // key usage for signatures, and a subjectAltName with the holder's data
    // in an otherName (2.16.76.1.3.3 holds a company's CNPJ, 2.16.76.1.3.1
    // a person's birth date and CPF), signed by this CA.
    struct A1Request {
        std::string commonName;  // "RAZAO SOCIAL:CNPJ" or "NOME:CPF"
        std::string otherNameOid;  // empty: no otherName
        std::string otherNameValue;
        // ASN.1 time texts: "YYMMDDHHMMSSZ" (UTCTime) or "YYYYMMDDHHMMSSZ";
        // empty: an hour ago / 30 days from now.
        std::string notBefore, notAfter;
        std::string serialHex;  // empty: random
    };
    enum class PfxForm {
        Default,  // what OpenSSL 3 writes by default (AES-256, PBKDF2)
        WithChain,  // the same with the CA certificate inside
        Legacy,  // RC2-40 for the certificates, 3DES for the key, SHA-1 MAC
    };
    // The certificate and its key as PKCS#12 (DER) under the password; empty
    // on failure.
    std::string MakeA1Pkcs12(const A1Request& request, const std::string& password, PfxForm form) const;

private:
    struct Keys;
    std::string folder_, caCert_, serverCert_, serverKey_, error_;
    bool ownsFolder_ = false;
    Keys* keys_ = nullptr;
};

// A test PKI made once for a whole test suite (making one takes a while):
// the fixture derives from WithSuitePki<its base> and its cases reach the PKI
// as pki_.
template <class Base>
class WithSuitePki : public Base {
public:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        pki_ = new TestPki();
    }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
        Base::TearDownTestSuite();
    }

protected:
    inline static TestPki* pki_ = nullptr;
};

}  // namespace pdv::sim
