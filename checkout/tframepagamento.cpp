#include "checkout/tframepagamento.h"

#include <QPlainTextEdit>

namespace pdv {

TframePagamento::TframePagamento(QWidget* parent) : QWidget(parent) {
    setObjectName("framePagamento");

    memEmissaoCupom = new QPlainTextEdit(this);
    memEmissaoCupom->setObjectName("memEmissaoCupom");
    memEmissaoCupom->setReadOnly(true);
    memEmissaoCupom->setGeometry(20, 20, 500, 300);
    memEmissaoCupom->hide();
}

void TframePagamento::InicializaTela() {}

void TframePagamento::FinalizaTela() {}

}  // namespace pdv
