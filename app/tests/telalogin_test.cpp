// The login screen's behaviour against the back-office simulator and a real
// local database: on line, off line with the local login, refusals, the
// openings look-up with its steps and the hand-over to the sale screen.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/barraprogresso.h"
#include "app/registrologin.h"
#include "app/telalogin.h"
#include "app/tests/telateste.h"
#include "records/retag_abertura.h"
#include "records/retag_plu.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/inifile.h"
#include "platform/sqlconnection.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"

namespace pdv::teste {
namespace {

const char* const kSenha = "Segredo1";

class VendaGravada : public IVendaAposLogin {
public:
    void PreparaNovaVenda(bool livre, const std::string& m) override {
        chamadas.push_back(Format("PreparaNovaVenda(%d,%s)", livre ? 1 : 0, m.c_str()));
    }
    void MostraPdvUsuario(std::int32_t pdv, const std::string& u) override {
        chamadas.push_back(Format("MostraPdvUsuario(%d,%s)", pdv, u.c_str()));
    }
    void EscondeAutorizacao() override { chamadas.push_back("EscondeAutorizacao"); }
    void MostraHomologacao(bool v) override { chamadas.push_back(Format("MostraHomologacao(%d)", v ? 1 : 0)); }
    bool VerificaPendencias(bool r) override {
        chamadas.push_back(Format("VerificaPendencias(%d)", r ? 1 : 0));
        if (lanca)
            throw SqlError("Banco de dados local danificado: restaure a cópia de segurança", 11);
        return !reabriu;
    }
    void MostraItemVendaVazio() override { chamadas.push_back("MostraItemVendaVazio"); }

    std::vector<std::string> chamadas;
    bool reabriu = false;
    bool lanca = false;  // the sale's pending work breaks off with an error
};

class TelaLoginTest : public sim::WithSuitePki<::testing::Test> {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        sim::BackofficeSimConfig config;
        config.v2Port = -1;
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        config.operators = {{25, "MARIA", MD5Hex(UpperCase(kSenha))}};
        config_ = config;
        nuvem_ = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(nuvem_->Start()) << nuvem_->Error();
        Configura(c_.cliente);
        c_.estado.IPCliente = "192.168.0.10";
        c_.estado.ContadorMercadorias = 42;
        tela_ = std::make_unique<TTelaLogin>(c_.ctx, venda_, [this](TTelaLogin& t) {
            ++sincronizacoes_;
            if (naSincronizacao_)
                naSincronizacao_();
            t.Legenda("AGUARDE: Sincronizando...");
            t.Passo();
            ocupadoDurante_ = c_.estado.Ocupado.Sincronizacao && t.Ocupado() && !t.Visao().OkHabilitado;
            if (lanca_)
                throw SqlError("Banco de dados local danificado (database disk image is malformed)", 11);
            return sincroniza_;
        });
        tela_->HabilitaLogin(true);
    }
    void TearDown() override {
        nuvem_->Stop();
        foraDoAr_.reset();
    }

    // The back office restarted: every session forgotten.
    void ReiniciaNuvem() {
        const int porta = nuvem_->Port();
        nuvem_->Stop();
        config_.port = porta;
        nuvem_ = std::make_unique<sim::BackofficeSimulator>(config_);
        ASSERT_TRUE(nuvem_->Start()) << nuvem_->Error();
        ASSERT_EQ(nuvem_->Port(), porta);
    }

