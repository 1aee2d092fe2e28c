/*
 * Each class here is one kind of call: the caller fills the public request fields, runs the call
 * through TNFeWebService and reads the outcome from the same object. The protected overrides are
 * the steps in which the services differ. An object can be used again, since the request fields
 * outlive Limpar while the answer objects are replaced by it.
 */
#pragma once
// The SEFAZ services outside the road of a sale: the taxpayer-register
// query, the NFC-e security code administration, the national distribution
// of documents, and a free call that posts a given document to a given
// address.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/sefaz/admcscnfce.h"
#include "fiscal/sefaz/conscad.h"
#include "fiscal/sefaz/distdfeint.h"
#include "fiscal/sefaz/nfewebservice.h"

namespace pdv {

class TNFeConsultaCadastro : public TNFeWebService {
public:
    explicit TNFeConsultaCadastro(TVIRiDFe* owner);
    std::string NomeClasse() const override { return "TNFeConsultaCadastro"; }

    std::string versao, verAplic;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string UF;  // empty: the configured state
    // The configured state's code after Limpar, then whatever the answer reports; it does not
    // follow UF.
    std::int32_t cUF = 0;
    DateTime dhCons;
    // Created anew by Limpar, so a pointer or reference to it must be fetched again after each
    // call.
    std::unique_ptr<TRetConsCad> RetConsCad = std::make_unique<TRetConsCad>();

    // One identifier at a time: setting one to a non-empty value empties the
    // other two.
    const std::string& IE() const { return ie_; }
    const std::string& CNPJ() const { return cnpj_; }
    const std::string& CPF() const { return cpf_; }
    void SetIE(const std::string& valor);
    void SetCNPJ(const std::string& valor);
    void SetCPF(const std::string& valor);

protected:
    void Limpar() override;
    void InicializarServico() override;
    void FinalizarServico() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    // TratarResposta reads this answer through ArvoreDaResposta, so the two have to be changed
    // together.
    bool RespostaEmArvore() const override { return true; }
    bool TratarResposta() override;
    std::string GerarUFSoap() override;
    std::string MontarMensagemLog() override;

private:
    std::string ie_, cnpj_, cpf_;
    // The body element's name from before the Mato Grosso change, kept between InicializarServico
    // and FinalizarServico.
    std::string elementoSalvo_;
};

class TAdministrarCSCNFCe : public TNFeWebService {
public:
    explicit TAdministrarCSCNFCe(TVIRiDFe* owner);
    std::string NomeClasse() const override { return "TAdministrarCSCNFCe"; }

    std::string RaizCNPJ;
    TpcnIndOperacao indOp = ioConsultaCSC;
    std::int32_t idCsc = 0;
    // Held and sent in clear; the masking covers the saved copies and the error texts.
    std::string codigoCsc;
    std::unique_ptr<TRetAdmCSCNFCe> retAdmCscNFCe = std::make_unique<TRetAdmCSCNFCe>();

protected:
    void Limpar() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void SalvarEnvio() override;
    void SalvarResposta() override;
    void LancarErro(const std::string& msg, const std::exception* e = nullptr) override;
    std::string MontarMensagemLog() override;
    std::string MontarMensagemErro(const std::exception& e) override;
};

class TDistribuicaoDFe : public TNFeWebService {
public:
    explicit TDistribuicaoDFe(TVIRiDFe* owner);
    std::string NomeClasse() const override { return "TDistribuicaoDFe"; }

    std::int32_t cUFAutor = 0;
    // NomeArq is working space of TratarResposta: after an answer it holds the name, without
    // folder, worked out for the last document that had XML, or nothing if that schema is not
    // handled.
    std::string CNPJCPF, ultNSU, NSU, chNFe, NomeArq;
    std::vector<std::string> ListaArqs;  // the files given to the last answer's documents
    std::unique_ptr<TRetDistDFeInt> retDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");

protected:
    void Limpar() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMensagemLog() override;
    std::string MontarMensagemErro(const std::exception& e) override;
};

class TNFeEnvioWebService : public TNFeWebService {
public:
    explicit TNFeEnvioWebService(TVIRiDFe* owner);
    std::string NomeClasse() const override { return "TNFeEnvioWebService"; }

    // XMLEnvio and URLEnvio are used exactly as given. Versao is no input: it is taken from the
    // versao attribute in XMLEnvio, and a value set by hand is overwritten.
    std::string XMLEnvio, URLEnvio, Versao;

protected:
    void Limpar() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string GerarVersaoDadosSoap() override;
    std::string MontarMensagemErro(const std::exception& e) override;
};

}  // namespace pdv
