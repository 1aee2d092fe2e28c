/*
 * Places the controls of the screens and gives them their fonts and colours, finding each widget
 * by its object name. CarregaFontes has to run first, because the other methods read the shared
 * fonts it fills. For the sale, payment, search and registration screens, the layout's elements
 * pass through Aplica, which finds the controls of an element and hands each to the method for its
 * kind. The settings and login screens are placed from the window's size instead. A control that
 * is not found is skipped.
 */
#include "app/tconfigtela.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "platform/strutils.h"
#include "store/tsqlcupom.h"

namespace pdv {

namespace {

// Lets Qt handle what is waiting, so that changes show before the caller goes on; other event
// handlers may therefore run in the middle of the methods that call this.
void Eventos() { QCoreApplication::processEvents(); }

// Labels, edits and buttons take their text colour from different palette roles; setting all three
// makes this work for any of them.
void CorTexto(QWidget* w, const QColor& cor) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, cor);
    p.setColor(QPalette::Text, cor);
    p.setColor(QPalette::ButtonText, cor);
    w->setPalette(p);
}

QColor Cor(std::int32_t corFonte) { return QColor(QRgb(CorRGB(corFonte))); }

// The widget must match both the name and the class W, or the result is null, as it is for a null
// screen. The methods that apply a layout accept that null and do nothing.
template <class W>
W* Filho(QWidget* tela, const char* nome) {
    return tela ? tela->findChild<W*>(QString::fromLatin1(nome)) : nullptr;
}

// Font numbers count from 1 and the array from 0: font 3 is entry 2.
const QFont& Fonte(const TTelasLayout& telas, std::int32_t id) { return (*telas.Fontes)[FonteDoElemento(id) - 1]; }

}  // namespace

// A size of zero or less keeps the size the font had. Bold is only switched on here, so a style
// without it leaves a bold font bold.
void TConfigTela::ConfiguraFonte(QFont& fonte, const std::string& nome, int tamanho, const std::string& estilo) {
    fonte.setFamily(QString::fromStdString(nome));
    if (tamanho > 0)
        fonte.setPointSize(tamanho);
    if (EstiloNegrito(estilo))
        fonte.setBold(true);
}

void TConfigTela::CarregaFontes(TTelasLayout& telas, const TRetagLayout& layout) {
    // Fonts with a number outside 1 to 4 have no place in the array and are passed over; when a
    // number comes twice, the later one is applied over the earlier.
    for (const TRetagGuiFonte& f : layout.fontes)
        if (f.zkp_font_id >= 1 && f.zkp_font_id <= 4)
            ConfiguraFonte((*telas.Fontes)[f.zkp_font_id - 1], f.fonte_name, f.fonte_size, f.fonte_estilo);
    Eventos();
}

void TConfigTela::AplicaRotulo(QWidget* rotulo, const TRetagGuiLayout& e, const QFont& fonte) {
    if (!rotulo)
        return;
    // The element's number stays on the widget as the dynamic property "tag".
    rotulo->setProperty("tag", e.zkp_fieldid_fk);
    rotulo->setFont(fonte);
    CorTexto(rotulo, Cor(e.cor_fonte));
    rotulo->move(e.posicao_xis, e.posicao_yps);
    rotulo->setMinimumWidth(e.largura_xis);
    rotulo->setMaximumWidth(e.largura_xis);
    // Equal minimum and maximum fix the width; the height comes from the size hint, read after the
    // font is set so that it fits the new letters.
    rotulo->resize(e.largura_xis, rotulo->sizeHint().height());
}

void TConfigTela::AplicaCheckBox(QCheckBox* caixa, const TRetagGuiLayout& e, const QFont& fonte) {
    AplicaRotulo(caixa, e, fonte);
}

