/*
 * Places dialogs over the main window, asks questions with named buttons, waits while events run,
 * and carries the payment and synchronisation calls to the window. PerguntaComBotoes only stores
 * the area to keep in view as a property on the dialog; PosicionaDialogo reads it later and has
 * LugarDoDialogo compute the spot. Both window adapters hold a reference to the window, which must
 * outlive them. Qt keeps one stack of override cursors for the whole application, so each adapter
 * records what it pushed and pops no more than that.
 */
#include "app/ambientejanela.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/tframeconfig.h"
#include "app/tfrmpdvprinc.h"
#include "checkout/tframepagamento.h"
#include "platform/log.h"

namespace pdv {

// All rectangles must be in the same screen coordinates. An invalid tela, or one the window does
// not touch, leaves the whole window as the room; an invalid livre skips the sidestep.
QRect LugarDoDialogo(const QSize& dialogo, const QRect& janela, const QRect& tela, const QRect& livre) {
    QRect lugar(QPoint(0, 0), dialogo);
    lugar.moveCenter(janela.center());
    // The room: the window, as far as the screen shows it.
    const QRect area = tela.isValid() && janela.intersects(tela) ? janela & tela : janela;
    if (livre.isValid() && lugar.intersects(livre)) {
        // The 8 is the gap left between dialog and area. With a window 800 wide from x 0, a dialog
        // 200 wide and livre starting at x 350, there are 350 pixels against the 208 needed, so
        // the right edge goes to 342 and the left one to 143.
        if (livre.left() - area.left() >= lugar.width() + 8)
            lugar.moveRight(livre.left() - 8);
        else if (area.right() - livre.right() >= lugar.width() + 8)
            lugar.moveLeft(livre.right() + 8);
        // No room on either side: centred, over it, rather than off the window.
    }
    // Inside the room; a dialog larger than it keeps its top left corner in.
    lugar.moveLeft(std::max(area.left(), std::min(lugar.left(), area.right() + 1 - lugar.width())));
    // QRect::bottom() is the last row inside, hence the + 1: in rows 0 to 599 a dialog 100 high
    // starts at 500 at the lowest. Taking max last lets the top edge win when the dialog is too
    // high.
    lugar.moveTop(std::max(area.top(), std::min(lugar.top(), area.bottom() + 1 - lugar.height())));
    return lugar;
}

void PosicionaDialogo(QWidget* dialogo, const QWidget* janela) {
    if (!dialogo || !janela)
        return;
    // geometry() of a child widget is relative to its parent, so the corner is mapped to the
    // screen to match the screen's own rectangle.
    const QRect quadro(janela->mapToGlobal(QPoint(0, 0)), janela->size());
    QRect tela;
    if (const QScreen* s = janela->screen())
        tela = s->availableGeometry();
    // The frame the dialog draws around itself counts for its room.
    const QSize margens = dialogo->frameGeometry().size() - dialogo->geometry().size();
    // A dialog not laid out yet can be smaller than its size hint; the larger of the two is used
    // so that it still fits once it has grown.
    const QSize tamanho = dialogo->size().expandedTo(dialogo->sizeHint()) + margens;
    const QRect lugar = LugarDoDialogo(tamanho, quadro, tela, dialogo->property(kPropriedadeLivre).toRect());
    // Both frameGeometry() and move() count the frame of a top-level window, so the corners
    // compare directly, and a dialog already in place is not moved again.
    if (dialogo->frameGeometry().topLeft() != lugar.topLeft())
        dialogo->move(lugar.topLeft());
}

int PerguntaComBotoes(QWidget* pai, const std::string& titulo, const std::string& texto,
                      const std::vector<std::string>& botoes, const QRect& livre) {
    QMessageBox caixa(QMessageBox::Question, QString::fromStdString(titulo), QString::fromStdString(texto),
                      QMessageBox::NoButton, pai);
    // Kept in the order of botoes, because the index found here is the answer returned.
    std::vector<QPushButton*> criados;
    for (const std::string& b : botoes)
        criados.push_back(caixa.addButton(QString::fromStdString(b), QMessageBox::ActionRole));
    // ESC and the close box answer with no choice.
    QPushButton* nenhum = caixa.addButton(QMessageBox::Cancel);
    // Hidden but still the escape button. It is not in criados, so ESC matches nothing in the last
    // loop and gives -1.
    nenhum->hide();
    caixa.setEscapeButton(nenhum);
    // "Continuar" (the work goes on) is the default wherever it is offered;
    // otherwise the first button.
    std::size_t padrao = 0;
    for (std::size_t i = 0; i < botoes.size(); ++i)
        if (botoes[i] == "Continuar")
            padrao = i;
    // With no names given, criados[0] would be out of bounds.
    if (!criados.empty())
        caixa.setDefaultButton(criados[padrao]);
    // The main window places it (PosicionaDialogo) as it shows.
    if (livre.isValid())
        caixa.setProperty(kPropriedadeLivre, livre);
    caixa.exec();
    // Without a window manager nobody gives the window its activation (and
    // its keys) back when the dialog closes.
    if (pai && pai->window()->isVisible())
        pai->window()->activateWindow();
    // exec() returns a value that does not identify custom buttons by position, so the button
    // clicked is compared by pointer.
    for (std::size_t i = 0; i < criados.size(); ++i)
        if (caixa.clickedButton() == criados[i])
            return static_cast<int>(i);
    return -1;
}

void AguardaComEventos(int ms) {
    // No time to wait still gives pending events one pass.
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // A nested loop: handlers for keys, timers and paint run before this returns, so callers must
    // expect state to have changed. The timer is tied to laco, which ends the loop when the time
    // is up.
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

// ---- Payment screen ----

void TAmbientePagamentoJanela::ProcessaEventos() { j_.ProcessaMensagens(); }

// Calls nest: after true, true, false one busy cursor remains. A false with none outstanding is
// ignored, so a cursor set elsewhere stays.
void TAmbientePagamentoJanela::Cursor(bool ocupado) {
    if (ocupado) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++cursores_;
    } else if (cursores_ > 0) {
        QApplication::restoreOverrideCursor();
        --cursores_;
    }
}

bool TAmbientePagamentoJanela::PaginaPagamento() { return j_.PaginaAtual() == Pagina::Pagto; }

int TAmbientePagamentoJanela::Pergunta(const std::string& titulo, const std::string& texto,
                                       const std::vector<std::string>& botoes) {
    // A replacement answers alone: neither the cursor nor the focus is touched.
    if (Perguntar)
        return Perguntar(titulo, texto, botoes);
    // A question is no time for a busy cursor.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // Blocks until answered. The arrow lies on top of any busy cursor, which shows again once the
    // arrow is popped.
    const int resposta = PerguntaComBotoes(&j_, titulo, texto, botoes, j_.framePagamento()->AreaTotais());
    QApplication::restoreOverrideCursor();
    j_.DevolveFoco();
    return resposta;
}

void TAmbientePagamentoJanela::Aguarda(int ms) { AguardaComEventos(ms); }

void TAmbientePagamentoJanela::AbreArquivo(const std::string& arquivo) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(arquivo)));
}

