#pragma once

#include <string>

#include <QWidget>

class QPlainTextEdit;

namespace pdv {

// The settings screen (page 2 of the main window), the first page shown.
class TframeConfig : public QWidget {
    Q_OBJECT
public:
    explicit TframeConfig(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    // Appends the text as one line to the log box.
    void AdicionaLog(const std::string& texto);

    QWidget* panConfig = nullptr;  // holds the settings; sized by the main window
    QPlainTextEdit* Memo1 = nullptr;  // the log box
};

}  // namespace pdv
