#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Reply of GET /ping/, and the generic reply of the log-off and of the
// uploads.
class TRetagPing {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::int32_t ultima = 0;  // latest program build offered (ping only)
    std::int32_t minima = 0;  // minimum program build accepted (ping only)

    static constexpr auto JsonFields() {
        using T = TRetagPing;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, ultima), PDV_JSON_KEY(T, minima));
    }
};

}  // namespace pdv
