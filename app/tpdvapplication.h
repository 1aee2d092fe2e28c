#pragma once

#include <functional>
#include <string>

#include <QApplication>

namespace pdv {

// The application object. An exception that escapes an event handler is
// caught here and handed to the installed handler (the main window's
// AppException) instead of ending the program.
class TPdvApplication : public QApplication {
    Q_OBJECT
public:
    // Receives the exception's class name and message, for the log, and
    // the sentence the operator reads of it (TextoDaExcecao).
    using TratadorExcecao =
        std::function<void(const std::string& classe, const std::string& mensagem, const std::string& texto)>;

    TPdvApplication(int& argc, char** argv);

    void DefineTratadorExcecao(TratadorExcecao tratador) { tratador_ = std::move(tratador); }

    bool notify(QObject* receptor, QEvent* evento) override;

    // The class name shown for an exception: the demangled type name with
    // our own namespace left out ("EConvertError" for pdv::EConvertError)
    // and any other namespace kept ("std::runtime_error").
    static std::string NomeClasse(const char* nomeInterno);

private:
    void Trata(const std::string& classe, const std::string& mensagem, const std::string& texto);

    TratadorExcecao tratador_;
};

}  // namespace pdv
