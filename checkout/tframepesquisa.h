#pragma once

#include <QWidget>

class QLabel;

namespace pdv {

// The product search screen (page 4 of the main window).
class TframePesquisa : public QWidget {
    Q_OBJECT
public:
    explicit TframePesquisa(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    QLabel* Image4 = nullptr;  // the screen's background picture
};

}  // namespace pdv
