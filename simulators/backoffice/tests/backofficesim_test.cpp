// The simulator and the test PKI seen from a plain HTTP client: what tests
// rely on when they assert on the request log or inject failures, and the
// client certificates the fiscal simulators will demand.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/httpclient.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "testsupport/espera.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

namespace pdv::sim {
namespace {

using namespace std::chrono_literals;

// gtest builds a new fixture object for each test, so a fault, a clock or a stopped simulator in
// one test does not reach the next. The certificates are declared before the simulator that uses
// them, and so are destroyed after it.
class Simulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki.Ok()) << pki.Error();
        BackofficeSimConfig config;
        // Zero asks the system for a free port, which the tests read back through V2Port(). Fixed
        // numbers would collide when two test runs share a machine.
        config.v2Port = 0;
        config.certFile = pki.ServerCertFile();
        config.keyFile = pki.ServerKeyFile();
        // The operator is registered as "Joao" while the tests log in as "joao", so the login has
        // to match names without regard to case. The password is kept as its MD5 in hexadecimal,
        // which is also what the client sends.
        config.operators = {{5, "Joao", MD5Hex("X")}};
        sim = std::make_unique<BackofficeSimulator>(config);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use sim
        // without checking that it was created and started.
        ASSERT_TRUE(sim->Start()) << sim->Error();
    }
    // Sends one request under whatever user and password the fixture holds at that moment; a test
    // changes identity by assigning the two fields before the call. Port 0 stands for "not given"
    // and selects the main port, which works because no server can be listening on port 0.
    HttpResponse Send(const std::string& method, const std::string& path, const std::string& body = "", int port = 0) {
        HttpRequest rq;
        rq.method = method;
        rq.url = "https://localhost:" + std::to_string(port ? port : sim->Port()) + path;
        rq.caFile = pki.CaCertFile();
        rq.user = user;
        rq.password = password;
        rq.body = body;
        // Only a request with a body names a content type, so a GET, or the POST to /logoff/ with
        // nothing to send, goes out without one.
        if (!body.empty())
            rq.contentType = "application/x-www-form-urlencoded";
        rq.readTimeoutMs = 60000;  // generous: a loaded machine under the sanitizers
        return HttpPerform(rq);
    }
    TestPki pki;
    std::unique_ptr<BackofficeSimulator> sim;
    std::string user = "joao", password = MD5Hex("X");
};

TEST_F(Simulator, LoginStatusLogoffOnBothPortsAndTheRequestLog) {
    for (int port : {sim->Port(), sim->V2Port()}) {
        // The round on the previous port left the user id and a closed token in these fields, so
        // each port has to begin from the login credentials again.
        user = "joao";
        password = MD5Hex("X");
        HttpResponse r = Send("POST", "/login/loja/2", "emp=1&ip=1.2.3.4&uuid=%7Bx%20y%7D&merc=0", port);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.status, 200) << r.body;
        // ordered_json keeps the keys in the order they were sent. The default json type sorts
        // them, and "data_nuvem" would then come before "resp" and hide the order being checked.
        const auto answer = nlohmann::ordered_json::parse(r.body);
        EXPECT_EQ(answer.begin().key(), "resp");
        EXPECT_EQ(answer["user_id"], 5);
        const std::string token = answer["token"];
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token, LowerCase(token)) << "tokens survive the lower-casing of targets";
        // Taken before the next Send, so that the last entry in the log is still the login just
        // answered.
        const SimRequest seen = sim->Requests().back();
        EXPECT_EQ(seen.port, port);
        EXPECT_EQ(seen.user, "joao");
        // The log holds form values already decoded: %7Bx%20y%7D went out and {x y} is what a test
        // compares.
        EXPECT_EQ(seen.form.at("uuid"), "{x y}");

        // After the login a session is identified by the numeric user id, with the token in the
        // place of the password. The logoff uses the same pair, and the /status/ call after it
        // repeats that pair to show that it no longer opens anything.
        user = "5";
        password = token;
        r = Send("GET", "/status/", "", port);
        EXPECT_EQ(r.status, 200) << r.body;
        r = Send("POST", "/logoff/", "", port);
        EXPECT_EQ(r.body, "{\"resp\":\"OK\"}");
        r = Send("GET", "/status/", "", port);
        EXPECT_EQ(r.status, 401) << "the session is closed";
    }
}

