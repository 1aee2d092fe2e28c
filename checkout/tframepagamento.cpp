/*
 * Paints the payment page from the screen state held by a TPagamento and sends the operator's
 * input back to it. Atualiza copies pagamento_->Tela into the widgets, while typing, row moves,
 * clicks, Enter and timer ticks write to that state or call the behaviour, which asks for the next
 * paint through AoMudar. While a paint runs, pintando_ is set so that signals raised by the
 * widgets being filled are not taken for the operator's input. The TEF dialog has a second source,
 * tef_ and sitef_, set by LigaTef and painted within the same Atualiza. Until Liga supplies a
 * behaviour, Atualiza returns without painting.
 */
#include "checkout/tframepagamento.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "checkout/pagamento.h"
#include "checkout/rotuloajustado.h"
#include "checkout/tefpagamento.h"
#include "checkout/tefsitef.h"

namespace pdv {

namespace {

// fromStdString decodes UTF-8, so the behaviour's strings have to be UTF-8 for accents to show
// correctly.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The side of the PIX QR code on screen.
constexpr int kLadoQrPix = 200;

// A panel ends above the amount field and its caption where it would cover
// them (wherever the layout puts them), keeping at least a usable height.
void LiberaCampoValor(QWidget* painel, std::initializer_list<QWidget*> campos) {
    // The limit starts at the panel's own bottom and can only move up, so this never makes a panel
    // taller. With the constructor's geometry the wizard spans y 40 to 460, the caption at 350
    // gives 344 and the field at 380 gives 374; the lower value wins and the panel becomes 304
    // high.
    int limite = painel->y() + painel->height();
    for (QWidget* c : campos) {
        // Only a control that shares some horizontal span with the panel counts: one at x 20 to
        // 220 does for a panel at 20 to 520, one starting at 540 does not.
        const bool lado = c->x() < painel->x() + painel->width() && painel->x() < c->x() + c->width();
        // A control that starts at or above the panel's top sets no limit, since shortening the
        // panel from below could not uncover it.
        if (lado && c->y() > painel->y())
            limite = std::min(limite, c->y() - 6);
    }
    // With less than 120 pixels left the panel keeps its size, even though it then covers the
    // field.
    if (limite - painel->y() >= 120 && limite != painel->y() + painel->height())
        painel->resize(painel->width(), limite - painel->y());
}

// The object name matters beyond debugging: Foco looks up the control to focus by it. Many callers
// pass a null parent, and the widget then gets its owner when it is added to a layout.
template <class W>
W* Novo(QWidget* pai, const char* nome) {
    W* w = new W(pai);
    w->setObjectName(nome);
    return w;
}

// The literal is read as UTF-8, which the accented captions need. With direita the text is
// right-aligned, as for amounts.
QLabel* Rotulo(QWidget* pai, const char* nome, const char* texto = "", bool direita = false) {
    QLabel* l = Novo<QLabel>(pai, nome);
    l->setText(QString::fromUtf8(texto));
    if (direita)
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Refills the list only when its lines differ, because a refill on each repaint would lose the
// scroll position. The selected row and the enabled state are applied either way.
void MostraLista(QListWidget* w, const TListaTela& lista) {
    QStringList linhas;
    for (const std::string& l : lista.linhas)
        linhas << Q(l);
    // The counts are compared first, so the loop below never asks for an item that does not exist.
    bool igual = w->count() == linhas.size();
    for (int i = 0; igual && i < linhas.size(); ++i)
        igual = w->item(i)->text() == linhas[i];
    if (!igual) {
        w->clear();
        w->addItems(linhas);
    }
    // This comes after any refill, since clear() drops the current row. A value of -1 leaves no
    // row current.
    w->setCurrentRow(lista.selecionada);
    w->setEnabled(lista.habilitada);
}

// setPlainText moves the cursor and scroll back to the start, so text that has not changed is left
// alone and the operator can keep reading further down.
void MostraTexto(QPlainTextEdit* w, const std::vector<std::string>& linhas) {
    QStringList l;
    for (const std::string& s : linhas)
        l << Q(s);
    const QString texto = l.join('\n');
    if (w->toPlainText() != texto)
        w->setPlainText(texto);
}

// The status line over any background: a light text gets a dark band, a
// dark text a light one.
void ContrastaFundo(QLabel* rotulo) {
    // The layout may give the label any text colour, so the band is chosen from the colour in use:
    // white has lightness 1.0 and gets the dark band, black has 0.0 and gets the light one.
    const QColor texto = rotulo->palette().color(QPalette::WindowText);
    const QColor fundo = texto.lightnessF() > 0.5 ? QColor(0x20, 0x20, 0x20) : QColor(0xF4, 0xF4, 0xF4);
    QPalette pal = rotulo->palette();
    // The palette is set only when the band's colour changes, which spares a palette change event
    // on each repaint.
    if (pal.color(QPalette::Window) != fundo) {
        pal.setColor(QPalette::Window, fundo);
        rotulo->setPalette(pal);
    }
    // An empty message gets no band, otherwise an empty strip would lie over the background
    // picture.
    rotulo->setAutoFillBackground(!rotulo->text().isEmpty());
}

}  // namespace

// The order has to match the totais and alvos arrays in the constructor, which are walked with the
// same index.
const char* const TframePagamento::kLegendasTotais[4] = {"Valor do cupom", "Total pago", "Falta pagar", "Troco"};

// Builds the widget tree with default positions, then connects the signals. The handlers test
// pagamento_, tef_ or sitef_ when they run, so the frame can exist before any of them is linked.
TframePagamento::TframePagamento(QWidget* parent) : QWidget(parent) {
    setObjectName("framePagamento");
    Image3 = new QLabel(this);
    Image3->setObjectName("Image3");
    Image3->setScaledContents(true);
    // The picture goes to the bottom of the stacking order so that it does not cover the controls.
    Image3->lower();

    lblPagtoMensagem = new TRotuloAjustado(this);
    lblPagtoMensagem->setObjectName("lblPagtoMensagem");
    lblPagtoMensagem->setGeometry(20, 560, 760, 30);
    lblPagtoMensagem->setMargin(3);
    // Watching the label lets AjustaMensagem correct it whenever something else moves it, resizes
    // it or changes its font.
    lblPagtoMensagem->installEventFilter(this);
    lblSitefMenu = Rotulo(this, "lblSitefMenu");
    lblSitefMenu->setGeometry(20, 10, 500, 24);
    lblSitefOperador = Rotulo(this, "lblSitefOperador");
    lblSitefOperador->setGeometry(540, 350, 240, 24);
    lblSitefCliente = Rotulo(this, "lblSitefCliente");
    lblSitefCliente->setGeometry(540, 380, 240, 24);
    const char* totais[] = {"lblValorCupom", "lblPagtoTotal", "lblPagtoFalta", "lblValorTroco"};
    QLabel** alvos[] = {&lblValorCupom, &lblPagtoTotal, &lblPagtoFalta, &lblValorTroco};
    // Each number has its caption right above it, wherever the layout puts it.
    for (int i = 0; i < 4; ++i) {
        *alvos[i] = Rotulo(this, totais[i], "", true);
        (*alvos[i])->setGeometry(540, 60 + 70 * i, 240, 40);
        // Adding 3 skips the "lbl" prefix, so "lblValorCupom" gives the caption the name
        // "lblLegendaValorCupom".
        QLabel* legenda = Rotulo(this, (std::string("lblLegenda") + (totais[i] + 3)).c_str(), kLegendasTotais[i]);
        // The buddy link is how PosicionaLegenda and eventFilter get from a caption to its number.
        legenda->setBuddy(*alvos[i]);
        // The caption has to be stored before the filter is installed and PosicionaLegenda is
        // called, since both read it from legendas_.
        legendas_[i] = legenda;
        (*alvos[i])->installEventFilter(this);
        PosicionaLegenda(i);
    }

    QWidget* panSitef = Novo<QWidget>(this, "panSitef");
    panSitef->setGeometry(20, 40, 500, 300);
    lbxSitefMenu = Novo<QListWidget>(panSitef, "lbxSitefMenu");
    lbxSitefMenu->setGeometry(0, 0, 500, 300);
    memEmissaoCupom = Novo<QPlainTextEdit>(panSitef, "memEmissaoCupom");
    memEmissaoCupom->setReadOnly(true);
    memEmissaoCupom->setGeometry(0, 0, 500, 300);
    // The receipt text occupies the same rectangle as the menu list and lies above it, so showing
    // it covers the list.
    memEmissaoCupom->hide();

    lblPagtoValor = Rotulo(this, "lblPagtoValor", "SELECIONE");
    lblPagtoValor->setGeometry(20, 350, 300, 24);
    edtPagtoValor = Novo<QLineEdit>(this, "edtPagtoValor");
    edtPagtoValor->setGeometry(20, 380, 200, 30);
    edtPagtoValor->setAlignment(Qt::AlignRight);
    edtPagtoValor->setEnabled(false);

    // The wizard: one page per tab, in their order, and the button bar.
    panChequeSitef = Novo<QWidget>(this, "panChequeSitef");
    panChequeSitef->setGeometry(20, 40, 500, 420);
    panChequeSitef->hide();
    auto* colunaWizard = new QVBoxLayout(panChequeSitef);
    pagWizardConta = Novo<QStackedWidget>(panChequeSitef, "pagWizardConta");
    colunaWizard->addWidget(pagWizardConta);
    // Pages are numbered in the order of these calls, and Atualiza casts the state's aba straight
    // to that number: tabChqContas is 0, tabChqPlanos 1, up to tabPix at 7. Adding or moving a
    // page means changing the enumeration in step.
    auto aba = [this](const char* nome) {
        QWidget* w = Novo<QWidget>(pagWizardConta, nome);
        pagWizardConta->addWidget(w);
        return new QVBoxLayout(w);
    };
    QVBoxLayout* contas = aba("tabChqContas");
    lbxContaBanc = Novo<QListWidget>(nullptr, "lbxContaBanc");
    contas->addWidget(lbxContaBanc);
    QVBoxLayout* planos = aba("tabChqPlanos");
    lblContaBanc = Rotulo(nullptr, "lblContaBanc");
    lbxParcelamento = Novo<QListWidget>(nullptr, "lbxParcelamento");
    planos->addWidget(lblContaBanc);
    planos->addWidget(lbxParcelamento);
    QVBoxLayout* numeros = aba("tabChqNumeros");
    panNumeroCheque = Novo<QWidget>(nullptr, "panNumeroCheque");
    auto* linhaNumero = new QHBoxLayout(panNumeroCheque);
    linhaNumero->addWidget(Rotulo(nullptr, "Label2", "Nº do 1º cheque:"));
    edtPrimCheque = Novo<QLineEdit>(nullptr, "edtPrimCheque");
    edtPrimCheque->setMaxLength(6);
    edtPrimCheque->setAlignment(Qt::AlignRight);
    linhaNumero->addWidget(edtPrimCheque);
    lblTotalCheques = Rotulo(nullptr, "lblTotalCheques", "", true);
    linhaNumero->addWidget(lblTotalCheques);
    stgDadosCheques = Novo<QTableWidget>(nullptr, "stgDadosCheques");
    // The columns are treated differently: Atualiza keeps the date read-only, an edited number is
    // stored as typed, and an edited amount goes through ValidaValorCheque.
    stgDadosCheques->setColumnCount(3);
    stgDadosCheques->setHorizontalHeaderLabels({"Data", QString::fromUtf8("Número"), "Valor"});
    stgDadosCheques->verticalHeader()->hide();
    numeros->addWidget(panNumeroCheque);
    numeros->addWidget(stgDadosCheques);
    // The TEF library's dialog: its title, its text, an input when it asks
    // for one, OK and Cancel.
    QVBoxLayout* sitef = aba("tabSiTef");
    lblSitefTitulo = Rotulo(nullptr, "lblSitefTitulo");
    lblSitefTexto = Rotulo(nullptr, "lblSitefTexto");
    lblSitefTexto->setWordWrap(true);
    lblSitefEntrada = Rotulo(nullptr, "lblSitefEntrada");
    edtSitefEntrada = Novo<QLineEdit>(nullptr, "edtSitefEntrada");
    lblSitefEntrada->setBuddy(edtSitefEntrada);
    btnSitefOK = Novo<QPushButton>(nullptr, "btnSitefOK");
    btnSitefOK->setText("&OK");
    btnSitefCancelar = Novo<QPushButton>(nullptr, "btnSitefCancelar");
    btnSitefCancelar->setText("&Cancelar");
    for (QWidget* w : std::initializer_list<QWidget*>{lblSitefTitulo, lblSitefTexto, lblSitefEntrada, edtSitefEntrada,
                                                      btnSitefOK, btnSitefCancelar})
        sitef->addWidget(w);
    QVBoxLayout* pos = aba("tabPOS");
    lblPOSnomeLista = Rotulo(nullptr, "lblPOSnomeLista", "Selecione o nº de parcelas:");
    lbxOpcoesPOS = Novo<QListWidget>(nullptr, "lbxOpcoesPOS");
    lblPosParcela = Rotulo(nullptr, "lblPosParcela");
    edtNumNSU = Novo<QLineEdit>(nullptr, "edtNumNSU");
    edtNumNSU->setMaxLength(20);
    edtNumNSU->setAlignment(Qt::AlignRight);
    btnPosOK = Novo<QPushButton>(nullptr, "btnPosOK");
    btnPosOK->setText("OK");
    for (QWidget* w : std::initializer_list<QWidget*>{lblPOSnomeLista, lbxOpcoesPOS, lblPosParcela,
                                                      Rotulo(nullptr, "Label3", "CV / NSU:"), edtNumNSU, btnPosOK})
        pos->addWidget(w);
    // A yes/no question of the TEF loop.
    QVBoxLayout* dialogo = aba("tabDialog");
    lblDialogTexto = Rotulo(nullptr, "lblDialogTexto");
    lblDialogTexto->setWordWrap(true);
    btnDialogSim = Novo<QPushButton>(nullptr, "btnDialogSim");
    btnDialogSim->setText("&Sim");
    btnDialogNao = Novo<QPushButton>(nullptr, "btnDialogNao");
    btnDialogNao->setText("&Não");
    for (QWidget* w : std::initializer_list<QWidget*>{lblDialogTexto, btnDialogSim, btnDialogNao})
        dialogo->addWidget(w);
    QVBoxLayout* vale = aba("tabVale");
    chkValeTroca = Novo<QCheckBox>(nullptr, "chkValeTroca");
    chkValeTroca->setText("Identificado");
    edtCodigoVale = Novo<QLineEdit>(nullptr, "edtCodigoVale");
    btnGetVouchers = Novo<QPushButton>(nullptr, "btnGetVouchers");
    btnGetVouchers->setText("Pesquisar");
    lbxVouchers = Novo<QListWidget>(nullptr, "lbxVouchers");
    for (QWidget* w : std::initializer_list<QWidget*>{chkValeTroca, Rotulo(nullptr, "lblCodigoVale", "Código"),
                                                      edtCodigoVale, btnGetVouchers, lbxVouchers})
        vale->addWidget(w);
    QVBoxLayout* pix = aba("tabPix");
    btnGerarPIX = Novo<QPushButton>(nullptr, "btnGerarPIX");
    btnGerarPIX->setText("PIX");
    lblStatusPIX = Rotulo(nullptr, "lblStatusPIX", kSituacaoPixInicial);
    lblStatusPIX->setAlignment(Qt::AlignCenter);
    memPix = Novo<QPlainTextEdit>(nullptr, "memPix");
    memPix->setReadOnly(true);
    pBarPix = Novo<QProgressBar>(nullptr, "pBarPix");
    // The bar accepts 0 to 60; QProgressBar ignores a setValue outside its range and keeps the
    // previous position.
    pBarPix->setMaximum(60);
    imgQRCodePix = Rotulo(nullptr, "imgQRCodePix");
    imgQRCodePix->setAlignment(Qt::AlignCenter);
    // The QR code beside the charge's lines, at the size it is drawn, so it
    // stays whole inside the panel.
    imgQRCodePix->setFixedSize(kLadoQrPix, kLadoQrPix);
    auto* linhaPix = new QHBoxLayout();
    auto* colunaPix = new QVBoxLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{btnGerarPIX, lblStatusPIX, memPix, pBarPix})
        colunaPix->addWidget(w);
    linhaPix->addWidget(imgQRCodePix, 0, Qt::AlignTop);
    linhaPix->addLayout(colunaPix, 1);
    // The controls placed in colunaPix have no parent until this call, which joins the nested
    // layouts to the page and makes the page their owner.
    pix->addLayout(linhaPix);

