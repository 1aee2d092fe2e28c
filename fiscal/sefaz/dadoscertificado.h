#pragma once
// The data of one certificate as the signing facade reports them, and the
// list that store-reading back ends would fill.

#include "platform/datetime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdv {

enum TSSLTipoCertificado : std::uint8_t { tpcDesconhecido, tpcA1, tpcA3 };

class TDadosCertificado {
public:
    TDadosCertificado() { Limpar(); }
    void Limpar();

    std::string ImpressaoDigital;  // SHA-1 fingerprint, upper-case hexadecimal
    std::string Certificadora;  // derived from Emissor
    std::string CNPJ;  // the holder's CNPJ (14 digits) or CPF (11)
    DateTime DataFimValidade;  // local time
    std::string NumeroSerie;  // upper-case hexadecimal
    std::string RazaoSocial;  // derived from Titular
    TSSLTipoCertificado Tipo = tpcDesconhecido;
    std::string CertificadoBase64;  // DER in Base64
    DateTime DataIniValidade;  // local time

    const std::string& Titular() const { return titular_; }
    // A different subject also sets RazaoSocial and CNPJ from its CN
    // ("CN=RAZAO SOCIAL:CNPJ").
    void SetTitular(const std::string& valor);
    const std::string& Emissor() const { return emissor_; }
    // A different issuer also sets Certificadora (its CN up to "RFB").
    void SetEmissor(const std::string& valor);

private:
    std::string titular_, emissor_;
};

class TListaCertificados {
public:
    TDadosCertificado& New();
    std::size_t Count() const { return itens_.size(); }
    TDadosCertificado& operator[](std::size_t i) { return *itens_.at(i); }
    void Clear() { itens_.clear(); }

private:
    std::vector<std::unique_ptr<TDadosCertificado>> itens_;
};

}  // namespace pdv
