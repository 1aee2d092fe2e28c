#pragma once
// The settings screen's behaviour: the printer list, save, the printed
// settings, ping, SEFAZ status, the NFC-e query, the off-line contingency
// switch and the login button. The frame shows TVisaoConfig and forwards
// the fields and buttons. No Qt.
#include <functional>
#include <string>
#include <vector>

#include "app/contextotelas.h"
#include "app/servicosconfig.h"
#include "checkout/iautorizacao.h"
#include "platform/status.h"
#include "posprinter/posprintertypes.h"

namespace pdv {

class TClienteRetaguarda;

// What the settings screen shows.
struct TVisaoConfig {
    enum class TFoco { Nenhum, Supervisor, Senha };

    static constexpr const char* Abas[3] = {"Arquivo INI", "Outras seções", "Contingência"};
    int Aba = 0;  // the tab shown
    std::vector<std::string> Impressoras;  // the port list
    std::vector<std::string> Log;  // the log box, one line each
    std::string Erro;  // lblErro
    std::string Contingencia = "#";  // lblContingencia
    std::string Supervisor;  // edtAuthCodigo (card number)
    std::string Senha;  // edtAuthPass
    bool AutorizacaoHabilitada = true;  // the two authorisation fields
    bool AtivarHabilitado = true;
    bool DesativarHabilitado = false;
    bool LoginHabilitado = false;
    TFoco Foco = TFoco::Nenhum;
};

// The settings the Save button copies into memory, as typed.
struct TCamposConfig {
    std::string Servidor, Tenant, Empresa, Pdv, Impressora;
    bool GavetaSinalInvertido = false, ConsultarStatus = false, RecriarCupom = false;
    std::string LimiteCupons, LimiteAberturas, LimiteRecargas, LimiteMotivos;
};

// The parts the screen reaches through interfaces.
struct TServicosConfig {
    IListaImpressoras* Impressoras = nullptr;
    IAutorizacaoSupervisor* Autorizacao = nullptr;
    IFiscalConfig* Fiscal = nullptr;
    IImpressaoAvulsa* Impressao = nullptr;
    // The input dialog: false when the operator cancelled.
    std::function<bool(const std::string& titulo, const std::string& pergunta, std::string& resposta)> PerguntaTexto;
    // The whole start-up check (Save re-runs it); true when the station is usable.
    std::function<bool()> VerificaConfig;
    // Enables the start-up timer again (the login button when the window
    // cannot take the focus).
    std::function<void()> ReiniciaVerificacao;
    // The login screen's credential fields shown (or hidden).
    std::function<void(bool)> HabilitaLogin;
};

// What the start-up check asks of the window: the focus on a missing
// setting ("Servidor", "TenantID", "Empresa", "NumPdv", "Impressora"; "" for
// none), its events, the ping and the printer check under the busy cursor,
// the upgrade question (true for "Instalar agora") and the upgrade.
struct TJanelaVerificacao {
    std::function<void(const std::string& nome)> FocaCampo;
    std::function<void()> ProcessaEventos;
    std::function<void()> Ping;
    std::function<void()> VerificaImpressora;
    std::function<bool(const std::string& titulo, const std::string& texto, const std::string& botaoNao)>
        PerguntaAtualizacao;
    std::function<void()> Atualiza;
};

class TTelaConfig {
public:
    static constexpr std::int32_t kNivelContingencia = 5;

    TTelaConfig(TContextoTelas& contexto, TServicosConfig servicos);

    const TVisaoConfig& Visao() const { return visao_; }
    std::function<void()> AoMudar;  // the shown state changed
    std::function<void(const std::string&)> AoLog;  // a line was added to the log box

    // Input forwarded by the frame.
    void DefineSupervisor(const std::string& texto) { visao_.Supervisor = texto; }
    void DefineSenha(const std::string& texto) { visao_.Senha = texto; }
    void DefineAba(int aba) { visao_.Aba = aba; }

    // The start of InicializaTela: labels, tabs, log box, fields.
    void InicializaTela(int largura, int altura);
    void AdicionaLog(const std::string& texto);
    void MostraErro(const std::string& texto);
    void BuscarImpressoras();

    bool btnIniSalvarClick(const TCamposConfig& campos);
    void btnIniLoginClick();
    // "OK: Servidor respondeu." (Ok) or "OK: Servidor OFFLINE." as a failure.
    Status btnPingClick();
    // The SEFAZ status: Ok with the service's answer; Offline when the
    // reachability host did not answer; Failure on an error.
    Status btnStatusSefazClick();
    // The NFC-e query by key: Ok with the answer; Refused when the operator
    // gave no key; Offline when the reachability host did not answer.
    Status btnConsultarNFCeClick();
    // The settings as printed; ImprimeINI sends it to the printer.
    std::string TextoINI() const;
    Status btnImprimirINIClick();
    void btnAtivarContingenciaClick();
    void btnDesativarContingenciaClick();
    // Enter in either authorisation field.
    void TeclaAutorizacao(char tecla);

    // The station is usable: the settings the back office needs, the back
    // office's builds, the receipt printer, and the program's build against
    // the minimum and latest ones. Every hook of janela must be set.
    bool VerificaConfig(const TJanelaVerificacao& janela);

    // ---- The station settings file ----
    // Reads the PROXY section of a file of the configuration directory into
    // the window's proxy settings.
    void ImportaProxy(const std::string& arquivo);
    // Reads "pdv.ini" into the client, its station record and the window's
    // proxy; false when the file could not be read through.
    bool CarregaConfigINI(const std::string& caminho, TClienteRetaguarda& cliente);
    // Writes the values in memory back to the file last read; true when the
    // whole write ran.
    bool GravaConfigINI();
    // Upper case, without "{" and "}".
    static std::string NormalizaSerial(const std::string& texto);
    std::string ArquivoINI;  // the file given to CarregaConfigINI, for the exit write
    // Settings the file carries beyond the station's own keys, read only.
    std::string URLImagens;  // base address of the screen images
    // The receipt printer of the station's setting opened, its status read
    // and logged, and closed; a printer that fails is logged and its setting
    // cleared, so the start-up check asks for it.
    void VerificaImpressora();
    // The printer status set as its texts, "OK" for none.
    static std::string TextoStatusImpressora(TVIRiPosPrinterStatus status);

private:
    void Mostra();
    bool PingVerificacao();
    Status FalhaNoPing();  // shown, logged and answered Offline
    // An error shown on the screen, added to its log box and to the log file.
    void Avisa(const std::string& texto);
    TRetaguarda& Cliente() const { return *ctx_.Retaguarda; }
    std::string PortaArquivoPDF();

    TContextoTelas& ctx_;
    TServicosConfig servicos_;
    TVisaoConfig visao_;
    std::string pastaPDF_;  // private folder of the "PDF" printer's text file
};

}  // namespace pdv
