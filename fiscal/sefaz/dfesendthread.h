#pragma once
// One SEFAZ request on a thread of its own, so that the caller can stop
// waiting after the time-out. The thread carries its own HTTP back end with
// a copy of the facade's settings and shares only the facade's critical
// section, so an abandoned thread never touches the facade again.

#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfesslhttp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pdv {

class TDFeSSL;

class TDFeSendThread {
public:
    // Starts the request at once. Raises "TDFeSendThread, parâmetros
    // inválidos" without a facade, a text or a URL.
    static std::shared_ptr<TDFeSendThread> Iniciar(TDFeSSL* dfeSSL, std::shared_ptr<std::mutex> secaoCritica,
                                                   const std::string& conteudoXML, const std::string& url,
                                                   const std::string& soapAction, const std::string& mimeType);
    ~TDFeSendThread();
    TDFeSendThread(const TDFeSendThread&) = delete;
    TDFeSendThread& operator=(const TDFeSendThread&) = delete;

    // Ended, or an answer or an error is there.
    bool Concluido() const;
    // Waits until it is concluded or the limit passes; Concluido().
    bool AguardarAte(std::chrono::steady_clock::time_point limite);
    // Read after Concluido, or after Liberar.
    std::string Resposta() const;
    std::string MensagemErro() const;
    // What the error tells beside its text (an internal error code).
    TFalhaEnvio Falha() const;

    // Waits for the end of a concluded thread.
    void Aguardar();
    // Leaves the thread to end by itself; aborts its request unless it has
    // already ended.
    void Abandonar();

private:
    TDFeSendThread() = default;
    void Execute();

    std::unique_ptr<TDFeSSLHttpClass> HTTP;
    std::shared_ptr<std::mutex> SecaoCritica;
    std::string ConteudoXML, URL, SoapAction, MimeType;
    mutable std::mutex estado_;
    std::condition_variable concluiu_;
    std::string resposta_, mensagemErro_;
    TFalhaEnvio falha_;
    std::atomic<bool> requisicaoEncerrada_{true};
    std::atomic<bool> terminado_{false};
    std::atomic<bool> abandonado_{false};
    std::thread thread_;
};

}  // namespace pdv
