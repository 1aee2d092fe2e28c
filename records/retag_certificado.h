#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// The store's A1 certificate and consumer security code (GET /certificado/,
// cache file "certificado.conf").
class TRetagCertificado {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::string certificado;  // the PKCS#12 file, Base64-encoded
    std::string serial;  // certificate serial number
    std::string validade;  // certificate expiry
    std::string md5_cert;  // digest text of the certificate
    std::string token_csc;  // consumer security code: never shown or logged
    std::int32_t id_token = 0;  // CSC identifier
    std::string data_login;  // a date and time in the machine format

    static constexpr auto JsonFields() {
        using T = TRetagCertificado;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, certificado), PDV_JSON_KEY(T, serial),
                               PDV_JSON_KEY(T, validade), PDV_JSON_KEY(T, md5_cert), PDV_JSON_KEY(T, token_csc),
                               PDV_JSON_KEY(T, id_token), PDV_JSON_KEY(T, data_login));
    }
};

}  // namespace pdv
