#pragma once

#include <string>

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pdv {

class TTelaLogin;

// The login screen (page 0 of the main window): shows the state of its
// TTelaLogin and forwards the fields and the OK button to it.
class TframeLogin : public QWidget {
    Q_OBJECT
public:
    explicit TframeLogin(QWidget* parent = nullptr);

    // The behaviour this frame shows; set by the main window before
    // InicializaTela.
    void DefineTela(TTelaLogin* tela);
    TTelaLogin* Tela() const { return tela_; }

    void InicializaTela();
    void FinalizaTela();

    // Forwards to the screen's behaviour.
    void MensagemLogin(const std::string& tag, const std::string& texto);
    void HabilitaLogin(bool mostra);
    // Paints the behaviour's state into the controls.
    void Exibe();

    QLabel* Image1 = nullptr;  // the screen's background picture
    QLabel* lblLoginDados = nullptr;
    QLabel* lblLoginUserid = nullptr;
    QLineEdit* edtLoginUserid = nullptr;
    QLabel* lblLoginSenha = nullptr;
    QLineEdit* edtLoginSenha = nullptr;
    QPushButton* btnLoginOK = nullptr;
    QLabel* lblLoginErro = nullptr;
    QProgressBar* ProgressBar1 = nullptr;  // the post-login synchronisation's progress

private:
    void LeCampos();
    TTelaLogin* tela_ = nullptr;
    bool exibindo_ = false;
};

}  // namespace pdv
