#pragma once

// The receipt-printer component: settings, the model driver, the markup
// decoder, the line buffer and the log; prints through a device port.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/device.h"
#include "platform/money.h"
#include "posprinter/medidapapel.h"
#include "posprinter/poscheques.h"
#include "posprinter/posprinterclass.h"
#include "posprinter/posprintertypes.h"
#include "posprinter/tagprocessor.h"

namespace pdv {

// Log and send hooks: set tratado to tell the component the line (or the
// bytes) has been dealt with.
using TVIRiGravarLog = std::function<void(const std::string& aLogLine, bool& tratado)>;
using TVIRiPosOnAguardarCheque =
    std::function<void(TVIRiPosPrinterStatus aStatus, TVIRiPosOperacaoCheque operacao, bool& cancelarEspera)>;
// Called while a job the printer holds (cover open, off line) waits for it to
// come back, with what the operator is to do; set cancelarEspera to stop
// waiting (the job is not failed: it still prints when the printer is back).
using TVIRiPosOnAguardarImpressora = std::function<void(const std::string& aviso, bool& cancelarEspera)>;

// Lines waiting to be printed; OnChange runs after every change.
class TVIRiPosBuffer {
public:
    void Add(std::string linha);
    void Clear();
    std::size_t Count() const { return linhas_.size(); }
    const std::vector<std::string>& Linhas() const { return linhas_; }
    void SetLinhas(std::vector<std::string> linhas);
    std::function<void()> OnChange;

private:
    void Changed();
    std::vector<std::string> linhas_;
};

class TVIRiPosPrinter {
public:
    TVIRiPosPrinter();
    ~TVIRiPosPrinter();
    TVIRiPosPrinter(const TVIRiPosPrinter&) = delete;
    TVIRiPosPrinter& operator=(const TVIRiPosPrinter&) = delete;

    // Settings.
    TVIRiPosPrinterModelo Modelo() const { return modelo_; }
    void SetModelo(TVIRiPosPrinterModelo value);
    void SetModeloExterno(TVIRiPosPrinterClass* value);
    TVIRiPosPrinterClass* ModeloExterno() const { return modeloExterno_; }
    const std::string& Porta() const { return Device.Porta(); }
    // Another port is another printer: nothing is owed to it of a job the
    // last one was left inside.
    void SetPorta(const std::string& porta);
    TVIRiDevice Device;
    TVIRiPosPaginaCodigo PaginaDeCodigo = TVIRiPosPaginaCodigo::pc850;
    int ColunasFonteNormal = 48;
    std::uint8_t EspacoEntreLinhas = 0;
    TVIRiECFConfigBarras ConfigBarras;
    TVIRiConfigQRCode ConfigQRCode;
    TVIRiConfigLogo ConfigLogo;
    TVIRiConfigGaveta ConfigGaveta;
    TVIRiConfigModoPagina ConfigModoPagina;
    int LinhasEntreCupons = 21;
    bool CortaPapel = true;
    TVIRiPosTipoCorte TipoCorte = TVIRiPosTipoCorte::ctTotal;
    bool GetTraduzirTags() const { return TagProcessor.TraduzirTags; }
    void SetTraduzirTags(bool v) { TagProcessor.TraduzirTags = v; }
    bool GetIgnorarTags() const { return TagProcessor.IgnorarTags; }
    void SetIgnorarTags(bool v) { TagProcessor.IgnorarTags = v; }
    int LinhasBuffer = 0;
    bool ControlePorta = false;
    bool VerificarImpressora = false;
    // After a print job on a port that answers, the printer's status is read
    // over the same connection: a printer that no longer answers (switched
    // off, connection closed mid-job) or that ran out of paper fails the job.
    bool ConfirmarImpressao = false;
    // A job sent while the cover is open or the printer is off line waits in
    // the printer and comes out whole once it is back: the confirmation then
    // waits for it (telling OnAguardarImpressora what to do as the state
    // changes) and does not
    // fail the job, so that it is not printed twice. Only a job the printer
    // lost (paper out, connection cut) fails.
    TVIRiPosOnAguardarImpressora OnAguardarImpressora;
    // Longest wait for a held job; the job is then left to the printer (it
    // prints when the printer comes back) and OnAguardarImpressora told so.
    int LimiteEsperaRetidaSegundos = 300;
    // The printer's answer to a query sent behind a job comes once it has
    // taken the job in, and a printer takes a job in no faster than it
    // prints it. So, once the link has handed the whole job over, that
    // answer is awaited for as long as a slow receipt printer takes to print
    // the job, counted from the job's first byte, at least
    // EsperaMinimaImpressaoMs, and then for the read's own time-out. The
    // job's paper is estimated from the bytes sent (TMedidaPapel: lines,
    // feeds, pictures, codes) and printed at ImpressaoMinimaMmPorSegundo,
    // a slow thermal printer's 50 mm a second: a DANFC-e of one item (some
    // 33 cm) is given 6.5 s, one of 30 items 13 s, one of 990 items (some
    // 11 m) 3.6 minutes (its 80 kB at 200 bytes a second took 6.7).
    // While the job is still being handed over, the link's pace rules
    // instead: a hand-over that stops moving ends the wait within the
    // device's stall limit (5 s), with the port's words (how many bytes the
    // printer did not take, and what to check).
    int ImpressaoMinimaMmPorSegundo = 50;
    int EsperaMinimaImpressaoMs = 3000;
    // Told with kAguardandoImpressora once the till has waited for the
    // printer for AvisoEsperaMs (a job still being handed over, an answer
    // still awaited), and with an empty text when that wait is over: the
    // screen in front of the cashier shows it on its message line.
    std::function<void(const std::string& aviso)> OnEsperaImpressora;
    int AvisoEsperaMs = 2000;
    static constexpr const char* kAguardandoImpressora = "Aguardando a impressora…";
    TVIRiGravarLog OnGravarLog;
    std::string ArqLOG;
    TVIRiGravarLog OnEnviarStringDevice;
    TVIRiPosOnAguardarCheque OnAguardarCheque;
    // Longest wait for a cheque to reach the top of form when the caller
    // gives no seconds of its own; the wait then gives up and ejects.
    int LimiteEsperaChequeSegundos = 60;

