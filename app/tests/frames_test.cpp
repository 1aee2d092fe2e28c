// The login and settings frames show their behaviour's state and forward
// what is typed and clicked (offscreen widgets, through the main window).
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/tests/janelateste.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "checkout/rotuloajustado.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "testsupport/artifacts.h"

namespace pdv {
namespace {

TEST_F(JanelaTest, FrameDeLoginMostraEEncaminha) {
    auto& j = Janela();
    j.frameConfig()->TimerConfig->stop();
    j.Retaguarda()->PontoVenda->Empresa = 3;
    j.Retaguarda()->PontoVenda->NumPdv = 12;
    j.show();
    j.MostraPagina(Pagina::Login);
    j.TelaLogin().HabilitaLogin(true);
    TframeLogin& f = *j.frameLogin();
    EXPECT_EQ(f.lblLoginDados->text(), "Loja: 003   PDV: 012");
    EXPECT_TRUE(f.edtLoginUserid->isVisible() && f.edtLoginSenha->isVisible() && f.btnLoginOK->isVisible());
    EXPECT_TRUE(f.btnLoginOK->isDefault());
    EXPECT_EQ(f.edtLoginSenha->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.lblLoginErro->isVisible());

    // The user field takes upper case; OK without a password is refused.
    QTest::keyClicks(f.edtLoginUserid, "maria");
    EXPECT_EQ(f.edtLoginUserid->text(), "MARIA");
    QTest::mouseClick(f.btnLoginOK, Qt::LeftButton);
    EXPECT_EQ(f.lblLoginErro->text(), "Digite a senha");
    EXPECT_TRUE(f.lblLoginErro->isVisible());
    EXPECT_NE(f.lblLoginErro->styleSheet().indexOf("red"), -1);
    EXPECT_EQ(f.edtLoginUserid->text(), "MARIA");

    // Logged in already, the fields hidden (the login went through): OK
    // runs the synchronisation; a failure offers the fields and the button
    // again, with no step bar left, a success opens the sale page.
    j.Retaguarda()->PontoVenda->Logado = true;
    bool sincroniza = false;
    int vezes = 0;
    j.InicializaPDV = [&](TTelaLogin& tela) {
        ++vezes;
        EXPECT_FALSE(j.frameLogin()->btnLoginOK->isEnabled());
        tela.Passo();
        EXPECT_EQ(j.frameLogin()->ProgressBar1->value(), 1);
        EXPECT_TRUE(j.frameLogin()->ProgressBar1->isVisible());
        return sincroniza;
    };
    j.TelaLogin().HabilitaLogin(false);
    j.TelaLogin().ConfirmaLogin();
    EXPECT_EQ(vezes, 1);
    EXPECT_TRUE(f.edtLoginUserid->isVisible() && f.edtLoginSenha->isVisible());
    EXPECT_TRUE(f.btnLoginOK->isVisible() && f.btnLoginOK->isEnabled());
    EXPECT_FALSE(f.ProgressBar1->isVisible());
    EXPECT_NE(f.lblLoginErro->styleSheet().indexOf("red"), -1);
    EXPECT_EQ(j.Tela()->currentIndex(), Pagina::Login);
    sincroniza = true;
    j.TelaLogin().HabilitaLogin(false);
    j.TelaLogin().ConfirmaLogin();
    EXPECT_EQ(vezes, 2);
    EXPECT_EQ(j.Tela()->currentIndex(), Pagina::Venda);
    EXPECT_EQ(f.lblLoginErro->text(), QString::fromUtf8("Abrindo página de venda..."));
}

// The back office's causes are long: the login page's message line shows
// each one whole, in the lines it needs, never cut at the page's edge.
TEST_F(JanelaTest, MensagemDoLoginInteira) {
    auto& j = Janela();
    j.frameConfig()->TimerConfig->stop();
    j.show();
    j.MostraPagina(Pagina::Login);
    j.TelaLogin().HabilitaLogin(true);
    TframeLogin& f = *j.frameLogin();
    const char* textos[] = {
        TRetaguarda::kTextoLoginNecessario,
        TRetaguarda::kTextoSessaoJaEncerrada,
        "Logoff não confirmado pela retaguarda (Conexão recusada ou servidor inacessível. Confira a conexão de rede "
        "(internet) e tente de novo; se continuar, o servidor pode estar fora do ar): o operador segue com login "
        "ativo. Faça login para voltar à venda ou feche o programa.",
        "Resposta ilegível da retaguarda: ERRO JSON: [json.exception.parse_error.101] parse error at line 1, "
        "column 18: syntax error while parsing object - unexpected end of input; expected '}'",
        "Certificado do servidor recusado: emitido por autoridade não confiável. Confira o arquivo de autoridades "
        "(CA) nas configurações; se a rede passa por um filtro que troca certificados, chame o suporte",
    };
    int n = 0;
    for (const char* texto : textos) {
        j.TelaLogin().MostraMensagem(texto, true);
        QApplication::processEvents();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        f.grab().save(&buffer, "PNG");
        testing::WriteArtifact("login/mensagem-" + std::to_string(++n) + ".png",
                               std::string_view(png.data(), png.size()));
        auto* rotulo = qobject_cast<TRotuloAjustado*>(f.lblLoginErro);
        if (!rotulo) {
            ADD_FAILURE() << "the login message is a plain label: " << f.lblLoginErro->metaObject()->className();
            continue;
        }
        EXPECT_EQ(rotulo->TextoPintado().replace('\n', ' ').simplified(), QString::fromUtf8(texto).simplified());
        EXPECT_LE(f.lblLoginErro->geometry().right(), f.width());
    }
}

TEST_F(JanelaTest, FrameDeConfiguracaoMostraEEncaminha) {
    auto& j = Janela();
    j.frameConfig()->TimerConfig->stop();
    j.show();
    TframeConfig& f = *j.frameConfig();
    ASSERT_EQ(f.pagConfigIni->count(), 3);
    EXPECT_EQ(f.pagConfigIni->tabText(0), "Arquivo INI");
    EXPECT_EQ(f.pagConfigIni->tabText(1), QString::fromUtf8("Outras seções"));
    EXPECT_EQ(f.pagConfigIni->tabText(2), QString::fromUtf8("Contingência"));
    // The four sending limits sit in their captioned group.
    auto* limites = f.findChild<QGroupBox*>("gbxLimites");
    ASSERT_NE(limites, nullptr);
    EXPECT_EQ(limites->title(), "Limites de Envio");
    for (QLineEdit* e : {f.edtLimiteCupons, f.edtLimiteAberturas, f.edtLimiteRecargas, f.edtLimiteMotivos})
        EXPECT_EQ(e->parentWidget(), limites) << e->objectName().toStdString();
    EXPECT_NE(f.cbxPorta->findText("PDF"), -1);
    for (QPushButton* b : {f.btnPing, f.btnStatusSefaz, f.btnConsultarNFCe, f.btnImprimirINI})
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_TRUE(f.btnAtivarContingencia->isEnabled());
    EXPECT_FALSE(f.btnDesativarContingencia->isEnabled());
    EXPECT_EQ(f.lblContingencia->text(), "#");

    // Enter in the card field asks for the authorisation; the card field
    // takes digits only, and no local database knows the card.
    f.pagConfigIni->setCurrentIndex(2);
    QTest::keyClicks(f.edtAuthCodigo, "12a34");
    EXPECT_EQ(f.edtAuthCodigo->text(), "1234");
    QTest::keyClick(f.edtAuthCodigo, Qt::Key_Return);
    EXPECT_EQ(f.lblContingencia->text(), QString::fromUtf8("Supervisor inválido"));
    EXPECT_TRUE(f.edtAuthCodigo->text().isEmpty());
    EXPECT_FALSE(j.Retaguarda()->Contingencia);
    EXPECT_EQ(f.pagConfigIni->currentIndex(), 2);

    // Log lines of the screen reach the log box.
    j.TelaConfig().AdicionaLog("linha de teste");
    EXPECT_TRUE(f.Memo1->toPlainText().endsWith("linha de teste"));
}

}  // namespace
}  // namespace pdv
