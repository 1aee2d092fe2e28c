#include "fiscal/sefaz/opensslerro.h"

#include "platform/strutils.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace pdv {

std::string OpenSSLErrorText() {
    const unsigned long code = ERR_get_error();
    char buffer[1024] = {};
    ERR_error_string_n(code, buffer, sizeof buffer);
    return Format("Error: %d - %s", static_cast<int>(code), buffer);
}

void CarregarProvedoresOpenSSL() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading "legacy" explicitly would switch off the implicit default
        // provider; load both. A library without "legacy" simply lacks RC2.
        OSSL_PROVIDER_load(nullptr, "default");
        if (!OSSL_PROVIDER_load(nullptr, "legacy"))
            ERR_clear_error();
    });
}

}  // namespace pdv
