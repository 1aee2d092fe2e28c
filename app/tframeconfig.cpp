#include "app/tframeconfig.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace pdv {

TframeConfig::TframeConfig(QWidget* parent) : QWidget(parent) {
    setObjectName("frameConfig");

    panConfig = new QWidget(this);
    panConfig->setObjectName("panConfig");
    panConfig->move(40, 40);

    Memo1 = new QPlainTextEdit(panConfig);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(panConfig);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TframeConfig::InicializaTela() {}

void TframeConfig::FinalizaTela() {}

void TframeConfig::AdicionaLog(const std::string& texto) { Memo1->appendPlainText(QString::fromStdString(texto)); }

}  // namespace pdv
