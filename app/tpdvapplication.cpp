/*
 * Keeps an exception thrown by an event handler from leaving Qt's event delivery. notify catches
 * it, NomeClasse makes its type readable, and Trata passes it to the installed handler or, failing
 * that, to standard error.
 */
#include "app/tpdvapplication.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

#include "checkout/textoexcecao.h"

namespace pdv {

TPdvApplication::TPdvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPdvApplication::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
        Trata(NomeClasse(typeid(e).name()), e.what(), TextoDaExcecao(&e));
    } catch (...) {
        // The thrown object need not be a std::exception, so its type comes from the C++ runtime,
        // and may be null.
        const std::type_info* tipo = abi::__cxa_current_exception_type();
        Trata(tipo ? NomeClasse(tipo->name()) : std::string("?"), "", TextoDaExcecao(nullptr));
    }
    return false;
}

std::string TPdvApplication::NomeClasse(const char* nomeInterno) {
    int status = 0;
    // The demangled text is allocated with malloc, hence std::free.
    std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(nomeInterno, nullptr, nullptr, &status), std::free);
    std::string texto = (status == 0 && nome) ? nome.get() : nomeInterno;
    if (texto.rfind("pdv::", 0) == 0)
        texto.erase(0, 5);
    return texto;
}

void TPdvApplication::Trata(const std::string& classe, const std::string& mensagem, const std::string& texto) {
    // A throw from here would escape notify's catch block.
    try {
        if (tratador_) {
            tratador_(classe, mensagem, texto);
            return;
        }
    } catch (...) {
        // The handler itself failed: fall through to standard error.
    }
    std::fprintf(stderr, "#### EXCEPTION %s: %s\n", classe.c_str(), mensagem.c_str());
}

}  // namespace pdv
