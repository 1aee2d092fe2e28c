#pragma once
// The exception class of the fiscal-document code. The issuing flow tells
// failures of the fiscal stack apart by this class; the messages are
// Portuguese texts for the operator and the log.

#include "platform/exceptions.h"

#include <string>

namespace pdv {

class EVIRiDFeException : public EVIRiException {
public:
    explicit EVIRiDFeException(const std::string& mensagem) : EVIRiException(mensagem) {}

    // Both take a UTF-8 message and store it as it is: the program's literal
    // texts are UTF-8 already, so neither converts.
    static EVIRiDFeException Create(const std::string& mensagem) { return EVIRiDFeException(mensagem); }
    static EVIRiDFeException CriaSemConversao(const std::string& mensagem) { return EVIRiDFeException(mensagem); }
};

// Raised by the NF-e services for their own checks (environment of the
// document, digest, access key).
class EVIRiNFeException : public EVIRiDFeException {
public:
    explicit EVIRiNFeException(const std::string& mensagem) : EVIRiDFeException(mensagem) {}
};

}  // namespace pdv
