// The login with the back office out of reach, through the program's own
// window against the simulators and settings of the run's set-up script,
// every step a key or a click as a cashier gives it:
//
// - a log-off the back office does not confirm (it is down), then the
//   cashier's login, which is a local one; a sale, issued and printed; the
//   back office back, and the sale at the back office after the next one,
//   in a session the local login opened;
// - a program killed (SIGKILL, no exit write) right after its on-line login
//   and its till opening; the next start, with the back office down, logs
//   in locally and sells, and the sale goes up once the back office is back;
// - a station that never logged in on line is told why it cannot, and what
//   to do, in a sentence the login page shows whole.
//
// The killed program is this test program run again on the same station
// (EstacaoTeste::ProgramaNaEstacao), so its window is the program's own too.
#include <string>

#include <gtest/gtest.h>

#include "app/tests/e2e/estacaoteste.h"
#include "backoffice/tretaguarda.h"
#include "platform/inifile.h"
#include "records/retag_cupom.h"

namespace pdv {
namespace {

using namespace e2e;

// What the killed program writes once it is logged in with its till open.
constexpr const char* kPronto = "programa-pronto";

class LoginLocalE2E : public EstacaoTeste {
protected:
    void SetUp() override {
        pastaFotos_ = "loginlocal_e2e/";
        EstacaoTeste::SetUp();
    }

    TframeLogin& Login() { return *J().frameLogin(); }
    std::string NaPagina() { return Login().lblLoginErro->text().toStdString(); }

    // The run's cashier with a password on the login page, the back office
    // down: the page's refusal (its beginning) shows.
    void RecusadoComSenha(const std::string& senha) {
        ASSERT_EQ(Foco(), Login().edtLoginUserid);
        DigitaEnter("caixa");
        ASSERT_TRUE(Espera([&] { return Foco() == Login().edtLoginSenha; }, 10000));
        DigitaEnter(senha);
        ASSERT_TRUE(Espera([&] { return NaPagina().rfind("Retaguarda fora do ar", 0) == 0; }, 30000)) << NaPagina();
    }
    // A sale of one scanned product paid in cash: issued on line by SEFAZ,
    // the back office down. Its number.
    std::string VendeComARetaguardaFora() {
        std::string num;
        [&] {
            Leitura("7891000000021");
            num = Coluna("SELECT max(num_cupom) FROM pdv_cupom_fiscal");
            TeclaFuncao("TOTAL");
            ASSERT_EQ(J().PaginaAtual(), Pagina::Pagto) << Mensagem();
            PagaOResto(TeclaDaForma("DINHEIRO"));
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + num), "V") << Mensagem();
            EXPECT_EQ(Chave(num).substr(34, 1), "1") << "authorised on line";
            EXPECT_EQ(Coluna("SELECT coalesce(enviado, 0) FROM pdv_cupom_fiscal WHERE num_cupom = " + num), "0");
        }();
        return num;
    }
    std::string Chave(const std::string& num) {
        return Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + num);
    }
    // The back office back: the next sale's uploads take the sale num up,
    // and the back office has it.
    void EnviadaNaVolta(const std::string& num) {
        IniciaRetaguarda();
        ASSERT_FALSE(HasFatalFailure());
        Leitura("7891000000021");
        TeclaFuncao("TOTAL");
        PagaOResto(TeclaDaForma("DINHEIRO"));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(Espera([&] {
            return Coluna("SELECT enviado FROM pdv_cupom_fiscal WHERE num_cupom = " + num) == "1";
        })) << CaudaLog();
        TRetagCupom cupom;
        EXPECT_TRUE(J().Retaguarda()->WS_Cupom_Get(nullptr, Chave(num), cupom).ok() && cupom.protocolo > 0)
            << CaudaLog();
    }
};

