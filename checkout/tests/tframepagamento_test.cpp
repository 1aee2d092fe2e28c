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

#include "checkout/rotuloajustado.h"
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

// A message label keeps its whole text readable: with word wrap, a text
// wider than the label takes the lines its height holds at the label's own
// font, then a smaller font; only a text that does not fit even so ends its
// last line with "…" (never cut at both ends, never a line left out).
TEST_F(FramePagamento, RotuloQueQuebraLinhasMostraOTextoInteiro) {
    TRotuloAjustado rotulo;
    QFont fonte = rotulo.font();
    fonte.setPointSize(11);
    rotulo.setFont(fonte);
    rotulo.setWordWrap(true);
    const QString recusa = "Leitura recusada na pesquisa de produtos: volte à venda (ESC) para incluir o item";
    const int linha = QFontMetrics(fonte).lineSpacing();
    const int largura = QFontMetrics(fonte).horizontalAdvance(recusa) * 4 / 5;  // two lines at its own font
    const struct {
        const char* nome;
        QString texto;
        int linhas;  // the label's height, in lines of its own font
        int quebras;  // lines painted
        bool fonteMenor, cortado;
    } casos[] = {
        {"curto", "Encontrados: 2", 2, 1, false, false},
        {"duas linhas", recusa, 2, 2, false, false},
        {"uma linha só", recusa, 1, 1, true, false},
        {"nem com a menor fonte", (recusa + " ").repeated(6), 1, 1, true, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        rotulo.setText(c.texto);
        rotulo.resize(largura, c.linhas * linha);
        const QString pintado = rotulo.TextoPintado();
        const QFont usada = rotulo.FontePintada();
        EXPECT_EQ(pintado.count('\n') + 1, c.quebras) << pintado.toStdString();
        EXPECT_EQ(usada.pointSize() < fonte.pointSize(), c.fonteMenor) << usada.pointSize();
        EXPECT_GE(usada.pointSize(), TRotuloAjustado::kMenorPonto);
        EXPECT_EQ(pintado.endsWith(QChar(0x2026)), c.cortado) << pintado.toStdString();
        if (!c.cortado) {
            EXPECT_EQ(QString(pintado).replace('\n', ' '), c.texto);
        } else {
            EXPECT_TRUE(c.texto.startsWith(pintado.chopped(1).trimmed())) << pintado.toStdString();
        }
        const QFontMetrics medida(usada);
        for (const QString& l : pintado.split('\n'))
            EXPECT_LE(medida.horizontalAdvance(l), rotulo.contentsRect().width()) << l.toStdString();
        EXPECT_LE(medida.lineSpacing() * c.quebras, rotulo.contentsRect().height());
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
