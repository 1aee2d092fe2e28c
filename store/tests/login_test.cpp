// Local login and supervisor permissions.
#include <gtest/gtest.h>

#include "records/retag_login.h"
#include "platform/digest.h"
#include "platform/strutils.h"
#include "store/tests/esquema_caixa.h"
#include "store/tsessaopdv.h"
#include "store/tsqlabertura.h"

namespace pdv::teste {
namespace {

// Checks the password digest, the login made from local data and the supervisor permission,
// against users stored in pdv_usuario. A digest ties the hash sent by the login screen to the
// user's id, company and level, so a change in one of these makes the stored digest stop matching.
// SetUp stores three users of company 3 and fills a session that can log in as it stands; the
// refusal cases then change one thing in a copy of it. Messages written on the way are read from
// the shared log, which TearDown searches for password data.
const std::string kHash = MD5Hex("SEGREDO");  // what the login screen sends

TEST(DigestSenha, SomaDe32BitsSeguidaDoHash) {
    struct Caso {
        std::int32_t id, empresa, nivel;
        const char* sal;
    };
    // The text put before the hash is id x 1000 + company x 10 + level: 25000 + 30 + 50 = 25080.
    // For id 2147484 the sum 2147484080 passes 2147483647 and wraps to -2147483216. Stored digests
    // depend on this wrap, so a wider integer would lock out such users.
    const Caso casos[] = {
        {25, 3, 50, "25080"},
        {1, 0, 0, "1000"},
        {2147483, 1, 9, "2147483019"},
        {2147484, 3, 50, "-2147483216"},  // wraps past the 32-bit limit
        {-1, 0, 5, "-995"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TdtmPdv::DigestSenha(c.id, c.empresa, c.nivel, kHash), MD5Hex(c.sal + kHash)) << c.sal;
}

class Login : public CaixaTeste {
protected:
    void SetUp() override {
        CaixaTeste::SetUp();
        Usuario(25, "MARIA", 50, TdtmPdv::DigestSenha(25, 3, 50, kHash));
        Usuario(30, "O'BRIEN", 10, TdtmPdv::DigestSenha(30, 3, 10, kHash));
        // Stored before the level went from 20 to 40: its digest no longer matches.
        Usuario(31, "PROMOVIDO", 40, TdtmPdv::DigestSenha(31, 3, 20, kHash));
        sessao.Empresa = 3;
        sessao.Usuario = "MARIA";
        sessao.SenhaMD5 = kHash;
        // The Offline fields stand for what the last online login answered; with OfflineResposta
        // empty the local login is refused.
        sessao.OfflineResposta = "OK";
        sessao.OfflineProducao = true;
        sessao.OfflineGaveta = true;
        sessao.OfflinePinpad = false;
        // Opposite to OfflinePinpad, so a test can tell whether the login copied the session's
        // settings or left this object alone.
        login.pinpad = true;
    }
    void Usuario(int id, const char* nome, int nivel, const std::string& digest) {
        Exec(
            Format("INSERT INTO pdv_usuario (id_usuario, nome_usuario, id_nivel_fk, senha_md5) VALUES (%d, '%s', %d, "
                   "'%s')",
                   id, ReplaceAll(nome, "'", "''").c_str(), nivel, digest.c_str()));
    }
    void TearDown() override {
        // Neither the password hash nor any stored digest reaches the log.
        EXPECT_EQ(log.find(kHash), std::string::npos);
        for (int id : {25, 30, 31})
            EXPECT_EQ(log.find(Texto(Format("SELECT senha_md5 FROM pdv_usuario WHERE id_usuario = %d", id))),
                      std::string::npos);
        CaixaTeste::TearDown();
    }

    TSessaoPdv sessao;
    TRetagLogin login;
    TSQLAbertura atual;
};

TEST_F(Login, LoginLocalRecusas) {
    // prepara changes the one thing that should cause the refusal; nome only labels a failed
    // check.
    struct Caso {
        const char* nome;
        std::function<void(TSessaoPdv&)> prepara;
        Status esperado;
    };
    const Caso casos[] = {
        {"sem login online", [](TSessaoPdv& s) { s.OfflineResposta = ""; }, Status::Refused(TdtmPdv::kSemLoginOnline)},
        {"usuário desconhecido", [](TSessaoPdv& s) { s.Usuario = "JOAO"; },
         Status::Refused(TdtmPdv::kUsuarioDesconhecido)},
        {"senha errada", [](TSessaoPdv& s) { s.SenhaMD5 = MD5Hex("OUTRA"); },
         Status::Refused(TdtmPdv::kSenhaNaoConfere)},
        {"outra loja", [](TSessaoPdv& s) { s.Empresa = 4; }, Status::Refused(TdtmPdv::kSenhaNaoConfere)},
        {"nível mudou", [](TSessaoPdv& s) { s.Usuario = "PROMOVIDO"; }, Status::Refused(TdtmPdv::kSenhaNaoConfere)},
    };
    for (const auto& c : casos) {
        // Each case works on its own copy, so a change made by one does not reach the next.
        TSessaoPdv s = sessao;
        c.prepara(s);
        TRetagLogin l;
        l.pinpad = true;
        EXPECT_EQ(dm.LoginLocal(s, l, atual), c.esperado) << c.nome;
        EXPECT_FALSE(s.Logado) << c.nome;
        // The session's OfflinePinpad is false, so a value still true shows that a refused login
        // copied no settings.
        EXPECT_TRUE(l.pinpad) << c.nome;
    }
    // A password column that cannot be read: told in words, the engine's
    // own in the log, nothing raised to the login screen.
    Exec("ALTER TABLE pdv_usuario DROP COLUMN senha_md5");
    // Failure, not Refused: the user exists, but the database could not answer, and the caller can
    // tell the two apart.
    EXPECT_EQ(dm.LoginLocal(sessao, login, atual), Status::Failure(TdtmPdv::kBaseIlegivel));
    EXPECT_FALSE(sessao.Logado);
    EXPECT_NE(log.find("Login local: [PWD] "), std::string::npos) << log;
    EXPECT_NE(log.find("no such column"), std::string::npos) << log;
    Exec("DELETE FROM pdv_usuario");
    // The password column is still missing, yet the answer is the unknown user: the name is looked
    // up first, and the password is not needed when nobody is found.
    EXPECT_EQ(dm.LoginLocal(sessao, login, atual), Status::Refused(TdtmPdv::kUsuarioDesconhecido));
}

TEST_F(Login, LoginLocalComoNoUltimoLoginOnline) {
    Exec(
        "INSERT INTO pdv_abertura (id_abertura, data_abertura, id_usuario_fk, id_usu_abertura, dinheiro_inicial, "
        "fechada) VALUES ('{A}', '2024-03-05 08:00:00', 25, 9, 100, 0)");
    // Besides identifying the user, a successful login copies the three Offline settings into
    // login and loads the user's open till into atual.
    ASSERT_EQ(dm.LoginLocal(sessao, login, atual), Status::Ok());
    EXPECT_TRUE(sessao.Logado);
    EXPECT_EQ(sessao.IdUsuario, 25);
    EXPECT_EQ(sessao.Usuario, "MARIA");
    EXPECT_TRUE(login.producao);
    EXPECT_TRUE(login.gaveta);
    EXPECT_FALSE(login.pinpad);
    EXPECT_EQ(atual.id_abertura, "{A}");
    EXPECT_EQ(atual.data_abertura, "2024-03-05 08:00:00");

    // A name with a quote is looked up whole.
    TSessaoPdv outro = sessao;
    outro.Usuario = "O'BRIEN";
    // The copy was taken after MARIA logged in, so it starts out logged in, with her id; the login
    // must replace the id with 30.
    outro.Logado = false;
    ASSERT_EQ(dm.LoginLocal(outro, login, atual), Status::Ok());
    EXPECT_EQ(outro.IdUsuario, 30);
}

// Two openings left open (a database from before the index that forbids
// it): the login stands (the sale screen refuses the till later), and the
// reason reaches the log.
TEST_F(Login, LoginLocalComDuasAberturasRegistraOMotivo) {
    // With the index in place the second open row would be rejected by the database.
    Exec("DROP INDEX idx_abertura_abertura");
    for (const char* id : {"{A}", "{B}"})
        Exec(
            Format("INSERT INTO pdv_abertura (id_abertura, data_abertura, id_usuario_fk, id_usu_abertura, "
                   "dinheiro_inicial, fechada) VALUES ('%s', '2024-03-05 08:00:00', 25, 9, 100, 0)",
                   id));
    ASSERT_EQ(dm.LoginLocal(sessao, login, atual), Status::Ok());
    EXPECT_TRUE(sessao.Logado);
    EXPECT_NE(log.find("BuscaAberturaAtual(): Usuário possui 2 aberturas em aberto!"), std::string::npos) << log;
}

TEST_F(Login, TemPermissaoPara) {
    // nivel is the level the operation asks for, not the user's own, which comes from the
    // database.
    struct Caso {
        std::int32_t nivel, usuario, empresa;
        std::string senha;
        Status esperado;
    };
    const Caso casos[] = {
        {50, 25, 3, kHash, Status::Ok()},
        {10, 25, 3, kHash, Status::Ok()},
        {60, 25, 3, kHash, Status::Refused("Permissão negada (Nível 50)")},
        {999, 25, 3, kHash, Status::Refused("Permissão negada (Nível 50)")},
        {10, 25, 3, MD5Hex("segredo"), Status::Refused("Autorização incorreta")},
        {10, 25, 2, kHash, Status::Refused("Autorização incorreta")},
        {10, 99, 3, kHash, Status::Refused("Autorização incorreta")},
        {10, 31, 3, kHash, Status::Refused("Autorização incorreta")},
    };
    // User 25 has level 50, which is enough for 50 and for 10 but not for 60. A wrong hash,
    // another company, an unknown id and a digest made for an older level all get the same answer,
    // so the caller cannot tell which it was.
    for (const auto& c : casos)
        EXPECT_EQ(dm.TemPermissaoPara(c.nivel, c.usuario, c.empresa, c.senha), c.esperado)
            << c.nivel << " " << c.usuario << " " << c.empresa;
    EXPECT_NE(log.find("TemPermissaoPara(60,25)? (Nível Usuário=50)"), std::string::npos);
    // The log does tell an unknown user apart: its level is written as -1.
    EXPECT_NE(log.find("TemPermissaoPara(10,99)? (Nível Usuário=-1)"), std::string::npos);
    EXPECT_EQ(dm.NivelUsuario(25), 50);
    EXPECT_EQ(dm.IdUsuarioPorNome("O'BRIEN"), 30);
    // The whole text is compared as a name, quotes included, so it matches nobody and gives -1.
    EXPECT_EQ(dm.IdUsuarioPorNome("x' OR '1'='1"), -1);
}

}  // namespace
}  // namespace pdv::teste
