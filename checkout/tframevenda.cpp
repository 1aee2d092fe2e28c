/*
 * Builds the sale page and paints it from state kept outside the widgets: TVendaTela for the
 * entry, messages and grid, TPainelAutorizacao for the authorization panel and TDescontosVenda for
 * the item-edit panel. Input handlers copy the fields they need into that state, call a method on
 * it and then call Atualiza, which repaints the page and settles the focus. The three links are
 * raw pointers that may be null, and Atualiza does nothing until Conecta has supplied the sale.
 * Because a repaint writes the state over the fields, typed text must be read before it. The
 * requests the page cannot answer itself go to optional callbacks.
 */
#include "checkout/tframevenda.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "checkout/autorizacao.h"
#include "checkout/descontosvenda.h"
#include "checkout/menuvenda.h"
#include "checkout/rotuloajustado.h"
#include "platform/log.h"

namespace pdv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Changes just the WindowText role, with which labels draw their text, on a copy of the palette;
// the other colours stay.
void CorDoTexto(QWidget* w, const QColor& cor) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, cor);
    w->setPalette(pal);
}

// The widget becomes a child of pai, so Qt deletes it with its parent and the position is relative
// to that parent. W needs a constructor that takes the parent alone.
template <class W>
W* Novo(QWidget* pai, const char* nome, int x, int y, int l, int a) {
    auto* w = new W(pai);
    w->setObjectName(nome);
    w->setGeometry(x, y, l, a);
    return w;
}

}  // namespace

TframeVenda::TframeVenda(QWidget* parent) : QWidget(parent) {
    setObjectName("frameVenda");
    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->setScaledContents(true);
    Image2->lower();

    lblVendaDigitado = Novo<QLabel>(this, "lblVendaDigitado", 20, 0, 400, 20);
    lblVendaDigitado->setText("Cód.Produto:");
    edtVendaDigitado = Novo<QLineEdit>(this, "edtVendaDigitado", 20, 20, 400, 28);
    lblVendaDigitado->setBuddy(edtVendaDigitado);
    PintaFundo(edtVendaDigitado, corDigitado_);
    edtVendaDigitado->installEventFilter(this);

    // The station's messages run long (a file not stored, and why, and what
    // to do): one wider than the line takes a smaller font, and two lines,
    // before it is cut.
    lblVendaMsgErro = Novo<TRotuloAjustado>(this, "lblVendaMsgErro", 20, 60, 760, 24);
    lblVendaMsgErro->setWordWrap(true);
    lblVendaUsuario = Novo<QLabel>(this, "lblVendaUsuario", 440, 0, 340, 20);
    lblVendaStatus = Novo<QLabel>(this, "lblVendaStatus", 440, 20, 340, 24);
    lblVendaDestinatario = Novo<QLabel>(this, "lblVendaDestinatario", 20, 90, 760, 20);
    lblHomologacao = Novo<QLabel>(this, "lblHomologacao", 600, 90, 180, 20);
    lblHomologacao->setText("HOMOLOGAÇÃO");
    lblHomologacao->setAlignment(Qt::AlignCenter);
    lblHomologacao->hide();
    // This position holds until the first resize, when resizeEvent moves the bar to the bottom
    // edge.
    lblVendaContingencia = Novo<QLabel>(this, "lblVendaContingencia", 0, 474, 800, 26);
    lblVendaContingencia->setAlignment(Qt::AlignCenter);
    lblVendaContingencia->setStyleSheet(
        "QLabel { background-color: #E65100; color: white; font-weight: bold; padding: 2px; }");
    lblVendaContingencia->hide();
    popVenda = new QMenu(this);
    popVenda->setObjectName("popVenda");
    // A platform that made the popped-up menu its active window (offscreen,
    // some window managers) would leave the keys with nobody once it closes:
    // the main window takes them back.
    connect(popVenda, &QMenu::aboutToHide, this, [this] {
        if (QWidget* janela = window(); janela && janela->isVisible())
            janela->activateWindow();
    });
    panGrade = Novo<QWidget>(this, "panGrade", 20, 120, 760, 260);
    stgLista = new QTableWidget(0, 9, panGrade);
    stgLista->setObjectName("stgLista");
    // The grid fills its panel, whatever size the layout gives the panel.
    auto* colunaGrade = new QVBoxLayout(panGrade);
    colunaGrade->setContentsMargins(0, 0, 0, 0);
    colunaGrade->addWidget(stgLista);
    // Mark, sequence, unit, code, description, quantity, unit price,
    // discount, total: the widths until the layout gives its own.
    static constexpr int kLarguras[9] = {0, 36, 40, 64, 300, 64, 80, 72, 84};
    for (int c = 0; c < 9; ++c)
        stgLista->setColumnWidth(c, kLarguras[c]);
    // The widths are read back from the table because Qt may keep one other than the one asked
    // for. AjustaColunas compares against larguraPosta_ to notice a width set from elsewhere.
    for (int c = 0; c < 9; ++c)
        larguraBase_[c] = larguraPosta_[c] = stgLista->columnWidth(c);
    stgLista->horizontalHeader()->hide();
    stgLista->verticalHeader()->hide();
    stgLista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Neither click nor Tab gives the grid the focus; AtualizaGrade does so by code in list mode.
    stgLista->setFocusPolicy(Qt::NoFocus);
    stgLista->setSelectionMode(QAbstractItemView::NoSelection);
    // The mark in column 0 is not shown as text; AtualizaGrade turns it into colours.
    stgLista->setColumnHidden(0, true);
    // The filter needs the grid's resizes as well as its keys.
    stgLista->installEventFilter(this);
    // AtualizaGrade disables the table outside list mode, so once painted it reports clicks in
    // that mode alone.
    connect(stgLista, &QTableWidget::cellClicked, this, [this](int linha, int) {
        if (venda_) {
            venda_->LinhaClicada(linha);
            Atualiza();
        }
    });
    lblVendaDescricao = Novo<QLabel>(this, "lblVendaDescricao", 20, 390, 760, 30);
    lblVendaQuantidade = Novo<QLabel>(this, "lblVendaQuantidade", 20, 430, 120, 24);
    lblVendaPrecoUnit = Novo<QLabel>(this, "lblVendaPrecoUnit", 150, 430, 120, 24);
    lblVendaValorTotal = Novo<QLabel>(this, "lblVendaValorTotal", 280, 430, 160, 24);
    lblVendaDescontoItem = Novo<QLabel>(this, "lblVendaDescontoItem", 450, 430, 120, 24);
    lblVendaTotalCupom = Novo<QLabel>(this, "lblVendaTotalCupom", 580, 420, 200, 40);
    lblVendaDescontoSubtotal = Novo<QLabel>(this, "lblVendaDescontoSubtotal", 580, 460, 200, 24);
    MontaAutorizacao();
    MontaEdicao();
}

