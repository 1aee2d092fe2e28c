#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// An instalment option.
class TRetagParcelaOpcao {
public:
    std::int32_t num = 0;  // number of instalments
    Money val;  // instalment amount

    static constexpr auto JsonFields() {
        using T = TRetagParcelaOpcao;
        return std::make_tuple(PDV_JSON_KEY(T, num), PDV_JSON_KEY(T, val));
    }
};

// A plan and its options.
class TRetagParcelaPlano {
public:
    std::int64_t plano = 0;
    JsonList<TRetagParcelaOpcao> opcoes;

    static constexpr auto JsonFields() {
        using T = TRetagParcelaPlano;
        return std::make_tuple(PDV_JSON_KEY(T, plano), PDV_JSON_KEY(T, opcoes));
    }
};

// A due date of the chosen schedule.
class TRetagParcelaData {
public:
    std::string dia;
    Money val;

    static constexpr auto JsonFields() {
        using T = TRetagParcelaData;
        return std::make_tuple(PDV_JSON_KEY(T, dia), PDV_JSON_KEY(T, val));
    }
};

// The chosen schedule.
class TRetagParcelasLista {
public:
    JsonList<TRetagParcelaData> parcelas;

    static constexpr auto JsonFields() {
        using T = TRetagParcelasLista;
        return std::make_tuple(PDV_JSON_KEY(T, parcelas));
    }
};

// The offer before choosing and the schedule after choosing.
class TRetagParcelaAntesDepois {
public:
    TRetagParcelaPlano antes;
    TRetagParcelasLista depois;

    static constexpr auto JsonFields() {
        using T = TRetagParcelaAntesDepois;
        return std::make_tuple(PDV_JSON_KEY(T, antes), PDV_JSON_KEY(T, depois));
    }
};

// Reply of GET /parcelas/... (instalment simulation).
class TRetagParcelamento {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    TRetagParcelaAntesDepois parcelamento;

    static constexpr auto JsonFields() {
        using T = TRetagParcelamento;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, parcelamento));
    }
};

}  // namespace pdv
