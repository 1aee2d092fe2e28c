#pragma once

#include <QWidget>

namespace pdv {

// The customer identification screen (page 5 of the main window).
class TframeCadastro : public QWidget {
    Q_OBJECT
public:
    explicit TframeCadastro(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();
};

}  // namespace pdv
