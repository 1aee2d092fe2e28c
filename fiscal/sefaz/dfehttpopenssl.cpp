#include "fiscal/sefaz/dfehttpopenssl.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/senhaprotegida.h"
#include "platform/strutils.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <cerrno>

namespace pdv {

namespace {

const char* NomeTipoSSL(TSSLType tipo) {
    switch (tipo) {
        case LT_all:
            return "LT_all";
        case LT_SSLv2:
            return "LT_SSLv2";
        case LT_SSLv3:
            return "LT_SSLv3";
        case LT_TLSv1:
            return "LT_TLSv1";
        case LT_TLSv1_1:
            return "LT_TLSv1_1";
        case LT_TLSv1_2:
            return "LT_TLSv1_2";
        case LT_TLSv1_3:
            return "LT_TLSv1_3";
        case LT_SSHv2:
            return "LT_SSHv2";
    }
    return "?";
}

void ApagarConfiguracao(TConfiguracaoHttp& c) {
    ApagarSegredo(c.Senha);
    ApagarSegredo(c.DadosPFX);
    ApagarSegredo(c.ProxyPass);
}

}  // namespace

const char* const TDFeHttpOpenSSL::UserAgent = "Synapse OpenSSL VIRi/1.0";

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& dfeSSL) : TDFeSSLHttpClass(dfeSSL) {}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() {
    ApagarConfiguracao(atual_);
    if (fixa_)
        ApagarConfiguracao(*fixa_);
}

TConfiguracaoHttp TDFeHttpOpenSSL::LerConfiguracao() {
    TDFeSSL& ssl = DFeSSL();
    TConfiguracaoHttp c;
    c.ProxyHost = ssl.ProxyHost;
    c.ProxyPort = ssl.ProxyPort;
    c.ProxyUser = ssl.ProxyUser;
    c.ProxyPass = ssl.ProxyPass;
    c.TimeOut = ssl.TimeOut;
    c.PrazoTotal = ssl.TimeOutPorThread ? 0 : ssl.TimeOut;
    c.SSLType = ssl.SSLType;
    c.ArquivoCA = ssl.ArquivoCA;
    c.UseCertificateHTTP = ssl.UseCertificateHTTP;
    if (c.UseCertificateHTTP) {
        c.DadosPFX = ssl.SSLCryptClass().ObterConteudoPFX();
        c.Senha = ssl.Senha();
    }
    return c;
}

void TDFeHttpOpenSSL::FixarConfiguracao() { fixa_ = LerConfiguracao(); }

void TDFeHttpOpenSSL::PrepararRequisicao() {
    TDFeSSLHttpClass::PrepararRequisicao();
    ultimoErro_.clear();
    detalheErro_.clear();
    ApagarConfiguracao(atual_);
    atual_ = fixa_ ? *fixa_ : LerConfiguracao();
    std::lock_guard<std::mutex> trava(cancelamento_);
    if (abortado_) {
        ultimoErro_ = "Requisição abortada";
        throw EVIRiDFeException::CriaSemConversao(ultimoErro_);
    }
    cancel_ = std::make_shared<HttpCancel>();
}

void TDFeHttpOpenSSL::VerificarTipoSSL(TSSLType tipo) {
    // Only TLS 1.2 and later are offered: the older versions are broken and
    // SEFAZ no longer accepts them.
    if (tipo == LT_TLSv1_2 || tipo == LT_TLSv1_3 || tipo == LT_all)
        return;
    ultimoErro_ = Format("%s, não suporta %s", OpenSSL_version(OPENSSL_VERSION), NomeTipoSSL(tipo));
    throw EVIRiDFeException::CriaSemConversao(ultimoErro_);
}

std::string TDFeHttpOpenSSL::LerDescricaoErro() { return ultimoErro_; }

std::string TDFeHttpOpenSSL::LerDetalheErro() { return detalheErro_; }

// The operator reads a transport failure in Portuguese, with what to do
// (HttpTextoDaFalha); libcurl's words go to the log only.
std::string TDFeHttpOpenSSL::TextoDaFalha(const HttpResponse& resp) const {
    return HttpTextoDaFalha(resp, TamanhoMaximoResposta);
}

