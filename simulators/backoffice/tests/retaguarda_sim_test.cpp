// The back-office client's login, log-off, ping and transports against the
// simulator over HTTPS on 127.0.0.1.
#include <chrono>
#include <ctime>
#include <tuple>
#include <string>
#include <vector>

#include "backoffice/thttpdownloader.h"
#include "platform/datetime.h"
#include "platform/strutils.h"
#include "simulators/backoffice/tests/simfixture.h"
#include "testsupport/loopback.h"
#include "testsupport/clockoverride.h"

namespace pdv {
namespace {

using namespace std::chrono_literals;
using Retaguarda = testing::SimFixture;

// The status's code and the beginning of its text: the cause, which the
// transport's own words follow.
::testing::AssertionResult Causa(const Status& s, Outcome code, const std::string& inicio) {
    if (s.code() == code && StartsWith(s.text(), inicio))
        return ::testing::AssertionSuccess();
    // The whole status goes into the failure text, so a mismatch shows the full cause even though
    // only its beginning was compared. Callers stream their case name after it.
    return ::testing::AssertionFailure() << s << " is not " << OutcomeName(code) << " \"" << inicio << "...\"";
}

// Beginnings shared by several tests. They are compared through Causa, so the advice or detail
// that follows them in the real text can change without breaking a test.
const char* const kRecusada = "Conexão recusada ou servidor inacessível";
const char* const kSemTempo = "Tempo de espera esgotado na comunicação com o servidor";
const char* const kNaoConfiavel = "Certificado do servidor recusado: emitido por autoridade não confiável";

// Keeps the progress calls in the order they arrive, so a test can check the sequence and the
// closing call. The client gets only a pointer to it, so the recorder has to outlive the exchange.
class Recorder : public IProgress {
public:
    void AtualizaProgresso(const std::string& texto, std::int32_t posicao, std::int32_t maximo) override {
        // The text is copied into the list, because the reference is only good during the call
        // while the tests read it after the exchange has ended.
        calls.push_back({texto, posicao, maximo});
    }
    // Filled by position from the braces above. posicao and maximo have the same type, so swapping
    // their order here would still compile and would quietly exchange the two values.
    struct Call {
        std::string texto;
        std::int32_t posicao, maximo;
    };
    std::vector<Call> calls;
};

// One session from start to end: login, ping, download, log-off, then the same calls against a
// dead proxy. Each step uses the state left by the one before it, so the order cannot be changed
// freely. The log is searched once at the end and so covers all of them.
TEST_F(Retaguarda, SessionRunSendsWhatTheBackOfficeExpectsAndLogsNoSecret) {
    r.Proxy.pass = "proxy-segredo";  // set but unused: no proxy host
    TRetagLogin login;
    ASSERT_EQ(r.WS_Login_Post(login, "10.0.0.5", 345), Status::Ok());
    sim::SimRequest rq = LastRequest();
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.path, "/login/LojaCentro/3") << "the login target keeps its case";
    EXPECT_EQ(rq.user, "maria");
    EXPECT_EQ(rq.password, MD5Hex("SENHA1"));
    EXPECT_EQ(rq.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(rq.userAgent, "PDV 1.0.00.1");
    // Shows the encoding of form values: a space becomes %20 and not a plus sign, braces and the
    // slash are escaped, the hyphen stays, and é goes as its two UTF-8 bytes, %C3%A9. The next
    // check proves that it decodes back to the original.
    EXPECT_EQ(rq.body, "emp=12&ip=10.0.0.5&uuid=%7BAB-12%20cd%7D%2F%C3%A9&merc=345");
    EXPECT_EQ(rq.form["uuid"], "{AB-12 cd}/é");
    // A copy, because the log-off further down empties r.Token while the value is still needed to
    // check the later requests and to search the log.
    const std::string token = r.Token;
    ASSERT_EQ(sim->OpenTokens(), std::vector<std::string>{token});
    EXPECT_EQ(r.PontoVenda->IdUsuario, 7);
    EXPECT_TRUE(r.PontoVenda->Logado);
    EXPECT_EQ(r.UltimaResposta, "OK");
    EXPECT_EQ(r.UltimoRecurso, "login");
    EXPECT_EQ(login.usuario, "maria");

    Recorder progresso;
    ASSERT_EQ(r.WS_Ping_Get(&progresso), Status::Ok());
    rq = LastRequest();
    EXPECT_EQ(rq.method, "GET");
    EXPECT_EQ(rq.path, "/ping/");
    EXPECT_EQ(rq.user, "7");
    // The ping sends the operator's id but an asterisk in place of the token, even with a session
    // open.
    EXPECT_EQ(rq.password, "*");
    EXPECT_EQ(r.VersaoUltima, 120);
    EXPECT_EQ(r.VersaoMinima, 100);
    EXPECT_EQ(r.UltimoRecurso, "ping");
    ASSERT_FALSE(progresso.calls.empty());
    // These 39 bytes are what the simulator answers to a ping. The loop looks for one call with
    // both position and maximum at 39, which means the read was reported as complete.
    const std::string body = "{\"resp\":\"OK\",\"ultima\":120,\"minima\":100}";
    bool sawSize = false;
    for (const auto& c : progresso.calls)
        sawSize = sawSize || (c.maximo == static_cast<std::int32_t>(body.size()) && c.posicao == c.maximo);
    EXPECT_TRUE(sawSize) << "the read is reported against the announced size";
    // The last call carries no text and zeros, which tells the window that the transfer is over.
    EXPECT_EQ(progresso.calls.back().texto, "");
    EXPECT_EQ(progresso.calls.back().posicao, 0);
    EXPECT_EQ(progresso.calls.back().maximo, 0);

    std::vector<std::string> resposta;
    ASSERT_EQ(r.WS_Get("/status/", resposta, r.Token, nullptr, 1), Status::Ok());
    EXPECT_TRUE(StartsWith(resposta.at(0), "{\"resp\":\"OK\",\"status\":3")) << resposta.at(0);
    EXPECT_EQ(LastRequest().password, token);

    EXPECT_EQ(r.WS_Logoff_Post(), Status::Ok());
    rq = LastRequest();
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.path, "/logoff/");
    EXPECT_EQ(rq.user, "7");
    EXPECT_EQ(rq.password, token);
    EXPECT_EQ(rq.body, "");
    EXPECT_TRUE(sim->OpenTokens().empty());
    EXPECT_EQ(r.PontoVenda->IdUsuario, -1);
    EXPECT_FALSE(r.PontoVenda->Logado);
    EXPECT_EQ(r.PontoVenda->Usuario, "");
    EXPECT_EQ(r.PontoVenda->Status, 2);
    EXPECT_EQ(r.Token, "") << "the token does not outlive the session";
    // Without a token the client gives up by itself, and the same text replaces the previous
    // answer in the list, so a caller that reads only the list still sees the cause.
    EXPECT_EQ(r.WS_Get("/status/", resposta, r.Token, nullptr, 1), Status::Offline("OFFLINE: Sem token de acesso"));
    EXPECT_EQ(resposta, std::vector<std::string>{"OFFLINE: Sem token de acesso"});

