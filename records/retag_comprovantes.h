#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A receipt template.
class TRetagComprovante {
public:
    std::string nome;  // template name
    std::string texto;  // template text
    std::string campos;  // its field list

    static constexpr auto JsonFields() {
        using T = TRetagComprovante;
        return std::make_tuple(PDV_JSON_KEY(T, nome), PDV_JSON_KEY(T, texto), PDV_JSON_KEY(T, campos));
    }
};

// Receipt templates (GET /comprovantes/, cache file "comprovantes.conf").
class TRetagComprovantes {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagComprovante> comprovantes;

    static constexpr auto JsonFields() {
        using T = TRetagComprovantes;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, comprovantes));
    }
};

}  // namespace pdv
