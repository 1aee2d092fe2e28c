#pragma once

#include <string>

#include <QWidget>

class QLabel;

class QPlainTextEdit;

namespace pdv {

// The payment screen (page 3 of the main window).
class TframePagamento : public QWidget {
    Q_OBJECT
public:
    explicit TframePagamento(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    QLabel* Image3 = nullptr;  // the screen's background picture

    // Issuing log box: receives the lines of the NFC-e issuing and of the
    // drawer wait. Hidden until the issuing shows it.
    QPlainTextEdit* memEmissaoCupom = nullptr;
};

}  // namespace pdv
