#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/iprogress.h"
#include "platform/httpclient.h"
#include "platform/status.h"

namespace pdv {

// What the operator reads of an answer of the back office with an error
// status and no message of its own: the status named as a code (never the
// peer's reason phrase, in English) and what to do.
std::string TextoErroHttp(long status);

// The memory an answer's body takes once the client holds it and a record
// is decoded from it: the body as received, its lines (each with its own
// string), the text joined again for the decoder, and the decoder's padded
// copy and index (two more copies).
std::size_t MemoriaDaResposta(std::string_view corpo);

// One GET request of the back-office client, made per request. The caller
// fills the credentials, the TLS trust and the proxy of HTTP, then runs
// Download once.
class THttpDownloader {
public:
    std::int32_t Total = 0;  // bytes of the body read so far
    std::int32_t Tamanho = -1;  // size the server announced; -1 while unknown
    // The request: user, password, caFile and proxy come from the caller;
    // so does the connection's time-out (handshake included), 3 s when the
    // caller gives none.
    HttpRequest HTTP;
    static constexpr int kTempoLimiteConexaoPadrao = 3000;  // ms
    // Largest MemoriaDaResposta of an answer that is kept; a larger one
    // counts as no answer. 0 = no limit.
    std::size_t LimiteMemoria = 0;
    IProgress* Progresso = nullptr;
    std::string UrlLog;  // the URL as the log may show it; empty: the URL itself

    // GETs url (which carries no credentials: they travel in HTTP). When an
    // answer arrived its body, whatever the status, goes into resposta, one
    // line per line: Ok for a status from 100 to 299, otherwise a Failure
    // with TextoErroHttp ("ERRO %d: %s" with the status and the reason
    // phrase to the log). When none did
    // (the connection or the transfer failed, even halfway through the
    // body, or the answer passed LimiteMemoria) resposta is left empty and
    // the result is Offline with the cause (HttpTextoDaFalha).
    Status Download(const std::string& url, std::vector<std::string>& resposta, IProgress* progresso);
    // The status of the answer of the last Download; 0 when none came.
    long CodigoHttp = 0;

    // The size a "Content-Length:" header line (exact case) gives: the part
    // after the colon, trimmed, as a whole number; -1 for any other line,
    // a line with more than one colon, or a value that is not a whole number.
    static std::int32_t LeContentLength(const std::string& linha);

private:
    // What the HTTP client reports while the request runs: a read of the
    // body with the number of bytes it returned, or a wait with no bytes
    // (sent about every 50 ms so that the window keeps processing events).
    enum class Evento { HR_ReadCount, HR_Wait };
    void SockStatus(Evento evento, std::int32_t valor, std::int64_t tamanhoConhecido);

    std::vector<std::string> Cabecalho;  // header lines of the answer being received
};

}  // namespace pdv