bool TDFeHttpOpenSSL::ExecutarRequisicao() {
    PrepararRequisicao();
    VerificarTipoSSL(atual_.SSLType);

    HttpRequest rq;
    rq.method = Metodo;
    rq.url = URL;
    rq.body = DadosEnvio;
    rq.contentType = MimeType;
    rq.userAgent = UserAgent;
    if (!SoapAction.empty())
        rq.headers["SOAPAction"] = "\"" + SoapAction + "\"";
    for (const std::string& linha : CabecalhoEnvio) {
        const std::size_t p = linha.find(':');
        if (p != std::string::npos)
            rq.headers[Trim(linha.substr(0, p))] = Trim(linha.substr(p + 1));
    }
    rq.proxy.host = atual_.ProxyHost;
    rq.proxy.port = StrToIntDef(atual_.ProxyPort, 0);
    rq.proxy.user = atual_.ProxyUser;
    rq.proxy.pass = atual_.ProxyPass;
    // The time-out bounds the connection (through a proxy too) and every
    // wait for data, as a socket time-out does.
    rq.connectTimeoutMs = atual_.TimeOut;
    rq.readTimeoutMs = atual_.TimeOut;
    // A server that trickles or never ends its answer is bounded by the
    // deadline of the whole call and by the answer's size.
    rq.timeoutMs = atual_.PrazoTotal;
    rq.maxBodyBytes = TamanhoMaximoResposta;
    rq.verifyPeer = true;
    // Kept for the next request to SEFAZ; a request found on a kept
    // connection that closed with no answer is never sent again: it fails
    // as one whose answer was lost.
    rq.keepConnection = true;
    rq.caFile = atual_.ArquivoCA;
    rq.tlsMinimo = atual_.SSLType == LT_TLSv1_3 ? HttpTlsMinimo::Tls13 : HttpTlsMinimo::Tls12;
    if (atual_.UseCertificateHTTP && !atual_.DadosPFX.empty()) {
        rq.clientPkcs12 = atual_.DadosPFX;
        rq.clientPkcs12Password = atual_.Senha;
    }
    {
        std::lock_guard<std::mutex> trava(cancelamento_);
        rq.cancel = cancel_;
    }

    // Errors left queued by the certificate's loading would otherwise be
    // taken for the handshake's reason.
    ERR_clear_error();
    HttpResponse resp = HttpPerform(rq);
    ApagarSegredo(rq.clientPkcs12);
    ApagarSegredo(rq.clientPkcs12Password);
    HTTPResultCode = static_cast<std::int32_t>(resp.status);
    if (!resp.ok) {
        // An answer lost on a kept connection is a time-out to the caller:
        // the server may hold the request.
        InternalErrorCode = resp.cancelled ? ECANCELED : resp.timedOut || resp.answerLost ? ETIMEDOUT : EIO;
        // No server reached (name not resolved, connection refused): the
        // request certainly never left, which the caller may rely on.
        if (InternalErrorCode == EIO &&
            (resp.codigoTransporte == CURLE_COULDNT_CONNECT || resp.codigoTransporte == CURLE_COULDNT_RESOLVE_HOST ||
             resp.codigoTransporte == CURLE_COULDNT_RESOLVE_PROXY))
            InternalErrorCode = ECONNREFUSED;
        // The operator reads the cause and what to do (a refused server
        // certificate is named as such); the transport's own text (a TLS
        // version no side accepts, a handshake that never ends...) goes
        // with the failure to the log.
        ultimoErro_ = TextoDaFalha(resp);
        detalheErro_ = resp.error;
        throw EVIRiDFeException::ErroInterno(InternalErrorCode,
                                             Format("Erro Interno: %d\nErro HTTP: %d\nURL: %s", InternalErrorCode,
                                                    HTTPResultCode, UrlWithoutUserInfo(URL).c_str()) +
                                                 "\n" + LerDescricaoErro(),
                                             ultimoErro_, detalheErro_);
    }
    InternalErrorCode = 0;
    DadosResposta = std::move(resp.body);
    CabecalhoResposta.clear();
    for (const auto& [nome, valor] : resp.headers)
        CabecalhoResposta.push_back(nome + ": " + valor);
    return true;
}

void TDFeHttpOpenSSL::AbortarRequisicao() {
    std::lock_guard<std::mutex> trava(cancelamento_);
    abortado_ = true;
    if (cancel_)
        cancel_->Cancel();
}

}  // namespace pdv