    void Configura(TRetaguarda& c) {
        c.Servidor = "localhost";
        c.Porta = nuvem_->Port();
        c.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        c.ArquivoCA = pki_->CaCertFile();
        c.HostVerificacao = "gateway.test";
        c.TenantID = "loja";
        c.PontoVenda->Empresa = 3;
        c.PontoVenda->NumPdv = 7;
        c.PontoVenda->UUID = "ESTACAO-7";
    }
    // An opening the back office holds for the station, posted by another
    // session of the operator.
    void AberturaNaNuvem(const std::string& id, std::int32_t operador) {
        TRetaguarda outro;
        Configura(outro);
        outro.PontoVenda->Usuario = "MARIA";
        outro.SenhaMD5 = MD5Hex(UpperCase(kSenha));
        TRetagLogin login;
        ASSERT_TRUE(outro.WS_Login_Post(login, "127.0.0.1", 0).ok());
        TRetagDadosAbertura a;
        a.id_abertura = id;
        a.data_abertura = "2024-03-05 08:00:00";
        a.num_pdv = 7;
        a.id_usuario_fk = operador;
        a.dinheiro_inicial = Money::FromInt(100);
        ASSERT_TRUE(outro.WS_Aberturas_Post(a).ok());
    }
    void Digita(const std::string& usuario, const std::string& senha) {
        tela_->DefineUsuario(usuario);
        tela_->DefineSenha(senha);
    }
    // The run's cashier in the local user table, as the rebuild loads it.
    void UsuarioNaBaseLocal() {
        c_.dm.conSQLite.Exec(
            Format("INSERT INTO pdv_usuario (id_usuario, nome_usuario, id_nivel_fk, senha_md5) VALUES "
                   "(25, 'MARIA', 50, '%s')",
                   TdtmPdv::DigestSenha(25, 3, 50, MD5Hex(UpperCase(kSenha))).c_str()));
    }
    // The back office out of reach: its port refuses and the reachability
    // check gets no answer.
    void DerrubaNuvem() {
        foraDoAr_ = std::make_unique<pdv::testing::RefusedLoopbackPort>(nuvem_->Port());
        nuvem_->Stop();
        ping_.Down("gateway.test");
    }
    // The station's settings file, where the program keeps it.
    std::string ArquivoIni() const { return c_.ctx.PastaConfig + "pdv.ini"; }
    int Logins() const {
        int n = 0;
        for (const auto& r : nuvem_->Requests())
            n += StartsWith(r.path, "/login/");
        return n;
    }

    pdv::testing::PingStub ping_;
    std::unique_ptr<sim::BackofficeSimulator> nuvem_;
    std::unique_ptr<pdv::testing::RefusedLoopbackPort> foraDoAr_;
    ContextoTeste c_;
    VendaGravada venda_;
    std::unique_ptr<TTelaLogin> tela_;
    sim::BackofficeSimConfig config_;
    bool sincroniza_ = true;
    bool lanca_ = false;  // the synchronisation breaks off with an error
    std::function<void()> naSincronizacao_;  // run as the synchronisation starts
    bool ocupadoDurante_ = false;
    int sincronizacoes_ = 0;
};

TEST_F(TelaLoginTest, CredenciaisAparecemComCabecalho) {
    const TVisaoLogin& v = tela_->Visao();
    EXPECT_EQ(v.Dados, "Loja: 003   PDV: 007");
    EXPECT_EQ(v.RotuloUsuario, "Usuário:");
    EXPECT_TRUE(v.CredenciaisVisiveis);
    EXPECT_TRUE(v.OkPadrao);
    EXPECT_EQ(v.Foco, TVisaoLogin::TFoco::Usuario);
    EXPECT_FALSE(v.MensagemVisivel);
    EXPECT_EQ(c_.nav.eventos, (std::vector<std::string>{"zera progresso", "icone 0 4"}));
}

TEST_F(TelaLoginTest, OnLineComAberturaDaNuvemAbreAVenda) {
    c_.BaseCompleta();
    // Sent without an operator: it takes the login's user id.
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000001", 0);
    nuvem_->ClearRequests();
    Digita("  maria ", "segredo1");  // any case: the hash is of the upper-cased password
    tela_->ConfirmaLogin();

    TRetaguarda& c = c_.cliente;
    EXPECT_EQ(c.PontoVenda->Usuario, "MARIA");
    EXPECT_EQ(c.SenhaMD5, MD5Hex("SEGREDO1"));
    EXPECT_EQ(c.UserAgent, "PDV 1.2.03.4");
    EXPECT_TRUE(c_.estado.Operador.Logado());
    EXPECT_FALSE(c_.estado.Operador.Login.token.empty());
    const auto pedidos = nuvem_->Requests();
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos.front().form.at("ip"), "192.168.0.10");
    EXPECT_EQ(pedidos.front().form.at("merc"), "42");
    EXPECT_EQ(pedidos.front().userAgent, "PDV 1.2.03.4");

    // The opening stored locally with the operator, and made current.
    EXPECT_EQ(c_.estado.Caixa.AberturaAtual.id_abertura, "{A1B2C3D4-0000-4000-8000-000000000001}");
    EXPECT_EQ(c_.dm.ConsultaInteiro("SELECT id_usuario_fk FROM pdv_abertura", -1), 25);
    EXPECT_TRUE(c_.NoLog("VerificaAbertura() = OK: Gravou"));
    EXPECT_TRUE(c_.NoLog("] AbertAtual (OK) = {A1B2C3D4-0000-4000-8000-000000000001}"));
    EXPECT_TRUE(c_.NoLog("] UltimoCupom = 0"));

