#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A card brand.
class TRetagBand {
public:
    std::int64_t tband = 0;  // brand code of the fiscal document
    std::string nome;  // brand name
    std::int64_t cnpj = 0;  // acquirer CNPJ as a number
    std::string cnpja;  // acquirer CNPJ as text

    static constexpr auto JsonFields() {
        using T = TRetagBand;
        return std::make_tuple(PDV_JSON_KEY(T, tband), PDV_JSON_KEY(T, nome), PDV_JSON_KEY(T, cnpj),
                               PDV_JSON_KEY(T, cnpja));
    }
};

// Card brands (GET /bandeiras/, cache file "bandeiras.conf").
class TRetagBandeiras {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagBand> bandeiras;

    static constexpr auto JsonFields() {
        using T = TRetagBandeiras;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, bandeiras));
    }
};

}  // namespace pdv
