#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// An operator.
class TRetagUsuario {
public:
    std::int32_t id_empresa_fk = 0;
    std::int32_t id_usuario = 0;
    std::string nome_usuario;
    std::int32_t id_nivel_fk = 0;  // user level
    std::string senha_md5;  // MD5 of the upper-cased password, 32 lower-case hex digits
    std::string cartao;  // operator card

    static constexpr auto JsonFields() {
        using T = TRetagUsuario;
        return std::make_tuple(PDV_JSON_KEY(T, id_empresa_fk), PDV_JSON_KEY(T, id_usuario),
                               PDV_JSON_KEY(T, nome_usuario), PDV_JSON_KEY(T, id_nivel_fk), PDV_JSON_KEY(T, senha_md5),
                               PDV_JSON_KEY(T, cartao));
    }
};

// The operators (GET /usuarios/).
class TRetagUsuarios {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagUsuario> usuarios;

    static constexpr auto JsonFields() {
        using T = TRetagUsuarios;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, usuarios));
    }
};

}  // namespace pdv
