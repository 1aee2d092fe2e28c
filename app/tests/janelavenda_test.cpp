// The main window with its sale road built on a real data module: the
// frames reach their behaviour, the function keys drive the pages through
// it, the payment amount takes the money keys, and a login against the
// back-office simulator runs the synchronisation and lands on the sale page.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/ambientejanela.h"
#include "app/montagempdv.h"
#include "app/tconfigtela.h"
#include "app/tests/janelateste.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "backoffice/tretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/descontosvenda.h"
#include "checkout/menuvenda.h"
#include "checkout/pagamento.h"
#include "checkout/pesquisatela.h"
#include "checkout/tefclisitef.h"
#include "checkout/tefinicializa.h"
#include "checkout/tefpagamento.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "checkout/vendatela.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/sqlquery.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "store/tdtmpdv.h"
#include "sync/tests/sincfixture.h"
#include "sync/tsincronizacao.h"
#include "testsupport/artifacts.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/pingstub.h"

namespace pdv {
namespace {

// The store's keys: ESC back, DEL cancels an item, F3 search, F5 total.
constexpr const char* kTeclado = R"J({"teclado":[
 {"id_teclado_fk":1,"id_funcao_fk":"VOLTA","tecla_rotulo":"ESC","desc_funcao":"Voltar","tecla_mapeada":27,"exibir_ajuda":true},
 {"id_teclado_fk":1,"id_funcao_fk":"DELE","tecla_rotulo":"DEL","desc_funcao":"Excluir","tecla_mapeada":46,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"PESQ","tecla_rotulo":"F3","desc_funcao":"Pesquisar","tecla_mapeada":114,"exibir_ajuda":true},
 {"id_teclado_fk":1,"id_funcao_fk":"TOTAL","tecla_rotulo":"F5","desc_funcao":"Total","tecla_mapeada":116,"exibir_ajuda":true}],
 "formas":[{"tecla_atalho":"1","rotulo":"DINHEIRO","cod_tpag_fk":1,"max_parc":1}]})J";

class JanelaVendaTest : public JanelaTest {
protected:
    void TearDown() override {
        if (janela_)
            janela_->DefineDataModule(nullptr);
        dm_.conSQLite.Close();
        dm_.cnxDados.Close();
        JanelaTest::TearDown();
    }

    // The window shown on the data module, the start-up check held back.
    TfrmPdvPrinc& Mostra() {
        auto& j = Janela();
        j.frameConfig()->TimerConfig->stop();
        j.DefineDataModule(&dm_);
        j.show();
        j.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&j, 60000));
        return j;
    }
    // The sale road built on the data module, with the sale tables and the
    // key map of kTeclado.
    void PreparaVenda(TfrmPdvPrinc& j) {
        ASSERT_NE(j.Montagem(), nullptr) << "the sale road was not built on the data module";
        dm_.conSQLite.Exec(testing::DDLVendas());
        TRetagLayout& layout = j.Montagem()->Sincronizacao().Layout;
        ASSERT_TRUE(DecodeJson(kTeclado, layout).ok());
        ASSERT_EQ(j.ConfiguraTeclado(layout).code(), Outcome::Ok);
    }
    // Products of the catalogue: rows of (id, unit, description, price, active, multiple).
    void Produtos(const std::string& linhas) {
        dm_.conSQLite.Exec(
            "INSERT INTO pdv_mercadoria (id_produto, ucom, prod_xprod, vuncom, sku_ativo, mult) VALUES " + linhas);
    }
    // An open sale of that value, in the window's shared state.
    void AbreVenda(TfrmPdvPrinc& j, Money valor) {
        TDadosEstacao estacao;
        estacao.NumPdv = 3;
        estacao.DataMovimento = DateTime::Now().DatePart();
        TSQLCupom& cupom = j.Estado().Venda.Cupom;
        ASSERT_TRUE(dm_.AbreVenda(estacao, TRetagLogin{}, cupom, TRetagDadosPessoa{}, "{ABERTURA-1}", -1, 0).ok());
        cupom.valor_cupom = valor;
        j.Estado().Pagamento.NovaVenda();
        j.Estado().Caixa.AberturaAtual.id_abertura = "{ABERTURA-1}";
    }
    // A sale of that value open, F5 on the sale page brings its payment page.
    void AbrePagamento(TfrmPdvPrinc& j, Money valor) {
        AbreVenda(j, valor);
        j.MostraPagina(Pagina::Venda);
        j.frameVenda()->edtVendaDigitado->setFocus();
        Tecla(j, Qt::Key_F5);
        ASSERT_EQ(j.PaginaAtual(), Pagina::Pagto);
    }
    // The window as it is painted, to the artifacts.
    static void Foto(TfrmPdvPrinc& j, const std::string& nome) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        j.grab().save(&buffer, "PNG");
        testing::WriteArtifact(nome, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    }
    // A key as the operator presses it, on the control that has the focus.
    void Tecla(TfrmPdvPrinc& j, Qt::Key tecla) {
        QWidget* alvo = QApplication::focusWidget();
        QTest::keyClick(alvo ? alvo : static_cast<QWidget*>(&j), tecla);
    }
    // Keys to the window as the keyboard sends them, stamped passoMs apart
    // on the keys' own clock (0: at one moment); "\r" is ENTER.
    void Teclas(TfrmPdvPrinc& j, const std::string& texto, int passoMs) {
        for (const char c : texto) {
            const int tecla = c == '\r' ? static_cast<int>(Qt::Key_Return) : c;
            relogioTeclas_ += static_cast<quint64>(passoMs);
            for (const QEvent::Type tipo : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent evento(tipo, tecla, Qt::NoModifier, QString(QChar(c)));
                evento.setTimestamp(relogioTeclas_);
                QSpontaneKeyEvent::setSpontaneous(&evento);
                qApp->notify(j.windowHandle(), &evento);
            }
        }
    }
    // A code as the barcode scanner sends it: its keys and ENTER, passoMs
    // apart (a millisecond unless said).
    void Leitura(TfrmPdvPrinc& j, const std::string& codigo, int passoMs = 1) {
        relogioTeclas_ += 1000;
        Teclas(j, codigo + "\r", passoMs);
    }
    // Typing as a cashier types, each key on its way to its control (the
    // scanner's filter gives a held key back once the gap has passed).
    void Digita(TfrmPdvPrinc& j, const std::string& texto) {
        Teclas(j, texto, 150);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !j.LeitorCodigo().Retendo(); }, 10000));
    }
    quint64 relogioTeclas_ = 100000;

    TdtmPdv dm_;
};

