#pragma once
// The TEF client library "libclisitef.so", loaded at run time from the
// station's configuration folder, and its eleven entry points.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace pdv {

// A failure of the TEF library or of its wrappers; the message is the
// operator's text.
class ECliSiTef : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCliSiTef {
public:
    static constexpr const char* NomeLib = "libclisitef.so";
    static constexpr int kTamanhoBuffer = 20001;

    using TConfiguraIntSiTefInterativoEx = std::int32_t (*)(const char* endereco, const char* loja,
                                                            const char* terminal, std::int16_t reservado,
                                                            const char* parametros);
    using TEscreveMensagemPermanentePinPad = std::int32_t (*)(const char* mensagem);
    using TObtemVersao = std::int32_t (*)(char* versao1, char* versao2);
    using TObtemInformacoesPinPad = std::int32_t (*)(char* informacoes);
    using TIniciaFuncaoSiTefInterativo = std::int32_t (*)(std::int32_t funcao, const char* valor, const char* cupom,
                                                          const char* data, const char* hora, const char* operador,
                                                          const char* restricoes);
    using TContinuaFuncaoSiTefInterativo = std::int32_t (*)(std::int32_t* comando, std::int32_t* tipoCampo,
                                                            std::int16_t* minimo, std::int16_t* maximo, char* buffer,
                                                            std::int32_t tamanho, std::int32_t continua);
    using TFinalizaFuncaoSiTefInterativo = void (*)(std::int16_t confirma, const char* cupom, const char* data,
                                                    const char* hora, const char* parametros);
    using TObtemQuantidadeTransacoesPendentes = std::int32_t (*)(const char* data, const char* cupom);
    using TNaoUsada = void (*)();

    TCliSiTef() = default;
    ~TCliSiTef();
    TCliSiTef(const TCliSiTef&) = delete;
    TCliSiTef& operator=(const TCliSiTef&) = delete;

    // Loads pastaDLL + NomeLib (the bare name when the folder is empty) and
    // binds every entry point, once; ECliSiTef "Erro carregando %s de %s"
    // (entry point, library) when the file or a name is missing, or the
    // reason a file that others could change was refused.
    void Carrega(const std::string& pastaDLL);
    bool Carregada() const { return handle_ != nullptr; }
    // The file Carrega loads for a folder.
    static std::string ArquivoLib(const std::string& pastaDLL);

    TConfiguraIntSiTefInterativoEx ConfiguraIntSiTefInterativoEx = nullptr;
    TEscreveMensagemPermanentePinPad EscreveMensagemPermanentePinPad = nullptr;
    TObtemVersao ObtemVersao = nullptr;
    TObtemInformacoesPinPad ObtemInformacoesPinPad = nullptr;
    TIniciaFuncaoSiTefInterativo IniciaFuncaoSiTefInterativo = nullptr;
    TContinuaFuncaoSiTefInterativo ContinuaFuncaoSiTefInterativo = nullptr;
    TFinalizaFuncaoSiTefInterativo FinalizaFuncaoSiTefInterativo = nullptr;
    TObtemQuantidadeTransacoesPendentes ObtemQuantidadeTransacoesPendentes = nullptr;
    // Never called; the library must have them all the same.
    TNaoUsada ValidaCampoCodigoEmBarras = nullptr;
    TNaoUsada EnviaRecebeSiTefDireto = nullptr;
    TNaoUsada VerificaPresencaPinPad = nullptr;

private:
    void Descarrega();
    void* handle_ = nullptr;
};

}  // namespace pdv
