#include "platform/httpclient.h"

#include <arpa/inet.h>
#include <unistd.h>
#include <curl/curl.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/strutils.h"

namespace pdv {

namespace {

void GlobalInitOnce() {
    // A function-local static is initialised once, thread-safely.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

using Clock = std::chrono::steady_clock;

// A digest of what the client shows and trusts.
std::string IdentidadeDe(const HttpRequest& rq) {
    std::string tudo;
    for (const std::string* parte :
         {&rq.clientPkcs12, &rq.clientPkcs12Password, &rq.clientCertFile, &rq.clientKeyFile, &rq.caFile}) {
        tudo += std::to_string(parte->size()) + ":";
        tudo += *parte;
    }
    tudo += rq.verifyPeer ? "1" : "0";
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(tudo.data()), tudo.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// TLS sessions kept between requests. Every request still opens a
// connection of its own and closes it (a request found on a dead kept
// connection would be sent again by the library, and a SEFAZ request sent
// twice is a second document), but it resumes the session an earlier
// request to the same host made, sparing the full handshake. Sessions are
// kept apart per client identity (certificate, key, trusted CA): a
// request with another certificate never resumes a session the server
// opened for a different one. The library keys them further by host, port
// and TLS settings.
class SessoesTls {
public:
    static SessoesTls& Instancia() {
        static SessoesTls* s = new SessoesTls;  // lives to the process' end, as handles may
        return *s;
    }
    // The share of the identity (IdentidadeDe); null when no more can be made.
    CURLSH* Para(const std::string& chave) {
        std::lock_guard<std::mutex> trava(mutex_);
        auto it = porIdentidade_.find(chave);
        if (it != porIdentidade_.end())
            return it->second->share;
        if (porIdentidade_.size() >= kMaximo)
            return nullptr;
        auto c = std::make_unique<Compartilhada>();
        c->share = curl_share_init();
        if (!c->share)
            return nullptr;
        curl_share_setopt(c->share, CURLSHOPT_LOCKFUNC, Trava);
        curl_share_setopt(c->share, CURLSHOPT_UNLOCKFUNC, Destrava);
        curl_share_setopt(c->share, CURLSHOPT_USERDATA, c.get());
        if (curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
            curl_share_cleanup(c->share);
            return nullptr;
        }
        CURLSH* share = c->share;
        porIdentidade_.emplace(chave, std::move(c));
        return share;
    }

private:
    static constexpr std::size_t kMaximo = 64;
    struct Compartilhada {
        CURLSH* share = nullptr;
        std::mutex travas[CURL_LOCK_DATA_LAST];
    };
    static void Trava(CURL*, curl_lock_data dado, curl_lock_access, void* c) {
        static_cast<Compartilhada*>(c)->travas[dado < CURL_LOCK_DATA_LAST ? dado : 0].lock();
    }
    static void Destrava(CURL*, curl_lock_data dado, void* c) {
        static_cast<Compartilhada*>(c)->travas[dado < CURL_LOCK_DATA_LAST ? dado : 0].unlock();
    }
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Compartilhada>> porIdentidade_;
};

// Connections kept between requests, apart per client identity: an idle
// multi handle holds in its cache the connections its last request left
// open. A request takes one for itself (or a new one) and gives it back
// after a complete answer, so a connection is never used by two requests
// at once nor by another certificate than the one that opened it.
class ConexoesMantidas {
public:
    static ConexoesMantidas& Instancia() {
        static ConexoesMantidas* c = new ConexoesMantidas;  // lives to the process' end
        return *c;
    }
    // An idle handle of the identity, or a new one; null when none can be made.
    CURLM* Toma(const std::string& identidade) {
        {
            std::lock_guard<std::mutex> trava(mutex_);
            DeixaOsDoPai();
            auto it = livres_.find(identidade);
            if (it != livres_.end() && !it->second.empty()) {
                CURLM* m = it->second.back();
                it->second.pop_back();
                return m;
            }
        }
        return curl_multi_init();
    }
    // Back after a complete answer, its connections for the next request;
    // beyond the handles kept per identity, or for too many identities, it
    // is closed.
    void Devolve(const std::string& identidade, CURLM* m) {
        {
            std::lock_guard<std::mutex> trava(mutex_);
            DeixaOsDoPai();
            auto it = livres_.find(identidade);
            if (it == livres_.end() && livres_.size() < kIdentidades)
                it = livres_.emplace(identidade, std::vector<CURLM*>{}).first;
            if (it != livres_.end() && it->second.size() < kPorIdentidade) {
                it->second.push_back(m);
                return;
            }
        }
        curl_multi_cleanup(m);
    }

    void FechaTodas() {
        std::vector<CURLM*> fechar;
        {
            std::lock_guard<std::mutex> trava(mutex_);
            DeixaOsDoPai();
            for (auto& [identidade, handles] : livres_)
                fechar.insert(fechar.end(), handles.begin(), handles.end());
            livres_.clear();
        }
        for (CURLM* m : fechar)
            curl_multi_cleanup(m);
    }

private:
    static constexpr std::size_t kIdentidades = 16;
    static constexpr std::size_t kPorIdentidade = 2;
    // A process forked from the one that opened them shares their sockets
    // and TLS state: two writers on one stream would garble it. The child
    // leaves them to its parent untouched (closing them would send the
    // parent's peer a farewell) and opens its own.
    void DeixaOsDoPai() {
        if (dono_ == ::getpid())
            return;
        for (auto& [identidade, handles] : livres_)
            deixados_.insert(deixados_.end(), handles.begin(), handles.end());  // never closed
        livres_.clear();
        dono_ = ::getpid();
    }
    std::mutex mutex_;
    pid_t dono_ = ::getpid();
    std::map<std::string, std::vector<CURLM*>> livres_;
    std::vector<CURLM*> deixados_;  // the parent's
};

// The body of a request on a kept connection, handed to the library as it
// asks for it. With no way to rewind it, the library cannot send it a
// second time: a kept connection found closed after the request went out
// fails the transfer instead (CURLE_SEND_FAIL_REWIND).
struct CorpoUmaVez {
    const std::string* corpo = nullptr;
    std::size_t enviado = 0;
};

size_t LeCorpo(char* destino, size_t tamanho, size_t quantos, void* dado) {
    auto& c = *static_cast<CorpoUmaVez*>(dado);
    const std::size_t n = std::min(tamanho * quantos, c.corpo->size() - c.enviado);
    std::memcpy(destino, c.corpo->data() + c.enviado, n);
    c.enviado += n;
    return n;
}

struct IdentidadeCliente;

// What the callbacks of one transfer share with the loop that drives it.
struct Transfer {
    CURL* easy = nullptr;
    HttpResponse* resp = nullptr;
    const HttpRequest* rq = nullptr;
    Clock::time_point lastActivity{};
    std::string callbackError;  // what the progress callback threw
    std::size_t answerBytes = 0;  // of the header lines and the body so far
    std::string tlsHost;  // the host the server's certificate must name; empty: not checked
    std::shared_ptr<const IdentidadeCliente> cliente;  // the client certificate shown, if any
};

// The host of an URL as the certificate check compares it (an IPv6 address
// without its brackets); empty when the URL has none.
std::string HostOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string host;
    char* h = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
        host = h;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    curl_free(h);
    curl_url_cleanup(u);
    return host;
}

// The client certificate of a PKCS#12 file in memory, read once and kept
// while it is the one shown: reading it (key derivation, decryption,
// decoding) costs more than a resumed handshake, and libcurl would read it
// again for every connection.
struct IdentidadeCliente {
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
    STACK_OF(X509) * cadeia = nullptr;
    ~IdentidadeCliente() {
        EVP_PKEY_free(chave);
        X509_free(certificado);
        sk_X509_pop_free(cadeia, X509_free);
    }
};

// Null when the file cannot be read with the password.
std::shared_ptr<const IdentidadeCliente> IdentidadeDoPkcs12(const std::string& pfx, const std::string& senha) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const IdentidadeCliente>> lidas;
    std::string chave(SHA256_DIGEST_LENGTH, '\0');
    const std::string tudo = std::to_string(pfx.size()) + ":" + pfx + senha;
    SHA256(reinterpret_cast<const unsigned char*>(tudo.data()), tudo.size(),
           reinterpret_cast<unsigned char*>(chave.data()));
    std::lock_guard<std::mutex> trava(mutex);
    auto it = lidas.find(chave);
    if (it != lidas.end())
        return it->second;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pfx.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
    if (!p12)
        return nullptr;
    auto id = std::make_shared<IdentidadeCliente>();
    const bool ok = PKCS12_parse(p12, senha.c_str(), &id->chave, &id->certificado, &id->cadeia) == 1 && id->chave &&
                    id->certificado;
    PKCS12_free(p12);
    if (!ok)
        return nullptr;
    // Only the last one is kept (a station shows one certificate; one
    // replaced is not kept in memory): those in use live on in their
    // transfers.
    lidas.clear();
    lidas.emplace(chave, id);
    return id;
}

// Makes OpenSSL check the host against the certificate's subject-alternative
// names alone: libcurl would fall back on the common name of a certificate
// that has none.
CURLcode RequireSubjectAltName(SSL_CTX* ctx, const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    in6_addr endereco{};
    const bool ip =
        inet_pton(AF_INET, host.c_str(), &endereco) == 1 || inet_pton(AF_INET6, host.c_str(), &endereco) == 1;
    const int ok = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                      : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    return ok == 1 ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// The connection's TLS context: the host check, and the client certificate
// read once.
CURLcode PrepareTlsContext(CURL*, void* sslctx, void* userdata) {
    const Transfer& t = *static_cast<Transfer*>(userdata);
    SSL_CTX* ctx = static_cast<SSL_CTX*>(sslctx);
    if (!t.tlsHost.empty()) {
        const CURLcode rc = RequireSubjectAltName(ctx, t.tlsHost);
        if (rc != CURLE_OK)
            return rc;
    }
    if (const IdentidadeCliente* id = t.cliente.get()) {
        if (SSL_CTX_use_certificate(ctx, id->certificado) != 1 || SSL_CTX_use_PrivateKey(ctx, id->chave) != 1)
            return CURLE_SSL_CERTPROBLEM;
        for (int i = 0; id->cadeia && i < sk_X509_num(id->cadeia); ++i)
            if (SSL_CTX_add1_chain_cert(ctx, sk_X509_value(id->cadeia, i)) != 1)
                return CURLE_SSL_CERTPROBLEM;
        if (SSL_CTX_check_private_key(ctx) != 1)
            return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

void ReportProgress(Transfer& t) {
    if (!t.rq->onProgress)
        return;
    curl_off_t expected = -1;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) != CURLE_OK)
        expected = -1;
    t.rq->onProgress(static_cast<std::int64_t>(t.resp->body.size()),
                     expected < 0 ? -1 : static_cast<std::int64_t>(expected));
}

// Ends the transfer of a body past the request's limit.
size_t RefuseTooLarge(Transfer& t) {
    t.resp->tooLarge = true;
    t.callbackError = "answer larger than " + std::to_string(t.rq->maxBodyBytes) + " bytes";
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* userdata) {
    auto& t = *static_cast<Transfer*>(userdata);
    try {
        const std::size_t n = size * count;
        if (t.rq->maxBodyBytes > 0 && n > t.rq->maxBodyBytes - std::min(t.rq->maxBodyBytes, t.resp->body.size()))
            return RefuseTooLarge(t);
        t.resp->body.append(data, n);
        t.answerBytes += n;
        t.lastActivity = Clock::now();
        ReportProgress(t);
        return size * count;
    } catch (const std::exception& e) {
        t.callbackError = e.what();
    } catch (...) {
        t.callbackError = "progress callback failed";
    }
    return 0;  // aborts the transfer
}

size_t OnHeader(char* data, size_t size, size_t count, void* userdata) {
    auto& t = *static_cast<Transfer*>(userdata);
    auto* headers = &t.resp->headers;
    try {
        t.lastActivity = Clock::now();
        t.answerBytes += size * count;
        const std::string_view line(data, size * count);
        if (t.rq->onHeaderLine) {
            std::string_view bare = line;
            while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
                bare.remove_suffix(1);
            if (!bare.empty())
                t.rq->onHeaderLine(std::string(bare));
        }
        // Each response (an interim "100 Continue", a proxy's CONNECT answer,
        // the final one) starts with its status line: keep only the last.
        if (line.starts_with("HTTP/")) {
            headers->clear();
            // "HTTP/1.1 404 Not Found": the reason is what follows the code.
            const std::size_t code = line.find(' ');
            const std::size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
            t.resp->reason = reason == std::string_view::npos ? std::string() : Trim(line.substr(reason + 1));
            return size * count;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0) {
            const std::string name = LowerCase(Trim(line.substr(0, colon)));
            const std::string value = Trim(line.substr(colon + 1));
            // A body announced beyond the limit is refused before it comes.
            if (name == "content-length" && t.rq->maxBodyBytes > 0 &&
                StrToInt64Def(value, 0) > static_cast<std::int64_t>(t.rq->maxBodyBytes))
                return RefuseTooLarge(t);
            auto [it, inserted] = headers->emplace(name, value);
            if (!inserted)
                it->second += ", " + value;  // repeated header: one comma-separated list
        }
        return size * count;
    } catch (const std::exception& e) {
        t.callbackError = e.what();
    } catch (...) {
        t.callbackError = "header callback failed";
    }
    return 0;  // aborts the transfer
}

bool Append(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

// Runs the prepared transfer on a multi handle, so that the read time-out,
// the cancel handle and the progress ticks are looked at every 50 ms.
CURLcode Drive(Transfer& t, HttpResponse& resp, CURLM* multiHandle) {
    struct SemDono {
        CURLM* m;
        CURLM* get() const { return m; }
    } multi{multiHandle};
    if (!multi.get() || curl_multi_add_handle(multi.get(), t.easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    const HttpRequest& rq = *t.rq;
    const auto tick = std::chrono::milliseconds(50);
    Clock::time_point nextTick = Clock::now() + tick;
    bool transferring = false;  // connected and the request on its way
    curl_off_t lastUp = 0, lastDown = 0;
    // The low-speed window: from the answer's first bytes on, each window
    // of lowSpeedTimeMs must bring lowSpeedBytes.
    Clock::time_point windowStart{};
    std::size_t windowBytes = 0;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!t.callbackError.empty()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE)
                    result = msg->data.result;
            break;
        }
        if (rq.cancel && rq.cancel->Cancelled()) {
            resp.cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (!transferring) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0) {
                transferring = true;
                t.lastActivity = now;
            }
        }
        curl_off_t up = 0, down = 0;
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        if (up != lastUp || down != lastDown) {
            lastUp = up;
            lastDown = down;
            t.lastActivity = now;
        }
        if (transferring && rq.readTimeoutMs > 0 &&
            now - t.lastActivity > std::chrono::milliseconds(rq.readTimeoutMs)) {
            result = CURLE_OPERATION_TIMEDOUT;
            resp.error = "no data for " + std::to_string(rq.readTimeoutMs) + " ms";
            break;
        }
        if (rq.lowSpeedTimeMs > 0 && t.answerBytes > 0) {
            if (windowStart == Clock::time_point{}) {
                windowStart = now;
                windowBytes = t.answerBytes;
            } else if (now - windowStart >= std::chrono::milliseconds(rq.lowSpeedTimeMs)) {
                if (t.answerBytes - windowBytes < rq.lowSpeedBytes) {
                    result = CURLE_OPERATION_TIMEDOUT;
                    resp.error = "fewer than " + std::to_string(rq.lowSpeedBytes) + " bytes in " +
                                 std::to_string(rq.lowSpeedTimeMs) + " ms";
                    break;
                }
                windowStart = now;
                windowBytes = t.answerBytes;
            }
        }
        if (now >= nextTick) {
            nextTick = now + tick;
            try {
                ReportProgress(t);
            } catch (const std::exception& e) {
                t.callbackError = e.what();
            } catch (...) {
                t.callbackError = "progress callback failed";
            }
            if (!t.callbackError.empty()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
        curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    curl_multi_remove_handle(multi.get(), t.easy);
    return result;
}

HttpResponse Perform(const HttpRequest& rq) {
    HttpResponse resp;
    GlobalInitOnce();
    EasyPtr easy(curl_easy_init());
    if (!easy) {
        resp.error = "cannot create an HTTP session";
        resp.codigoTransporte = CURLE_FAILED_INIT;
        return resp;
    }
    CURL* c = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    CorpoUmaVez corpo{&rq.body, 0};
    Transfer transfer;
    transfer.easy = c;
    transfer.resp = &resp;
    transfer.rq = &rq;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, rq.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);

    const std::string method = UpperCase(rq.method.empty() ? std::string("GET") : rq.method);
    if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || method == "PUT" || !rq.body.empty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
            if (rq.keepConnection) {
                curl_easy_setopt(c, CURLOPT_POST, 1L);
                curl_easy_setopt(c, CURLOPT_READFUNCTION, LeCorpo);
                curl_easy_setopt(c, CURLOPT_READDATA, &corpo);
            } else {
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, rq.body.data());
            }
        }
    }

