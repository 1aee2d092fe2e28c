#pragma once
// A customer order built from the sale in progress and posted to the back
// office. The keys below are the JSON keys of the post, in order.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"
#include "platform/money.h"

namespace pdv {

class TSQLPedidoItem {
public:
    std::int32_t seq = 0;  // line number of the sale
    std::int64_t idprod = 0;  // product code
    Money qcom;  // quantity
    Money vuncom;  // unit price
    Money vdesc;  // line discount
    Money vprod;  // line total less the discount

    static constexpr auto JsonFields() {
        using T = TSQLPedidoItem;
        return std::make_tuple(PDV_JSON_KEY(T, seq), PDV_JSON_KEY(T, idprod), PDV_JSON_KEY(T, qcom),
                               PDV_JSON_KEY(T, vuncom), PDV_JSON_KEY(T, vdesc), PDV_JSON_KEY(T, vprod));
    }
};

class TSQLListaPedidoItens : public JsonList<TSQLPedidoItem> {};

class TSQLPagamento {
public:
    std::int32_t tpag = 0;  // payment type code
    Money valor;

    static constexpr auto JsonFields() {
        using T = TSQLPagamento;
        return std::make_tuple(PDV_JSON_KEY(T, tpag), PDV_JSON_KEY(T, valor));
    }
};

class TSQLListaPagamentos : public JsonList<TSQLPagamento> {};

class TSQLPedido {
public:
    std::string resp;  // empty when sent
    std::int32_t num_loja = 0;  // store number
    std::int64_t id_pessoa = 0;  // the sale's customer
    TSQLListaPedidoItens itens;
    TSQLListaPagamentos pagtos;

    // Clears resp, num_loja and id_pessoa (the lists stay).
    void Limpa() {
        resp.clear();
        num_loja = 0;
        id_pessoa = 0;
    }

    static constexpr auto JsonFields() {
        using T = TSQLPedido;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, num_loja), PDV_JSON_KEY(T, id_pessoa),
                               PDV_JSON_KEY(T, itens), PDV_JSON_KEY(T, pagtos));
    }
};

}  // namespace pdv
