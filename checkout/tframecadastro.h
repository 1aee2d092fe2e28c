#pragma once

#include <QWidget>

class QLabel;

namespace pdv {

// The customer identification screen (page 5 of the main window).
class TframeCadastro : public QWidget {
    Q_OBJECT
public:
    explicit TframeCadastro(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    QLabel* Image5 = nullptr;  // the screen's background picture
};

}  // namespace pdv
