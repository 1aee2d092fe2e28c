/*
 * Loads the TEF library and fills the public function pointers, all of them or none. Carrega binds
 * through a local handle and stores it in handle_ last, so Carregada turns true when every pointer
 * is set. A failure clears what was bound and throws, and a later call may try again.
 */
#include "checkout/tefclisitef.h"

#include <dlfcn.h>

#include "platform/bibliotecanativa.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

TCliSiTef::~TCliSiTef() { Descarrega(); }

std::string TCliSiTef::ArquivoLib(const std::string& pastaDLL) {
    if (Trim(pastaDLL).empty())
        return NomeLib;
    return IncludeTrailingPathDelimiter(pastaDLL) + NomeLib;
}

// The pointers lead into the library's code and would dangle after dlclose, so they are cleared
// with the handle. With nothing loaded this is harmless.
void TCliSiTef::Descarrega() {
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
    ConfiguraIntSiTefInterativoEx = nullptr;
    EscreveMensagemPermanentePinPad = nullptr;
    ObtemVersao = nullptr;
    ObtemInformacoesPinPad = nullptr;
    IniciaFuncaoSiTefInterativo = nullptr;
    ContinuaFuncaoSiTefInterativo = nullptr;
    FinalizaFuncaoSiTefInterativo = nullptr;
    ObtemQuantidadeTransacoesPendentes = nullptr;
    ValidaCampoCodigoEmBarras = nullptr;
    EnviaRecebeSiTefDireto = nullptr;
    VerificaPresencaPinPad = nullptr;
}

void TCliSiTef::Carrega(const std::string& pastaDLL) {
    // Once loaded, a call with another folder changes nothing.
    if (handle_)
        return;
    const std::string arquivo = ArquivoLib(pastaDLL);
    Status recusa;
    void* handle = AbreBibliotecaNativa(arquivo, recusa);
    if (!recusa.ok()) {
        GravaLog(recusa.text());
        throw ECliSiTef(recusa.text());
    }
    // Closes the local handle itself: handle_ is still null at this point, so Descarrega just
    // resets the pointers and nothing is closed twice. The exception is returned for the caller to
    // throw.
    auto falta = [&](const char* nome) {
        GravaLog(Format("Erro: não achou na pasta ===>  sLibName = %s, FuncName = %s", arquivo.c_str(), nome));
        if (handle)
            ::dlclose(handle);
        Descarrega();
        return ECliSiTef(Format("Erro carregando %s de %s", nome, NomeLib));
    };
    // A file that did not open without being refused is reported under the first entry point's
    // name.
    if (!handle)
        throw falta("ConfiguraIntSiTefInterativoEx");
    auto liga = [&](const char* nome, auto& ponteiro) {
        void* funcao = ::dlsym(handle, nome);
        if (!funcao)
            throw falta(nome);
        // The cast takes its type from the member passed in, so each pointer gets its own
        // signature.
        ponteiro = reinterpret_cast<std::remove_reference_t<decltype(ponteiro)>>(funcao);
    };
    liga("ConfiguraIntSiTefInterativoEx", ConfiguraIntSiTefInterativoEx);
    liga("EscreveMensagemPermanentePinPad", EscreveMensagemPermanentePinPad);
    liga("ObtemVersao", ObtemVersao);
    liga("ObtemInformacoesPinPad", ObtemInformacoesPinPad);
    liga("IniciaFuncaoSiTefInterativo", IniciaFuncaoSiTefInterativo);
    liga("ContinuaFuncaoSiTefInterativo", ContinuaFuncaoSiTefInterativo);
    liga("FinalizaFuncaoSiTefInterativo", FinalizaFuncaoSiTefInterativo);
    liga("ObtemQuantidadeTransacoesPendentes", ObtemQuantidadeTransacoesPendentes);
    liga("ValidaCampoCodigoEmBarras", ValidaCampoCodigoEmBarras);
    liga("EnviaRecebeSiTefDireto", EnviaRecebeSiTefDireto);
    liga("VerificaPresencaPinPad", VerificaPresencaPinPad);
    handle_ = handle;
}

}  // namespace pdv