TEST_F(JanelaVendaTest, TeclasEFramesChegamAoComportamento) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));

    // The sale page: ENTER in the entry field reaches the sale behaviour,
    // and the total key without a sale is refused there, on the frame.
    j.MostraPagina(Pagina::Venda);
    TframeVenda* venda = j.frameVenda();
    venda->edtVendaDigitado->setFocus();
    QTest::keyClicks(venda->edtVendaDigitado, "7");
    QTest::keyClick(venda->edtVendaDigitado, Qt::Key_Return);
    // Looked up and not found: the field is cleared for the next code.
    EXPECT_EQ(venda->lblVendaMsgErro->text().left(24), "Produto 7 não localizado");
    EXPECT_EQ(venda->edtVendaDigitado->text(), "");
    Tecla(j, Qt::Key_F5);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Venda);
    EXPECT_EQ(venda->lblVendaMsgErro->text(), "Cupom 0 com valor 0,00");

    // F3 opens the search page, ESC brings the sale page back.
    Tecla(j, Qt::Key_F3);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Pesquisa);
    Tecla(j, Qt::Key_Escape);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Venda);

    // A sale of 12,50: F5 brings the payment page with the layout's methods.
    AbreVenda(j, Money::FromRaw(125000));
    venda->edtVendaDigitado->setFocus();
    Tecla(j, Qt::Key_F5);
    ASSERT_EQ(j.PaginaAtual(), Pagina::Pagto);
    TframePagamento* pagto = j.framePagamento();
    ASSERT_EQ(pagto->lbxSitefMenu->count(), 1);
    EXPECT_EQ(pagto->lbxSitefMenu->item(0)->text(), "1: DINHEIRO");
    EXPECT_EQ(pagto->lblPagtoFalta->text(), "12,50");

    // ENTER on the method opens the amount; F11 fills what is left; the
    // digits shift in from the right.
    pagto->lbxSitefMenu->setFocus();
    QTest::keyClick(pagto->lbxSitefMenu, Qt::Key_Return);
    ASSERT_TRUE(pagto->edtPagtoValor->isEnabled());
    pagto->edtPagtoValor->setFocus();
    pagto->edtPagtoValor->clear();
    Tecla(j, Qt::Key_F11);
    EXPECT_EQ(pagto->edtPagtoValor->text(), "12,50");
    pagto->edtPagtoValor->clear();
    QTest::keyClicks(pagto->edtPagtoValor, "2x5,");
    EXPECT_EQ(pagto->edtPagtoValor->text(), "0,25");

    // ESC with the amount open goes back to the method list (the payment's
    // own ESC); ESC again, with nothing under way, returns to the sale.
    Tecla(j, Qt::Key_Escape);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Pagto);
    EXPECT_FALSE(pagto->edtPagtoValor->isEnabled());
    EXPECT_EQ(pagto->lblPagtoValor->text(), "SELECIONE");
    Tecla(j, Qt::Key_Escape);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Venda);
    EXPECT_TRUE(NoLog("ESC (Página de Pagamento)"));
    EXPECT_TRUE(NoLog("Retornando para página de Venda..."));

    // Taken down before the data module goes: the frames no longer reach it.
    j.DefineDataModule(nullptr);
    EXPECT_EQ(j.Montagem(), nullptr);
    QTest::keyClicks(venda->edtVendaDigitado, "9");
    QTest::keyClick(venda->edtVendaDigitado, Qt::Key_Return);
}

// The back key on the sale page, each state in turn, and the sale menu.
TEST_F(JanelaVendaTest, VoltaNaVendaEMenu) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));
    TMontagemPdv& m = *j.Montagem();
    j.MostraPagina(Pagina::Venda);
    TframeVenda* venda = j.frameVenda();
    venda->edtVendaDigitado->setFocus();

    // The supervisor panel open: ESC closes it.
    m.Autorizacao().Visivel = true;
    venda->Atualiza();
    ASSERT_TRUE(venda->panAutorizacao->isVisible());
    Tecla(j, Qt::Key_Escape);
    EXPECT_FALSE(venda->panAutorizacao->isVisible());
    EXPECT_EQ(venda->lblVendaMsgErro->text(), "Pressionou ESC");
    EXPECT_EQ(QApplication::focusWidget(), venda->edtVendaDigitado);  // the keys back on the entry field

    // Order-number mode: ESC returns to product codes; then it clears the field.
    m.Venda().DefineModoEntrada(4);
    venda->edtVendaDigitado->setFocus();
    Tecla(j, Qt::Key_Escape);
    EXPECT_EQ(m.Venda().Entrada.modo, 0);
    EXPECT_EQ(venda->lblVendaDigitado->text(), "Cód.Produto:");
    QTest::keyClicks(venda->edtVendaDigitado, "123");
    Tecla(j, Qt::Key_Escape);
    EXPECT_EQ(venda->edtVendaDigitado->text(), "");

    // List mode: DEL on the list opens the item-edit panel to cancel the
    // item; ESC closes it.
    m.Venda().Grade.push_back({"", "1", "UN", "12", "ARROZ 5KG", "1", "2,50", "", "2,50"});
    m.Venda().AlternarListaItens(true);
    venda->Atualiza();
    ASSERT_TRUE(venda->stgLista->isEnabled());
    venda->stgLista->setFocus();
    Tecla(j, Qt::Key_Delete);
    ASSERT_TRUE(venda->panEditItem->isVisible());
    EXPECT_EQ(venda->lblEditComando->text(), "CANCELAR");
    EXPECT_TRUE(venda->edtEditCartao->isEnabled());
    EXPECT_FALSE(venda->panDesconto->isEnabled());
    Tecla(j, Qt::Key_Escape);
    EXPECT_FALSE(venda->panEditItem->isVisible());
    // Back on the list, which keeps the keys; ESC there gives them to the
    // entry field.
    EXPECT_EQ(QApplication::focusWidget(), venda->stgLista);
    Tecla(j, Qt::Key_Escape);
    EXPECT_FALSE(m.Venda().ModoLista);
    EXPECT_EQ(QApplication::focusWidget(), venda->edtVendaDigitado);

    // The search page browsing its hits: ESC goes back to typing there.
    m.Pesquisa().Navegando = true;
    j.MostraPagina(Pagina::Pesquisa);
    j.framePesquisa()->edtPesqTexto->setFocus();
    Tecla(j, Qt::Key_Escape);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Pesquisa);
    EXPECT_FALSE(m.Pesquisa().Navegando);

    // The sale menu pops up with the items the till status allows; a
    // shortcut shows beside its item and a click reaches its behaviour.
    j.MostraPagina(Pagina::Venda);
    j.AbreMenuVenda();
    QMenu* menu = venda->popVenda;
    ASSERT_TRUE(menu->isVisible());
    auto* pesquisar = menu->findChild<QAction*>("mnuPesquisar");
    auto* gaveta = menu->findChild<QAction*>("mnuAbrirGaveta");
    ASSERT_NE(pesquisar, nullptr);
    ASSERT_NE(gaveta, nullptr);
    EXPECT_EQ(pesquisar->shortcut().toString(), "F3");
    EXPECT_FALSE(gaveta->isEnabled());  // only with the till free
    ASSERT_NE(menu->findChild<QMenu*>("mnuCancelar"), nullptr);
    EXPECT_NE(menu->findChild<QMenu*>("mnuCancelar")->findChild<QAction*>("mnuCancCupom"), nullptr);
    menu->hide();
    pesquisar->trigger();
    EXPECT_EQ(j.PaginaAtual(), Pagina::Pesquisa);

    // With the menu disabled (maintenance under way) its keys do nothing.
    j.MostraPagina(Pagina::Venda);
    m.Menu().HabilitaMenu(false);
    venda->edtVendaDigitado->setFocus();
    Tecla(j, Qt::Key_F3);
    EXPECT_EQ(j.PaginaAtual(), Pagina::Venda);
}

