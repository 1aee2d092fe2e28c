#include "checkout/tframecadastro.h"

#include <QLabel>

namespace pdv {

TframeCadastro::TframeCadastro(QWidget* parent) : QWidget(parent) {
    setObjectName("frameCadastro");
    Image5 = new QLabel(this);
    Image5->setObjectName("Image5");
    Image5->setScaledContents(true);
    Image5->lower();
}

void TframeCadastro::InicializaTela() {}

void TframeCadastro::FinalizaTela() {}

}  // namespace pdv
