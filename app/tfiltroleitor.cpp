#include "app/tfiltroleitor.h"

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Keys that only change the next key (the Shift of a capital letter) are
// neither part of a code nor the end of one.
bool SoModificador(int tecla) {
    switch (tecla) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TTeclaVista::Repassada(QWidget* alvo, const QEvent* evento) {
    auto passo = std::find_if(passos_.begin(), passos_.end(), [&](const TPasso& p) { return p.evento == evento; });
    // Qt marks a key from the window system spontaneous up to its first
    // control only: it takes the mark off once a control had the key.
    if (evento->spontaneous() || passo == passos_.end()) {
        Nova(evento);
        passos_.push_back({evento, alvo, false});
        return false;
    }
    if (passo->alvo != alvo) {
        passo->repassada = passo->alvo && alvo->isAncestorOf(passo->alvo);
        passo->alvo = alvo;
    }
    return passo->repassada;
}

void TTeclaVista::Nova(const QEvent* evento) {
    std::erase_if(passos_, [&](const TPasso& p) { return p.evento == evento || !p.alvo; });
    constexpr std::size_t kMaxPassos = 8;
    if (passos_.size() >= kMaxPassos)
        passos_.erase(passos_.begin());
}

TFiltroLeitor::TFiltroLeitor(QWidget& janela, IJanelaLeitor& janelaLeitor, const TConfigLeitor& config, QObject* parent)
    : QObject(parent), janela_(janela), janelaLeitor_(janelaLeitor) {
    setObjectName("filtroLeitor");
    leitor_.Config = config;
    GravaLog(Format("Leitor de código: intervalo máximo %d ms, código de %d caracteres ou mais",
                    leitor_.Config.IntervaloMaxMs, leitor_.Config.TamanhoMinimo));
    Relogio = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    tmrLeitor_ = new QTimer(this);
    tmrLeitor_->setObjectName("tmrLeitor");
    tmrLeitor_->setSingleShot(true);
    // A key held waits a little more than the gap: scanner keys queued
    // behind a busy moment still come before it ends.
    tmrLeitor_->setInterval(std::max(100, 2 * leitor_.Config.IntervaloMaxMs));
    connect(tmrLeitor_, &QTimer::timeout, this, [this] { EntregaTeclas(leitor_.Solta()); });
    tmrLeituras_ = new QTimer(this);
    tmrLeituras_->setObjectName("tmrLeituras");
    tmrLeituras_->setInterval(50);
    connect(tmrLeituras_, &QTimer::timeout, this, [this] { VendeGuardadas(); });
}

bool TFiltroLeitor::eventFilter(QObject* alvo, QEvent* evento) {
    // A click comes after the keys typed before it: what is held reaches its
    // control first (the count typed, then "Próximo" clicked at once).
    if ((evento->type() == QEvent::MouseButtonPress || evento->type() == QEvent::MouseButtonDblClick) &&
        leitor_.Retendo()) {
        if (auto* w = qobject_cast<QWidget*>(alvo); w && DaJanela(w))
            EntregaTeclas(leitor_.Solta());
        return QObject::eventFilter(alvo, evento);
    }
    if (evento->type() != QEvent::KeyPress || evento == enviada_)
        return QObject::eventFilter(alvo, evento);
    auto* w = qobject_cast<QWidget*>(alvo);
    // A key passed up was dealt with where it was typed.
    if (!w || teclaVista_.Repassada(w, evento))
        return QObject::eventFilter(alvo, evento);
    return Tecla(w, *static_cast<const QKeyEvent*>(evento));
}

void TFiltroLeitor::Reenvia(QWidget* alvo, const QKeyEvent& tecla) {
    QKeyEvent copia(QEvent::KeyPress, tecla.key(), tecla.modifiers(), tecla.text(), tecla.isAutoRepeat(),
                    static_cast<ushort>(tecla.count()));
    copia.setTimestamp(tecla.timestamp());
    teclaVista_.Nova(&copia);
    const QEvent* antes = enviada_;  // a key on its way when a handler runs the event loop
    enviada_ = &copia;
    QApplication::sendEvent(alvo, &copia);
    enviada_ = antes;
}

bool TFiltroLeitor::DaJanela(const QWidget* w) const {
    for (const QWidget* janela = w ? w->window() : nullptr; janela;
         janela = janela->parentWidget() ? janela->parentWidget()->window() : nullptr)
        if (janela == &janela_)
            return true;
    return false;
}

TSituacaoLeitura TFiltroLeitor::Situacao(const QWidget* alvo) const {
    TSituacaoLeitura s = janelaLeitor_.SituacaoLeitura(alvo);
    s.dialogo = QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
    s.guardadas = leitor_.TemGuardadas();
    return s;
}

bool TFiltroLeitor::Tecla(QWidget* alvo, const QKeyEvent& tecla) {
    if (!DaJanela(alvo) || SoModificador(tecla.key()))
        return false;
    const Qt::KeyboardModifiers outros = tecla.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool enter = (tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter) && outros == Qt::NoModifier;
    const QString texto = tecla.text();
    // A space presses a focused button on its release: it is never held.
    const bool imprimivel =
        !enter && outros == Qt::NoModifier && !texto.isEmpty() &&
        std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (!enter && !imprimivel) {
        // A function key, ESC, an arrow: never part of a code.
        EntregaTeclas(leitor_.Solta());
        return false;
    }
    const std::int64_t ms = tecla.timestamp() != 0 ? static_cast<std::int64_t>(tecla.timestamp()) : Relogio();
    const TSituacaoLeitura situacao = Situacao(alvo);
    const std::uint64_t id = ++proximaTecla_;
    TLeitorCodigo::TResultado r = leitor_.Tecla(id, texto.toStdString(), enter, ms, RetemTeclas(situacao));
    if (r.acao == TLeitorCodigo::Acao::Leitura) {
        const TRotaLeitura rota = DestinoLeitura(situacao);
        if (rota.destino == TDestinoLeitura::Digitacao) {
            EntregaTeclas(r.liberadas);
            return false;  // and ENTER after them
        }
        for (std::uint64_t k : r.liberadas)
            teclasRetidas_.erase(k);
        EncaminhaLeitura(rota, r.codigo);
        return true;
    }
    EntregaTeclas(r.liberadas);
    if (r.acao != TLeitorCodigo::Acao::Retem)
        return false;
    teclasRetidas_[id] = {alvo, std::unique_ptr<QKeyEvent>(tecla.clone())};
    tmrLeitor_->start();
    return true;
}

void TFiltroLeitor::EntregaTeclas(const std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids) {
        const auto t = teclasRetidas_.find(id);
        if (t == teclasRetidas_.end())
            continue;
        const TTeclaRetida tecla = std::move(t->second);
        teclasRetidas_.erase(t);
        // The control it was typed on, unless it is gone or lost the keys.
        QWidget* alvo = tecla.alvo;
        if (!alvo || !alvo->isVisible() || !alvo->isEnabled())
            alvo = QApplication::focusWidget();
        if (alvo)
            Reenvia(alvo, *tecla.tecla);
    }
}

