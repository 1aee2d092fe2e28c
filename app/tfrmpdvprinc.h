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

#include "app/logwriter.h"
#include "records/iprogress.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/process.h"
#include "platform/stationkey.h"
#include "platform/status.h"

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace pdv {

class TdtmPdv;
class TLibNaoFiscal;
class TVIRiPosPrinter;

class TRetaguarda;
class TRetagLogin;
class TUniqueInstance;
class TframeLogin;
class TframeVenda;
class TframeConfig;
class TframePagamento;
class TframePesquisa;
class TframeCadastro;
struct TVersaoPrograma;

// Fixed page indexes of the main window's notebook, used by every screen.
namespace Pagina {
constexpr int Login = 0;
constexpr int Venda = 1;
constexpr int Config = 2;
constexpr int Pagto = 3;
constexpr int Pesquisa = 4;
constexpr int Cadastro = 5;
}  // namespace Pagina

// The answer to "log off only or close the program?".
enum class TRespostaLogoff { Cancelado, ApenasLogoff, FecharPrograma };

// What the main window takes from its surroundings (TfrmPdvPrinc::TAmbiente).
struct TAmbienteJanela {
    std::string PastaConfig;  // the per-user configuration directory
    std::string Executavel;  // full path of the program file
    std::string PastaHome;  // the user's home directory
    int EsperaConfigMs = 1000;  // the second look for a missing settings file
    std::function<ProcessResult(const std::string& programa, const std::vector<std::string>& argumentos)>
        ExecutaProcesso;
    // Starts a program without waiting for it; true when it started.
    std::function<bool(const std::string& programa, const std::vector<std::string>& argumentos)> IniciaProcesso;
    // Asks the application to end (the window then closes normally).
    std::function<void()> Encerra;
};

// The program's one main window. It owns everything that lives for the
// whole run, wires the start-up together, writes the daily log, guards the
// close request against running work and shows errors that escape an event
// handler on the current screen.
class TfrmPdvPrinc : public QMainWindow, public IProgress {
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
    // Log-off with the pending uploads; true when the back office confirmed.
    bool FazLogoff();
    // "#RRGGBB" to a colour; anything that does not parse is red.
    static QColor CorHexa(std::string_view texto);
    // Progress of a long operation in the status bar. The text is not
    // shown; a maximum of -1 leaves the bar's maximum alone; the bar moves
    // (and the window repaints) only once the position has advanced by
    // 1000 or more since it last moved.
    void AtualizaProgresso(const std::string& texto, std::int32_t posicao, std::int32_t maximo) override;
    void CriaAtalhoDesktop(const std::string& caminho);
    // The close request's decision (see closeEvent).
    void FormCloseQuery(bool& CanClose);
    // Shows an exception that escaped an event handler.
    void AppException(const std::string& classe, const std::string& mensagem);

    // Version numbers from the program entry; also sets the caption.
    void DefineVersao(const TVersaoPrograma& versao);
    // Takes over the single-instance guard of the program entry.
    void DefineUniqueInstance(std::unique_ptr<TUniqueInstance> guarda);
    // The data module, created by the program after this window (nothing in
    // the window's creation may touch a database); the show opens it.
    void DefineDataModule(TdtmPdv* modulo) { dtmPdv = modulo; }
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
    bool IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos);
    void EncerraPrograma() { ambiente_.Encerra(); }

    // ---- Screen images ----
    // One GET of the address; a 200 answer holding a picture is saved to the
    // file: "OK". Otherwise "DOWNLOAD" (nothing saved), "ERRO no GET <address>"
    // or "ERRO: <message>".
    Status DownloadViaHTTP(const std::string& endereco, const std::string& arquivo);
    // The settings page's default picture; the window takes its height.
    bool CarregaImagemPadrao();
    // The five screen pictures "<prefixo><n>.<extensao>", each downloaded
    // once when missing, the default picture otherwise; the tallest height
    // (at least the window's current height).
    std::int32_t CarregaTelas(const std::string& prefixo, const std::string& extensao);
    // The screen pictures' image controls, screens 1 to 5.
    std::array<QLabel*, 5> ImagensTelas() const;

    // ---- State ----
    std::int32_t VersaoMajor = 0, VersaoMinor = 0, VersaoRelease = 0, VersaoBuild = 0;
    std::string VersaoTexto;  // "PDV %d.%d-%d"
    std::int64_t VersaoNuvem = 0;  // build number compared with the back office's
    std::string PastaConfig;  // ends with "/"
    TdtmPdv* dtmPdv = nullptr;  // owned by the program; the schema version lives there
    std::int32_t ContadorMercadorias = 0;
    std::string IPCliente;
    FormatSettings FormatoMaquina;
    FormatSettings FormatoTela;

    struct TArquivosCache {
        std::string Emitente, Certificado, Layout, Bandeiras, BandeirasSitef, Classes, Permissoes, Justificativas,
            Planos, Comprovantes;
    };
    TArquivosCache ArquivosCache;

    // Busy flags of the long operations, set and cleared by their owners.
    bool SincronizacaoOcupada = false;  // post-login synchronisation
    bool EmissaoOcupada = false;  // NFC-e issuing
    bool ProcessamentoOcupado = false;  // uploads between sales

    std::int32_t UltimaPosicao = 0;  // last position shown by AtualizaProgresso

    // The proxy, as read by the settings screen.
    HttpProxy Proxy;
    // The station key (made once in the configuration folder): every secret
    // the settings keep on disk is encrypted under it. Empty when it could
    // not be read or made; secrets are then not written.
    std::optional<StationKey> ChaveEstacao;

    std::array<QFont, 4> Fontes;  // fonts 1 to 4 of the screen layout
    std::array<std::vector<std::string>, 12> ListasTrabalho;  // scratch lists of long routines

    std::unique_ptr<TRetaguarda> Retaguarda;
    std::unique_ptr<TVIRiPosPrinter> ImpTermica;  // the receipt printer
    std::unique_ptr<TLibNaoFiscal> LibNaoFiscal;  // the printer-status library
    std::unique_ptr<TRetagLogin> RetagLogin;  // the answer of the last back-office login

    // ---- Operations of other parts of the program, replaceable ----
    // The uploads between sales, forced (the log-off runs them first).
    std::function<void()> ProcessamentoEntreCupons;
    // The log-off at the back office; its status text is shown when it is
    // not Ok. While none is set the log-off is not confirmed.
    std::function<Status()> LogoffRetaguarda;
    // The question of the close request with an operator logged in.
    std::function<TRespostaLogoff(const QString& titulo, const QString& texto)> PerguntaLogoff;
    static TRespostaLogoff PerguntaLogoffPadrao(QWidget* pai, const QString& titulo, const QString& texto);
    // A warning the operator must read (a message box).
    std::function<void(const QString& texto)> AvisaOperador;

    // ---- Window ----
    QStackedWidget* Tela = nullptr;
    QWidget* pagLogin = nullptr;
    QWidget* pagVenda = nullptr;
    QWidget* pagConfig = nullptr;
    QWidget* pagPagto = nullptr;
    QWidget* pagPesquisa = nullptr;
    QWidget* pagCadastro = nullptr;

    TframeLogin* frameLogin = nullptr;
    TframeVenda* frameVenda = nullptr;
    TframePagamento* framePagamento = nullptr;
    TframeConfig* frameConfig = nullptr;
    TframePesquisa* framePesquisa = nullptr;
    TframeCadastro* frameCadastro = nullptr;

    QWidget* panStatusBar = nullptr;
    QWidget* panProgresso = nullptr;
    QProgressBar* pBarPrinc = nullptr;
    QLabel* lblLinhaHelp = nullptr;
    QLabel* imgAplic = nullptr;
    QLabel* imgPinpad = nullptr;
    QLabel* imgCloud = nullptr;
    // Status pictures: 0-1 back office, 2-3 PIN pad, 4-6 application.
    std::vector<QPixmap> lstImagens;

    TLogWriter Log;

protected:
    void closeEvent(QCloseEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void MontaJanela();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void CriaPastaConfig();
    void BuscaEnderecoIP();
    void ConfiguraTEF();
    void CarregaImagens();
    std::string EnderecoImagem(const std::string& arquivo) const;
    void TelaMudou(int pagina);
    void AplicacaoDesativada();
    void AplicacaoAtivada();

    TAmbiente ambiente_;
    bool mostrada_ = false;
    std::unique_ptr<TUniqueInstance> UniqueInstance1;
};

}  // namespace pdv