// The caption is the label whose buddy is this edit, looked for among all the labels under the
// edit's parent; null when there is none.
QLabel* TConfigTela::RotuloDoEdit(QLineEdit* edit) {
    if (!edit || !edit->parentWidget())
        return nullptr;
    for (QLabel* l : edit->parentWidget()->findChildren<QLabel*>())
        if (l->buddy() == edit)
            return l;
    return nullptr;
}

void TConfigTela::AplicaEdit(QLineEdit* edit, const TRetagGuiLayout& e, const QFont& fonte) {
    if (!edit)
        return;
    edit->setProperty("tag", e.zkp_fieldid_fk);
    if (QLabel* rotulo = RotuloDoEdit(edit)) {
        rotulo->setFont(fonte);
        CorTexto(rotulo, Cor(e.cor_fonte));
    }
    edit->setFont(fonte);
    // The element's colour goes to the caption only; the typed text stays black.
    CorTexto(edit, Qt::black);
    edit->move(e.posicao_xis, e.posicao_yps);
    edit->setMinimumWidth(e.largura_xis);
    edit->setMaximumWidth(e.largura_xis);
    edit->resize(e.largura_xis, edit->height());
    // The caption goes with its edit, right above it.
    if (QLabel* rotulo = RotuloDoEdit(edit)) {
        // A caption wider than its edit is not cut. Its size must be set before the move, which
        // uses the new height: an edit at 30 with a caption 18 high puts the caption at 12, and
        // one at 10 puts it at 0, not above the parent's edge.
        rotulo->resize(std::max(e.largura_xis, rotulo->sizeHint().width()), rotulo->sizeHint().height());
        rotulo->move(e.posicao_xis, std::max(0, e.posicao_yps - rotulo->height()));
    }
}

void TConfigTela::AplicaPainel(QWidget* painel, const TRetagGuiLayout& e, const QFont& fonte) {
    if (!painel)
        return;
    Eventos();
    painel->setProperty("tag", e.zkp_fieldid_fk);
    painel->setFont(fonte);
    painel->move(e.posicao_xis, e.posicao_yps);
    painel->setMinimumWidth(e.largura_xis);
    painel->setMaximumWidth(e.largura_xis);
    painel->setMinimumHeight(e.altura_yps);
    // The element's height is a lower limit: with 100 in the element, a panel 140 high stays at
    // 140 and one 80 high grows to 100.
    painel->resize(e.largura_xis, std::max(painel->height(), e.altura_yps));
    Eventos();
}

void TConfigTela::AplicaImagem(QLabel* imagem, const TRetagGuiLayout& e) {
    if (!imagem)
        return;
    imagem->setAlignment(Qt::AlignCenter);
    // The picture keeps its own size, centred in the label, instead of being stretched to the
    // element's area.
    imagem->setScaledContents(false);
    imagem->setProperty("tag", e.zkp_fieldid_fk);
    imagem->setGeometry(e.posicao_xis, e.posicao_yps, e.largura_xis, e.altura_yps);
    Eventos();
}

void TConfigTela::AplicaBotao(QPushButton* botao, const TRetagGuiLayout& e) {
    if (!botao)
        return;
    botao->setProperty("tag", e.zkp_fieldid_fk);
    botao->setGeometry(e.posicao_xis, e.posicao_yps, e.largura_xis, e.altura_yps);
    Eventos();
}

void TConfigTela::AplicaColunasGrade(QTableWidget* grade, const std::string& configGrid) {
    if (!grade)
        return;
    // The loop reads one width for each column of the grid, so the list must hold at least
    // columnCount() entries.
    const std::vector<int> larguras = LargurasColunas(configGrid, grade->columnCount());
    for (int c = 0; c < grade->columnCount(); ++c) {
        // A width of zero or less hides the column. A positive one must also show it again, as an
        // earlier layout may have hidden it.
        if (larguras[c] > 0) {
            grade->setColumnHidden(c, false);
            grade->setColumnWidth(c, larguras[c]);
        } else {
            grade->setColumnHidden(c, true);
        }
    }
    // Rows follow the grid's current font with 4 pixels to spare: a font 16 high gives rows of 20.
    grade->verticalHeader()->setDefaultSectionSize(QFontMetrics(grade->font()).height() + 4);
}

