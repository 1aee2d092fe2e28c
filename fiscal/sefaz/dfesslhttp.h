#pragma once
// The HTTP back end's base: the state of one request and its result check.
// A concrete back end performs the transfer in ExecutarRequisicao.

#include <cstdint>
#include <string>
#include <vector>

namespace pdv {

class TDFeSSL;

class TDFeSSLHttpClass {
public:
    explicit TDFeSSLHttpClass(TDFeSSL& dfeSSL);
    virtual ~TDFeSSLHttpClass() = default;
    TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
    TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

    virtual void PrepararRequisicao();
    virtual std::string LerDescricaoErro() { return {}; }
    // The transport's own words on the last failure, for the log only.
    virtual std::string LerDetalheErro() { return {}; }
    virtual bool ExecutarRequisicao();
    // May be called from another thread than the one running the request.
    virtual void AbortarRequisicao() {}

    void Limpar();
    bool HTTPMethod(const std::string& metodo, const std::string& url);
    // One complete request: POST with the text as body (GET without), the
    // Authorization header when given; with verificarResultado a status
    // outside 200..202 is a failure. Every failure raises EVIRiDFeException
    // with the codes, the URL, LerDescricaoErro and the response read so far.
    std::string EnviarRequisicao(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                                 const std::string& mimeType, const std::string& autorizacao, bool verificarResultado);

    std::string DadosResposta;
    std::string DadosEnvio;
    std::vector<std::string> CabecalhoEnvio;  // "Name: value"
    std::vector<std::string> CabecalhoResposta;
    std::string URL, Metodo, MimeType, SoapAction;
    std::int32_t HTTPResultCode = 0;
    std::int32_t InternalErrorCode = 0;

    TDFeSSL& DFeSSL() { return dfeSSL_; }

private:
    TDFeSSL& dfeSSL_;
};

}  // namespace pdv
