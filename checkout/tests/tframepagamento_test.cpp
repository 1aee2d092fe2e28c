// The payment frame paints its behaviour's state and forwards the keys.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "checkout/tests/pagamentoteste.h"
#include "checkout/tframepagamento.h"

namespace pdv::testing {
namespace {

class FramePagamento : public PagamentoTeste {
protected:
    static void SetUpTestSuite() {
        PagamentoTeste::SetUpTestSuite();
        static int argc = 1;
        static char nome[] = "checkout_tests";
        static char* argv[] = {nome, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override {
        PagamentoTeste::SetUp();
        frame = std::make_unique<TframePagamento>();
        frame->Liga(pagamento.get());
        frame->show();
    }
    void TearDown() override {
        frame->Liga(nullptr);
        frame.reset();
        PagamentoTeste::TearDown();
    }
    std::unique_ptr<TframePagamento> frame;
};

TEST_F(FramePagamento, MostraAsFormasEEnterNaListaENoValorPaga) {
    Venda("100");
    ASSERT_EQ(frame->lbxSitefMenu->count(), 8);
    EXPECT_EQ(frame->lbxSitefMenu->item(0)->text().toStdString(), "1: Dinheiro");
    EXPECT_EQ(frame->lblPagtoFalta->text().toStdString(), "100,00");
    EXPECT_EQ(frame->lblPagtoMensagem->text().toStdString(), "CONSUMIDOR");

    frame->lbxSitefMenu->setCurrentRow(0);
    QTest::keyClick(frame->lbxSitefMenu, Qt::Key_Return);
    ASSERT_TRUE(frame->edtPagtoValor->isEnabled());
    EXPECT_EQ(frame->lblPagtoValor->text().toStdString(), "Dinheiro (1)");
    frame->edtPagtoValor->setText("250,00");
    QTest::keyClick(frame->edtPagtoValor, Qt::Key_Return);
    EXPECT_EQ(Pagamentos("valor_parcela"), "100\n");
    EXPECT_EQ(frame->lblValorTroco->text().toStdString(), "150,00");
    EXPECT_TRUE(frame->memEmissaoCupom->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->tmrGaveta->isActive());
}

// The cashier reads each number by its caption, sees no "#" for an empty
// TEF line and reads the status line on any background.
TEST_F(FramePagamento, TotaisComLegendaSemMarcadorELinhaDeStatusLegivel) {
    Venda("100");
    const QLabel* numeros[] = {frame->lblValorCupom, frame->lblPagtoTotal, frame->lblPagtoFalta, frame->lblValorTroco};
    const char* const legendas[] = {"Valor do cupom", "Total pago", "Falta pagar", "Troco"};
    // Wherever the layout puts a number, and in whatever colour, its caption
    // goes right above it in that colour.
    frame->lblPagtoFalta->move(300, 250);
    QPalette amarelo = frame->lblPagtoFalta->palette();
    amarelo.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0x00));
    frame->lblPagtoFalta->setPalette(amarelo);
    for (int i = 0; i < 4; ++i) {
        QLabel* legenda = nullptr;
        for (QLabel* l : frame->findChildren<QLabel*>())
            if (l->buddy() == numeros[i])
                legenda = l;
        ASSERT_NE(legenda, nullptr) << legendas[i];
        EXPECT_EQ(legenda->text().toStdString(), legendas[i]);
        EXPECT_TRUE(legenda->isVisible());
        EXPECT_EQ(legenda->x(), numeros[i]->x());
        EXPECT_EQ(legenda->geometry().bottom() + 1, numeros[i]->y()) << legendas[i];
        EXPECT_EQ(legenda->palette().color(QPalette::WindowText), numeros[i]->palette().color(QPalette::WindowText));
    }
    EXPECT_EQ(frame->lblPagtoFalta->text().toStdString(), "100,00");

    // The behaviour's "#" (no TEF message) paints as nothing.
    EXPECT_EQ(pagamento->Tela.lblSitefOperador, "#");
    EXPECT_EQ(frame->lblSitefOperador->text(), "");
    EXPECT_EQ(frame->lblSitefCliente->text(), "");
    // Nor the amount's "#" while the payments are worked out.
    pagamento->Tela.edtPagtoValor = "#";
    frame->Atualiza();
    EXPECT_EQ(frame->edtPagtoValor->text(), "");

    // The layout's white text gets a dark band; a dark text a light one.
    for (const QColor cor : {QColor(Qt::white), QColor(0x10, 0x10, 0x10)}) {
        QPalette pal = frame->lblPagtoMensagem->palette();
        pal.setColor(QPalette::WindowText, cor);
        frame->lblPagtoMensagem->setPalette(pal);
        pagamento->Tela.lblPagtoMensagem = "Forma de pagamento inválida!";
        frame->Atualiza();
        const QColor fundo = frame->lblPagtoMensagem->palette().color(QPalette::Window);
        EXPECT_TRUE(frame->lblPagtoMensagem->autoFillBackground());
        EXPECT_GT(std::abs(fundo.lightnessF() - cor.lightnessF()), 0.6) << cor.name().toStdString();
    }
}

TEST_F(FramePagamento, AbaDoPixMostraOQrDaCobranca) {
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(60000));
    Venda("100");
    Paga("6", "100,00");
    EXPECT_TRUE(frame->panChequeSitef->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->pagWizardConta->currentWidget()->objectName().toStdString(), "tabPix");
    pagamento->GerarPix();
    EXPECT_TRUE(frame->tmrPix->isActive());
    pagamento->TickPix();
    EXPECT_EQ(frame->lblStatusPIX->text().toStdString(), "ACTIVE");
    EXPECT_FALSE(frame->imgQRCodePix->pixmap().isNull());
}

}  // namespace
}  // namespace pdv::testing