// A scan that reaches the sale page with no field of it focused (after a
// dialog, a page change) goes to the entry field; one the entry cannot take
// is refused in words. The information field of the supervisor's panel
// takes cash as every money field (digits, the last two the cents), and a
// sale number as typed.
TEST_F(JanelaVendaTest, LeituraSemFocoVaiParaAEntradaECamposDeValor) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));
    TMontagemPdv& m = *j.Montagem();
    Produtos("(12, 'UN', 'ARROZ 5KG', 2.5, 1, 1)");
    j.Estado().Caixa.AberturaAtual.id_abertura = "{ABERTURA-1}";
    j.Estado().Caixa.AberturaAtual.dthr_abert = DateTime::Now().DatePart();
    j.MostraPagina(Pagina::Venda);
    m.Venda().DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    TframeVenda* venda = j.frameVenda();

    if (QWidget* foco = QApplication::focusWidget())
        foco->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(&j, "12");
    QTest::keyClick(&j, Qt::Key_Return);
    ASSERT_EQ(venda->stgLista->rowCount(), 1) << venda->lblVendaMsgErro->text().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), venda->edtVendaDigitado);
    // A scan there: each key is the scanner's once, sent on to the entry
    // (fault: the first key counted again, "234567" read and not found).
    Produtos("(1234567, 'UN', 'FEIJAO 1KG', 6.25, 1, 1), (7654321, 'UN', 'OLEO 900ML', 7.99, 1, 1)");
    j.Retaguarda()->PontoVenda->Logado = true;  // a reading is the scanner's once a cashier is in
    venda->edtVendaDigitado->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    Leitura(j, "1234567");
    ASSERT_EQ(venda->stgLista->rowCount(), 2) << venda->lblVendaMsgErro->text().toStdString();
    EXPECT_TRUE(NoLog("Leitura: 1234567"));

    // A button of the page has the focus: its ENTER is its own, the digits
    // go to the entry; a scan is rung up.
    venda->btnAuthCancel->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "12");
    EXPECT_EQ(venda->edtVendaDigitado->text(), "12");
    venda->edtVendaDigitado->clear();
    venda->btnAuthCancel->setFocus();
    Leitura(j, "7654321");
    ASSERT_EQ(venda->stgLista->rowCount(), 3) << venda->lblVendaMsgErro->text().toStdString();
    EXPECT_TRUE(NoLog("Leitura: 7654321"));
    j.Retaguarda()->PontoVenda->Logado = false;

    // The entry held by the supervisor's panel: the key is refused in words.
    m.Autorizacao().SolicitaAutorizacao("Abertura");
    venda->Atualiza();
    ASSERT_TRUE(venda->panAutorizacao->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), venda->edtAuthInfo);
    QTest::keyClicks(venda->edtAuthInfo, "10000");
    EXPECT_EQ(venda->edtAuthInfo->text(), "100,00");
    venda->btnAuthCancel->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "7");
    EXPECT_EQ(venda->lblVendaMsgErro->text().toStdString(),
              "Leitura recusada: conclua ou cancele (ESC) a operação em andamento e leia o código de novo");
    EXPECT_EQ(venda->edtVendaDigitado->text(), "");
    m.Autorizacao().Cancela();
    m.Autorizacao().SolicitaAutorizacao("Reimprimir Cupom");
    venda->Atualiza();
    venda->edtAuthInfo->selectAll();
    QTest::keyClicks(venda->edtAuthInfo, "123");
    EXPECT_EQ(venda->edtAuthInfo->text(), "123");
}

// A scan refused on the payment page leaves the page as it was: the amount
// the cashier is typing (its digits shifted in by the money field), the
// method chosen and the focus (fault: the refusal repainted the page from
// its behaviour, which had not seen the typing, and the field read 0,00).
// Scans at the scanner's pace and with keys sharing one moment; ENTER then
// pays what was typed.
TEST_F(JanelaVendaTest, LeituraRecusadaNoPagamentoMantemOValorDigitado) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));
    j.Retaguarda()->PontoVenda->Logado = true;  // a reading is the scanner's once a cashier is in
    ASSERT_NO_FATAL_FAILURE(AbrePagamento(j, Money::FromInt(100)));
    TframePagamento* pagto = j.framePagamento();
    const std::string recusa = "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item";
    const struct {
        const char* digitado;
        const char* campo;
        int passoMs;  // the scan's keys apart (0: at one moment)
    } casos[] = {{"500", "5,00", 3}, {"500", "5,00", 0}, {"72", "0,72", 3}, {"73", "0,73", 0},
                 {"74", "0,74", 2},  {"75", "0,75", 1},  {"76", "0,76", 0}, {"1234", "12,34", 3}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.digitado) + " then a scan at " + std::to_string(c.passoMs) + " ms a key");
        pagto->lbxSitefMenu->setFocus();
        Digita(j, "1");
        ASSERT_EQ(QApplication::focusWidget(), pagto->edtPagtoValor);
        ASSERT_EQ(pagto->lblPagtoValor->text(), "DINHEIRO (1)");
        Digita(j, c.digitado);
        ASSERT_EQ(pagto->edtPagtoValor->text().toStdString(), c.campo);
        Leitura(j, "7891000000014", c.passoMs);
        EXPECT_EQ(pagto->lblPagtoMensagem->text().toStdString(), recusa);
        EXPECT_EQ(pagto->edtPagtoValor->text().toStdString(), c.campo);
        EXPECT_EQ(pagto->lblPagtoValor->text(), "DINHEIRO (1)");
        EXPECT_TRUE(pagto->edtPagtoValor->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), pagto->edtPagtoValor);
        // The typing goes on where it was.
        Digita(j, "9");
        const auto centavos = [](const std::string& texto) {
            return Money::ParseOr(texto, FormatSettings::Display(), Money()).raw() / (Money::kScale / 100);
        };
        EXPECT_EQ(centavos(pagto->edtPagtoValor->text().toStdString()), centavos(c.campo) * 10 + 9);
        Tecla(j, Qt::Key_Escape);  // back to the methods
        ASSERT_FALSE(pagto->edtPagtoValor->isEnabled());
    }
    // What was typed is what is paid.
    pagto->lbxSitefMenu->setFocus();
    Digita(j, "1");
    Digita(j, "1234");
    Leitura(j, "7891000000014", 0);
    ASSERT_EQ(pagto->edtPagtoValor->text(), "12,34");
    Tecla(j, Qt::Key_Return);
    SqlQuery pagos(dm_.conSQLite, "SELECT group_concat(valor_parcela) FROM pdv_cupom_pagto WHERE num_cupom_fk = " +
                                      std::to_string(j.Estado().Venda.Cupom.num_cupom));
    ASSERT_TRUE(pagos.Step());
    EXPECT_EQ(pagos.AsText(0), "12.34");
    EXPECT_EQ(pagto->lblPagtoFalta->text(), "87,66");
    j.Retaguarda()->PontoVenda->Logado = false;
}

