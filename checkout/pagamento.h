#pragma once
// The payment screen's behaviour: the method list and totals, the method
// choice with its release check, the amount rules with change, the storing
// of each payment, the cheque, card-terminal, voucher and PIX paths of the
// wizard, the hand-over of the paid sale to issuing and the drawer wait.
// No Qt: TframePagamento shows TTelaPagamento and forwards its input here,
// and tests drive this class directly.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/iestacao.h"
#include "records/retag_contabanc.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_parcelamento.h"
#include "records/retag_pixcharge.h"
#include "records/retag_voucher.h"
#include "checkout/estadotela.h"
#include "checkout/ipagamento.h"
#include "checkout/ivendatela.h"
#include "fiscal/issuing/iemissaotela.h"
#include "platform/money.h"
#include "platform/status.h"
#include "store/tsqlcupom.h"

namespace pdv {

class TFiscalLoja;
class TListasConfiguracao;

// Tabs of the wizard panel, in their order.
enum class TAbaPagamento { ChqContas, ChqPlanos, ChqNumeros, SiTef, POS, Dialog, Vale, Pix };

// A list box as the screen shows it.
struct TListaTela {
    std::vector<std::string> linhas;
    int selecionada = -1;  // -1: none
    bool habilitada = true;
    int tag = 0;
    void Limpa() {
        linhas.clear();
        selecionada = -1;
    }
};

// The PIX panel's state caption before a charge has one.
inline constexpr const char* kSituacaoPixInicial = "SITUAÇÃO";

// Everything the payment frame shows; the behaviour writes it, the frame
// paints it after every call (TPagamento::AoMudar).
struct TTelaPagamento {
    std::string lblPagtoMensagem;  // message line
    std::string lblSitefMenu;  // title above the list
    std::string lblSitefOperador = "#";
    std::string lblSitefCliente = "#";
    std::string lblValorCupom, lblPagtoTotal, lblPagtoFalta, lblValorTroco;
    TListaTela lbxSitefMenu;  // the payment methods
    bool memEmissaoCupomVisivel = false;
    std::vector<std::string> memEmissaoCupom;  // issuing log and drawer-wait lines
    std::string edtPagtoValorRotulo = "SELECIONE";
    std::string edtPagtoValor;
    bool edtPagtoValorHabilitado = false;

    bool wizardVisivel = false;  // panChequeSitef
    TAbaPagamento aba = TAbaPagamento::ChqContas;
    bool panBotoesVisivel = true;
    std::string lblParcelamento;
    std::int32_t lblParcelamentoTag = 0;  // instalments chosen
    bool btnCheqEditarHabilitado = false;
    bool btnCheqPagarHabilitado = false;

    // Cheque tabs.
    TListaTela lbxContaBanc;
    std::string lblContaBanc;
    std::int64_t lblContaBancTag = 0;  // plan id
    TListaTela lbxParcelamento;
    bool panNumeroChequeHabilitado = false;
    std::string edtPrimCheque = "100000";
    std::string lblTotalCheques;
    std::vector<std::array<std::string, 3>> stgDadosCheques;  // data rows: "Data", "Número", "Valor"
    bool stgDadosChequesHabilitada = false;
    bool stgDadosChequesEditavel = false;

    // Card-terminal tab.
    std::string lblPOSnomeLista = "Selecione o nº de parcelas:";
    TListaTela lbxOpcoesPOS;  // tag 1 instalments, 2 brands
    std::string lblPosParcela;
    std::string edtNumNSU;

    // Voucher tab.
    bool chkValeTroca = false;
    bool edtCodigoValeHabilitado = true;
    std::string edtCodigoVale;
    TListaTela lbxVouchers;

    // PIX tab.
    std::string lblStatusPIX = kSituacaoPixInicial;
    std::vector<std::string> memPix;
    int pBarPix = 0;  // 0 to 60
    std::string imgQRCodePix;  // the PNG bytes of the QR code; empty: no picture
    bool btnGerarPIXHabilitado = false;

    // Timers: the drawer wait (200 ms) and the PIX polling (1000 ms).
    bool tmrGavetaAtivo = false;
    int tmrGavetaTag = 0;
    bool tmrPixAtivo = false;
    std::int64_t tmrPixTag = 0;

