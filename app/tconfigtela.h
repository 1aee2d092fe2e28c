#pragma once
// Applies the back office's screen layout to the controls of the sale,
// payment, search and customer screens, places the login screen's fields
// and the settings panel, and writes the current item and the totals into
// the sale screen's labels. Controls are found by their object names, so a
// screen without one of them is simply left alone there.
#include <array>
#include <cstdint>

#include <QColor>
#include <QFont>

#include "records/retag_layout.h"
#include "records/retag_mercadorias.h"
#include "app/layouttela.h"
#include "platform/money.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace pdv {

class TSQLCupom;

// What the applier works on: the four shared fonts of the main window (the
// only fonts the layout writes; controls take copies) and the screens.
struct TTelasLayout {
    std::array<QFont, 4>* Fontes = nullptr;
    QWidget* Janela = nullptr;  // the main window: its size places the login and messages
    int AlturaBarraStatus = 0;
    QWidget* Venda = nullptr;
    QWidget* Pagto = nullptr;
    QWidget* Pesquisa = nullptr;
    QWidget* Cadastro = nullptr;
    QWidget* Login = nullptr;
    QWidget* Config = nullptr;
};

class TConfigTela {
public:
    TConfigTela() = delete;

    static void CarregaFontes(TTelasLayout& telas, const TRetagLayout& layout);
    static void Venda_PosicionaCampos(TTelasLayout& telas, const TRetagLayout& layout);
    static void Pagto_PosicionaCampos(TTelasLayout& telas, const TRetagLayout& layout);
    static void Pesquisa_PosicionaCampos(TTelasLayout& telas, TRetagLayout& layout);
    static void Cadastro_PosicionaCampos(TTelasLayout& telas, const TRetagLayout& layout);
    static void Config_PosicionaCampos(TTelasLayout& telas);
    static void Login_PosicionaCampos(TTelasLayout& telas, const QColor& cor);
    static void MostraItemVenda(TTelasLayout& telas, const TSQLCupom& cupom, const TRetagProduto* produto,
                                Money quantidade, Money precoUnit, Money desconto);
    static void MostraPdvUsuario(TTelasLayout& telas, std::int32_t numPdv, const std::string& usuario);

    // Name and size; bold added when the style asks for it, never removed.
    static void ConfiguraFonte(QFont& fonte, const std::string& nome, int tamanho, const std::string& estilo);
    static void AplicaRotulo(QWidget* rotulo, const TRetagGuiLayout& e, const QFont& fonte);
    static void AplicaCheckBox(QCheckBox* caixa, const TRetagGuiLayout& e, const QFont& fonte);
    static void AplicaEdit(QLineEdit* edit, const TRetagGuiLayout& e, const QFont& fonte);
    static void AplicaPainel(QWidget* painel, const TRetagGuiLayout& e, const QFont& fonte);
    static void AplicaImagem(QLabel* imagem, const TRetagGuiLayout& e);
    static void AplicaBotao(QPushButton* botao, const TRetagGuiLayout& e);
    static void AplicaColunasGrade(QTableWidget* grade, const std::string& configGrid);
    // The caption label of a labelled edit: the label whose buddy it is.
    static QLabel* RotuloDoEdit(QLineEdit* edit);

private:
    static void Aplica(TTelasLayout& telas, QWidget* tela, TTelaLayout qual, const TRetagGuiLayout& e);
};

}  // namespace pdv
