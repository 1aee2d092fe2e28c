#include "fiscal/sefaz/opensslerro.h"

#include "platform/strutils.h"

#include <openssl/err.h>
#include <openssl/provider.h>

namespace pdv {

std::string OpenSSLErrorText() {
    const unsigned long code = ERR_get_error();
    char buffer[1024] = {};
    ERR_error_string_n(code, buffer, sizeof buffer);
    return Format("Error: %d - %s", static_cast<int>(code), buffer);
}

void CarregarProvedoresOpenSSL() {
    // Loading "legacy" explicitly would switch off the implicit default
    // provider; load both. A library without "legacy" simply lacks RC2. The
    // handles stay for the whole run.
    static OSSL_PROVIDER* const padrao = OSSL_PROVIDER_load(nullptr, "default");
    static OSSL_PROVIDER* const legado = [] {
        OSSL_PROVIDER* p = OSSL_PROVIDER_load(nullptr, "legacy");
        if (!p)
            ERR_clear_error();
        return p;
    }();
    (void)padrao;
    (void)legado;
}

const char* NomeDigestOpenSSL(TSSLDgst dgst) {
    switch (dgst) {
        case dgstMD2:
            return "md2";
        case dgstMD4:
            return "md4";
        case dgstMD5:
            return "md5";
        case dgstRMD160:
            return "rmd160";
        case dgstSHA:
            return "sha";
        case dgstSHA1:
            break;
        case dgstSHA256:
            return "sha256";
        case dgstSHA512:
            return "sha512";
    }
    return "sha1";
}

}  // namespace pdv