void TConfigTela::Aplica(TTelasLayout& telas, QWidget* tela, TTelaLayout qual, const TRetagGuiLayout& e) {
    const QFont& fonte = Fonte(telas, e.zkp_fontid_fk);
    // One element may stand for several controls, which then all get the same position, width and
    // font number; the kind also decides the widget class looked for.
    for (const TControleLayout& c : ControlesDoElemento(qual, e.zkp_fieldid_fk)) {
        switch (c.tipo) {
            case TTipoAplicacao::Rotulo:
                AplicaRotulo(Filho<QWidget>(tela, c.nome), e, fonte);
                break;
            case TTipoAplicacao::CheckBox:
                AplicaCheckBox(Filho<QCheckBox>(tela, c.nome), e, fonte);
                break;
            case TTipoAplicacao::Edit:
                AplicaEdit(Filho<QLineEdit>(tela, c.nome), e, fonte);
                break;
            case TTipoAplicacao::Painel:
                AplicaPainel(Filho<QWidget>(tela, c.nome), e, fonte);
                break;
            case TTipoAplicacao::Imagem:
                AplicaImagem(Filho<QLabel>(tela, c.nome), e);
                break;
            case TTipoAplicacao::Botao:
                AplicaBotao(Filho<QPushButton>(tela, c.nome), e);
                break;
        }
    }
    // The name is tested by its first character, not as a pointer: an empty text means that the
    // element has no grid.
    if (const char* grade = GradeDoElemento(qual, e.zkp_fieldid_fk); *grade) {
        AplicaColunasGrade(Filho<QTableWidget>(tela, grade), e.config_grid);
        Eventos();
    }
}

void TConfigTela::Venda_PosicionaCampos(TTelasLayout& telas, const TRetagLayout& layout) {
    for (const TRetagGuiLayout& e : layout.layout)
        Aplica(telas, telas.Venda, TTelaLayout::Venda, e);
    Eventos();
}

void TConfigTela::Pagto_PosicionaCampos(TTelasLayout& telas, const TRetagLayout& layout) {
    if (!telas.Pagto)
        return;
    // The screen's font (entry 1, font 2) is set before the elements: children without a font of
    // their own inherit it, and those placed below then get theirs.
    telas.Pagto->setFont((*telas.Fontes)[1]);
    auto* menu = Filho<QWidget>(telas.Pagto, "lbxSitefMenu");
    // Read before the elements are applied, since they may change the menu's font. The size is not
    // positive when there is no menu or its font is measured in pixels, and nothing is put back
    // then.
    const int tamanhoMenu = menu ? menu->font().pointSize() : 0;
    for (const TRetagGuiLayout& e : layout.layout)
        Aplica(telas, telas.Pagto, TTelaLayout::Pagto, e);
    if (menu && tamanhoMenu > 0) {  // the TEF menus keep their size
        QFont f = menu->font();
        f.setPointSize(tamanhoMenu);
        menu->setFont(f);
    }
    auto* mensagem = Filho<QLabel>(telas.Pagto, "lblPagtoMensagem");
    if (!mensagem || !telas.Janela)
        return;
    QFont fonte = (*telas.Fontes)[1];
    mensagem->setFont(fonte);
    const int h = QFontMetrics(fonte).height();
    // The message sits one and a half text heights above the status bar. With h 20, a window 600
    // high and a bar of 25, its top is 545; it starts at 10 and is at least the window's width
    // less 20, which leaves 10 on either side.
    mensagem->move(h / 2, telas.Janela->height() - telas.AlturaBarraStatus - (h + h / 2));
    CorTexto(mensagem, QColor(QRgb(CorMensagemPagto(layout))));
    mensagem->setMinimumWidth(telas.Janela->width() - h);
    mensagem->setAlignment(Qt::AlignCenter);
}

