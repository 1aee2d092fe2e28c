#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include <QColor>
#include <QWidget>

#include "checkout/contagemcaixa.h"
#include "checkout/vendatela.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QComboBox;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;

class QKeyEvent;

namespace pdv {

class TDescontosVenda;
class TMenuVenda;
class TPainelAutorizacao;

// The sale screen (page 1 of the main window). The behaviour lives in
// TVendaTela and TPainelAutorizacao; the frame shows their state and forwards the
// operator's keys and clicks.
class TframeVenda : public QWidget, public IVisorVenda {
    Q_OBJECT
public:
    explicit TframeVenda(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    // The behaviour this frame shows (owned by the caller).
    void Conecta(TVendaTela* venda, TPainelAutorizacao* autorizacao);
    // The item edits (cancel or discount an item of the list), once they exist.
    void ConectaDescontos(TDescontosVenda* descontos);
    // The function a key of the item list stands for in the key map ("DELE"
    // cancels the selected item); empty for any other key.
    std::function<std::string(int tecla, int modificadores)> FuncaoDaTecla;

    QLabel* Image2 = nullptr;  // the screen's background picture

    // The screen's message line: normal cursor, a log line
    // "MensagemErro = <text>", the text in red, pending events run.
    void MensagemErro(const std::string& texto);

    // Pops the sale menu up at the frame's point (20, 20) with the menu's
    // items as its behaviour enabled them, their shortcuts from the key map;
    // a click names the item (clica) or the line of the release submenu
    // (libera).
    void AbreMenu(const TMenuVenda& menu, const std::map<std::string, std::string>& atalhos,
                  std::function<void(const std::string& item)> clica, std::function<void(int linha)> libera);
    QMenu* popVenda = nullptr;

    // Paints the entry field and remembers the colour, so that it can be
    // given back after the application was in the background.
    // The keys back on the entry field when no panel or list holds them
    // and the page is shown.
    void DevolveFoco();

    void DefineCorDigitado(const QColor& cor);
    QColor CorDigitado() const { return corDigitado_; }

    // ---- IVisorVenda ----
    void Atualiza() override;
    // A key the window got on the sale page outside any field that takes
    // text (no focus after a dialog, a button focused): the entry field,
    // focused now, takes it (the window sends it there), or the refusal is
    // shown; a key of a field goes on.
    enum class ForaDosCampos { Segue, Recusada, Entrada };
    ForaDosCampos TeclaForaDosCampos(QWidget* alvo, const QKeyEvent& tecla);
    // A whole code from the barcode scanner: it takes a quantity typed
    // before it; other text typed before it is joined to it when the two
    // together are a code of the catalogue, and otherwise the reading is
    // refused in words and the entry field emptied
    // (TVendaTela::EntradaDaLeitura). What it makes is confirmed as ENTER
    // there confirms it.
    void ConfirmaLeitura(const std::string& codigo);
    void MostraItemVenda(const TSQLCupom& cupom, const TRetagProduto* produto, Money quantidade, Money precoUnit,
                         Money desconto) override;
    void MostraPagina(int pagina) override;
    bool PaginaVendaVisivel() override;
    void AdicionaLog(const std::string& texto) override;
    void ErroConfig(const std::string& texto) override;

    // What the main window gives the frame: the layout applier's item
    // display, the page switch, the settings page's log box and error label.
    std::function<void(const TSQLCupom&, const TRetagProduto*, Money, Money, Money)> AoMostrarItem;
    std::function<void(int)> AoMostrarPagina;
    std::function<bool()> PaginaVisivel;
    std::function<void(const std::string&)> AoAdicionarLog;
    std::function<void(const std::string&)> AoErroConfig;
    // ENTER in the entry field in a mode other behaviour owns (the order
    // number): true when it took the text.
    std::function<bool(int modo, const std::string& texto)> AoConfirmarEntrada;

    QLabel* lblVendaMsgErro = nullptr;
    QLineEdit* edtVendaDigitado = nullptr;
    QLabel* lblVendaDigitado = nullptr;  // the entry field's caption (the entry mode)
    QLabel* lblVendaUsuario = nullptr;
    QLabel* lblVendaStatus = nullptr;
    QLabel* lblVendaDescricao = nullptr;
    QLabel* lblVendaQuantidade = nullptr;
    QLabel* lblVendaPrecoUnit = nullptr;
    QLabel* lblVendaValorTotal = nullptr;
    QLabel* lblVendaTotalCupom = nullptr;
    QLabel* lblVendaDescontoItem = nullptr;
    QLabel* lblVendaDescontoSubtotal = nullptr;
    QLabel* lblVendaDestinatario = nullptr;
    QLabel* lblHomologacao = nullptr;  // the test environment's mark, hidden in production
    // Sales issued off line waiting to be sent: a band along the page's foot.
    QLabel* lblVendaContingencia = nullptr;
    QWidget* panGrade = nullptr;
    QTableWidget* stgLista = nullptr;

    // The supervisor authorisation panel.
    QWidget* panAutorizacao = nullptr;
    QLineEdit* edtAuthCodigo = nullptr;
    QLineEdit* edtAuthPass = nullptr;
    QLabel* lblAuthInfo = nullptr;
    QLineEdit* edtAuthInfo = nullptr;
    QPushButton* btnAuth = nullptr;
    QPushButton* btnAuthCancel = nullptr;
    QGroupBox* gbxJustif = nullptr;
    QListWidget* lbxJustificativa = nullptr;
    QWidget* panCash = nullptr;
    std::array<QLineEdit*, TContagemCaixa::kCampos> edtContagem{};
    // The item-edit panel: reason, supervisor card and password, then the
    // discount type and value for a discount.
    QWidget* panEditItem = nullptr;
    QLabel* lblEditComando = nullptr;
    QComboBox* cbxJustificativa = nullptr;
    QLineEdit* edtEditCartao = nullptr;
    QLineEdit* edtEditSenha = nullptr;
    QPushButton* btnEditOK = nullptr;
    QWidget* panDesconto = nullptr;
    QPushButton* btnTipoDesconto = nullptr;
    QLineEdit* edtDesconto = nullptr;
    QPushButton* btnDesconto = nullptr;

    QPushButton* btnAuthNext = nullptr;
    QPushButton* btnAuthClear = nullptr;
    QLabel* lblContagemMsg = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void MontaAutorizacao();
    void MontaEdicao();
    void AtualizaEdicao();
    void LeEdicao();  // the typed fields into the behaviour
    void AtualizaGrade();
    void AjustaColunas();  // the grid's widths, the description taking the rest
    void SegueLinha();  // the row the sale follows (LinhaEmVista) scrolled into view
    void AtualizaAutorizacao();
    void LeAutorizacao();  // the typed fields into the behaviour
    void ConfirmaEntrada(const std::string& texto);  // ENTER in the entry field

    TVendaTela* venda_ = nullptr;
    TPainelAutorizacao* autorizacao_ = nullptr;
    TDescontosVenda* descontos_ = nullptr;
    QColor corDigitado_ = Qt::white;
    bool atualizando_ = false;
    int selecoesFeitas_ = 0;  // the refused entries whose text was selected
    std::array<int, 9> larguraBase_{};  // the layout's widths (or the frame's own)
    std::array<int, 9> larguraPosta_{};  // the widths this frame last put
};

// Sets the background colour of an edit field.
void PintaFundo(QWidget* campo, const QColor& cor);

}  // namespace pdv
