#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Amounts of one payment type in a withdrawal or closing.
class TRetagValoresFechamento {
public:
    std::int32_t tpag = 0;  // payment type
    std::string descr;  // its label
    Money sangria;  // withdrawn
    Money venda;  // sold
    Money tef;  // taken through TEF
    Money recebto;  // received

    static constexpr auto JsonFields() {
        using T = TRetagValoresFechamento;
        return std::make_tuple(PDV_JSON_KEY(T, tpag), PDV_JSON_KEY(T, descr), PDV_JSON_KEY(T, sangria),
                               PDV_JSON_KEY(T, venda), PDV_JSON_KEY(T, tef), PDV_JSON_KEY(T, recebto));
    }
};

// Amounts per payment type, stored as JSON with a withdrawal or closing.
class TRetagSangria {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagValoresFechamento> valores;

    static constexpr auto JsonFields() {
        using T = TRetagSangria;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, valores));
    }
};

}  // namespace pdv