    std::string foco;  // name of the control that should have the focus
};

// A PIX charge's state as the back office's PIX API names it ("ACTIVE",
// "LIQUIDATED", "REJECTED", "CANCELLED"), as the operator reads it; a state
// the station does not know reads as such (its code goes to the log).
std::string SituacaoCobrancaPix(const std::string& status);

// The payment screen's station settings (pdv.ini), set once at start.
struct TConfigPagamento {
    // The drawer wait ends after this many seconds with the drawer open or
    // the printer in error (the sale is issued; the next one may start).
    int LimiteEsperaGavetaSeg = 60;
    // The PIX polling ends after this many seconds without an outcome; the
    // charge, still open at the back office, then stays with its sale and
    // is settled when next seen (LiquidaCobrancasEmAberto).
    int LimiteCobrancaPixSeg = 300;
    // Where the open charges are kept between runs (one "id;sale;amount"
    // line each); empty: in memory only.
    std::string ArquivoPixEmAberto;
};

// The issuing of the paid sale reaches the screen through IEmissaoTela.
class TPagamento : public IEmissaoTela {
public:
    // Everything given must outlive the object. estacao: the station's
    // printer setting of the moment ("PDF": no receipt printer, hence no
    // drawer to wait for). tef may be null (no PIN pad library): card
    // payments then go to the card terminal.
    TPagamento(TEstadoTelas& estado, const IEstacao& estacao, TFiscalLoja& dm, const TRetagLayout& layout,
               const TRetagEmitente& emitente, const TListasConfiguracao& listas, IRetaguardaPagamento& retaguarda,
               IAmbientePagamento& ambiente, IEmissaoVenda& emissao, ITefPagamento* tef = nullptr);

    TTelaPagamento Tela;
    // Called after every change of Tela the frame should paint.
    std::function<void()> AoMudar;

    void Configura(const TConfigPagamento& config) { config_ = config; }
    const TConfigPagamento& Config() const { return config_; }

    // A charge whose polling ended while it was still open.
    struct TCobrancaEmAberto {
        std::int64_t id = 0;
        std::int64_t numCupom = 0;
        Money valor;
    };
    const std::vector<TCobrancaEmAberto>& CobrancasEmAberto();
    // Asks the back office about every open charge (on the next payment and
    // after login): a paid one becomes a PIX payment of its sale, a refused
    // or expired one is dropped, one still open is kept. The number of
    // charges settled.
    int LiquidaCobrancasEmAberto();

    // The payment being entered (the TEF loop fills the card's fields).
    TSQLPagto& Pagto() { return pagto_; }
    const TSQLPagto& Pagto() const { return pagto_; }
    // A text that tells of a step in progress (a PIX charge waited for, the
    // TEF library's "Aguarde..."): shown like any other, and taken away by
    // FimEtapa when the step ends, unless another text replaced it.
    void MensagemEtapa(const std::string& texto);
    void FimEtapa();
    // The PIX charge of the payment; the PIX key's reset drops it.
    const TRetagPixCharge& Cobranca() const { return cobranca_; }
    void LimpaCobranca() { cobranca_.Limpa(); }

    // A TEF function's loop is running (the TEF client tells).
    bool SitefAtivo() const { return sitefAtivo_; }
    void DefineSitefAtivo(bool ativo) { sitefAtivo_ = ativo; }
    // The chosen method's smallest instalment and most instalments.
    Money ParcelaMinima() const { return parcelaMinima_; }
    std::int32_t MaxParcelas() const { return maxParcelas_; }
    // The ids of the vouchers listed, the cheques' total.
    const std::vector<std::string>& IdsVouchers() const { return idsVouchers_; }
    Money TotalCheques() const { return totalCheques_; }

    // The screen's operations.
    void InicializaTela();
    void IniciaPagamento(bool admin);
    void SelecionaForma(int indice);
    void InserirPagamento();
    bool GravaPagamento(Money troco, bool atualiza);
    void AtualizaPagamentos();
    void Emissao();
    // While the printer holds a print (cover open, off line): what the
    // cashier is to do, on the message line.
    void AvisoImpressora(const std::string& texto);
    // While the till waits for the printer (a receipt still going out, its
    // answer still awaited): the notice on the message line; an empty text
    // ends the wait, and the line gets back what it said before, unless
    // another text replaced the notice meanwhile.
    void EsperaImpressora(const std::string& aviso);
    // ESC on the payment page: true when the key was taken here, false when
    // the main window goes back to the sale page.
    bool TeclaEsc();
    // ENTER on the method list, with the line selected.
    void EnterLista();
    void CliqueLista(int indice);
    // A method's key (its shortcut, "1" ... ) typed on the method list:
    // that method is chosen and its amount asked. False when no method of
    // the list has that key (the key is then the list's own).
    bool TeclaForma(const std::string& tecla);

    // Cheque path.
    void SelecionaConta();
    void CliquePlano(int indice);
    void EnterPlano();
    void EnterPrimeiroCheque();
    void EditarCheques();
    // A value cell edited: true when the new text was taken.
    bool ValidaValorCheque(int linha, const std::string& texto);
    void PagarCheques();

    // Card-terminal path.
    void EnterOpcaoPOS();
    void ConfirmaPOS();

