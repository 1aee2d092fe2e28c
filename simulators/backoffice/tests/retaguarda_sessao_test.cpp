// The back-office client when the back office forgets the station's session
// (a restart, an expiry), and the cause each failed exchange names, against
// the simulator and TLS servers over HTTPS on 127.0.0.1.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "platform/strutils.h"
#include "simulators/backoffice/tests/simfixture.h"
#include "store/tsqlevento.h"
#include "testsupport/clockoverride.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using RetaguardaSessao = testing::SimFixture;

const std::string kChave = "35261212345678000199650030000000121000000128";

Status EnviaEvento(TRetaguarda& r) {
    TSQLEvento evento;
    evento.chave_acesso_fk = kChave;
    evento.tp_evento_fk = 110111;
    return r.WS_Eventos_Post(evento);
}

// The paths of the requests the simulator saw, in order.
std::vector<std::string> Caminhos(const sim::BackofficeSimulator& sim) {
    std::vector<std::string> caminhos;
    for (const sim::SimRequest& rq : sim.Requests())
        caminhos.push_back(rq.path);
    return caminhos;
}

int Logins(const sim::BackofficeSimulator& sim) {
    int n = 0;
    for (const sim::SimRequest& rq : sim.Requests())
        n += StartsWith(rq.path, "/login/") ? 1 : 0;
    return n;
}

// The back office forgets the session by a restart (what it was sent stays
// in its state file) or by the session's idle time running out (both
// clocks moved an hour on): the next upload or download gets 401, the
// client logs the station in again with what it holds, and the request
// goes once more and lands.
TEST_F(RetaguardaSessao, ForgottenSessionIsOpenedAgainAndTheRequestLands) {
    testing::TempFolder pasta{"sessao"};
    sim->Stop();
    StartSimulator(-1, "", 0, 0, pasta.File("estado.db3"));
    std::atomic<std::int64_t> desvio{0};
    sim->SetClock([&desvio] { return std::time(nullptr) + desvio.load(); });
    const testing::ClockOverride relogio(
        [&desvio] { return DateTime::FromUnixLocal(std::time(nullptr) + desvio.load()); });

    enum class Esquece { Reinicio, Expiracao };
    enum class Pedido { Envio, Baixa };
    struct Caso {
        const char* nome;
        Esquece esquece;
        Pedido pedido;
        // The back office drops between its 401 and the station's login
        // the first time: no login is asked for, the next request once it
        // is back opens the session by itself.
        bool loginCai = false;
    } casos[] = {
        {"restart, upload", Esquece::Reinicio, Pedido::Envio},
        {"restart, download", Esquece::Reinicio, Pedido::Baixa},
        {"expiry, upload", Esquece::Expiracao, Pedido::Envio},
        {"expiry, download", Esquece::Expiracao, Pedido::Baixa},
        {"restart, its login dropped, upload", Esquece::Reinicio, Pedido::Envio, true},
        {"expiry, its login dropped, download", Esquece::Expiracao, Pedido::Baixa, true},
    };
    std::size_t enviados = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_EQ(Login(), Status::Ok());
        ASSERT_EQ(EnviaEvento(r), Status::Ok());
        ++enviados;
        const std::string antigo = r.Token;
        if (c.esquece == Esquece::Reinicio) {
            const int porta = sim->Port();
            sim->Stop();
            StartSimulator(-1, "", 0, porta, pasta.File("estado.db3"));
            ASSERT_EQ(sim->Port(), porta);
            sim->SetClock([&desvio] { return std::time(nullptr) + desvio.load(); });
        } else {
            desvio += 3600;
        }
        ASSERT_TRUE(sim->OpenTokens().empty());
        sim->ClearRequests();

        if (c.loginCai) {
            sim->SetFault({.pathPrefix = "/login/", .status = 200, .bodyBytes = 3000, .cutAfterBytes = 100});
            std::vector<std::string> resposta;
            const Status caiu =
                c.pedido == Pedido::Envio ? EnviaEvento(r) : r.WS_Get("/status/", resposta, r.Token, nullptr, 1);
            EXPECT_EQ(caiu.code(), Outcome::Offline) << caiu;
            EXPECT_FALSE(r.LoginNecessario());
            EXPECT_EQ(Logins(*sim), 1);
            sim->ClearFault();
            sim->ClearRequests();
        }

        std::string caminho;
        if (c.pedido == Pedido::Envio) {
            EXPECT_EQ(EnviaEvento(r), Status::Ok());
            ++enviados;
            caminho = "/eventos/";
        } else {
            std::vector<std::string> resposta;
            EXPECT_EQ(r.WS_Get("/status/", resposta, r.Token, nullptr, 1), Status::Ok());
            EXPECT_TRUE(StartsWith(resposta.at(0), "{\"resp\":\"OK\"")) << resposta.at(0);
            caminho = "/status/";
        }
        EXPECT_EQ(Caminhos(*sim), (std::vector<std::string>{caminho, "/login/LojaCentro/3", caminho}));
        const std::vector<sim::SimRequest> pedidos = sim->Requests();
        ASSERT_EQ(pedidos.size(), 3u);
        EXPECT_EQ(pedidos[0].password, antigo);
        EXPECT_EQ(pedidos[1].user, "maria");
        EXPECT_EQ(pedidos[1].password, MD5Hex("SENHA1"));
        EXPECT_EQ(pedidos[1].form.at("ip"), "10.0.0.5") << "the last login's address";
        EXPECT_EQ(pedidos[1].form.at("merc"), "345");
        EXPECT_EQ(pedidos[2].password, r.Token);
        EXPECT_NE(r.Token, antigo);
        EXPECT_EQ(sim->OpenTokens(), std::vector<std::string>{r.Token});
        EXPECT_FALSE(r.LoginNecessario());
        EXPECT_EQ(r.UltimoRecurso, "eventos") << "the request's resource, not the login's";
        EXPECT_EQ(sim->Uploads("eventos").size(), enviados) << "kept across the restarts, the new one too";
    }
    EXPECT_EQ(log.Text().find(MD5Hex("SENHA1")), std::string::npos);
}