// Builds the item-edit panel, hidden, over the right part of the grid: x 440 to 780 of a grid that
// spans 20 to 780. AtualizaEdicao decides when it shows.
void TframeVenda::MontaEdicao() {
    panEditItem = Novo<QWidget>(this, "panEditItem", 440, 120, 340, 260);
    // Without its own background the grid below would show through.
    panEditItem->setAutoFillBackground(true);
    lblEditComando = Novo<QLabel>(panEditItem, "lblEditComando", 8, 4, 324, 20);
    cbxJustificativa = Novo<QComboBox>(panEditItem, "cbxJustificativa", 8, 28, 324, 28);
    cbxJustificativa->installEventFilter(this);
    auto* cartao = Novo<QLabel>(panEditItem, "lblEditCartao", 8, 62, 150, 20);
    cartao->setText("Supervisor:");
    edtEditCartao = Novo<QLineEdit>(panEditItem, "edtEditCartao", 8, 82, 150, 28);
    edtEditCartao->setEchoMode(QLineEdit::Password);
    edtEditCartao->installEventFilter(this);
    auto* senha = Novo<QLabel>(panEditItem, "lblEditSenha", 166, 62, 150, 20);
    senha->setText("Senha:");
    edtEditSenha = Novo<QLineEdit>(panEditItem, "edtEditSenha", 166, 82, 150, 28);
    edtEditSenha->setEchoMode(QLineEdit::Password);
    edtEditSenha->installEventFilter(this);
    btnEditOK = Novo<QPushButton>(panEditItem, "btnEditOK", 8, 118, 150, 32);
    btnEditOK->setText("OK");
    panDesconto = Novo<QWidget>(panEditItem, "panDesconto", 0, 158, 340, 90);
    btnTipoDesconto = Novo<QPushButton>(panDesconto, "btnTipoDesconto", 8, 4, 100, 28);
    edtDesconto = Novo<QLineEdit>(panDesconto, "edtDesconto", 116, 4, 120, 28);
    edtDesconto->setAlignment(Qt::AlignRight);
    edtDesconto->installEventFilter(this);
    btnDesconto = Novo<QPushButton>(panDesconto, "btnDesconto", 244, 4, 88, 28);
    btnDesconto->setText("Aplicar");

    // Wraps an action on TDescontosVenda as a click handler. LeEdicao must come first: the action
    // works on the stored texts, and the repaint afterwards would replace what was typed with the
    // old ones.
    const auto faz = [this](auto acao) {
        return [this, acao] {
            if (!descontos_)
                return;
            LeEdicao();
            acao(*descontos_);
            Atualiza();
        };
    };
    connect(btnEditOK, &QPushButton::clicked, this, faz([](TDescontosVenda& d) { d.ConfirmaEdicao(); }));
    connect(btnTipoDesconto, &QPushButton::clicked, this, faz([](TDescontosVenda& d) { d.ProximoTipoDesconto(); }));
    connect(btnDesconto, &QPushButton::clicked, this, faz([](TDescontosVenda& d) { d.AplicaDescontoItem(); }));
    panEditItem->hide();
}

// Null hides the panel at the repaint. The order relative to Conecta is free, since Atualiza waits
// for the sale and Conecta repaints too.
void TframeVenda::ConectaDescontos(TDescontosVenda* descontos) {
    descontos_ = descontos;
    Atualiza();
}

// Needs descontos_ set, which its callers check. The justification index is -1 when nothing is
// chosen in the combo box.
void TframeVenda::LeEdicao() {
    TDescontosVenda::TPainelEdicao& e = descontos_->Edicao;
    e.justificativa = cbxJustificativa->currentIndex();
    e.cartao = edtEditCartao->text().toStdString();
    e.senha = edtEditSenha->text().toStdString();
    e.desconto = edtDesconto->text().toStdString();
}

