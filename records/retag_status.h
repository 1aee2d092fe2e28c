#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Reply of GET /status/.
class TRetagStatus {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::int32_t status = -1;  // station status code; -1 until an answer is decoded
    std::string desde;  // since when that status holds

    static constexpr auto JsonFields() {
        using T = TRetagStatus;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, status), PDV_JSON_KEY(T, desde));
    }
};

}  // namespace pdv
