/*
 * Builds the settings screen in code and keeps its controls in step with the behaviour object
 * handed over by DefineTela. Clicks and typed text go down to tela_, and its AoMudar callback
 * comes back up into Exibe, which repaints the controls from the state that Visao returns. Exibe
 * and the tab handler share the exibindo_ flag, so that a repaint does not feed back into the
 * behaviour. DefineTela has to run before InicializaTela, which clears the controls, asks for the
 * printers and then loads the settings file.
 */
#include "app/tframeconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/contextotelas.h"
#include "app/cursorocupado.h"
#include "app/telaconfig.h"
#include "backoffice/tretaguarda.h"
#include "checkout/rotuloajustado.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// A maximo of 0 leaves Qt's own length limit in place. The parent widget owns the new edit, so
// nothing here has to delete it.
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
    // Read-only stops typing but not setText, which is how CarregaConfigINI fills this edit.
    edtIniServidor->setReadOnly(true);
    edtIniTenant = NovoEdit(abaIni, "edtIniTenant");
    // The limit counts characters: with three of them a store or station number reaches 999 at
    // most. The text is handed on as typed when the settings are saved.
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
    auto* limites = new QGroupBox(QString::fromUtf8("Limites de Envio"), abaOutras);
    limites->setObjectName("gbxLimites");
    auto* formLimites = new QFormLayout(limites);
    edtLimiteCupons = NovoEdit(limites, "edtLimiteCupons", 0, true);
    edtLimiteAberturas = NovoEdit(limites, "edtLimiteAberturas", 0, true);
    edtLimiteRecargas = NovoEdit(limites, "edtLimiteRecargas", 0, true);
    edtLimiteMotivos = NovoEdit(limites, "edtLimiteMotivos", 0, true);
    formLimites->addRow("Cupons:", edtLimiteCupons);
    formLimites->addRow("Aberturas:", edtLimiteAberturas);
    formLimites->addRow("Recargas:", edtLimiteRecargas);
    formLimites->addRow("Motivos:", edtLimiteMotivos);
    outras->addRow(limites);
    pagConfigIni->addTab(abaOutras, QString::fromUtf8("Outras seções"));
    auto* abaContingencia = new QWidget(pagConfigIni);
    auto* contingencia = new QFormLayout(abaContingencia);
    edtAuthCodigo = NovoEdit(abaContingencia, "edtAuthCodigo");
    edtAuthCodigo->setEchoMode(QLineEdit::Password);
    // The pattern also matches an empty text, so the field can be cleared, while a letter is
    // refused as it is typed. The edit is the validator's parent and deletes it.
    edtAuthCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtAuthCodigo));
    edtAuthPass = NovoEdit(abaContingencia, "edtAuthPass");
    edtAuthPass->setEchoMode(QLineEdit::Password);
    contingencia->addRow("Supervisor:", edtAuthCodigo);
    contingencia->addRow("Senha:", edtAuthPass);
    btnAtivarContingencia = NovoBotao(abaContingencia, "btnAtivarContingencia", "Ativar contingência");
    btnDesativarContingencia = NovoBotao(abaContingencia, "btnDesativarContingencia", "Desativar Contingência");
    // This is just the starting state; Exibe sets both contingency buttons from the behaviour's
    // flags on each repaint.
    btnDesativarContingencia->setEnabled(false);
    contingencia->addRow(btnAtivarContingencia);
    contingencia->addRow(btnDesativarContingencia);
    lblContingencia = new QLabel("#", abaContingencia);
    lblContingencia->setObjectName("lblContingencia");
    lblContingencia->setAlignment(Qt::AlignCenter);
    contingencia->addRow(lblContingencia);
    pagConfigIni->addTab(abaContingencia, QString::fromUtf8("Contingência"));
    vertical->addWidget(pagConfigIni);

    auto* botoes = new QHBoxLayout();
    btnIniSalvar = NovoBotao(panConfig, "btnIniSalvar", "&Salvar");
    btnIniLogin = NovoBotao(panConfig, "btnIniLogin", "&Login");
    // Login stays disabled until a repaint finds LoginHabilitado set in the behaviour's state.
    btnIniLogin->setEnabled(false);
    btnIniUpgrade = NovoBotao(panConfig, "btnIniUpgrade", "Upgrade");
    botoes->addWidget(btnIniSalvar);
    botoes->addWidget(btnIniLogin);
    botoes->addWidget(btnIniUpgrade);
    vertical->addLayout(botoes);

    // The column of buttons on the right-hand side.
    auto* coluna = new QWidget(this);
    coluna->setObjectName("panBotoesConfig");
    auto* direita = new QVBoxLayout(coluna);
    btnPing = NovoBotao(coluna, "btnPing", "Ping Nuvem");
    btnStatusSefaz = NovoBotao(coluna, "btnStatusSefaz", "Status Sefaz");
    btnConsultarNFCe = NovoBotao(coluna, "btnConsultarNFCe", "Consultar NFCe");
    btnImprimirINI = NovoBotao(coluna, "btnImprimirINI", "Imprimir INI");
    for (QPushButton* b : {btnPing, btnStatusSefaz, btnConsultarNFCe, btnImprimirINI})
        direita->addWidget(b);
    direita->addStretch(1);
    // panConfig was moved to 40, 40, so the column lands at 600, 40. The position is worked out
    // once and belongs to no layout: moving panConfig later does not carry the column along.
    coluna->move(panConfig->x() + 560, panConfig->y());
    coluna->resize(160, 200);

    // A long error takes more lines of the panel, never more of its width.
    auto* erro = new TRotuloAjustado(panConfig);
    erro->setWordWrap(true);
    // sizePolicy() returns a copy, so the change counts only once it is handed back with
    // setSizePolicy.
    QSizePolicy politica = erro->sizePolicy();
    politica.setHeightForWidth(true);  // the layout gives it the lines its width calls for
    erro->setSizePolicy(politica);
    lblErro = erro;
    lblErro->setObjectName("lblErro");
    lblErro->setAlignment(Qt::AlignCenter);
    vertical->addWidget(lblErro);

    Memo1 = new QPlainTextEdit(panConfig);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The stretch of 1 gives the log box the spare height; the rows above it are added without a
    // stretch.
    vertical->addWidget(Memo1, 1);

    // This box is a child of the panel but is not added to its layout, so it has no managed place
    // there and starts hidden.
    Memo2 = new QPlainTextEdit(panConfig);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->hide();

    TimerConfig = new QTimer(this);
    TimerConfig->setObjectName("TimerConfig");
    // Only the interval is set here, the timer is not started. It would repeat every 250 ms, and
    // TimerConfigTimer makes it a single shot by stopping it on the first tick.
    TimerConfig->setInterval(250);

    connect(TimerConfig, &QTimer::timeout, this, &TframeConfig::TimerConfigTimer);
    connect(btnIniSalvar, &QPushButton::clicked, this, &TframeConfig::btnIniSalvarClick);
    connect(btnIniLogin, &QPushButton::clicked, this, &TframeConfig::btnIniLoginClick);
    connect(btnIniUpgrade, &QPushButton::clicked, this, &TframeConfig::btnIniUpgradeClick);
    connect(btnPing, &QPushButton::clicked, this, &TframeConfig::btnPingClick);
    connect(btnStatusSefaz, &QPushButton::clicked, this, &TframeConfig::btnStatusSefazClick);
    connect(btnConsultarNFCe, &QPushButton::clicked, this, &TframeConfig::btnConsultarNFCeClick);
    connect(btnImprimirINI, &QPushButton::clicked, this, &TframeConfig::btnImprimirINIClick);
    connect(btnAtivarContingencia, &QPushButton::clicked, this, &TframeConfig::btnAtivarContingenciaClick);
    connect(btnDesativarContingencia, &QPushButton::clicked, this, &TframeConfig::btnDesativarContingenciaClick);
    // currentChanged also fires when Exibe selects the tab itself. The exibindo_ test lets only
    // changes from outside a repaint reach the behaviour.
    connect(pagConfigIni, &QTabWidget::currentChanged, this, [this](int aba) {
        if (tela_ && !exibindo_)
            tela_->DefineAba(aba);
    });
    // textEdited fires for the user's typing and not for setText, so Exibe can write to these
    // fields without sending the text back to the behaviour.
    connect(edtAuthCodigo, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (tela_)
            tela_->DefineSupervisor(t.toStdString());
    });
    connect(edtAuthPass, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (tela_)
            tela_->DefineSenha(t.toStdString());
    });
    // Enter in either authorisation field switches the contingency on.
    edtAuthCodigo->installEventFilter(this);
    edtAuthPass->installEventFilter(this);
    // VerificaConfig's callback calls this function without testing it, so it must hold something
    // callable from the start, and any replacement must too.
    PerguntaAtualizacao = PerguntaAtualizacaoPadrao();
}

