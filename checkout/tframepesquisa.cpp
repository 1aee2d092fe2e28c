/*
 * Builds the product search page at fixed positions and ties it to a TPesquisaTela that holds the
 * state. Keys and clicks are caught by the event filter or by signal handlers and handed to that
 * object. The handlers do not repaint; new state appears when Atualiza copies the text, options
 * and grid back into the widgets. The link is a raw pointer set by Liga and dropped by
 * FinalizaTela, so it is tested before each use.
 */
#include "checkout/tframepesquisa.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "checkout/rotuloajustado.h"
#include "platform/log.h"

namespace pdv {

TframePesquisa::TframePesquisa(QWidget* parent) : QWidget(parent) {
    setObjectName("framePesquisa");
    Image4 = new QLabel(this);
    Image4->setObjectName("Image4");
    Image4->setScaledContents(true);
    Image4->lower();
    edtPesqTexto = new QLineEdit(this);
    edtPesqTexto->setObjectName("edtPesqTexto");
    edtPesqTexto->setGeometry(20, 20, 400, 24);
    lblPesqTexto = new QLabel("Texto a pesquisar", this);
    lblPesqTexto->setObjectName("lblPesqTexto");
    lblPesqTexto->setGeometry(20, 0, 400, 20);
    lblPesqTexto->setBuddy(edtPesqTexto);
    stgResultado = new QTableWidget(0, 6, this);
    stgResultado->setObjectName("stgResultado");
    stgResultado->setGeometry(20, 60, 700, 300);
    // Atualiza still fills column 5; it is just kept out of view.
    stgResultado->setColumnHidden(5, true);
    stgResultado->horizontalHeader()->setVisible(false);
    stgResultado->verticalHeader()->setVisible(false);
    // Tab passes the grid by, while a click or FocaGrade can still give it the keys.
    stgResultado->setFocusPolicy(Qt::ClickFocus);
    stgResultado->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Under the grid, as wide as it: a message that does not fit one line
    // takes two, and a smaller font before it is cut.
    auto* mensagem = new TRotuloAjustado(this);
    mensagem->setWordWrap(true);
    mensagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPesqMensagem = mensagem;
    lblPesqMensagem->setObjectName("lblPesqMensagem");
    lblPesqMensagem->setGeometry(20, 366, 700, 40);
    chkInativo = new QCheckBox("Incluir inativos", this);
    chkInativo->setObjectName("chkInativo");
    chkInativo->setGeometry(440, 20, 140, 24);
    chkEmbalagens = new QCheckBox("Ocultar embalagens", this);
    chkEmbalagens->setObjectName("chkEmbalagens");
    chkEmbalagens->setGeometry(590, 20, 200, 24);
    imgFoto = new QLabel(this);
    imgFoto->setObjectName("imgFoto");
    imgFoto->setGeometry(740, 60, 90, 90);
    imgFoto->setScaledContents(true);
    btnVoltar = new QPushButton("&Voltar", this);
    btnVoltar->setObjectName("btnVoltar");
    btnVoltar->setGeometry(740, 370, 90, 28);

    // Keys of both widgets pass through eventFilter before the widgets see them.
    edtPesqTexto->installEventFilter(this);
    stgResultado->installEventFilter(this);
    // textEdited fires for typing but not for setText, so writing the capitals back does not call
    // this handler again.
    connect(edtPesqTexto, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString maiusculo = t.toUpper();
        // Text already in capitals is left alone, which keeps the cursor where it is.
        if (maiusculo != t)
            edtPesqTexto->setText(maiusculo);
    });
    // Either box sends both states together. Atualiza also toggles the boxes, and without the
    // atualizando_ test a repaint would come back as a change made by the user.
    const auto opcoes = [this] {
        if (tela_ && !atualizando_)
            tela_->OpcoesAlteradas(chkInativo->isChecked(), chkEmbalagens->isChecked());
    };
    connect(chkInativo, &QCheckBox::toggled, this, opcoes);
    connect(chkEmbalagens, &QCheckBox::toggled, this, opcoes);
    connect(stgResultado, &QTableWidget::cellClicked, this, [this](int linha, int) {
        if (tela_)
            tela_->LinhaClicada(linha);
    });
    connect(btnVoltar, &QPushButton::clicked, this, [this] {
        if (tela_)
            tela_->Voltar();
    });
}

// Null is accepted: Atualiza then returns at once and the widgets keep what they show.
void TframePesquisa::Liga(TPesquisaTela* tela) {
    tela_ = tela;
    Atualiza();
}

void TframePesquisa::InicializaTela() {
    if (tela_)
        tela_->InicializaTela();
    else
        pdv::GravaLog(" * PESQUISA");
    Atualiza();
}

// From here on keys get Qt's normal handling and clicks do nothing, until Liga is called again.
void TframePesquisa::FinalizaTela() { tela_ = nullptr; }