// Paints the item-edit panel from Edicao. While the panel is hidden its fields are not touched, so
// they catch up when it is next shown.
void TframeVenda::AtualizaEdicao() {
    if (!descontos_) {
        panEditItem->hide();
        return;
    }
    const TDescontosVenda::TPainelEdicao& e = descontos_->Edicao;
    // Has to be worked out before setVisible, after which the panel would no longer look newly
    // opened.
    const bool abriu = e.visivel && !panEditItem->isVisible();
    panEditItem->setVisible(e.visivel);
    if (!e.visivel)
        return;
    panEditItem->raise();
    lblEditComando->setText(Q(e.comando));
    QStringList linhas;
    for (const std::string& l : e.justificativas)
        linhas << Q(l);
    QStringList atuais;
    for (int i = 0; i < cbxJustificativa->count(); ++i)
        atuais << cbxJustificativa->itemText(i);
    // The entries are rebuilt only if a text differs, so that an ordinary repaint does not disturb
    // a list in use.
    if (atuais != linhas) {
        cbxJustificativa->clear();
        cbxJustificativa->addItems(linhas);
    }
    cbxJustificativa->setCurrentIndex(e.justificativa);
    cbxJustificativa->setEnabled(e.supervisorHabilitado);
    // Equal texts are not written again, because setText would move the cursor while someone is
    // typing.
    for (auto [campo, texto] :
         {std::pair{edtEditCartao, &e.cartao}, std::pair{edtEditSenha, &e.senha}, std::pair{edtDesconto, &e.desconto}})
        if (campo->text() != Q(*texto))
            campo->setText(Q(*texto));
    edtEditCartao->setEnabled(e.supervisorHabilitado);
    edtEditSenha->setEnabled(e.supervisorHabilitado);
    btnEditOK->setEnabled(e.supervisorHabilitado);
    btnEditOK->setDefault(e.supervisorHabilitado);
    panDesconto->setEnabled(e.descontoHabilitado);
    // An index outside 0 to 2 falls back to the first name: both -1 and 3 show entry 0.
    btnTipoDesconto->setText(
        Q(TDescontosVenda::kTiposDesconto[e.tipoDesconto >= 0 && e.tipoDesconto < 3 ? e.tipoDesconto : 0]));
    btnDesconto->setDefault(e.descontoHabilitado);
    // An enabled discount field takes the focus at every repaint. Otherwise focus is set just on
    // opening, so later repaints leave the user in the field reached; the combo box comes first
    // unless it is empty.
    if (e.descontoHabilitado)
        edtDesconto->setFocus();
    else if (abriu)
        (cbxJustificativa->count() > 0 ? static_cast<QWidget*>(cbxJustificativa) : edtEditCartao)->setFocus();
}

// Builds the authorization panel once, hidden, with the cash count in its lower part. The code,
// password and information fields are read when OK is pressed, while the count fields store each
// edit as it is typed.
void TframeVenda::MontaAutorizacao() {
    panAutorizacao = Novo<QWidget>(this, "panAutorizacao", 20, 120, 760, 360);
    panAutorizacao->setAutoFillBackground(true);  // nothing of the page shows through
    gbxJustif = Novo<QGroupBox>(panAutorizacao, "gbxJustif", 0, 0, 360, 150);
    gbxJustif->setTitle("Justificativa");
    lbxJustificativa = Novo<QListWidget>(gbxJustif, "lbxJustificativa", 8, 20, 344, 120);
    lbxJustificativa->installEventFilter(this);
    lblAuthInfo = Novo<QLabel>(panAutorizacao, "lblAuthInfo", 380, 0, 200, 20);
    edtAuthInfo = Novo<QLineEdit>(panAutorizacao, "edtAuthInfo", 380, 20, 200, 28);
    edtAuthInfo->setAlignment(Qt::AlignRight);
    lblAuthInfo->setBuddy(edtAuthInfo);
    auto* lblSupervisor = Novo<QLabel>(panAutorizacao, "lblSupervisor", 380, 60, 200, 20);
    lblSupervisor->setText("Supervisor:");
    edtAuthCodigo = Novo<QLineEdit>(panAutorizacao, "edtAuthCodigo", 380, 80, 200, 28);
    edtAuthCodigo->setEchoMode(QLineEdit::Password);
    auto* lblSenha = Novo<QLabel>(panAutorizacao, "Label2", 380, 115, 200, 20);
    lblSenha->setText("Senha:");
    edtAuthPass = Novo<QLineEdit>(panAutorizacao, "edtAuthPass", 380, 135, 200, 28);
    edtAuthPass->setEchoMode(QLineEdit::Password);
    btnAuth = Novo<QPushButton>(panAutorizacao, "btnAuth", 600, 80, 150, 32);
    btnAuthCancel = Novo<QPushButton>(panAutorizacao, "btnAuthCancel", 600, 120, 150, 32);
    btnAuthCancel->setText("Cancelar");
    // OK is the panel's default button: ENTER in any of its fields presses it
    // (each press moves on to the next field still to fill).
    for (QLineEdit* campo : {edtAuthInfo, edtAuthCodigo, edtAuthPass})
        campo->installEventFilter(this);

    panCash = Novo<QWidget>(panAutorizacao, "panCash", 0, 170, 760, 190);
    // The notes four to a row, the coins three to a row, each count field
    // under the note or coin it counts.
    auto* cedulas = Novo<QGroupBox>(panCash, "gbxContCedulas", 0, 0, 440, 136);
    cedulas->setTitle("Cédulas (notas)");
    auto* moedas = Novo<QGroupBox>(panCash, "gbxContMoedas", 450, 0, 310, 136);
    moedas->setTitle("Moedas");
    // A throwaway count supplies just the names and captions, since no TPainelAutorizacao is
    // connected yet at this point.
    const TContagemCaixa nomes;
    for (int i = 0; i < TContagemCaixa::kCampos; ++i) {
        const TContagemCaixa::TCampo& c = nomes.Campos()[i];
        const bool moeda = c.grupo == TContagemCaixa::Grupo::Moedas;
        // Coins are numbered from i - 8, which relies on eight notes coming first in Campos().
        // Note i = 5 gives column 1, row 1: x = 8 + 105 = 113 and y = 20 + 56 = 76. Coin i = 9
        // gives n = 1: x = 108, y = 20.
        const int n = moeda ? i - 8 : i, porLinha = moeda ? 3 : 4, largura = moeda ? 100 : 105;
        const int x = 8 + (n % porLinha) * largura, y = 20 + (n / porLinha) * 56;
        QGroupBox* grupo = moeda ? moedas : cedulas;
        // The first three characters of the field's name are replaced by "lbl", so a name such as
        // "edtAbc" would give "lblAbc". Every name must have at least three characters.
        auto* legenda = Novo<QLabel>(grupo, (std::string("lbl") + (c.nome + 3)).c_str(), x, y, largura - 8, 18);
        legenda->setText(Q(c.legenda));
        edtContagem[i] = Novo<QLineEdit>(grupo, c.nome, x, y + 18, largura - 8, 28);
        legenda->setBuddy(edtContagem[i]);
        edtContagem[i]->setAlignment(Qt::AlignRight);
        // textEdited reports typing alone, so the setText calls of a repaint are not written back.
        // The index is captured by value because the handler outlives the loop.
        connect(edtContagem[i], &QLineEdit::textEdited, this, [this, i](const QString& texto) {
            if (autorizacao_)
                autorizacao_->Contagem.Campos()[i].texto = texto.toStdString();
        });
    }
    lblContagemMsg = Novo<QLabel>(panCash, "lblContagemMsg", 10, 146, 200, 32);
    // QLabel has no double-click signal, so eventFilter catches the event and clears the count.
    lblContagemMsg->installEventFilter(this);
    btnAuthNext = Novo<QPushButton>(panCash, "btnAuthNext", 440, 146, 150, 32);
    btnAuthNext->setText("Próximo");
    btnAuthClear = Novo<QPushButton>(panCash, "btnAuthClear", 600, 146, 150, 32);
    btnAuthClear->setText("Limpar");

    connect(btnAuth, &QPushButton::clicked, this, [this] {
        // Nothing while the operation runs (a click or ENTER taken while its
        // steps let events through): the fields it reads stay as they are.
        if (!autorizacao_ || !autorizacao_->OkHabilitado)
            return;
        // The fields are read first because Confirma takes no arguments, and the repaint would
        // otherwise put the earlier values back over the typed ones.
        LeAutorizacao();
        autorizacao_->Confirma();
        Atualiza();
    });
    connect(btnAuthCancel, &QPushButton::clicked, this, [this] {
        if (!autorizacao_)
            return;
        autorizacao_->Cancela();
        Atualiza();
    });
    connect(btnAuthNext, &QPushButton::clicked, this, [this] {
        if (!autorizacao_)
            return;
        // The count texts reached Contagem as they were typed, so there is nothing to collect from
        // those fields here.
        autorizacao_->Proximo();
        Atualiza();
    });
    connect(btnAuthClear, &QPushButton::clicked, this, [this] {
        if (!autorizacao_)
            return;
        autorizacao_->LimpaContagem();
        Atualiza();
    });
    panAutorizacao->hide();
}