TEST_F(Simulator, RefusesWhatTheStationMustNotSend) {
    struct Case {
        const char* name;
        std::string user, path, body;
        int status;
    };
    // Each row fails for its own reason. "missing field" leaves out merc altogether, while the
    // empty ip and uuid of the other logins are accepted. User 5 sends a password hash instead of
    // a token in the last two rows: /logoff/ answers 401, but /nada/ answers 404, so an unknown
    // path is reported ahead of the lack of a session.
    const Case cases[] = {
        {"wrong password", "joao", "/login/loja/", "emp=1&ip=&uuid=&merc=0", 401},
        {"other tenant", "joao", "/login/outra/", "emp=1&ip=&uuid=&merc=0", 404},
        {"missing field", "joao", "/login/loja/", "emp=1&ip=&uuid=", 400},
        {"no session", "5", "/logoff/", "", 401},
        {"unknown path", "5", "/nada/", "", 404},
    };
    for (const Case& c : cases) {
        user = c.user;
        // The row is recognised by the text of its name, compared as a std::string and not as a
        // pointer. Renaming that row without changing this line would send the right password, and
        // the login would no longer be refused.
        password = c.name == std::string("wrong password") ? MD5Hex("Y") : MD5Hex("X");
        const HttpResponse r = Send("POST", c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        // A refusal is still JSON with a resp member. A body that does not parse throws here,
        // which gtest reports as a failure of the test.
        EXPECT_TRUE(nlohmann::json::parse(r.body).contains("resp")) << c.name;
    }
}

TEST(SimulatorData, TheSampleFolderStartsAndItsUsersLogIn) {
    TestPki pki;
    ASSERT_TRUE(pki.Ok()) << pki.Error();
    BackofficeSimConfig config;
    config.v2Port = -1;
    config.certFile = pki.ServerCertFile();
    config.keyFile = pki.ServerKeyFile();
    config.dataDir = std::string(PDV_SOURCE_DIR) + "/simulators/backoffice/dados";
    BackofficeSimulator sim(config);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    HttpRequest rq;
    rq.method = "POST";
    // The number after the tenant is optional in the login path: this login gives 1, while other
    // tests log in at /login/loja/ with nothing after it.
    rq.url = "https://localhost:" + std::to_string(sim.Port()) + "/login/loja/1";
    rq.caFile = pki.CaCertFile();
    rq.user = "caixa";
    rq.password = MD5Hex("1234");
    rq.contentType = "application/x-www-form-urlencoded";
    rq.body = "emp=1&ip=&uuid=&merc=0";
    const HttpResponse r = HttpPerform(rq);
    EXPECT_EQ(r.status, 200) << r.body;
}

TEST_F(Simulator, InjectedFailures) {
    // Fields left out of the braces keep their defaults, so each fault states only what it
    // changes. The prefix limits this one to /ping/, which the /status/ request below confirms by
    // getting its ordinary 401.
    sim->SetFault({.pathPrefix = "/ping/", .status = 502, .notJson = true});
    HttpResponse r = Send("GET", "/ping/");
    EXPECT_EQ(r.status, 502);
    EXPECT_FALSE(nlohmann::json::accept(r.body));
    r = Send("GET", "/status/");
    EXPECT_EQ(r.status, 401) << "other paths answer normally";

    // Without a prefix the fault also reaches /status/, which the one before left alone. bodyBytes
    // asks for a filler body of exactly that many 'x' characters.
    sim->SetFault({.status = 500, .bodyBytes = 300});
    r = Send("GET", "/status/");
    EXPECT_EQ(r.body, std::string(300, 'x'));

    // The three times depend on each other. The delay is 120 s, the client gives up reading after
    // 60 s and the test allows 50 s. If Stop() did not cut the delay short, Send would return at
    // about 60 s and the limit would catch it; a limit above 60 s would let the client's own
    // timeout pass for success.
    sim->SetFault({.delayMs = 120000});
    // Counted before the thread starts. Counted inside it, the ping might already be in the log,
    // and the thread would then wait for a further request that nobody sends.
    const std::size_t before = sim->Requests().size();
    // Stopped while the request waits out its delay at the simulator.
    std::thread stopper([this, before] {
        pdv::testing::EsperaAte([&] { return sim->Requests().size() > before; });
        sim->Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    r = Send("GET", "/ping/");
    // Joined before the time is read, so the limit covers Stop() itself as well as the answer.
    // What the interrupted request returned is not checked, since only the time matters here.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50s) << "stopping ends a delay";
}

TEST(SimulatorProgram, FaultSwitchesFromTheCommandLine) {
    // The program on an ephemeral port with its own test CA, told to fail
    // the ping with 503 and a body of its own.
    const pdv::testing::TempFolder folder("pdv-simprog");
    pdv::testing::TestProgram program;
    // "CA: <file>" then "backoffice_sim: https://127.0.0.1:<port> (v2 -1)".
    ASSERT_TRUE(
        program.Start(PDV_BACKOFFICE_SIM,
                      {"--port",       "0",        "--v2-port",      "-1",  "--pki-dir",    folder.Path(),
                       "--fault-path", "/ping/",   "--fault-status", "503", "--fault-body", R"({"resp":"manutencao"})",
                       "--fault-path", "/status/", "--fault-status", "502", "--data",       folder.Path(),
                       "--products",   "10"},
                      " (v2"))
        << program.Output();
    const std::string& text = program.Output();
    const std::size_t ca = text.find("CA: "), url = text.find("https://127.0.0.1:");
    ASSERT_TRUE(ca != std::string::npos && url != std::string::npos) << text;
    HttpRequest rq;
    rq.caFile = text.substr(ca + 4, text.find('\n', ca) - ca - 4);
    const std::string base = "https://localhost:" + std::to_string(StrToIntDef(text.substr(url + 18, 5), 0));
    rq.url = base + "/ping/";
    rq.timeoutMs = 60000;
    HttpResponse r = HttpPerform(rq);
    EXPECT_EQ(r.status, 503) << r.error;
    EXPECT_EQ(r.body, R"({"resp":"manutencao"})");
    rq.url = base + "/status/";
    r = HttpPerform(rq);
    EXPECT_EQ(r.status, 502) << "each path keeps its own switches";
    // The request carries no user, so 401 is the simulator's own answer; a switch that spread
    // beyond its path would show as 503 or 502.
    rq.url = base + "/mercadorias/?lote=true";
    r = HttpPerform(rq);
    EXPECT_EQ(r.status, 401) << "other paths answer normally";
    EXPECT_EQ(program.Stop(), 0);

    // A data folder with a file that is not JSON: the program does not start.
    ASSERT_TRUE(WriteFileAtomic(folder.File("emitente.json"), "{\"resp\":"));
    const pid_t bad = ::fork();
    // The child does nothing but replace itself with the program. If that fails it leaves through
    // _exit, which skips the exit handlers and buffered output inherited from the test process,
    // and 127 keeps a failed exec apart from the status 1 expected of the program.
    if (bad == 0) {
        ::execl(PDV_BACKOFFICE_SIM, PDV_BACKOFFICE_SIM, "--port", "0", "--v2-port", "-1", "--pki-dir",
                folder.Path().c_str(), "--data", folder.Path().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(bad, &status, 0);
    // The exit status means something only after a normal exit, so WIFEXITED comes first: a
    // program killed by a signal does not count as one that refused its data.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);

    // Every switch reads its value; a bad number or an unknown switch is
    // refused.
    SimFault fault;
    // All the options go into the same SimFault, so the checks below also show that a later option
    // leaves the fields set by earlier ones as they were.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"--fault-body-bytes", "300"},
                                                                                      {"--fault-delay-ms", "40"},
                                                                                      {"--fault-cut-after", "100"},
                                                                                      {"--fault-trickle-ms", "2000"},
                                                                                      {"--fault-endless", ""},
                                                                                      {"--fault-not-json", ""}})
        EXPECT_TRUE(SetFaultOption(fault, name, value)) << name;
    EXPECT_EQ(fault.bodyBytes, 300u);
    EXPECT_EQ(fault.delayMs, 40);
    EXPECT_EQ(fault.cutAfterBytes, 100u);
    EXPECT_EQ(fault.trickleMs, 2000);
    EXPECT_TRUE(fault.endless && fault.notJson);
    EXPECT_TRUE(FaultOptionIsSwitch("--fault-endless"));
    EXPECT_FALSE(FaultOptionIsSwitch("--fault-status"));
    // 99 falls just under 100, the lowest HTTP status, "x" is not a number and a delay cannot be
    // negative.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"--fault-status", "99"}, {"--fault-status", "x"}, {"--fault-delay-ms", "-1"}, {"--fault-other", "1"}})
        EXPECT_FALSE(SetFaultOption(fault, name, value)) << name << " " << value;
}

// --help prints the usage on the standard output and ends well; an
// unknown option is refused with the usage (on the error output).
TEST(SimulatorProgram, HelpPrintsTheUsage) {
    const ProcessResult ajuda = RunProcess(PDV_BACKOFFICE_SIM, {"--help"}, 60000);
    ASSERT_TRUE(ajuda.started) << ajuda.error;
    EXPECT_EQ(ajuda.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the usage, not merely that it contains it.
    EXPECT_EQ(ajuda.output.rfind("uso: backoffice_sim", 0), 0u) << ajuda.output;
    EXPECT_NE(ajuda.output.find("--estado F"), std::string::npos);
    // Status 2 marks a command line that was not understood; a simulator that understood it but
    // could not start ends with 1.
    EXPECT_EQ(RunProcess(PDV_BACKOFFICE_SIM, {"--desconhecida", "1"}, 60000).exitCode, 2);
}

// A port already listening belongs to whoever listens there: a second
// simulator on it, in-process or as the program, says so and does not
// start (the program ends with status 1), and the first answers alone.
TEST_F(Simulator, APortInUseIsRefused) {
    for (const int porta : {sim->Port(), sim->V2Port()}) {
        BackofficeSimConfig config;
        // Only the port under test may collide. With the first simulator on 5001 and 5002, the
        // rounds ask for 5001 with the second port off, then for any free main port with 5002.
        config.port = porta == sim->Port() ? porta : 0;
        config.v2Port = porta == sim->V2Port() ? porta : -1;
        config.certFile = pki.ServerCertFile();
        config.keyFile = pki.ServerKeyFile();
        BackofficeSimulator segundo(config);
        EXPECT_FALSE(segundo.Start()) << porta;
        EXPECT_NE(segundo.Error().find("127.0.0.1:" + std::to_string(porta) + " ja esta em uso"), std::string::npos)
            << segundo.Error();
    }
    const ProcessResult programa = pdv::testing::RunProgramToItsEnd(
        PDV_BACKOFFICE_SIM, {"--port", std::to_string(sim->Port()), "--v2-port", "-1"});
    ASSERT_TRUE(programa.started) << programa.error;
    EXPECT_EQ(programa.exitCode, 1) << programa.output;
    EXPECT_NE(programa.output.find("backoffice_sim: a porta 127.0.0.1:" + std::to_string(sim->Port()) +
                                   " ja esta em uso por outro programa"),
              std::string::npos)
        << programa.output;
    // Several requests instead of one: if two listeners shared the port, the system could still
    // hand a single connection to the first simulator by chance.
    const std::size_t antes = sim->Requests().size();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Send("GET", "/ping/").ok);
    EXPECT_EQ(sim->Requests().size(), antes + 8) << "every connection reaches the first simulator";
}

// Started again on the same --pki-dir, the program takes up the CA and the
// server certificate it made there: a station that trusts the CA file of
// the first start reaches the second, which serves the same certificate.
TEST(SimulatorProgram, PkiDirKeepsTheCaAndTheServerCertificate) {
    const pdv::testing::TempFolder pasta("pdv-simpki");
    const std::string pki = pasta.Path() + "pki";
    // The station's copy lies outside the directory the program writes to. Were a new CA made at
    // the second start, this file would still hold the first one and the request would fail.
    const std::string confiada = pasta.File("ca-da-estacao.pem");
    std::string ca, servidor;
    for (int partida = 0; partida < 2; ++partida) {
        pdv::testing::TestProgram programa;
        ASSERT_TRUE(programa.Start(PDV_BACKOFFICE_SIM, {"--port", "0", "--v2-port", "-1", "--pki-dir", pki}, " (v2"))
            << programa.Output();
        if (partida == 0) {
            ca = ReadFileText(pki + "/ca.pem").value_or("");
            servidor = ReadFileText(pki + "/server.pem").value_or("");
            // An unreadable file becomes an empty text above. Without this check two unreadable
            // files would compare equal in the second round.
            ASSERT_FALSE(ca.empty() || servidor.empty());
            ASSERT_TRUE(WriteFileAtomic(confiada, ca));
        } else {
            EXPECT_EQ(ReadFileText(pki + "/ca.pem").value_or(""), ca) << "a new CA at the second start";
            EXPECT_EQ(ReadFileText(pki + "/server.pem").value_or(""), servidor)
                << "a new server certificate at the second start";
        }
        const std::string& texto = programa.Output();
        const std::size_t url = texto.find("https://127.0.0.1:");
        ASSERT_NE(url, std::string::npos) << texto;
        HttpRequest rq;
        // The port ends at the space before "(v2". With url at 20 and that space at 43, 43 - 20 -
        // 18 leaves its five digits.
        rq.url = "https://localhost:" +
                 std::to_string(StrToIntDef(texto.substr(url + 18, texto.find(' ', url) - url - 18), 0)) + "/ping/";
        rq.caFile = confiada;
        rq.timeoutMs = 60000;
        const HttpResponse r = HttpPerform(rq);
        EXPECT_TRUE(r.ok) << "start " << partida + 1 << ": " << r.error;
        EXPECT_EQ(programa.Stop(), 0);
    }
}

// A kept CA with a day or less to run is made anew in the same files, with
// a server certificate it signs: a desk station is never left with an
// expired CA.
TEST(TestPki, AKeptCaAboutToExpireIsMadeAnew) {
    const pdv::testing::TempFolder pasta("pdv-pkivelha");
    const std::string pki = pasta.Path() + "pki";
    ASSERT_TRUE(ForceDirectories(pki));
    EVP_PKEY* chave = EVP_EC_gen("P-256");
    X509* velha = X509_new();
    ASSERT_TRUE(chave && velha);
    // X.509 versions are stored counting from zero, so 2 means version 3.
    X509_set_version(velha, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(velha), 1);
    X509_gmtime_adj(X509_getm_notBefore(velha), -86400);
    // Offsets are in seconds from now: the certificate began a day ago and has one hour left. It
    // is still valid, so what is tested is the margin of a day and not expiry itself.
    X509_gmtime_adj(X509_getm_notAfter(velha), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(velha), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("CA velha"), -1, -1, 0);
    X509_set_issuer_name(velha, X509_get_subject_name(velha));
    X509_set_pubkey(velha, chave);
    // The signature covers every field, so it comes after all of them are set. X509_sign returns
    // the size of the signature, and 0 when it fails.
    ASSERT_GT(X509_sign(velha, chave, EVP_sha256()), 0);
    auto pem = [](auto escreve) {
        BIO* bio = BIO_new(BIO_s_mem());
        escreve(bio);
        char* dados = nullptr;
        // This gives a pointer into the BIO's own memory, so the text is copied out before the BIO
        // is freed.
        const long n = BIO_get_mem_data(bio, &dados);
        std::string texto(dados, static_cast<std::size_t>(n));
        BIO_free(bio);
        return texto;
    };
    const std::string caVelha = pem([&](BIO* b) { PEM_write_bio_X509(b, velha); });
    ASSERT_TRUE(WriteFileAtomic(pki + "/ca.pem", caVelha));
    ASSERT_TRUE(WriteFileAtomic(
        pki + "/ca.key",
        pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr); }), 0600));
    X509_free(velha);
    EVP_PKEY_free(chave);

    TestPki nova(pki, true);
    ASSERT_TRUE(nova.Ok()) << nova.Error();
    // A different text does not yet prove a working CA. The request below does, by trusting this
    // same file to reach a server that uses the new certificate.
    EXPECT_NE(ReadFileText(pki + "/ca.pem").value_or(""), caVelha);
    httplib::SSLServer server(nova.ServerCertFile().c_str(), nova.ServerKeyFile().c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Binding apart from listening makes the port known here, before the thread starts to serve.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // EXPECT and not ASSERT: an early return would destroy a thread that was never joined, which
    // ends the whole test process.
    EXPECT_TRUE(pdv::testing::EsperaAte([&] { return server.is_running(); }));
    HttpRequest rq;
    rq.url = "https://localhost:" + std::to_string(port) + "/ping";
    rq.caFile = pki + "/ca.pem";
    const HttpResponse r = HttpPerform(rq);
    EXPECT_TRUE(r.ok) << r.error;
    server.stop();
    thread.join();
}

TEST_F(Simulator, LoginClockFollowsTheInjectedSkew) {
    const std::time_t t0 = 1700000000;
    sim->SetClock([t0] { return t0; });
    sim->SetClockSkew(std::chrono::seconds(-90));
    const HttpResponse r = Send("POST", "/login/loja/", "emp=1&ip=&uuid=&merc=0");
    std::tm tm{};
    // 1700000000 with a skew of -90 gives 1699999910. It is formatted in local time, as the answer
    // is, so the test does not depend on the machine's time zone.
    const std::time_t expected = t0 - 90;
    localtime_r(&expected, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    EXPECT_EQ(nlohmann::json::parse(r.body)["data_nuvem"], text);
}

TEST(TestPki, ClientCertificateOpensAMutualTlsServer) {
    TestPki pki;
    ASSERT_TRUE(pki.Ok()) << pki.Error();
    // The third argument names the CA for client certificates; with it the server demands one from
    // each client during the TLS handshake.
    httplib::SSLServer server(pki.ServerCertFile().c_str(), pki.ServerKeyFile().c_str(), pki.CaCertFile().c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/nfe", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    EXPECT_TRUE(pdv::testing::EsperaAte([&] { return server.is_running(); }));

    TestPki other;
    struct Case {
        const char* name;
        std::string p12;
        const char* password;
        bool ok;
    };
    // The first and last rows carry the same holder and password, so the only difference between
    // acceptance and refusal is the CA that signed.
    const Case cases[] = {
        {"our CA", pki.MakeClientPkcs12("12345678000199", "1234"), "1234", true},
        {"no certificate", "", "", false},
        {"another CA", other.MakeClientPkcs12("12345678000199", "1234"), "1234", false},
    };
    for (const Case& c : cases) {
        HttpRequest rq;
        rq.url = "https://127.0.0.1:" + std::to_string(port) + "/nfe";
        rq.caFile = pki.CaCertFile();
        rq.clientPkcs12 = c.p12;
        rq.clientPkcs12Password = c.password;
        const HttpResponse r = HttpPerform(rq);
        // Success needs the body as well as a completed request, and each row compares that with
        // what it expects, so the refused rows are checked by the same line.
        EXPECT_EQ(r.ok && r.body == "ok", c.ok) << c.name << ": " << r.error;
    }
    server.stop();
    thread.join();
}

}  // namespace
}  // namespace pdv::sim