void TAmbientePagamentoJanela::AdicionaLog(const std::string& texto) {
    // Before the settings screen exists the text is dropped.
    if (j_.frameConfig())
        j_.frameConfig()->AdicionaLog(texto);
}

// ---- Synchronisation ----

TTelaSincJanela::~TTelaSincJanela() {
    // An object destroyed while busy would otherwise leave its cursor on the application for good.
    if (cursor_)
        QApplication::restoreOverrideCursor();
}

void TTelaSincJanela::Legenda(const std::string& texto) {
    switch (j_.PaginaAtual()) {
        case Pagina::Login:
            j_.TelaLogin().Legenda(texto);
            break;
        case Pagina::Venda:
            if (MensagemVenda)
                MensagemVenda(texto);
            break;
        default:
            break;
    }
}

void TTelaSincJanela::FimLegendas() {
    if (FimEtapaVenda)
        FimEtapaVenda();
}

void TTelaSincJanela::ProcessaEventos() { j_.ProcessaMensagens(); }

bool TTelaSincJanela::Terminando() { return QCoreApplication::closingDown(); }

void TTelaSincJanela::Cursor(int tipo) {
    // Type 0 ends the busy state, 2 shows the busy arrow and any other value the wait cursor.
    if (tipo == 0) {
        if (cursor_)
            QApplication::restoreOverrideCursor();
        cursor_ = false;
        return;
    }
    const QCursor cursor(tipo == 2 ? Qt::BusyCursor : Qt::WaitCursor);
    // At most one cursor of this object is on the stack: types 1, 2, 0 in turn push, replace and
    // pop, so a single restore is enough.
    if (cursor_)
        QApplication::changeOverrideCursor(cursor);
    else
        QApplication::setOverrideCursor(cursor);
    cursor_ = true;
}

void TTelaSincJanela::Passo() { j_.TelaLogin().Passo(); }

void TTelaSincJanela::Icone(int imagem) { j_.MostraIcone(TIconeStatus::Aplicacao, imagem); }

Status TTelaSincJanela::ConfiguraTeclado() {
    // Asked for at each call rather than kept, since the layout may come into being after this
    // object.
    TRetagLayout* layout = Layout ? Layout() : nullptr;
    if (!layout)
        return Status::Failure("ConfiguraTeclado: layout indisponível");
    return j_.ConfiguraTeclado(*layout);
}

void TTelaSincJanela::Posiciona(const std::string& rotina) {
    TRetagLayout* layout = Layout ? Layout() : nullptr;
    if (!layout)
        return;
    TTelasLayout& telas = j_.TelasLayout();
    // Names must match exactly. An unknown one is logged and changes nothing, but without a layout
    // the method has returned before looking at the name.
    if (rotina == "CarregaFontes")
        TConfigTela::CarregaFontes(telas, *layout);
    else if (rotina == "Venda_PosicionaCampos")
        TConfigTela::Venda_PosicionaCampos(telas, *layout);
    else if (rotina == "Pagto_PosicionaCampos")
        TConfigTela::Pagto_PosicionaCampos(telas, *layout);
    else if (rotina == "Pesquisa_PosicionaCampos")
        TConfigTela::Pesquisa_PosicionaCampos(telas, *layout);
    else if (rotina == "Cadastro_PosicionaCampos")
        TConfigTela::Cadastro_PosicionaCampos(telas, *layout);
    else
        GravaLog("Posiciona: rotina desconhecida " + rotina);
}

void TTelaSincJanela::AdicionaLog(const std::string& texto) {
    if (j_.frameConfig())
        j_.frameConfig()->AdicionaLog(texto);
}

}  // namespace pdv
