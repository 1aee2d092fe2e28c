#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "app/acoesteclado.h"
#include "app/barraprogresso.h"
#include "app/contextotelas.h"
#include "app/imagenstelas.h"
#include "app/logwriter.h"
#include "app/servicosconfig.h"
#include "app/tconfigtela.h"
#include "app/telaconfig.h"
#include "app/telalogin.h"
#include "app/tfiltroleitor.h"
#include "checkout/estadotela.h"
#include "checkout/iautorizacao.h"
#include "checkout/leitorcodigo.h"
#include "records/iprogress.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/process.h"
#include "platform/stationkey.h"
#include "platform/status.h"

class QKeyEvent;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;

namespace pdv {

class TdtmPdv;
class TLibNaoFiscal;
class TVIRiPosPrinter;

class TAmbientePagamentoJanela;
class TMontagemPdv;
class TRetaguarda;
class TTelaSincJanela;
class TUniqueInstance;
class TVIRiNFe;
class TframeLogin;
class TframeVenda;
class TframeConfig;
class TframePagamento;
class TframePesquisa;
class TframeCadastro;
struct TVersaoPrograma;

// The answer to "log off only or close the program?".
enum class TRespostaLogoff { Cancelado, ApenasLogoff, FecharPrograma };

// What the main window takes from its surroundings (TfrmPdvPrinc::TAmbiente).
struct TAmbienteJanela {
    std::string PastaConfig;  // the per-user configuration directory
    std::string Executavel;  // full path of the program file
    std::string PastaHome;  // the user's home directory
    std::function<ProcessResult(const std::string& programa, const std::vector<std::string>& argumentos)>
        ExecutaProcesso;
    // Starts a program without waiting for it; true when it started,
    // otherwise why not in motivo (Portuguese, as StartDetached says it).
    std::function<bool(const std::string& programa, const std::vector<std::string>& argumentos, std::string& motivo)>
        IniciaProcesso;
    // Asks the application to end (the window then closes normally).
    std::function<void()> Encerra;
};

// The program's one main window. It owns everything that lives for the
// whole run, wires the start-up together, writes the daily log, guards the
// close request against running work and shows errors that escape an event
// handler on the current screen.
class TfrmPdvPrinc : public QMainWindow, public IProgress, public INavegacaoTelas, public IJanelaLeitor {
    Q_OBJECT
public:
    // What the window takes from its surroundings; empty members take the
    // real ones. Tests point them at temporary folders and fakes.
    using TAmbiente = TAmbienteJanela;

    // Runs the whole creation. Throws std::runtime_error when the
    // configuration directory cannot be created (the program cannot start).
    explicit TfrmPdvPrinc(TAmbiente ambiente = {}, QWidget* parent = nullptr);
    ~TfrmPdvPrinc() override;

    // ---- Operations used by the other screens ----
    void GravaLog(std::string_view mensagem) const;
    void ProcessaMensagens();
    // After a dialog: the window active again and the keys back on the
    // current page (the sale's entry field, the payment's own control).
    void DevolveFoco();
    // Log-off with the pending uploads; true when the back office confirmed.
    bool FazLogoff();
    // "#RRGGBB" to a colour; anything that does not parse is red.
    static QColor CorHexa(std::string_view texto);
    // Progress of a long operation in the status bar (TBarraProgresso: the
    // bar moves, and pending events run, once the position has advanced by
    // 1000 or more since it last moved; a maximum of 0 empties it).
    void AtualizaProgresso(const std::string& texto, std::int32_t posicao, std::int32_t maximo) override;
    void CriaAtalhoDesktop(const std::string& caminho);
    // The close request's decision (see closeEvent).
    void FormCloseQuery(bool& CanClose);
    // Shows an exception that escaped an event handler.
    void AppException(const std::string& classe, const std::string& mensagem, const std::string& texto);

