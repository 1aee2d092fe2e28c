#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A station setting to change in memory.
class TRetagCmdPdvIni {
public:
    std::string secao;
    std::string chave;
    std::string valor;

    static constexpr auto JsonFields() {
        using T = TRetagCmdPdvIni;
        return std::make_tuple(PDV_JSON_KEY(T, secao), PDV_JSON_KEY(T, chave), PDV_JSON_KEY(T, valor));
    }
};

// A sale to upload again.
class TRetagCmdEnviarXml {
public:
    std::string chave_acesso;
    std::int64_t num_cupom = 0;

    static constexpr auto JsonFields() {
        using T = TRetagCmdEnviarXml;
        return std::make_tuple(PDV_JSON_KEY(T, chave_acesso), PDV_JSON_KEY(T, num_cupom));
    }
};

// Remote commands (GET /comandos/).
class TRetagComandos {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagCmdPdvIni> pdv_ini;
    JsonList<TRetagCmdEnviarXml> enviar_xml;

    static constexpr auto JsonFields() {
        using T = TRetagComandos;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, pdv_ini), PDV_JSON_KEY(T, enviar_xml));
    }
};

}  // namespace pdv
