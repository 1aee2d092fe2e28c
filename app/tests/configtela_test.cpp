/*
 * Checks how a layout read from a file is applied to the screens, and how the sale screen shows an
 * item. The fixture builds bare widgets with the names and sizes the layout code looks for and
 * hands them over through one structure of pointers. Fonts are loaded first, because placing the
 * controls of the sale, payment and search screens uses them. The last test covers the rules for
 * columns, fonts and colours as plain functions, without widgets.
 */
#include "app/tconfigtela.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "app/layouttela.h"
#include "backoffice/tretaguarda.h"
#include "store/tsqlcupom.h"

namespace pdv {
namespace {

// Makes a control that its parent owns and deletes. The object name matters most, since controls
// are looked up by it; the size counts where a position is worked out from it.
template <class W>
W* Novo(QWidget* pai, const char* nome, int x = 0, int y = 0, int l = 100, int a = 24) {
    auto* w = new W(pai);
    w->setObjectName(nome);
    w->setGeometry(x, y, l, a);
    return w;
}

// The role that colours a label's text; an edit's own text has the role Text, checked separately
// below.
QColor CorDoTexto(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

// The screens' controls as the frames name them, in a 1024 x 768 window,
// and the fixture layout of tests/dados.
class ConfigTelaTeste : public ::testing::Test {
protected:
    void SetUp() override {
        TRetaguarda r;
        // A layout that does not load ends the setup here, before the controls exist.
        ASSERT_TRUE(r.CarregaLayout(layout, PDV_SOURCE_DIR "/app/tests/dados/layout.conf").ok());
        janela.resize(1024, 768);
        // The structure only points at members of this fixture, which therefore have to live as
        // long as it is used.
        telas.Fontes = &fontes;
        telas.Janela = &janela;
        telas.AlturaBarraStatus = 20;
        telas.Venda = &venda;
        telas.Pagto = &pagto;
        telas.Pesquisa = &pesquisa;
        telas.Login = &login;

        // The layout moves this panel, while column widths and row height are set on the grid
        // inside it.
        auto* grade = Novo<QWidget>(&venda, "panGrade");
        stgLista = new QTableWidget(0, 9, grade);
        stgLista->setObjectName("stgLista");
        for (const char* nome : {"lblVendaUsuario", "lblVendaStatus", "lblVendaMsgErro", "lblVendaDescricao",
                                 "lblVendaQuantidade", "lblVendaPrecoUnit", "lblVendaValorTotal", "lblVendaTotalCupom",
                                 "lblVendaDescontoItem", "lblVendaDescontoSubtotal"})
            Novo<QLabel>(&venda, nome);
        edtVendaDigitado = Novo<QLineEdit>(&venda, "edtVendaDigitado");
        rotuloDigitado = Novo<QLabel>(&venda, "lblVendaDigitado");
        // The buddy link ties the caption to its edit, so the two can be placed together.
        rotuloDigitado->setBuddy(edtVendaDigitado);

        Novo<QLineEdit>(&pagto, "edtPagtoValor");
        Novo<QLabel>(&pagto, "lblPagtoFalta");
        Novo<QLabel>(&pagto, "lblPagtoMensagem");

        auto* resultado = Novo<QWidget>(&pesquisa, "panResultado");
        stgResultado = new QTableWidget(0, 4, resultado);
        stgResultado->setObjectName("stgResultado");
        Novo<QLabel>(&pesquisa, "lblPesqMensagem");
        // The two boxes have different heights, 22 and 26, so a position worked out from the wrong
        // one would show.
        Novo<QCheckBox>(&pesquisa, "chkInativo", 0, 0, 100, 22);
        Novo<QCheckBox>(&pesquisa, "chkEmbalagens", 0, 0, 100, 26);
        Novo<QPushButton>(&pesquisa, "btnVoltar");

        for (const char* nome : {"lblLoginDados", "lblLoginSenha", "lblLoginErro"})
            Novo<QLabel>(&login, nome);
        Novo<QLabel>(&login, "lblLoginUserid", 0, 0, 110, 24);
        Novo<QLineEdit>(&login, "edtLoginUserid", 0, 0, 200, 28);
        Novo<QLineEdit>(&login, "edtLoginSenha", 0, 0, 200, 28);
        Novo<QPushButton>(&login, "btnLoginOK");
        Novo<QProgressBar>(&login, "ProgressBar1");
    }
    template <class W>
    W* Em(QWidget& tela, const char* nome) {
        // Gives null when no control has that name and type.
        return tela.findChild<W*>(nome);
    }

    TRetagLayout layout;
    // Font number n of the layout is kept at index n - 1.
    std::array<QFont, 4> fontes;
    QWidget janela, venda, pagto, pesquisa, login;
    QTableWidget* stgLista = nullptr;
    QTableWidget* stgResultado = nullptr;
    QLineEdit* edtVendaDigitado = nullptr;
    QLabel* rotuloDigitado = nullptr;
    TTelasLayout telas;
};

// Loads the fonts twice before placing anything: the second layout has font 1 alone and leaves the
// others as the first one set them.
TEST_F(ConfigTelaTeste, FontsAndTheSaleScreen) {
    TConfigTela::CarregaFontes(telas, layout);
    EXPECT_EQ(fontes[0].family(), "DejaVu Sans");
    EXPECT_EQ(fontes[0].pointSize(), 12);
    EXPECT_TRUE(fontes[0].bold());  // "Bold Italic"
    EXPECT_FALSE(fontes[1].bold());  // "italic"
    EXPECT_TRUE(fontes[3].bold());
    EXPECT_EQ(fontes[3].pointSize(), 28);  // font id 7 is ignored

    TRetagLayout semNegrito;
    semNegrito.fontes.Add() = TRetagGuiFonte{1, "DejaVu Serif", 14, "regular"};
    TConfigTela::CarregaFontes(telas, semNegrito);
    EXPECT_TRUE(fontes[0].bold());  // bold is never removed
    EXPECT_EQ(fontes[0].family(), "DejaVu Serif");

    TConfigTela::Venda_PosicionaCampos(telas, layout);
    auto* status = Em<QLabel>(venda, "lblVendaStatus");  // font id 0: font 4
    EXPECT_EQ(status->font().family(), "DejaVu Sans Mono");
    // The control remembers the number of the font it was given.
    EXPECT_EQ(status->property("tag").toInt(), 4);
    EXPECT_EQ(status->pos(), QPoint(620, 10));
    // Equal minimum and maximum fix the width at 300.
    EXPECT_EQ(status->minimumWidth(), 300);
    EXPECT_EQ(status->maximumWidth(), 300);
    // The layout's colours have red in the lowest byte, so 255 is pure red.
    EXPECT_EQ(CorDoTexto(status), QColor(255, 0, 0));
    EXPECT_EQ(CorDoTexto(Em<QLabel>(venda, "lblVendaMsgErro")), QColor(0, 0, 255));  // 0xFF0000 is blue
    EXPECT_EQ(Em<QLabel>(venda, "lblVendaMsgErro")->font().family(), "DejaVu Serif");

    // The labelled edit: font id 9 is font 4; its caption takes the colour,
    // the edit's text is black.
    EXPECT_EQ(edtVendaDigitado->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(edtVendaDigitado->pos(), QPoint(10, 60));
    EXPECT_EQ(CorDoTexto(rotuloDigitado), QColor(0, 128, 0));
    EXPECT_EQ(edtVendaDigitado->palette().color(QPalette::Text), QColor(Qt::black));
    // The caption goes with the edit, right above it.
    EXPECT_EQ(rotuloDigitado->x(), 10);
    // QRect's bottom is the last row inside the rectangle, hence the 1 to reach the edit's top at
    // 60.
    EXPECT_EQ(rotuloDigitado->geometry().bottom() + 1, 60);

    // The grid: 80, 0 and 120 on nine columns.
    auto* grade = Em<QWidget>(venda, "panGrade");
    EXPECT_EQ(grade->pos(), QPoint(10, 120));
    EXPECT_EQ(grade->minimumHeight(), 300);
    // A column shows only with a width above 0: the second is hidden by its 0, and the fourth to
    // ninth because the list ends before them.
    EXPECT_FALSE(stgLista->isColumnHidden(0));
    EXPECT_EQ(stgLista->columnWidth(0), 80);
    EXPECT_TRUE(stgLista->isColumnHidden(1));
    EXPECT_FALSE(stgLista->isColumnHidden(2));
    EXPECT_EQ(stgLista->columnWidth(2), 120);
    for (int c = 3; c < 9; ++c)
        EXPECT_TRUE(stgLista->isColumnHidden(c)) << c;
    // The row height follows the grid's font, with 4 pixels to spare.
    EXPECT_EQ(stgLista->verticalHeader()->defaultSectionSize(), QFontMetrics(stgLista->font()).height() + 4);
}

TEST_F(ConfigTelaTeste, PaymentSearchAndLogin) {
    TConfigTela::CarregaFontes(telas, layout);
    TConfigTela::Pagto_PosicionaCampos(telas, layout);
    // Payment elements with 255 and 0, a search element with 65280 later in
    // the list: the message takes the last colour above 0.
    auto* mensagem = Em<QLabel>(pagto, "lblPagtoMensagem");
    // 65280 is 0x00FF00, green in either byte order.
    EXPECT_EQ(CorDoTexto(mensagem), QColor(0, 255, 0));
    const int h = QFontMetrics(fontes[1]).height();
    // Half a line from the left, and one and a half lines above the status bar, which takes 20 of
    // the 768 pixels.
    EXPECT_EQ(mensagem->pos(), QPoint(h / 2, 768 - 20 - (h + h / 2)));
    // The full width less half a line on both sides.
    EXPECT_EQ(mensagem->minimumWidth(), 1024 - h);
    EXPECT_EQ(mensagem->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(Em<QLineEdit>(pagto, "edtPagtoValor")->pos(), QPoint(300, 200));

    TConfigTela::Pesquisa_PosicionaCampos(telas, layout);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(stgResultado->isColumnHidden(c)) << c;  // an empty config_grid hides every column
    auto* inativo = Em<QCheckBox>(pesquisa, "chkInativo");
    auto* embalagens = Em<QCheckBox>(pesquisa, "chkEmbalagens");
    EXPECT_EQ(inativo->pos(), QPoint(720, 100));
    // A box is followed by a gap of its own height. With 22 and 26 pixels the second box comes at
    // 100 + 44 = 144 and the button at 144 + 52 = 196.
    EXPECT_EQ(embalagens->pos(), QPoint(720, 100 + 2 * inativo->height()));
    EXPECT_EQ(Em<QPushButton>(pesquisa, "btnVoltar")->geometry(),
              QRect(720, 100 + 2 * inativo->height() + 2 * embalagens->height(), 160, 40));

    TConfigTela::Login_PosicionaCampos(telas, QColor(10, 20, 30));
    // A row is the edit's height and a quarter more, 28 + 7 = 35. Six rows up from the bottom
    // gives 768 - 210 = 558; the controls use the first five, from 558 to 698.
    const int s = 28 + 28 / 4;
    const int b = 768 - 6 * s;
    EXPECT_EQ(Em<QLabel>(login, "lblLoginDados")->pos(), QPoint(20, b));
    EXPECT_EQ(Em<QLabel>(login, "lblLoginUserid")->pos(), QPoint(20, b + s));
    EXPECT_EQ(Em<QLabel>(login, "lblLoginSenha")->pos(), QPoint(20, b + 2 * s));
    EXPECT_EQ(Em<QLabel>(login, "lblLoginErro")->geometry(), QRect(20, b + 3 * s, 1024 - 2 * 20, s));
    // This colour comes from the caller, not from the layout.
    EXPECT_EQ(CorDoTexto(Em<QLabel>(login, "lblLoginErro")), QColor(10, 20, 30));
    EXPECT_EQ(Em<QProgressBar>(login, "ProgressBar1")->geometry().topLeft(), QPoint(20, b + 4 * s));
    EXPECT_EQ(Em<QProgressBar>(login, "ProgressBar1")->width(), 1024 / 3);
    // Left margin 20, the caption's width of 110 and a gap of 40 put the edits at 170; past their
    // 200 and another gap of 40, the button is at 410.
    EXPECT_EQ(Em<QLineEdit>(login, "edtLoginUserid")->pos(), QPoint(20 + 110 + 40, b + s));
    EXPECT_EQ(Em<QLineEdit>(login, "edtLoginSenha")->pos(), QPoint(20 + 110 + 40, b + 2 * s));
    EXPECT_EQ(Em<QPushButton>(login, "btnLoginOK")->pos(), QPoint(20 + 110 + 40 + 200 + 40, b + s));
}

// Quantity, price and discount come as arguments, the receipt's totals from the receipt.
TEST_F(ConfigTelaTeste, TheItemDisplay) {
    TConfigTela::CarregaFontes(telas, layout);
    TConfigTela::Venda_PosicionaCampos(telas, layout);
    TSQLCupom cupom;
    // Raw money has four decimals: 12345678 is 1234.5678, shown rounded as "1.234,57".
    cupom.valor_cupom = Money::FromRaw(12345678);
    cupom.desconto_itens = Money::FromRaw(5000);
    TRetagProduto produto;
    produto.prod_xprod = "ARROZ";
    TConfigTela::MostraItemVenda(telas, cupom, &produto, Money::FromInt(3), Money::FromRaw(25000),
                                 Money::FromRaw(5000));
    auto texto = [this](const char* nome) { return Em<QLabel>(venda, nome)->text().toStdString(); };
    EXPECT_EQ(texto("lblVendaQuantidade"), "3");
    EXPECT_EQ(texto("lblVendaPrecoUnit"), "2,50");
    // 3 times 2,50 is 7,50, less the discount of 0,50.
    EXPECT_EQ(texto("lblVendaValorTotal"), "7,00");
    EXPECT_EQ(texto("lblVendaDescontoItem"), "- 0,50");
    EXPECT_EQ(texto("lblVendaTotalCupom"), "1.234,57");
    EXPECT_EQ(texto("lblVendaDescontoSubtotal"), "- 0,50");
    // The larger size is used while the name fits its label.
    EXPECT_EQ(Em<QLabel>(venda, "lblVendaDescricao")->font().pointSize(), 18);

    produto.prod_xprod = std::string(120, 'W');  // does not fit in 400 pixels
    TConfigTela::MostraItemVenda(telas, cupom, &produto, Money::FromRaw(12500), Money::FromInt(1), Money());
    EXPECT_EQ(Em<QLabel>(venda, "lblVendaDescricao")->font().pointSize(), 12);
    // A whole quantity is shown without decimals, a broken one with four.
    EXPECT_EQ(texto("lblVendaQuantidade"), "1,2500");
    EXPECT_EQ(texto("lblVendaDescontoItem"), "");

    // Without a product the item's texts are cleared, so nothing of the previous item remains.
    TConfigTela::MostraItemVenda(telas, cupom, nullptr, Money(), Money(), Money());
    EXPECT_EQ(texto("lblVendaDescricao"), "");
    EXPECT_EQ(texto("lblVendaValorTotal"), "");

    TConfigTela::MostraPdvUsuario(telas, 7, "MARIA");
    // The till number is filled with zeros to three digits.
    EXPECT_EQ(texto("lblVendaUsuario"), "PDV:007  MARIA");
}

// The same rules as on the screens, with the borderline values spelled out.
TEST(LayoutTela, ColumnsFontsAndColoursAsData) {
    // -1 marks a column the list says nothing about, as opposed to a written 0; both end up
    // hidden.
    EXPECT_EQ(LargurasColunas("80,0,120", 4), (std::vector<int>{80, 0, 120, -1}));
    EXPECT_EQ(LargurasColunas("", 2), (std::vector<int>{-1, -1}));
    // An entry that is no number loses its own column only, and blanks around a number do not
    // matter.
    EXPECT_EQ(LargurasColunas("50,x, 30", 3), (std::vector<int>{50, -1, 30}));
    // Numbers outside the four fonts, here 0 and 9, fall back to font 4.
    EXPECT_EQ(FonteDoElemento(0), 4);
    EXPECT_EQ(FonteDoElemento(9), 4);
    EXPECT_EQ(FonteDoElemento(3), 3);
    EXPECT_TRUE(EstiloNegrito("Bold Italic"));
    EXPECT_FALSE(EstiloNegrito("italic"));
    // Swaps red and blue: the layout's 255 is red, which is 0xFF0000 once red is in the high byte.
    EXPECT_EQ(CorRGB(255), 0xFF0000u);
    EXPECT_EQ(CorRGB(65280), 0x00FF00u);
    TRetagLayout vazio;
    // With no element to give a colour, the message is white.
    EXPECT_EQ(CorMensagemPagto(vazio), 0xFFFFFFu);
    EXPECT_EQ(ControlesDoElemento(TTelaLayout::Venda, 7).size(), 0u);  // 2, 6 to 10 are ignored
    // One element can place several controls at once.
    EXPECT_EQ(ControlesDoElemento(TTelaLayout::Pesquisa, 44).size(), 3u);
    EXPECT_EQ(ControlesDoElemento(TTelaLayout::Venda, 24).size(), 0u);  // a payment element
}

}  // namespace
}  // namespace pdv