// The till closing's count as the cashier works it: the fields clicked and
// typed in, "Próximo" clicked at once; the message names the first field
// left empty or unreadable (fault: with R$ 200 holding 3 it named R$ 200,
// the click acting before the key typed just before it). ENTER on the
// focused "Próximo" does what its click does (fault: it did nothing). Which
// field each count names is ContagemCaixa.OMotivoNomeiaOPrimeiroCampoAPreencher's.
TEST_F(JanelaVendaTest, FechamentoNomeiaOCampoAPreencher) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));
    TMontagemPdv& m = *j.Montagem();
    j.Retaguarda()->PontoVenda->Logado = true;  // the scanner's filter holds keys typed on the panel
    j.Estado().Caixa.AberturaAtual.id_abertura = "{ABERTURA-1}";
    j.Estado().Caixa.AberturaAtual.dthr_abert = DateTime::Now().DatePart();
    j.MostraPagina(Pagina::Venda);
    m.Autorizacao().SolicitaAutorizacao("Fechamento");
    TframeVenda* venda = j.frameVenda();
    venda->Atualiza();
    ASSERT_TRUE(venda->btnAuthNext->isVisible());
    QLineEdit* const r200 = venda->edtContagem[0];
    QLineEdit* const r100 = venda->edtContagem[1];
    ASSERT_EQ(r200->objectName(), "edtCedula200");
    ASSERT_EQ(r100->objectName(), "edtCedula100");
    const struct {
        const char* nome;
        std::vector<std::pair<QLineEdit*, std::string>> digitados;
        const char* mensagem;
        QLineEdit* foco;
        bool enter;  // "Próximo" focused and ENTER typed, not clicked
    } casos[] = {
        {"R$ 200 com 3", {{r200, "3"}}, "Informe a quantidade de R$ 100 (0 quando não houver)", r100, false},
        {"R$ 100 ilegível",
         {{r200, "3"}, {r100, "um"}},
         "Quantidade inválida de R$ 100: informe um número inteiro de 0 a 1000000",
         r100,
         false},
        {"R$ 200 com 3, ENTER", {{r200, "3"}}, "Informe a quantidade de R$ 100 (0 quando não houver)", r100, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QTest::mouseClick(venda->btnAuthClear, Qt::LeftButton);
        for (const auto& [campo, texto] : c.digitados) {
            QTest::mouseClick(campo, Qt::LeftButton);
            Teclas(j, texto, 150);
        }
        if (c.enter) {
            venda->btnAuthNext->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), venda->btnAuthNext);
            Teclas(j, "\r", 150);
        } else {
            QTest::mouseClick(venda->btnAuthNext, Qt::LeftButton);
        }
        EXPECT_EQ(venda->lblVendaMsgErro->text().toStdString(), c.mensagem);
        EXPECT_EQ(QApplication::focusWidget(), c.foco);
        for (const auto& [campo, texto] : c.digitados)
            EXPECT_EQ(campo->text().toStdString(), texto);
    }
    m.Autorizacao().Cancela();
    j.Retaguarda()->PontoVenda->Logado = false;
}

