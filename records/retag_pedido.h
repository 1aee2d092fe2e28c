/*
 * Holds an order as it is exchanged with the back office in JSON: lines, payments and delivery
 * nest in the order, and the order nests in a reply that adds a status text and a number. Nothing
 * here computes or checks values; each class lists its members in JsonFields(), and the shared
 * codec uses that list for decoding and encoding alike. A new member therefore needs an entry
 * there too, or it is neither read nor written. The entries also fix the key order of the text,
 * which the golden test compares with pedido.json.
 */
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A line of an order.
class TRetagPedidoItem {
public:
    std::int32_t seq = 0;  // line number
    std::int64_t idprod = 0;  // product id
    Money qcom;  // quantity
    Money vuncom;  // unit price
    Money vdesc;  // discount
    // Carried as its own key, not derived: changing qcom, vuncom or vdesc leaves it as it was.
    Money vprod;  // line total

    static constexpr auto JsonFields() {
        using T = TRetagPedidoItem;
        return std::make_tuple(PDV_JSON_KEY(T, seq), PDV_JSON_KEY(T, idprod), PDV_JSON_KEY(T, qcom),
                               PDV_JSON_KEY(T, vuncom), PDV_JSON_KEY(T, vdesc), PDV_JSON_KEY(T, vprod));
    }
};

// A payment of an order.
class TRetagPedidoPagto {
public:
    std::int32_t parcela = 0;  // instalment number
    std::int32_t tpag = 0;  // payment type
    Money valor;

    static constexpr auto JsonFields() {
        using T = TRetagPedidoPagto;
        return std::make_tuple(PDV_JSON_KEY(T, parcela), PDV_JSON_KEY(T, tpag), PDV_JSON_KEY(T, valor));
    }
};

// A delivery address.
class TRetagEndereco {
public:
    std::string logradouro;
    // Numeric, so a house number with letters does not fit here.
    std::int64_t numero = 0;
    std::string complemento;
    std::string bairro;
    std::int32_t id_municipio = 0;
    std::string nome_municipio;
    std::string uf_sigla_fk;
    // Text, so a postcode that starts with 0 keeps that digit.
    std::string cep_fk;

    static constexpr auto JsonFields() {
        using T = TRetagEndereco;
        return std::make_tuple(PDV_JSON_KEY(T, logradouro), PDV_JSON_KEY(T, numero), PDV_JSON_KEY(T, complemento),
                               PDV_JSON_KEY(T, bairro), PDV_JSON_KEY(T, id_municipio), PDV_JSON_KEY(T, nome_municipio),
                               PDV_JSON_KEY(T, uf_sigla_fk), PDV_JSON_KEY(T, cep_fk));
    }
};

// Delivery of an order.
class TRetagPedidoEntrega {
public:
    std::int64_t id_entregador = 0;
    std::int64_t address_id = 0;
    TRetagEndereco endereco;
    std::string nome_entregador;
    std::string data_entrega;
    std::string nome_turno;  // delivery shift
    std::int64_t id_meio = 0;
    std::string desc_meio;

    static constexpr auto JsonFields() {
        using T = TRetagPedidoEntrega;
        return std::make_tuple(PDV_JSON_KEY(T, id_entregador), PDV_JSON_KEY(T, address_id), PDV_JSON_KEY(T, endereco),
                               PDV_JSON_KEY(T, nome_entregador), PDV_JSON_KEY(T, data_entrega),
                               PDV_JSON_KEY(T, nome_turno), PDV_JSON_KEY(T, id_meio), PDV_JSON_KEY(T, desc_meio));
    }
};

// An order.
class TRetagDadosPedido {
public:
    std::int64_t numero_pedido = 0;
    std::int64_t id_pessoa = 0;  // customer
    // A fresh order encodes both lists as empty arrays; the keys are still written.
    JsonList<TRetagPedidoItem> itens;
    JsonList<TRetagPedidoPagto> pagamentos;
    Money frete;  // freight
    // Stored as given; nothing here adds up itens and frete.
    Money total;
    std::int64_t id_transp = 0;  // carrier
    std::int64_t quant_volumes = 0;
    std::string origem;
    std::string identificador;
    std::string data_hora;
    // Held by value, so an order without delivery still encodes the whole object, address
    // included, with empty strings and zeros.
    TRetagPedidoEntrega entrega;
    std::string mod_frete;  // freight mode

    static constexpr auto JsonFields() {
        using T = TRetagDadosPedido;
        return std::make_tuple(PDV_JSON_KEY(T, numero_pedido), PDV_JSON_KEY(T, id_pessoa), PDV_JSON_KEY(T, itens),
                               PDV_JSON_KEY(T, pagamentos), PDV_JSON_KEY(T, frete), PDV_JSON_KEY(T, total),
                               PDV_JSON_KEY(T, id_transp), PDV_JSON_KEY(T, quant_volumes), PDV_JSON_KEY(T, origem),
                               PDV_JSON_KEY(T, identificador), PDV_JSON_KEY(T, data_hora), PDV_JSON_KEY(T, entrega),
                               PDV_JSON_KEY(T, mod_frete));
    }
};

// Reply of GET /pedido/<number> and of POST /pedido/.
class TRetagPedido {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    TRetagDadosPedido pedido;
    // A top-level key beside pedido, separate from pedido.numero_pedido; it is 0 in a fresh object
    // until an answer sets it.
    std::int64_t numero = 0;  // the number the back office gave the order

    static constexpr auto JsonFields() {
        using T = TRetagPedido;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, pedido), PDV_JSON_KEY(T, numero));
    }
};

}  // namespace pdv