    // State.
    bool Ativo = false;
    bool CancelarEspera = false;
    TVIRiTagProcessor TagProcessor;
    TVIRiPosCheques PosCheques;
    int TemGuilhotina = -2;
    int TemCheque = -2;
    int TemAutenticacao = -2;
    int TemMICR = -2;
    TVIRiPosBuffer Buffer;
    TVIRiPosTipoAlinhamento Alinhamento = TVIRiPosTipoAlinhamento::alEsquerda;
    TVIRiPosFonteStatus FonteStatus{TVIRiPosTipoFonte::ftNormal};
    bool ModoPaginaLigado = false;
    bool Inicializada = false;

    TVIRiPosPrinterClass& Driver() { return *driver_; }

    // Copies the send hook as the one to restore when an external model is left.
    void Loaded() { savedEnviarStringDevice_ = OnEnviarStringDevice; }

    // Activation.
    void Ativar();
    void Desativar();
    void RestaurarAtivo(bool ativo);
    void AtivarPorta();
    void DesativarPorta();

    // Sending and printing.
    void GravarLog(const std::string& linha, bool traduzir = false, bool adicionarTempo = true);
    void EnviarStringDevice(const std::string& conteudo);
    std::string TxRx(const std::string& aCmd, std::uint8_t bytesToRead = 1, int aTimeOut = 0,
                     bool waitForTerminator = false);
    bool PodeLerDaPorta() const;
    void Imprimir(const std::string& texto = {}, bool pulaLinha = false, bool decodificarTags = true,
                  bool codificarPagina = true, int copias = 1);
    void ImprimirLinha(const std::string& texto) { Imprimir(texto, true, true, true, 1); }
    void ImprimirCmd(const std::string& comando);
    void EsvaziarBuffer();
    std::string CodificarPaginaDeCodigo(const std::string& texto) const;
    // The code page the texts go in: PaginaDeCodigo when the model offers
    // it, else none (accents taken out), so that no byte prints as another
    // letter.
    TVIRiPosPaginaCodigo PaginaEfetiva() const;
    static int NumeroPaginaDeCodigo(TVIRiPosPaginaCodigo pc);

    void Zerar();
    void Inicializar();
    void Reset();
    void PularLinhas(int numLinhas = 0);
    void CortarPapel(bool parcial = false);

    void RetornarTags(std::vector<std::string>& lista, bool incluirAjuda = true) const {
        TagProcessor.RetornarTags(lista, incluirAjuda);
    }
    void ImprimirTags();

