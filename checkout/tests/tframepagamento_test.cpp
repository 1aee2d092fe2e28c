// The payment frame paints its behaviour's state and forwards the keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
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

// A scan refused on the payment page changes nothing there but its message
// line: the amount or code half typed, the line the cashier moved to, the
// method, the tab and the focus stay, and ENTER then takes what was typed
// (fault: the refusal repainted the page from what the behaviour had seen
// before the typing, and the amount being typed read 0,00). The window's
// scanner filter holds a scan's keys on this page and hands the refusal to
// TPagamento::RecusaLeitura.
TEST_F(FramePagamento, LeituraRecusadaNaoMudaNadaNaPagina) {
    const std::string recusa = "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item";
    // What the cashier sees of the page, its message line aside.
    const auto retrato = [&] {
        std::string texto = "forma: " + frame->lblPagtoValor->text().toStdString() +
                            "\naba: " + frame->pagWizardConta->currentWidget()->objectName().toStdString() +
                            (frame->panChequeSitef->isVisible() ? " (aberta)" : "") + "\nfoco: " +
                            (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                         : std::string("nenhum"));
        for (const QLineEdit* campo : frame->findChildren<QLineEdit*>())
            texto += "\n" + campo->objectName().toStdString() + " = \"" + campo->text().toStdString() + "\"" +
                     (campo->isEnabled() ? "" : " (desabilitado)");
        for (const QListWidget* lista : frame->findChildren<QListWidget*>())
            texto += "\n" + lista->objectName().toStdString() + ": linha " + std::to_string(lista->currentRow()) +
                     " de " + std::to_string(lista->count());
        return texto;
    };
    const auto teclas = [](const char* texto) { QTest::keyClicks(QApplication::focusWidget(), texto); };
    const auto tecla = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    // Cheques: the amount, the account and the plan of two cheques, whose
    // schedule the back office gives.
    const auto ateOsCheques = [&] {
        teclas("2");
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Down);  // the account with plans
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Down);  // two cheques
        tecla(Qt::Key_Return);
    };
    const struct {
        const char* nome;
        std::function<void()> ate;  // from the method list, by keys
        const char* foco;
        std::function<void()> depois;  // ENTER takes what was typed
    } casos[] = {
        {"a linha movida na lista de formas",
         [&] {
             tecla(Qt::Key_Down);
             tecla(Qt::Key_Down);
         },
         "lbxSitefMenu", [&] { EXPECT_EQ(frame->lblPagtoValor->text().toStdString(), "Crédito (3)") << Mensagem(); }},
        {"o valor pela metade",
         [&] {
             teclas("1");
             teclas("5,0");
         },
         "edtPagtoValor", [&] { EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela"), "1|5\n"); }},
        {"o valor digitado por cima do que falta",
         [&] {
             teclas("4");
             teclas("12,3");
         },
         "edtPagtoValor", [&] { EXPECT_EQ(frame->lblPosParcela->text().toStdString(), "R$ 12,30"); }},
        {"a bandeira movida na lista",
         [&] {
             teclas("4");
             tecla(Qt::Key_Return);
             tecla(Qt::Key_Down);
         },
         "lbxOpcoesPOS", [&] { EXPECT_EQ(QApplication::focusWidget(), frame->edtNumNSU); }},
        {"o NSU pela metade",
         [&] {
             teclas("4");
             tecla(Qt::Key_Return);
             tecla(Qt::Key_Return);
             teclas("12");
         },
         "edtNumNSU", [&] { EXPECT_EQ(Pagamentos("cod_tpag_fk, card_caut"), "4|12\n"); }},
        {"o código do vale sem ENTER",
         [&] {
             teclas("5");
             tecla(Qt::Key_Return);
             teclas("VALE20");
         },
         "edtCodigoVale", [&] { EXPECT_EQ(frame->lbxVouchers->count(), 1) << Mensagem(); }},
        {"o primeiro cheque pela metade",
         [&] {
             ateOsCheques();
             teclas("1234");
         },
         "edtPrimCheque", [&] { EXPECT_EQ(pagamento->Tela.stgDadosCheques.at(0)[1], "001234"); }},
        {"um valor de cheque sendo editado",
         [&] {
             ateOsCheques();
             teclas("123456");
             tecla(Qt::Key_Return);
             frame->btnCheqEditar->click();
             frame->stgDadosCheques->setCurrentCell(0, 2);
             frame->stgDadosCheques->editItem(frame->stgDadosCheques->item(0, 2));
             QApplication::focusWidget()->setObjectName("editorCheque");
             teclas("60,00");
         },
         "editorCheque", [&] { EXPECT_EQ(pagamento->Tela.stgDadosCheques.at(0)[2], "60,00") << Mensagem(); }},
    };
    estado.Operador.Login.pinpad = false;
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), 30000));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Venda("100", true);
        frame->lbxSitefMenu->setFocus();
        c.ate();
        ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.foco) << Mensagem();
        const std::string antes = retrato();
        pagamento->RecusaLeitura(recusa);
        EXPECT_EQ(frame->lblPagtoMensagem->text().toStdString(), recusa);
        EXPECT_EQ(retrato(), antes);
        tecla(Qt::Key_Return);
        QApplication::processEvents();  // a cell's editor commits queued
        c.depois();
    }
}

TEST_F(FramePagamento, AbaDoPixMostraOQrDaCobranca) {
    // Every state the panel shows in Portuguese, its first caption too
    // (fault: "STATUS").
    EXPECT_EQ(frame->lblStatusPIX->text().toStdString(), "SITUAÇÃO");
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(60000));
    Venda("100");
    Paga("6", "100,00");
    EXPECT_TRUE(frame->panChequeSitef->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->pagWizardConta->currentWidget()->objectName().toStdString(), "tabPix");
    pagamento->GerarPix();
    EXPECT_TRUE(frame->tmrPix->isActive());
    pagamento->TickPix();
    EXPECT_EQ(frame->lblStatusPIX->text().toStdString(), "Aguardando pagamento");
    EXPECT_FALSE(frame->imgQRCodePix->pixmap().isNull());
}

}  // namespace
}  // namespace pdv::testing
