#include "checkout/tframevenda.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "platform/log.h"

namespace pdv {

TframeVenda::TframeVenda(QWidget* parent) : QWidget(parent) {
    setObjectName("frameVenda");
    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->setScaledContents(true);
    Image2->lower();

    edtVendaDigitado = new QLineEdit(this);
    edtVendaDigitado->setObjectName("edtVendaDigitado");
    edtVendaDigitado->setGeometry(20, 20, 400, 28);
    PintaFundo(edtVendaDigitado, corDigitado_);

    lblVendaMsgErro = new QLabel(this);
    lblVendaMsgErro->setObjectName("lblVendaMsgErro");
    lblVendaMsgErro->setGeometry(20, 60, 760, 24);
}

void TframeVenda::InicializaTela() {}

void TframeVenda::FinalizaTela() {}

void TframeVenda::MensagemErro(const std::string& texto) {
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    GravaLog("MensagemErro = " + texto);
    QPalette pal = lblVendaMsgErro->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    lblVendaMsgErro->setPalette(pal);
    lblVendaMsgErro->setText(QString::fromStdString(texto));
    QCoreApplication::processEvents();
}

void TframeVenda::DefineCorDigitado(const QColor& cor) {
    corDigitado_ = cor;
    PintaFundo(edtVendaDigitado, cor);
}

void PintaFundo(QWidget* campo, const QColor& cor) {
    QPalette pal = campo->palette();
    pal.setColor(QPalette::Base, cor);
    campo->setPalette(pal);
}

}  // namespace pdv
