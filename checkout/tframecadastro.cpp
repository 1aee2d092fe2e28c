#include "checkout/tframecadastro.h"

namespace pdv {

TframeCadastro::TframeCadastro(QWidget* parent) : QWidget(parent) { setObjectName("frameCadastro"); }

void TframeCadastro::InicializaTela() {}

void TframeCadastro::FinalizaTela() {}

}  // namespace pdv