    SlistPtr headerList;
    // No "Expect: 100-continue" round trip before larger bodies.
    if (!Append(headerList, "Expect:")) {
        resp.error = "out of memory";
        resp.codigoTransporte = CURLE_OUT_OF_MEMORY;
        return resp;
    }
    if (!rq.contentType.empty() && !Append(headerList, "Content-Type: " + rq.contentType)) {
        resp.error = "out of memory";
        resp.codigoTransporte = CURLE_OUT_OF_MEMORY;
        return resp;
    }
    for (const auto& [name, value] : rq.headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (!Append(headerList, line)) {
            resp.error = "out of memory";
            resp.codigoTransporte = CURLE_OUT_OF_MEMORY;
            return resp;
        }
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    if (!rq.user.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, rq.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, rq.password.c_str());
    }
    if (!rq.userAgent.empty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, rq.userAgent.c_str());
    if (rq.timeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.timeoutMs));
    if (rq.connectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connectTimeoutMs));

    // An empty proxy host means a direct connection, whatever the
    // environment's *_proxy variables say.
    curl_easy_setopt(c, CURLOPT_PROXY, rq.proxy.host.c_str());
    if (!rq.proxy.host.empty()) {
        if (rq.proxy.port > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(rq.proxy.port));
        if (!rq.proxy.user.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, rq.proxy.user.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, rq.proxy.pass.c_str());
        }
    }

    if (rq.tlsMinimo == HttpTlsMinimo::Tls12)
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    else if (rq.tlsMinimo == HttpTlsMinimo::Tls13)
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_3));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, rq.verifyPeer ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, rq.verifyPeer ? 2L : 0L);
    if (rq.verifyPeer)
        transfer.tlsHost = HostOf(rq.url);
    if (!rq.clientPkcs12.empty()) {
        transfer.cliente = IdentidadeDoPkcs12(rq.clientPkcs12, rq.clientPkcs12Password);
        if (!transfer.cliente) {
            resp.error = "cannot read the client certificate: wrong password or damaged PKCS#12 file";
            resp.codigoTransporte = CURLE_SSL_CERTPROBLEM;
            return resp;
        }
    }
    if (!transfer.tlsHost.empty() || transfer.cliente) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, PrepareTlsContext);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &transfer);
    }
    if (!rq.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, rq.caFile.c_str());
    if (rq.clientPkcs12.empty()) {
        if (!rq.clientCertFile.empty()) {
            curl_easy_setopt(c, CURLOPT_SSLCERT, rq.clientCertFile.c_str());
            curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM");
        }
        if (!rq.clientKeyFile.empty()) {
            curl_easy_setopt(c, CURLOPT_SSLKEY, rq.clientKeyFile.c_str());
            curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
        }
    }

    // A connection kept from an earlier request of the same identity, or
    // one of its own; its TLS session resumed when one is kept.
    const std::string identidade = IdentidadeDe(rq);
    MultiPtr proprio;
    CURLM* multi = nullptr;
    if (rq.keepConnection) {
        multi = ConexoesMantidas::Instancia().Toma(identidade);
        curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, kIdadeMaximaConexao);
    } else {
        proprio.reset(curl_multi_init());
        multi = proprio.get();
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    }
    if (CURLSH* share = SessoesTls::Instancia().Para(identidade))
        curl_easy_setopt(c, CURLOPT_SHARE, share);

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    const CURLcode rc = Drive(transfer, resp, multi);
    if (rq.keepConnection && multi) {
        // Only a complete exchange leaves a connection worth keeping.
        if (rc == CURLE_OK)
            ConexoesMantidas::Instancia().Devolve(identidade, multi);
        else
            curl_multi_cleanup(multi);
    }
    if (rc == CURLE_SEND_FAIL_REWIND) {
        resp.answerLost = true;
        resp.error = "connection closed after the request went out, without an answer; not sent again";
    }
    if (rc != CURLE_OK) {
        resp.ok = false;
        resp.codigoTransporte = static_cast<int>(rc);
        resp.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        // A handshake that failed before the peer check ran (no common TLS
        // version, no answer) leaves OpenSSL's "unspecified" result: that
        // is no refusal of the certificate.
        long verificacao = 0;
        if (curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verificacao) == CURLE_OK &&
            verificacao != X509_V_ERR_UNSPECIFIED)
            resp.tlsVerifyResult = verificacao;
        if (resp.cancelled)
            resp.error = "cancelled";
        else if (!transfer.callbackError.empty())
            resp.error = transfer.callbackError;
        else if (resp.error.empty())
            resp.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return resp;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    resp.status = status;
    resp.ok = true;
    return resp;
}

}  // namespace

