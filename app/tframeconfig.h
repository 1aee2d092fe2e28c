#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace pdv {

class TClienteRetaguarda;
class TTelaConfig;
struct TContextoTelas;

// The settings screen (page 2 of the main window), the first page shown. It
// reads the station settings file at start and writes it back at exit.
class TframeConfig : public QWidget {
    Q_OBJECT
public:
    explicit TframeConfig(QWidget* parent = nullptr);

    void InicializaTela();
    void FinalizaTela();

    // Appends the text as one line to the log box.
    void AdicionaLog(const std::string& texto);

    // ---- Station settings file (the behaviour's, shown here) ----
    void ImportaProxy(const std::string& arquivo);
    // Reads "pdv.ini" through the behaviour and shows it in the controls.
    void CarregaConfigINI(const std::string& caminho, TClienteRetaguarda& cliente);
    bool GravaConfigINI();

    // ---- Start-up check ----
    // The station is usable: the settings the back office needs, the back
    // office's builds, the receipt printer, and the program's build against
    // the minimum and latest ones. Run once by TimerConfig and by Save.
    bool VerificaConfig();
    // Focuses the edit of a missing setting ("Servidor", "TenantID",
    // "Empresa", "NumPdv"); any other name focuses nothing.
    void FocaCampo(const std::string& nome);
    std::string CampoFocado;  // the setting FocaCampo was last asked for
    // The upgrade question: true for "Instalar agora". Tests replace it.
    using TPergunta = std::function<bool(const QString& titulo, const QString& texto, const QString& botaoNao)>;
    TPergunta PerguntaAtualizacao;
    // The question box with the buttons "Instalar agora" and the other answer.
    TPergunta PerguntaAtualizacaoPadrao();

    void TimerConfigTimer();
    void btnIniSalvarClick();
    void btnIniLoginClick();
    void btnIniUpgradeClick();
    void btnPingClick();
    void btnStatusSefazClick();
    void btnConsultarNFCeClick();
    void btnImprimirINIClick();
    void btnAtivarContingenciaClick();
    void btnDesativarContingenciaClick();

    // What the screen reaches of the window (client, proxy, shared state,
    // printer, navigation) and its behaviour; set by the window before
    // InicializaTela.
    void DefineTela(TContextoTelas* contexto, TTelaConfig* tela);
    TTelaConfig* Tela() const { return tela_; }
    // Paints the behaviour's state into the controls.
    void Exibe();

    // ---- Controls ----
    QLabel* imgPadrao = nullptr;  // background picture
    QWidget* panConfig = nullptr;  // holds the settings; sized by the main window
    QTabWidget* pagConfigIni = nullptr;
    QLineEdit* edtIniServidor = nullptr;
    QLineEdit* edtIniTenant = nullptr;
    QLineEdit* edtIniEmpresa = nullptr;
    QLineEdit* edtIniPdv = nullptr;
    QComboBox* cbxPorta = nullptr;
    QCheckBox* chkGavetaSinalInvertido = nullptr;
    QCheckBox* chkConsultarStatus = nullptr;
    QCheckBox* chkRecriarCupom = nullptr;
    QLineEdit* edtLimiteCupons = nullptr;
    QLineEdit* edtLimiteAberturas = nullptr;
    QLineEdit* edtLimiteRecargas = nullptr;
    QLineEdit* edtLimiteMotivos = nullptr;
    QPushButton* btnIniSalvar = nullptr;
    QPushButton* btnIniLogin = nullptr;
    QPushButton* btnIniUpgrade = nullptr;
    QPushButton* btnPing = nullptr;
    QPushButton* btnStatusSefaz = nullptr;
    QPushButton* btnConsultarNFCe = nullptr;
    QPushButton* btnImprimirINI = nullptr;
    QLineEdit* edtAuthCodigo = nullptr;  // supervisor card number
    QLineEdit* edtAuthPass = nullptr;  // supervisor password
    QPushButton* btnAtivarContingencia = nullptr;
    QPushButton* btnDesativarContingencia = nullptr;
    QLabel* lblContingencia = nullptr;
    QPlainTextEdit* Memo1 = nullptr;  // the log box
    QPlainTextEdit* Memo2 = nullptr;
    QLabel* lblErro = nullptr;  // error line of the start-up
    QTimer* TimerConfig = nullptr;  // the start-up check, once

private:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    TContextoTelas* ctx_ = nullptr;
    TTelaConfig* tela_ = nullptr;
    bool exibindo_ = false;
    void MostraErro(const std::string& texto);
    void VerificaImpressora();
};

}  // namespace pdv