    panBotoes = Novo<QWidget>(panChequeSitef, "panBotoes");
    auto* barra = new QHBoxLayout(panBotoes);
    lblParcelamento = Rotulo(nullptr, "lblParcelamento");
    btnCheqEditar = Novo<QPushButton>(nullptr, "btnCheqEditar");
    btnCheqEditar->setText("&Editar");
    btnCheqPagar = Novo<QPushButton>(nullptr, "btnCheqPagar");
    btnCheqPagar->setText("&Pagar");
    barra->addWidget(lblParcelamento);
    barra->addWidget(btnCheqEditar);
    barra->addWidget(btnCheqPagar);
    colunaWizard->addWidget(panBotoes);

    tmrGaveta = new QTimer(this);
    // Only the interval is set here. Atualiza starts and stops both timers from the flags in the
    // state.
    tmrGaveta->setInterval(200);
    tmrPix = new QTimer(this);
    tmrPix->setInterval(1000);

    // Input goes to the behaviour, which then asks for a repaint.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbxSitefMenu, edtPagtoValor, lbxContaBanc, lbxParcelamento, edtPrimCheque,
                                         lbxOpcoesPOS, edtNumNSU, edtCodigoVale, lbxVouchers, edtSitefEntrada})
        w->installEventFilter(this);
    // What the operator types is the behaviour's at once, so that a repaint
    // in the middle of it (a refused scan's message, a timer) shows it as it
    // stands instead of the text the field had before.
    for (auto [campo, texto] :
         {std::pair{edtPagtoValor, &TTelaPagamento::edtPagtoValor},
          std::pair{edtPrimCheque, &TTelaPagamento::edtPrimCheque}, std::pair{edtNumNSU, &TTelaPagamento::edtNumNSU},
          std::pair{edtCodigoVale, &TTelaPagamento::edtCodigoVale}})
        connect(campo, &QLineEdit::textChanged, this, [this, texto](const QString& digitado) {
            // Without the pintando_ test a paint would write back into the state it is reading: an
            // amount of "#" is shown blank, and the resulting signal would replace the mark with
            // an empty string.
            if (pagamento_ && !pintando_)
                pagamento_->Tela.*texto = digitado.toStdString();
        });
    // So is the line the operator moved to on a list.
    for (auto [lista, linhas] :
         {std::pair{lbxSitefMenu, &TTelaPagamento::lbxSitefMenu},
          std::pair{lbxContaBanc, &TTelaPagamento::lbxContaBanc},
          std::pair{lbxParcelamento, &TTelaPagamento::lbxParcelamento},
          std::pair{lbxOpcoesPOS, &TTelaPagamento::lbxOpcoesPOS}, std::pair{lbxVouchers, &TTelaPagamento::lbxVouchers}})
        connect(lista, &QListWidget::currentRowChanged, this, [this, linhas](int linha) {
            // The test protects the selection: when MostraLista clears a list the current row
            // becomes -1, and storing that would overwrite selecionada before MostraLista has
            // applied it.
            if (pagamento_ && !pintando_)
                (pagamento_->Tela.*linhas).selecionada = linha;
        });
    // itemClicked comes from the mouse only, so moving with the arrow keys or setting the row in a
    // paint changes the selection without choosing the entry.
    connect(lbxSitefMenu, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (pagamento_ && !pintando_)
            pagamento_->CliqueLista(lbxSitefMenu->row(item));
    });
    connect(lbxParcelamento, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (pagamento_ && !pintando_)
            pagamento_->CliquePlano(lbxParcelamento->row(item));
    });
    connect(btnCheqEditar, &QPushButton::clicked, this, [this] {
        if (pagamento_)
            pagamento_->EditarCheques();
    });
    connect(btnCheqPagar, &QPushButton::clicked, this, [this] {
        if (pagamento_)
            pagamento_->PagarCheques();
    });
    // Filling the table in Atualiza raises this signal too, hence the pintando_ test. For a real
    // edit, an amount typed in row 1 reaches ValidaValorCheque(1, text), while the other columns
    // are written directly if the row still exists in the state.
    connect(stgDadosCheques, &QTableWidget::cellChanged, this, [this](int linha, int coluna) {
        if (!pagamento_ || pintando_)
            return;
        auto& celulas = pagamento_->Tela.stgDadosCheques;
        const std::string texto = stgDadosCheques->item(linha, coluna)->text().toStdString();
        if (coluna == 2)
            pagamento_->ValidaValorCheque(linha, texto);
        else if (linha < static_cast<int>(celulas.size()))
            celulas[static_cast<std::size_t>(linha)][static_cast<std::size_t>(coluna)] = texto;
        // The repaint puts into the cell whatever the state holds now, which after validation may
        // differ from what was typed.
        Atualiza();
    });
    connect(btnPosOK, &QPushButton::clicked, this, [this] {
        if (!pagamento_)
            return;
        // Typing has already stored the text as entered; this replaces it with upper case before
        // the confirmation, so "ab12" is held as "AB12".
        pagamento_->Tela.edtNumNSU = edtNumNSU->text().toUpper().toStdString();
        pagamento_->ConfirmaPOS();
    });
    connect(chkValeTroca, &QCheckBox::toggled, this, [this](bool marcado) {
        // setChecked in a paint raises toggled as well, and without the test each change painted
        // from the state would be reported as a click.
        if (pagamento_ && !pintando_)
            pagamento_->AlternaValeTroca(marcado);
    });
    connect(btnGetVouchers, &QPushButton::clicked, this, [this] {
        if (!pagamento_)
            return;
        pagamento_->Tela.edtCodigoVale = edtCodigoVale->text().toStdString();
        pagamento_->PesquisaVouchers();
    });
    connect(btnGerarPIX, &QPushButton::clicked, this, [this] {
        if (pagamento_)
            pagamento_->GerarPix();
    });
    // OK follows the length while the operator types: with a minimum of 4 it stays disabled at
    // three characters and is enabled by the fourth. AtualizaDialogoTef applies the same rule on a
    // paint.
    connect(edtSitefEntrada, &QLineEdit::textChanged, this, [this](const QString& texto) {
        if (tef_)
            btnSitefOK->setEnabled(texto.size() >= tef_->DialogoAtual().tamMinimo);
    });
    // The entry is passed straight to the TEF object instead of being kept in Tela as the other
    // fields are. The repaint then shows the dialog that is current after the answer.
    connect(btnSitefOK, &QPushButton::clicked, this, [this] {
        if (tef_)
            tef_->BotaoSitef(true, edtSitefEntrada->text().toStdString());
        Atualiza();
    });
    connect(btnSitefCancelar, &QPushButton::clicked, this, [this] {
        if (tef_)
            tef_->BotaoSitef(false, {});
        Atualiza();
    });
    // One loop connects both answers; sim is captured by value, so each button keeps its own after
    // the loop has ended.
    for (const bool sim : {true, false})
        connect(sim ? btnDialogSim : btnDialogNao, &QPushButton::clicked, this, [this, sim] {
            if (sitef_)
                sitef_->RespondePergunta(sim);
            Atualiza();
        });
    connect(tmrGaveta, &QTimer::timeout, this, [this] {
        if (pagamento_)
            pagamento_->TickGaveta();
    });
    connect(tmrPix, &QTimer::timeout, this, [this] {
        if (pagamento_)
            pagamento_->TickPix();
    });
}