// Where the station cannot open a session by itself, the request is
// refused with the text that asks for a login, and the client tries no
// login again until a cashier logs in: a password the back office no
// longer takes is sent once, not with every upload.
TEST_F(RetaguardaSessao, WhereNoSessionCanBeOpenedALoginIsAskedFor) {
    const Status pedeLogin = Status::Refused(TRetaguarda::kTextoLoginNecessario);
    const auto reinicia = [&] {
        const int porta = sim->Port();
        sim->Stop();
        StartSimulator(-1, "", 0, porta);
        ASSERT_EQ(sim->Port(), porta);
    };
    TRetagCupom cupom;

    // A token the station holds from no login of its own.
    r.Token = "abc";
    r.PontoVenda->IdUsuario = 7;
    EXPECT_EQ(EnviaEvento(r), pedeLogin);
    EXPECT_TRUE(r.LoginNecessario());
    EXPECT_EQ(Logins(*sim), 0);
    EXPECT_TRUE(r.Resposta.empty());

    // The password changed at the back office since the cashier logged in.
    ASSERT_EQ(Login(), Status::Ok());
    EXPECT_FALSE(r.LoginNecessario()) << "a login clears it";
    reinicia();
    r.SenhaMD5 = MD5Hex("SENHA ANTIGA");
    EXPECT_EQ(EnviaEvento(r), pedeLogin);
    EXPECT_EQ(Logins(*sim), 1);
    EXPECT_EQ(EnviaEvento(r), pedeLogin);
    EXPECT_EQ(r.WS_Cupom_Get(nullptr, kChave, cupom), pedeLogin);
    EXPECT_EQ(Logins(*sim), 1) << "no second try with the same password";
    EXPECT_TRUE(sim->Uploads("eventos").empty());
    // Nor does anything else go with the dead session: it waits for the
    // login.
    EXPECT_EQ(Caminhos(*sim), (std::vector<std::string>{"/eventos/", "/login/LojaCentro/3"}));
    EXPECT_TRUE(r.Resposta.empty());

    // The cashier logs in: uploads land again.
    r.SenhaMD5 = MD5Hex("SENHA1");
    ASSERT_EQ(Login(), Status::Ok());
    EXPECT_FALSE(r.LoginNecessario());
    EXPECT_EQ(EnviaEvento(r), Status::Ok());
    EXPECT_EQ(sim->Uploads("eventos").size(), 1u);

    // No password kept in memory: nothing to log in with.
    reinicia();
    r.SenhaMD5.clear();
    EXPECT_EQ(EnviaEvento(r), pedeLogin);
    EXPECT_EQ(Logins(*sim), 0);

    // A log-off meanwhile: the back office has no session left to end, and
    // no request, nor a login, is made to end it.
    EXPECT_EQ(r.WS_Logoff_Post(), Status::OkComAviso(TRetaguarda::kTextoSessaoJaEncerrada));
    EXPECT_EQ(Caminhos(*sim), std::vector<std::string>{"/eventos/"});
    EXPECT_FALSE(r.PontoVenda->Logado);
    EXPECT_EQ(r.PontoVenda->IdUsuario, -1);
    EXPECT_TRUE(r.Token.empty());
    EXPECT_FALSE(r.LoginNecessario());

    // Logged off: the session is closed on purpose, no upload goes.
    r.PontoVenda->Usuario = "maria";
    r.SenhaMD5 = MD5Hex("SENHA1");
    ASSERT_EQ(Login(), Status::Ok());
    ASSERT_EQ(r.WS_Logoff_Post(), Status::Ok());
    EXPECT_EQ(EnviaEvento(r).code(), Outcome::Offline);
    EXPECT_EQ(Logins(*sim), 1);

    // A log-off answered 401 (the back office forgot the session): there
    // is none to end; done, without a login to end it.
    r.PontoVenda->Usuario = "maria";
    ASSERT_EQ(Login(), Status::Ok());
    reinicia();
    EXPECT_EQ(r.WS_Logoff_Post(), Status::OkComAviso(TRetaguarda::kTextoSessaoJaEncerrada));
    EXPECT_EQ(Caminhos(*sim), std::vector<std::string>{"/logoff/"});
    EXPECT_FALSE(r.PontoVenda->Logado);
    EXPECT_TRUE(r.Token.empty());
}