    // The same calls through a proxy that is not there: its password must
    // not reach the log either.
    const testing::RefusedLoopbackPort semProxy;
    ASSERT_NE(semProxy.Port(), 0);
    // Setting the host is what brings the proxy into use, and with it the password set at the
    // start of the test.
    r.Proxy.host = "127.0.0.1";
    r.Proxy.port = semProxy.Port();
    r.Proxy.user = "caixa";
    // The log-off emptied it. Filled in again, it gives the calls below a real token that could
    // reach the log.
    r.Token = token;
    EXPECT_TRUE(Causa(r.WS_Login_Post(login, "10.0.0.5", 345), Outcome::Offline, kRecusada));
    EXPECT_TRUE(Causa(r.WS_Get("/status/", resposta, token, nullptr, 1), Outcome::Offline, kRecusada));
    EXPECT_TRUE(Causa(r.WS_Post("/cupons/", "a=1", resposta, token, 1), Outcome::Offline, kRecusada));

    const std::string text = log.Text();
    // Checked before the secrets: an empty log would pass the search below without proving
    // anything.
    EXPECT_NE(text.find("[HTTP] URL = https://localhost:" + std::to_string(sim->Port()) + "/status/"),
              std::string::npos)
        << text;
    // The name followed by a colon, and the at sign, are how credentials look inside a URL, so
    // these two catch a logged user part even where the password itself was masked. As a result,
    // no at sign at all may appear in this log.
    for (const std::string& secret :
         {token, MD5Hex("SENHA1"), std::string("proxy-segredo"), std::string("maria:"), std::string("@")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in the log:\n" << text;
}

TEST_F(Retaguarda, TargetsAreLowerCasedExceptTheGetPath) {
    // Mixed case on purpose: the simulator must receive "abc", which shows that the token is
    // lower-cased on its way out, for a GET and for a POST alike.
    r.Token = "AbC";
    r.PontoVenda->IdUsuario = 7;
    std::vector<std::string> resposta;
    sim::SimRequest rq;
    // Only what was sent is checked here, not the answers.
    for (const char* caminho : {"/Status/Xy?Filtro=A", "/v2/vouchers?filtro=ABC%7Cx"}) {
        std::ignore = r.WS_Get(caminho, resposta, r.Token, nullptr, 1);
        rq = LastRequest();
        EXPECT_EQ(rq.path, caminho) << "a GET path and its query travel unchanged";
        EXPECT_EQ(rq.user, "7");
        EXPECT_EQ(rq.password, "abc");
    }

    // Unlike a GET, a POST has its path lower-cased: /Logoff/AB arrives as /logoff/ab. The capital
    // A in the body shows that the change stops at the target.
    std::ignore = r.WS_Post("/Logoff/AB", "{\"A\":1}", resposta, r.Token, 1);
    rq = LastRequest();
    EXPECT_EQ(rq.path, "/logoff/ab");
    EXPECT_EQ(rq.password, "abc");
    EXPECT_EQ(rq.body, "{\"A\":1}") << "the body is not touched";
    EXPECT_EQ(rq.contentType, "application/x-www-form-urlencoded") << "also for JSON bodies";
}

// Pins how the two transports differ. A GET takes 201 and 204 as success, while a POST answered
// 201 counts as failed. A GET hands over an error body whatever its length, while a POST replaces
// a long one with a single line naming the command and the status.
TEST_F(Retaguarda, GetAndPostSuccessAndErrorBodies) {
    struct Case {
        const char* name;
        bool post;
        int status;
        std::size_t bodyBytes;
        bool ok;
        const char* reply;  // nullptr: the body itself
        // Zero sends the body whole. The two broken rows announce 300 bytes and stop after 100,
        // and the part that arrived must not reach the caller.
        std::size_t cutAfter = 0;
    };
    // The POST rows with 249 and 250 bytes stand on both sides of the limit: 249 bytes are still
    // handed over as they came, and from 250 on the caller gets the ERRO line instead.
    const Case cases[] = {
        {"GET 201", false, 201, 0, true, nullptr},
        {"GET 204", false, 204, 0, true, ""},
        {"GET 304", false, 304, 0, false, ""},  // HTTP gives a 304 no body: the list is emptied
        {"GET 404", false, 404, 0, false, nullptr},
        {"GET 500 long", false, 500, 300, false, nullptr},
        {"GET 200 broken mid-body", false, 200, 300, false, "", 100},
        {"GET 404 broken mid-body", false, 404, 300, false, "", 100},
        {"POST 201", true, 201, 0, false, nullptr},
        {"POST 500 short", true, 500, 20, false, nullptr},
        {"POST 500 249", true, 500, 249, false, nullptr},
        {"POST 500 250", true, 500, 250, false, "COMANDO /x/: ERRO 500 (Internal Server Error)\n"},
        {"POST 500 300", true, 500, 300, false, "COMANDO /x/: ERRO 500 (Internal Server Error)\n"},
    };
    r.Token = "abc";
    for (const Case& c : cases) {
        sim::SimFault fault;
        fault.status = c.status;
        fault.bodyBytes = c.bodyBytes;
        fault.cutAfterBytes = c.cutAfter;
        // A 204 may not carry a body. In rows with bodyBytes above zero this text is not what
        // arrives: the simulator sends that many x characters instead.
        fault.body = c.status == 204 ? "" : "{\"resp\":\"erro do servidor\"}";
        sim->SetFault(fault);
        // Old content, so that the rows expecting an empty text prove that the list was emptied
        // and not merely left alone.
        r.Resposta = {"de antes"};
        const Status st =
            c.post ? r.WS_Post("/x/", "", r.Resposta, r.Token, 1) : r.WS_Get("/x/", r.Resposta, r.Token, nullptr, 1);
        EXPECT_EQ(st.ok(), c.ok) << c.name << ": " << st;
        std::string expected = c.reply ? c.reply : "";
        // TextoResposta ends each line with a line break, so the row with 249 bytes is expected as
        // 250 characters.
        if (!c.reply)
            expected = c.bodyBytes > 0 ? std::string(c.bodyBytes, 'x') + "\n" : "{\"resp\":\"erro do servidor\"}\n";
        EXPECT_EQ(r.TextoResposta(), expected) << c.name;
    }
}

// Runs each transport against answers that would not end in useful time. The limits are lowered
// first so the test stays short, and the bounds on elapsed time are far above them to allow for a
// slow machine.
TEST_F(Retaguarda, EveryExchangeIsBoundedInSizeAndTime) {
    // A server that sends without end, or one byte every 200 ms (never idle
    // long enough for a read time-out), is cut at the body limit or at the
    // deadline; the exchange then counts as one without an answer.
    enum Tipo { Get, Post, Login };  // PUT shares the POST transport
    struct Case {
        const char* name;
        Tipo tipo;
        sim::SimFault fault;
    };
    const Case cases[] = {
        {"GET endless", Get, {.endless = true}},
        {"GET trickle", Get, {.bodyBytes = 1000, .trickleMs = 200}},
        {"GET announced too big", Get, {.bodyBytes = 300000}},
        {"POST endless", Post, {.endless = true}},
        {"POST trickle", Post, {.bodyBytes = 1000, .trickleMs = 200}},
        {"login endless", Login, {.endless = true}},
        {"login trickle", Login, {.bodyBytes = 1000, .trickleMs = 200}},
    };
    // With this limit a body is cut once 40001 bytes have arrived: at five bytes of memory for
    // each byte of a single long line, 40001 bytes already count as 200005. The log check after
    // the loop relies on this number.
    r.TamanhoMaximoResposta = 200000;
    r.TempoLimiteDownload = 1000;
    r.TempoLimitePost = 1000;
    // The login's deadline covers its ping too: long enough for a loaded machine.
    r.TempoLimiteLogin = 5000;
    for (const Case& c : cases) {
        sim->SetFault(c.fault);
        // Set again in each round, since the login cases clear it and a GET without a token ends
        // before anything is sent.
        r.Token = "abc";
        r.Resposta = {"de antes"};
        const auto start = std::chrono::steady_clock::now();
        switch (c.tipo) {
            case Get:
                EXPECT_FALSE(r.WS_Get("/x/", r.Resposta, r.Token, nullptr, 1).ok()) << c.name;
                break;
            case Post:
                EXPECT_FALSE(r.WS_Post("/x/", "a=1", r.Resposta, r.Token, 1).ok()) << c.name;
                break;
            case Login: {
                // Starts empty, so a token found afterwards could only have come from the answer
                // that was cut.
                r.Token.clear();
                TRetagLogin login;
                EXPECT_EQ(r.WS_Login_Post(login, "10.0.0.5", 0).code(), Outcome::Offline) << c.name;
                EXPECT_EQ(r.Token, "") << c.name;
                break;
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.name;  // a trickle would take 200 s
        EXPECT_TRUE(r.Resposta.empty()) << c.name;
    }
    const std::string text = log.Text();
    // Cut as it arrives where the body alone already passes what its
    // decoding may take.
    EXPECT_NE(text.find("answer larger than 40001 bytes"), std::string::npos) << text;

    // A body whose decoding fits in the limit still arrives whole.
    sim->SetFault({.status = 200, .bodyBytes = 30000});
    // One line of 30000 bytes counts as about 150000 against the limit of 200000, so it passes.
    EXPECT_TRUE(r.WS_Get("/x/", r.Resposta, "abc", nullptr, 1).ok());
    EXPECT_EQ(r.TextoResposta().size(), 30001u);
}

// Covers a gap between the other two limits: a byte every 2 s keeps the 90 s read time-out from
// firing, and the deadline alone would hold the till for 300 s. The minimum speed ends it: about
// 10 bytes arrive in a window of 20000 ms, where 1024 are required.
TEST_F(Retaguarda, GetTrickledAByteEveryTwoSecondsEndsWellBeforeItsDeadline) {
    // The settings as they stand: a GET may take 300 s, a read may wait 90 s.
    ASSERT_EQ(r.TempoLimiteDownload, 300000);
    sim->SetFault({.trickleMs = 2000, .endless = true});
    r.Token = "abc";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(r.WS_Get("/x/", r.Resposta, r.Token, nullptr, 1).ok());
    const auto decorrido = std::chrono::steady_clock::now() - start;
    EXPECT_LT(decorrido, 60s);
    // The lower bound matters too: the transfer must be given one full window before it is judged
    // too slow.
    EXPECT_GE(decorrido, std::chrono::milliseconds(r.JanelaVelocidadeMinimaMs));
    EXPECT_TRUE(r.Resposta.empty());
    EXPECT_NE(log.Text().find("fewer than 1024 bytes in 20000 ms"), std::string::npos) << log.Text();
}

// The limit counts what the answer costs once held and decoded, not only its
// bytes on the wire: a body of empty lines, far below the limit, would take
// a string object per byte.
TEST_F(Retaguarda, AnswerLimitCountsItsDecoding) {
    r.TamanhoMaximoResposta = 200000;
    r.Token = "abc";
    // As many bytes as the single line that is accepted under the same limit in the test of
    // endless answers. Here each byte is a line of its own, and with a string object of 32 bytes
    // the list alone would take 960000.
    const std::string linhas(30000, '\n');
    EXPECT_GT(MemoriaDaResposta(linhas), 30000u * sizeof(std::string));
    // Four bytes for each byte of the body, one string object for each line, and for a long line
    // its own characters plus one: 120000 + 30001 + one object. In the next check the lines "ab"
    // and "cd" are short and add nothing beyond their two objects.
    EXPECT_EQ(MemoriaDaResposta(std::string(30000, 'x')), 5u * 30000 + sizeof(std::string) + 1);
    EXPECT_EQ(MemoriaDaResposta("ab\r\ncd"), 4u * 6 + 2 * sizeof(std::string));
    const std::string kGrande =
        "Resposta do servidor maior que 200000 bytes, recusada. Tente de novo; se continuar, chame o suporte";
    enum Tipo { Get, Post, Login };
    for (Tipo tipo : {Get, Post, Login}) {
        SCOPED_TRACE(tipo);
        // Status 200, so that only the size can be the reason for the refusal.
        sim->SetFault({.status = 200, .body = linhas});
        r.Resposta = {"de antes"};
        switch (tipo) {
            case Get:
                EXPECT_EQ(r.WS_Get("/x/", r.Resposta, r.Token, nullptr, 1), Status::Offline(kGrande));
                break;
            case Post:
                EXPECT_EQ(r.WS_Post("/x/", "a=1", r.Resposta, r.Token, 1), Status::Offline(kGrande));
                break;
            case Login: {
                TRetagLogin login;
                EXPECT_EQ(r.WS_Login_Post(login, "10.0.0.5", 0), Status::Offline(kGrande));
                break;
            }
        }
        EXPECT_TRUE(r.Resposta.empty()) << r.Resposta.size();
    }
    // A different message from the one for an answer cut as it arrives: 30000 bytes are fewer than
    // 40001, so this body is received whole and refused when its decoding is counted.
    EXPECT_NE(log.Text().find("excede o limite de memória de 200000 bytes"), std::string::npos) << log.Text();
}

TEST_F(Retaguarda, LogHoldsABoundedVisiblePrefixOfAnAnswer) {
    r.Token = "abc";
    r.PontoVenda->IdUsuario = 7;
    // The control bytes would retitle and clear a terminal on which the log is shown. They stand
    // near the start so that they fall inside the part that is logged.
    const std::string corpo = "{\"resp\":\"OK\",\"x\":\"\x1b]0;owned\x07\x1b[2J" + std::string(100000, 'y') + "\"}";
    sim->SetFault({.status = 200, .body = corpo});
    ASSERT_TRUE(r.WS_Post("/x/", "a=1", r.Resposta, r.Token, 1).ok());
    EXPECT_EQ(r.TextoResposta(), corpo + "\n") << "the caller gets the whole answer";
    const std::string text = log.Text();
    EXPECT_LT(text.size(), 4000u);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // Each control byte is written as a visible \x and two hex digits, while the printable
    // characters between them stay as they are.
    EXPECT_NE(text.find("\\x1B]0;owned\\x07\\x1B[2Jyyy"), std::string::npos) << text;
    // The note gives the full size and not the size shown: the body has 100034 bytes, and the line
    // break at its end makes it 100035.
    EXPECT_NE(text.find("... (" + std::to_string(corpo.size() + 1) + " bytes)"), std::string::npos);
}

TEST_F(Retaguarda, DownloadReportsOnlyReadsAgainstTheAnnouncedSize) {
    r.Token = "abc";
    sim->SetFault({.bodyBytes = 100000, .delayMs = 400});  // the window waits a while, then reads
    Recorder progresso;
    ASSERT_EQ(r.WS_Get("/x/", r.Resposta, r.Token, &progresso, 1), Status::Ok());
    // At least one read and the closing call. It also guards the pop_back below, which must not
    // run on an empty vector.
    ASSERT_GE(progresso.calls.size(), 2u);
    progresso.calls.pop_back();  // the closing call with position 0 and maximum 0
    std::int32_t lido = 0, esperas = 0;
    for (const auto& c : progresso.calls) {
        if (StartsWith(c.texto, "HR_ReadCount ")) {
            // The prefix with its space is 13 characters long, so the rest is the count of bytes.
            // Text that is not a number gives -1 and fails the next check.
            const std::int32_t n = StrToIntDef(c.texto.substr(13), -1);
            EXPECT_GT(n, 0) << "a wait is not a read";
            lido += n;
            EXPECT_EQ(c.maximo, 100000) << "the Content-Length line gives the maximum";
        } else {
            EXPECT_EQ(c.texto, "HR_Wait 0");
            ++esperas;
        }
        // Holds for waits as well as reads: a wait repeats the position reached so far and must
        // not move it.
        EXPECT_EQ(c.posicao, lido) << c.texto;
    }
    EXPECT_GT(esperas, 0) << "the window is called while the answer is awaited";
    EXPECT_EQ(lido, 100000);
}

TEST_F(Retaguarda, DownloadBrokenMidBodyIsNoAnswer) {
    sim->SetFault({.status = 200, .bodyBytes = 300, .cutAfterBytes = 100});
    // Used directly, without the client around it, so the CA file has to be handed over here: the
    // simulator's certificate is not signed by a CA the system knows.
    THttpDownloader downloader;
    downloader.HTTP.caFile = r.ArquivoCA;
    downloader.HTTP.connectTimeoutMs = r.TempoLimiteConexao;  // the fixture's, for a loaded machine
    std::vector<std::string> resposta = {"de antes"};
    EXPECT_TRUE(
        Causa(downloader.Download("https://localhost:" + std::to_string(sim->Port()) + "/x/", resposta, nullptr),
              Outcome::Offline, "Conexão interrompida durante a comunicação com o servidor"));
    EXPECT_TRUE(resposta.empty());
    EXPECT_EQ(downloader.Total, 100) << "what did arrive was counted";
}

TEST_F(Retaguarda, UserInformationInTheServerNameIsNotLogged) {
    // The capitals tell the log lines apart: the login keeps the server name as typed, while the
    // POST and the GET write it in lower case. The user part must be missing from all three.
    r.Servidor = "u:pw@LocalHost";
    r.Token = "abc";
    r.PontoVenda->IdUsuario = 7;
    std::vector<std::string> resposta;
    // Opens a real session, whose token replaces the "abc" above. The download below needs it to
    // be answered with OK.
    EXPECT_EQ(Login(), Status::Ok());
    std::ignore = r.WS_Post("/cupons/", "a=1", resposta, r.Token, 1);  // only the log is checked
    EXPECT_EQ(r.WS_Get("/status/", resposta, r.Token, nullptr, 1), Status::Ok());
    EXPECT_EQ(sim->Requests().size(), 3u) << "every request still went out";
    const std::string text = log.Text();
    const std::string porta = std::to_string(sim->Port());
    for (const std::string& url :
         {"https://LocalHost:" + porta + "/login/LojaCentro/3", "POST https://localhost:" + porta + "/cupons/",
          "[HTTP] URL = https://localhost:" + porta + "/status/"})
        EXPECT_NE(text.find(url), std::string::npos) << url << " not in the log:\n" << text;
    EXPECT_EQ(text.find("pw"), std::string::npos) << text;
}

TEST_F(Retaguarda, UndecodableLoginReplyLeavesNoTokenInTheLog) {
    // Three ways to break the JSON at or after the token: the text ends inside the string, an
    // escape that JSON does not have, and a raw control byte. A parser message that quotes its
    // input would carry the token into the log or onto the screen.
    for (const char* corpo :
         {R"({"resp":"OK","user_id":7,"token":"s3cr3ttoken)", R"({"resp":"OK","user_id":7,"token":"s3cr3ttoken\q"})",
          "{\"resp\":\"OK\",\"user_id\":7,\"token\":\"s3cr3ttoken\x01\"}"}) {
        sim->SetFault({.body = corpo});
        const Status s = Login();
        EXPECT_EQ(s, Status::DataError("Resposta ilegível da retaguarda: tente de novo; se continuar, chame o suporte "
                                       "da retaguarda."))
            << corpo;
        EXPECT_EQ(s.text().find("s3cr3t"), std::string::npos) << s;
        EXPECT_EQ(r.Token, "") << corpo;
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERRO JSON"), std::string::npos) << "the failure itself is logged:\n" << text;
    // Only the first part of the token is searched for, so a shortened quotation would be found as
    // well.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
}

TEST_F(Retaguarda, PostThatTimesOutLeavesNoReply) {
    r.Token = "abc";
    r.PontoVenda->IdUsuario = 7;
    r.Resposta = {"resposta anterior"};
    r.TempoLimiteLeituraPost = 3000;  // the station's
    // Silent for a minute: only the read time-out ends it before the 30 s deadline.
    sim->SetFault({.pathPrefix = "/cupons/", .delayMs = 60000});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Causa(r.WS_Post("/cupons/", "a=1", r.Resposta, r.Token, 1), Outcome::Offline, kSemTempo));
    // Lower than the 30 s deadline, so passing shows which of the two limits ended the wait. Both
    // give the same text, and the cause alone would not tell.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the 3000 ms read time-out ended it";
    EXPECT_TRUE(r.Resposta.empty());
}

TEST_F(Retaguarda, LoginFailuresLeaveTheSessionAsItWas) {
    // A valid current time for the row with a refusal, so that the refusal comes from the message
    // and not from the clock check. In this format nn stands for minutes, as mm is the month.
    const std::string agora = DateTime::Now().Format("yyyy-mm-dd hh:nn:ss");
    struct Case {
        const char* name;
        sim::SimFault fault;
        const char* senha;
        Outcome codigo;
        const char* saida;  // exact, or the beginning when prefixOnly
        bool prefixOnly;
    };
    // Two outcomes are kept apart. Refused means that the back office turned the login down or
    // answered with an error status. DataError means that it answered 200 with something that
    // cannot be used, including a date that does not parse.
    const Case cases[] = {
        // The back office's message alone ("ERRO 401: " and the status in
        // the log); an error without one is told by its status.
        {"wrong password", {}, "SENHA2", Outcome::Refused, "Usuário ou senha inválidos", false},
        {"error body not JSON",
         {.status = 500, .notJson = true},
         "SENHA1",
         Outcome::Refused,
         "A retaguarda respondeu com o erro HTTP 500: tente de novo; se continuar, chame o suporte da retaguarda.",
         false},
        {"error JSON without a message",
         {.status = 503, .body = "{\"erro\":\"indisponivel\"}"},
         "SENHA1",
         Outcome::Refused,
         "A retaguarda respondeu com o erro HTTP 503: tente de novo; se continuar, chame o suporte da retaguarda.",
         false},
        {"200 not JSON",
         {.notJson = true},
         "SENHA1",
         Outcome::DataError,
         "Resposta ilegível da retaguarda: tente de novo; se continuar, chame o suporte da retaguarda.",
         false},
        {"200 refusal",
         {.body = "{\"resp\":\"Operador bloqueado\",\"token\":\"x\",\"data_nuvem\":\"" + agora + "\"}"},
         "SENHA1",
         Outcome::Refused,
         "Operador bloqueado",
         false},
        {"clock not a date",
         {.body = "{\"resp\":\"OK\",\"token\":\"x\",\"data_nuvem\":\"ontem\"}"},
         "SENHA1",
         Outcome::DataError,
         "Resposta ilegível da retaguarda: tente de novo; se continuar, chame o suporte da retaguarda.",
         false},
    };
    for (const Case& c : cases) {
        sim->ClearFault();
        // The first row has an empty fault, so none is set and the simulator judges the password
        // itself.
        if (c.fault.status || c.fault.notJson || !c.fault.body.empty())
            sim->SetFault(c.fault);
        r.SenhaMD5 = MD5Hex(c.senha);
        // A token from before, to show that a failed login neither clears nor replaces it.
        r.Token = "anterior";
        const Status status = Login();
        EXPECT_EQ(status.code(), c.codigo) << c.name << ": " << status;
        const std::string& saida = status.text();
        if (c.prefixOnly)
            EXPECT_TRUE(StartsWith(saida, c.saida)) << c.name << ": " << saida;
        else
            EXPECT_EQ(saida, c.saida) << c.name;
        EXPECT_EQ(r.Token, "anterior") << c.name;
        EXPECT_FALSE(r.PontoVenda->Logado) << c.name;
        EXPECT_EQ(r.PontoVenda->IdUsuario, -1) << c.name;
    }
    EXPECT_NE(log.Text().find("ERRO 401: Usuário ou senha inválidos"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("{\"erro\":\"indisponivel\"}"), std::string::npos) << log.Text();
    // Last, because no case could be answered after it. With nobody listening, the login ends as a
    // refused connection.
    sim->Stop();
    EXPECT_TRUE(Causa(Login(), Outcome::Offline, kRecusada));
}

TEST_F(Retaguarda, LoginChecksTheStationClockInWholeMinutes) {
    // One instant for both clocks. If they ran, a second passing between the two readings could
    // turn a difference of 1859 s into 1860 and change the result.
    const std::time_t t0 = std::time(nullptr);
    const testing::ClockOverride relogio(DateTime::FromUnixLocal(t0));
    sim->SetClock([t0] { return t0; });
    struct Case {
        int skew;
        bool ok;
    };
    // The difference is cut to whole minutes, and up to 30 are accepted in either direction: 30
    // min 59 s counts as 30 and passes, 31 min is refused. A round that passes leaves a session
    // behind, which is why each one starts by clearing it.
    for (const Case& c : {Case{0, true}, Case{30 * 60 + 59, true}, Case{-(30 * 60 + 59), true}, Case{31 * 60, false},
                          Case{-31 * 60, false}}) {
        r.PontoVenda->LimpaSessao();
        r.PontoVenda->Usuario = "maria";
        r.Token.clear();
        sim->SetClockSkew(std::chrono::seconds(c.skew));
        EXPECT_EQ(Login(), c.ok ? Status::Ok() : Status::Refused("Verifique data e hora do seu computador")) << c.skew;
        EXPECT_EQ(r.Token.empty(), !c.ok) << c.skew;
        EXPECT_EQ(r.PontoVenda->Logado, c.ok) << c.skew;
    }
}

TEST_F(Retaguarda, LoginKeepsTheStationsOperatorNameUnlessBlank) {
    const std::string agora = DateTime::Now().Format("yyyy-mm-dd hh:nn:ss");
    sim->SetFault({.body = "{\"resp\":\"OK\",\"user_id\":9,\"usuario\":\"outra\",\"token\":\"t1\",\"data_nuvem\":\"" +
                           agora + "\"}"});
    // A name made only of spaces counts as blank and takes the one from the answer. The id comes
    // from the answer in both rounds, whatever happens to the name.
    for (const auto& [antes, depois] : {std::pair{"maria", "maria"}, std::pair{"  ", "outra"}}) {
        r.PontoVenda->Usuario = antes;
        EXPECT_EQ(Login(), Status::Ok());
        EXPECT_EQ(r.PontoVenda->Usuario, depois);
        EXPECT_EQ(r.PontoVenda->IdUsuario, 9);
    }
}

TEST_F(Retaguarda, LoginPathAndContingency) {
    r.Contingencia = true;
    // With station number 0 the path ends after the shop's name, where the other tests have /3.
    r.PontoVenda->NumPdv = 0;
    EXPECT_EQ(Login(), Status::Ok()) << "contingency does not stop a login";
    EXPECT_EQ(LastRequest().path, "/login/LojaCentro/");
}

TEST_F(Retaguarda, PingBeforeLoginAuthenticatesAsNobody) {
    EXPECT_EQ(r.WS_Ping_Get(nullptr), Status::Ok());
    EXPECT_EQ(LastRequest().user, "-1");
    EXPECT_EQ(LastRequest().password, "*");
    r.Contingencia = true;
    sim->ClearRequests();
    // Contingency stops the ping before anything is sent, although it lets a login through. The
    // reason is also left in the answer list, as the last check shows.
    EXPECT_EQ(r.WS_Ping_Get(nullptr), Status::Offline("OFFLINE: Modo contingência"));
    EXPECT_TRUE(sim->Requests().empty());
    EXPECT_EQ(r.TextoResposta(), "OFFLINE: Modo contingência\n");
}

TEST_F(Retaguarda, LogoffRefusedKeepsTheSession) {
    ASSERT_EQ(Login(), Status::Ok());
    const std::string token = r.Token;
    // An answer with status 200 whose resp is not OK is a refusal too. The operator, the id and
    // the token must all survive it, so that the station can go on working and log off later.
    sim->SetFault({.pathPrefix = "/logoff/", .body = "{\"resp\":\"Caixa aberto\"}"});
    EXPECT_EQ(r.WS_Logoff_Post(), Status::Refused("Caixa aberto"));
    EXPECT_EQ(r.UltimaResposta, "Caixa aberto");
    EXPECT_TRUE(r.PontoVenda->Logado);
    EXPECT_EQ(r.PontoVenda->IdUsuario, 7);
    EXPECT_EQ(r.Token, token);

    // An error answer: the back office's message, not its raw body.
    sim->SetFault({.pathPrefix = "/logoff/", .status = 503, .body = "{\"resp\":\"manutenção\"}"});
    EXPECT_EQ(r.WS_Logoff_Post(), Status::Refused("manutenção"));
    EXPECT_TRUE(r.PontoVenda->Logado);
}

// The certificate is checked during the TLS handshake, before any HTTP is written, so neither the
// operator's name nor the password hash leaves the station. The empty request list at the end
// proves it.
TEST_F(Retaguarda, ServerCertificateFromAnUnknownCaIsRefused) {
    sim::TestPki other;
    ASSERT_TRUE(other.Ok());
    for (const std::string& ca : {other.CaCertFile(), std::string()}) {
        r.ArquivoCA = ca;  // another CA, then the system's store
        EXPECT_TRUE(Causa(Login(), Outcome::Offline, kNaoConfiavel)) << ca;
        EXPECT_TRUE(Causa(r.WS_Ping_Get(nullptr), Outcome::Offline, kNaoConfiavel)) << ca;
        EXPECT_TRUE(r.Token.empty());
    }
    EXPECT_TRUE(sim->Requests().empty()) << "nothing was sent to an unverified peer";
}

// The reachability check and the exchange share the login's one deadline:
// a slow ping leaves the exchange only what is left of it. The ping ends well
// within the deadline however slowly a loaded machine starts it (seven
// seconds to spare); the answer's delay alone is within it too, and only the
// two together pass it, which load only makes longer.
TEST_F(Retaguarda, LoginDeadlineCoversTheWholeLogin) {
    // In the second case the ping takes 1 s and leaves 7 s, and the answer needs 7.5 s: it would
    // fit in the 8 s alone but not after the ping. In the first case the ping uses up the whole
    // deadline, so the text is the ping's and not that of a time-out.
    r.TempoLimiteLogin = 8000;
    struct Caso {
        const char* nome;
        double pingS;
        int servidorMs;
        Status esperado;
    } casos[] = {
        {"ping longer than the deadline", 60.0, 0, Status::Offline("OFFLINE: Sem conexão com a nuvem")},
        {"ping and answer each within it, not together", 1.0, 7500, Status::Offline(kSemTempo)},
    };
    for (const Caso& c : casos) {
        ping.Delay("gateway.test", c.pingS);
        sim->SetFault({.pathPrefix = "/login/", .delayMs = c.servidorMs});
        TRetagLogin login;
        const auto start = std::chrono::steady_clock::now();
        const Status s = r.WS_Login_Post(login, "10.0.0.5", 0);
        EXPECT_TRUE(Causa(s, c.esperado.code(), c.esperado.text())) << c.nome;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.nome;
        EXPECT_TRUE(r.Token.empty()) << c.nome;
    }
    // With time to spare, even on a loaded machine, the same login goes through.
    r.TempoLimiteLogin = 60000;
    ping.Delay("gateway.test", 0.1);
    sim->SetFault({});
    EXPECT_EQ(Login(), Status::Ok());
}

TEST_F(Retaguarda, LoginIsBoundedAndKeepsTheWindowInformed) {
    // The answer would take two minutes against a deadline of 600 ms, so only the deadline can end
    // the login within the minute allowed below.
    sim->SetFault({.pathPrefix = "/login/", .delayMs = 120000});
    r.TempoLimiteLogin = 600;
    Recorder progresso;
    TRetagLogin login;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Causa(r.WS_Login_Post(login, "10.0.0.5", 0, &progresso), Outcome::Offline, kSemTempo));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_GE(progresso.calls.size(), 1u) << "ticks while waiting";  // at least one, however loaded the machine
    EXPECT_FALSE(r.PontoVenda->Logado);
}

}  // namespace
}  // namespace pdv