// The layout is not const because element 44 is changed on the way; whoever reads it afterwards
// finds the button's top there.
void TConfigTela::Pesquisa_PosicionaCampos(TTelasLayout& telas, TRetagLayout& layout) {
    if (!telas.Pesquisa)
        return;
    telas.Pesquisa->setFont((*telas.Fontes)[1]);
    for (TRetagGuiLayout& e : layout.layout) {
        if (e.zkp_fieldid_fk != 44) {
            Aplica(telas, telas.Pesquisa, TTelaLayout::Pesquisa, e);
            continue;
        }
        // The check boxes and the button are stacked from the element's top;
        // the moved top stays in the element.
        const QFont& fonte = Fonte(telas, e.zkp_fontid_fk);
        auto* inativo = Filho<QCheckBox>(telas.Pesquisa, "chkInativo");
        auto* embalagens = Filho<QCheckBox>(telas.Pesquisa, "chkEmbalagens");
        AplicaCheckBox(inativo, e, fonte);
        // The height is read after the box has been placed, when it already fits the new font.
        // With a top of 100 and boxes 20 high, the controls land at 100, 140 and 180; a missing
        // box takes no room.
        e.posicao_yps += 2 * (inativo ? inativo->height() : 0);
        AplicaCheckBox(embalagens, e, fonte);
        e.posicao_yps += 2 * (embalagens ? embalagens->height() : 0);
        AplicaBotao(Filho<QPushButton>(telas.Pesquisa, "btnVoltar"), e);
    }
}

void TConfigTela::Cadastro_PosicionaCampos(TTelasLayout& telas, const TRetagLayout& layout) {
    if (!telas.Cadastro)
        return;
    telas.Cadastro->setFont((*telas.Fontes)[1]);
    for (const TRetagGuiLayout& e : layout.layout)
        Aplica(telas, telas.Cadastro, TTelaLayout::Cadastro, e);
}

void TConfigTela::Config_PosicionaCampos(TTelasLayout& telas) {
    auto* painel = Filho<QWidget>(telas.Config, "panConfig");
    if (!painel || !telas.Janela)
        return;
    // The right edge falls on the middle of the window, and the space below equals the space
    // above. In a window of 1024 by 768, a panel at 10, 20 becomes 502 by 728.
    painel->resize(telas.Janela->width() / 2 - painel->x(), telas.Janela->height() - 2 * painel->y());
}

void TConfigTela::Login_PosicionaCampos(TTelasLayout& telas, const QColor& cor) {
    QWidget* login = telas.Login;
    auto* usuario = Filho<QLineEdit>(login, "edtLoginUserid");
    auto* rotuloUsuario = Filho<QLabel>(login, "lblLoginUserid");
    // The positions are worked out from the sizes of these two controls and the window, so without
    // any of them the screen is left as it is.
    if (!usuario || !rotuloUsuario || !telas.Janela)
        return;
    const TPosicoesLogin p = PosicoesLogin(telas.Janela->height(), telas.Janela->width(), usuario->height(),
                                           rotuloUsuario->width(), usuario->width());
    const std::pair<const char*, int> rotulos[] = {
        {"lblLoginDados", p.topoDados},
        {"lblLoginUserid", p.topoUsuario},
        {"lblLoginSenha", p.topoSenha},
        {"lblLoginErro", p.topoErro},
    };
    for (const auto& [nome, topo] : rotulos)
        if (auto* l = Filho<QLabel>(login, nome)) {
            l->move(p.rotuloEsquerda, topo);
            CorTexto(l, cor);
            // Only the vertical part of the alignment is replaced; the label keeps its left,
            // centre or right.
            l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        }
    // The message line runs across the window, down to the progress bar.
    if (auto* erro = Filho<QLabel>(login, "lblLoginErro"))
        erro->resize(telas.Janela->width() - 2 * p.rotuloEsquerda, p.barraTopo - p.topoErro);
    // The bar gets its place although it is hidden at once, so it is already right when it is
    // shown.
    if (auto* barra = Filho<QProgressBar>(login, "ProgressBar1")) {
        barra->setGeometry(p.rotuloEsquerda, p.barraTopo, p.barraLargura, barra->height());
        barra->hide();
    }
    usuario->move(p.editEsquerda, p.editUsuarioTopo);
    if (auto* senha = Filho<QLineEdit>(login, "edtLoginSenha"))
        senha->move(p.editEsquerda, p.editSenhaTopo);
    for (QLineEdit* e : {usuario, Filho<QLineEdit>(login, "edtLoginSenha")})
        if (e)
            e->setAutoFillBackground(false);
    if (auto* botao = Filho<QPushButton>(login, "btnLoginOK"))
        botao->move(p.botaoEsquerda, p.botaoTopo);
}

