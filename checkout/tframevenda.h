#pragma once

#include <string>

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace pdv {

// The sale screen (page 1 of the main window).
class TframeVenda : public QWidget {
    Q_OBJECT
public:
    explicit TframeVenda(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    QLabel* Image2 = nullptr;  // the screen's background picture

    // The screen's message line: normal cursor, a log line
    // "MensagemErro = <text>", the text in red, pending events run.
    void MensagemErro(const std::string& texto);

    // Paints the entry field and remembers the colour, so that it can be
    // given back after the application was in the background.
    void DefineCorDigitado(const QColor& cor);
    QColor CorDigitado() const { return corDigitado_; }

    QLabel* lblVendaMsgErro = nullptr;
    QLineEdit* edtVendaDigitado = nullptr;

private:
    QColor corDigitado_ = Qt::white;
};

// Sets the background colour of an edit field.
void PintaFundo(QWidget* campo, const QColor& cor);

}  // namespace pdv