// Keeps the contingency bar as wide as the page and on its lower edge: with a page 600 high and a
// bar of 26, it starts at y = 574.
void TframeVenda::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    const int altura = lblVendaContingencia->height();
    lblVendaContingencia->setGeometry(0, height() - altura, width(), altura);
}

void TframeVenda::InicializaTela() { GravaLog(" * VENDA"); }

void TframeVenda::FinalizaTela() {}

// Both pointers are stored without taking ownership, so the objects must outlive their use here. A
// null sale stops repaints and key handling; a null authorization leaves that panel as it is.
void TframeVenda::Conecta(TVendaTela* venda, TPainelAutorizacao* autorizacao) {
    venda_ = venda;
    autorizacao_ = autorizacao;
    Atualiza();
}

namespace {

// The submenus of the sale menu: the item that opens one and the prefix of
// the items under it.
struct TSubmenu {
    // Compared with the whole name of the menu entry.
    const char* item;
    // Compared with the start of the names that follow the opening entry.
    const char* prefixo;
};
constexpr TSubmenu kSubmenus[] = {
    {"mnuCancelar", "mnuCanc"}, {"mnuReimprimir", "mnuPrint"}, {"mnuSitef", "mnuSitef"}, {"MenuItem1", "mnuManut"}};

}  // namespace

// Turns the flat list in menu into a menu with one level of submenus. An entry from kSubmenus
// opens a submenu, and the entries right after it go inside as long as their names start with its
// prefix. After "mnuSitef", a name like "mnuSitefX" goes inside, while "mnuX" closes the submenu
// and goes to the main menu. The entries of a submenu must therefore follow their opener without a
// gap.
void TframeVenda::AbreMenu(const TMenuVenda& menu, const std::map<std::string, std::string>& atalhos,
                           std::function<void(const std::string& item)> clica, std::function<void(int linha)> libera) {
    popVenda->clear();
    QMenu* sub = nullptr;
    const char* prefixo = nullptr;
    for (const TMenuVenda::TItem& item : menu.Itens) {
        // rfind with position 0 tests for a prefix. A separator "-" matches none of the prefixes,
        // so it closes the submenu too and lands in the main menu.
        if (sub && item.nome.rfind(prefixo, 0) != 0) {
            sub = nullptr;
            prefixo = nullptr;
        }
        QMenu* destino = sub ? sub : popVenda;
        if (item.nome == "-") {
            destino->addSeparator();
            continue;
        }
        const TSubmenu* submenu = nullptr;
        for (const TSubmenu& s : kSubmenus)
            if (item.nome == s.item)
                submenu = &s;
        // The children of mnuLiberarPagto come from menu.Liberar rather than from the list, so it
        // leaves sub unset and the entries after it are not nested in it.
        if (submenu || item.nome == "mnuLiberarPagto") {
            QMenu* novo = popVenda->addMenu(Q(item.legenda));
            novo->setObjectName(Q(item.nome));
            novo->setEnabled(item.habilitado);
            if (submenu) {
                sub = novo;
                prefixo = submenu->prefixo;
            } else {
                // Each action reports its index in Liberar as it stood when the menu was built.
                for (int i = 0; i < static_cast<int>(menu.Liberar.size()); ++i)
                    novo->addAction(Q(menu.Liberar[i].legenda), this, [libera, i] {
                        if (libera)
                            libera(i);
                    });
            }
            continue;
        }
        QAction* acao = destino->addAction(Q(item.legenda));
        acao->setObjectName(Q(item.nome));
        acao->setEnabled(item.habilitado);
        // An entry without a key text in atalhos simply gets no shortcut.
        if (const auto a = atalhos.find(item.nome); a != atalhos.end())
            acao->setShortcut(QKeySequence(Q(a->second)));
        // The name and the callback are copied, because the choice is made after this method has
        // returned and item no longer exists.
        connect(acao, &QAction::triggered, this, [clica, nome = item.nome] {
            if (clica)
                clica(nome);
        });
    }
    // popup returns at once, without waiting for a choice.
    popVenda->popup(mapToGlobal(QPoint(20, 20)));
}