    // Tag translation.
    std::string DecodificarTagsFormatacao(const std::string& texto);
    int GetColunasFonteCondensada() const;
    int GetColunasFonteExpandida() const;
    int GetColunas() const;
    const std::vector<std::string>& GetTagsNaoSuportadas() const { return driver_->TagsNaoSuportadas; }
    static std::string AjustarCodBarras(const std::string& aBarCode, const std::string& aBarCodeTag);
    std::string ProcessarComandoBMP(const std::string& conteudoBloco);
    std::string ProcessarPosicionaXY(const std::string& conteudoBloco);
    std::string ConfigurarRegiaoModoPagina(int aEsquerda, int aTopo, int aAltura, int aLargura,
                                           TVIRiPosDirecao aDirecao = TVIRiPosDirecao::dirEsquerdaParaDireita) const;
    int CalcularAlturaTexto(int linhas) const;
    int CalcularLinhasAltura(int altura) const;
    static int CalcularAlturaQRCode(const std::string& texto);

    // Read-back, status, drawer.
    void VerificarPortaLeitura();
    TVIRiPosPrinterStatus LerStatusImpressora(int tentativas = 1);
    // Why the last status read came back with stErroLeitura, in the port's
    // (or the model driver's) words; empty when it did not.
    const std::string& FalhaLeitura() const { return driver_->FalhaLeitura; }
    // The printer's state asked before a job is sent again: empty when it
    // answers ready (or cannot be asked, on a write-only port); otherwise
    // what the operator is to do, in one sentence. With the cover open or
    // off line it may still hold the job sent before, which comes out once
    // it is back: the text says so. A printer that does not answer is told
    // by what the port saw: the connection refused or not made (the port's
    // words), the request not taken (its buffer full: still printing, out
    // of paper, the cover open), taken without an answer (still printing,
    // out of paper or the cover open with its buffer full, off line), or
    // the connection closed or broken (the port's words). A connection not
    // made after the printer had stopped for the paper or the cover (a
    // printer with its buffer full may take no new connection) is told in
    // those words: the cable and the address only when nothing before
    // pointed elsewhere.
    std::string EstadoAntesDeReimprimir();
    std::string LerInfoImpressora();
    void LerInfoCapacidades();
    int GetTemGuilhotina();
    int GetTemCheque();
    int GetTemAutenticacao();
    int GetTemMICR();
    void AbrirGaveta(int numGaveta = 1);

    // Cheques.
    void ImprimirCheque(int codBanco, Money valor, DateTime data, const std::string& favorecido,
                        const std::string& cidade, const std::string& complemento, bool lerCMC7 = false,
                        int segundosEspera = 5);
    void ImprimirTextoCheque(int x, int y, const std::string& texto, bool aguardaCheque = false,
                             int segundosEspera = 5);
    void EjetarCheque();
    void LerCMC7(bool aguardaCheque = true);
    std::string GetLeituraCheque();
    // Waits for the cheque to reach the top of form; false when cancelled or
    // when limiteSegundos (LimiteEsperaChequeSegundos when 0 or less) pass.
    bool AguardarCheque(TVIRiPosOperacaoCheque operacao, int limiteSegundos = 0);
    std::string ComandoConfigurarModoPaginaCheque();
    std::string ComandoTextoPosCheque(const std::string& aText, TPoint aPos, TPoint aDimensao);