    // Version numbers from the program entry; also sets the caption.
    void DefineVersao(const TVersaoPrograma& versao);
    // Takes over the single-instance guard of the program entry.
    void DefineUniqueInstance(std::unique_ptr<TUniqueInstance> guarda);
    // The data module, created by the program after this window (nothing in
    // the window's creation may touch a database); the show opens it.
    // Once the window was shown, the sale road is built on it at once; a
    // null module takes the sale road down (before the program frees it).
    void DefineDataModule(TdtmPdv* modulo);
    // Another start of the program: bring this window to the front.
    void UniqueInstance1OtherInstance(const QStringList& argumentos);

    // Copies the proxy into the back-office client and logs it without
    // the password.
    void ConfiguraProxy();
    // The station address in the output of "hostname -I": the first word
    // that holds no "::" (IPv6 addresses are skipped); empty when none.
    static std::string EnderecoLocal(std::string_view saida);
    // Shows image indice of lstImagens in one of the status icons.
    void MostraImagem(QLabel* icone, int indice);
    // The program file's folder, ending with "/".
    std::string PastaPrograma() const;
    // Starts a program detached (through the environment's starter).
    bool IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos,
                        std::string& motivo) override;
    void EncerraPrograma() override { ambiente_.Encerra(); }

    // ---- Function keys ----
    // Builds the key map from the layout and keeps its help line in the
    // back-office client (the sale page's help line); "OK".
    Status ConfiguraTeclado(const TRetagLayout& layout);
    TTeclado& Teclado() { return *teclado_; }
    // The keys' actions: the screens set the hooks of theirs.
    TAcoesTecladoJanela& AcoesTeclado() { return *acoesTeclado_; }

    // ---- Screen images ----
    // The image store of the settings and the back office's tenant.
    TImagensTelas ImagensDaLoja() const;
    // TImagensTelas::Baixa on the image store of the settings.
    Status DownloadViaHTTP(const std::string& endereco, const std::string& arquivo);
    // The screen pictures' image controls, screens 1 to 5.
    std::array<QLabel*, 5> ImagensTelas() const;

    // ---- What the screens and the tests reach ----
    // The state the screens share and the narrow context they are given.
    TEstadoTelas& Estado() { return estado_; }
    TContextoTelas& Contexto() { return contexto_; }
    TTelaLogin& TelaLogin() { return *telaLogin_; }
    TTelaConfig& TelaConfig() { return *telaConfig_; }
    const std::string& PastaConfig() const { return pastaConfig_; }  // ends with "/"
    const std::string& VersaoTexto() const { return versaoTexto_; }  // "PDV %d.%d-%d"
    std::int64_t VersaoNuvem() const { return versaoNuvem_; }  // build number compared with the back office's
    TdtmPdv* DataModule() const { return dtmPdv_; }
    const FormatSettings& FormatoMaquina() const { return formatoMaquina_; }
    const FormatSettings& FormatoTela() const { return formatoTela_; }
    struct TArquivosCache {
        std::string Emitente, Certificado, Layout, Bandeiras, BandeirasSitef, Classes, Permissoes, Justificativas,
            Planos, Comprovantes;
    };
    const TArquivosCache& ArquivosCache() const { return arquivosCache_; }
    std::int32_t UltimaPosicao() const { return barra_.UltimaPosicao(); }  // last position shown by AtualizaProgresso
    HttpProxy& Proxy() { return proxy_; }  // the proxy, as read by the settings screen
    std::array<QFont, 4>& Fontes() { return fontes_; }  // fonts 1 to 4 of the screen layout
    TTelasLayout& TelasLayout() { return telasLayout_; }  // what the layout applier places
    TRetaguarda* Retaguarda() const { return retaguarda_.get(); }
    TVIRiPosPrinter* ImpTermica() const { return impTermica_.get(); }  // the receipt printer
    TLibNaoFiscal* LibNaoFiscal() const { return libNaoFiscal_.get(); }  // the printer-status library
    TVIRiNFe& VIRiNFe1() const { return fiscal_->NFe(); }  // the fiscal component
    // The receipt printer's free-text stub as the screens use it.
    IImpressaoAvulsa& ImpressaoAvulsa();

