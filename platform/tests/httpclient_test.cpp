#include "platform/httpclient.h"

#include <gtest/gtest.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

// cpp-httplib comes through pkg-config, which also defines
// CPPHTTPLIB_OPENSSL_SUPPORT for the HTTPS server.
#include <httplib.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/digest.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"
#include "testsupport/espera.h"
#include "testsupport/loopback.h"

namespace pdv {
namespace {

using namespace std::chrono_literals;

// A server that must start for the case to mean anything.
class LocalServer : public testing::LoopbackServer {
public:
    using LoopbackServer::LoopbackServer;
    void start() { ASSERT_TRUE(Start()); }
    void stop() { Stop(); }
    std::string url(const std::string& scheme, const std::string& path) const { return Url(scheme, path); }
    int port() const { return Port(); }
};

// What the server saw of the last request.
struct Seen {
    std::mutex m;
    std::string method, body, contentType, authorization, proxyAuthorization, userAgent, custom, target;
    int hits = 0;

    void Record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(m);
        method = req.method;
        body = req.body;
        contentType = req.get_header_value("Content-Type");
        authorization = req.get_header_value("Authorization");
        proxyAuthorization = req.get_header_value("Proxy-Authorization");
        userAgent = req.get_header_value("User-Agent");
        custom = req.get_header_value("X-Pdv-Station");
        target = req.path;
        ++hits;
    }
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<LocalServer>(std::make_unique<httplib::Server>());
        auto& s = **server_;
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "42");
            res.set_content("hello there", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(200000, 'x'), "text/plain");
        });
        s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset < 30000) {
                    const std::string part(10000, 'y');
                    sink.write(part.data(), part.size());
                } else {
                    sink.done();
                }
                return true;
            });
        });
        s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                const std::string part(65536, 'z');
                return !release_ && sink.write(part.data(), part.size());
            });
        });
        s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 20 && !release_; ++i)
                    std::this_thread::sleep_for(10ms);  // deliberately slow
                return !release_ && sink.write("t", 1);
            });
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // A minute, so that a client that gives up sooner is told apart from
            // one that waited, however loaded the machine (TearDown releases it).
            for (int i = 0; i < 6000 && !release_; ++i)
                std::this_thread::sleep_for(10ms);
            res.set_content("late", "text/plain");
        });
        const auto record = [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Record(req);
            res.set_content("{\"ok\":true}", "application/json");
        };
        s.Post("/echo", record);
        s.Put("/echo", record);
        s.Delete("/echo", record);
        server_->start();
    }
    void TearDown() override {
        release_ = true;
        server_->stop();
    }

    std::unique_ptr<LocalServer> server_;
    Seen seen_;
    std::atomic<bool> release_{false};
};

TEST_F(HttpClientTest, GetReturnsStatusBodyAndLowerCaseHeaders) {
    HttpRequest rq;
    rq.url = server_->url("http", "/hello");
    std::vector<std::string> lines;
    rq.onHeaderLine = [&](const std::string& line) { lines.push_back(line); };
    HttpResponse r = HttpPerform(rq);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello there");
    EXPECT_EQ(r.headers["x-answer"], "42");
    EXPECT_EQ(r.headers["content-type"], "text/plain");
    // The header lines as the server wrote them, without line ends.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "HTTP/1.1 200 OK");
    for (const char* line : {"X-Answer: 42", "Content-Length: 11", "Content-Type: text/plain"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    for (const std::string& line : lines)
        EXPECT_TRUE(!line.empty() && line.back() != '\n' && line.back() != '\r') << line;

    rq.url = server_->url("http", "/nothing-here");
    r = HttpPerform(rq);
    EXPECT_TRUE(r.ok) << "an HTTP error status is still an answer";
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, "Not Found");
}

TEST_F(HttpClientTest, ProgressCountsTheBodyAgainstTheAnnouncedSize) {
    struct Case {
        const char* path;
        std::int64_t size;
        std::int64_t expected;
    };
    for (const Case& c : {Case{"/big", 200000, 200000}, Case{"/chunked", 30000, -1}}) {
        HttpRequest rq;
        rq.url = server_->url("http", c.path);
        std::int64_t last = -2, lastExpected = -2, calls = 0;
        bool grew = true;
        rq.onProgress = [&](std::int64_t received, std::int64_t expected) {
            grew = grew && received >= last;
            last = received;
            lastExpected = expected;
            ++calls;
        };
        const HttpResponse r = HttpPerform(rq);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(last, c.size) << c.path;
        EXPECT_EQ(lastExpected, c.expected) << c.path;
        EXPECT_GT(calls, 1) << c.path;
        EXPECT_TRUE(grew) << c.path;
    }
}

TEST_F(HttpClientTest, ReadTimeOutAndCancelEndAWaitingTransfer) {
    HttpRequest rq;
    rq.url = server_->url("http", "/slow");
    rq.readTimeoutMs = 300;
    auto start = std::chrono::steady_clock::now();
    HttpResponse r = HttpPerform(rq);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the 60 s handler was not waited for";
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.cancelled);

    rq.readTimeoutMs = 0;
    rq.cancel = std::make_shared<HttpCancel>();
    std::atomic<int> ticks{0};
    rq.onProgress = [&](std::int64_t, std::int64_t) { ++ticks; };
    // Cancelled while it waits, once the waiting caller had its progress ticks.
    std::thread canceller([c = rq.cancel, &ticks] {
        pdv::testing::EsperaAte([&] { return ticks.load() >= 2; });
        c->Cancel();
    });
    start = std::chrono::steady_clock::now();
    r = HttpPerform(rq);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.timedOut);
    EXPECT_GE(ticks.load(), 2) << "the waiting caller gets its progress ticks";
}

