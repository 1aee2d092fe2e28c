#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Tax bases of a SKU.
class TRetagSkuBase {
public:
    std::int64_t cod_sku = 0;
    std::string referencia;
    Money vbcst_nota;
    Money icms_efet;
    Money red_bcst;
    Money vicmsst_ret;
    std::string dthr_sku;  // last change

    static constexpr auto JsonFields() {
        using T = TRetagSkuBase;
        return std::make_tuple(PDV_JSON_KEY(T, cod_sku), PDV_JSON_KEY(T, referencia), PDV_JSON_KEY(T, vbcst_nota),
                               PDV_JSON_KEY(T, icms_efet), PDV_JSON_KEY(T, red_bcst), PDV_JSON_KEY(T, vicmsst_ret),
                               PDV_JSON_KEY(T, dthr_sku));
    }
};

// SKUs (GET /skus/?lote=true).
class TRetagSkus {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagSkuBase> skus;

    static constexpr auto JsonFields() {
        using T = TRetagSkus;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, skus));
    }
};

}  // namespace pdv