    // ---- Operations of other parts of the program, replaceable ----
    // The uploads between sales, forced (the log-off runs them first).
    std::function<void()> ProcessamentoEntreCupons;
    // The log-off at the back office (the client's own by default); its
    // status text is shown when it is not Ok. While none is set the log-off
    // is not confirmed.
    std::function<Status()> LogoffRetaguarda;
    // The synchronisation after login, with the login screen as its status
    // line and step bar; false when it stopped. While none is set it fails.
    std::function<bool(TTelaLogin& tela)> InicializaPDV;
    // The question of the close request with an operator logged in.
    std::function<TRespostaLogoff(const QString& titulo, const QString& texto)> PerguntaLogoff;
    static TRespostaLogoff PerguntaLogoffPadrao(QWidget* pai, const QString& titulo, const QString& texto);
    // A warning the operator must read (a message box).
    std::function<void(const QString& texto)> AvisaOperador;
    // The sale screen as the login leaves it (the window's own by default).
    void DefineVendaAposLogin(IVendaAposLogin* venda);

    // ---- The sale road ----
    // Built on the data module when the window is first shown (or when the
    // module comes later): the behaviour of the sale, payment, search and
    // customer screens, the synchronisation and the uploads, each frame
    // linked to its behaviour and the keys to their actions. Null before.
    TMontagemPdv* Montagem() const { return montagem_.get(); }
    TAmbientePagamentoJanela& AmbientePagamento() { return *ambientePagto_; }
    TTelaSincJanela& TelaSinc() { return *telaSinc_; }
    // Pops the sale menu up (the sale page only).
    void AbreMenuVenda();

    // ---- The barcode scanner ----
    // What it holds and keeps (the tests wait on it).
    const TLeitorCodigo& LeitorCodigo() const;

    // ---- Window ----
    QStackedWidget* Tela() const { return tela_; }
    TframeLogin* frameLogin() const { return frameLogin_; }
    TframeVenda* frameVenda() const { return frameVenda_; }
    TframePagamento* framePagamento() const { return framePagamento_; }
    TframeConfig* frameConfig() const { return frameConfig_; }
    TframePesquisa* framePesquisa() const { return framePesquisa_; }
    TframeCadastro* frameCadastro() const { return frameCadastro_; }
    QWidget* panStatusBar() const { return panStatusBar_; }
    QWidget* panProgresso() const { return panProgresso_; }
    QProgressBar* pBarPrinc() const { return pBarPrinc_; }
    QLabel* lblLinhaHelp() const { return lblLinhaHelp_; }
    QLabel* imgAplic() const { return imgAplic_; }
    QLabel* imgPinpad() const { return imgPinpad_; }
    QLabel* imgCloud() const { return imgCloud_; }