TEST_F(HttpClientTest, BodyLimitAndDeadlineBoundWhatAServerCanSend) {
    struct Case {
        const char* path;
        std::size_t limit;
        int deadlineMs;
        bool ok, tooLarge, timedOut;
    };
    const Case cases[] = {
        {"/big", 200000, 0, true, false, false},  // exactly the limit
        {"/big", 199999, 0, false, true, false},  // announced beyond it
        {"/chunked", 29999, 0, false, true, false},  // unannounced, passes it while coming
        {"/endless", 1 << 20, 0, false, true, false},
        {"/trickle", 1 << 20, 700, false, false,
         true},  // a byte every 200 ms never idles the read: the deadline ends it
    };
    for (const Case& c : cases) {
        HttpRequest rq;
        rq.url = server_->url("http", c.path);
        rq.maxBodyBytes = c.limit;
        rq.timeoutMs = c.deadlineMs;
        rq.readTimeoutMs = 30000;
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse r = HttpPerform(rq);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.path;
        EXPECT_EQ(r.ok, c.ok) << c.path << " " << r.error;
        EXPECT_EQ(r.tooLarge, c.tooLarge) << c.path;
        EXPECT_EQ(r.timedOut, c.timedOut) << c.path;
        EXPECT_LE(r.body.size(), c.limit) << c.path;
        if (c.tooLarge) {
            EXPECT_EQ(r.error, "answer larger than " + std::to_string(c.limit) + " bytes");
        }
    }
}

TEST_F(HttpClientTest, LowSpeedLimitEndsATrickleLongBeforeTheDeadline) {
    // A byte every 200 ms: the read never idles and the deadline is far.
    HttpRequest rq;
    rq.url = server_->url("http", "/trickle");
    rq.readTimeoutMs = 3000;
    rq.timeoutMs = 60000;
    rq.lowSpeedBytes = 20;
    rq.lowSpeedTimeMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r = HttpPerform(rq);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.error, "fewer than 20 bytes in 1000 ms");

    // An answer that comes at once passes the same limit.
    rq.url = server_->url("http", "/hello");
    const HttpResponse ok = HttpPerform(rq);
    EXPECT_TRUE(ok.ok) << ok.error;
}