    // Synchronised with the busy mark set, then the sale page.
    EXPECT_EQ(sincronizacoes_, 1);
    EXPECT_TRUE(ocupadoDurante_);
    const TVisaoLogin& v = tela_->Visao();
    EXPECT_FALSE(v.CredenciaisVisiveis);
    EXPECT_EQ(v.Mensagem, "Abrindo página de venda...");
    EXPECT_TRUE(v.OkHabilitado);
    EXPECT_FALSE(tela_->Ocupado());
    EXPECT_FALSE(c_.estado.Ocupado.Sincronizacao);
    EXPECT_EQ(c_.nav.pagina, Pagina::Venda);
    // The simulated back office answers producao false: the test label shows.
    EXPECT_EQ(venda_.chamadas,
              (std::vector<std::string>{"PreparaNovaVenda(0,)", "MostraPdvUsuario(7,MARIA)", "EscondeAutorizacao",
                                        "MostraHomologacao(1)", "VerificaPendencias(1)", "MostraItemVendaVazio"}));
    const auto& e = c_.nav.eventos;
    EXPECT_NE(std::find(e.begin(), e.end(), "icone 0 5"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "ajuda AGUARDE"), e.end());
}

TEST_F(TelaLoginTest, VendaReabertaNaoMostraItemVazio) {
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000002", 25);
    venda_.reabriu = true;
    Digita("MARIA", kSenha);
    tela_->ConfirmaLogin();
    ASSERT_TRUE(c_.estado.Operador.Logado());
    EXPECT_EQ(venda_.chamadas.back(), "VerificaPendencias(1)");
}

// The sale page's opening breaks off with an error after the
// synchronisation: the error goes on to the window's handler, and the login
// is not left busy (fault: a busy mark kept for good refused every later OK
// and the window's closing).
TEST_F(TelaLoginTest, ErroAoAbrirAVendaNaoDeixaOLoginOcupado) {
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000009", 25);
    venda_.lanca = true;
    Digita("MARIA", kSenha);
    EXPECT_THROW(tela_->ConfirmaLogin(), SqlError);
    EXPECT_EQ(sincronizacoes_, 1);
    EXPECT_FALSE(tela_->Ocupado());
    EXPECT_FALSE(c_.estado.Ocupado.Sincronizacao);
    EXPECT_TRUE(tela_->Visao().OkHabilitado);

    venda_.lanca = false;
    venda_.chamadas.clear();
    tela_->ConfirmaLogin();
    EXPECT_EQ(sincronizacoes_, 2);
    EXPECT_EQ(c_.nav.pagina, Pagina::Venda);
    EXPECT_EQ(venda_.chamadas.back(), "MostraItemVendaVazio");
    EXPECT_FALSE(tela_->Ocupado());
}

TEST_F(TelaLoginTest, BaseVaziaPulaAsVerificacoesDaAbertura) {
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000003", 25);
    Digita("MARIA", kSenha);
    EXPECT_TRUE(tela_->Login());
    EXPECT_EQ(c_.dm.ConsultaInteiro("SELECT count(*) FROM pdv_abertura", -1), 0);
    EXPECT_FALSE(c_.NoLog("VerificaAbertura()"));
    EXPECT_TRUE(c_.NoLog("] UltimoCupom = 0"));
}

// A station whose operator has no open till at the back office logs in and
// is left to open one.
TEST_F(TelaLoginTest, SemAberturaNaNuvemEntraParaAbrirOCaixa) {
    c_.BaseCompleta();
    Digita("MARIA", kSenha);
    tela_->ConfirmaLogin();
    EXPECT_TRUE(c_.estado.Operador.Logado()) << tela_->Visao().Mensagem;
    EXPECT_TRUE(c_.estado.Caixa.AberturaAtual.id_abertura.empty());
    EXPECT_FALSE(c_.NoLog("VerificaAbertura()"));
    EXPECT_EQ(c_.nav.pagina, Pagina::Venda);
    EXPECT_EQ(sincronizacoes_, 1);
}

