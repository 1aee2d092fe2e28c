#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "checkout/cadastrotela.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pdv {

// The customer identification screen (page 5 of the main window): shows
// what its behaviour (TCadastroTela) holds and forwards keys and clicks.
class TframeCadastro : public QWidget, public IVisorCadastro {
    Q_OBJECT
public:
    explicit TframeCadastro(QWidget* parent = nullptr);

    // The behaviour, once the data module exists.
    void Liga(TCadastroTela* tela);
    void InicializaTela();
    void FinalizaTela();

    std::function<void()> VoltaVenda;  // the sale page with its entry field
    std::function<void(const std::string& url)> AbreUrl;  // the desktop's browser

    // ---- IVisorCadastro ----
    void Atualiza() override;
    void ProcessaEventos() override;
    void Cursor(bool ocupado) override;
    void Foca(int campo) override;
    void VoltaParaVenda() override;
    void AbreEndereco(const std::string& url) override;
    void GravaLog(const std::string& linha) override;

    QLabel* Image5 = nullptr;  // the screen's background picture
    QLineEdit* edtCodPessoa = nullptr;
    QLineEdit* edtCpfCnpj = nullptr;
    QLineEdit* edtNomeRazao = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLineEdit* edtTelefone = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnCorrigir = nullptr;
    QLabel* lblCadErro = nullptr;

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    QLineEdit* Campo(int campo) const;
    void LeCampos();

    TCadastroTela* tela_ = nullptr;
    bool atualizando_ = false;
};

}  // namespace pdv
