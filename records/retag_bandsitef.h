#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A card code of the TEF library and its brand.
class TRetagBandSitef {
public:
    std::int64_t codigo = 0;  // card code returned by the TEF library
    std::string tipo;
    std::int64_t tband = 0;  // brand code

    static constexpr auto JsonFields() {
        using T = TRetagBandSitef;
        return std::make_tuple(PDV_JSON_KEY(T, codigo), PDV_JSON_KEY(T, tipo), PDV_JSON_KEY(T, tband));
    }
};

// TEF card codes (GET /bandsitef/, cache file "bandsitef.conf").
class TRetagBandeirasSitef {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagBandSitef> bandsitef;

    static constexpr auto JsonFields() {
        using T = TRetagBandeirasSitef;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, bandsitef));
    }
};

}  // namespace pdv
