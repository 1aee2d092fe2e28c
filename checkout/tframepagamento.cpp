#include "checkout/tframepagamento.h"

#include <QLabel>

#include <QPlainTextEdit>

namespace pdv {

TframePagamento::TframePagamento(QWidget* parent) : QWidget(parent) {
    setObjectName("framePagamento");
    Image3 = new QLabel(this);
    Image3->setObjectName("Image3");
    Image3->setScaledContents(true);
    Image3->lower();

    memEmissaoCupom = new QPlainTextEdit(this);
    memEmissaoCupom->setObjectName("memEmissaoCupom");
    memEmissaoCupom->setReadOnly(true);
    memEmissaoCupom->setGeometry(20, 20, 500, 300);
    memEmissaoCupom->hide();
}

void TframePagamento::InicializaTela() {}

void TframePagamento::FinalizaTela() {}

}  // namespace pdv
