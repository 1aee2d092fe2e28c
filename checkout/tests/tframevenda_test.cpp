// The sale frame offscreen: what the operator types reaches the behaviour,
// and what the behaviour holds is what the frame shows.
#include "checkout/tframevenda.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/autorizacao.h"
#include "checkout/iautorizacao.h"
#include "checkout/rotuloajustado.h"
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
    // Every column shows what was rung up, the description the widest.
    const auto cabe = [this] {
        QTableWidget* g = frameVenda.stgLista;
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 1; c < 9; ++c)
                EXPECT_LE(g->fontMetrics().horizontalAdvance(g->item(r, c)->text()), g->columnWidth(c))
                    << r << "," << c << " " << g->item(r, c)->text().toStdString();
        EXPECT_GE(g->columnWidth(4), g->width() / 3);
        // ...and the whole row fits: no column is pushed past the edge.
        int soma = 0;
        for (int c = 0; c < 9; ++c)
            soma += g->isColumnHidden(c) ? 0 : g->columnWidth(c);
        EXPECT_LE(soma, g->viewport()->width());
    };
    cabe();
    // A layout that leaves every column at 100 px on a narrower panel, in a
    // style whose header keeps every column at least 40 px wide: the grid
    // follows the panel and the description still reads.
    frameVenda.stgLista->horizontalHeader()->setMinimumSectionSize(40);
    for (int c = 0; c < 9; ++c)
        frameVenda.stgLista->setColumnWidth(c, 100);
    frameVenda.panGrade->resize(600, 200);
    QApplication::processEvents();
    EXPECT_EQ(frameVenda.stgLista->width(), 600);
    cabe();

    QTest::keyClicks(frameVenda.edtVendaDigitado, "*2,5");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    EXPECT_EQ(frameVenda.lblVendaDigitado->text(), "2,50 x");

    servicos.retaguardaConhece = false;
    QTest::keyClicks(frameVenda.edtVendaDigitado, "77");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text(), "Produto 77 não localizado *");
    EXPECT_EQ(frameVenda.lblVendaMsgErro->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The failed code left the field, and its quantity went with it.
    EXPECT_TRUE(frameVenda.edtVendaDigitado->text().isEmpty());
    EXPECT_EQ(frameVenda.lblVendaDigitado->text(), "Cód.Produto:");
}