// The road: the till open, the back office stops; the log-off is
// not confirmed; the cashier's login is local (fault: "local Nenhum login
// online bem-sucedido foi registrado" and a till that could not sell); a
// wrong password there says why and what to do; the sale is issued and
// printed; the back office back, the next sale's uploads take it up.
TEST_F(LoginLocalE2E, LogoffNaoConfirmadoEntraLocalVendeEEnviaNaVolta) {
    std::string idAbertura;
    EntraEAbreCaixa(idAbertura);
    ASSERT_FALSE(HasFatalFailure());
    ParaRetaguarda();
    ASSERT_FALSE(HasFatalFailure());

    // ---- F9, "Sair (logoff)": not confirmed ----
    ClicaMenu({"mnuSair"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Login && Login().edtLoginUserid->isVisible(); }))
        << NaPagina();
    EXPECT_EQ(NaPagina().rfind("Logoff não confirmado pela retaguarda (", 0), 0u) << NaPagina();

    // ---- A wrong password, then the right one: a local login ----
    RecusadoComSenha("9999");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(NaPagina(),
              "Retaguarda fora do ar e a senha não confere com a guardada nesta estação: digite a senha novamente.");
    EXPECT_EQ(CorteAposLayout(Login().lblLoginErro), "");
    Foto("senha-errada-fora-do-ar");
    ASSERT_EQ(Foco(), Login().edtLoginSenha);
    DigitaEnter("1234");
    ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; })) << NaPagina() << "\n" << CaudaLog();
    EXPECT_EQ(Status(), "CAIXA LIVRE") << Mensagem();
    EXPECT_EQ(J().Estado().Caixa.AberturaAtual.id_abertura, idAbertura);
    EXPECT_NE(LogDoDia().find("Login local (Conexão recusada"), std::string::npos) << CaudaLog();

    // ---- A sale, then the back office back ----
    const std::string num = VendeComARetaguardaFora();
    ASSERT_FALSE(HasFatalFailure());
    EnviadaNaVolta(num);
    // It went up in a session the local login opened, never with the token
    // of the one the log-off was to end (fault: that token went until the
    // back office refused it).
    const std::string log = LogDoDia();
    EXPECT_NE(log.find("Sem sessão na retaguarda desde o login local: novo login do PDV"), std::string::npos)
        << CaudaLog();
    EXPECT_EQ(log.find("Sessão recusada pela retaguarda (401)"), std::string::npos) << CaudaLog();
}

// The program killed right after its on-line login and its till opening
// (no exit write); the next start finds the back office down: the login is
// local (fault: the record of the on-line login was written at exit only),
// the till sells, and once the back office is back the sale goes up (fault:
// with no session, every upload said "Sem conexão" until another login).
// Before, a station that never logged in on line is refused in words.
TEST_F(LoginLocalE2E, MortoSemFecharEntraLocalVendeEEnviaNaVolta) {
    if (NaEstacaoPronta()) {
        // ---- The program to kill: on line, the till open, then it waits ----
        std::string idAbertura;
        EntraEAbreCaixa(idAbertura);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WriteFileAtomic(Raiz() + kPronto, idAbertura, 0600));
        Espera([] { return false; }, 600000);  // killed long before
        FAIL() << "never killed";
    }

    // ---- A station that never logged in on line, the back office down ----
    ParaRetaguarda();
    ASSERT_FALSE(HasFatalFailure());
    AbreJanela();
    ASSERT_FALSE(HasFatalFailure());
    RecusadoComSenha("1234");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(NaPagina(),
              "Retaguarda fora do ar e nenhum login on-line foi feito nesta estação: o login só é possível quando a "
              "retaguarda voltar.");
    EXPECT_EQ(CorteAposLayout(Login().lblLoginErro), "");
    Foto("sem-login-online-fora-do-ar");
    FechaJanela();

    // ---- On line, the till opened, killed ----
    IniciaRetaguarda();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ProgramaNaEstacao(kPronto)) << Le(Raiz() + "programa.log");
    MataPrograma();
    ASSERT_FALSE(HasFatalFailure());
    // What the local login needs was on the disk before the till was opened.
    EXPECT_EQ(IniFile(config_ + "pdv.ini").ReadString("OFFLINE", "Resposta", ""), "OK");

    // ---- The next start, the back office down: a local login, a sale ----
    ParaRetaguarda();
    ASSERT_FALSE(HasFatalFailure());
    AbreJanela();
    ASSERT_FALSE(HasFatalFailure());
    EntraComoCaixa();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Status(), "CAIXA LIVRE") << Mensagem();
    EXPECT_EQ(J().Estado().Caixa.AberturaAtual.id_abertura, Le(Raiz() + kPronto));
    const std::string num = VendeComARetaguardaFora();
    ASSERT_FALSE(HasFatalFailure());
    EnviadaNaVolta(num);
}

}  // namespace
}  // namespace pdv
