#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pdv {

struct HttpProxy {
    std::string host;  // empty: no proxy
    int port = 0;  // 0: the client's default proxy port
    std::string user;
    std::string pass;  // never logged
};

// Lets another thread abort a transfer in progress: Cancel() makes the
// HttpPerform that holds this handle return within about 50 ms with
// HttpResponse::cancelled set. A handle stays cancelled once cancelled.
class HttpCancel {
public:
    void Cancel() { cancelled_.store(true); }
    bool Cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// Bytes of the body received so far and the size the server announced
// (Content-Length), -1 while it is not known.
using HttpProgress = std::function<void(std::int64_t received, std::int64_t expected)>;

// One line of an answer's header as received, without its line end.
using HttpHeaderLine = std::function<void(const std::string& line)>;

// Lowest TLS version accepted on an https connection.
enum class HttpTlsMinimo : std::uint8_t { Padrao, Tls12, Tls13 };

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string contentType;  // Content-Type of the body, when any
    std::map<std::string, std::string> headers;
    std::string user, password;  // HTTP Basic authentication when user is not empty
    std::string userAgent;
    int timeoutMs = 0;  // whole request; 0 = none
    int connectTimeoutMs = 0;  // 0 = libcurl's default
    int readTimeoutMs = 0;  // longest wait for the next bytes once connected; 0 = none
    // Slowest answer accepted: once the answer has begun, fewer than
    // lowSpeedBytes bytes (header and body) in any lowSpeedTimeMs ends the
    // transfer as timed out, so a server that trickles bytes just often
    // enough to beat readTimeoutMs cannot hold it to the whole deadline.
    // 0 = no such limit.
    std::size_t lowSpeedBytes = 0;
    int lowSpeedTimeMs = 0;
    // Largest body accepted; a longer one (announced or received) ends the
    // transfer as a failure with HttpResponse::tooLarge set, so memory stays
    // bounded whatever the server sends. 0 = no limit.
    std::size_t maxBodyBytes = 0;
    HttpProxy proxy;
    // TLS peer and host name checked; the name must be one of the
    // certificate's subject-alternative names (a certificate without them
    // is refused, its common name is never taken for the host).
    bool verifyPeer = true;
    std::string caFile;  // CA bundle used instead of the system's; empty = the system's
    HttpTlsMinimo tlsMinimo = HttpTlsMinimo::Padrao;  // Padrao: libcurl's own floor
    std::string clientCertFile, clientKeyFile;  // PEM, for mutual TLS
    // Client certificate with its key as an in-memory PKCS#12 (DER) and its
    // password; used instead of the PEM files when not empty.
    std::string clientPkcs12, clientPkcs12Password;
    // Called after every read of the body, and about every 50 ms while the
    // transfer waits, on the calling thread (a window can process its
    // events from it). An exception it throws aborts the transfer.
    HttpProgress onProgress;
    // Called on the calling thread with every line of every answer's
    // header, names in the case the server wrote them: the status line
    // ("HTTP/1.1 200 OK") that opens each answer (an interim "100 Continue"
    // or a proxy's CONNECT answer comes before the final one), then its
    // header lines; the blank line that ends a header is not passed. An
    // exception it throws aborts the transfer.
    HttpHeaderLine onHeaderLine;
    std::shared_ptr<HttpCancel> cancel;  // optional
    // The connection kept open after the answer, where the server allows,
    // for the next request with the same client identity (certificate, key,
    // trusted CA) to the same host; one idle longer than kIdadeMaximaConexao
    // is not reused. The body then goes out once at most: a kept connection
    // that closes after the request went out, with no byte of an answer,
    // ends the request as a failure with answerLost set, never as a second
    // send. Otherwise every request opens its own connection.
    bool keepConnection = false;
};

// Longest idle time of a kept connection before a request opens a new one
// instead: below the keep-alive time of common servers (5 s by default in
// Apache httpd), so that a server seldom closes one just as it is reused.
inline constexpr long kIdadeMaximaConexao = 4;  // seconds

struct HttpResponse {
    bool ok = false;  // false: transport failure (no HTTP answer)
    long status = 0;  // HTTP status code
    std::string reason;  // reason phrase of the status line ("Not Found"); may be empty
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string error;  // transport error text (libcurl's, OpenSSL's words): for the log only
    bool timedOut = false;  // ended by one of the time-outs
    bool cancelled = false;  // ended by HttpCancel::Cancel
    bool tooLarge = false;  // ended because the body passed maxBodyBytes
    // The request went out on a kept connection that closed without an
    // answer: the server may have acted on it; it was not sent again.
    bool answerLost = false;
    // Why the TLS peer check refused the server (OpenSSL's X509_V_ERR_*
    // code); 0 when it passed or never ran.
    long tlsVerifyResult = 0;
    // libcurl's result code of a transport failure (CURLcode); 0 otherwise.
    int codigoTransporte = 0;
};

// One HTTP/HTTPS exchange through libcurl; blocking. Redirects are not
// followed. Never throws.
HttpResponse HttpPerform(const HttpRequest& request);

// Closes every connection kept idle (see HttpRequest::keepConnection); the
// next requests open new ones.
void HttpFechaConexoesMantidas();

// What went wrong with an exchange that brought no answer (ok false), in
// the operator's words and in Portuguese: the cause (a refused server
// certificate and why, a failed TLS handshake, an answer above
// limiteResposta bytes, a connection cut, a time-out, no server reached...)
// and what to do. The transport's own (English) words stay in resp.error,
// for the log only. The one text of a transport failure, for the back
// office and SEFAZ alike.
std::string HttpTextoDaFalha(const HttpResponse& resp, std::size_t limiteResposta);

// The URL with any user information removed, for logs:
// "https://u:p@host/x" -> "https://host/x".
std::string UrlWithoutUserInfo(const std::string& url);

}  // namespace pdv
