#pragma once
// The barcode scanner's key filter. Installed on the application, it hands
// every key typed in the main window or its dialogs to TLeitorCodigo with
// its moment; the keys it holds are kept here and delivered as they came
// once they turn out to be typing; a whole code goes where DestinoLeitura
// sends it, and the readings kept for the next sale are rung up once the
// sale page can take them. The window says what it is doing and takes the
// readings through IJanelaLeitor.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include "checkout/leitorcodigo.h"

class QTimer;
class QWidget;

namespace pdv {

// What the scanner asks of the window whose keys it follows.
class IJanelaLeitor {
public:
    virtual ~IJanelaLeitor() = default;
    // The page shown and what holds it, for a key typed on alvo (dialogo
    // and guardadas are the filter's own).
    virtual TSituacaoLeitura SituacaoLeitura(const QWidget* alvo) const = 0;
    // The sale page rings the code up.
    virtual void VendeLeitura(const std::string& codigo) = 0;
    // The reading refused in words, in the message line of the page shown
    // (empty: the sale page's own words).
    virtual void RecusaLeitura(const std::string& texto) = 0;
    // The idle till is sending its off-line documents: kept readings wait.
    virtual bool ReenviandoOcioso() const = 0;
};

// Qt hands a key to the control with the focus, the same event object then
// going up the control's parents while each leaves it alone; the
// application's filters see it at every step, and a handler may run the
// event loop (a question) in between, where keys of their own come. The
// next key may be a new event at the same address, with the same moment.
// This tells a key's first step (a key pressed, or sent by the program)
// from a step up the parents of one already seen.
class TTeclaVista {
public:
    // True when evento reaching alvo is a key already seen on a control
    // inside alvo, passed up. Asked again at the same step (by another
    // filter), it answers the same.
    bool Repassada(QWidget* alvo, const QEvent* evento);
    // The program sends evento now: a new key wherever it starts.
    void Nova(const QEvent* evento);

private:
    struct TPasso {
        const QEvent* evento = nullptr;
        QPointer<QWidget> alvo;  // the step seen last
        bool repassada = false;
    };
    // The keys on their way, newest last: a few at most (one per nested
    // event loop), older addresses dropped.
    std::vector<TPasso> passos_;
};

class TFiltroLeitor : public QObject {
    Q_OBJECT
public:
    // janela: the window whose keys (its own, its dialogs' and menus') are
    // followed; it answers through janelaLeitor.
    TFiltroLeitor(QWidget& janela, IJanelaLeitor& janelaLeitor, const TConfigLeitor& config, QObject* parent = nullptr);

    // What it holds and keeps (the tests wait on it).
    const TLeitorCodigo& Leitor() const { return leitor_; }
    // A log-off: nothing kept is rung up for the next operator.
    void DescartaGuardadas() { leitor_.DescartaGuardadas(); }
    // The moment (ms) of a key whose event carries none; a steady clock
    // unless replaced.
    std::function<std::int64_t()> Relogio;

    // The key preview's question, answered as the scanner saw the key: true
    // for a key passed up to alvo by a control that left it alone.
    bool Repassada(QWidget* alvo, const QEvent* evento) { return teclaVista_.Repassada(alvo, evento); }
    // A key the scanner followed, sent on to a control (a held key given
    // back; a key typed on the sale page outside its fields, to the entry):
    // not followed again there.
    void Reenvia(QWidget* alvo, const QKeyEvent& tecla);

    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    // True when it took the key (held it, or the reading it closed).
    bool Tecla(QWidget* alvo, const QKeyEvent& tecla);
    bool DaJanela(const QWidget* w) const;  // the window or a dialog or menu of it
    TSituacaoLeitura Situacao(const QWidget* alvo) const;
    void EntregaTeclas(const std::vector<std::uint64_t>& ids);  // held keys, as they came
    void EncaminhaLeitura(const TRotaLeitura& rota, const std::string& codigo);
    void VendeGuardadas();  // the kept readings, once the next sale can take them

    struct TTeclaRetida {
        QPointer<QWidget> alvo;  // the control it was typed on
        std::unique_ptr<QKeyEvent> tecla;
    };

    QWidget& janela_;
    IJanelaLeitor& janelaLeitor_;
    TLeitorCodigo leitor_;
    std::map<std::uint64_t, TTeclaRetida> teclasRetidas_;
    std::uint64_t proximaTecla_ = 0;
    const QEvent* enviada_ = nullptr;  // a key of ours on its way: not the scanner's again
    bool vendendoGuardadas_ = false;
    TTeclaVista teclaVista_;
    QTimer* tmrLeitor_ = nullptr;  // the gap after a held key
    QTimer* tmrLeituras_ = nullptr;  // rings up the kept readings
};

}  // namespace pdv
