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

std::size_t MemoriaDaResposta(std::string_view corpo) {
    // A line's text beyond what fits inside the string object itself
    // (15 characters) takes a block of its own.
    constexpr std::size_t kNoObjeto = 15;
    std::size_t linhas = 0;
    const auto linha = [&](std::size_t tamanho) {
        linhas += sizeof(std::string) + (tamanho > kNoObjeto ? tamanho + 1 : 0);
    };
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < corpo.size(); ++i)
        if (corpo[i] == '\n' || corpo[i] == '\r') {
            linha(i - inicio);
            if (corpo[i] == '\r' && i + 1 < corpo.size() && corpo[i + 1] == '\n')
                ++i;
            inicio = i + 1;
        }
    if (inicio < corpo.size())
        linha(corpo.size() - inicio);
    return 4 * corpo.size() + linhas;
}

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
    if (HTTP.connectTimeoutMs <= 0)
        HTTP.connectTimeoutMs = kTempoLimiteConexaoPadrao;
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
    HttpResponse r = HttpPerform(HTTP);
    HTTP.onProgress = nullptr;
    HTTP.onHeaderLine = nullptr;
    CodigoHttp = r.ok ? r.status : 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    GravaLog(Format("[HTTP] %d ms", static_cast<int>(ms.count())));
    if (!r.ok)
        GravaLog("[HTTP] " + LogExcerpt(r.error));
    // Nor is an answer kept whose decoding would pass the memory limit.
    if (r.ok && LimiteMemoria > 0 && MemoriaDaResposta(r.body) > LimiteMemoria) {
        GravaLog(Format("[HTTP] resposta de %zu bytes excede o limite de memória de %zu bytes", r.body.size(),
                        LimiteMemoria));
        r.ok = false;
        r.tooLarge = true;
        CodigoHttp = 0;
    }
    // A transfer that broke off leaves no answer, not the part of one.
    if (!r.ok) {
        resposta.clear();
        return Status::Offline(HttpTextoDaFalha(r, LimiteMemoria));
    }
    resposta = SplitLines(r.body);
    if (r.status >= 100 && r.status <= 299)
        return Status::Ok();
    GravaLog(Format("[HTTP] ERRO %d: %s", static_cast<int>(r.status), LogExcerpt(r.reason).c_str()));
    return Status::Failure(TextoErroHttp(r.status));
}

std::string TextoErroHttp(long status) {
    return Format(
        "A retaguarda respondeu com o erro HTTP %ld: tente de novo; se continuar, chame o suporte da "
        "retaguarda.",
        status);
}

}  // namespace pdv