    // Voucher path.
    void AlternaValeTroca(bool identificado);
    void PesquisaVouchers();
    void MontaListaVales();
    void EnterVoucher();

    // PIX path.
    void GerarPix();
    void TickPix();
    // ESC on a live charge: asks, and cancels it at the back office when
    // the cashier gives it up; a payment that came first is taken.
    void DesistePix();

    // The drawer wait (every 200 ms while Tela.tmrGavetaAtivo).
    void TickGaveta();

    // What the issuing asks of the screen.
    int TentativasEmissao() const override;
    int Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>& botoes) override;
    void ProcessaEventos() override;
    void Aguarda(int ms) override;
    void CursorOcupado(bool ocupado) override;
    void AbreArquivo(const std::string& arquivo) override;

    // The amount divided into that many parts, rounded to cents with
    // halves to the even cent.
    static Money DivideCentavos(Money valor, std::int64_t partes);

    // A code from the barcode scanner is not taken on this page: why, in the
    // message line, until the cashier's next step there (the issuing of the
    // paid sale, the method list again) or another text replaces it.
    void RecusaLeitura(const std::string& texto);

private:
    // The steps under the screen's operations.
    // Asks the amount of the method chosen by that key of the list.
    void SolicitaValor(const std::string& tecla);
    bool PagamentoConcluido();
    std::int32_t LocalizaForma(const std::string& tecla, std::string& rotulo);
    std::int64_t CodigoLiberacao(std::int32_t tpag) const;
    void MontaContas(Money valor);
    void MontaPlanos();
    bool MontaCheques(std::int32_t primeiro);
    bool RecalculaCheques(int linha, Money valor);
    void MontaParcelasPOS(std::int32_t tipo, Money valor);
    void MontaBandeirasPOS();
    Money SelecionaVale();
    Money ReservaVale(std::int64_t id, std::string& tipo);
    void Mostra();  // AoMudar
    void MensagemLinha(const std::string& texto);
    void EscondeWizard();
    void MostraWizard(TAbaPagamento aba, bool botoes);
    void AtualizaTotais(Money pago);
    void ParaGaveta();
    void ParaPix(const std::string& motivo);
    // The charge's state on the PIX panel (its caption, and a line of the
    // memo when it changed).
    void MostraSituacaoPix();
    // The charge paid: its payment recorded, the PIX panel closed.
    void RecebePix();
    bool CobrancaEmAberto() const;
    Money ValorVenda() const;

    TSQLPagto pagto_;
    std::string etapa_;  // the step's text of the message line, until the step ends
    std::string recusa_;  // a scan's refusal on the message line, until the next step
    // The printer's wait notice on the message line, and what it replaced.
    std::string esperaImpressora_, antesDaEspera_;
    TRetagPixCharge cobranca_;
    bool sitefAtivo_ = false;
    Money TrocoMaximo = Money::FromInt(200);
    // The records of the wizard paths.
    TRetagListaContas Contas;
    std::vector<std::string> IdsContas;
    TRetagParcelamento Parcelamento;
    TRetagListaVouchers Vouchers;
    std::string Mensagem;  // notice left by the card loop, shown instead of the customer line
    bool ModoGerencial = false;
    Money ValorPagtoCheque;
    Money parcelaMinima_;
    std::int32_t maxParcelas_ = 0;
    std::vector<std::string> idsVouchers_;
    Money totalCheques_;

    TConfigPagamento config_;
    TEstadoTelas& estado_;
    const IEstacao& estacao_;
    TFiscalLoja& dm_;
    const TRetagLayout& layout_;
    const TRetagEmitente& emitente_;
    const TListasConfiguracao& listas_;
    IRetaguardaPagamento& retaguarda_;
    IAmbientePagamento& ambiente_;
    IEmissaoVenda& emissao_;
    ITefPagamento* tef_;
    int ticksPix_ = 0;  // polls of the current charge
    std::string situacaoPix_;  // the charge's state shown on the panel, as the back office named it
    std::vector<TCobrancaEmAberto> emAberto_;
    bool emAbertoLido_ = false;
    bool liquidando_ = false;
    void GuardaCobrancasEmAberto();
    std::int64_t idValeVinculado_ = 0;  // voucher bound by this payment, until it is stored
};

// The payment screen as the sale screen's total key reaches it.
class TPagamentoVenda : public IPagamentoVenda {
public:
    explicit TPagamentoVenda(TPagamento& pagamento) : pagamento_(pagamento) {}
    // Mode 0: the sale's payment; any other: a card administrative function.
    void IniciaPagamento(std::int32_t modo) override { pagamento_.IniciaPagamento(modo != 0); }

private:
    TPagamento& pagamento_;
};

}  // namespace pdv
