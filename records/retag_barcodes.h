#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A barcode of a product.
class TRetagBarcode {
public:
    std::int64_t cod_barras = 0;
    std::int32_t id_produto_fk = 0;
    bool sku_ativo = false;
    std::string dthr_barcode;  // last change

    static constexpr auto JsonFields() {
        using T = TRetagBarcode;
        return std::make_tuple(PDV_JSON_KEY(T, cod_barras), PDV_JSON_KEY(T, id_produto_fk), PDV_JSON_KEY(T, sku_ativo),
                               PDV_JSON_KEY(T, dthr_barcode));
    }
};

// Barcodes (GET /barcodes/?lote=true).
class TRetagCodBarras {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagBarcode> barcodes;

    static constexpr auto JsonFields() {
        using T = TRetagCodBarras;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, barcodes));
    }
};

}  // namespace pdv
