#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/status.h"

namespace pdv {

// The printer-status library could not be loaded.
class ENaoFiscal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Wrapper of the vendor printer-status library "libInterfaceEpsonNF.so",
// which opens the printer's port by name itself, apart from the printer
// component: loads it from a folder, binds its four entry points and turns
// their numeric answers into a status.
class TLibNaoFiscal {
public:
    static constexpr const char* NomeLib = "libInterfaceEpsonNF.so";

    std::string PathDLL;  // folder of the library; blank: the system's search
    std::string Porta;  // port name handed to the library
    bool GavetaSinalInvertido = false;
    std::int32_t CodigoGavetaAberta = 1;  // the drawer value that means "open"

    using TIniciaPorta = std::int32_t (*)(const char* porta);
    using TSemArgumento = std::int32_t (*)();
    TIniciaPorta IniciaPorta = nullptr;
    TSemArgumento FechaPorta = nullptr;
    TSemArgumento Le_Status_Gaveta = nullptr;
    TSemArgumento Le_Status = nullptr;

    void SetGavetaSinalInvertido(bool invertido);
    // Binds the entry points not bound yet; ENaoFiscal "Erro carregando %s
    // de %s" for the first that cannot be, the ones before it stay bound.
    void CarregaLib();
    // Opens the library's port, reads the printer (and the drawer, when
    // asked and the printer is usable) and closes the port. Ok "OK", or
    // OkComAviso for a usable printer with a remark (little paper, a code
    // of its own); Offline when the port could not be opened;
    // Refused for an open drawer; Failure for a printer or read error.
    Status StatusImpressora(bool leGaveta);

    // Loads the library file and looks the symbol up; the handle stays open
    // for the rest of the run (the system keeps one copy per file).
    static bool ObtemFuncaoHandle(const std::string& arquivo, const std::string& simbolo, void*& funcao, void*& handle);
    static bool ObtemFuncao(const std::string& arquivo, const std::string& simbolo, void*& funcao);
    // "[YYYY-MM-DD HH:NN:SS] message" to the debug output.
    static void RegistraLog(const std::string& mensagem);

private:
    void CarregaFuncoes();
    std::string ArquivoLib() const;
};

}  // namespace pdv
