#include "checkout/tframepesquisa.h"

#include <QLabel>

namespace pdv {

TframePesquisa::TframePesquisa(QWidget* parent) : QWidget(parent) {
    setObjectName("framePesquisa");
    Image4 = new QLabel(this);
    Image4->setObjectName("Image4");
    Image4->setScaledContents(true);
    Image4->lower();
}

void TframePesquisa::InicializaTela() {}

void TframePesquisa::FinalizaTela() {}

}  // namespace pdv
