#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A till opening as the back office sees it.
class TRetagDadosAbertura {
public:
    std::string id_abertura;  // GUID
    std::string data_abertura;
    std::int32_t num_pdv = 0;
    std::int32_t id_usuario_fk = 0;  // operator
    std::int32_t id_usu_abertura = 0;  // who authorised the opening
    std::int32_t id_usu_fechamento = 0;  // who closed it
    Money dinheiro_inicial;  // opening cash

    static constexpr auto JsonFields() {
        using T = TRetagDadosAbertura;
        return std::make_tuple(PDV_JSON_KEY(T, id_abertura), PDV_JSON_KEY(T, data_abertura), PDV_JSON_KEY(T, num_pdv),
                               PDV_JSON_KEY(T, id_usuario_fk), PDV_JSON_KEY(T, id_usu_abertura),
                               PDV_JSON_KEY(T, id_usu_fechamento), PDV_JSON_KEY(T, dinheiro_inicial));
    }
};

// Reply of GET /aberturas/... and of POST /aberturas/.
class TRetagAbertura {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    TRetagDadosAbertura abertura;

    static constexpr auto JsonFields() {
        using T = TRetagAbertura;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, abertura));
    }
};

}  // namespace pdv