// QWidget's destructor deletes the children when this class's own members are already gone, so a
// late signal would run a handler on destroyed state. findChildren is recursive and therefore also
// reaches the controls nested in the wizard's pages.
TframePagamento::~TframePagamento() {
    // The controls go after the frame itself: what they signal as they go
    // (a list emptied) no longer reaches it.
    for (QObject* controle : findChildren<QObject*>())
        QObject::disconnect(controle, nullptr, this, nullptr);
}

// The behaviour resets its state first and the page is painted from the result. With no behaviour
// linked, neither step has an effect.
void TframePagamento::InicializaTela() {
    if (pagamento_)
        pagamento_->InicializaTela();
    Atualiza();
}

// Only the timers stop; the flags in the state stay as they are, so a later Atualiza starts again
// any timer whose flag is still set.
void TframePagamento::FinalizaTela() {
    tmrGaveta->stop();
    tmrPix->stop();
}

// The previous behaviour loses its callback before the pointer changes, so it can no longer
// repaint this frame. Passing null detaches the page, which keeps its last painted contents. The
// frame stores only the pointer, so the behaviour must outlive the link.
void TframePagamento::Liga(TPagamento* pagamento) {
    if (pagamento_)
        pagamento_->AoMudar = nullptr;
    pagamento_ = pagamento;
    if (pagamento_)
        pagamento_->AoMudar = [this] { Atualiza(); };
    Atualiza();
}

