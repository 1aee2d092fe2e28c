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

}  // namespace

std::int32_t THttpDownloader::LeContentLength(const std::string& linha) {
    if (linha.find("Content-Length:") == std::string::npos)
        return -1;
    const std::vector<std::string> partes = Split(linha, ':');
    if (partes.size() != 2)
        return -1;
    return StrToIntDef(partes[1], -1);
}

// Runs for every event of the request. The expected size comes from the
// answer's Content-Length line, else from what the HTTP client knows; only
// a read adds to Total.
void THttpDownloader::SockStatus(Evento evento, std::int32_t valor, std::int64_t tamanhoConhecido) {
    if (Tamanho == -1) {
        for (const std::string& linha : Cabecalho) {
            const std::int32_t tamanho = LeContentLength(linha);
            if (tamanho != -1) {
                Tamanho = tamanho;
                break;
            }
        }
        if (Tamanho == -1 && tamanhoConhecido > 0)
            Tamanho = Clamp32(tamanhoConhecido);
    }
    const std::string texto = Format("%s %d", evento == Evento::HR_ReadCount ? "HR_ReadCount" : "HR_Wait", valor);
    if (evento == Evento::HR_ReadCount)
        Total += valor;
    if (Progresso)
        Progresso->AtualizaProgresso(texto, Total, Tamanho);
}

Status THttpDownloader::Download(const std::string& url, std::vector<std::string>& resposta, IProgress* progresso) {
    Total = 0;
    Tamanho = -1;
    Progresso = progresso;
    Cabecalho.clear();
    HTTP.method = "GET";
    HTTP.url = url;
    HTTP.connectTimeoutMs = 3000;
    HTTP.readTimeoutMs = 90000;
    HTTP.onHeaderLine = [this](const std::string& linha) {
        // Each answer (an interim one, a proxy's, the final one) opens with
        // its status line: only the last answer's lines are kept.
        if (StartsWith(linha, "HTTP/"))
            Cabecalho.clear();
        else
            Cabecalho.push_back(linha);
    };
    // The client reports the bytes received so far: what grew since the
    // last report is a read; no growth is a wait.
    HTTP.onProgress = [this](std::int64_t recebidos, std::int64_t esperado) {
        const std::int64_t lidos = recebidos - Total;
        if (lidos > 0)
            SockStatus(Evento::HR_ReadCount, Clamp32(lidos), esperado);
        else
            SockStatus(Evento::HR_Wait, 0, esperado);
    };

    GravaLog("[HTTP] URL = " + UrlWithoutUserInfo(UrlLog.empty() ? url : UrlLog));
    const auto inicio = std::chrono::steady_clock::now();
    const HttpResponse r = HttpPerform(HTTP);
    HTTP.onProgress = nullptr;
    HTTP.onHeaderLine = nullptr;
    const long status = r.ok ? r.status : 500;
    const std::string motivo = r.ok ? r.reason : std::string();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    GravaLog(Format("[HTTP] %d ms", static_cast<int>(ms.count())));
    if (!r.ok)
        GravaLog("[HTTP] " + LogExcerpt(r.error));
    // A transfer that broke off leaves no answer, not the part of one.
    resposta = r.ok ? SplitLines(r.body) : std::vector<std::string>{};
    if (status >= 100 && status <= 299)
        return Status::Ok();
    std::string texto = Format("ERRO %d: %s", static_cast<int>(status), motivo.c_str());
    return r.ok ? Status::Failure(std::move(texto)) : Status::Offline(std::move(texto));
}

}  // namespace pdv
