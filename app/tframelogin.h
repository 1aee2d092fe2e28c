#pragma once

#include <string>

#include <QWidget>

class QLabel;
class QProgressBar;

namespace pdv {

// The login screen (page 0 of the main window).
class TframeLogin : public QWidget {
    Q_OBJECT
public:
    explicit TframeLogin(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    QLabel* Image1 = nullptr;  // the screen's background picture

    // Shows "<tag> <text>" in red on white in the message label and logs it.
    void MensagemLogin(const std::string& tag, const std::string& texto);
    // Shows or hides the credential fields; the message label is hidden.
    void HabilitaLogin(bool mostra);

    QLabel* lblLoginErro = nullptr;
    QProgressBar* ProgressBar1 = nullptr;  // the post-login synchronisation's progress
};

}  // namespace pdv
