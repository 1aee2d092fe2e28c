#include "backoffice/thttpdownloader.h"

#include <chrono>
#include <limits>

#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

std::int32_t Clamp32(std::int64_t v) {
    return v > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int32_t>(v);
}

} // namespace

// Runs for every read of the body (and while the request waits): keeps the
// announced size once known and reports the bytes read so far.
void THttpDownloader::SockStatus(std::int64_t recebidos, std::int64_t esperado) {
    // The HTTP client reads the size from the Content-Length header.
    if (Tamanho == -1 && esperado > 0)
        Tamanho = Clamp32(esperado);
    const std::int32_t lidos = Clamp32(recebidos) - Total;
    Total = Clamp32(recebidos);
    if (Progresso)
        Progresso->AtualizaProgresso(Format("HR_ReadCount %d", lidos), Total, Tamanho);
}

std::string THttpDownloader::Download(const std::string& url, std::vector<std::string>& resposta,
                                      IProgress* progresso) {
    Total = 0;
    Tamanho = -1;
    Progresso = progresso;
    HTTP.method = "GET";
    HTTP.url = url;
    if (!ProxyHost.empty()) {
        HTTP.proxy.host = ProxyHost;
        HTTP.proxy.port = ProxyPort > 0 ? ProxyPort : 0;
        HTTP.proxy.user = ProxyUser;
        HTTP.proxy.pass = ProxyPass;
    }
    HTTP.connectTimeoutMs = 3000;
    HTTP.readTimeoutMs = 90000;
    HTTP.onProgress = [this](std::int64_t recebidos, std::int64_t esperado) { SockStatus(recebidos, esperado); };

    GravaLog("[HTTP] URL = " + UrlWithoutUserInfo(url));
    const auto inicio = std::chrono::steady_clock::now();
    const HttpResponse r = HttpPerform(HTTP);
    HTTP.onProgress = nullptr;
    const long status = r.ok ? r.status : 500;
    const std::string motivo = r.ok ? r.reason : std::string();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    GravaLog(Format("[HTTP] %d ms", static_cast<int>(ms.count())));
    resposta = SplitLines(r.body);
    if (status >= 100 && status <= 299)
        return "OK";
    return Format("ERRO %d: %s", static_cast<int>(status), motivo.c_str());
}

} // namespace pdv
