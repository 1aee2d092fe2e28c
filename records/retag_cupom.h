#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// The back office's copy of an issued sale (GET /cupons/<access key>).
class TRetagCupom {
public:
    std::string resp;  // "OK" when the back office holds the document
    std::string chnfe;  // access key
    std::int64_t numero = 0;  // document number
    std::string abertura;  // till opening
    std::string emissao;  // issue time
    std::int64_t protocolo = 0;  // SEFAZ authorisation protocol
    Money valor;  // total

    static constexpr auto JsonFields() {
        using T = TRetagCupom;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, chnfe), PDV_JSON_KEY(T, numero),
                               PDV_JSON_KEY(T, abertura), PDV_JSON_KEY(T, emissao), PDV_JSON_KEY(T, protocolo),
                               PDV_JSON_KEY(T, valor));
    }
};

}  // namespace pdv