    // Logos and images.
    void AtribuirKeyCodes(int keyCode1, int keyCode2);
    void ImprimirLogo(int keyCode1 = -1, int keyCode2 = -1, int fatorX = -1, int fatorY = -1);
    void GravarLogoStream(std::string_view stream, int keyCode1 = -1, int keyCode2 = -1);
    void GravarLogoArquivo(const std::string& arquivo, int keyCode1 = -1, int keyCode2 = -1);
    void ApagarLogo(int keyCode1 = -1, int keyCode2 = -1);
    void ImprimirImagemStream(std::string_view stream);
    void ImprimirImagemArquivo(const std::string& arquivo);
    void ImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth, std::int32_t aHeight);
    static bool ArquivoBMPValido(const std::string& arquivo);

private:
    void TraduzirTag(const std::string& tag, std::string& result);
    void TraduzirTagBloco(const std::string& tag, const std::string& conteudo, std::string& result);
    void RepassarTrecho(const std::string& trecho);
    void AtualizarEstadoFonte(const std::string& tag);
    void RegistrarTags();
    // Closes the port after a failure, dropping what the printer has not
    // taken of what was sent (TVIRiDevice::Abandonar).
    void AbandonarPorta();
    // Writes to the port, the bytes that end a command the printer was left
    // inside going first; keeps what the printer has not taken yet, so that
    // a give-up can tell where the printer was left.
    void EnviarAoDispositivo(const std::string& bytes);
    // After the port was given up on: where the printer was left in what
    // it was sent (from what the device had handed over), and the NULs that
    // end the command it is inside, sent first on the next opening.
    void AnotarAbandono();
    // What was written over the open port and the printer may not have
    // taken whole: where it began in the port's count (BytesEscritos), how
    // many of its first bytes end a command left from before, the bytes.
    struct Envio {
        std::size_t inicio = 0;
        std::size_t completa = 0;
        std::string bytes;
    };
    std::deque<Envio> envios_;
    // The count of NUL bytes owed to the printer: it was left inside a
    // command (a job given up on in the middle of a picture or a QR code)
    // and reads the next bytes it gets as the rest of it, the status request
    // included.
    std::size_t completarCorte_ = 0;
    // The last thing the printer told, or the port saw of it, pointed at
    // the paper or the cover (it stopped taking what it was sent, or
    // answered with the cover open, out of paper, off line): a printer
    // that then does not take a connection is still held by that.
    bool paradaPorPapelOuTampa_ = false;
    // Activates and opens the port for a read, then puts back the active
    // state (and closes a controlled port), also when the read raises.
    void ComPortaAberta(const std::function<void()>& leitura);
    void CriarDriver(TVIRiPosPrinterModelo modelo);
    // Raises when the status shows a printer that cannot print; depois adds
    // that the job just sent may be incomplete.
    void ExigirPronta(const TVIRiPosPrinterStatus& st, bool depois) const;
    // After a job was sent: waits while the printer holds it (cover open,
    // off line), then raises as ExigirPronta when it lost it.
    void ConfirmarEntrega(TVIRiPosPrinterStatus st);
    // An alignment block longer than the line, cut to the visible width
    // without splitting a command or a multi-byte character.
    std::string CortarLinha(const std::string& conteudo, int colunas) const;
    // The public conversions, into a buffer whose memory is reused; the
    // tags' decode pre-processes `texto` in place (the model's own step).
    void CodificarPaginaDeCodigo(const std::string& texto, std::string& saida) const;
    void DecodificarTagsNoLugar(std::string& texto, std::string& saida);

    TVIRiPosPrinterModelo modelo_ = TVIRiPosPrinterModelo::ppTexto;
    std::unique_ptr<TVIRiPosPrinterClass> ownDriver_;
    TVIRiPosPrinterClass* driver_ = nullptr;
    TVIRiPosPrinterClass* modeloExterno_ = nullptr;
    TVIRiGravarLog savedEnviarStringDevice_;
    // Command bytes the tags produced during the current decode, so that a
    // cut line keeps them whole.
    std::vector<std::string> comandosEmitidos_;
    // A print job is going out: the port stays open until it ends, so the
    // status check, every copy and the confirmation share one connection.
    bool emTrabalho_ = false;
    // A print's working texts, kept between prints (see Imprimir).
    std::string trabalho_, auxiliar_;
    bool buffersEmUso_ = false;
    // Bytes sent over the open port since the printer last answered, when
    // the first of them went and the paper they take: the next answer comes
    // behind them.
    std::size_t semResposta_ = 0;
    std::chrono::steady_clock::time_point inicioSemResposta_;
    TMedidaPapel papelSemResposta_;
    void ZeraSemResposta() {
        semResposta_ = 0;
        papelSemResposta_.Zera();
    }
    // The wait on the printer the cashier is told of (OnEsperaImpressora):
    // one from the outermost operation that waits (a job, a send, an
    // exchange) to its end, told once it has lasted AvisoEsperaMs.
    class Espera {
    public:
        explicit Espera(TVIRiPosPrinter& pp);
        ~Espera();
        Espera(const Espera&) = delete;
        Espera& operator=(const Espera&) = delete;

    private:
        TVIRiPosPrinter& pp_;
    };
    void AvisarEspera();  // the device's AoAguardar
    int esperas_ = 0;
    bool esperaAvisada_ = false;
    std::chrono::steady_clock::time_point inicioEspera_;
};

// Control bytes spelled out as bracketed names ("[ESC]", "[LF]"), or as their
// decimal value ("[7]") when they have no short name.
std::string TranslateUnprintable(std::string_view s);

// The markup of a block: the tag, the content and the closing tag.
std::string MontarTag(const std::string& aTag, const std::string& aConteudo);

}  // namespace pdv
