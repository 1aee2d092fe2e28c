#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// The user level a transaction needs.
class TRetagTrans {
public:
    std::int32_t cod_trans = 0;  // transaction code, e.g. 1060 cancellation
    std::string desc_trans;
    std::int32_t id_nivel = 0;  // user level required
    std::int32_t limite_desconto = 0;  // discount limit in percent for that level

    static constexpr auto JsonFields() {
        using T = TRetagTrans;
        return std::make_tuple(PDV_JSON_KEY(T, cod_trans), PDV_JSON_KEY(T, desc_trans), PDV_JSON_KEY(T, id_nivel),
                               PDV_JSON_KEY(T, limite_desconto));
    }
};

// Transaction permissions (GET /permissoes/, cache file "permissoes.conf").
class TRetagPermissoes {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagTrans> perm;

    static constexpr auto JsonFields() {
        using T = TRetagPermissoes;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, perm));
    }
};

}  // namespace pdv
