#pragma once
// The crypto back end's base: where the certificate comes from (URL with a
// local copy, data in memory, file), its data readers, and the operations
// only a real library performs (they raise "não suportado" here).

#include "fiscal/codes/assinatura.h"
#include "fiscal/sefaz/dadoscertificado.h"

#include <istream>
#include <string>

namespace pdv {

class TDFeSSL;

class TDFeSSLCryptClass {
public:
    explicit TDFeSSLCryptClass(TDFeSSL& dfeSSL);
    virtual ~TDFeSSLCryptClass() = default;
    TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
    TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

    virtual const void* ObterReferenciaCertificado() { return nullptr; }
    virtual std::string ObterConteudoPFX();
    virtual void CarregarCertificadoDeArquivoPFX();
    virtual void CarregarCertificadoDeURLPFX();
    virtual void CarregarCertificadoDeDadosPFX();
    virtual void CarregarCertificadoDeNumeroSerie();
    virtual void ConcluirCarregamento() {}
    virtual void LimparCertificado();
    virtual std::string LerVersaoBiblioteca() { return {}; }
    // The raw digest of the stream, or with assina the raw RSA signature of
    // it made with the certificate's private key.
    virtual std::string CalcHash(std::istream& dados, TSSLDgst dgst, bool assina);
    // Without assinado: whether hash is exactly the digest of the stream.
    // With assinado: whether hash is a valid signature of the stream by the
    // loaded certificate's key.
    virtual bool ValidarHash(std::istream& dados, TSSLDgst dgst, const std::string& hash, bool assinado);
    // Whether assinatura is a valid signature of the stream by the given
    // certificate (Base64 DER). The loaded certificate and key stay as they
    // are, so checking a document never unloads the signing certificate.
    virtual bool ValidarHashComCertificado(std::istream& dados, TSSLDgst dgst, const std::string& assinatura,
                                           const std::string& certificadoBase64);
    virtual void LiberarCertificado();
    virtual std::string SelecionarCertificado();
    virtual void LerCertificadosStore();
    virtual bool CarregarCertificadoPublico(const std::string& certificadoBase64);

    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();

    // Each loads the certificate first when its data are empty.
    DateTime DataFimValidade();
    std::string CNPJ();
    std::string NumeroSerie();
    std::string RazaoSocial();
    std::string Titular();
    std::string Emissor();
    std::string Certificadora();
    TSSLTipoCertificado Tipo();

    TDadosCertificado& DadosCertificado() { return dadosCertificado_; }
    TListaCertificados& ListaCertificados() { return listaCertificados_; }
    bool CertificadoLido() const { return certificadoLido_; }
    TDFeSSL& DFeSSL() { return dfeSSL_; }

protected:
    // "<operação>" não suportado em: <classe>
    [[noreturn]] void NaoSuportado(const std::string& operacao) const;
    virtual const char* NomeClasse() const { return "TDFeSSLCryptClass"; }

private:
    void CarregarSeVazio();

    TDadosCertificado dadosCertificado_;
    TListaCertificados listaCertificados_;
    TDFeSSL& dfeSSL_;
    bool certificadoLido_ = false;
};

}  // namespace pdv
