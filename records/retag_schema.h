#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Expected digest of one table's definition.
class TRetagChecksum {
public:
    std::string tabela;
    std::string digest;

    static constexpr auto JsonFields() {
        using T = TRetagChecksum;
        return std::make_tuple(PDV_JSON_KEY(T, tabela), PDV_JSON_KEY(T, digest));
    }
};

// The local database schema (GET /schema/).
class TRetagSchema {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::string schema;  // DDL script of the local database
    JsonList<TRetagChecksum> checksum;
    std::int64_t version = 0;  // schema version

    static constexpr auto JsonFields() {
        using T = TRetagSchema;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, schema), PDV_JSON_KEY(T, checksum),
                               PDV_JSON_KEY(T, version));
    }
};

}  // namespace pdv