    // ---- The window as the screens see it ----
    void MostraPagina(int pagina) override;
    int PaginaAtual() const override;
    void ProcessaEventos() override { ProcessaMensagens(); }
    void MostraIcone(TIconeStatus icone, int indice) override;
    void LinhaAjuda(const std::string& texto) override;
    void RestauraLinhaAjuda() override;
    void ZeraProgresso() override;
    bool PodeFocar() const override;

protected:
    void closeEvent(QCloseEvent* evento) override;
    // Key preview: every key reaches the function-key map before the
    // focused control.
    bool eventFilter(QObject* alvo, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void MontaJanela();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void CriaPastaConfig();
    void BuscaEnderecoIP();
    void ConfiguraTEF();
    // The pictures of TImagensTelas, and the window's size they call for.
    void CarregaImagens();
    void TelaMudou(int pagina);
    void AcoesJanela();  // the keys' actions that are the window's own
    void MontaVenda();
    void LigaVenda();
    void DesmontaVenda();
    void VoltaParaVenda(const std::string& codigo);
    void AplicacaoDesativada();
    void AplicacaoAtivada();

    // The scanner's key filter and the window's answers to it
    // (tfrmpdvprinc_leitor.cpp).
    void InstalaLeitor();
    TSituacaoLeitura SituacaoLeitura(const QWidget* alvo) const override;
    void VendeLeitura(const std::string& codigo) override;
    void RecusaLeitura(const std::string& texto) override;
    bool ReenviandoOcioso() const override;

    TAmbiente ambiente_;
    bool mostrada_ = false;
    std::unique_ptr<TUniqueInstance> UniqueInstance1;

    std::int32_t versaoMajor_ = 0, versaoMinor_ = 0, versaoRelease_ = 0, versaoBuild_ = 0;
    std::string versaoTexto_;
    std::int64_t versaoNuvem_ = 0;
    std::string pastaConfig_;
    TdtmPdv* dtmPdv_ = nullptr;  // owned by the program; the schema version lives there
    FormatSettings formatoMaquina_;
    FormatSettings formatoTela_;
    TArquivosCache arquivosCache_;
    TBarraProgresso barra_;  // what pBarPrinc shows
    HttpProxy proxy_;
    // The station key (made once in the configuration folder): every secret
    // the settings keep on disk is encrypted under it. Empty when it could
    // not be read or made; secrets are then not written.
    std::optional<StationKey> chaveEstacao_;
    std::array<QFont, 4> fontes_;
    TTelasLayout telasLayout_;
    std::array<std::vector<std::string>, 12> listasTrabalho_;  // scratch lists of long routines

    TEstadoTelas estado_;
    TContextoTelas contexto_;
    std::unique_ptr<TRetaguarda> retaguarda_;
    std::unique_ptr<TVIRiPosPrinter> impTermica_;
    std::unique_ptr<TLibNaoFiscal> libNaoFiscal_;
    std::unique_ptr<TComponenteFiscal> fiscal_;

    // The screens' behaviour and what they reach through interfaces.
    std::unique_ptr<TListaImpressorasSistema> listaImpressoras_;
    std::unique_ptr<TAutorizacaoLocal> autorizacao_;
    std::unique_ptr<IImpressaoAvulsa> impressaoAvulsa_;
    std::unique_ptr<IVendaAposLogin> vendaPadrao_;
    IVendaAposLogin* venda_ = nullptr;
    std::unique_ptr<TTelaLogin> telaLogin_;
    std::unique_ptr<TTelaConfig> telaConfig_;
    std::unique_ptr<TAcoesTecladoJanela> acoesTeclado_;
    std::unique_ptr<TTeclado> teclado_;
    std::unique_ptr<TAmbientePagamentoJanela> ambientePagto_;
    std::unique_ptr<TTelaSincJanela> telaSinc_;
    std::unique_ptr<TMontagemPdv> montagem_;  // after what it is given: freed first
    QTimer* tmrReenvio_ = nullptr;  // ticks the idle re-send of the sale road

    std::unique_ptr<TFiltroLeitor> filtroLeitor_;

    QStackedWidget* tela_ = nullptr;
    QWidget* pagLogin_ = nullptr;
    QWidget* pagVenda_ = nullptr;
    QWidget* pagConfig_ = nullptr;
    QWidget* pagPagto_ = nullptr;
    QWidget* pagPesquisa_ = nullptr;
    QWidget* pagCadastro_ = nullptr;
    TframeLogin* frameLogin_ = nullptr;
    TframeVenda* frameVenda_ = nullptr;
    TframePagamento* framePagamento_ = nullptr;
    TframeConfig* frameConfig_ = nullptr;
    TframePesquisa* framePesquisa_ = nullptr;
    TframeCadastro* frameCadastro_ = nullptr;
    QWidget* panStatusBar_ = nullptr;
    QWidget* panProgresso_ = nullptr;
    QProgressBar* pBarPrinc_ = nullptr;
    QLabel* lblLinhaHelp_ = nullptr;
    QLabel* imgAplic_ = nullptr;
    QLabel* imgPinpad_ = nullptr;
    QLabel* imgCloud_ = nullptr;
    // Status pictures: 0-1 back office, 2-3 PIN pad, 4-6 application.
    std::vector<QPixmap> lstImagens_;
    TLogWriter log_;
};

}  // namespace pdv