// With a sale connected the message goes through its state, where a repaint will find it. Before
// that the label is written directly, as Atualiza would do nothing.
void TframeVenda::MensagemErro(const std::string& texto) {
    if (venda_) {
        venda_->MensagemErro(texto);
        return;
    }
    // Override cursors are stacked, so all are popped to leave no wait cursor behind the message.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    GravaLog("MensagemErro = " + texto);
    CorDoTexto(lblVendaMsgErro, Qt::red);
    lblVendaMsgErro->setText(Q(texto));
    // Lets the label paint before the caller continues. Waiting input is handled as well, so other
    // handlers may run inside this call.
    QCoreApplication::processEvents();
}

void TframeVenda::DefineCorDigitado(const QColor& cor) {
    corDigitado_ = cor;
    PintaFundo(edtVendaDigitado, cor);
}

// Needs autorizacao_ set; the OK handler, its caller, has checked it.
void TframeVenda::LeAutorizacao() {
    autorizacao_->Codigo = edtAuthCodigo->text().toStdString();
    autorizacao_->Senha = edtAuthPass->text().toStdString();
    autorizacao_->Informacao = edtAuthInfo->text().toStdString();
}

// Repaints the page: entry and messages first, then the grid and the two panels, and the focus
// last, when it is known what is visible and enabled. A call made while a repaint is running
// returns at once, so signals raised by the painting cannot start another.
void TframeVenda::Atualiza() {
    if (!venda_ || atualizando_)
        return;
    atualizando_ = true;
    // Taken from a label that is not recoloured here, since the message labels may still be red
    // from an earlier repaint.
    const QColor normal = lblVendaUsuario->palette().color(QPalette::WindowText);
    lblVendaDigitado->setText(Q(venda_->Entrada.rotulo));
    QFont f = lblVendaDigitado->font();
    f.setBold(venda_->Entrada.negrito);
    lblVendaDigitado->setFont(f);
    edtVendaDigitado->setEnabled(venda_->Entrada.habilitado);
    // Skipped when equal, so the cursor and selection survive a repaint during typing.
    if (edtVendaDigitado->text() != Q(venda_->Entrada.texto))
        edtVendaDigitado->setText(Q(venda_->Entrada.texto));
    // Entrada.selecoes is compared with the last value acted on, so the text is selected once per
    // change and not at every repaint. This follows setText, which would undo the selection.
    if (selecoesFeitas_ != venda_->Entrada.selecoes) {
        selecoesFeitas_ = venda_->Entrada.selecoes;
        edtVendaDigitado->selectAll();
    }
    lblVendaMsgErro->setText(Q(venda_->MsgTexto));
    CorDoTexto(lblVendaMsgErro, venda_->MsgVermelha ? QColor(Qt::red) : normal);
    lblVendaStatus->setText(Q(venda_->StatusTexto));
    CorDoTexto(lblVendaStatus, venda_->StatusVermelho ? QColor(Qt::red) : normal);
    lblVendaDestinatario->setText(Q(venda_->Destinatario));
    lblVendaContingencia->setText(Q(venda_->AvisoContingencia));
    lblVendaContingencia->setVisible(!venda_->AvisoContingencia.empty());
    lblVendaContingencia->raise();
    // The description is only ever cleared here, not filled: outside list mode, when there is
    // neither a product description nor a row in the grid.
    if (!venda_->ModoLista && venda_->DescricaoProduto.empty() && !lblVendaDescricao->text().isEmpty() &&
        venda_->Grade.empty())
        lblVendaDescricao->clear();
    AtualizaGrade();
    AtualizaAutorizacao();
    AtualizaEdicao();
    // Once a panel, the list or a dialog let go of the keys, they come back
    // to the entry field.
    QWidget* foco = QApplication::focusWidget();
    // Focus is reclaimed when nobody usable has it, or when it sits on another widget of this
    // page. A usable widget outside the page keeps it, and DevolveFoco still refuses while a panel
    // or the list is in use.
    if (!foco || !foco->isVisible() || !foco->isEnabled() || (foco != edtVendaDigitado && isAncestorOf(foco)))
        DevolveFoco();
    atualizando_ = false;
}

// Gives the keys to the entry field, unless list mode or one of the panels needs them or the page
// is not on show.
void TframeVenda::DevolveFoco() {
    if (!venda_ || !isVisible() || venda_->ModoLista || panEditItem->isVisible() || panAutorizacao->isVisible())
        return;
    if (edtVendaDigitado->isEnabled())
        edtVendaDigitado->setFocus();
}

