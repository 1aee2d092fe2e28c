// Sending through the signing facade: the direct request under the
// facade's critical section, and the request on a send thread with a
// time-out.
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfehttpopenssl.h"
#include "fiscal/sefaz/dfesendthread.h"
#include "fiscal/sefaz/dfessl.h"

#include <chrono>
#include <thread>

namespace pdv {

// Settings other than httpOpenSSL give the plain base class, whose ExecutarRequisicao sends
// nothing and leaves the status at 0, so a checked send through it fails.
std::unique_ptr<TDFeSSLHttpClass> TDFeSSL::CriarSSLHttpClass() {
    if (SSLHttpLib() == httpOpenSSL)
        return std::make_unique<TDFeHttpOpenSSL>(*this);
    return std::make_unique<TDFeSSLHttpClass>(*this);
}

// Nothing here clears the body, headers or MIME type, so what the back end still holds from an
// earlier request or from the caller stays set for this one.
bool TDFeSSL::HTTPMethod(const std::string& metodo, const std::string& url) {
    return SSLHttpClass().HTTPMethod(metodo, url);
}

// Limpar must come before DadosEnvio is filled, since it empties that field too; it also drops the
// headers and MIME type of an earlier request.
std::string TDFeSSL::HTTPPost(const std::string& dados, const std::string& url) {
    TDFeSSLHttpClass& http = SSLHttpClass();
    http.Limpar();
    http.DadosEnvio = dados;
    http.HTTPMethod("POST", url);
    return http.DadosResposta;
}

std::string TDFeSSL::Enviar(std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                            std::string mimeType, const std::string& autorizacao, bool verificarResultado) {
    if (UseCertificateHTTP)
        CarregarCertificadoSeNecessario();
    if (mimeType.empty())
        mimeType = "application/soap+xml; charset=utf-8";

    if (!TimeOutPorThread) {
        // The send threads lock this same mutex, so a request that was abandoned but has not yet
        // returned keeps a direct send waiting here.
        std::lock_guard<std::mutex> secao(*secaoCritica_);
        return SSLHttpClass().EnviarRequisicao(conteudoXML, url, soapAction, mimeType, autorizacao, verificarResultado);
    }

    // The limit counts in milliseconds, so a time-out below a second still
    // gives the request that long.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
    // The limit was fixed before this call, so waiting for the critical section counts: with
    // TimeOut at 5000 and 2000 ms lost behind another request, 3000 ms remain for this one.
    auto envio = TDFeSendThread::Iniciar(this, secaoCritica_, conteudoXML, url, soapAction, mimeType);
    // Woken by the answer itself, not at the next turn of a polling loop.
    envio->AguardarAte(limite);
    // Asked afresh instead of using the wait's result, so an answer that lands just after the
    // limit is still taken.
    if (envio->Concluido())
        envio->Aguardar();
    else
        envio->Abandonar();
    const std::string resposta = envio->Resposta();
    const std::string erro = envio->MensagemErro();
    if (!erro.empty())
        throw EVIRiDFeException("Erro na thread de envio: " + erro, envio->Falha());
    // After Abandonar both getters return empty strings, so a time-out passes the error test and
    // is raised here; an empty answer from the server takes the same way.
    if (resposta.empty())
        throw EVIRiDFeException::TimeOut("Timeout - Não foi possível obter a resposta do servidor");
    return resposta;
}

std::shared_ptr<TDFeSendThread> TDFeSendThread::Iniciar(TDFeSSL* dfeSSL, std::shared_ptr<std::mutex> secaoCritica,
                                                        const std::string& conteudoXML, const std::string& url,
                                                        const std::string& soapAction, const std::string& mimeType) {
    if (!dfeSSL || conteudoXML.empty() || url.empty())
        throw EVIRiDFeException::Create("TDFeSendThread, parâmetros inválidos");
    std::shared_ptr<TDFeSendThread> t(new TDFeSendThread());
    // These fields are filled before the thread starts, because Execute reads them without taking
    // estado_. The back end is the thread's own, so aborting it leaves the facade's untouched.
    t->SecaoCritica = std::move(secaoCritica);
    t->HTTP = dfeSSL->CriarSSLHttpClass();
    if (auto* openssl = dynamic_cast<TDFeHttpOpenSSL*>(t->HTTP.get()))
        openssl->FixarConfiguracao();
    t->ConteudoXML = conteudoXML;
    t->URL = url;
    t->SoapAction = soapAction;
    t->MimeType = mimeType;
    // The thread holds itself alive: an abandoned send frees itself when
    // its request returns.
    t->thread_ = std::thread([self = t] { self->Execute(); });
    return t;
}

TDFeSendThread::~TDFeSendThread() {
    requisicaoEncerrada_ = true;
    if (thread_.joinable()) {
        // When the thread itself drops the last reference, this destructor runs on that very
        // thread, where join would wait for itself; hence the detach.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void TDFeSendThread::Execute() {
    requisicaoEncerrada_ = false;
    try {
        std::lock_guard<std::mutex> secao(*SecaoCritica);
        // Abandoned while waiting for the section: nobody wants the answer.
        if (abandonado_)
            throw EVIRiDFeException::Create("Requisição abortada");
        std::string resposta = HTTP->EnviarRequisicao(ConteudoXML, URL, SoapAction, MimeType, "", true);
        std::lock_guard<std::mutex> trava(estado_);
        resposta_ = std::move(resposta);
        requisicaoEncerrada_ = true;
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> trava(estado_);
        mensagemErro_ = e.what();
        if (const auto* dfe = dynamic_cast<const EVIRiDFeException*>(&e))
            falha_ = dfe->Falha();
    }
    requisicaoEncerrada_ = true;
    {
        std::lock_guard<std::mutex> trava(estado_);
        // Set under the mutex that AguardarAte checks its predicate with; otherwise the
        // notification could fall between that check and the sleep and be lost.
        terminado_ = true;
    }
    concluiu_.notify_all();
    if (abandonado_) {
        // Nobody will join: let the last reference (this thread's) go.
        std::lock_guard<std::mutex> trava(estado_);
        if (thread_.joinable())
            thread_.detach();
    }
}

bool TDFeSendThread::AguardarAte(std::chrono::steady_clock::time_point limite) {
    std::unique_lock<std::mutex> trava(estado_);
    return concluiu_.wait_until(trava, limite,
                                [this] { return terminado_.load() || !resposta_.empty() || !mensagemErro_.empty(); });
}

bool TDFeSendThread::Concluido() const {
    if (terminado_)
        return true;
    std::lock_guard<std::mutex> trava(estado_);
    return !resposta_.empty() || !mensagemErro_.empty();
}

std::string TDFeSendThread::Resposta() const {
    std::lock_guard<std::mutex> trava(estado_);
    return abandonado_ ? std::string() : resposta_;
}

std::string TDFeSendThread::MensagemErro() const {
    std::lock_guard<std::mutex> trava(estado_);
    return abandonado_ ? std::string() : mensagemErro_;
}

TFalhaEnvio TDFeSendThread::Falha() const {
    std::lock_guard<std::mutex> trava(estado_);
    return abandonado_ ? TFalhaEnvio{} : falha_;
}

void TDFeSendThread::Aguardar() {
    if (thread_.joinable())
        thread_.join();
}

void TDFeSendThread::Abandonar() {
    {
        std::lock_guard<std::mutex> trava(estado_);
        abandonado_ = true;
        // Whichever side comes second detaches: if Execute has already finished, it is done here;
        // if not, Execute sees abandonado_ at its end and does it. Testing joinable under estado_
        // keeps it from happening twice.
        if (terminado_ && thread_.joinable())
            thread_.detach();
    }
    if (!requisicaoEncerrada_.exchange(true))
        HTTP->AbortarRequisicao();
}

}  // namespace pdv