void TframePagamento::LigaTef(TTefDoPagamento* tef, TTefSitef* sitef) {
    tef_ = tef;
    sitef_ = sitef;
    // An empty key matches no dialog, because the key built in AtualizaDialogoTef contains
    // separators even when all its texts are empty. The first dialog after linking therefore
    // starts from its initial text.
    dialogoPintado_.clear();
    Atualiza();
}

// Runs inside Atualiza, on each paint, whether or not the TEF page is the one on top.
void TframePagamento::AtualizaDialogoTef() {
    if (!tef_)
        return;
    const TDialogoSitef& d = tef_->DialogoAtual();
    lblSitefTitulo->setText(Q(d.titulo));
    lblSitefTexto->setText(Q(d.texto));
    lblSitefEntrada->setText(Q(d.rotulo));
    lblSitefEntrada->setVisible(d.entradaVisivel);
    edtSitefEntrada->setVisible(d.entradaVisivel);
    edtSitefEntrada->setEchoMode(d.entradaMascarada ? QLineEdit::Password : QLineEdit::Normal);
    // A maximum of zero or less means the dialog sets no limit, and QLineEdit's own default of
    // 32767 applies. This has to precede the setText below, or the previous dialog's limit could
    // cut the new initial text.
    edtSitefEntrada->setMaxLength(d.tamMaximo > 0 ? d.tamMaximo : 32767);
    // A new dialog starts from its initial text; a repaint keeps what was typed.
    const std::string chave = d.titulo + '\n' + d.texto + '\n' + std::to_string(d.comando) + '\n' +
                              std::to_string(d.tipoCampo) + '\n' + d.rotulo;
    // The key joins title, text, command, field type and label. While it stays the same, a repaint
    // leaves a half-typed entry in place; a change in any one part counts as a new dialog.
    if (chave != dialogoPintado_) {
        dialogoPintado_ = chave;
        edtSitefEntrada->setText(Q(d.textoInicial));
    }
    // A dialog without an entry can be confirmed at once, whatever the hidden field contains. With
    // one, the minimum length decides, which also settles the state after the initial text was
    // set.
    btnSitefOK->setEnabled(!d.entradaVisivel || edtSitefEntrada->text().size() >= d.tamMinimo);
    btnSitefCancelar->setVisible(d.naoVisivel);
    btnSitefOK->setDefault(!d.padraoNao);
    btnSitefCancelar->setDefault(d.padraoNao);
    lblDialogTexto->setText(Q(tef_->TextoPergunta()));
}