TEST_F(HttpClientTest, SendsMethodBodyContentTypeAuthAndHeaders) {
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        HttpRequest rq;
        rq.method = method;
        rq.url = server_->url("http", "/echo");
        rq.body = std::string("{\"valor\":1.5}") + std::string(5000, ' ');  // larger than one packet
        rq.contentType = "application/json";
        rq.user = "-1";
        rq.password = "t0k:en";
        rq.userAgent = "PDV 1.0.00.1";
        rq.headers["X-Pdv-Station"] = "7";
        const HttpResponse r = HttpPerform(rq);
        ASSERT_TRUE(r.ok) << method << ": " << r.error;
        EXPECT_EQ(r.status, 200) << method;
        EXPECT_EQ(r.body, "{\"ok\":true}");
        std::lock_guard<std::mutex> lock(seen_.m);
        EXPECT_EQ(seen_.method, method);
        EXPECT_EQ(seen_.body, rq.body) << method;
        EXPECT_EQ(seen_.contentType, "application/json") << method;
        EXPECT_EQ(seen_.authorization, "Basic " + Base64Encode("-1:t0k:en")) << method;
        EXPECT_EQ(seen_.userAgent, "PDV 1.0.00.1");
        EXPECT_EQ(seen_.custom, "7");
    }
}

TEST_F(HttpClientTest, RedirectIsReturnedNotFollowed) {
    HttpRequest rq;
    rq.url = server_->url("http", "/moved");
    const HttpResponse r = HttpPerform(rq);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.headers.at("location"), "/hello");
    EXPECT_NE(r.body, "hello there");
}

TEST_F(HttpClientTest, TransportFailuresAreNotAnswers) {
    // A port nobody listens on, held by this test so that no one else takes it.
    const testing::RefusedLoopbackPort refused;
    ASSERT_GT(refused.Port(), 0);

    HttpRequest closed;
    closed.url = "http://127.0.0.1:" + std::to_string(refused.Port()) + "/";
    HttpResponse r = HttpPerform(closed);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());

    HttpRequest slow;
    slow.url = server_->url("http", "/slow");
    slow.timeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    r = HttpPerform(slow);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the 60 s handler was not waited for";
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());

    HttpRequest notHttp;
    notHttp.url = "file:///etc/passwd";
    r = HttpPerform(notHttp);
    EXPECT_FALSE(r.ok) << "only http and https are spoken";
    EXPECT_TRUE(r.body.empty());
}

// The operator reads every transport failure as a Portuguese sentence with
// its cause and what to do; libcurl's and OpenSSL's own (English) words stay
// in resp.error, for the log only.
TEST_F(HttpClientTest, TransportFailureTextIsPortugueseWithWhatToDo) {
    const testing::RefusedLoopbackPort refused;
    ASSERT_GT(refused.Port(), 0);
    HttpRequest closed;
    closed.url = "http://127.0.0.1:" + std::to_string(refused.Port()) + "/";
    const HttpResponse r = HttpPerform(closed);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.codigoTransporte, CURLE_COULDNT_CONNECT) << r.error;
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(HttpTextoDaFalha(r, 0),
              "Conexão recusada ou servidor inacessível. Confira a conexão de rede (internet) e tente de novo; se "
              "continuar, o servidor pode estar fora do ar");

    const struct {
        int codigo;
        const char* texto;  // its beginning
    } casos[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Servidor não encontrado: o nome do servidor não foi resolvido. Confira"},
        {CURLE_COULDNT_RESOLVE_PROXY, "Proxy não encontrado: o nome do proxy não foi resolvido. Confira"},
        {CURLE_URL_MALFORMAT, "Endereço do servidor inválido. Confira o endereço do servidor nas configurações"},
        {CURLE_SSL_CONNECT_ERROR, "Falha na negociação segura (TLS) com o servidor. Confira a data e a hora"},
        {CURLE_SSL_CERTPROBLEM, "Certificado digital do cliente ilegível ou recusado. Confira o certificado"},
        {CURLE_SSL_CACERT_BADFILE, "Arquivo de autoridades certificadoras (CA) ilegível. Confira"},
        {CURLE_OUT_OF_MEMORY, "Memória insuficiente para a comunicação com o servidor. Feche"},
        {CURLE_RECV_ERROR, "Conexão interrompida durante a comunicação com o servidor. Confira a conexão"},
        {CURLE_GOT_NOTHING, "Conexão interrompida durante a comunicação com o servidor. Confira a conexão"},
        {CURLE_TOO_MANY_REDIRECTS, "Falha na comunicação com o servidor. Confira a conexão de rede"},
    };
    for (const auto& c : casos) {
        HttpResponse falha;
        falha.codigoTransporte = c.codigo;
        falha.error = curl_easy_strerror(static_cast<CURLcode>(c.codigo));
        EXPECT_EQ(HttpTextoDaFalha(falha, 0).rfind(c.texto, 0), 0u) << c.codigo << ": " << HttpTextoDaFalha(falha, 0);
    }
    // Every code and every kind of failure: never the transport's words.
    for (int codigo = 1; codigo < CURL_LAST; ++codigo) {
        HttpResponse falha;
        falha.codigoTransporte = codigo;
        falha.error = curl_easy_strerror(static_cast<CURLcode>(codigo));
        for (int tipo = 0; tipo < 5; ++tipo) {
            falha.timedOut = tipo == 1;
            falha.answerLost = tipo == 2;
            falha.tooLarge = tipo == 3;
            falha.tlsVerifyResult = tipo == 4 ? X509_V_ERR_CERT_HAS_EXPIRED : 0;
            const std::string texto = HttpTextoDaFalha(falha, 1000);
            EXPECT_EQ(texto.find(falha.error), std::string::npos) << codigo << " " << tipo << ": " << texto;
            EXPECT_EQ(texto.find(X509_verify_cert_error_string(X509_V_ERR_CERT_HAS_EXPIRED)), std::string::npos)
                << texto;
            // What to do follows the cause.
            const std::string minusculo = LowerCase(texto);
            EXPECT_TRUE(minusculo.find("confira") != std::string::npos ||
                        minusculo.find("tente de novo") != std::string::npos)
                << codigo << " " << tipo << ": " << texto;
        }
    }
}

