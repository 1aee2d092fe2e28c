#include "checkout/tframepesquisa.h"

namespace pdv {

TframePesquisa::TframePesquisa(QWidget* parent) : QWidget(parent) { setObjectName("framePesquisa"); }

void TframePesquisa::InicializaTela() {}

void TframePesquisa::FinalizaTela() {}

}  // namespace pdv
