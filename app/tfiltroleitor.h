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
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "checkout/leitorcodigo.h"

class QEvent;
class QKeyEvent;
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

// A key event a control left alone goes on to the control's parents and
// through the application's filters again: told here from a new key.
class TTeclaVista {
public:
    // True for such a copy of the key seen last; otherwise the key is the
    // one seen last from now on.
    bool Repetida(const QEvent* evento, QWidget* alvo, const QKeyEvent& tecla);

private:
    const QEvent* evento_ = nullptr;
    QPointer<QWidget> alvo_;
    int tecla_ = 0;
    quint64 instante_ = 0;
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
        int tecla = 0;
        int modificadores = 0;
        QString texto;
        bool repeticao = false;
        int contagem = 1;
    };

    QWidget& janela_;
    IJanelaLeitor& janelaLeitor_;
    TLeitorCodigo leitor_;
    std::map<std::uint64_t, TTeclaRetida> teclasRetidas_;
    std::uint64_t proximaTecla_ = 0;
    bool entregando_ = false;  // a held key on its way: not the scanner's again
    bool vendendoGuardadas_ = false;
    TTeclaVista teclaVista_;
    QTimer* tmrLeitor_ = nullptr;  // the gap after a held key
    QTimer* tmrLeituras_ = nullptr;  // rings up the kept readings
};

}  // namespace pdv