TEST_F(HttpClientTest, GoesThroughTheProxyWithItsCredentials) {
    Seen atProxy;
    LocalServer proxy(std::make_unique<httplib::Server>());
    proxy->Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        atProxy.Record(req);
        res.set_content("via proxy", "text/plain");
    });
    proxy.start();

    HttpRequest rq;
    rq.url = "http://backoffice.invalid:8080/ping";
    rq.proxy.host = "127.0.0.1";
    rq.proxy.port = proxy.port();
    rq.proxy.user = "caixa";
    rq.proxy.pass = "s3cret";
    const HttpResponse r = HttpPerform(rq);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "via proxy");
    std::lock_guard<std::mutex> lock(atProxy.m);
    EXPECT_EQ(atProxy.target, "http://backoffice.invalid:8080/ping");
    EXPECT_EQ(atProxy.proxyAuthorization, "Basic " + Base64Encode("caixa:s3cret"));
}

// HTTPS on 127.0.0.1 with the test CA's server certificate; clients trust
// that CA only when they are given its file.
class HttpsTest : public sim::WithSuitePki<::testing::Test> {
protected:
    static std::unique_ptr<LocalServer> Serve(const char* clientCa) {
        auto server = std::make_unique<LocalServer>(std::make_unique<httplib::SSLServer>(
            pki_->ServerCertFile().c_str(), pki_->ServerKeyFile().c_str(), clientCa));
        (*server)->Get("/secure", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secret data", "text/plain");
        });
        server->start();
        return server;
    }
};

TEST_F(HttpsTest, UnknownCaRefusedUnlessItsFileIsGiven) {
    ASSERT_TRUE(pki_->Ok()) << pki_->Error();
    auto server = Serve(nullptr);
    ASSERT_TRUE((*server)->is_valid());
    struct Case {
        const char* name;
        bool withCa;
        bool verify;
        bool ok;
    };
    const Case cases[] = {
        {"default checks", false, true, false},
        {"trusted CA file", true, true, true},
        {"checks switched off", false, false, true},
    };
    for (const Case& c : cases) {
        HttpRequest rq;
        rq.url = server->url("https", "/secure");
        rq.verifyPeer = c.verify;
        if (c.withCa)
            rq.caFile = pki_->CaCertFile();
        const HttpResponse r = HttpPerform(rq);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.body, c.ok ? "secret data" : "") << c.name;
    }
}

