#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backoffice/iprogress.h"
#include "platform/httpclient.h"

namespace pdv {

// One GET request of the back-office client, made per request. The caller
// fills the credentials and the TLS trust of HTTP and the proxy fields, then
// runs Download once.
class THttpDownloader {
public:
    std::string ProxyHost;
    std::string ProxyUser;
    std::string ProxyPass;          // never logged
    std::int32_t ProxyPort = 0;     // 0: the HTTP client's default proxy port
    std::int32_t Total = 0;         // bytes of the body read so far
    std::int32_t Tamanho = -1;      // size the server announced; -1 while unknown
    HttpRequest HTTP;               // the request: user, password and caFile come from the caller
    IProgress* Progresso = nullptr;

    // GETs url (which carries no credentials: they travel in HTTP) and loads
    // the body, whatever the status, into resposta, one line per line.
    // "OK" for a status from 100 to 299, otherwise "ERRO %d: %s" with the
    // status and the reason phrase; no answer at all counts as status 500
    // with an empty reason phrase.
    std::string Download(const std::string& url, std::vector<std::string>& resposta, IProgress* progresso);

private:
    void SockStatus(std::int64_t recebidos, std::int64_t esperado);
};

} // namespace pdv