// A cashier's login made locally leaves the station without a session (the
// program was killed after its on-line login, or started with the back
// office down): what the till sells waits, and the first upload that finds
// the back office again opens the session with that login's credentials and
// lands (fault: every upload answered "Sem conexão" until another login).
// A password the back office no longer takes is tried once and asks for a
// login; a log-off with no session opened ends at once.
TEST_F(RetaguardaSessao, LoginLocalAbreASessaoQuandoARetaguardaVolta) {
    const int porta = sim->Port();
    sim->Stop();
    auto fora = std::make_unique<testing::RefusedLoopbackPort>(porta);
    r.LoginLocalFeito("10.0.0.5", 345);
    EXPECT_EQ(EnviaEvento(r).code(), Outcome::Offline);
    std::vector<std::string> resposta;
    EXPECT_EQ(r.WS_Get("/status/", resposta, r.Token, nullptr, 1).code(), Outcome::Offline);
    EXPECT_TRUE(r.Token.empty());
    EXPECT_FALSE(r.LoginNecessario());

    fora.reset();
    StartSimulator(-1, "", 0, porta);
    ASSERT_EQ(sim->Port(), porta);
    EXPECT_EQ(EnviaEvento(r), Status::Ok());
    EXPECT_EQ(EnviaEvento(r), Status::Ok());
    EXPECT_EQ(Caminhos(*sim), (std::vector<std::string>{"/login/LojaCentro/3", "/eventos/", "/eventos/"}));
    const std::vector<sim::SimRequest> pedidos = sim->Requests();
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[0].user, "maria");
    EXPECT_EQ(pedidos[0].password, MD5Hex("SENHA1"));
    EXPECT_EQ(pedidos[0].form.at("ip"), "10.0.0.5");
    EXPECT_EQ(pedidos[0].form.at("merc"), "345");
    EXPECT_FALSE(r.Token.empty());
    EXPECT_EQ(pedidos[1].password, r.Token);
    EXPECT_EQ(sim->OpenTokens(), std::vector<std::string>{r.Token});
    EXPECT_TRUE(r.PontoVenda->Logado);
    EXPECT_EQ(sim->Uploads("eventos").size(), 2u);

    // A download opens it the same way.
    ASSERT_EQ(r.WS_Logoff_Post(), Status::Ok());
    sim->ClearRequests();
    r.PontoVenda->Usuario = "maria";
    r.LoginLocalFeito("10.0.0.5", 345);
    EXPECT_EQ(r.WS_Get("/status/", resposta, r.Token, nullptr, 1), Status::Ok());
    EXPECT_EQ(Caminhos(*sim), (std::vector<std::string>{"/login/LojaCentro/3", "/status/"}));

    // The password changed at the back office: one try, then a login is asked for.
    ASSERT_EQ(r.WS_Logoff_Post(), Status::Ok());
    sim->ClearRequests();
    r.PontoVenda->Usuario = "maria";
    r.SenhaMD5 = MD5Hex("SENHA ANTIGA");
    r.LoginLocalFeito("10.0.0.5", 345);
    EXPECT_EQ(EnviaEvento(r), Status::Refused(TRetaguarda::kTextoLoginNecessario));
    EXPECT_TRUE(r.LoginNecessario());
    EXPECT_EQ(EnviaEvento(r).code(), Outcome::Offline);
    EXPECT_EQ(Logins(*sim), 1) << "no second try with the same password";
    // The next local login clears it and tries its own password once.
    r.SenhaMD5 = MD5Hex("SENHA1");
    r.LoginLocalFeito("10.0.0.5", 345);
    EXPECT_FALSE(r.LoginNecessario());
    EXPECT_EQ(EnviaEvento(r), Status::Ok());
    EXPECT_EQ(Logins(*sim), 2);

    // A log-off before any session was opened: nothing to end, nothing sent.
    ASSERT_EQ(r.WS_Logoff_Post(), Status::Ok());
    sim->ClearRequests();
    r.PontoVenda->Usuario = "maria";
    r.LoginLocalFeito("10.0.0.5", 345);
    EXPECT_EQ(r.WS_Logoff_Post(), Status::OkComAviso(TRetaguarda::kTextoLogoffSemSessao));
    EXPECT_TRUE(sim->Requests().empty());
    EXPECT_FALSE(r.PontoVenda->Logado);
    EXPECT_EQ(EnviaEvento(r).code(), Outcome::Offline) << "logged off: no session opened";
    EXPECT_TRUE(sim->Requests().empty());
    EXPECT_EQ(log.Text().find(MD5Hex("SENHA1")), std::string::npos);
}