TEST_F(HttpsTest, HostMustBeOneOfTheCertificatesAlternativeNames) {
    // Each certificate is signed by the trusted CA and names 127.0.0.1 as
    // its common name; only its subject-alternative names count.
    struct Case {
        const char* name;
        const char* subjectAltName;
        bool ok;
    };
    const Case cases[] = {
        {"address among the alternative names", "IP:127.0.0.1", true},
        {"no alternative names", "", false},
        {"alternative names without the address", "DNS:localhost", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const sim::TestPki::PemFiles cert =
            pki_->MakeServerPem("127.0.0.1-" + std::to_string(++n), c.subjectAltName, -3600, 86400);
        ASSERT_FALSE(cert.cert.empty()) << c.name;
        LocalServer server(std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str()));
        server->Get("/secure", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secret data", "text/plain");
        });
        server.start();
        HttpRequest rq;
        rq.url = server.url("https", "/secure");
        rq.caFile = pki_->CaCertFile();
        const HttpResponse r = HttpPerform(rq);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.body, c.ok ? "secret data" : "") << c.name;
        EXPECT_EQ(r.tlsVerifyResult, c.ok ? 0 : X509_V_ERR_IP_ADDRESS_MISMATCH) << c.name << ": " << r.error;
    }
}

TEST_F(HttpsTest, ClientCertificateForMutualTls) {
    auto server = Serve(pki_->CaCertFile().c_str());
    ASSERT_TRUE((*server)->is_valid());
    HttpRequest rq;
    rq.url = server->url("https", "/secure");
    rq.caFile = pki_->CaCertFile();
    EXPECT_FALSE(HttpPerform(rq).ok) << "the server demands a certificate";

    const sim::TestPki::PemFiles client = pki_->MakeClientPem("caixa");
    ASSERT_FALSE(client.cert.empty());
    rq.clientCertFile = client.cert;
    rq.clientKeyFile = client.key;
    const HttpResponse r = HttpPerform(rq);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "secret data");
}

TEST_F(HttpsTest, ClientCertificateFromPkcs12InMemory) {
    auto server = Serve(pki_->CaCertFile().c_str());
    ASSERT_TRUE((*server)->is_valid());
    const std::string p12 = pki_->MakeClientPkcs12("caixa", "senha-1234");
    ASSERT_FALSE(p12.empty());
    struct Case {
        const char* password;
        bool ok;
    };
    for (const Case& c : {Case{"senha-1234", true}, Case{"errada", false}}) {
        HttpRequest rq;
        rq.url = server->url("https", "/secure");
        rq.caFile = pki_->CaCertFile();
        rq.clientPkcs12 = p12;
        rq.clientPkcs12Password = c.password;
        const HttpResponse r = HttpPerform(rq);
        EXPECT_EQ(r.ok, c.ok) << c.password << ": " << r.error;
        EXPECT_EQ(r.body, c.ok ? "secret data" : "") << c.password;
    }
}

// Each request opens its own connection (nothing can be sent twice on a
// kept one found dead) but resumes the TLS session an earlier request with
// the same client certificate made (a resumed session is a new handshake,
// so a new connection); a request with another certificate never resumes
// it and the server sees its own certificate.
TEST_F(HttpsTest, TlsSessionResumedPerClientCertificateOnNewConnections) {
    LocalServer server(std::make_unique<httplib::SSLServer>(pki_->ServerCertFile().c_str(),
                                                            pki_->ServerKeyFile().c_str(), pki_->CaCertFile().c_str()));
    static const unsigned char kContexto[] = "teste";
    SSL_CTX_set_session_id_context(static_cast<httplib::SSLServer*>(server.operator->())->ssl_context(), kContexto,
                                   sizeof kContexto - 1);
    struct Visto {
        std::string cliente;
        bool retomada = false;
    };
    std::mutex m;
    std::vector<Visto> vistos;
    server->Get("/secure", [&](const httplib::Request& req, httplib::Response& res) {
        Visto v;
        if (req.ssl) {
            v.retomada = SSL_session_reused(const_cast<SSL*>(req.ssl)) == 1;
            if (X509* cert = SSL_get1_peer_certificate(req.ssl)) {
                char nome[256] = {0};
                X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, nome, sizeof nome);
                v.cliente = nome;
                X509_free(cert);
            }
        }
        std::lock_guard<std::mutex> trava(m);
        vistos.push_back(v);
        res.set_content("secret data", "text/plain");
    });
    server.start();
    const std::string p12a = pki_->MakeClientPkcs12("caixa-a", "senha-a");
    const std::string p12b = pki_->MakeClientPkcs12("caixa-b", "senha-b");
    ASSERT_FALSE(p12a.empty());
    ASSERT_FALSE(p12b.empty());
    struct Case {
        const std::string* p12;
        const char* senha;
        const char* cliente;
        bool retomada;
    };
    const Case cases[] = {
        {&p12a, "senha-a", "caixa-a", false}, {&p12a, "senha-a", "caixa-a", true}, {&p12b, "senha-b", "caixa-b", false},
        {&p12b, "senha-b", "caixa-b", true},  {&p12a, "senha-a", "caixa-a", true},
    };
    for (const Case& c : cases) {
        HttpRequest rq;
        rq.url = server.url("https", "/secure");
        rq.caFile = pki_->CaCertFile();
        rq.clientPkcs12 = *c.p12;
        rq.clientPkcs12Password = c.senha;
        const HttpResponse r = HttpPerform(rq);
        ASSERT_TRUE(r.ok) << c.cliente << ": " << r.error;
        EXPECT_EQ(r.body, "secret data");
    }
    std::lock_guard<std::mutex> trava(m);
    ASSERT_EQ(vistos.size(), std::size(cases));
    for (std::size_t i = 0; i < vistos.size(); ++i) {
        EXPECT_EQ(vistos[i].cliente, cases[i].cliente) << i;
        EXPECT_EQ(vistos[i].retomada, cases[i].retomada) << i;
    }
}

