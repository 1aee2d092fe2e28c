/*
 * Shows the customer form and passes what happens in it to the linked TCadastroTela. Text travels
 * to tela_ through LeCampos just before a save or a confirmed code or CPF/CNPJ, and Atualiza
 * brings texts, enabled states and the message back. Until Liga supplies a tela_, the buttons and
 * the Enter handling have no effect.
 */
#include "checkout/tframecadastro.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/log.h"

namespace pdv {

TframeCadastro::TframeCadastro(QWidget* parent) : QWidget(parent) {
    setObjectName("frameCadastro");
    Image5 = new QLabel(this);
    Image5->setObjectName("Image5");
    Image5->setScaledContents(true);
    Image5->lower();
    // Each row takes 50 pixels: for y = 20 the label spans 20 to 38 and the field 38 to 62, clear
    // of the next label at 70. Installing the filter is what brings the field's keys to
    // eventFilter.
    const auto edit = [this](const char* nome, const char* rotulo, int y) {
        auto* l = new QLabel(QString::fromUtf8(rotulo), this);
        l->setGeometry(20, y, 300, 18);
        auto* e = new QLineEdit(this);
        e->setObjectName(nome);
        e->setGeometry(20, y + 18, 400, 24);
        e->installEventFilter(this);
        return e;
    };
    edtCodPessoa = edit("edtCodPessoa", "Código do Cliente", 20);
    edtCpfCnpj = edit("edtCpfCnpj", "CPF/CNPJ", 70);
    edtNomeRazao = edit("edtNomeRazao", "Nome/Razão Social", 120);
    edtNomeRazao->setMaxLength(60);
    edtEmail = edit("edtEmail", "E-mail", 170);
    edtEmail->setMaxLength(250);
    edtTelefone = edit("edtTelefone", "Telefone", 220);
    btnSalvar = new QPushButton("I&dentificar Cupom", this);
    btnSalvar->setObjectName("btnSalvar");
    btnSalvar->setGeometry(20, 280, 180, 30);
    btnCorrigir = new QPushButton("Corrigir Cadastro", this);
    btnCorrigir->setObjectName("btnCorrigir");
    btnCorrigir->setGeometry(220, 280, 180, 30);
    lblCadErro = new QLabel(this);
    lblCadErro->setObjectName("lblCadErro");
    lblCadErro->setWordWrap(true);
    lblCadErro->setGeometry(20, 320, 600, 60);

    // edtCodPessoa is left out, so typing a code does not report a change. textChanged also fires
    // on setText, hence the atualizando_ test: without it Atualiza would report its own writes as
    // edits.
    for (QLineEdit* e : {edtCpfCnpj, edtNomeRazao, edtEmail, edtTelefone})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (tela_ && !atualizando_)
                tela_->CampoAlterado();
        });
    // textEdited fires for user edits and not for setText, so the rewrite does not call this
    // handler again.
    connect(edtNomeRazao, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            edtNomeRazao->setText(t.toUpper());
    });
    connect(edtEmail, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toLower())
            edtEmail->setText(t.toLower());
    });
    connect(btnSalvar, &QPushButton::clicked, this, [this] {
        if (!tela_)
            return;
        LeCampos();
        tela_->Salvar();
    });
    connect(btnCorrigir, &QPushButton::clicked, this, [this] {
        if (tela_)
            tela_->Corrigir();
    });
}

void TframeCadastro::Liga(TCadastroTela* tela) {
    tela_ = tela;
    Atualiza();
}

void TframeCadastro::InicializaTela() {
    if (tela_)
        tela_->InicializaTela();
    else
        pdv::GravaLog(" * CADASTRO");
}

void TframeCadastro::FinalizaTela() {}

