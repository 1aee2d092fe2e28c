#pragma once

#include <QWidget>

namespace pdv {

// The product search screen (page 4 of the main window).
class TframePesquisa : public QWidget {
    Q_OBJECT
public:
    explicit TframePesquisa(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();
};

}  // namespace pdv
