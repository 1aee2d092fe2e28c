#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// The reason type asked for a transaction code.
class TRetagMotivoTipo {
public:
    std::int64_t cod_trans = 0;
    std::int32_t tipo = 0;
    std::string descricao;

    static constexpr auto JsonFields() {
        using T = TRetagMotivoTipo;
        return std::make_tuple(PDV_JSON_KEY(T, cod_trans), PDV_JSON_KEY(T, tipo), PDV_JSON_KEY(T, descricao));
    }
};

// A reason of one type.
class TRetagMotivoItem {
public:
    std::int32_t tipo = 0;
    std::int32_t codigo = 0;
    std::string justif;  // text
    std::int32_t ordem = 0;  // display order
    bool cupom = false;  // applies to a whole sale

    static constexpr auto JsonFields() {
        using T = TRetagMotivoItem;
        return std::make_tuple(PDV_JSON_KEY(T, tipo), PDV_JSON_KEY(T, codigo), PDV_JSON_KEY(T, justif),
                               PDV_JSON_KEY(T, ordem), PDV_JSON_KEY(T, cupom));
    }
};

// Justification reasons (GET /motivos/, cache file "justificativas.conf").
class TRetagMotivos {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagMotivoTipo> tipos;
    JsonList<TRetagMotivoItem> motivos;

    static constexpr auto JsonFields() {
        using T = TRetagMotivos;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, tipos), PDV_JSON_KEY(T, motivos));
    }
};

}  // namespace pdv