// Requires tela_ to be set; both callers test it first. They run it before acting because the
// change handlers here do not copy the text.
void TframeCadastro::LeCampos() {
    tela_->CodPessoa.texto = edtCodPessoa->text().toStdString();
    tela_->CpfCnpj.texto = edtCpfCnpj->text().toStdString();
    tela_->NomeRazao.texto = edtNomeRazao->text().toStdString();
    tela_->Email.texto = edtEmail->text().toStdString();
    tela_->Telefone.texto = edtTelefone->text().toStdString();
}

bool TframeCadastro::eventFilter(QObject* alvo, QEvent* evento) {
    if (!tela_ || evento->type() != QEvent::KeyPress)
        return QWidget::eventFilter(alvo, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    if (tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter)
        return QWidget::eventFilter(alvo, evento);
    // Returning true consumes Enter, so the field itself never gets it; in the name, e-mail and
    // telephone fields the key takes its normal course.
    if (alvo == edtCodPessoa) {
        LeCampos();
        tela_->CodigoConfirmado();
        return true;
    }
    if (alvo == edtCpfCnpj) {
        LeCampos();
        tela_->CpfCnpjConfirmado();
        return true;
    }
    return QWidget::eventFilter(alvo, evento);
}

QLineEdit* TframeCadastro::Campo(int campo) const {
    switch (campo) {
        case TCadastroTela::kCodigo:
            return edtCodPessoa;
        case TCadastroTela::kCpfCnpj:
            return edtCpfCnpj;
        case TCadastroTela::kNome:
            return edtNomeRazao;
        case TCadastroTela::kEmail:
            return edtEmail;
        case TCadastroTela::kTelefone:
            return edtTelefone;
        default:
            return nullptr;
    }
}

void TframeCadastro::Atualiza() {
    if (!tela_)
        return;
    atualizando_ = true;
    const struct {
        QLineEdit* e;
        const TCadastroTela::TEdit& d;
    } campos[] = {{edtCodPessoa, tela_->CodPessoa},
                  {edtCpfCnpj, tela_->CpfCnpj},
                  {edtNomeRazao, tela_->NomeRazao},
                  {edtEmail, tela_->Email},
                  {edtTelefone, tela_->Telefone}};
    for (const auto& c : campos) {
        // setText moves the cursor to the end, so equal texts are skipped to leave someone typing
        // undisturbed.
        if (c.e->text().toStdString() != c.d.texto)
            c.e->setText(QString::fromStdString(c.d.texto));
        c.e->setEnabled(c.d.habilitado);
    }
    btnSalvar->setEnabled(tela_->SalvarHabilitado);
    btnSalvar->setDefault(tela_->SalvarHabilitado);
    btnCorrigir->setEnabled(tela_->CorrigirHabilitado);
    lblCadErro->setText(QString::fromStdString(tela_->Mensagem));
    lblCadErro->setStyleSheet(tela_->MensagemVermelha ? "color: red" : "");
    atualizando_ = false;
}

// Delivers waiting clicks and keys at once, so the handlers above can run inside the caller's
// operation.
void TframeCadastro::ProcessaEventos() { QApplication::processEvents(); }

void TframeCadastro::Cursor(bool ocupado) {
    // Override cursors form a stack: each busy call pushes one, and a single Cursor(false) pops
    // them all, including those set elsewhere in the application.
    if (ocupado)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void TframeCadastro::Foca(int campo) {
    // The button is no QLineEdit, so Campo cannot return it. A disabled or hidden target is passed
    // over, so a field must be enabled, as Atualiza does, before Foca can reach it.
    QWidget* w = campo == TCadastroTela::kSalvar ? static_cast<QWidget*>(btnSalvar) : Campo(campo);
    if (w && w->isEnabled() && w->isVisible())
        w->setFocus();
}

void TframeCadastro::VoltaParaVenda() {
    if (VoltaVenda)
        VoltaVenda();
}

void TframeCadastro::AbreEndereco(const std::string& url) {
    if (AbreUrl)
        AbreUrl(url);
}

// The pdv:: prefix is needed: without it the member would call itself.
void TframeCadastro::GravaLog(const std::string& linha) { pdv::GravaLog(linha); }

}  // namespace pdv