// An HTTPS server on 127.0.0.1 that does with each request what the case
// says: answers it and keeps the connection, answers it and then closes the
// connection, or closes the connection with the request read and no byte
// of an answer. It records every request it reads (connection, client
// certificate, body), so a request sent twice shows.
class ServidorRoteirizado {
public:
    enum class Acao { Responde, RespondeEFecha, FechaSemResposta };
    struct Pedido {
        int conexao = 0;
        std::string cliente;  // common name of the client certificate
        std::string corpo;
    };
    // The action for the request's number (0, 1...) in the whole run.
    using Roteiro = std::function<Acao(int pedido)>;

    ServidorRoteirizado(const sim::TestPki& pki, Roteiro roteiro) : roteiro_(std::move(roteiro)) {
        // A write to a connection the client closed fails; it ends nothing.
        std::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, pki.ServerCertFile().c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, pki.ServerKeyFile().c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_load_verify_locations(ctx_, pki.CaCertFile().c_str(), nullptr) != 1)
            return;
        // A client certificate is asked for and checked, not required.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        static const unsigned char kContexto[] = "roteiro";
        SSL_CTX_set_session_id_context(ctx_, kContexto, sizeof kContexto - 1);
        aceitador_ = std::thread([this] { Aceita(); });
    }
    ~ServidorRoteirizado() {
        parar_ = true;
        if (aceitador_.joinable())
            aceitador_.join();
        {
            std::lock_guard<std::mutex> trava(m_);
            for (const auto& [conexao, fd] : abertos_)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : conexoes_)
            t.join();
        SSL_CTX_free(ctx_);
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(escuta_.Port()) + "/x"; }
    std::vector<Pedido> Pedidos() {
        std::lock_guard<std::mutex> trava(m_);
        return pedidos_;
    }
    // Waits (generously) until the server has closed as many connections.
    bool AguardaFechadas(int n) {
        std::unique_lock<std::mutex> trava(m_);
        return mudou_.wait_for(trava, 30s, [&] { return fechadas_ >= n; });
    }