// Unites the visible totals and captions in screen coordinates. Numbers at y 60 and y 130, each
// 240 by 40, give one area 240 wide and 110 high. Hidden labels add nothing, and if all are hidden
// the result is an empty rectangle.
QRect TframePagamento::AreaTotais() const {
    QRect area;
    for (const QLabel* l : {lblValorCupom, lblPagtoTotal, lblPagtoFalta, lblValorTroco, legendas_[0], legendas_[1],
                            legendas_[2], legendas_[3]})
        if (l && l->isVisible())
            area |= QRect(l->mapToGlobal(QPoint(0, 0)), l->size());
    return area;
}

// A page that gets shorter can leave the status line past its bottom edge, so its position is
// checked on each resize.
void TframePagamento::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    AjustaMensagem();
}

// Copies the whole state into the widgets. A request that arrives while a paint is running is
// dropped, not queued. There must be no return between setting pintando_ and clearing it, or the
// page would stop painting and ignore most input.
void TframePagamento::Atualiza() {
    if (!pagamento_ || pintando_)
        return;
    pintando_ = true;
    // This is a reference, not a copy, so a handler that wrote to Tela during the paint would
    // change what the following lines read.
    const TTelaPagamento& t = pagamento_->Tela;
    lblPagtoMensagem->setText(Q(t.lblPagtoMensagem));
    lblSitefMenu->setText(Q(t.lblSitefMenu));
    // "#" stands for no TEF message: nothing is shown.
    for (auto [rotulo, texto] :
         {std::pair{lblSitefOperador, &t.lblSitefOperador}, std::pair{lblSitefCliente, &t.lblSitefCliente}})
        rotulo->setText(*texto == "#" ? QString() : Q(*texto));
    // Must follow the setText of this label, since whether the band is drawn depends on the text.
    ContrastaFundo(lblPagtoMensagem);
    lblValorCupom->setText(Q(t.lblValorCupom));
    lblPagtoTotal->setText(Q(t.lblPagtoTotal));
    lblPagtoFalta->setText(Q(t.lblPagtoFalta));
    lblValorTroco->setText(Q(t.lblValorTroco));
    MostraLista(lbxSitefMenu, t.lbxSitefMenu);
    memEmissaoCupom->setVisible(t.memEmissaoCupomVisivel);
    MostraTexto(memEmissaoCupom, t.memEmissaoCupom);
    lblPagtoValor->setText(Q(t.edtPagtoValorRotulo));
    // "#" is the behaviour's mark of an amount being worked out: shown blank.
    const QString valor = t.edtPagtoValor == "#" ? QString() : Q(t.edtPagtoValor);
    // The field is rewritten only when its text differs, because setText moves the cursor to the
    // end and would disturb an edit in the middle of the amount. The other entry fields below
    // follow the same rule.
    if (edtPagtoValor->text() != valor)
        edtPagtoValor->setText(valor);
    edtPagtoValor->setEnabled(t.edtPagtoValorHabilitado);

    panChequeSitef->setVisible(t.wizardVisivel);
    // Done on each paint, so the panel gives way to the amount field even if the layout has moved
    // either of them since.
    LiberaCampoValor(panChequeSitef, {lblPagtoValor, edtPagtoValor});
    pagWizardConta->setCurrentIndex(static_cast<int>(t.aba));
    panBotoes->setVisible(t.panBotoesVisivel);
    lblParcelamento->setText(Q(t.lblParcelamento));
    btnCheqEditar->setEnabled(t.btnCheqEditarHabilitado);
    btnCheqPagar->setEnabled(t.btnCheqPagarHabilitado);
    MostraLista(lbxContaBanc, t.lbxContaBanc);
    lblContaBanc->setText(Q(t.lblContaBanc));
    MostraLista(lbxParcelamento, t.lbxParcelamento);
    panNumeroCheque->setEnabled(t.panNumeroChequeHabilitado);
    if (edtPrimCheque->text() != Q(t.edtPrimCheque))
        edtPrimCheque->setText(Q(t.edtPrimCheque));
    lblTotalCheques->setText(Q(t.lblTotalCheques));
    // Rows beyond the new count are removed with their items, and added rows start with no items,
    // which is why the loop tests for a missing item.
    stgDadosCheques->setRowCount(static_cast<int>(t.stgDadosCheques.size()));
    for (int i = 0; i < static_cast<int>(t.stgDadosCheques.size()); ++i)
        for (int c = 0; c < 3; ++c) {
            const QString texto = Q(t.stgDadosCheques[static_cast<std::size_t>(i)][c]);
            // Column 0, the date, stays read-only even when the grid is editable.
            const bool editavel = t.stgDadosChequesEditavel && c != 0;
            // A cell as it stands is left alone: a cell being edited keeps
            // what the operator is typing in it.
            if (const QTableWidgetItem* atual = stgDadosCheques->item(i, c);
                atual && atual->text() == texto && atual->flags().testFlag(Qt::ItemIsEditable) == editavel)
                continue;
            auto* item = new QTableWidgetItem(texto);
            if (c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!editavel)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces.
            stgDadosCheques->setItem(i, c, item);
        }
    stgDadosCheques->setEnabled(t.stgDadosChequesHabilitada);
    stgDadosCheques->resizeColumnsToContents();
    lblPOSnomeLista->setText(Q(t.lblPOSnomeLista));
    MostraLista(lbxOpcoesPOS, t.lbxOpcoesPOS);
    lblPosParcela->setText(Q(t.lblPosParcela));
    if (edtNumNSU->text() != Q(t.edtNumNSU))
        edtNumNSU->setText(Q(t.edtNumNSU));
    chkValeTroca->setChecked(t.chkValeTroca);
    edtCodigoVale->setEnabled(t.edtCodigoValeHabilitado);
    if (edtCodigoVale->text() != Q(t.edtCodigoVale))
        edtCodigoVale->setText(Q(t.edtCodigoVale));
    MostraLista(lbxVouchers, t.lbxVouchers);
    lblStatusPIX->setText(Q(t.lblStatusPIX));
    MostraTexto(memPix, t.memPix);
    pBarPix->setValue(t.pBarPix);
    btnGerarPIX->setEnabled(t.btnGerarPIXHabilitado);
    QPixmap qr;
    // An empty image or bytes that do not decode as PNG clear the label, so the code of an earlier
    // charge does not stay on screen.
    if (!t.imgQRCodePix.empty() && qr.loadFromData(reinterpret_cast<const uchar*>(t.imgQRCodePix.data()),
                                                   static_cast<uint>(t.imgQRCodePix.size()), "PNG"))
        imgQRCodePix->setPixmap(qr.scaled(kLadoQrPix, kLadoQrPix, Qt::KeepAspectRatio));
    else
        imgQRCodePix->clear();

    AtualizaDialogoTef();
    // The timer is touched only when its state has to change. Calling start() on a running QTimer
    // begins its interval again, so repaints coming faster than the interval would keep it from
    // ever firing.
    if (t.tmrGavetaAtivo != tmrGaveta->isActive())
        t.tmrGavetaAtivo ? tmrGaveta->start() : tmrGaveta->stop();
    if (t.tmrPixAtivo != tmrPix->isActive())
        t.tmrPixAtivo ? tmrPix->start() : tmrPix->stop();
    // Focus comes last because it depends on the visibility and enabled state set above.
    Foco();
    pintando_ = false;
}

