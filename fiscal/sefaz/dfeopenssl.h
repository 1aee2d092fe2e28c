#pragma once
// The crypto back end over OpenSSL's libcrypto: opens the A1 certificate
// (PKCS#12) with its password, reads its data, computes digests and RSA
// signatures with its key and checks them.

#include "fiscal/sefaz/dfesslcrypt.h"

#include <openssl/types.h>

#include <string>

namespace pdv {

class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
    explicit TDFeOpenSSL(TDFeSSL& dfeSSL);
    ~TDFeOpenSSL() override;

    const void* ObterReferenciaCertificado() override { return nullptr; }
    void CarregarCertificadoDeDadosPFX() override;
    void LimparCertificado() override;
    std::string LerVersaoBiblioteca() override;
    std::string CalcHash(std::istream& dados, TSSLDgst dgst, bool assina) override;
    bool ValidarHash(std::istream& dados, TSSLDgst dgst, const std::string& hash, bool assinado) override;
    bool ValidarHashComCertificado(std::istream& dados, TSSLDgst dgst, const std::string& assinatura,
                                   const std::string& certificadoBase64) override;
    void LiberarCertificado() override;
    bool CarregarCertificadoPublico(const std::string& certificadoBase64) override;

    // The library version as "1.1.0" style text, cached until LimparCertificado.
    const std::string& VersaoOpenSSL();
    bool OpenSSLAntigo();

protected:
    const char* NomeClasse() const override { return "TDFeOpenSSL"; }

private:
    void LerDadosCertificado();

    EVP_PKEY* ChavePrivada = nullptr;
    X509* Certificado = nullptr;
    std::string versaoOpenSSL_;
    bool openSSLAntigo_ = false;
};

}  // namespace pdv
