#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// An instalment plan.
class TRetagPlanoParc {
public:
    std::int64_t id_plano = 0;
    std::string nome_plano;
    std::int64_t id_plu = 0;  // its price list; 0 = the general plan

    static constexpr auto JsonFields() {
        using T = TRetagPlanoParc;
        return std::make_tuple(PDV_JSON_KEY(T, id_plano), PDV_JSON_KEY(T, nome_plano), PDV_JSON_KEY(T, id_plu));
    }
};

// A payment type of an instalment plan.
class TRetagPlanoForma {
public:
    std::int64_t id_plano = 0;
    std::int32_t tpag = 0;  // payment type
    std::int32_t parcela_min = 0;
    std::int32_t max_parcelas = 0;

    static constexpr auto JsonFields() {
        using T = TRetagPlanoForma;
        return std::make_tuple(PDV_JSON_KEY(T, id_plano), PDV_JSON_KEY(T, tpag), PDV_JSON_KEY(T, parcela_min),
                               PDV_JSON_KEY(T, max_parcelas));
    }
};

// Instalment plans (GET /planos/, cache file "planos.conf").
class TRetagPlanos {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagPlanoParc> planos;
    JsonList<TRetagPlanoForma> formas;

    static constexpr auto JsonFields() {
        using T = TRetagPlanos;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, planos), PDV_JSON_KEY(T, formas));
    }
};

}  // namespace pdv