// Moves the focus to the control named in the state. It reads pagamento_ without a test, so it may
// be called only when a behaviour is linked, as Atualiza ensures. An empty name leaves the focus
// where it is.
void TframePagamento::Foco() {
    const std::string& nome = pagamento_->Tela.foco;
    if (nome.empty())
        return;
    // Only a control the operator sees takes the focus: a hidden one would
    // take it from the page shown (the sale page after the sale's end).
    if (QWidget* w = findChild<QWidget*>(Q(nome)); w && w->isEnabled() && w->isVisible()) {
        // A control of its own (a grid cell's editor) holding the focus is
        // left alone with what is being typed in it.
        const bool tinha = w->hasFocus() || w->isAncestorOf(QApplication::focusWidget());
        if (tinha)
            return;
        w->setFocus();
        // An edit field taking the focus has its text selected, so the
        // operator's first key types over it; a repaint leaves the typing alone.
        if (auto* campo = qobject_cast<QLineEdit*>(w))
            campo->selectAll();
    }
}

// Carries out Enter for the control that received it: its row or text is first copied into the
// state, then the matching step of the behaviour is called. The caller must have checked
// pagamento_.
void TframePagamento::Enter(QObject* objeto) {
    TTelaPagamento& t = pagamento_->Tela;
    auto linha = [](QListWidget* w, TListaTela& lista) { lista.selecionada = w->currentRow(); };
    if (objeto == lbxSitefMenu) {
        linha(lbxSitefMenu, t.lbxSitefMenu);
        pagamento_->EnterLista();
    } else if (objeto == edtPagtoValor) {
        t.edtPagtoValor = edtPagtoValor->text().toStdString();
        pagamento_->InserirPagamento();
    } else if (objeto == lbxContaBanc) {
        linha(lbxContaBanc, t.lbxContaBanc);
        pagamento_->SelecionaConta();
    } else if (objeto == lbxParcelamento) {
        linha(lbxParcelamento, t.lbxParcelamento);
        pagamento_->EnterPlano();
    } else if (objeto == edtPrimCheque) {
        t.edtPrimCheque = edtPrimCheque->text().toStdString();
        pagamento_->EnterPrimeiroCheque();
    } else if (objeto == lbxOpcoesPOS) {
        linha(lbxOpcoesPOS, t.lbxOpcoesPOS);
        pagamento_->EnterOpcaoPOS();
    } else if (objeto == edtNumNSU) {
        // Going through the button runs its handler, including the upper-casing, so Enter and a
        // click give the same result; click() does nothing while the button is disabled.
        btnPosOK->click();
    } else if (objeto == edtCodigoVale) {
        btnGetVouchers->click();
    } else if (objeto == edtSitefEntrada) {
        // Enter on an entry that is still too short has no effect, as OK is disabled then.
        if (btnSitefOK->isEnabled())
            btnSitefOK->click();
    } else if (objeto == lbxVouchers) {
        linha(lbxVouchers, t.lbxVouchers);
        pagamento_->EnterVoucher();
    }
}

