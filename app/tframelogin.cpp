/*
 * Lays out the login form at fixed positions and mirrors the state of a TTelaLogin in it. What the
 * user types stays in the controls until LeCampos copies both fields to the behaviour, just before
 * a confirmation or a message. Changes come back through AoMudar into Exibe, which repaints
 * everything from Visao. DefineTela hooks up that callback and FinalizaTela removes it, so
 * DefineTela has to be called again before the screen can repaint anew.
 */
#include "app/tframelogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/telalogin.h"
#include "checkout/rotuloajustado.h"

namespace pdv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TframeLogin::TframeLogin(QWidget* parent) : QWidget(parent) {
    setObjectName("frameLogin");
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setScaledContents(true);
    // Keeps the picture at the bottom of the stack, behind the fields and labels.
    Image1->lower();
    setMinimumSize(800, 480);

    lblLoginDados = new QLabel(this);
    lblLoginDados->setObjectName("lblLoginDados");
    lblLoginDados->setGeometry(20, 20, 400, 24);

    lblLoginUserid = new QLabel(QString::fromUtf8("Usuário:"), this);
    lblLoginUserid->setObjectName("lblLoginUserid");
    lblLoginUserid->setGeometry(20, 80, 100, 24);
    edtLoginUserid = new QLineEdit(this);
    edtLoginUserid->setObjectName("edtLoginUserid");
    edtLoginUserid->setFrame(false);
    edtLoginUserid->setGeometry(130, 80, 200, 24);
    edtLoginUserid->setMinimumWidth(100);

    lblLoginSenha = new QLabel("Senha:", this);
    lblLoginSenha->setObjectName("lblLoginSenha");
    lblLoginSenha->setGeometry(20, 120, 100, 24);
    edtLoginSenha = new QLineEdit(this);
    edtLoginSenha->setObjectName("edtLoginSenha");
    edtLoginSenha->setFrame(false);
    edtLoginSenha->setEchoMode(QLineEdit::Password);
    edtLoginSenha->setGeometry(130, 120, 200, 24);
    edtLoginSenha->setMinimumWidth(100);

    btnLoginOK = new QPushButton("OK", this);
    btnLoginOK->setObjectName("btnLoginOK");
    btnLoginOK->setGeometry(130, 160, 80, 28);
    btnLoginOK->setMinimumWidth(80);

    // The back office's causes run long: one that does not fit a line takes
    // two, and a smaller font, before it is cut.
    auto* erro = new TRotuloAjustado(this);
    erro->setWordWrap(true);
    lblLoginErro = erro;
    lblLoginErro->setObjectName("lblLoginErro");
    // The label ends at y = 200 + 40 = 240, exactly where the progress bar begins, so making it
    // taller would overlap the bar.
    lblLoginErro->setGeometry(20, 200, 760, 40);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(20, 240, 400, 16);
    // QProgressBar ignores a value outside its range, so the Progresso that Exibe passes on has to
    // stay within 0 to 30 to show.
    ProgressBar1->setRange(0, 30);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    // The credentials start hidden and appear when a repaint finds CredenciaisVisiveis set.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblLoginUserid, edtLoginUserid, lblLoginSenha, edtLoginSenha, btnLoginOK})
        w->hide();

    // The user field is forced to upper case as it is typed.
    connect(edtLoginUserid, &QLineEdit::textEdited, this, [this](const QString& texto) {
        // setText sends the cursor to the end, so its place is saved and put back. Typing x
        // between A and B gives "AxB" with the cursor at 2; the text becomes "AXB" and the cursor
        // returns to 2. setText raises no textEdited, so the handler does not call itself.
        const int cursor = edtLoginUserid->cursorPosition();
        edtLoginUserid->setText(texto.toUpper());
        edtLoginUserid->setCursorPosition(cursor);
    });
    // Shared by the button and by Enter in either field. The fields are read first so that the
    // behaviour confirms what is on the screen.
    const auto confirma = [this] {
        if (!tela_)
            return;
        LeCampos();
        tela_->btnLoginOKClick();
    };
    connect(btnLoginOK, &QPushButton::clicked, this, confirma);
    connect(edtLoginUserid, &QLineEdit::returnPressed, this, confirma);
    connect(edtLoginSenha, &QLineEdit::returnPressed, this, confirma);
}

void TframeLogin::DefineTela(TTelaLogin* tela) {
    tela_ = tela;
    if (tela_)
        tela_->AoMudar = [this] { Exibe(); };
}

void TframeLogin::InicializaTela() {
    if (tela_)
        tela_->InicializaTela();
}

void TframeLogin::FinalizaTela() {
    if (tela_) {
        tela_->FinalizaTela();
        // Cleared after the behaviour's own FinalizaTela, so changes it reports while finishing
        // are still painted and later ones no longer reach this frame.
        tela_->AoMudar = nullptr;
    }
}

// Uses tela_ without a test; both callers check it first, and a new caller must do the same.
void TframeLogin::LeCampos() {
    tela_->DefineUsuario(edtLoginUserid->text().toStdString());
    tela_->DefineSenha(edtLoginSenha->text().toStdString());
}

void TframeLogin::MensagemLogin(const std::string& tag, const std::string& texto) {
    if (!tela_)
        return;
    // Exibe writes the behaviour's user and password back into the fields. Without this copy, a
    // repaint caused by the message would replace what was typed with older values.
    LeCampos();
    tela_->MensagemLogin(tag, texto);
}

void TframeLogin::HabilitaLogin(bool mostra) {
    if (tela_)
        tela_->HabilitaLogin(mostra);
}

void TframeLogin::Exibe() {
    if (!tela_ || exibindo_)
        return;
    // Blocks a nested repaint while this one runs. The flag is reset only on the last line, so no
    // early return may be added in between.
    exibindo_ = true;
    const TVisaoLogin& v = tela_->Visao();
    lblLoginDados->setText(Q(v.Dados));
    lblLoginUserid->setText(Q(v.RotuloUsuario));
    lblLoginSenha->setText(Q(v.RotuloSenha));
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblLoginUserid, edtLoginUserid, lblLoginSenha, edtLoginSenha, btnLoginOK})
        w->setVisible(v.CredenciaisVisiveis);
    // Writing an equal text would still move the cursor to the end, so only a real difference is
    // written.
    if (edtLoginUserid->text() != Q(v.Usuario))
        edtLoginUserid->setText(Q(v.Usuario));
    if (edtLoginSenha->text() != Q(v.Senha))
        edtLoginSenha->setText(Q(v.Senha));
    btnLoginOK->setEnabled(v.OkHabilitado);
    btnLoginOK->setDefault(v.OkPadrao);
    lblLoginErro->setText(Q(v.Mensagem));
    // The empty style sheet takes the red and white of an earlier error off again when the message
    // is an ordinary one.
    lblLoginErro->setStyleSheet(v.MensagemErro ? "QLabel { color: red; background-color: white; }" : "");
    lblLoginErro->setVisible(v.MensagemVisivel);
    ProgressBar1->setValue(v.Progresso);
    ProgressBar1->setVisible(v.ProgressoVisivel);
    QLineEdit* foco = v.Foco == TVisaoLogin::TFoco::Usuario ? edtLoginUserid
                      : v.Foco == TVisaoLogin::TFoco::Senha ? edtLoginSenha
                                                            : nullptr;
    // The focus is set last because the field may have become visible only in this same repaint,
    // and a hidden one is skipped.
    if (foco && foco->isVisible() && foco->isEnabled())
        foco->setFocus();
    exibindo_ = false;
}

}  // namespace pdv