HttpResponse HttpPerform(const HttpRequest& request) {
    try {
        return Perform(request);
    } catch (const std::exception& e) {
        HttpResponse resp;
        resp.error = e.what();
        return resp;
    } catch (...) {
        HttpResponse resp;
        resp.error = "unexpected failure";
        return resp;
    }
}

void HttpFechaConexoesMantidas() { ConexoesMantidas::Instancia().FechaTodas(); }

std::string UrlWithoutUserInfo(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t end = url.find_first_of("/?#", authority);
    if (end == std::string::npos)
        end = url.size();
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < authority || at >= end)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}

namespace {

// Why the server's certificate was refused, and what to do, in the
// operator's words.
std::string MotivoCertificado(long verificacao) {
    switch (verificacao) {
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "emitido para outro nome de servidor. Confira o endereço do servidor nas configurações";
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "certificado vencido. Confira a data e a hora deste computador; se estiverem certas, chame o "
                   "suporte";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "certificado ainda não válido. Confira a data e a hora deste computador; se estiverem certas, "
                   "chame o suporte";
        case X509_V_ERR_CERT_REVOKED:
            return "certificado revogado. Chame o suporte";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return "emitido por autoridade não confiável. Confira o arquivo de autoridades (CA) nas configurações; "
                   "se a rede passa por um filtro que troca certificados, chame o suporte";
        default:
            return "não verificado. Confira a data e a hora deste computador e tente de novo; se continuar, chame o "
                   "suporte";
    }
}

constexpr const char* kConfiraRede = "Confira a conexão de rede (internet) e tente de novo";

}  // namespace

