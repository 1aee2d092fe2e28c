#pragma once
// The HTTP back end of the signing facade over the platform's libcurl
// client: TLS 1.2 or later with the server verified against the configured
// CA bundle, the A1 certificate offered from its PKCS#12 bytes in memory,
// proxy, time-outs, and an abort that another thread may call.

#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/dfesslhttp.h"
#include "platform/httpclient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pdv {

// What a request takes from the facade.
struct TConfiguracaoHttp {
    std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    std::int32_t TimeOut = 5000;
    // Deadline of the whole request (ms), in the direct mode where no
    // waiting thread bounds it; 0: none.
    std::int32_t PrazoTotal = 0;
    TSSLType SSLType = LT_TLSv1_2;
    std::string ArquivoCA;
    bool UseCertificateHTTP = true;
    std::string DadosPFX, Senha;  // wiped when replaced or freed
};

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
public:
    explicit TDFeHttpOpenSSL(TDFeSSL& dfeSSL);
    ~TDFeHttpOpenSSL() override;

    void PrepararRequisicao() override;
    std::string LerDescricaoErro() override;
    std::string LerDetalheErro() override;
    bool ExecutarRequisicao() override;
    void AbortarRequisicao() override;

    // Copies the facade's settings now; later requests use this copy and
    // never read the facade again (a send thread may outlive it).
    void FixarConfiguracao();

    static const char* const UserAgent;
    // Largest answer accepted: far above any SEFAZ answer (a distribution
    // of 50 documents stays within a few megabytes), so a runaway server
    // cannot exhaust the memory.
    static constexpr std::size_t TamanhoMaximoResposta = 16u << 20;

private:
    TConfiguracaoHttp LerConfiguracao();
    // Raises "<library>, não suporta <version>" for a version below TLS 1.2.
    void VerificarTipoSSL(TSSLType tipo);
    // The text of a transport failure as the operator reads it.
    std::string TextoDaFalha(const HttpResponse& resp) const;

    std::optional<TConfiguracaoHttp> fixa_;
    TConfiguracaoHttp atual_;
    std::string ultimoErro_;
    std::string detalheErro_;  // the transport's own words on the last failure, for the log
    std::mutex cancelamento_;
    std::shared_ptr<HttpCancel> cancel_;
    bool abortado_ = false;
};

}  // namespace pdv