// A sale as the cashier rings it up in the window: the item cancelled from
// the list takes the big total down at once, and after the item panel and
// after a question dialog the keys are back on the entry field.
TEST_F(JanelaVendaTest, CancelamentoDeItemTotalEFocoNoCampo) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));
    TMontagemPdv& m = *j.Montagem();
    Produtos("(12, 'UN', 'ARROZ 5KG', 2.5, 1, 1), (13, 'UN', 'FEIJAO 1KG', 6.25, 1, 1)");
    // Supervisor 9 (level 5, enough to cancel an item), card 123456, password "chefe".
    m.Sincronizacao().Permissoes.perm.Add() = TRetagTrans{TDescontosVenda::kCancelaItem, "", 5, 0};
    const std::int32_t empresa = j.Retaguarda()->PontoVenda->Empresa;
    dm_.conSQLite.Exec(Format("INSERT INTO pdv_usuario VALUES (9, %d, 'SUPERVISORA', 5, '%s', '%s')", empresa,
                              TdtmPdv::DigestSenha(9, empresa, 5, MD5Hex("CHEFE")).c_str(), MD5Hex("123456").c_str()));
    j.Estado().Caixa.AberturaAtual.id_abertura = "{ABERTURA-1}";
    j.Estado().Caixa.AberturaAtual.dthr_abert = DateTime::Now().DatePart();
    j.MostraPagina(Pagina::Venda);
    m.Venda().DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    TframeVenda* venda = j.frameVenda();
    venda->edtVendaDigitado->setFocus();

    for (const char* entrada : {"12*2", "13"}) {
        QTest::keyClicks(QApplication::focusWidget(), entrada);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    ASSERT_EQ(venda->stgLista->rowCount(), 2) << venda->lblVendaMsgErro->text().toStdString();
    EXPECT_EQ(venda->lblVendaTotalCupom->text(), "11,25");

    // The list, the second item, DEL, the supervisor's card and password.
    m.Venda().AlternarListaItens(true);
    venda->Atualiza();
    const QRect celula = venda->stgLista->visualItemRect(venda->stgLista->item(1, 4));
    QTest::mouseClick(venda->stgLista->viewport(), Qt::LeftButton, {}, celula.center());
    ASSERT_EQ(m.Venda().LinhaSelecionada, 1);
    Tecla(j, Qt::Key_Delete);
    ASSERT_TRUE(venda->panEditItem->isVisible());
    venda->edtEditCartao->setFocus();
    QTest::keyClicks(venda->edtEditCartao, "123456");
    QTest::keyClick(venda->edtEditCartao, Qt::Key_Return);
    QTest::keyClicks(venda->edtEditSenha, "chefe");
    QTest::keyClick(venda->edtEditSenha, Qt::Key_Return);
    EXPECT_FALSE(venda->panEditItem->isVisible()) << venda->lblVendaMsgErro->text().toStdString();
    EXPECT_EQ(venda->stgLista->item(1, 0)->text(), "C");
    EXPECT_TRUE(venda->stgLista->selectedItems().isEmpty());  // out of list mode no row looks chosen
    EXPECT_EQ(venda->lblVendaTotalCupom->text(), "5,00");  // at once, not at the next action
    EXPECT_EQ(QApplication::focusWidget(), venda->edtVendaDigitado);

    // A question dialog answered with ENTER: the next keys reach the entry
    // field without a click.
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(j.AmbientePagamento().Pergunta("Cupom fiscal 1 foi emitido", "Você quer receber o cupom impresso?",
                                             {"Imprimir cupom", "Gerar PDF"}),
              0);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&j, 30000));
    ASSERT_EQ(QApplication::focusWidget(), venda->edtVendaDigitado);
    QTest::keyClicks(QApplication::focusWidget(), "13");
    EXPECT_EQ(venda->edtVendaDigitado->text(), "13");
    venda->edtVendaDigitado->clear();

    // The pages as the cashier sees them, for the artifacts: the sale with a
    // document waiting off line, the payment page, the cash count.
    dm_.conSQLite.Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, chave_acesso_fk, status, enviado) VALUES "
        "(90, '35240311222333000181650070000000909123456780', 'V', 0)");
    m.Venda().AtualizaContingencia();
    j.resize(1024, 768);
    QApplication::processEvents();
    EXPECT_TRUE(venda->lblVendaContingencia->isVisible());
    EXPECT_EQ(venda->lblVendaContingencia->text(), "CONTINGÊNCIA OFF-LINE: 1 cupom aguardando envio à SEFAZ");
    Foto(j, "janela/venda.png");
    // The back office's layout without elements: the payment message white.
    TConfigTela::CarregaFontes(j.TelasLayout(), m.Sincronizacao().Layout);
    TConfigTela::Venda_PosicionaCampos(j.TelasLayout(), m.Sincronizacao().Layout);
    TConfigTela::Pagto_PosicionaCampos(j.TelasLayout(), m.Sincronizacao().Layout);
    Tecla(j, Qt::Key_F5);
    ASSERT_EQ(j.PaginaAtual(), Pagina::Pagto);
    m.Pagamento().Tela.lblPagtoMensagem = "Forma de pagamento inválida!";
    j.framePagamento()->Atualiza();
    QApplication::processEvents();
    EXPECT_EQ(j.framePagamento()->lblPagtoMensagem->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_LT(j.framePagamento()->lblPagtoMensagem->palette().color(QPalette::Window).lightnessF(), 0.3);
    // The whole line on the page, not cut by the status bar.
    const QLabel* mensagem = j.framePagamento()->lblPagtoMensagem;
    EXPECT_LE(mensagem->geometry().bottom(), j.framePagamento()->height() - 1);
    EXPECT_GE(mensagem->height(), mensagem->fontMetrics().height());
    Foto(j, "janela/pagamento.png");
    Tecla(j, Qt::Key_Escape);
    Tecla(j, Qt::Key_Escape);
    ASSERT_EQ(j.PaginaAtual(), Pagina::Venda);
    m.Autorizacao().SolicitaAutorizacao("Fechamento");
    venda->Atualiza();
    QApplication::processEvents();
    Foto(j, "janela/contagem.png");
}

