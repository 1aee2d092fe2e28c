#pragma once
// The closing totals of one till opening, printed on the closing and
// partial-reading stubs.
#include <cstdint>
#include <tuple>

#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;
class TSQLRetirada;

class TSQLFechamento {
public:
    Money soma_cupons;  // total of the sold sales (not published)
    Money venda_bruta;
    Money descontos;  // item discounts of sold sales
    Money canc_itens;  // cancelled item totals of sold sales
    Money canc_cupons;  // totals of cancelled sales
    Money acrescimos;  // surcharges: nothing sets them
    Money venda_liquida;
    Money recebimentos;  // confirmed mobile top-ups
    Money valor_inicial;  // opening cash
    Money valor_liquido;  // top-ups + net sales + opening cash
    Money soma_sangrias;  // cash withdrawals, the closing row excluded
    std::int32_t quant_cheques = 0;  // cheque payments of sold sales

    // Totals of the opening retirada.id_abertura_fk: "OK", or the failing
    // query's message (the values computed before it stay).
    Status CalculaFechamento(SqlConnection& con, const TSQLRetirada& retirada);

    static constexpr auto JsonFields() {
        using T = TSQLFechamento;
        return std::make_tuple(PDV_JSON_KEY(T, venda_bruta), PDV_JSON_KEY(T, descontos), PDV_JSON_KEY(T, canc_itens),
                               PDV_JSON_KEY(T, canc_cupons), PDV_JSON_KEY(T, acrescimos),
                               PDV_JSON_KEY(T, venda_liquida), PDV_JSON_KEY(T, recebimentos),
                               PDV_JSON_KEY(T, valor_inicial), PDV_JSON_KEY(T, valor_liquido),
                               PDV_JSON_KEY(T, soma_sangrias), PDV_JSON_KEY(T, quant_cheques));
    }
};

}  // namespace pdv
