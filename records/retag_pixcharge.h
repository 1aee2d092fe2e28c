#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A PIX charge: body and reply of POST /v2/pixcharges and reply of GET
// /v2/pixcharges/<id>. It has no resp: the request's status text is message.
class TRetagPixCharge {
public:
    std::int64_t id = 0;  // charge id at the back office
    std::string message;  // message of the back office
    std::int32_t tipo_pix = 1;  // kind of charge (1 at construction)
    std::string banco;
    std::string status;  // "ACTIVE", "REJECTED", "LIQUIDATED"
    std::int64_t id_conta = 0;  // receiving account
    std::string data_hora;  // creation time
    std::string num_conta;
    std::string pix_description;  // description shown to the payer
    Money pix_amount;
    std::string url_qrcode;
    std::string id_abertura;  // the till opening (GUID text)
    std::int64_t numero_cupom = 0;  // the sale number
    std::string imagem_qrcode;  // "data:image/png;base64,..." picture
    std::string pix_txid;  // PIX transaction id
    std::string end2end_id;  // end-to-end id of the settlement

    // Before a new charge: empties or zeroes every key from id to imagem_qrcode
    // (tipo_pix becomes 0); pix_txid and end2end_id keep their values.
    void Limpa();

    static constexpr auto JsonFields() {
        using T = TRetagPixCharge;
        return std::make_tuple(PDV_JSON_KEY(T, id), PDV_JSON_KEY(T, message), PDV_JSON_KEY(T, tipo_pix),
                               PDV_JSON_KEY(T, banco), PDV_JSON_KEY(T, status), PDV_JSON_KEY(T, id_conta),
                               PDV_JSON_KEY(T, data_hora), PDV_JSON_KEY(T, num_conta), PDV_JSON_KEY(T, pix_description),
                               PDV_JSON_KEY(T, pix_amount), PDV_JSON_KEY(T, url_qrcode), PDV_JSON_KEY(T, id_abertura),
                               PDV_JSON_KEY(T, numero_cupom), PDV_JSON_KEY(T, imagem_qrcode), PDV_JSON_KEY(T, pix_txid),
                               PDV_JSON_KEY(T, end2end_id));
    }
};

}  // namespace pdv
