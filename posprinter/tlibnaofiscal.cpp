/*
 * Loads the printer-status library at run time and turns its numeric answers into a Status.
 * CarregaLib has to run first: it checks the library file, then looks up the four entry points and
 * stores them in the public function pointers. StatusImpressora calls through those pointers,
 * opening the port, reading the printer and perhaps the drawer, and closing the port again.
 * Loading problems are thrown as ENaoFiscal, while printer problems come back as a Status.
 */
#include "posprinter/tlibnaofiscal.h"

#include <dlfcn.h>

#include "platform/bibliotecanativa.h"
#include "platform/datetime.h"
#include "platform/debuglog.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

// Flag and code change together, because StatusImpressora compares only with CodigoGavetaAberta.
// Setting the flag directly would have no effect on it.
void TLibNaoFiscal::SetGavetaSinalInvertido(bool invertido) {
    GavetaSinalInvertido = invertido;
    CodigoGavetaAberta = invertido ? 2 : 1;
}

void TLibNaoFiscal::CarregaLib() { CarregaFuncoes(); }

std::string TLibNaoFiscal::ArquivoLib() const {
    if (Trim(PathDLL).empty())
        return NomeLib;
    return IncludeTrailingPathDelimiter(PathDLL) + NomeLib;
}

void TLibNaoFiscal::CarregaFuncoes() {
    const std::string arquivo = ArquivoLib();
    // Checked before anything is opened, since loading a shared library can already run code from
    // it.
    if (const Status recusa = VerificaBibliotecaNativa(arquivo); !recusa.ok()) {
        RegistraLog(recusa.text());
        throw ENaoFiscal(recusa.text());
    }
    auto liga = [&](const char* nome, auto& ponteiro) {
        // A pointer that is already bound is kept, so calling CarregaLib again after a failure
        // goes on with the ones still missing.
        if (ponteiro)
            return;
        void* funcao = nullptr;
        if (!ObtemFuncao(arquivo, nome, funcao)) {
            RegistraLog(Format("Erro: não achou na pasta ===>  sLibName = %s, FuncName = %s", arquivo.c_str(), nome));
            throw ENaoFiscal(Format("Erro carregando %s de %s", nome, NomeLib));
        }
        // The cast takes its type from the member passed in, so each pointer gets its own
        // signature.
        ponteiro = reinterpret_cast<std::remove_reference_t<decltype(ponteiro)>>(funcao);
    };
    liga("IniciaPorta", IniciaPorta);
    liga("FechaPorta", FechaPorta);
    liga("Le_Status_Gaveta", Le_Status_Gaveta);
    liga("Le_Status", Le_Status);
}

bool TLibNaoFiscal::ObtemFuncaoHandle(const std::string& arquivo, const std::string& simbolo, void*& funcao,
                                      void*& handle) {
    // Cleared first, so the caller gets null on failure. On a false result, handle tells the cases
    // apart: null means the library did not open, non-null that the symbol is missing.
    funcao = nullptr;
    Status recusa;
    handle = AbreBibliotecaNativa(arquivo, recusa);
    if (!handle)
        return false;
    funcao = ::dlsym(handle, simbolo.c_str());
    return funcao != nullptr;
}

bool TLibNaoFiscal::ObtemFuncao(const std::string& arquivo, const std::string& simbolo, void*& funcao) {
    void* handle = nullptr;
    return ObtemFuncaoHandle(arquivo, simbolo, funcao, handle);
}

void TLibNaoFiscal::RegistraLog(const std::string& mensagem) {
    DebugLog(Format("[%s] %s", DateTime::Now().Format("yyyy-mm-dd hh:nn:ss").c_str(), mensagem.c_str()));
}

Status TLibNaoFiscal::StatusImpressora(bool leGaveta) {
    // Never bound: the settings check did not load the library.
    if (!IniciaPorta || !FechaPorta || !Le_Status || (leGaveta && !Le_Status_Gaveta))
        return Status::Failure(Format("Erro carregando %s", NomeLib));

    if (IniciaPorta(Porta.c_str()) == 0)
        return Status::Offline(Format("Erro na impressora %s", Porta.c_str()));

    // The port is open from here on. Each branch sets resultado instead of returning, so that
    // FechaPorta below is reached.
    Status resultado;
    const std::int32_t status = Le_Status();
    RegistraLog(Format("Impressora => Le_Status(): %d", status));
    switch (status) {
        case 0:
            resultado = Status::Failure("Erro lendo status da impressora");
            break;
        case 5:
            resultado = Status::OkComAviso("OK: Impressora com pouco papel");
            break;
        case 9:
            resultado = Status::Failure("ERRO: Tampa aberta");
            break;
        case 24:
            resultado = Status::Ok("OK");
            break;
        case 32:
            resultado = Status::Failure("ERRO: Impressora sem papel");
            break;
        // Any other code counts as usable and is shown in the text: 7 gives "OK: código 7".
        default:
            resultado = Status::OkComAviso(Format("OK: código %d", status));
            break;
    }

    // ok() also holds for a status with a remark, so the drawer is read with little paper too. A
    // drawer error or an open drawer then replaces that remark.
    if (resultado.ok() && leGaveta) {
        const std::int32_t gaveta = Le_Status_Gaveta();
        RegistraLog(Format("Impressora => Le_Status_Gaveta(): %d", gaveta));
        if (gaveta == 0)
            resultado = Status::Failure("Erro lendo status da gaveta");
        else if (gaveta == CodigoGavetaAberta)
            resultado = Status::Refused("AVISO: Gaveta aberta");
    }

    FechaPorta();
    return resultado;
}

}  // namespace pdv
