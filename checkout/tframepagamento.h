#pragma once

#include <string>

#include <QRect>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace pdv {

class TPagamento;
class TTefDoPagamento;
class TTefSitef;

// The payment screen (page 3 of the main window). It only shows what its
// behaviour (TPagamento) holds in TTelaPagamento and forwards the keys,
// clicks and timer ticks to it.
class TframePagamento : public QWidget {
    Q_OBJECT
public:
    explicit TframePagamento(QWidget* parent = nullptr);
    ~TframePagamento() override;

    void InicializaTela();
    void FinalizaTela();

    // The behaviour shown; it must outlive the frame or be unlinked with
    // nullptr.
    void Liga(TPagamento* pagamento);
    // The card client (null without the TEF library): its dialog and its
    // yes/no question on the wizard's TEF and dialog tabs.
    void LigaTef(TTefDoPagamento* tef, TTefSitef* sitef);
    // Paints the behaviour's state and starts or stops the timers.
    void Atualiza();

    QLabel* Image3 = nullptr;  // the screen's background picture
    // The captions of the sale value, amount paid, amount left and change.
    static const char* const kLegendasTotais[4];
    // The totals with their captions, in screen coordinates: what a question
    // asked over this page leaves in view (the change to hand over).
    QRect AreaTotais() const;

    // Issuing log box: receives the lines of the NFC-e issuing and of the
    // drawer wait. Hidden until the issuing shows it.
    QPlainTextEdit* memEmissaoCupom = nullptr;

    QLabel* lblPagtoMensagem = nullptr;
    QLabel* lblSitefMenu = nullptr;
    QLabel* lblSitefOperador = nullptr;
    QLabel* lblSitefCliente = nullptr;
    QLabel* lblValorCupom = nullptr;
    QLabel* lblPagtoTotal = nullptr;
    QLabel* lblPagtoFalta = nullptr;
    QLabel* lblValorTroco = nullptr;
    QListWidget* lbxSitefMenu = nullptr;
    QLabel* lblPagtoValor = nullptr;
    QLineEdit* edtPagtoValor = nullptr;

    QWidget* panChequeSitef = nullptr;  // the wizard
    QStackedWidget* pagWizardConta = nullptr;  // its tabs, without tab headers
    QWidget* panBotoes = nullptr;
    QLabel* lblParcelamento = nullptr;
    QPushButton* btnCheqEditar = nullptr;
    QPushButton* btnCheqPagar = nullptr;
    QListWidget* lbxContaBanc = nullptr;
    QLabel* lblContaBanc = nullptr;
    QListWidget* lbxParcelamento = nullptr;
    QWidget* panNumeroCheque = nullptr;
    QLineEdit* edtPrimCheque = nullptr;
    QLabel* lblTotalCheques = nullptr;
    QTableWidget* stgDadosCheques = nullptr;
    QLabel* lblPOSnomeLista = nullptr;
    QListWidget* lbxOpcoesPOS = nullptr;
    QLabel* lblPosParcela = nullptr;
    QLineEdit* edtNumNSU = nullptr;
    QPushButton* btnPosOK = nullptr;
    QCheckBox* chkValeTroca = nullptr;
    QLineEdit* edtCodigoVale = nullptr;
    QPushButton* btnGetVouchers = nullptr;
    QListWidget* lbxVouchers = nullptr;
    QPushButton* btnGerarPIX = nullptr;
    QLabel* lblStatusPIX = nullptr;
    QPlainTextEdit* memPix = nullptr;
    QProgressBar* pBarPix = nullptr;
    QLabel* imgQRCodePix = nullptr;

    // The TEF tab and the question tab.
    QLabel* lblSitefTitulo = nullptr;
    QLabel* lblSitefTexto = nullptr;
    QLabel* lblSitefEntrada = nullptr;
    QLineEdit* edtSitefEntrada = nullptr;
    QPushButton* btnSitefOK = nullptr;
    QPushButton* btnSitefCancelar = nullptr;
    QLabel* lblDialogTexto = nullptr;
    QPushButton* btnDialogSim = nullptr;
    QPushButton* btnDialogNao = nullptr;

    QTimer* tmrGaveta = nullptr;  // 200 ms
    QTimer* tmrPix = nullptr;  // 1000 ms

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void Enter(QObject* objeto);
    void Foco();
    void AtualizaDialogoTef();
    void PosicionaLegenda(int i);  // a total's caption right above it
    void AjustaMensagem();
    QLabel* legendas_[4] = {};
    TPagamento* pagamento_ = nullptr;
    TTefDoPagamento* tef_ = nullptr;
    TTefSitef* sitef_ = nullptr;
    std::string dialogoPintado_;  // the dialog whose initial text the input shows
    bool pintando_ = false;
};

}  // namespace pdv
