#pragma once
// OpenSSL's own error text, appended to the crypto messages, and the
// one-time set-up of the library's providers.

#include "fiscal/codes/assinatura.h"

#include <string>

namespace pdv {

// "Error: %d - %s" with the oldest error of the calling thread's OpenSSL
// queue (taken off the queue) and its description.
std::string OpenSSLErrorText();

// Loads OpenSSL 3's "legacy" provider when the library has one (older A1
// files are RC2-40/3DES), keeping the default provider; once per process.
void CarregarProvedoresOpenSSL();

// OpenSSL's name of the digest ("sha1", "sha256", ...).
const char* NomeDigestOpenSSL(TSSLDgst dgst);

}  // namespace pdv