// A debit card on the payment page with the TEF library's stand-in in the
// configuration folder: the library's input shows on the wizard's TEF tab;
// ESC there interrupts the transaction, OK sends the typed text on.
TEST_F(JanelaVendaTest, DialogoTefNaTelaDePagamento) {
    const std::string pasta = tmp_.filePath("cfg/").toStdString();
    const std::string tef = tmp_.filePath("tef/").toStdString();
    ASSERT_TRUE(ForceDirectories(pasta) && ForceDirectories(tef));
    std::filesystem::copy_file(PDV_CLISITEF_LIB, pasta + TCliSiTef::NomeLib);
    std::filesystem::permissions(pasta + TCliSiTef::NomeLib, std::filesystem::perms::owner_all);
    struct LimpaAmbiente {
        ~LimpaAmbiente() {
            for (const char* v : {"PDV_CLISITEF_CHAMADAS", "PDV_CLISITEF_PENDENTES", "PDV_CLISITEF_CENARIO"})
                ::unsetenv(v);
        }
    } limpa;
    ::setenv("PDV_CLISITEF_CHAMADAS", (tef + "chamadas.txt").c_str(), 1);
    ::setenv("PDV_CLISITEF_PENDENTES", (tef + "pendentes.txt").c_str(), 1);
    const std::string cenario = tef + "cenario.txt";
    ::setenv("PDV_CLISITEF_CENARIO", cenario.c_str(), 1);
    // Two debit transactions: the first interrupted at the document number,
    // the second answered and approved.
    const std::string documento = "passo=10000|30|516|1|12|Numero do documento|123456\n";
    ASSERT_TRUE(WriteFileAtomic(cenario, "inicia=10000|2\n" + documento + "inicia=10000|2\n" + documento +
                                             "passo=10000|0|132|0|0|00002\n"
                                             "passo=10000|0|135|0|0|AUT123\n"
                                             "passo=0|0|0|0|0|\n"));

    auto& j = Mostra();
    ASSERT_NE(j.Montagem(), nullptr);
    TMontagemPdv& m = *j.Montagem();
    ASSERT_NE(m.Tef(), nullptr) << "the TEF client was not built with the library in the folder";
    dm_.conSQLite.Exec(testing::DDLVendas());
    TRetaguarda& r = *j.Retaguarda();
    r.PontoVenda->Empresa = 1;
    r.PontoVenda->NumPdv = 3;
    j.Estado().Operador.Login.pinpad = true;
    m.Sincronizacao().Emitente.pessoa.cpf_cnpj = 11222333000181;
    ASSERT_TRUE(m.InicializaTef()->InicializaTEF().ok());
    TRetagLayout& layout = m.Sincronizacao().Layout;
    ASSERT_TRUE(DecodeJson(kTeclado, layout).ok());
    layout.formas.Clear();
    TRetagConfigPagamento& debito = layout.formas.Add();
    debito.tecla_atalho = "4";
    debito.rotulo = "DEBITO";
    debito.cod_tpag_fk = 4;
    debito.max_parc = 1;
    ASSERT_EQ(j.ConfiguraTeclado(layout).code(), Outcome::Ok);

    ASSERT_NO_FATAL_FAILURE(AbrePagamento(j, Money::FromInt(100)));
    TframePagamento* pagto = j.framePagamento();
    const auto debitoDe = [&](const char* valor) {
        pagto->lbxSitefMenu->setFocus();
        QTest::keyClick(pagto->lbxSitefMenu, Qt::Key_Return);
        ASSERT_TRUE(pagto->edtPagtoValor->isEnabled());
        EXPECT_EQ(pagto->edtPagtoValor->text(), "100,00");  // what is left, typed over
        QTest::keyClicks(pagto->edtPagtoValor, valor);
        QTest::keyClick(pagto->edtPagtoValor, Qt::Key_Return);
    };

    // The library asks for the document number: the TEF tab with its input.
    debitoDe("4000");
    ASSERT_TRUE(pagto->panChequeSitef->isVisible());
    EXPECT_EQ(pagto->pagWizardConta->currentWidget()->objectName(), "tabSiTef");
    EXPECT_TRUE(pagto->edtSitefEntrada->isVisible());
    EXPECT_EQ(pagto->lblSitefEntrada->text(), QString::fromStdString(m.Tef()->DialogoAtual().rotulo));
    // ESC in the dialog interrupts the transaction: nothing stored.
    pagto->edtSitefEntrada->setFocus();
    Tecla(j, Qt::Key_Escape);
    EXPECT_FALSE(pagto->panChequeSitef->isVisible());
    EXPECT_EQ(j.PaginaAtual(), Pagina::Pagto);
    EXPECT_EQ(dm_.ConsultaInteiro("SELECT COUNT(*) FROM pdv_cupom_pagto", -1), 0);

    // Again, answered and approved: the payment of 40,00 is stored.
    ASSERT_TRUE(pagto->lbxSitefMenu->isEnabled()) << pagto->lblPagtoMensagem->text().toStdString();
    debitoDe("4000");
    ASSERT_TRUE(pagto->edtSitefEntrada->isVisible()) << pagto->lblPagtoMensagem->text().toStdString();
    pagto->edtSitefEntrada->clear();
    EXPECT_FALSE(pagto->btnSitefOK->isEnabled());  // at least one character
    QTest::keyClicks(pagto->edtSitefEntrada, "123456");
    ASSERT_TRUE(pagto->btnSitefOK->isEnabled());
    QTest::keyClick(pagto->edtSitefEntrada, Qt::Key_Return);
    EXPECT_EQ(dm_.ConsultaTexto("SELECT cod_tpag_fk || '|' || card_caut || '|' || printf('%.2f', valor_parcela) "
                                "FROM pdv_cupom_pagto",
                                "<nada>"),
              "4|AUT123|40.00");
    EXPECT_EQ(pagto->lblPagtoFalta->text(), "60,00");
}

// ESC during a card transaction asks first; "Continuar" is the default, so
// ENTER in the question keeps the transaction, and ESC closes it with no choice.
TEST(PerguntaComBotoes, EnterTomaContinuarEscNaoEscolhe) {
    QWidget pai;
    for (const auto& [tecla, esperado] :
         std::vector<std::pair<Qt::Key, int>>{{Qt::Key_Return, 1}, {Qt::Key_Escape, -1}}) {
        QTimer::singleShot(0, [tecla = tecla] {
            if (QWidget* w = QApplication::activeModalWidget())
                QTest::keyClick(w, tecla);
        });
        EXPECT_EQ(PerguntaComBotoes(&pai, "TEF em processamento", "Interromper esse pagamento?",
                                    {"Interromper", "Continuar"}),
                  esperado);
    }
}

// Where a dialog goes: inside the window (as far as the screen shows it),
// beside the area to keep in view where there is room, over it where there
// is none. The first case is a 500-pixel question beside the payment totals
// of a 1280-pixel window, with no room on either side.
TEST(LugarDoDialogo, DentroDaJanelaEDaTela) {
    const QRect tela(0, 0, 1280, 1024);
    const struct {
        const char* nome;
        QRect janela;
        QSize dialogo;
        QRect livre;
        QRect esperado;  // null: only inside the room
    } casos[] = {
        {"sem espaço ao lado", tela, {500, 160}, QRect(QPoint(400, 200), QPoint(972, 520)), QRect(390, 432, 500, 160)},
        {"à esquerda", tela, {500, 160}, QRect(QPoint(700, 200), QPoint(1200, 520)), QRect(193, 432, 500, 160)},
        {"à direita", tela, {500, 160}, QRect(QPoint(50, 200), QPoint(400, 520)), QRect(408, 432, 500, 160)},
        {"sem área livre", tela, {500, 160}, QRect(), QRect(390, 432, 500, 160)},
        {"janela fora da tela", QRect(-300, 100, 1280, 1024), {500, 160}, QRect(), QRect()},
        {"maior que a janela", QRect(0, 0, 640, 480), {900, 700}, QRect(), QRect(0, 0, 900, 700)},
    };
    for (const auto& c : casos) {
        const QRect lugar = LugarDoDialogo(c.dialogo, c.janela, tela, c.livre);
        EXPECT_EQ(lugar.size(), c.dialogo) << c.nome;
        if (!c.esperado.isNull()) {
            EXPECT_EQ(lugar, c.esperado) << c.nome;
        }
        const QRect area = c.janela & tela;
        if (c.dialogo.width() <= area.width() && c.dialogo.height() <= area.height()) {
            EXPECT_TRUE(area.contains(lugar)) << c.nome;
        } else {
            EXPECT_EQ(lugar.topLeft(), area.topLeft()) << c.nome;
        }
    }
}

