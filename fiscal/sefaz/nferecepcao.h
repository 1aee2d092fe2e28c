#pragma once
// The batch authorisation services: sending a batch of signed documents
// (enviNFe, synchronous or not, plain or zipped), querying its receipt
// until SEFAZ has processed it and applying each protocol to its document
// (consReciNFe), and a single receipt query that only reports.

#include "fiscal/sefaz/consrecidfe.h"
#include "fiscal/sefaz/conssitnfe.h"
#include "fiscal/sefaz/nfeservicodocumentos.h"

#include <functional>
#include <memory>

namespace pdv {

class TNFeRecepcao : public TNFeServicoDocumentos {
public:
    TNFeRecepcao(TVIRiDFe* owner, INotasFiscais& notasFiscais);

    std::string NomeClasse() const override { return "TNFeRecepcao"; }

    // The largest batch message (the enviNFe text, or its zipped form) SEFAZ
    // takes: a larger one is refused here and never sent.
    static constexpr std::size_t kTamanhoMaximoDadosMsg = 512000;

    std::string Lote;
    std::string Recibo;
    INotasFiscais& NotasFiscais;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::int32_t cUF = 0;
    std::string xMotivo;
    DateTime dhRecbto;
    std::int32_t TMed = 0;
    std::string Protocolo;
    bool Sincrono = false;
    bool Zipado = false;
    TpcnVersaoDF VersaoDF = ve400;
    std::unique_ptr<TRetConsSitNFe> NFeRetornoSincrono;
    std::unique_ptr<TretEnvNFe> NFeRetorno;

protected:
    void InicializarServico() override;
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    // The synchronous answer's root is checked on its tree.
    bool RespostaEmArvore() const override { return !Assincrono(); }
    std::string MontarMensagemLog() override;
    std::string MontarPrefixoArquivo() override;
    void Limpar() override;

private:
    bool Assincrono() const;
};

// What the two receipt queries share: the receipt asked, the answer's
// values, the consReciNFe request and the reading of its answer.
class TNFeConsultaRecibo : public TNFeServicoDocumentos {
public:
    TNFeConsultaRecibo(TVIRiDFe* owner, INotasFiscais& notasFiscais);

    INotasFiscais& NotasFiscais;
    std::string Recibo;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::int32_t cUF = 0;
    std::string xMotivo;
    std::int32_t cMsg = 0;
    std::string xMsg;
    TpcnVersaoDF VersaoDF = ve400;
    std::unique_ptr<TRetConsReciDFe> NFeRetorno;

protected:
    void InicializarServico() override;
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    std::string MontarMensagemLog() override;
    void Limpar() override;
    // Reads the answer into the fields; its status.
    int LerRetorno();
};

class TNFeRetRecepcao : public TNFeConsultaRecibo {
public:
    TNFeRetRecepcao(TVIRiDFe* owner, INotasFiscais& notasFiscais);

    std::string NomeClasse() const override { return "TNFeRetRecepcao"; }

    // Queries the receipt until the batch leaves processing (105) or the
    // attempts run out; true when a document of the set ends confirmed.
    bool ExecutarServico() override;

    std::string Protocolo;
    std::string ChaveNFe;

    // Waits between queries; a test replaces it to count instead of sleep.
    std::function<void(std::uint32_t ms)> Aguardar;

protected:
    bool TratarResposta() override;
    std::string MontarMensagemLog() override;
    std::string MontarPrefixoArquivo() override;
    // Between the repeated queries the component stays in this service's status.
    TStatusVIRiNFe StatusAoEncerrar() const override { return emRepeticao_ ? stNFeRetRecepcao : stIdle; }
    void Limpar() override;

private:
    bool AplicarProtocolos();
    bool emRepeticao_ = false;
};

class TNFeRecibo : public TNFeConsultaRecibo {
public:
    TNFeRecibo(TVIRiDFe* owner, INotasFiscais& notasFiscais);

    std::string NomeClasse() const override { return "TNFeRecibo"; }

protected:
    bool TratarResposta() override;
    void Limpar() override;
};

}  // namespace pdv
