#include "app/tframeconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/tfrmpdvprinc.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

QLineEdit* NovoEdit(QWidget* pai, const char* nome, int maximo = 0, bool direita = false) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    if (maximo > 0)
        e->setMaxLength(maximo);
    if (direita)
        e->setAlignment(Qt::AlignRight);
    return e;
}

QPushButton* NovoBotao(QWidget* pai, const char* nome, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), pai);
    b->setObjectName(nome);
    return b;
}

QCheckBox* NovaCaixa(QWidget* pai, const char* nome, const char* texto) {
    auto* c = new QCheckBox(QString::fromUtf8(texto), pai);
    c->setObjectName(nome);
    return c;
}

}  // namespace

TframeConfig::TframeConfig(QWidget* parent) : QWidget(parent) {
    setObjectName("frameConfig");

    imgPadrao = new QLabel(this);
    imgPadrao->setObjectName("imgPadrao");
    imgPadrao->setScaledContents(true);

    panConfig = new QWidget(this);
    panConfig->setObjectName("panConfig");
    panConfig->move(40, 40);
    auto* vertical = new QVBoxLayout(panConfig);
    vertical->setContentsMargins(0, 0, 0, 0);

    pagConfigIni = new QTabWidget(panConfig);
    pagConfigIni->setObjectName("pagConfigIni");
    auto* abaIni = new QWidget(pagConfigIni);
    auto* form = new QFormLayout(abaIni);
    edtIniServidor = NovoEdit(abaIni, "edtIniServidor");
    edtIniServidor->setReadOnly(true);
    edtIniTenant = NovoEdit(abaIni, "edtIniTenant");
    edtIniEmpresa = NovoEdit(abaIni, "edtIniEmpresa", 3, true);
    edtIniPdv = NovoEdit(abaIni, "edtIniPdv", 3, true);
    cbxPorta = new QComboBox(abaIni);
    cbxPorta->setObjectName("cbxPorta");
    form->addRow("Servidor:", edtIniServidor);
    form->addRow("Tenant:", edtIniTenant);
    form->addRow("Loja:", edtIniEmpresa);
    form->addRow("PDV:", edtIniPdv);
    form->addRow("Impressora:", cbxPorta);
    pagConfigIni->addTab(abaIni, "Arquivo INI");

    auto* abaOutras = new QWidget(pagConfigIni);
    auto* outras = new QFormLayout(abaOutras);
    chkGavetaSinalInvertido = NovaCaixa(abaOutras, "chkGavetaSinalInvertido", "Gaveta Sinal Invertido");
    chkConsultarStatus = NovaCaixa(abaOutras, "chkConsultarStatus", "Consultar Status");
    chkRecriarCupom = NovaCaixa(abaOutras, "chkRecriarCupom", "Recriar Cupom");
    outras->addRow(chkGavetaSinalInvertido);
    outras->addRow(chkConsultarStatus);
    outras->addRow(chkRecriarCupom);
    edtLimiteCupons = NovoEdit(abaOutras, "edtLimiteCupons", 0, true);
    edtLimiteAberturas = NovoEdit(abaOutras, "edtLimiteAberturas", 0, true);
    edtLimiteRecargas = NovoEdit(abaOutras, "edtLimiteRecargas", 0, true);
    edtLimiteMotivos = NovoEdit(abaOutras, "edtLimiteMotivos", 0, true);
    outras->addRow("Cupons:", edtLimiteCupons);
    outras->addRow("Aberturas:", edtLimiteAberturas);
    outras->addRow("Recargas:", edtLimiteRecargas);
    outras->addRow("Motivos:", edtLimiteMotivos);
    pagConfigIni->addTab(abaOutras, QString::fromUtf8("Outras seções"));
    pagConfigIni->addTab(new QWidget(pagConfigIni), QString::fromUtf8("Contingência"));
    vertical->addWidget(pagConfigIni);

    auto* botoes = new QHBoxLayout();
    btnIniSalvar = NovoBotao(panConfig, "btnIniSalvar", "&Salvar");
    btnIniLogin = NovoBotao(panConfig, "btnIniLogin", "&Login");
    btnIniLogin->setEnabled(false);
    btnIniUpgrade = NovoBotao(panConfig, "btnIniUpgrade", "Upgrade");
    btnPing = NovoBotao(panConfig, "btnPing", "Ping Nuvem");
    botoes->addWidget(btnIniSalvar);
    botoes->addWidget(btnIniLogin);
    botoes->addWidget(btnIniUpgrade);
    botoes->addWidget(btnPing);
    vertical->addLayout(botoes);

    lblErro = new QLabel(panConfig);
    lblErro->setObjectName("lblErro");
    lblErro->setAlignment(Qt::AlignCenter);
    vertical->addWidget(lblErro);

    Memo1 = new QPlainTextEdit(panConfig);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vertical->addWidget(Memo1, 1);

    Memo2 = new QPlainTextEdit(panConfig);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->hide();

    TimerConfig = new QTimer(this);
    TimerConfig->setObjectName("TimerConfig");
    TimerConfig->setInterval(250);

    connect(TimerConfig, &QTimer::timeout, this, &TframeConfig::TimerConfigTimer);
    connect(btnIniSalvar, &QPushButton::clicked, this, &TframeConfig::btnIniSalvarClick);
    connect(btnIniLogin, &QPushButton::clicked, this, &TframeConfig::btnIniLoginClick);
    connect(btnIniUpgrade, &QPushButton::clicked, this, &TframeConfig::btnIniUpgradeClick);
    connect(btnPing, &QPushButton::clicked, this, &TframeConfig::btnPingClick);
    PerguntaAtualizacao = PerguntaAtualizacaoPadrao();
}

TframeConfig::TPergunta TframeConfig::PerguntaAtualizacaoPadrao() {
    return [this](const QString& titulo, const QString& texto, const QString& botaoNao) {
        QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, this);
        QPushButton* instalar = caixa.addButton(QString::fromUtf8("Instalar agora"), QMessageBox::YesRole);
        caixa.addButton(botaoNao, QMessageBox::RejectRole);
        caixa.setDefaultButton(instalar);
        caixa.exec();
        return caixa.clickedButton() == instalar;
    };
}

void TframeConfig::InicializaTela() {
    lblErro->setStyleSheet("color: red; font-weight: bold;");
    lblErro->clear();
    pagConfigIni->setCurrentIndex(0);
    Memo1->clear();
    Memo2->clear();
    Memo2->setStyleSheet("background-color: silver;");

    const QWidget* janela = window();
    AdicionaLog(" * CONFIGURAÇÃO");
    AdicionaLog(Format("   - Fundo=%dx%d", janela->width(), janela->height()));
    const std::string pasta = Principal ? Principal->PastaConfig : std::string();
    AdicionaLog("   - Pasta_Config=" + pasta);
    ImportaProxy("launcher.ini");
    if (Principal && Principal->Retaguarda) {
        AdicionaLog(" * CarregaConfigINI()");
        CarregaConfigINI(pasta + "pdv.ini", *Principal->Retaguarda);
    }
}

void TframeConfig::FinalizaTela() {}

void TframeConfig::AdicionaLog(const std::string& texto) { Memo1->appendPlainText(QString::fromStdString(texto)); }

void TframeConfig::MostraErro(const std::string& texto) { lblErro->setText(QString::fromStdString(texto)); }

}  // namespace pdv