// Puts the caption directly above its number with the same left edge and width: for a number at y
// 60 and a caption 16 high, it goes to y 44. Near the top of the page the position stops at 0.
void TframePagamento::PosicionaLegenda(int i) {
    QLabel* legenda = legendas_[i];
    const QWidget* valor = legenda->buddy();  // the number it captions
    const int altura = legenda->sizeHint().height();
    legenda->setGeometry(valor->x(), std::max(0, valor->y() - altura), valor->width(), altura);
    // isVisibleTo ignores whether the frame itself is shown. With isVisible the captions would be
    // hidden when this runs in the constructor, before the page appears.
    legenda->setVisible(valor->isVisibleTo(this));
    // In the layout's colour of its number, readable on the same background.
    const QColor cor = valor->palette().color(QPalette::WindowText);
    if (legenda->palette().color(QPalette::WindowText) != cor) {
        QPalette pal = legenda->palette();
        pal.setColor(QPalette::WindowText, cor);
        legenda->setPalette(pal);
    }
}

void TframePagamento::AjustaMensagem() {
    // The status line as tall as its text and whole on the page, wherever
    // the layout puts it.
    QLabel* m = lblPagtoMensagem;
    // The text's height plus the margin above and below: a font height of 17 with margin 3 gives
    // 23. The resize and move below come back here through eventFilter; the comparisons end that,
    // since the next call finds nothing left to change.
    const int altura = m->fontMetrics().height() + 2 * m->margin();
    if (m->height() != altura)
        m->resize(m->width(), altura);
    if (height() > altura && m->y() + altura > height())
        m->move(m->x(), height() - altura);
}

