// The sale frame offscreen: what the operator types reaches the behaviour,
// and what the behaviour holds is what the frame shows.
#include "checkout/tframevenda.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/autorizacao.h"
#include "checkout/iautorizacao.h"
#include "checkout/tests/vendateste.h"

namespace pdv::teste {
namespace {

class FrameVendaTeste : public VendaTeste {
protected:
    // The program's tests share one application object; this program makes
    // its own for the frames' tests.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char nome[] = "checkout_tests";
            static char* argv[] = {nome, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);  // lives to the end of the program
        }
    }
    void SetUp() override {
        VendaTeste::SetUp();
        frame.resize(800, 500);
        frame.show();
        frameVenda.AoMostrarItem = [this](const TSQLCupom& c, const TRetagProduto* p, Money q, Money u, Money d) {
            visor.MostraItemVenda(c, p, q, u, d);
        };
        frameVenda.Conecta(&vendaFrame, &auth);
    }

    QWidget frame;
    TframeVenda& frameVenda = *new TframeVenda(&frame);
    TVendaTela vendaFrame{estado, dm, retaguarda, emitente, servicos, pagamento, frameVenda};
    ListasTeste cfg;
    TdtmPdv* dados = &dm;
    TAutorizacaoLocal supervisor{dados};
    TPainelAutorizacao auth{vendaFrame, supervisor, dm, cfg.listas, cfg.motivos};
};

TEST_F(FrameVendaTeste, TypedCodesFillTheGridAndTheStatus) {
    AberturaDeHoje();
    vendaFrame.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    EXPECT_EQ(frameVenda.lblVendaStatus->text(), "CAIXA LIVRE");

    QTest::keyClicks(frameVenda.edtVendaDigitado, "12*3");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    EXPECT_EQ(frameVenda.lblVendaStatus->text(), "EM VENDA");
    ASSERT_EQ(frameVenda.stgLista->rowCount(), 1);
    EXPECT_EQ(frameVenda.stgLista->item(0, 0)->text(), "*");
    EXPECT_EQ(frameVenda.stgLista->item(0, 5)->text(), "3,00");
    EXPECT_EQ(frameVenda.stgLista->item(0, 8)->text(), "7,50");
    EXPECT_EQ(frameVenda.stgLista->item(0, 0)->background().color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(frameVenda.stgLista->isColumnHidden(0));
    EXPECT_TRUE(frameVenda.edtVendaDigitado->text().isEmpty());

    QTest::keyClicks(frameVenda.edtVendaDigitado, "*2,5");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    EXPECT_EQ(frameVenda.lblVendaDigitado->text(), "2,50 x");

    servicos.retaguardaConhece = false;
    QTest::keyClicks(frameVenda.edtVendaDigitado, "77");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text(), "Produto 77 não localizado *");
    EXPECT_EQ(frameVenda.lblVendaMsgErro->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(FrameVendaTeste, TheAuthorisationPanelAndTheCashCount) {
    auth.SolicitaAutorizacao("Abertura");
    frameVenda.Atualiza();
    EXPECT_TRUE(frameVenda.panAutorizacao->isVisible());
    EXPECT_EQ(frameVenda.btnAuth->text(), "Abertura");
    EXPECT_EQ(frameVenda.lblAuthInfo->text(), "Dinheiro:");
    EXPECT_FALSE(frameVenda.panCash->isVisible());
    EXPECT_FALSE(frameVenda.edtVendaDigitado->isEnabled());
    QTest::mouseClick(frameVenda.btnAuthCancel, Qt::LeftButton);
    EXPECT_FALSE(frameVenda.panAutorizacao->isVisible());
    EXPECT_TRUE(frameVenda.edtVendaDigitado->isEnabled());

    auth.SolicitaAutorizacao("Fechamento");
    frameVenda.Atualiza();
    EXPECT_TRUE(frameVenda.panCash->isVisible());
    EXPECT_FALSE(frameVenda.btnAuth->isEnabled());
    EXPECT_FALSE(frameVenda.panGrade->isVisible());  // the count takes the grid's place
    QTest::mouseDClick(frameVenda.lblContagemMsg, Qt::LeftButton);
    EXPECT_EQ(frameVenda.edtContagem[0]->text(), "0");
    QTest::keyClicks(frameVenda.edtContagem[1], "2");  // "02": two notes of 100
    QTest::mouseClick(frameVenda.btnAuthNext, Qt::LeftButton);
    EXPECT_EQ(frameVenda.lblContagemMsg->text(), "Supervisor");
    EXPECT_TRUE(frameVenda.edtContagem[1]->text().isEmpty());
    QTest::mouseDClick(frameVenda.lblContagemMsg, Qt::LeftButton);
    QTest::mouseClick(frameVenda.btnAuthNext, Qt::LeftButton);
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text(), "Contagem com divergência");
    EXPECT_EQ(frameVenda.edtContagem[1]->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(frameVenda.edtContagem[0]->palette().color(QPalette::Base), QColor(Qt::white));
}

}  // namespace
}  // namespace pdv::teste
