#pragma once
// The reason given for a discount or a cancellation of one line of a sold
// sale, and the list of those not yet sent. The keys below are the JSON keys
// of the upload, in order.
#include <cstdint>
#include <tuple>

#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;

class TSQLMotivosItem {
public:
    TSQLMotivosItem() { Limpa(); }

    std::int64_t num_cupom_fk = 0;
    std::int64_t sequencia_item = 0;
    std::int64_t motivo = 0;  // discount reason (0 = none)
    std::int64_t id_autoriz = 0;  // who authorised the discount
    std::int64_t id_produto = 0;
    Money valor_canc;  // cancelled total of the line
    std::int64_t motiv_canc = 0;  // cancellation reason (0 = none)
    std::int64_t autoriz_canc = 0;  // who authorised the cancellation
    std::int64_t nitem_nfce = 0;  // item number in the NFC-e

    // Clears the first four keys.
    void Limpa();

    static constexpr auto JsonFields() {
        using T = TSQLMotivosItem;
        return std::make_tuple(PDV_JSON_KEY(T, num_cupom_fk), PDV_JSON_KEY(T, sequencia_item), PDV_JSON_KEY(T, motivo),
                               PDV_JSON_KEY(T, id_autoriz), PDV_JSON_KEY(T, id_produto), PDV_JSON_KEY(T, valor_canc),
                               PDV_JSON_KEY(T, motiv_canc), PDV_JSON_KEY(T, autoriz_canc), PDV_JSON_KEY(T, nitem_nfce));
    }
};

class TSQLListaMotivosItens : public JsonList<TSQLMotivosItem> {
public:
    // Unsent reasons of sold sales, newest sale first, at most limite; a
    // discount without its authoriser takes idUsuario. "OK:<count>".
    Status CarregaPendentes(SqlConnection& con, std::int32_t limite, std::int64_t idUsuario);
};

}  // namespace pdv