private:
    void Aceita() {
        int n = 0;
        while (!parar_) {
            pollfd p{escuta_.Fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(escuta_.Fd(), nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> trava(m_);
            const int c = n++;
            abertos_.emplace(c, fd);
            conexoes_.emplace_back([this, fd, c] { Atende(fd, c); });
        }
    }
    void Atende(int fd, int conexao) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        std::string cliente;
        if (SSL_accept(ssl) == 1) {
            if (X509* cert = SSL_get1_peer_certificate(ssl)) {
                char nome[256] = {0};
                X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, nome, sizeof nome);
                cliente = nome;
                X509_free(cert);
            }
            std::string lido;
            for (;;) {
                std::string corpo;
                if (!LePedido(ssl, lido, corpo))
                    break;
                Acao acao;
                {
                    std::lock_guard<std::mutex> trava(m_);
                    acao = roteiro_(static_cast<int>(pedidos_.size()));
                    pedidos_.push_back({conexao, cliente, corpo});
                }
                if (acao == Acao::FechaSemResposta)
                    break;
                const std::string resposta = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                             std::to_string(corpo.size() + 3) + "\r\n\r\nok " + corpo;
                if (SSL_write(ssl, resposta.data(), static_cast<int>(resposta.size())) <= 0 ||
                    acao == Acao::RespondeEFecha)
                    break;
            }
        }
        SSL_free(ssl);
        std::lock_guard<std::mutex> trava(m_);
        // Out of the list before its descriptor is given back: a connection
        // accepted next may get the same number, and it is that one the
        // destructor must shut down.
        abertos_.erase(conexao);
        // Closed at once, with no TLS farewell: as a server that stops.
        ::close(fd);
        ++fechadas_;
        mudou_.notify_all();
    }
    // One request (header and a body of its Content-Length); false when the
    // connection ends first.
    static bool LePedido(SSL* ssl, std::string& lido, std::string& corpo) {
        char buf[4096];
        std::size_t fim;
        while ((fim = lido.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0)
                return false;
            lido.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t tamanho = 0;
        const std::string cabecalho = lido.substr(0, fim);
        const std::size_t cl = cabecalho.find("Content-Length: ");
        if (cl != std::string::npos)
            tamanho = std::stoul(cabecalho.substr(cl + 16));
        while (lido.size() < fim + 4 + tamanho) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0)
                return false;
            lido.append(buf, static_cast<std::size_t>(n));
        }
        corpo = lido.substr(fim + 4, tamanho);
        lido.erase(0, fim + 4 + tamanho);
        return true;
    }

    Roteiro roteiro_;
    testing::LoopbackListener escuta_{16};
    SSL_CTX* ctx_ = nullptr;
    std::atomic<bool> parar_{false};
    std::thread aceitador_;
    std::mutex m_;
    std::condition_variable mudou_;
    std::vector<std::thread> conexoes_;
    std::map<int, int> abertos_;  // descriptor of each open connection, by its number
    std::vector<Pedido> pedidos_;
    int fechadas_ = 0;
};

class ConexaoMantidaTest : public sim::WithSuitePki<::testing::Test> {
protected:
    // The kept connections are the process' own: each case starts and
    // leaves with none, so a case run again (another CA file, another
    // identity) finds room among the identities kept.
    void SetUp() override { HttpFechaConexoesMantidas(); }
    void TearDown() override { HttpFechaConexoesMantidas(); }
    HttpResponse Post(ServidorRoteirizado& s, const std::string& corpo, const std::string& p12 = "",
                      const std::string& senha = "", bool manter = true) {
        HttpRequest rq;
        rq.method = "POST";
        rq.url = s.Url();
        rq.body = corpo;
        rq.contentType = "text/plain";
        rq.caFile = pki_->CaCertFile();
        rq.clientPkcs12 = p12;
        rq.clientPkcs12Password = senha;
        rq.keepConnection = manter;
        return HttpPerform(rq);
    }
};

// Requests of one client identity go on the connection the first opened; a
// request with another certificate never takes it (the server sees each
// connection's own certificate); a request that does not ask for it opens
// its own.
TEST_F(ConexaoMantidaTest, KeptPerClientIdentity) {
    ServidorRoteirizado s(*pki_, [](int) { return ServidorRoteirizado::Acao::Responde; });
    const std::string p12a = pki_->MakeClientPkcs12("caixa-a", "senha-a");
    const std::string p12b = pki_->MakeClientPkcs12("caixa-b", "senha-b");
    ASSERT_FALSE(p12a.empty());
    ASSERT_FALSE(p12b.empty());
    struct Caso {
        const std::string* p12;
        const char* senha;
        bool manter;
        int conexao;
        const char* cliente;
    };
    const Caso casos[] = {
        {&p12a, "senha-a", true, 0, "caixa-a"}, {&p12a, "senha-a", true, 0, "caixa-a"},
        {&p12b, "senha-b", true, 1, "caixa-b"}, {&p12a, "senha-a", true, 0, "caixa-a"},
        {&p12b, "senha-b", true, 1, "caixa-b"}, {&p12a, "senha-a", false, 2, "caixa-a"},
    };
    int i = 0;
    for (const Caso& c : casos) {
        const std::string corpo = "pedido " + std::to_string(i++);
        const HttpResponse r = Post(s, corpo, *c.p12, c.senha, c.manter);
        ASSERT_TRUE(r.ok) << corpo << ": " << r.error;
        EXPECT_EQ(r.body, "ok " + corpo);
    }
    const auto pedidos = s.Pedidos();
    ASSERT_EQ(pedidos.size(), std::size(casos));
    for (std::size_t k = 0; k < pedidos.size(); ++k) {
        EXPECT_EQ(pedidos[k].conexao, casos[k].conexao) << k;
        EXPECT_EQ(pedidos[k].cliente, casos[k].cliente) << k;
    }
}

