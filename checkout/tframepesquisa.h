#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "checkout/pesquisatela.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace pdv {

// The product search screen (page 4 of the main window): shows what its
// behaviour (TPesquisaTela) holds and forwards the keys and clicks.
class TframePesquisa : public QWidget, public IVisorPesquisa {
    Q_OBJECT
public:
    explicit TframePesquisa(QWidget* parent = nullptr);

    // The behaviour, once the data module exists; the frame does nothing
    // before it is given one.
    void Liga(TPesquisaTela* tela);
    void InicializaTela();
    void FinalizaTela();

    // The photo loader (the address, the code and the file type into
    // imgFoto; the caption it wrote) and the way back to the sale page.
    std::function<std::string(QLabel* imagem, const std::string& base, std::int32_t codigo,
                              const std::string& extensao)>
        CarregaFotoProduto;
    std::function<void(const std::string& codigo)> VoltaVenda;

    // ---- IVisorPesquisa ----
    void Atualiza() override;
    void ProcessaEventos() override;
    void Cursor(bool ocupado) override;
    void FocaTexto() override;
    void FocaGrade() override;
    void VoltaParaVenda(const std::string& codigo) override;
    std::string CarregaFoto(const std::string& base, std::int32_t codigo, const std::string& extensao) override;
    void GravaLog(const std::string& linha) override;

    QLabel* Image4 = nullptr;  // the screen's background picture
    QLineEdit* edtPesqTexto = nullptr;
    QTableWidget* stgResultado = nullptr;
    QLabel* lblPesqTexto = nullptr;  // the search field's caption
    QLabel* lblPesqMensagem = nullptr;
    QCheckBox* chkInativo = nullptr;
    QCheckBox* chkEmbalagens = nullptr;
    QLabel* imgFoto = nullptr;
    QPushButton* btnVoltar = nullptr;

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    TPesquisaTela* tela_ = nullptr;
    bool atualizando_ = false;
};

}  // namespace pdv
