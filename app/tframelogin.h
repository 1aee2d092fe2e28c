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
    // Hides the message label. The screen has no credential fields yet, so
    // mostra (show or hide them) has nothing to act on.
    void HabilitaLogin(bool mostra);

    QLabel* lblLoginErro = nullptr;
    QProgressBar* ProgressBar1 = nullptr;  // the post-login synchronisation's progress
};

}  // namespace pdv
