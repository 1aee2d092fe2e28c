// The back-office client's decisions taken before anything is sent: the
// reachability check through the system's ping, the off-line refusals and
// the form value encoding. No server is needed.
#include <gtest/gtest.h>

#include <chrono>

#include "backoffice/codificaformulario.h"
#include "testsupport/logcapture.h"
#include "testsupport/pingstub.h"
#include "backoffice/tretaguarda.h"

namespace pdv {
namespace {

using testing::LogCapture;
using testing::PingStub;

// A blank becomes "%20" and a real "+" becomes "%2B", so a form decoder cannot mistake one for the
// other. Accented letters are escaped byte by byte in UTF-8. The case with a zero byte passes its
// length, as the literal alone would end at "a".
TEST(CodificaValorFormulario, KeepsTheFreeCharactersAndEncodesEveryOtherByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09!$'()*,-._~", "AZaz09!$'()*,-._~"},
        {"{ABC-123}", "%7BABC-123%7D"},
        {"a b+c&d=e/f?g%h", "a%20b%2Bc%26d%3De%2Ff%3Fg%25h"},
        {"\t\n", "%09%0A"},
        {"ção", "%C3%A7%C3%A3o"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(CodificaValorFormulario(in), want) << in;
}

// A query's names and values are escaped each: none can add a pair or end
// the query, and a name that begins with "?" keeps it, escaped.
TEST(CodificaValorFormulario, QueryEscapesEveryNameAndValue) {
    // Without pairs there is not even a "?", so a path it is added to stays as it was.
    EXPECT_EQ(CodificaConsulta({}), "");
    // The same names and order as WS_Parcelas_Get sends with a plan: the first "?" opens the
    // query, while the one in "?plano" goes out as "%3F".
    EXPECT_EQ(CodificaConsulta({{"tpag", "3"}, {"valor", "150.50"}, {"?plano", "2"}, {"vezes", "4"}}),
              "?tpag=3&valor=150.50&%3Fplano=2&vezes=4");
    EXPECT_EQ(CodificaConsulta({{"a&b", "1=2#"}, {"c", "d e?f"}}), "?a%26b=1%3D2%23&c=d%20e%3Ff");
}

// The server and the reachability host have different names, so the recorded calls tell which of
// the two was pinged.
class RetaguardaOffline : public ::testing::Test {
protected:
    void SetUp() override {
        r.Servidor = "retaguarda.test";
        r.HostVerificacao = "gateway.test";
        r.Porta = 1;  // nothing is ever sent to it in these tests
    }
    PingStub ping;
    LogCapture log;
    TRetaguarda r;
};

// The stub records each call as its arguments joined by "|". The ping that succeeds logs nothing:
// both log lines belong to the failed one, the second being the command's own output with its line
// break.
TEST_F(RetaguardaOffline, PingRunsTheSystemCommandWithItsFourArguments) {
    EXPECT_TRUE(r.PingSistemaOperacional("gateway.test"));
    ping.Down("outro.test");
    EXPECT_FALSE(r.PingSistemaOperacional("outro.test"));
    EXPECT_EQ(ping.Calls(), (std::vector<std::string>{"-q|-w 3|-c 1|gateway.test", "-q|-w 3|-c 1|outro.test"}));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], ">>> PING do sistema operacional falhou: outro.test");
    EXPECT_EQ(lines[1], ">>> 1 packets transmitted, 0 received, 100% packet loss\n");
}

TEST_F(RetaguardaOffline, PingNeverCarriesTheServersUserInformation) {
    // The ping of the server itself and the reachability check of a server
    // given with credentials: only the host reaches the command line and
    // the log.
    r.Servidor = "loja:s3nh4@retaguarda.test";
    // With no reachability host set, the check made by WS_Post falls back to the server, whose
    // credentials must be cut off first.
    r.HostVerificacao = "";
    ping.Down("retaguarda.test");
    EXPECT_EQ(r.WS_Ping_Get(nullptr).code(), Outcome::Offline);
    r.Token = "abc";
    EXPECT_FALSE(r.WS_Post("/x/", "", r.Resposta, r.Token, 1).ok());
    // One call comes from WS_Ping_Get and one from WS_Post, both with the bare host.
    EXPECT_EQ(ping.Calls(), (std::vector<std::string>{"-q|-w 3|-c 1|retaguarda.test", "-q|-w 3|-c 1|retaguarda.test"}));
    const std::string text = log.Text();
    EXPECT_NE(text.find(">>> PING do sistema operacional falhou: retaguarda.test\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3nh4"), std::string::npos) << text;
}

// A command that cannot be run counts as a host that does not answer, not as a reason to go on.
TEST_F(RetaguardaOffline, WithoutAPingCommandNoHostAnswers) {
    // PATH belongs to the whole process, so it is kept and put back for the tests that follow. The
    // check in between is an EXPECT, since a failed ASSERT would return before the restore.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(r.PingSistemaOperacional("gateway.test"));
    ::setenv("PATH", path.c_str(), 1);
}

// Contingency is tested before the token: the second case has both reasons, and the contingency
// text wins.
TEST_F(RetaguardaOffline, GetRefusesWithoutTokenOrInContingencyBeforeAnyPing) {
    struct Case {
        const char* token;
        bool contingencia;
        const char* texto;
    };
    const Case cases[] = {
        {"", false, "OFFLINE: Sem token de acesso"},
        {"", true, "OFFLINE: Modo contingência"},
        {"abc", true, "OFFLINE: Modo contingência"},
    };
    for (const Case& c : cases) {
        r.Contingencia = c.contingencia;
        // The old content shows that a refusal replaces the reply list rather than adding to it,
        // so no earlier answer can be read as this one's.
        std::vector<std::string> resposta{"antiga"};
        EXPECT_EQ(r.WS_Get("/mercadorias/", resposta, c.token, nullptr, 1), Status::Offline(c.texto));
        EXPECT_EQ(resposta, std::vector<std::string>{c.texto});
    }
    // Checked after the loop, so it covers all the cases: none of these refusals costs a ping.
    EXPECT_TRUE(ping.Calls().empty());
}

// The GET makes six tries with a wait of 200 ms after each, the last included, so it takes at
// least 1200 ms. Only a lower bound is checked, because the pings add time of their own.
TEST_F(RetaguardaOffline, GetTriesTheReachabilityHostSixTimesWithAWaitAfterEach) {
    ping.Down("gateway.test");
    std::vector<std::string> resposta;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.WS_Get("/mercadorias/", resposta, "abc", nullptr, 1),
              Status::Offline("OFFLINE: Sem conexão com a nuvem"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6 * 200));
    EXPECT_EQ(resposta, std::vector<std::string>{"OFFLINE: Sem conexão com a nuvem"});
    EXPECT_EQ(ping.Calls(), std::vector<std::string>(6, "-q|-w 3|-c 1|gateway.test"));
}