// Every kind of dialog the window opens (a question with named buttons
// beside an area to keep in view, the help, a warning, a typed answer) opens
// inside the window with its buttons in view.
TEST_F(JanelaVendaTest, DialogosAbremDentroDaJanela) {
    auto& j = Mostra();
    ASSERT_NO_FATAL_FAILURE(PreparaVenda(j));
    const QRect janela(j.mapToGlobal(QPoint(0, 0)), j.size());
    ASSERT_GE(janela.width(), 600);
    // The totals' place on the payment page: a column at the window's right.
    const QRect totais(QPoint(janela.right() - 220, janela.top() + 80), janela.bottomRight() - QPoint(10, 80));
    int vistos = 0;
    const auto confere = [&](const std::string& nome, bool evitaTotais) {
        QTimer::singleShot(0, [&, nome, evitaTotais] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d) {
                ADD_FAILURE() << nome << ": no dialog";
                return;
            }
            ++vistos;
            EXPECT_TRUE(janela.contains(d->frameGeometry())) << nome;
            if (evitaTotais && totais.left() - janela.left() >= d->frameGeometry().width() + 8) {
                EXPECT_FALSE(d->frameGeometry().intersects(totais)) << nome;
            }
            const QList<QPushButton*> botoes = d->findChildren<QPushButton*>();
            for (const QPushButton* b : botoes)
                if (b->isVisible()) {
                    EXPECT_TRUE(janela.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                        << nome << ": " << b->text().toStdString();
                }
            // On a real display (Xvfb, no window manager) the screen as the
            // cashier sees it, among the artifacts.
            if (QGuiApplication::platformName() != "offscreen" && !testing::ArtifactsFolder().empty()) {
                QTest::qWait(300);
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                QGuiApplication::primaryScreen()->grabWindow(0).save(&buffer, "PNG");
                testing::WriteArtifact("dialogos/" + nome + ".png", png.toStdString());
            }
            QTest::keyClick(d, Qt::Key_Escape);
        });
    };
    // Each dialog opened in turn: the check above sees it, and no check is
    // left pending for the next one.
    const auto abre = [&](const std::string& nome, bool evitaTotais, const std::function<void()>& abreDialogo) {
        const int antes = vistos;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&j, 10000)) << nome;
        confere(nome, evitaTotais);
        abreDialogo();
        QApplication::processEvents();
        EXPECT_EQ(vistos, antes + 1) << nome;
    };
    abre("pergunta", true, [&] {
        EXPECT_EQ(
            PerguntaComBotoes(&j, "Impressão", "Venda emitida em contingência (off-line). Imprimir o cupom agora?",
                              {"Imprimir cupom", "Não imprimir"}, totais),
            -1);
    });
    abre("ajuda", false, [&] { Tecla(j, Qt::Key_F1); });
    abre("aviso", false, [&] { j.AvisaOperador("Impressora sem papel"); });
    abre("texto", false, [&] { QInputDialog::getText(j.frameConfig(), "Senha", "Senha do supervisor:"); });
}

// A login through the window against the back-office simulator: the
// synchronisation runs on the assembly and the sale page opens.
class LoginJanelaTest : public sim::WithSuitePki<JanelaVendaTest> {
protected:
    void SetUp() override {
        JanelaVendaTest::SetUp();
        // The back office refuses a station whose clock is far off: real time.
        DateTime::SetClockForTesting({});
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        const auto escreve = [this](const std::string& nome, const std::string& texto) {
            ASSERT_TRUE(WriteFileAtomic(dados_.File(nome), texto));
        };
        // A micro-entrepreneur: no certificate, no NFC-e or TEF set-up.
        escreve("emitente.json", R"({"id_empresa":1,"pessoa":{"id_pessoa":1,"cpf_cnpj":11222333000181,)"
                                 R"("xnome":"LOJA CENTRO LTDA"},"mei":true,"versao_nfe":4.0})");
        escreve("layout.json", kTeclado);
        escreve("classes.json", R"({"cfisc":[{"id_classe":1,"cst":0,"cfop":5102,"picms":18.0}]})");
        escreve("permissoes.json", R"({"perm":[{"cod_trans":1040,"id_nivel":3,"limite_desconto":0}]})");
        escreve("motivos.json", R"({"tipos":[],"motivos":[]})");
        escreve("bandeiras.json", R"({"bandeiras":[]})");
        escreve("bandsitef.json", R"({"bandsitef":[]})");
        escreve("planos.json", R"({"planos":[],"formas":[]})");
        escreve("comprovantes.json", R"({"comprovantes":[]})");
        escreve("comandos.json", R"({"pdv_ini":[],"enviar_xml":[]})");
        escreve("schema.json", EncodeJson(testing::Esquema(testing::LinhasSinc(), 5)));
        escreve("usuarios.json", R"({"usuarios":[]})");
        escreve("barcodes.json", R"({"barcodes":[]})");
        escreve("skus.json", R"({"skus":[]})");
        escreve("pricelookup.json", R"({"plu":[]})");
        IniciaNuvem({});
    }
    // The back-office simulator on the data folder; certificado: the A1 file
    // it hands out ("" for none).
    void IniciaNuvem(const std::string& certificado) {
        if (nuvem_)
            nuvem_->Stop();
        sim::BackofficeSimConfig config;
        config.v2Port = -1;
        config.dataDir = dados_.Path();
        config.generatedProducts = 3;
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        config.tenant = "LojaCentro";
        config.operators = {{7, "CAIXA", MD5Hex("1234")}};
        config.certificatePfx = certificado;
        config.certificatePassword = "senha A1";
        nuvem_ = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(nuvem_->Start()) << nuvem_->Error();
    }
    // The operator logs in through the window's login screen.
    TTelaLogin& Entra(TfrmPdvPrinc& j) {
        TRetaguarda& r = *j.Retaguarda();
        r.Servidor = "localhost";
        r.Porta = nuvem_->Port();
        r.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        r.ArquivoCA = pki_->CaCertFile();
        r.HostVerificacao = "gateway.test";
        r.TenantID = "LojaCentro";
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->NumPdv = 3;
        r.PontoVenda->UUID = "ESTACAO-3";
        j.MostraPagina(Pagina::Login);
        TTelaLogin& login = j.TelaLogin();
        login.HabilitaLogin(true);
        login.DefineUsuario("caixa");
        login.DefineSenha("1234");
        login.ConfirmaLogin();
        return login;
    }
    void TearDown() override {
        JanelaVendaTest::TearDown();
        if (nuvem_)
            nuvem_->Stop();
    }

    // A line of today's log holds the text (or of yesterday's, when midnight
    // fell while the test ran).
    bool NoLogDeHoje(const std::string& texto) const {
        for (const DateTime dia : {DateTime::Now(), DateTime::Now().AddDays(-1)}) {
            const std::string nome = Format("cfg/pdv%.2d.log", dia.DayOfMonth());
            if (Arquivo(QString::fromStdString(nome)).find(texto) != std::string::npos)
                return true;
        }
        return false;
    }