// The server closes a kept connection between two requests: after reading
// the second one (its answer lost), or before it, while idle. The request
// reaches the server once: lost, it fails as lost and is not sent again;
// on a connection closed while idle it goes on a new one.
TEST_F(ConexaoMantidaTest, ClosedKeptConnectionNeverCarriesARequestTwice) {
    using Acao = ServidorRoteirizado::Acao;
    struct Caso {
        const char* nome;
        Acao primeira, segunda;
        bool segundaOk;
        bool segundaNaPrimeira;  // the second request read on the first connection
    };
    const Caso casos[] = {
        {"closed with the request read", Acao::Responde, Acao::FechaSemResposta, false, true},
        {"closed while idle", Acao::RespondeEFecha, Acao::Responde, true, false},
    };
    for (const Caso& c : casos) {
        ServidorRoteirizado s(*pki_, [&](int n) { return n == 0 ? c.primeira : n == 1 ? c.segunda : Acao::Responde; });
        const HttpResponse r1 = Post(s, "um");
        ASSERT_TRUE(r1.ok) << c.nome << ": " << r1.error;
        if (c.primeira == Acao::RespondeEFecha)
            ASSERT_TRUE(s.AguardaFechadas(1)) << c.nome;
        const HttpResponse r2 = Post(s, "dois");
        EXPECT_EQ(r2.ok, c.segundaOk) << c.nome << ": " << r2.error;
        EXPECT_EQ(r2.answerLost, !c.segundaOk) << c.nome << ": " << r2.error;
        EXPECT_EQ(r2.body, c.segundaOk ? "ok dois" : "") << c.nome;
        // The next one goes on a connection of its own.
        const HttpResponse r3 = Post(s, "tres");
        ASSERT_TRUE(r3.ok) << c.nome << ": " << r3.error;
        const auto pedidos = s.Pedidos();
        std::vector<std::string> corpos;
        std::vector<int> conexoes;
        for (const auto& p : pedidos) {
            corpos.push_back(p.corpo);
            conexoes.push_back(p.conexao);
        }
        ASSERT_EQ(corpos, (std::vector<std::string>{"um", "dois", "tres"})) << c.nome;
        EXPECT_EQ(conexoes[1] == conexoes[0], c.segundaNaPrimeira) << c.nome;
        EXPECT_NE(conexoes[2], conexoes[0]) << c.nome;
    }
}

// A process forked after a connection was kept shares its socket and TLS
// state: the child opens its own, and the parent's stays sound.
TEST_F(ConexaoMantidaTest, ForkedChildNeverUsesItsParentsConnection) {
    ServidorRoteirizado s(*pki_, [](int) { return ServidorRoteirizado::Acao::Responde; });
    ASSERT_TRUE(Post(s, "pai 1").ok);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        const HttpResponse r = Post(s, "filho");
        ::_exit(r.ok && r.body == "ok filho" ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(filho, &status, 0), filho);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const HttpResponse r = Post(s, "pai 2");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "ok pai 2");
    const auto pedidos = s.Pedidos();
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[1].corpo, "filho");
    EXPECT_NE(pedidos[1].conexao, pedidos[0].conexao);
    EXPECT_EQ(pedidos[2].conexao, pedidos[0].conexao);
}

TEST(HttpUrl, UserInfoIsRemoved) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://u:p@host/x", "https://host/x"},
        {"https://-1:tok@api.loja.example:8091/v2/pixcharges?id=1", "https://api.loja.example:8091/v2/pixcharges?id=1"},
        {"http://u:p@ss@host:80", "http://host:80"},
        {"https://host/path@x", "https://host/path@x"},
        {"https://host/?mail=a@b", "https://host/?mail=a@b"},
        {"https://host", "https://host"},
        {"", ""},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(UrlWithoutUserInfo(in), want) << in;
}

}  // namespace
}  // namespace pdv