// The operator reads a transport failure in Portuguese, with what to do;
// the transport's own words (libcurl's, OpenSSL's) are left in resp.error
// for the log.
std::string HttpTextoDaFalha(const HttpResponse& resp, std::size_t limiteResposta) {
    if (resp.cancelled)
        return "Requisição abortada";
    if (resp.tooLarge)
        return Format(
            "Resposta do servidor maior que %zu bytes, recusada. Tente de novo; se continuar, chame o suporte",
            limiteResposta);
    if (resp.answerLost)
        return "Conexão encerrada pelo servidor depois do envio da requisição, sem resposta; a requisição não foi "
               "reenviada. Tente de novo em instantes";
    if (resp.tlsVerifyResult != 0)
        return "Certificado do servidor recusado: " + MotivoCertificado(resp.tlsVerifyResult);
    if (resp.error.find("subject name") != std::string::npos)
        return "Certificado do servidor recusado: " + MotivoCertificado(X509_V_ERR_HOSTNAME_MISMATCH);
    if (resp.timedOut)
        return std::string("Tempo de espera esgotado na comunicação com o servidor. ") + kConfiraRede +
               "; se continuar, o servidor pode estar sobrecarregado";
    switch (resp.codigoTransporte) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "Endereço do servidor inválido. Confira o endereço do servidor nas configurações";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Servidor não encontrado: o nome do servidor não foi resolvido. Confira a conexão de rede "
                   "(internet) e o endereço do servidor nas configurações";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "Proxy não encontrado: o nome do proxy não foi resolvido. Confira o endereço do proxy nas "
                   "configurações";
        case CURLE_COULDNT_CONNECT:
            return std::string("Conexão recusada ou servidor inacessível. ") + kConfiraRede +
                   "; se continuar, o servidor pode estar fora do ar";
        case CURLE_OUT_OF_MEMORY:
            return "Memória insuficiente para a comunicação com o servidor. Feche outros programas ou reinicie o "
                   "computador e tente de novo";
        case CURLE_SSL_CONNECT_ERROR:
            return "Falha na negociação segura (TLS) com o servidor. Confira a data e a hora deste computador e tente "
                   "de novo; se continuar, chame o suporte";
        case CURLE_SSL_CERTPROBLEM:
            return "Certificado digital do cliente ilegível ou recusado. Confira o certificado e a sua senha; se "
                   "continuar, chame o suporte";
        case CURLE_SSL_CACERT_BADFILE:
            return "Arquivo de autoridades certificadoras (CA) ilegível. Confira o arquivo nas configurações";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return std::string("Conexão interrompida durante a comunicação com o servidor. ") + kConfiraRede;
        default:
            return std::string("Falha na comunicação com o servidor. ") + kConfiraRede +
                   "; se continuar, chame o suporte";
    }
}

}  // namespace pdv
