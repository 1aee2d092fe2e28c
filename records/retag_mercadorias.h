#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A product of the catalogue.
class TRetagProduto {
public:
    std::int32_t id_produto = 0;
    std::int64_t ean = 0;
    std::int32_t id_classe_fk = 0;  // tax class
    std::string ucom;  // unit
    std::string prod_xprod;  // description
    std::string prod_ncm;
    Money vuncom;  // unit price
    std::int32_t orig = 0;  // goods origin
    Money aliq_fed;  // federal tax share
    Money aliq_est;  // state tax share
    std::int32_t id_categoria = 0;
    std::string nome_marca;  // brand
    bool sku_ativo = false;
    Money preco_efetivo;  // effective price
    std::string data_hora;  // last change
    std::string prod_cest;
    std::int32_t id_sku = 0;
    Money mult;  // multiplier
    std::string cbenef;  // tax benefit code

    static constexpr auto JsonFields() {
        using T = TRetagProduto;
        return std::make_tuple(PDV_JSON_KEY(T, id_produto), PDV_JSON_KEY(T, ean), PDV_JSON_KEY(T, id_classe_fk),
                               PDV_JSON_KEY(T, ucom), PDV_JSON_KEY(T, prod_xprod), PDV_JSON_KEY(T, prod_ncm),
                               PDV_JSON_KEY(T, vuncom), PDV_JSON_KEY(T, orig), PDV_JSON_KEY(T, aliq_fed),
                               PDV_JSON_KEY(T, aliq_est), PDV_JSON_KEY(T, id_categoria), PDV_JSON_KEY(T, nome_marca),
                               PDV_JSON_KEY(T, sku_ativo), PDV_JSON_KEY(T, preco_efetivo), PDV_JSON_KEY(T, data_hora),
                               PDV_JSON_KEY(T, prod_cest), PDV_JSON_KEY(T, id_sku), PDV_JSON_KEY(T, mult),
                               PDV_JSON_KEY(T, cbenef));
    }
};

// Products (GET /mercadorias/...).
class TRetagMercadorias {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::int32_t contador = -1;  // number of products in the answer; -1 until an answer is decoded
    JsonList<TRetagProduto> produtos;

    static constexpr auto JsonFields() {
        using T = TRetagMercadorias;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, contador), PDV_JSON_KEY(T, produtos));
    }
};

}  // namespace pdv