// Builds a function that blocks in a modal box until the user answers. The answer is true only for
// the install button, which Enter also picks as the default; Escape counts as the reject button
// and gives false. The function captures this frame, so it must not outlive it.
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

// Both pointers are kept raw and are not deleted here, so the objects must outlive their use by
// the frame. A null tela is accepted: it is stored and no callback is hooked up.
void TframeConfig::DefineTela(TContextoTelas* contexto, TTelaConfig* tela) {
    ctx_ = contexto;
    tela_ = tela;
    if (!tela_)
        return;
    tela_->AoMudar = [this] { Exibe(); };
    tela_->AoLog = [this](const std::string& linha) { Memo1->appendPlainText(QString::fromStdString(linha)); };
}

void TframeConfig::InicializaTela() {
    lblErro->setStyleSheet("color: red; font-weight: bold;");
    lblErro->clear();
    pagConfigIni->setCurrentIndex(0);
    Memo1->clear();
    Memo2->clear();
    Memo2->setStyleSheet("background-color: silver;");
    edtAuthCodigo->clear();
    edtAuthPass->clear();

    // window() is the top-level widget, so the behaviour gets the size of the whole window and not
    // of this frame.
    const QWidget* janela = window();
    if (tela_)
        tela_->InicializaTela(janela->width(), janela->height());
    ImportaProxy("launcher.ini");
    AdicionaLog(" * BuscarImpressoras()");
    if (tela_) {
        // The inner braces end the life of ocupado before the settings are loaded. The printers
        // come first so that the list is in place when CarregaConfigINI selects the saved one.
        CursorOcupado ocupado;
        tela_->BuscarImpressoras();
    }
    // Without a context or a back-office client the settings file is not read. PastaConfig is
    // joined to the name as it stands, so it must end in a separator.
    if (ctx_ && ctx_->Retaguarda) {
        AdicionaLog(" * CarregaConfigINI()");
        CarregaConfigINI(ctx_->PastaConfig + "pdv.ini", *ctx_->Retaguarda);
    }
}