void TConfigTela::MostraPdvUsuario(TTelasLayout& telas, std::int32_t numPdv, const std::string& usuario) {
    // The till number is padded to three digits: 7 shows as "PDV:007", while 1234 shows in full.
    if (auto* l = Filho<QLabel>(telas.Venda, "lblVendaUsuario"))
        l->setText(QString::fromStdString(Format("PDV:%.3d  %s", numPdv, usuario.c_str())));
    Eventos();
}

void TConfigTela::MostraItemVenda(TTelasLayout& telas, const TSQLCupom& cupom, const TRetagProduto* produto,
                                  Money quantidade, Money precoUnit, Money desconto) {
    QWidget* venda = telas.Venda;
    if (!venda)
        return;
    const TTextosItemVenda t =
        TextosItemVenda(cupom, produto, quantidade, precoUnit, desconto, FormatSettings::Display());
    const std::array<QFont, 4>& fontes = *telas.Fontes;
    auto texto = [venda](const char* nome, const std::string& valor) {
        if (auto* l = Filho<QLabel>(venda, nome))
            l->setText(QString::fromStdString(valor));
    };
    if (auto* descricao = Filho<QLabel>(venda, "lblVendaDescricao"); descricao && produto) {
        QFont f = descricao->font();
        // The size starts again from font 3 for each product, so a long description does not leave
        // the next one small. A text too wide at that size drops to two thirds, 24 to 16, and is
        // not measured again.
        f.setPointSize(fontes[2].pointSize());
        if (QFontMetrics(f).horizontalAdvance(QString::fromStdString(t.descricao)) > descricao->maximumWidth())
            f.setPointSize(fontes[2].pointSize() * 2 / 3);
        descricao->setFont(f);
    }
    texto("lblVendaDescricao", t.descricao);
    texto("lblVendaPrecoUnit", t.precoUnit);
    texto("lblVendaQuantidade", t.quantidade);
    texto("lblVendaValorTotal", t.valorTotal);
    texto("lblVendaDescontoItem", t.descontoItem);
    if (auto* total = Filho<QLabel>(venda, "lblVendaTotalCupom")) {
        QFont f = total->font();
        f.setPointSize(fontes[3].pointSize());
        // A total too wide in the size of font 4 takes that of font 3; the label keeps its own
        // family and style.
        if (QFontMetrics(f).horizontalAdvance(QString::fromStdString(t.totalCupom)) > total->maximumWidth())
            f.setPointSize(fontes[2].pointSize());
        total->setFont(f);
        total->setText(QString::fromStdString(t.totalCupom));
    }
    texto("lblVendaDescontoSubtotal", t.descontoSubtotal);
    if (auto* entrada = Filho<QLineEdit>(venda, "edtVendaDigitado")) {
        entrada->clear();
        // The focus returns only to an entry that is shown and enabled, so a sale screen behind
        // another page does not claim the keyboard.
        if (entrada->isEnabled() && entrada->isVisible())
            entrada->setFocus();
    }
    Eventos();
}

}  // namespace pdv
