#include "app/tframelogin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

TframeLogin::TframeLogin(QWidget* parent) : QWidget(parent) {
    setObjectName("frameLogin");
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setScaledContents(true);
    Image1->lower();
    setMinimumSize(800, 480);

    lblLoginErro = new QLabel(this);
    lblLoginErro->setObjectName("lblLoginErro");
    lblLoginErro->setGeometry(20, 200, 760, 24);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(20, 240, 400, 16);
    ProgressBar1->setRange(0, 30);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
}

void TframeLogin::InicializaTela() { GravaLog(" * LOGIN"); }

void TframeLogin::FinalizaTela() {}

void TframeLogin::MensagemLogin(const std::string& tag, const std::string& texto) {
    const std::string legenda = Format("%s %s", tag.c_str(), texto.c_str());
    lblLoginErro->setStyleSheet("QLabel { color: red; background-color: white; }");
    lblLoginErro->setText(QString::fromStdString(legenda));
    lblLoginErro->setVisible(true);
    GravaLog(legenda);
}

void TframeLogin::HabilitaLogin(bool mostra) {
    (void)mostra;
    lblLoginErro->setVisible(false);
    QCoreApplication::processEvents();
}

}  // namespace pdv