// The callbacks set by DefineTela stay attached when the screen is left.
void TframeConfig::FinalizaTela() {}

// Memo1 is written directly only while there is no behaviour. Otherwise the line is handed to the
// behaviour, whose way back into the box is AoLog.
void TframeConfig::AdicionaLog(const std::string& texto) {
    if (tela_)
        tela_->AdicionaLog(texto);
    else
        Memo1->appendPlainText(QString::fromStdString(texto));
}

// With a behaviour set, the text has to go through it: Exibe overwrites lblErro with the Erro of
// the state, so a text put straight into the label would last only until the next repaint.
void TframeConfig::MostraErro(const std::string& texto) {
    if (tela_)
        tela_->MostraErro(texto);
    else
        lblErro->setText(QString::fromStdString(texto));
}

// Catches both the main Enter key and the keypad one. Returning true ends the event there, so the
// edit never sees the key; other events go on to the base class. The cast to QKeyEvent relies on
// the KeyPress test before it.
bool TframeConfig::eventFilter(QObject* objeto, QEvent* evento) {
    if ((objeto == edtAuthCodigo || objeto == edtAuthPass) && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            btnAtivarContingenciaClick();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

void TframeConfig::Exibe() {
    if (!tela_ || exibindo_)
        return;
    // A call made while a repaint is running returns at the test above. Nothing between here and
    // the reset at the end may return early, or later repaints would be shut out.
    exibindo_ = true;
    const TVisaoConfig& v = tela_->Visao();
    pagConfigIni->setCurrentIndex(v.Aba);
    QStringList portas;
    for (const std::string& p : v.Impressoras)
        portas << QString::fromStdString(p);
    QStringList atuais;
    for (int i = 0; i < cbxPorta->count(); ++i)
        atuais << cbxPorta->itemText(i);
    // An unchanged list is left alone. A new one is rebuilt around the current choice: with "A"
    // and "B" shown, "B" chosen and "A" and "C" arriving, the box ends up with "A", "C", "B" and
    // "B" still chosen. That extra entry makes the lists differ again next time, and the rebuild
    // then gives the same result.
    if (atuais != portas) {
        const QString escolhida = cbxPorta->currentText();
        cbxPorta->clear();
        cbxPorta->addItems(portas);
        if (!escolhida.isEmpty()) {
            if (cbxPorta->findText(escolhida) < 0)
                cbxPorta->addItem(escolhida);
            cbxPorta->setCurrentIndex(cbxPorta->findText(escolhida));
        }
    }
    lblErro->setText(QString::fromStdString(v.Erro));
    lblContingencia->setText(QString::fromStdString(v.Contingencia));
    // setText moves the cursor to the end, so the field is rewritten only when its text really
    // differs, which leaves someone typing undisturbed.
    if (edtAuthCodigo->text().toStdString() != v.Supervisor)
        edtAuthCodigo->setText(QString::fromStdString(v.Supervisor));
    if (edtAuthPass->text().toStdString() != v.Senha)
        edtAuthPass->setText(QString::fromStdString(v.Senha));
    edtAuthCodigo->setEnabled(v.AutorizacaoHabilitada);
    edtAuthPass->setEnabled(v.AutorizacaoHabilitada);
    btnAtivarContingencia->setEnabled(v.AtivarHabilitado);
    btnDesativarContingencia->setEnabled(v.DesativarHabilitado);
    btnIniLogin->setEnabled(v.LoginHabilitado);
    QLineEdit* foco = v.Foco == TVisaoConfig::TFoco::Supervisor ? edtAuthCodigo
                      : v.Foco == TVisaoConfig::TFoco::Senha    ? edtAuthPass
                                                                : nullptr;
    // This comes after the setEnabled calls because a field that was just enabled can take the
    // focus only from then on.
    if (foco && foco->isVisible() && foco->isEnabled())
        foco->setFocus();
    exibindo_ = false;
}

}  // namespace pdv
