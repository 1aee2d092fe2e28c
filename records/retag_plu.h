#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// The price of a product in a price list.
class TRetagPluItem {
public:
    std::int32_t plu_id = 0;  // price list
    std::int32_t id_produto_fk = 0;
    Money preco_cliente;  // price in that list

    static constexpr auto JsonFields() {
        using T = TRetagPluItem;
        return std::make_tuple(PDV_JSON_KEY(T, plu_id), PDV_JSON_KEY(T, id_produto_fk), PDV_JSON_KEY(T, preco_cliente));
    }
};

// Price lists (GET /pricelookup/?lote=true).
class TRetagPlu {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagPluItem> plu;

    static constexpr auto JsonFields() {
        using T = TRetagPlu;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, plu));
    }
};

}  // namespace pdv