// Every refusal: one sentence for the operator, with the step's tag (a
// path, a routine) in the log only (fault: "/login/ ERRO 401: ..." on the
// page); nobody logged in, the typed name kept, the password cleared and
// focused.
TEST_F(TelaLoginTest, RecusasDeixamDeslogado) {
    const std::string erro502 =
        "A retaguarda respondeu com o erro HTTP 502: tente de novo; se continuar, chame o suporte da retaguarda.";
    struct Caso {
        const char* nome;
        const char* usuario;
        const char* senha;
        sim::SimFault falha;
        std::string mensagem;
        std::string noLog;
    };
    const Caso casos[] = {
        {"sem senha", "MARIA", "", {}, "Digite a senha", "* Digite a senha"},
        {"sem usuário", "  ", kSenha, {}, "Digite a senha", "* Digite a senha"},
        {"senha errada", "MARIA", "outra", {}, "Usuário ou senha inválidos", "/login/ Usuário ou senha inválidos"},
        {"a proxy's page",
         "MARIA",
         kSenha,
         {.pathPrefix = "/login/", .status = 502, .notJson = true},
         erro502,
         "/login/ " + erro502},
        {"opening look-up refused",
         "MARIA",
         kSenha,
         {.pathPrefix = "/aberturas/", .status = 503, .body = "{\"resp\":\"Aberturas em manutenção\"}"},
         "Aberturas em manutenção",
         "WS_Aberturas_Get Aberturas em manutenção"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (nuvem_->Uploads("aberturas").empty())
            AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000004", 25);
        if (!caso.falha.pathPrefix.empty())
            nuvem_->SetFault(caso.falha);
        tela_->HabilitaLogin(true);
        c_.cliente.PontoVenda->Logado = false;
        Digita(caso.usuario, caso.senha);
        tela_->ConfirmaLogin();
        nuvem_->ClearFault();
        const TVisaoLogin& v = tela_->Visao();
        EXPECT_EQ(v.Mensagem, caso.mensagem);
        EXPECT_TRUE(v.MensagemVisivel && v.MensagemErro);
        EXPECT_FALSE(c_.estado.Operador.Logado());
        EXPECT_EQ(c_.cliente.PontoVenda->Status, 2);
        EXPECT_EQ(v.Usuario, UpperCase(caso.usuario));
        EXPECT_TRUE(v.Senha.empty());
        EXPECT_EQ(sincronizacoes_, 0);
        EXPECT_TRUE(c_.NoLog(caso.noLog)) << c_.log;
    }
}

TEST_F(TelaLoginTest, ForaDoArEntraComOLoginLocal) {
    c_.BaseCompleta();
    UsuarioNaBaseLocal();
    c_.cliente.OfflineResposta = "OK";
    c_.cliente.OfflineProducao = true;
    DerrubaNuvem();

    Digita("maria", kSenha);
    tela_->ConfirmaLogin();
    EXPECT_TRUE(c_.estado.Operador.Logado()) << tela_->Visao().Mensagem;
    EXPECT_TRUE(c_.estado.Operador.Login.token.empty());
    EXPECT_EQ(c_.estado.Operador.IdUsuario(), 25);
    // No back-office opening: the local look-up finds none and the login stands.
    EXPECT_TRUE(c_.estado.Caixa.AberturaNuvem.abertura.id_abertura.empty());
    EXPECT_EQ(tela_->Visao().Mensagem, "Abrindo página de venda...");
    // The local login brings the production flag of the last on-line login.
    EXPECT_EQ(venda_.chamadas[3], "MostraHomologacao(0)");
    // Why the login was local, in the log.
    EXPECT_TRUE(c_.NoLog("Login local (OFFLINE")) << c_.log;
}

// A local login refused says, in one sentence, that the back office is out
// of reach, why the station cannot let the cashier in and what to do; with
// no tag before it. The refusal leaves nobody logged in, the typed name
// kept and the password to type again.
TEST_F(TelaLoginTest, LoginLocalRecusadoDizPorQueEOQueFazer) {
    c_.BaseCompleta();
    UsuarioNaBaseLocal();
    DerrubaNuvem();
    struct Caso {
        const char* nome;
        const char* registro;  // the recorded answer of the last on-line login
        bool baseLocal;
        const char* usuario;
        const char* senha;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"no on-line login ever", "", true, "MARIA", kSenha,
         "Retaguarda fora do ar e nenhum login on-line foi feito nesta estação: o login só é possível quando a "
         "retaguarda voltar."},
        {"an on-line login refused is no record", "Usuário ou senha inválidos", true, "MARIA", kSenha,
         "Retaguarda fora do ar e nenhum login on-line foi feito nesta estação: o login só é possível quando a "
         "retaguarda voltar."},
        {"user not in the local table", "OK", true, "JOAO", kSenha,
         "Retaguarda fora do ar e o usuário digitado não está na base local: confira o nome ou faça o login quando "
         "a retaguarda voltar."},
        {"wrong password", "OK", true, "MARIA", "outra",
         "Retaguarda fora do ar e a senha não confere com a guardada nesta estação: digite a senha novamente."},
        {"no local database", "OK", false, "MARIA", kSenha,
         "Retaguarda fora do ar e a base local não está aberta: feche e abra o programa ou faça o login quando a "
         "retaguarda voltar."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        c_.cliente.OfflineResposta = caso.registro;
        c_.ctx.Dados = caso.baseLocal ? &c_.dm : nullptr;
        c_.log.clear();
        tela_->HabilitaLogin(true);
        Digita(caso.usuario, caso.senha);
        tela_->ConfirmaLogin();
        const TVisaoLogin& v = tela_->Visao();
        EXPECT_EQ(v.Mensagem, caso.mensagem);
        EXPECT_TRUE(v.MensagemVisivel && v.MensagemErro);
        EXPECT_FALSE(c_.estado.Operador.Logado());
        EXPECT_EQ(v.Usuario, caso.usuario);
        EXPECT_TRUE(v.Senha.empty());
        EXPECT_EQ(v.Foco, TVisaoLogin::TFoco::Senha);
        EXPECT_EQ(sincronizacoes_, 0);
        EXPECT_TRUE(c_.NoLog(caso.mensagem));
        EXPECT_TRUE(c_.NoLog("Login local (OFFLINE")) << c_.log;
        // The password's digest never reaches the log.
        EXPECT_FALSE(c_.NoLog(MD5Hex(UpperCase(caso.senha))));
    }
    c_.ctx.Dados = &c_.dm;
}

// The station's first on-line logins of the day, then the back office goes
// away and the log-off is not confirmed: the cashier's login on the page is
// a local one, and the till sells (the record of the on-line login was kept
// in memory and in pdv.ini when that login succeeded; before, only the exit
// write kept it, and a station that never closed had none).
TEST_F(TelaLoginTest, LogoffNaoConfirmadoComARetaguardaForaEntraComOLoginLocal) {
    c_.BaseCompleta();
    UsuarioNaBaseLocal();
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000007", 25);
    for (int i = 0; i < 2; ++i) {
        tela_->HabilitaLogin(true);
        Digita("MARIA", kSenha);
        tela_->ConfirmaLogin();
        ASSERT_EQ(c_.nav.pagina, Pagina::Venda) << tela_->Visao().Mensagem;
    }
    const std::string abertura = c_.estado.Caixa.AberturaAtual.id_abertura;
    ASSERT_FALSE(abertura.empty());

    DerrubaNuvem();
    c_.nav.pagina = Pagina::Login;
    EXPECT_FALSE(tela_->FimDoLogoff(c_.cliente.WS_Logoff_Post()));
    ASSERT_TRUE(StartsWith(tela_->Visao().Mensagem, "Logoff não confirmado pela retaguarda ("))
        << tela_->Visao().Mensagem;

    const int antes = sincronizacoes_;
    Digita("caixa errada", kSenha);
    tela_->ConfirmaLogin();
    EXPECT_EQ(tela_->Visao().Mensagem,
              "Retaguarda fora do ar e o usuário digitado não está na base local: confira o nome ou faça o login "
              "quando a retaguarda voltar.");
    Digita("MARIA", "errada");
    tela_->ConfirmaLogin();
    EXPECT_EQ(tela_->Visao().Mensagem,
              "Retaguarda fora do ar e a senha não confere com a guardada nesta estação: digite a senha novamente.");
    EXPECT_FALSE(c_.estado.Operador.Logado());

    Digita("MARIA", kSenha);
    tela_->ConfirmaLogin();
    EXPECT_TRUE(c_.estado.Operador.Logado()) << tela_->Visao().Mensagem;
    EXPECT_EQ(sincronizacoes_, antes + 1);
    EXPECT_EQ(c_.nav.pagina, Pagina::Venda);
    EXPECT_EQ(tela_->Visao().Mensagem, "Abrindo página de venda...");
    // The operator's open till, found in the local database.
    EXPECT_EQ(c_.estado.Caixa.AberturaAtual.id_abertura, abertura);
}

// The record is on the disk before the on-line login goes on: a program
// killed (or a power cut) at any moment after it, with no exit write, lets
// the next start log in locally with the flags of that login. Only what the
// record is changes in the file; the password and the token stay out of it.
TEST_F(TelaLoginTest, RegistroDoLoginOnlineResisteAoFimSemFechamento) {
    c_.BaseCompleta();
    UsuarioNaBaseLocal();
    ASSERT_TRUE(WriteFileAtomic(ArquivoIni(), "; do técnico\n[ESTACAO]\nEmpresa=3\nNumPdv=7\n", 0600));
    std::string naSincronizacao;
    naSincronizacao_ = [&] { naSincronizacao = ReadFileText(ArquivoIni()).value_or(""); };
    Digita("MARIA", kSenha);
    tela_->ConfirmaLogin();
    ASSERT_EQ(c_.nav.pagina, Pagina::Venda) << tela_->Visao().Mensagem;
    // The simulated back office answers producao false, gaveta true and pinpad false.
    EXPECT_EQ(naSincronizacao,
              "; do técnico\n[ESTACAO]\nEmpresa=3\nNumPdv=7\n\n"
              "[OFFLINE]\nProducao=0\nGaveta=1\nPinpad=0\nResposta=OK\n");
    EXPECT_EQ(c_.cliente.OfflineResposta, "OK");
    EXPECT_TRUE(c_.cliente.OfflineGaveta);
    EXPECT_FALSE(c_.estado.Operador.Login.token.empty());
    EXPECT_EQ(naSincronizacao.find(c_.estado.Operador.Login.token), std::string::npos);
    EXPECT_EQ(naSincronizacao.find(MD5Hex(UpperCase(kSenha))), std::string::npos);

    // Killed: the memory is gone, nothing more was written. The next start
    // reads the file as it stands, with the back office out of reach.
    TRetaguarda novo;
    Configura(novo);
    DerrubaNuvem();
    c_.ctx.Retaguarda = &novo;
    c_.estado.DefineEstacao(novo.PontoVenda.get());
    c_.estado.Operador.Login = TRetagLogin{};
    LeRegistroLoginOnline(IniFile(ArquivoIni()), novo);
    venda_.chamadas.clear();
    tela_ = std::make_unique<TTelaLogin>(c_.ctx, venda_, [](TTelaLogin&) { return true; });
    tela_->HabilitaLogin(true);
    Digita("MARIA", kSenha);
    tela_->ConfirmaLogin();
    EXPECT_TRUE(c_.estado.Operador.Logado()) << tela_->Visao().Mensagem;
    EXPECT_TRUE(c_.estado.Operador.Login.gaveta);
    EXPECT_FALSE(c_.estado.Operador.Login.producao);
    EXPECT_EQ(venda_.chamadas[3], "MostraHomologacao(1)");
    // A local login writes nothing: the record stays the on-line one.
    EXPECT_EQ(ReadFileText(ArquivoIni()).value_or(""), naSincronizacao);
    c_.ctx.Retaguarda = &c_.cliente;
    c_.estado.DefineEstacao(c_.cliente.PontoVenda.get());
}

// A synchronisation that stops (its step's message shown), or one that
// breaks off with an error (a damaged local database), leaves the page as
// a cashier can use it: the message in red, the help line no longer
// "AGUARDE", the fields and the button offered; the login there runs it
// again.
TEST_F(TelaLoginTest, SincronizacaoQueFalhaDeixaOLoginPronto) {
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000005", 25);
    struct Caso {
        const char* nome;
        bool excecao;
        const char* mensagem;
    } casos[] = {
        {"stopped", false, "AGUARDE: Sincronizando..."},
        {"broken off", true,
         "A sincronização parou: Banco de dados local danificado (database disk image is malformed)"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        sincroniza_ = false;
        lanca_ = caso.excecao;
        c_.nav.eventos.clear();
        const int antes = sincronizacoes_;
        tela_->HabilitaLogin(true);
        Digita("MARIA", kSenha);
        tela_->ConfirmaLogin();
        EXPECT_EQ(sincronizacoes_, antes + 1);
        EXPECT_TRUE(c_.NoLog("InicializaPDV() falhou"));
        EXPECT_FALSE(tela_->Ocupado());
        EXPECT_FALSE(c_.estado.Ocupado.Sincronizacao);
        const TVisaoLogin& v = tela_->Visao();
        EXPECT_EQ(v.Mensagem, caso.mensagem);
        EXPECT_TRUE(v.MensagemVisivel && v.MensagemErro);
        EXPECT_TRUE(v.CredenciaisVisiveis);
        EXPECT_TRUE(v.OkHabilitado && v.OkPadrao);
        EXPECT_FALSE(v.ProgressoVisivel);
        EXPECT_EQ(v.Usuario, "MARIA");
        EXPECT_TRUE(v.Senha.empty());
        EXPECT_EQ(v.Foco, TVisaoLogin::TFoco::Senha);
        EXPECT_TRUE(venda_.chamadas.empty());
        const auto& e = c_.nav.eventos;
        const auto aguarde = std::find(e.begin(), e.end(), "ajuda AGUARDE");
        ASSERT_NE(aguarde, e.end());
        EXPECT_NE(std::find(aguarde, e.end(), "ajuda da página"), e.end()) << "the help line still says AGUARDE";
    }

    // The password typed again: a login, and the synchronisation once more.
    const int logins = Logins();
    sincroniza_ = true;
    lanca_ = false;
    Digita("MARIA", kSenha);
    tela_->ConfirmaLogin();
    EXPECT_EQ(Logins(), logins + 1);
    EXPECT_EQ(c_.nav.pagina, Pagina::Venda);
    EXPECT_FALSE(tela_->Visao().CredenciaisVisiveis);
}

// However a login ends, the status bar's progress bar is left empty, never
// full (fault: a fresh station's first login rebuilds the local database,
// and its last load, the scale codes of a store that has none, left a
// maximum of 0, which the window's bar draws as its busy indicator, full,
// and so it stayed; a load that ended full stayed full too). As at a
// station's start, the back office is pinged before the login page; the
// synchronisation stand-in then loads the scale codes through the real
// bulk load, as the rebuild does last.
TEST_F(TelaLoginTest, BarraDaJanelaVaziaAoFimDoLogin) {
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000008", 25);
    c_.BaseCompleta();
    UsuarioNaBaseLocal();
    TBarraProgresso barra;
    c_.ctx.Progresso = &barra;
    c_.nav.barra = &barra;
    SqlConnection recriada;
    recriada.SetPath(c_.pasta.Path() + "recriada.db3");
    recriada.Exec("CREATE TABLE pdv_plu_produto (plu_id integer, id_produto_fk integer, preco_cliente numeric)");
    int codigos = 0;
    bool cheia = false;  // the load left the bar full
    naSincronizacao_ = [&] {
        TRetagPlu plu;
        for (int i = 1; i <= codigos; ++i) {
            TRetagPluItem& item = plu.plu.Add();
            item.plu_id = 1;
            item.id_produto_fk = i;
            item.preco_cliente = Money::FromInt(2);
        }
        recriada.Exec("DELETE FROM pdv_plu_produto");
        ASSERT_TRUE(c_.dm.BatchLoadPLU(recriada, plu, c_.ctx.Progresso).ok());
        cheia = barra.Posicao() == barra.Maximo();
    };
    enum class Entrada { OnLine, ForaDoArSemRegistro };
    struct Caso {
        const char* nome;
        Entrada entrada;
        int codigos;  // scale codes loaded by the synchronisation
        bool sincroniza;
        bool cheia;
        int pagina;  // where the login leaves the window
    } casos[] = {
        {"no scale codes: a load of nothing", Entrada::OnLine, 0, true, false, Pagina::Venda},
        {"the scale codes' load ends full", Entrada::OnLine, 1000, true, true, Pagina::Venda},
        {"the synchronisation stops after that load", Entrada::OnLine, 1000, false, true, Pagina::Login},
        {"back office down, no on-line login yet: refused", Entrada::ForaDoArSemRegistro, 0, true, false,
         Pagina::Login},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(c_.cliente.WS_Ping_Get(&barra).ok());
        if (caso.entrada == Entrada::ForaDoArSemRegistro) {
            DerrubaNuvem();
            c_.cliente.OfflineResposta.clear();
        }
        codigos = caso.codigos;
        sincroniza_ = caso.sincroniza;
        cheia = false;
        c_.nav.pagina = Pagina::Login;
        tela_->HabilitaLogin(true);
        Digita("MARIA", kSenha);
        tela_->ConfirmaLogin();
        EXPECT_EQ(c_.nav.pagina, caso.pagina) << tela_->Visao().Mensagem;
        EXPECT_EQ(cheia, caso.cheia);
        EXPECT_GT(barra.Maximo(), 0) << "a maximum of 0 is drawn as the busy indicator: a full bar";
        EXPECT_TRUE(barra.Vazia()) << barra.Posicao() << " of " << barra.Maximo();
    }
    sincroniza_ = true;
    c_.ctx.Progresso = nullptr;
    c_.nav.barra = nullptr;
}

// Whatever the back office answered to the log-off, the page offers its
// fields and its button, with no step bar left over from the login's
// synchronisation; a cashier's login there opens a new session. A log-off
// the back office did not confirm keeps the operator logged in and says so
// and why; a session the back office had ended already has nothing left to
// end, and the log-off is done.
TEST_F(TelaLoginTest, DepoisDoLogoffOLoginSempreSeOferece) {
    AberturaNaNuvem("a1b2c3d4-0000-4000-8000-000000000006", 25);
    c_.BaseCompleta();
    enum class Logoff { Confirmado, SessaoEsquecida, LoginRecusado, ForaDoAr, Recusado };
    struct Caso {
        const char* nome;
        Logoff logoff;
        bool feito;
        const char* mensagem;  // its beginning; "" when none is shown
    } casos[] = {
        {"confirmed", Logoff::Confirmado, true, ""},
        {"session forgotten by the back office (401)", Logoff::SessaoEsquecida, true,
         TRetaguarda::kTextoSessaoJaEncerrada},
        {"login needed since a refused re-login", Logoff::LoginRecusado, true, TRetaguarda::kTextoSessaoJaEncerrada},
        {"back office out of reach", Logoff::ForaDoAr, false,
         "Logoff não confirmado pela retaguarda (OFFLINE: Sem conexão com a nuvem): o operador segue com login "
         "ativo. Faça login para voltar à venda ou feche o programa."},
        {"refused", Logoff::Recusado, false, "Logoff não confirmado pela retaguarda (Caixa aberto): o operador"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        tela_->HabilitaLogin(true);
        Digita("MARIA", kSenha);
        tela_->ConfirmaLogin();
        ASSERT_EQ(c_.nav.pagina, Pagina::Venda) << tela_->Visao().Mensagem;
        ASSERT_TRUE(tela_->Visao().ProgressoVisivel) << "the login's step bar, left on its page";
        const std::string token = c_.cliente.Token;

        switch (caso.logoff) {
            case Logoff::Confirmado:
                break;
            case Logoff::SessaoEsquecida:
                ReiniciaNuvem();
                break;
            case Logoff::LoginRecusado: {
                // The back office forgets the session and refuses the
                // station's own login (its password changed there): the
                // next upload asks for a login.
                ReiniciaNuvem();
                c_.cliente.SenhaMD5 = MD5Hex("SENHA ANTIGA");
                std::vector<std::string> resposta;
                ASSERT_EQ(c_.cliente.WS_Post("/eventos/", "a=1", resposta, c_.cliente.Token, 1),
                          Status::Refused(TRetaguarda::kTextoLoginNecessario));
                break;
            }
            case Logoff::ForaDoAr:
                ping_.Down("gateway.test");
                break;
            case Logoff::Recusado:
                nuvem_->SetFault({.pathPrefix = "/logoff/", .body = "{\"resp\":\"Caixa aberto\"}"});
                break;
        }
        nuvem_->ClearRequests();
        c_.nav.pagina = Pagina::Login;
        const Status resposta = c_.cliente.WS_Logoff_Post();
        ping_.Up("gateway.test");
        nuvem_->ClearFault();
        EXPECT_EQ(tela_->FimDoLogoff(resposta), caso.feito) << resposta;
        EXPECT_EQ(Logins(), 0) << "no login just to close a session";

        const TVisaoLogin& v = tela_->Visao();
        EXPECT_TRUE(v.CredenciaisVisiveis);
        EXPECT_TRUE(v.OkHabilitado && v.OkPadrao);
        EXPECT_FALSE(v.ProgressoVisivel);
        EXPECT_EQ(v.Foco, TVisaoLogin::TFoco::Usuario);
        EXPECT_EQ(c_.estado.Operador.Logado(), !caso.feito);
        EXPECT_EQ(c_.estado.Caixa.AberturaAtual.id_abertura.empty(), caso.feito);
        EXPECT_EQ(v.MensagemVisivel, *caso.mensagem != '\0');
        EXPECT_TRUE(StartsWith(v.Mensagem, caso.mensagem)) << v.Mensagem;
        EXPECT_EQ(v.MensagemErro, !caso.feito);

        // The login on the page opens a new session, also for an operator
        // still logged in.
        const int logins = Logins();
        Digita("MARIA", kSenha);
        tela_->ConfirmaLogin();
        EXPECT_EQ(Logins(), logins + 1);
        EXPECT_EQ(c_.nav.pagina, Pagina::Venda) << tela_->Visao().Mensagem;
        EXPECT_NE(c_.cliente.Token, token);
        EXPECT_FALSE(c_.cliente.LoginNecessario());
        const auto abertos = nuvem_->OpenTokens();
        EXPECT_NE(std::find(abertos.begin(), abertos.end(), c_.cliente.Token), abertos.end());
        c_.cliente.SenhaMD5 = MD5Hex(UpperCase(kSenha));
    }
}

}  // namespace
}  // namespace pdv::teste
