#pragma once
// The exception class of the fiscal-document code. The issuing flow tells
// failures of the fiscal stack apart by this class; the messages are
// Portuguese texts for the operator and the log.

#include "platform/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdv {

// What a failed send tells beside its text: it timed out waiting for the
// answer, or the request failed with an internal error code. The issuing
// decides on these, never on the message.
struct TFalhaEnvio {
    enum class TTipo : std::uint8_t { Nenhuma, TimeOut, ErroInterno };
    TTipo tipo = TTipo::Nenhuma;
    std::int32_t codigo = 0;  // the internal error; 0 for a time-out
    std::size_t linha = 0;  // the line of the message that tells it
    // The cause and what to do, as the operator reads them (a transport
    // failure's, one of the message's lines); empty when the message is all
    // there is to tell.
    std::string motivo;
    // The transport's own words (libcurl's, OpenSSL's) for the log only.
    std::string detalhe;
};

class EVIRiDFeException : public EVIRiException {
public:
    explicit EVIRiDFeException(const std::string& mensagem, TFalhaEnvio falha = {})
        : EVIRiException(mensagem), falha_(falha) {}

    // Both take a UTF-8 message and store it as it is: the program's literal
    // texts are UTF-8 already, so neither converts.
    static EVIRiDFeException Create(const std::string& mensagem) { return EVIRiDFeException(mensagem); }
    static EVIRiDFeException CriaSemConversao(const std::string& mensagem) { return EVIRiDFeException(mensagem); }
    // A send with no answer within the time-out; the message is one line.
    static EVIRiDFeException TimeOut(const std::string& mensagem) {
        return EVIRiDFeException(mensagem, {TFalhaEnvio::TTipo::TimeOut, 0, 0, {}, {}});
    }
    // A request that failed with the code, told on the message's first
    // line; motivo is the operator's cause, detalhe the transport's own
    // words for the log.
    static EVIRiDFeException ErroInterno(std::int32_t codigo, const std::string& mensagem,
                                         const std::string& motivo = {}, const std::string& detalhe = {}) {
        return EVIRiDFeException(mensagem, {TFalhaEnvio::TTipo::ErroInterno, codigo, 0, motivo, detalhe});
    }

    const TFalhaEnvio& Falha() const { return falha_; }

private:
    TFalhaEnvio falha_;
};

// Raised by the NF-e services for their own checks (environment of the
// document, digest, access key).
class EVIRiNFeException : public EVIRiDFeException {
public:
    explicit EVIRiNFeException(const std::string& mensagem) : EVIRiDFeException(mensagem) {}
};

}  // namespace pdv
