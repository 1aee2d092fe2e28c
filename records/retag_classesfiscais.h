#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A tax class.
class TRetagClasse {
public:
    std::int32_t id_classe = 0;  // the product's id_classe_fk
    std::int32_t cst = 0;  // ICMS situation code
    std::int32_t cfop = 0;
    Money picms;  // ICMS rate
    std::int32_t modbc = 0;  // base determination mode
    Money predbc;  // base reduction
    std::int32_t csosn = 0;  // simple-regime situation code
    std::int32_t cst_pis = 0;
    std::int32_t cst_cofins = 0;

    static constexpr auto JsonFields() {
        using T = TRetagClasse;
        return std::make_tuple(PDV_JSON_KEY(T, id_classe), PDV_JSON_KEY(T, cst), PDV_JSON_KEY(T, cfop),
                               PDV_JSON_KEY(T, picms), PDV_JSON_KEY(T, modbc), PDV_JSON_KEY(T, predbc),
                               PDV_JSON_KEY(T, csosn), PDV_JSON_KEY(T, cst_pis), PDV_JSON_KEY(T, cst_cofins));
    }
};

// Tax classes (GET /classes/, cache file "classes.conf").
class TRetagClassesFiscais {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagClasse> cfisc;

    static constexpr auto JsonFields() {
        using T = TRetagClassesFiscais;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, cfisc));
    }
};

}  // namespace pdv