// Here the order differs from WS_Get: the ping runs first, even without a token or in contingency,
// and is not repeated. The three reasons share one text, so a caller cannot tell them apart by it.
TEST_F(RetaguardaOffline, PostPingsOnceThenRefusesWithOneText) {
    struct Case {
        const char* name;
        bool hostDown;
        const char* token;
        bool contingencia;
    };
    const Case cases[] = {
        {"host down", true, "abc", false},
        {"no token", false, "", false},
        {"contingency", false, "abc", true},
    };
    for (const Case& c : cases) {
        // The stub is shared by the cases, so the host put down by the first one has to be brought
        // up again for the others.
        if (c.hostDown)
            ping.Down("gateway.test");
        else
            ping.Up("gateway.test");
        // Without this, the count of one ping would include those of the earlier cases.
        ping.ClearCalls();
        r.Contingencia = c.contingencia;
        std::vector<std::string> resposta{"antiga"};
        EXPECT_EQ(r.WS_Post("/cupons/", "x=1", resposta, c.token, 1),
                  Status::Offline("OFFLINE: Sem conexão com a nuvem"))
            << c.name;
        EXPECT_EQ(resposta, std::vector<std::string>{"OFFLINE: Sem conexão com a nuvem"}) << c.name;
        EXPECT_EQ(ping.Calls().size(), 1u) << c.name;
    }
}

// Login, logoff and the server ping each give up after a single failed ping, without the six tries
// of WS_Get.
TEST_F(RetaguardaOffline, SessionCallsAnswerOfflineWhenUnreachable) {
    ping.Down("gateway.test");
    r.Token = "abc";
    TRetagLogin login;
    EXPECT_EQ(r.WS_Login_Post(login, "10.0.0.5", 0), Status::Offline("OFFLINE: Sem conexão com a nuvem"));
    // The logoff text ends in a line break and the login text does not; the comparison is exact,
    // so both forms are fixed here.
    EXPECT_EQ(r.WS_Logoff_Post(), Status::Offline("OFFLINE: Sem conexão com a nuvem\n"));
    EXPECT_EQ(ping.Calls().size(), 2u) << "one ping each";

    ping.ClearCalls();
    ping.Down("retaguarda.test");
    EXPECT_EQ(r.WS_Ping_Get(nullptr).code(), Outcome::Offline);
    // Had the GET run its own checks, gateway.test would be in this list too.
    EXPECT_EQ(ping.Calls(), std::vector<std::string>{"-q|-w 3|-c 1|retaguarda.test"})
        << "an unreachable server stops the ping before the GET's own checks";
    // A logoff that could not reach the back office keeps the token.
    EXPECT_EQ(r.Token, "abc");
}

// Every field gets a value unlike its default, so that a reset can be told from a field left
// alone. LimpaSessao must return the session fields to their starting values, -1 for the ids and 2
// for Status, and keep company, till number and printer, which belong to the station.
TEST(TPontoVenda, ClearingTheSessionKeepsTheStationFields) {
    TPontoVenda pv;
    EXPECT_EQ(pv.IdUsuario, -1);
    EXPECT_EQ(pv.Status, 2);
    pv.Empresa = 12;
    pv.NumPdv = 3;
    pv.Impressora = "PDF";
    pv.Usuario = "maria";
    pv.IdUsuario = 7;
    pv.IdSupervisor = 8;
    pv.Logado = true;
    pv.Status = 4;
    pv.StatusTexto = "EM VENDA";
    pv.LimpaSessao();
    EXPECT_EQ(pv.IdUsuario, -1);
    EXPECT_EQ(pv.IdSupervisor, -1);
    EXPECT_EQ(pv.Usuario, "");
    EXPECT_EQ(pv.StatusTexto, "");
    EXPECT_FALSE(pv.Logado);
    EXPECT_EQ(pv.Status, 2);
    EXPECT_EQ(pv.Empresa, 12);
    EXPECT_EQ(pv.NumPdv, 3);
    EXPECT_EQ(pv.Impressora, "PDF");
}

}  // namespace
}  // namespace pdv