// Rebuilds every cell from Grade, then sets widths, selection, scroll position and focus. Each row
// must hold nine entries, the first being the mark.
void TframeVenda::AtualizaGrade() {
    const auto& grade = venda_->Grade;
    stgLista->setRowCount(static_cast<int>(grade.size()));
    static constexpr Qt::Alignment kAlinhamento[9] = {Qt::AlignCenter,
                                                      Qt::AlignRight | Qt::AlignVCenter,
                                                      Qt::AlignCenter,
                                                      Qt::AlignRight | Qt::AlignVCenter,
                                                      Qt::AlignLeft | Qt::AlignVCenter,
                                                      Qt::AlignRight | Qt::AlignVCenter,
                                                      Qt::AlignRight | Qt::AlignVCenter,
                                                      Qt::AlignRight | Qt::AlignVCenter,
                                                      Qt::AlignRight | Qt::AlignVCenter};
    const QColor prata(0xC0, 0xC0, 0xC0);
    for (int r = 0; r < static_cast<int>(grade.size()); ++r) {
        // The mark "*" gives a silver background with black text, "C" gives silver text, and any
        // other value gives plain black text.
        const bool vendido = grade[r][0] == "*";
        const bool cancelado = grade[r][0] == "C";
        for (int c = 0; c < 9; ++c) {
            auto* item = new QTableWidgetItem(Q(grade[r][c]));
            item->setTextAlignment(kAlinhamento[c]);
            if (vendido)
                item->setBackground(prata);
            item->setForeground(cancelado ? prata : QColor(Qt::black));
            // The table takes ownership of the new item and deletes the old one in that cell.
            stgLista->setItem(r, c, item);
        }
    }
    AjustaColunas();
    stgLista->setEnabled(venda_->ModoLista);
    // The selection mode is set before selectRow, because a table in NoSelection mode would ignore
    // the call.
    stgLista->setSelectionMode(venda_->ModoLista ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    stgLista->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (venda_->LinhaSelecionada >= 0 && venda_->ModoLista)
        stgLista->selectRow(venda_->LinhaSelecionada);
    else if (!venda_->ModoLista)
        stgLista->clearSelection();  // out of list mode no row looks chosen
    // A long sale scrolls: the list follows its last item (or the one
    // chosen), now and again once the grid has laid out its rows and
    // whenever it is resized.
    SegueLinha();
    // Runs at the next turn of the event loop. With stgLista as context, the call is dropped if
    // the table is destroyed first.
    QTimer::singleShot(0, stgLista, [this] { SegueLinha(); });
    // The list keeps the focus in list mode, but not from the item-edit
    // panel open over it (its fields take the keys).
    if (venda_->ModoLista && !(descontos_ && descontos_->Edicao.visivel))
        stgLista->setFocus();
}

// Scrolls the row named by LinhaEmVista into view.
void TframeVenda::SegueLinha() {
    if (!venda_)
        return;
    const int linha = venda_->LinhaEmVista();
    // The delayed call may find the grid changed, so the row is checked against the table as it is
    // now; a negative row means no scrolling.
    if (linha < 0 || linha >= stgLista->rowCount())
        return;
    // Through a column the layout shows: the view scrolls to no cell of a
    // hidden one.
    for (int c = 0; c < stgLista->columnCount(); ++c)
        if (!stgLista->isColumnHidden(c) && stgLista->item(linha, c)) {
            stgLista->scrollToItem(stgLista->item(linha, c), QAbstractItemView::EnsureVisible);
            return;
        }
}

// Fits the columns to the table's width. It gathers a base width, a needed width and the
// visibility of each column, lets LargurasGrade share out the space, and applies the result.
void TframeVenda::AjustaColunas() {
    // A width that is not the one this frame put is the layout's: it is the
    // base from then on.
    std::array<int, 9> necessarias{};
    std::array<bool, 9> visiveis{};
    const QFontMetrics medida(stgLista->font());
    for (int c = 0; c < 9; ++c) {
        // If this frame last left a column at 64 and it now measures 90, then 90 becomes its base.
        // If it still measures 64, the earlier base stays, even where that differs from 64.
        if (stgLista->columnWidth(c) != larguraPosta_[c])
            larguraBase_[c] = stgLista->columnWidth(c);
        visiveis[c] = !stgLista->isColumnHidden(c);
        // Qt keeps a column no narrower than its header's least section.
        necessarias[c] = c == 4 ? 0 : std::max(24, stgLista->horizontalHeader()->minimumSectionSize());
        // The widest text plus 12 pixels sets the need: with a least width of 24, a text of 50
        // pixels asks for 62 and one of 8 stays at 24.
        for (int r = 0; c != 4 && r < stgLista->rowCount(); ++r)
            if (const QTableWidgetItem* item = stgLista->item(r, c))
                necessarias[c] = std::max(necessarias[c], medida.horizontalAdvance(item->text()) + 12);
    }
    const std::array<int, 9> larguras =
        TVendaTela::LargurasGrade(stgLista->width(), larguraBase_, necessarias, visiveis);
    for (int c = 0; c < 9; ++c) {
        if (visiveis[c] && stgLista->columnWidth(c) != larguras[c])
            stgLista->setColumnWidth(c, larguras[c]);
        // Stores the width the table really took. Storing the requested one would make any
        // difference look like a change by the layout at the next call.
        larguraPosta_[c] = stgLista->columnWidth(c);
    }
}

// Paints the authorization panel from its state. When it is hidden, just the visibility of panel
// and grid is updated.
void TframeVenda::AtualizaAutorizacao() {
    if (!autorizacao_)
        return;
    const TPainelAutorizacao& a = *autorizacao_;
    panAutorizacao->setVisible(a.Visivel);
    // The grid gives way only while the panel is open with the cash count; without the count it
    // stays visible.
    panGrade->setVisible(!a.Visivel || !a.ContagemVisivel);
    if (!a.Visivel)
        return;
    panAutorizacao->raise();
    btnAuth->setText(Q(a.Operacao));
    btnAuth->setEnabled(a.OkHabilitado);
    btnAuth->setDefault(a.OkHabilitado);
    lblAuthInfo->setText(Q(a.RotuloInfo));
    edtAuthInfo->setEnabled(a.InfoHabilitada);
    edtAuthInfo->setReadOnly(a.InfoSomenteLeitura);
    if (edtAuthInfo->text() != Q(a.Informacao))
        edtAuthInfo->setText(Q(a.Informacao));
    if (edtAuthCodigo->text() != Q(a.Codigo))
        edtAuthCodigo->setText(Q(a.Codigo));
    if (edtAuthPass->text() != Q(a.Senha))
        edtAuthPass->setText(Q(a.Senha));
    edtAuthCodigo->setEnabled(a.CodigoHabilitado);
    edtAuthPass->setEnabled(a.SenhaHabilitada);
    gbxJustif->setVisible(a.JustificativasVisiveis);
    // The list is filled again at each repaint, which loses the current row, so the selection is
    // restored afterwards. A negative index leaves it without one.
    lbxJustificativa->clear();
    for (const std::string& linha : a.Justificativas)
        lbxJustificativa->addItem(Q(linha));
    if (a.JustificativaSelecionada >= 0)
        lbxJustificativa->setCurrentRow(a.JustificativaSelecionada);
    panCash->setVisible(a.ContagemVisivel);
    btnAuthNext->setEnabled(a.ProximoHabilitado);
    btnAuthClear->setEnabled(a.LimparHabilitado);
    lblContagemMsg->setText(a.Contagem.RotuloPasso());
    for (int i = 0; i < TContagemCaixa::kCampos; ++i) {
        const TContagemCaixa::TCampo& c = a.Contagem.Campos()[i];
        if (edtContagem[i]->text() != Q(c.texto))
            edtContagem[i]->setText(Q(c.texto));
        edtContagem[i]->setEnabled(a.Contagem.GruposHabilitados());
        // Yellow marks a count field flagged as divergent; white is set back explicitly when the
        // flag clears.
        PintaFundo(edtContagem[i], c.divergente ? QColor(0xFF, 0xFF, 0x00) : QColor(Qt::white));
    }
    // Focus comes last, since a widget that is still disabled or hidden could not take it. Nenhum
    // leaves it where it is.
    switch (a.FocoAtual) {
        case TPainelAutorizacao::Foco::Justificativa:
            lbxJustificativa->setFocus();
            break;
        case TPainelAutorizacao::Foco::Informacao:
            edtAuthInfo->setFocus();
            break;
        case TPainelAutorizacao::Foco::Codigo:
            edtAuthCodigo->setFocus();
            break;
        case TPainelAutorizacao::Foco::Senha:
            edtAuthPass->setFocus();
            break;
        case TPainelAutorizacao::Foco::Contagem:
            // Contagem.Foco() is used directly as an index, so it must lie between 0 and kCampos -
            // 1.
            edtContagem[a.Contagem.Foco()]->setFocus();
            break;
        case TPainelAutorizacao::Foco::Nenhum:
            break;
    }
}

// Decides what becomes of a key pressed outside the text fields. Segue leaves it to normal
// handling, Recusada means the entry does not take it, and Entrada means the entry field now has
// the focus. The character itself is not inserted here.
TframeVenda::ForaDosCampos TframeVenda::TeclaForaDosCampos(QWidget* alvo, const QKeyEvent& tecla) {
    if (!venda_ || !isVisible() || tecla.type() != QEvent::KeyPress)
        return ForaDosCampos::Segue;
    const bool enter = tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter;
    // Keys whose text is a control character, such as ESC, do not count as text.
    const bool texto = !tecla.text().isEmpty() && tecla.text().at(0).isPrint();
    if (!enter && !texto)
        return ForaDosCampos::Segue;
    // A field of the page that takes text keeps its keys (and a button its ENTER).
    if (alvo && isAncestorOf(alvo) && alvo->isVisible() && alvo->isEnabled() &&
        (qobject_cast<QLineEdit*>(alvo) || qobject_cast<QAbstractItemView*>(alvo) || qobject_cast<QComboBox*>(alvo) ||
         qobject_cast<QAbstractSpinBox*>(alvo) || qobject_cast<QPlainTextEdit*>(alvo) ||
         (enter && qobject_cast<QAbstractButton*>(alvo))))
        return ForaDosCampos::Segue;
    // A disabled field counts as a refusal even when the sale would take the key. The repaint
    // shows the sale's current message and state.
    if (!venda_->EntradaRecebeTecla() || !edtVendaDigitado->isEnabled()) {
        Atualiza();
        return ForaDosCampos::Recusada;
    }
    edtVendaDigitado->setFocus();
    return ForaDosCampos::Entrada;
}

// Offers the text to AoConfirmarEntrada first, together with the current mode. If that returns
// true the entry is settled and EntradaConfirmada is not called. Needs venda_ set, which both
// callers check.
void TframeVenda::ConfirmaEntrada(const std::string& texto) {
    if (AoConfirmarEntrada && AoConfirmarEntrada(venda_->Entrada.modo, texto)) {
        Atualiza();
        return;
    }
    venda_->EntradaConfirmada(texto);
    Atualiza();
}

// Handles a scanned code. EntradaDaLeitura works out the entry from the field's text and the code,
// and an empty result means the reading was refused.
void TframeVenda::ConfirmaLeitura(const std::string& codigo) {
    if (!venda_)
        return;
    // The code's keys went into the field after what the cashier typed.
    const std::string entrada = venda_->EntradaDaLeitura(edtVendaDigitado->text().toStdString(), codigo);
    // State and field are set together; if just the field were changed, the next repaint would
    // write the old text back.
    venda_->Entrada.texto = entrada;
    edtVendaDigitado->setText(Q(entrada));
    // Focus returns before confirming, so whatever the confirmation opens can still take it over.
    DevolveFoco();
    if (entrada.empty()) {
        // Refused in words: the field is left empty for the code read again.
        Atualiza();
        return;
    }
    ConfirmaEntrada(entrada);
}

// Handles the events of the watched widgets; true means the event goes no further. The order
// matters: resize and double click come before the test for a sale and a key press, and everything
// after that test may rely on both.
bool TframeVenda::eventFilter(QObject* objeto, QEvent* evento) {
    // The event is still passed on, because the table has to process its own resize.
    if (evento->type() == QEvent::Resize && objeto == stgLista) {
        AjustaColunas();
        SegueLinha();
        return QWidget::eventFilter(objeto, evento);
    }
    if (evento->type() == QEvent::MouseButtonDblClick && objeto == lblContagemMsg && autorizacao_) {
        autorizacao_->ZeraContagem();
        Atualiza();
        return true;
    }
    if (evento->type() != QEvent::KeyPress || !venda_)
        return QWidget::eventFilter(objeto, evento);
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (objeto == edtVendaDigitado && enter) {
        ConfirmaEntrada(edtVendaDigitado->text().toStdString());
        return true;
    }
    // ENTER walks through the panel: justification to card, card to password, password to
    // confirmation, while in the discount field it applies the discount. The fields are read
    // first, as the repaint at the end would overwrite them.
    if (descontos_ && descontos_->Edicao.visivel && enter &&
        (objeto == cbxJustificativa || objeto == edtEditCartao || objeto == edtEditSenha || objeto == edtDesconto)) {
        LeEdicao();
        if (objeto == cbxJustificativa) {
            descontos_->JustificativaItemEscolhida(cbxJustificativa->currentIndex());
            edtEditCartao->setFocus();
        } else if (objeto == edtEditCartao) {
            edtEditSenha->setFocus();
        } else if (objeto == edtEditSenha) {
            descontos_->ConfirmaEdicao();
        } else {
            descontos_->AplicaDescontoItem();
        }
        Atualiza();
        return true;
    }
    if (objeto == stgLista && venda_->ModoLista) {
        const auto* ev = static_cast<QKeyEvent*>(evento);
        // Without a FuncaoDaTecla the name is empty, so no key opens the item edit, but ENTER and
        // ESC still work.
        const std::string funcao =
            FuncaoDaTecla ? FuncaoDaTecla(ev->key(), static_cast<int>(ev->modifiers())) : std::string();
        // "DELE" opens the panel to cancel the item and "DESC" to give it a discount. This comes
        // before the ENTER and ESC handling, so a key mapped to either function is used for that.
        if ((funcao == "DELE" || funcao == "DESC") && descontos_) {
            descontos_->EditaItem(funcao == "DELE" ? "CANCELAR" : "DESCONTO");
            Atualiza();
            return true;
        }
        if (enter)
            venda_->EnterNaLista();
        else if (tecla == Qt::Key_Escape) {
            // ESC closes the item-edit panel along with the list, otherwise the panel would stay
            // open after list mode ends.
            if (descontos_)
                descontos_->Edicao.visivel = false;
            venda_->AlternarListaItens(false);
        } else
            return QWidget::eventFilter(objeto, evento);
        Atualiza();
        return true;
    }
    // ENTER presses the OK button, so both share one handler. It is swallowed even while the
    // button is disabled.
    if (enter && (objeto == edtAuthInfo || objeto == edtAuthCodigo || objeto == edtAuthPass)) {
        if (btnAuth->isEnabled())
            btnAuth->click();
        return true;
    }
    if (objeto == lbxJustificativa && enter && autorizacao_) {
        autorizacao_->JustificativaEscolhida(lbxJustificativa->currentRow());
        Atualiza();
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

// Passes the item on unchanged, and does nothing when no callback is set.
void TframeVenda::MostraItemVenda(const TSQLCupom& cupom, const TRetagProduto* produto, Money quantidade,
                                  Money precoUnit, Money desconto) {
    if (AoMostrarItem)
        AoMostrarItem(cupom, produto, quantidade, precoUnit, desconto);
}

void TframeVenda::MostraPagina(int pagina) {
    if (AoMostrarPagina)
        AoMostrarPagina(pagina);
}

// Without a callback the sale page counts as visible.
bool TframeVenda::PaginaVendaVisivel() { return PaginaVisivel ? PaginaVisivel() : true; }

void TframeVenda::AdicionaLog(const std::string& texto) {
    if (AoAdicionarLog)
        AoAdicionarLog(texto);
}

void TframeVenda::ErroConfig(const std::string& texto) {
    if (AoErroConfig)
        AoErroConfig(texto);
}

// Sets the Base role, the background behind the text of an input field, and leaves the rest of the
// palette as it was.
void PintaFundo(QWidget* campo, const QColor& cor) {
    QPalette pal = campo->palette();
    pal.setColor(QPalette::Base, cor);
    campo->setPalette(pal);
}

}  // namespace pdv