// The back office out of reach (its session with operator A still open
// there), A's log-off is not confirmed and a cashier logs in locally: that
// login is a new session. The session A asked to end is dropped at once and
// no request carries its token again (fault: the uploads went under A's
// session until the back office answered 401, and for A again it never
// did). Once the back office answers, the first upload opens a session with
// the local login's operator and password, and lands under it; a password
// the back office no longer takes is tried once and asks for a login.
TEST_F(RetaguardaSessao, LoginLocalAposLogoffNaoConfirmadoAbreSessaoNova) {
    struct Caso {
        const char* nome;
        const char* usuario;  // at the local login
        const char* senha;
        std::int32_t id;  // the operator's id in the local user table
        bool recusada;  // the back office no longer takes that password
    } casos[] = {
        {"another operator", "joao", "SENHA2", 8, false},
        {"the same operator", "maria", "SENHA1", 7, false},
        {"another operator, password refused at the back office", "joao", "SENHA ANTIGA", 8, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        r.PontoVenda->Usuario = "maria";
        r.SenhaMD5 = MD5Hex("SENHA1");
        ASSERT_EQ(Login(), Status::Ok());
        ASSERT_EQ(EnviaEvento(r), Status::Ok());
        const std::string antigo = r.Token;

        ping.Down("gateway.test");
        EXPECT_EQ(r.WS_Logoff_Post().code(), Outcome::Offline);
        ASSERT_EQ(r.Token, antigo) << "not confirmed: the session still stands";
        // The login screen: the on-line login finds no back office, the
        // local user table lets the cashier in.
        r.PontoVenda->Usuario = c.usuario;
        r.SenhaMD5 = MD5Hex(c.senha);
        TRetagLogin login;
        ASSERT_EQ(r.WS_Login_Post(login, "10.0.0.5", 345).code(), Outcome::Offline);
        r.PontoVenda->IdUsuario = c.id;
        r.PontoVenda->Logado = true;
        r.LoginLocalFeito("10.0.0.5", 345);
        EXPECT_TRUE(r.Token.empty());
        EXPECT_EQ(EnviaEvento(r).code(), Outcome::Offline) << "still out of reach";

        sim->ClearRequests();
        ping.Up("gateway.test");
        if (c.recusada) {
            EXPECT_EQ(EnviaEvento(r), Status::Refused(TRetaguarda::kTextoLoginNecessario));
            EXPECT_TRUE(r.LoginNecessario());
            EXPECT_EQ(EnviaEvento(r).code(), Outcome::Offline);
            EXPECT_EQ(Caminhos(*sim), std::vector<std::string>{"/login/LojaCentro/3"}) << "one try, then a login";
            EXPECT_TRUE(r.Token.empty());
        } else {
            const std::size_t enviados = sim->Uploads("eventos").size();
            EXPECT_EQ(EnviaEvento(r), Status::Ok());
            EXPECT_EQ(Caminhos(*sim), (std::vector<std::string>{"/login/LojaCentro/3", "/eventos/"}));
            EXPECT_EQ(sim->Uploads("eventos").size(), enviados + 1);
            const std::vector<sim::SimRequest> pedidos = sim->Requests();
            ASSERT_EQ(pedidos.size(), 2u);
            EXPECT_EQ(pedidos[0].user, c.usuario);
            EXPECT_EQ(pedidos[0].password, MD5Hex(c.senha));
            EXPECT_EQ(pedidos[1].user, std::to_string(c.id)) << "the upload under the local login's operator";
            EXPECT_EQ(pedidos[1].password, r.Token);
            EXPECT_NE(r.Token, antigo);
            const std::vector<std::string> abertos = sim->OpenTokens();
            EXPECT_NE(std::find(abertos.begin(), abertos.end(), r.Token), abertos.end());
        }
        for (const sim::SimRequest& rq : sim->Requests())
            EXPECT_NE(rq.password, antigo) << rq.path << " went with the token of the session logged off from";
        sim->ClearRequests();
    }
    EXPECT_EQ(log.Text().find(MD5Hex("SENHA2")), std::string::npos);
}

// Every failed exchange names its cause, for the login, an upload and a
// download alike: an answer that cannot be read, one too large, a
// connection cut halfway, and a TLS refusal with its reason.
TEST_F(RetaguardaSessao, EachFailureNamesItsCause) {
    sim::TestPki outra;
    ASSERT_TRUE(outra.Ok()) << outra.Error();
    const sim::TestPki::PemFiles outroNome = pki_->MakeServerPem("outro", "DNS:outro.exemplo", -3600, 86400);
    const sim::TestPki::PemFiles vencido = pki_->MakeServerPem("vencido", "IP:127.0.0.1,DNS:localhost", -7200, -3600);
    ASSERT_FALSE(outroNome.cert.empty());
    ASSERT_FALSE(vencido.cert.empty());
    r.TamanhoMaximoResposta = 200000;

    enum class Servidor { Simulador, OutraCa, OutroNome, Vencido, SemTls };
    struct Caso {
        const char* nome;
        Servidor servidor;
        sim::SimFault falha;
        Outcome codigo;
        const char* texto;  // its beginning: what to do follows
    };
    const Caso casos[] = {
        {"malformed JSON",
         Servidor::Simulador,
         {.body = "{\"resp\":\"OK\",\"token\":"},
         Outcome::DataError,
         "Resposta ilegível da retaguarda: tente de novo"},
        {"wrong types",
         Servidor::Simulador,
         {.body = "{\"resp\":[\"OK\"],\"user_id\":\"sete\",\"numero\":\"doze\"}"},
         Outcome::DataError,
         "Resposta ilegível da retaguarda: tente de novo"},
        {"too large",
         Servidor::Simulador,
         {.bodyBytes = 300000},
         Outcome::Offline,
         "Resposta do servidor maior que 200000 bytes"},
        {"cut halfway",
         Servidor::Simulador,
         {.status = 200, .bodyBytes = 3000, .cutAfterBytes = 100},
         Outcome::Offline,
         "Conexão interrompida durante a comunicação com o servidor. Confira a conexão de rede"},
        {"untrusted certificate",
         Servidor::OutraCa,
         {},
         Outcome::Offline,
         "Certificado do servidor recusado: emitido por autoridade não confiável. Confira"},
        {"certificate of another host",
         Servidor::OutroNome,
         {},
         Outcome::Offline,
         "Certificado do servidor recusado: emitido para outro nome de servidor. Confira o endereço"},
        {"expired certificate",
         Servidor::Vencido,
         {},
         Outcome::Offline,
         "Certificado do servidor recusado: certificado vencido. Confira a data e a hora"},
        {"no TLS on the port",
         Servidor::SemTls,
         {},
         Outcome::Offline,
         "Falha na negociação segura (TLS) com o servidor. Confira a data e a hora"},
    };
    enum class Pedido { Login, Envio, Baixa };
    for (const Caso& c : casos) {
        std::unique_ptr<testing::LoopbackServer> servidor;
        const auto tls = [](const std::string& cert, const std::string& key) {
            return std::make_unique<testing::LoopbackServer>(
                std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
        };
        switch (c.servidor) {
            case Servidor::Simulador:
                sim->SetFault(c.falha);
                break;
            case Servidor::OutraCa:
                servidor = tls(outra.ServerCertFile(), outra.ServerKeyFile());
                break;
            case Servidor::OutroNome:
                servidor = tls(outroNome.cert, outroNome.key);
                break;
            case Servidor::Vencido:
                servidor = tls(vencido.cert, vencido.key);
                break;
            case Servidor::SemTls:
                servidor = std::make_unique<testing::LoopbackServer>();
                break;
        }
        if (servidor) {
            (*servidor)->Post(".*", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("{\"resp\":\"OK\"}", "application/json");
            });
            (*servidor)->Get(".*", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("{\"resp\":\"OK\"}", "application/json");
            });
            ASSERT_TRUE(servidor->Start()) << c.nome;
        }
        r.Porta = servidor ? servidor->Port() : sim->Port();
        for (const Pedido pedido : {Pedido::Login, Pedido::Envio, Pedido::Baixa}) {
            SCOPED_TRACE(std::string(c.nome) + (pedido == Pedido::Login   ? ", login"
                                                : pedido == Pedido::Envio ? ", upload"
                                                                          : ", download"));
            r.Token = "abc";
            r.PontoVenda->IdUsuario = 7;
            r.Resposta = {"de antes"};
            TRetagLogin login;
            TRetagCupom cupom;
            const Status s = pedido == Pedido::Login   ? r.WS_Login_Post(login, "10.0.0.5", 0)
                             : pedido == Pedido::Envio ? EnviaEvento(r)
                                                       : r.WS_Cupom_Get(nullptr, kChave, cupom);
            EXPECT_EQ(s.code(), c.codigo) << s;
            EXPECT_TRUE(StartsWith(s.text(), c.texto)) << s;
            EXPECT_EQ(s.text().find("Usuário e/ou senha"), std::string::npos) << s;
            EXPECT_FALSE(r.PontoVenda->Logado);
        }
        sim->ClearFault();
    }
    EXPECT_EQ(log.Text().find(MD5Hex("SENHA1")), std::string::npos);
}

}  // namespace
}  // namespace pdv