// A sale longer than the grid: the list follows the last item rung up, and
// in list mode the row chosen.
TEST_F(FrameVendaTeste, TheGridFollowsTheLastItemOfALongSale) {
    AberturaDeHoje();
    vendaFrame.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    QTableWidget* g = frameVenda.stgLista;
    const auto emVista = [g](int linha) {
        QApplication::processEvents();
        const QRect r = g->visualItemRect(g->item(linha, 1));
        return r.isValid() && g->viewport()->rect().contains(r);
    };
    // Sixty items on the behaviour's grid, as a long sale leaves it.
    for (int i = 0; i < 60; ++i) {
        TLinhaGrade linha;
        linha.fill("1");
        linha[0] = "*";
        linha[1] = std::to_string(i + 1);
        linha[4] = "ITEM " + std::to_string(i + 1);
        vendaFrame.Grade.push_back(linha);
    }
    frameVenda.Atualiza();
    ASSERT_EQ(g->rowCount(), 60);
    ASSERT_LT(g->viewport()->height(), 60 * g->rowHeight(0)) << "the sale must not fit the grid";
    EXPECT_EQ(vendaFrame.LinhaEmVista(), 59);
    EXPECT_TRUE(emVista(59)) << "the last item in view";
    EXPECT_FALSE(emVista(0));

    // List mode: the chosen row stays in view as the selection moves up.
    vendaFrame.ModoLista = true;
    vendaFrame.LinhaSelecionada = 2;
    frameVenda.Atualiza();
    EXPECT_EQ(vendaFrame.LinhaEmVista(), 2);
    EXPECT_TRUE(emVista(2));
    vendaFrame.ModoLista = false;
    frameVenda.Atualiza();
    EXPECT_TRUE(emVista(59)) << "back to the last item once list mode ends";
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
    // Each count field carries its note or coin, the operator's way.
    const char* const legendas[] = {"R$ 200",      "R$ 100",      "R$ 50",      "R$ 20",    "R$ 10",
                                    "R$ 5",        "R$ 2",        "R$ 1",       "1 real",   "50 centavos",
                                    "25 centavos", "10 centavos", "5 centavos", "1 centavo"};
    for (int i = 0; i < TContagemCaixa::kCampos; ++i) {
        const QWidget* campo = frameVenda.edtContagem[i];
        QLabel* legenda = nullptr;
        for (QLabel* l : frameVenda.panCash->findChildren<QLabel*>())
            if (l->buddy() == campo)
                legenda = l;
        ASSERT_NE(legenda, nullptr) << campo->objectName().toStdString();
        EXPECT_EQ(legenda->text().toStdString(), legendas[i]);
        EXPECT_TRUE(legenda->isVisible());
        // The caption sits right above its field and is not cut.
        EXPECT_EQ(legenda->geometry().bottom() + 1, campo->geometry().top());
        EXPECT_LE(legenda->fontMetrics().horizontalAdvance(legenda->text()), legenda->width());
    }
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

// The OK button follows the panel: after an operation that failed or threw
// with the panel open it is usable again (fault: it stayed grey until the
// panel was closed and asked for again), and the next click, the cause
// corrected, runs the operation.
TEST_F(FrameVendaTeste, TheAuthorisationButtonIsUsableAgainAfterAFailure) {
    AberturaDeHoje();
    UsuarioLocal(dm, 9, "SUPERVISORA", 5, "Chefe", 123456);
    cfg.listas.NivelUsuario = [this](std::int64_t id) { return dm.NivelUsuario(static_cast<std::int32_t>(id)); };
    cfg.permissoes.perm.Add() = TRetagTrans{1020, "Reimpressao", 5, 0};
    std::function<Status()> resultado;
    auth.Passos["REIMPRIMIR CUPOM"] = [&resultado] { return resultado(); };
    const auto confirma = [this](const char* numero) {
        frameVenda.edtAuthInfo->selectAll();
        QTest::keyClicks(frameVenda.edtAuthInfo, numero);
        QTest::keyClicks(frameVenda.edtAuthCodigo, "123456");
        QTest::keyClicks(frameVenda.edtAuthPass, "chefe");
        ASSERT_TRUE(frameVenda.btnAuth->isEnabled());
        QTest::mouseClick(frameVenda.btnAuth, Qt::LeftButton);
    };
    auth.SolicitaAutorizacao("Reimprimir Cupom");
    frameVenda.Atualiza();
    const struct {
        const char* nome;
        std::function<Status()> passo;
        const char* mensagem;
    } fins[] = {
        {"failed", [] { return Status::Refused("Cupom 7 não encontrado"); }, "Cupom 7 não encontrado"},
        {"thrown", []() -> Status { throw std::runtime_error("stoi"); },
         "Operação \"Reimprimir Cupom\" interrompida por uma falha inesperada (detalhes no log): confira o "
         "resultado antes de repeti-la"},
    };
    for (const auto& fim : fins) {
        SCOPED_TRACE(fim.nome);
        resultado = fim.passo;
        confirma("7");
        EXPECT_EQ(frameVenda.lblVendaMsgErro->text().toStdString(), fim.mensagem);
        EXPECT_TRUE(frameVenda.panAutorizacao->isVisible());
        EXPECT_TRUE(frameVenda.btnAuth->isEnabled());
        EXPECT_TRUE(frameVenda.edtAuthCodigo->text().isEmpty());
        EXPECT_TRUE(frameVenda.edtAuthPass->text().isEmpty());
        EXPECT_FALSE(frameVenda.edtVendaDigitado->isEnabled());
    }
    resultado = [] { return Status::Ok(); };
    confirma("3");
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text().toStdString(), "OK: REIMPRIMIR CUPOM");
    EXPECT_FALSE(frameVenda.panAutorizacao->isVisible());
    EXPECT_TRUE(frameVenda.edtVendaDigitado->isEnabled());
}

