/*
 * Splits a certificate's subject and issuer texts into the holder's name, the holder's number and
 * the authority's name. Each setter remembers its text and does the work only when that text
 * changes.
 */
#include "fiscal/sefaz/dadoscertificado.h"

#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

void TDadosCertificado::Limpar() {
    ImpressaoDigital.clear();
    Certificadora.clear();
    CNPJ.clear();
    DataFimValidade = DateTime();
    NumeroSerie.clear();
    RazaoSocial.clear();
    Tipo = tpcDesconhecido;
    CertificadoBase64.clear();
    DataIniValidade = DateTime();
    // The remembered texts must be emptied too; otherwise setting the same subject again would
    // return early and leave the derived fields blank.
    titular_.clear();
    emissor_.clear();
}

void TDadosCertificado::SetTitular(const std::string& valor) {
    if (valor == titular_)
        return;
    titular_ = valor;
    RazaoSocial.clear();
    CNPJ.clear();
    const std::size_t p = valor.find("CN=");
    if (p == std::string::npos)
        return;
    const std::size_t inicio = p + 3;
    const std::size_t doisPontos = valor.find(':', p);
    // A colon wins over a comma. In "CN=RAZAO SOCIAL:..." the name starts at 3 and the colon is at
    // 15, giving 12 characters.
    std::size_t fim = doisPontos;
    if (fim == std::string::npos)
        fim = valor.find(',', p);
    RazaoSocial = valor.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (doisPontos == std::string::npos)
        return;
    // Fourteen characters cover a CNPJ. After a CPF they may take in what follows: "12345678909,
    // C" is reduced to its 11 digits.
    const std::string documento = OnlyNumber(valor.substr(doisPontos + 1, 14));
    // The validators return an empty text for a valid number.
    if (!documento.empty() && (ValidarCNPJ(documento).empty() || ValidarCPF(documento).empty()))
        CNPJ = documento;
}

void TDadosCertificado::SetEmissor(const std::string& valor) {
    if (valor == emissor_)
        return;
    emissor_ = valor;
    Certificadora.clear();
    const std::size_t p = valor.find("CN=");
    if (p == std::string::npos)
        return;
    const std::size_t inicio = p + 3;
    std::size_t fim = valor.find("RFB", inicio);
    if (fim == std::string::npos)
        fim = valor.find(',', inicio);
    // "CN=AC EXEMPLO RFB" is cut at 14; Trim drops the blank left before "RFB".
    Certificadora = Trim(valor.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
}

TDadosCertificado& TListaCertificados::New() {
    // Items are allocated one by one, so a returned reference survives later growth of the vector,
    // until Clear.
    itens_.push_back(std::make_unique<TDadosCertificado>());
    return *itens_.back();
}

}  // namespace pdv