// Returning true swallows the key. ENTER in the text field copies the text into Texto first,
// because TextoConfirmado takes no argument.
bool TframePesquisa::eventFilter(QObject* alvo, QEvent* evento) {
    if (!tela_ || evento->type() != QEvent::KeyPress)
        return QWidget::eventFilter(alvo, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    if (alvo == edtPesqTexto && enter) {
        tela_->Texto = edtPesqTexto->text().toStdString();
        tela_->TextoConfirmado();
        return true;
    }
    if (alvo == stgResultado) {
        if (tecla->key() == Qt::Key_Escape) {
            // ESC goes through the button, so key and click share one path.
            btnVoltar->click();
            return true;
        }
        // TeclaGrade receives just a character, so the row has to be stored beforehand; it is -1
        // when no cell is current.
        tela_->LinhaAtual = stgResultado->currentRow();
        if (enter) {
            tela_->TeclaGrade('\r');
            return true;
        }
        const QString texto = tecla->text();
        // Arrow keys carry no text and stay with the table, as do characters of 128 and above,
        // such as 'ç' (231).
        if (!texto.isEmpty() && texto.at(0).unicode() < 128) {
            tela_->TeclaGrade(static_cast<char>(texto.at(0).unicode()));
            // A digit stops here; another character, such as 'x', is passed on to the table as
            // well.
            return texto.at(0).isDigit();
        }
    }
    return QWidget::eventFilter(alvo, evento);
}

void TframePesquisa::Atualiza() {
    if (!tela_)
        return;
    atualizando_ = true;
    // Rewriting equal text would move the cursor, so it is skipped.
    if (edtPesqTexto->text().toStdString() != tela_->Texto)
        edtPesqTexto->setText(QString::fromStdString(tela_->Texto));
    edtPesqTexto->setEnabled(tela_->TextoHabilitado);
    lblPesqMensagem->setText(QString::fromStdString(tela_->Mensagem));
    chkInativo->setChecked(tela_->IncluirInativos);
    chkEmbalagens->setChecked(tela_->OcultarEmbalagens);
    const int linhas = static_cast<int>(tela_->Grade.size());
    stgResultado->setRowCount(linhas);
    for (int l = 0; l < linhas; ++l) {
        // An inactive row is mid grey in either mode. Other rows use the normal text colour while
        // navigating and light grey otherwise.
        const QColor cor = tela_->LinhaInativa(l) ? QColor(0x80, 0x80, 0x80)
                           : tela_->Navegando     ? palette().color(QPalette::Text)
                                                  : QColor(0xC0, 0xC0, 0xC0);
        // Six entries are read from each row of Grade, so a shorter row would be read out of
        // bounds.
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(tela_->Grade[l][c]));
            item->setForeground(cor);
            if (c == 0 || c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else if (c == 1 || c == 5)
                item->setTextAlignment(Qt::AlignCenter);
            // The table owns the item and deletes the one it replaces.
            stgResultado->setItem(l, c, item);
        }
    }
    stgResultado->setSelectionBehavior(tela_->Navegando ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
    stgResultado->setEnabled(tela_->GradeHabilitada);
    // With 3 rows, 0 to 2 are accepted; -1 or 3 selects nothing.
    if (tela_->LinhaAtual >= 0 && tela_->LinhaAtual < linhas && tela_->Navegando)
        stgResultado->selectRow(tela_->LinhaAtual);
    atualizando_ = false;
}

// Pending clicks and keys are handled here too, so the handlers above can run before the caller
// goes on.
void TframePesquisa::ProcessaEventos() { QApplication::processEvents(); }

// Qt stacks override cursors. Releasing pops them all, so three calls with true are undone by one
// with false.
void TframePesquisa::Cursor(bool ocupado) {
    if (ocupado)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void TframePesquisa::FocaTexto() {
    // isVisible is false while a parent is hidden, so a page not on show does not take the focus.
    if (edtPesqTexto->isEnabled() && edtPesqTexto->isVisible())
        edtPesqTexto->setFocus();
}

void TframePesquisa::FocaGrade() {
    if (stgResultado->isEnabled() && stgResultado->isVisible())
        stgResultado->setFocus();
}

void TframePesquisa::VoltaParaVenda(const std::string& codigo) {
    if (VoltaVenda)
        VoltaVenda(codigo);
}

// Without a loader the caption returned is empty and imgFoto is left as it was.
std::string TframePesquisa::CarregaFoto(const std::string& base, std::int32_t codigo, const std::string& extensao) {
    if (!CarregaFotoProduto)
        return {};
    return CarregaFotoProduto(imgFoto, base, codigo, extensao);
}

void TframePesquisa::GravaLog(const std::string& linha) { pdv::GravaLog(linha); }

}  // namespace pdv