// A refused entry keeps its text selected: the next code typed replaces it
// (fault: "12*0" refused, then "3" typed rang up "12*03"); a code from the
// scanner takes a quantity typed before it and replaces anything else.
TEST_F(FrameVendaTeste, ARefusedEntryIsReplacedByTheNextCode) {
    AberturaDeHoje();
    vendaFrame.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    frameVenda.edtVendaDigitado->setFocus();
    QTest::keyClicks(frameVenda.edtVendaDigitado, "12*0");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text(), "Quantidade 0 recusada: informe uma quantidade maior que zero");
    EXPECT_EQ(frameVenda.edtVendaDigitado->text(), "12*0");
    EXPECT_EQ(frameVenda.edtVendaDigitado->selectedText(), "12*0");
    EXPECT_EQ(frameVenda.stgLista->rowCount(), 0);
    QTest::keyClicks(frameVenda.edtVendaDigitado, "13");
    QTest::keyClick(frameVenda.edtVendaDigitado, Qt::Key_Return);
    ASSERT_EQ(frameVenda.stgLista->rowCount(), 1) << frameVenda.lblVendaMsgErro->text().toStdString();
    EXPECT_EQ(frameVenda.stgLista->item(0, 3)->text(), "13");
    EXPECT_EQ(frameVenda.stgLista->item(0, 5)->text(), "1,00");

    // A quantity typed before a scan is the scan's; any other leftover that
    // is not selected (typed, or put by the search) may be the scan's own
    // first keys: the reading is refused in words, the field emptied for
    // the code read again.
    QTest::keyClicks(frameVenda.edtVendaDigitado, "5*");
    QTest::keyClicks(frameVenda.edtVendaDigitado, "12");  // the scan's keys
    frameVenda.ConfirmaLeitura("12");
    ASSERT_EQ(frameVenda.stgLista->rowCount(), 2) << frameVenda.lblVendaMsgErro->text().toStdString();
    EXPECT_EQ(frameVenda.stgLista->item(1, 3)->text(), "12");
    EXPECT_EQ(frameVenda.stgLista->item(1, 5)->text(), "5,00");
    EXPECT_TRUE(frameVenda.edtVendaDigitado->text().isEmpty());
    QTest::keyClicks(frameVenda.edtVendaDigitado, "77");
    QTest::keyClicks(frameVenda.edtVendaDigitado, "13");  // the scan's keys
    frameVenda.ConfirmaLeitura("13");
    EXPECT_EQ(frameVenda.stgLista->item(0, 5)->text(), "1,00");
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text(),
              "Leitura recusada: o código veio após o texto \"77\"; leia o código "
              "de novo");
    EXPECT_TRUE(frameVenda.edtVendaDigitado->text().isEmpty());
    QTest::keyClicks(frameVenda.edtVendaDigitado, "13");
    frameVenda.ConfirmaLeitura("13");
    ASSERT_EQ(frameVenda.stgLista->rowCount(), 2) << frameVenda.lblVendaMsgErro->text().toStdString();
    EXPECT_EQ(frameVenda.stgLista->item(0, 3)->text(), "13");  // added to its line
    EXPECT_EQ(frameVenda.stgLista->item(0, 5)->text(), "2,00");
    EXPECT_TRUE(frameVenda.edtVendaDigitado->text().isEmpty());
}

// A message longer than the line (a file the full disk did not take, why,
// and what to do) is shown whole: smaller, on two lines, never cut.
TEST_F(FrameVendaTeste, ALongMessageIsShownWhole) {
    AberturaDeHoje();
    vendaFrame.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    const std::string texto =
        "Não foi possível gravar o XML da NFC-e: Disco cheio: libere espaço no disco (apague arquivos antigos ou "
        "chame o suporte) e tente de novo";
    vendaFrame.MensagemErro(texto);
    QApplication::processEvents();
    EXPECT_EQ(frameVenda.lblVendaMsgErro->text().toStdString(), texto);
    auto* rotulo = qobject_cast<TRotuloAjustado*>(frameVenda.lblVendaMsgErro);
    ASSERT_NE(rotulo, nullptr) << frameVenda.lblVendaMsgErro->metaObject()->className();
    EXPECT_EQ(rotulo->TextoPintado().replace('\n', ' ').simplified(), QString::fromStdString(texto).simplified());
}

}  // namespace
}  // namespace pdv::teste