// Sees events of the watched controls before they do. Returning true consumes a key; layout events
// are only observed and go on to the control.
bool TframePagamento::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == lblPagtoMensagem &&
        (evento->type() == QEvent::Move || evento->type() == QEvent::Resize || evento->type() == QEvent::FontChange))
        AjustaMensagem();
    // A caption follows its number when that is moved, resized, shown, hidden or recoloured. The
    // null test covers events that arrive while the constructor has not yet created all captions.
    if (evento->type() == QEvent::Move || evento->type() == QEvent::Resize || evento->type() == QEvent::Show ||
        evento->type() == QEvent::Hide || evento->type() == QEvent::PaletteChange)
        for (int i = 0; i < 4; ++i)
            if (legendas_[i] && objeto == legendas_[i]->buddy())
                PosicionaLegenda(i);
    if (pagamento_ && evento->type() == QEvent::KeyPress) {
        const auto* ev = static_cast<QKeyEvent*>(evento);
        const int tecla = ev->key();
        // Return and the keypad's Enter are treated alike and do not reach the control, even when
        // Enter() has no step for it.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            Enter(objeto);
            return true;
        }
        // A method's key on the method list chooses that method.
        if (objeto == lbxSitefMenu && ev->text().size() == 1 && ev->text().at(0).isPrint() &&
            pagamento_->TeclaForma(ev->text().toStdString()))
            return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

}  // namespace pdv