void TFiltroLeitor::EncaminhaLeitura(const TRotaLeitura& rota, const std::string& codigo) {
    switch (rota.destino) {
        case TDestinoLeitura::Digitacao:
            break;
        case TDestinoLeitura::Vende:
            GravaLog("Leitura: " + codigo);
            janelaLeitor_.VendeLeitura(codigo);
            break;
        case TDestinoLeitura::Guarda:
            GravaLog("Leitura guardada para a próxima venda: " + codigo);
            leitor_.Guarda(codigo);
            tmrLeituras_->start();
            break;
        case TDestinoLeitura::Recusa:
            GravaLog("Leitura recusada: " + codigo);
            janelaLeitor_.RecusaLeitura(rota.mensagem);
            break;
    }
}

void TFiltroLeitor::VendeGuardadas() {
    // Ringing one up lets the window's events run, this timer's among them.
    if (vendendoGuardadas_)
        return;
    vendendoGuardadas_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{vendendoGuardadas_};
    while (leitor_.TemGuardadas()) {
        TSituacaoLeitura s = Situacao(QApplication::focusWidget());
        if (!s.logado) {
            leitor_.DescartaGuardadas();
            break;
        }
        s.guardadas = false;
        // Rung up once the next sale can take it, in the order read.
        if (DestinoLeitura(s).destino != TDestinoLeitura::Vende || janelaLeitor_.ReenviandoOcioso())
            return;
        const std::string codigo = leitor_.ProximaGuardada();
        GravaLog("Leitura guardada: " + codigo);
        janelaLeitor_.VendeLeitura(codigo);
    }
    tmrLeituras_->stop();
}

}  // namespace pdv