    testing::PingStub ping_;
    testing::TempFolder dados_{"janela-dados"};
    std::unique_ptr<sim::BackofficeSimulator> nuvem_;
};

TEST_F(LoginJanelaTest, LoginSincronizaEAbreAVenda) {
    auto& j = Mostra();
    ASSERT_NE(j.Montagem(), nullptr);
    TTelaLogin& login = Entra(j);

    EXPECT_FALSE(NoLogDeHoje("InicializaPDV() falhou")) << login.Visao().Mensagem;
    EXPECT_EQ(j.PaginaAtual(), Pagina::Venda) << login.Visao().Mensagem;
    EXPECT_TRUE(j.Estado().Operador.Logado());
    // The synchronisation's layout reached the key map and the sale screen.
    EXPECT_EQ(j.lblLinhaHelp()->text(), "F1: Ajuda     ESC: Voltar     F3: Pesquisar     F5: Total");
    EXPECT_EQ(j.frameVenda()->lblVendaUsuario->text(), "PDV:003  CAIXA");
}

// An issuer of NFC-e: the back office hands out the A1 certificate with its
// password scrambled, and the fiscal component is set up with it before the
// sale page opens.
TEST_F(LoginJanelaTest, LoginComCertificadoPreparaANFCe) {
    ASSERT_TRUE(WriteFileAtomic(dados_.File("emitente.json"),
                                R"({"id_empresa":1,"pessoa":{"id_pessoa":1,"cpf_cnpj":11222333000181,)"
                                R"("xnome":"LOJA CENTRO LTDA","uf":"SP"},"mei":false,"versao_nfe":4.0})"));
    const std::string pfx = pki_->MakeClientPkcs12("LOJA CENTRO LTDA:11222333000181", "senha A1");
    ASSERT_FALSE(pfx.empty());
    ASSERT_TRUE(WriteFileAtomic(dados_.File("a1.pfx"), pfx));
    IniciaNuvem(dados_.File("a1.pfx"));
    if (HasFatalFailure())
        return;
    auto& j = Mostra();
    TTelaLogin& login = Entra(j);

    EXPECT_EQ(j.PaginaAtual(), Pagina::Venda) << login.Visao().Mensagem;
    EXPECT_TRUE(NoLogDeHoje("Configuracoes.Geral.VersaoDF = ")) << login.Visao().Mensagem;
    EXPECT_FALSE(NoLogDeHoje("VIRi: ")) << login.Visao().Mensagem;
    EXPECT_TRUE(NoLogDeHoje("OK: SEM TEF")) << login.Visao().Mensagem;
}

// A damaged live database (overwritten, or cut short by a copy or a disk
// that stopped halfway): the login says so in Portuguese, with what to do,
// and leaves "AGUARDE": the page offers its fields and its button again and
// the window can be closed (fault: "InicializaSQLite(): database disk image
// is malformed", and a cut-short file left the page on "AGUARDE" for good).
TEST_F(LoginJanelaTest, BancoLocalDanificadoDizPorQueELiberaOLogin) {
    struct Caso {
        const char* nome;
        std::function<void(const std::string&)> estraga;
    } casos[] = {
        {"overwritten", [](const std::string& f) { ASSERT_TRUE(WriteFileAtomic(f, std::string(65536, 'z'))); }},
        {"cut short", [](const std::string& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2); }},
        {"cut to two pages", [](const std::string& f) { std::filesystem::resize_file(f, 8192); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A station that sold: its live database built by a login.
        {
            auto& j = Mostra();
            Entra(j);
            ASSERT_EQ(j.PaginaAtual(), Pagina::Venda) << j.TelaLogin().Visao().Mensagem;
            ASSERT_GT(dm_.ConsultaInteiro("SELECT count(*) FROM sqlite_master", -1), 10);
            bool fecha = false;
            j.Retaguarda()->PontoVenda->Logado = false;
            j.FormCloseQuery(fecha);
            ASSERT_TRUE(fecha);
        }
        const std::string arquivo = dm_.conSQLite.Path();
        janela_->DefineDataModule(nullptr);
        janela_.reset();
        dm_.conSQLite.Close();
        dm_.cnxDados.Close();
        caso.estraga(arquivo);

        auto& j = Mostra();
        testing::LogCapture log;  // in place of the window's log file
        TTelaLogin& login = Entra(j);
        const TVisaoLogin& v = login.Visao();
        EXPECT_EQ(j.PaginaAtual(), Pagina::Login);
        EXPECT_TRUE(v.MensagemVisivel && v.MensagemErro);
        // In Portuguese, what to do included; the engine's words in the log.
        EXPECT_NE(v.Mensagem.find("Banco de dados local danificado: "), std::string::npos) << v.Mensagem;
        EXPECT_EQ(v.Mensagem.find("database"), std::string::npos) << v.Mensagem;
        EXPECT_TRUE(std::regex_search(
            log.Text(), std::regex("SQLite [0-9]+: (file is not a database|database disk image is malformed)")))
            << log.Text();
        EXPECT_NE(v.Mensagem.find("chame o suporte"), std::string::npos) << v.Mensagem;
        EXPECT_EQ(v.Mensagem.find("InicializaSQLite"), std::string::npos) << v.Mensagem;
        EXPECT_NE(j.lblLinhaHelp()->text(), "AGUARDE");
        EXPECT_FALSE(login.Ocupado());
        EXPECT_FALSE(j.Estado().Ocupado.Sincronizacao);
        for (QWidget* w : std::initializer_list<QWidget*>{j.frameLogin()->edtLoginUserid, j.frameLogin()->edtLoginSenha,
                                                          j.frameLogin()->btnLoginOK})
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(j.frameLogin()->btnLoginOK->isEnabled());
        EXPECT_FALSE(j.frameLogin()->ProgressBar1->isVisible());
        // The window closes (nothing left "running"), once the operator says so.
        bool fecha = false;
        j.PerguntaLogoff = [](const QString&, const QString&) { return TRespostaLogoff::FecharPrograma; };
        j.FormCloseQuery(fecha);
        EXPECT_TRUE(fecha) << j.frameLogin()->lblLoginErro->text().toStdString();

        janela_->DefineDataModule(nullptr);
        janela_.reset();
        dm_.conSQLite.Close();
        dm_.cnxDados.Close();
        // The next case's station starts with no database, nor backups.
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(arquivo).parent_path()))
            if (f.path().filename().string().find(".db3") != std::string::npos)
                std::filesystem::remove(f.path());
    }
}

}  // namespace
}  // namespace pdv
