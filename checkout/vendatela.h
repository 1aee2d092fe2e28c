#pragma once
// The sale screen's behaviour, without Qt: item entry, opening the sale on
// the first item, the item grid with its marks, list mode, the till status,
// the hand-over to the payment screen and the reset after a sale. The Qt
// frame (tframevenda.h) shows what this class holds and forwards the keys.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/retag_emitente.h"
#include "records/retag_mercadorias.h"
#include "records/retag_pessoa.h"
#include "checkout/estadotela.h"
#include "checkout/ivendatela.h"
#include "platform/formatsettings.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class TdtmPdv;
class TClienteRetaguarda;
struct TDadosEstacao;

// One row of the item grid: mark, sequence, unit, product id, description,
// quantity, unit price, discount, net total.
using TLinhaGrade = std::array<std::string, 9>;

// What the frame paints; the behaviour calls it after each change.
class IVisorVenda {
public:
    virtual ~IVisorVenda() = default;
    virtual void Atualiza() {}
    // The last item and the totals (the layout applier's MostraItemVenda).
    virtual void MostraItemVenda(const TSQLCupom& /*cupom*/, const TRetagProduto* /*produto*/, Money /*quantidade*/,
                                 Money /*precoUnit*/, Money /*desconto*/) {}
    virtual void MostraPagina(int /*pagina*/) {}  // the main window's page index
    virtual bool PaginaVendaVisivel() { return true; }
    // The settings page's log box, and its error label with that page shown.
    virtual void AdicionaLog(const std::string& /*texto*/) {}
    virtual void ErroConfig(const std::string& /*texto*/) {}
};

class TVendaTela {
public:
    // Main window page indexes used here.
    static constexpr int kPaginaVenda = 1, kPaginaConfig = 2, kPaginaPagto = 3, kPaginaPesquisa = 4,
                         kPaginaCadastro = 5;
    static const char* const kModosEntrada[5];

    TVendaTela(TEstadoTelas& estado, TdtmPdv& dm, TClienteRetaguarda& retaguarda, const TRetagEmitente& emitente,
               IServicosVenda& servicos, IPagamentoVenda& pagamento, IVisorVenda& visor);

    // ---- Entry ----
    // ENTER in the entry field: dispatched by the entry mode (0 sells).
    void EntradaConfirmada(const std::string& texto);
    // A key typed on the sale page while no field of it has the focus (a
    // scan after a dialog, a click elsewhere): true when the entry field
    // takes it; otherwise the refusal is told in the message line, so no
    // scan is ever dropped unseen.
    bool EntradaRecebeTecla();
    void ProcessaDigitacao(const std::string& texto);
    // A code the scanner read whole while the entry field held digitado
    // (what was typed before it, with the code's own keys where they went
    // in): the entry it makes, to be confirmed as ENTER confirms one. In the
    // sale's mode a quantity typed before it ("*3" or "3*") is the code's
    // ("code*3", read as ENTER reads it). Any other text typed right before
    // it may be the code's own first keys, the scanner having paused after
    // them: the two together are the entry when they are a code of the
    // catalogue; otherwise the reading is refused in words and the field
    // emptied, and "" is returned (nothing to confirm). A code rung up is
    // always one the scanner sent whole.
    std::string EntradaDaLeitura(const std::string& digitado, const std::string& codigo);
    void RegistraItem(std::int64_t codigo, bool acumula);
    std::string ExplicaProdutoInativo(const std::string& mensagem);
    void DefineModoEntrada(int modo);

    // ---- Messages ----
    void MensagemErro(const std::string& texto);  // red, logged "MensagemErro = "
    void Mensagem(const std::string& texto);  // normal colour
    // A text that tells of a step in progress (the uploads' captions, a
    // supervisor's panel at work): shown in normal colour, and taken away by
    // FimEtapa when the step ends, unless another text replaced it.
    void MensagemEtapa(const std::string& texto, bool vermelha = false);
    void FimEtapa();
    // A panel opens for a new operation: what an earlier one left on the
    // message line goes (the printer's wait notice stays while it lasts).
    void NovaOperacao();
    // While the till waits for the printer (a receipt still going out, its
    // answer still awaited): the notice on the message line; an empty text
    // ends the wait, and the line gets back what it said before, unless
    // another text replaced the notice meanwhile.
    void EsperaImpressora(const std::string& aviso);
    // ESC on the sale page: the sale's number; with no sale open, the last
    // sale's pending print instead, while there is one.
    void MostraNumeroCupom();
    // The last sale's receipt was printed again: its reminder is over.
    void ImpressaoPendenteConcluida() { impressaoPendente_.clear(); }
    // The sale's totals as stored, with no item shown (after an item was
    // cancelled or given a discount).
    void MostraTotais();
    void AdicionaLog(const std::string& texto) { visor_.AdicionaLog(texto); }

    // ---- Till status and sale life ----
    void DefineStatusCaixa(std::int32_t status);
    void VaiParaPagamento();
    void PreparaNovaVenda(bool liberar, const std::string& mensagem);
    // Till status from the current opening; reopening an unfinished sale
    // (recuperar) belongs to the start-up recovery, which the caller runs.
    bool VerificaPendencias(bool recuperar);
    void IdentificaPessoa(const TRetagDadosPessoa& pessoa, const std::string& cpfCnpj);
    void IdentificaCupom();

    // ---- Menu items ----
    void MenuPesquisar() { visor_.MostraPagina(kPaginaPesquisa); }
    // Refused without an opening of today; otherwise the customer page with
    // the sale's customer.
    void MenuIdentificaCupom();
    void MenuListaItens() { AlternarListaItens(true); }
    // The customer page opened with the sale's person id and CPF/CNPJ text.
    std::function<void(std::int64_t idPessoa, const std::string& cpfCnpj)> AoIdentificarCliente;

    // ---- Item grid ----
    void AtualizaListaItens(std::int32_t idProdutoMarcar);
    void AlternarListaItens(bool ligar);
    // A click on a row in list mode: the row's product is looked up and shown.
    void LinhaClicada(int linha);
    // ENTER in list mode: the shown product's id into the entry field.
    void EnterNaLista();
    // The description column's width: the grid's width less every other
    // visible column and 20 pixels.
    static int LarguraDescricao(int larguraGrade, const std::array<int, 9>& larguras,
                                const std::array<bool, 9>& visiveis);
    // The nine column widths for a grid that wide: each visible column other
    // than the description keeps its width (the layout's) or, when its texts
    // need more (necessarias), what they need; the description takes the
    // rest. When that leaves the description less than a third of the grid,
    // the other columns give up their slack and keep only what their texts
    // need, so that what was rung up stays readable.
    static std::array<int, 9> LargurasGrade(int larguraGrade, const std::array<int, 9>& larguras,
                                            const std::array<int, 9>& necessarias, const std::array<bool, 9>& visiveis);

    // ---- What the frame shows ----
    struct TCampoEntrada {
        std::string rotulo = "Cód.Produto:";
        bool negrito = false;
        bool habilitado = true;
        bool retidaPorPainel = false;  // held by the supervisor's panel of the page
        std::string texto;  // cleared by the behaviour when asked
        int modo = 0;
        // Bumped when a refused entry keeps its text: the frame selects it,
        // so that the next code typed or read replaces it.
        int selecoes = 0;
    };
    TCampoEntrada Entrada;
    std::string MsgTexto;  // the message line
    std::string MsgEtapa;  // the step's text of the message line, until the step ends
    bool MsgVermelha = false;
    std::string StatusTexto;  // the till-status label
    bool StatusVermelho = true;
    std::string Destinatario;  // the recipient line
    // What waits on the station, shown while it lasts: uploads stopped
    // for a cashier's login (first), sales issued off line that wait to be
    // sent, and the fiscal pending items (an on-line NFC-e SEFAZ no longer
    // lets the station cancel); empty when none.
    std::string AvisoContingencia;
    static constexpr const char* kAvisoLoginNecessario =
        "LOGIN NECESSÁRIO: os envios à retaguarda aguardam um novo login";
    void AtualizaContingencia();
    // The fiscal pending items' part of it.
    std::string AvisoPendenciasFiscais();
    std::string LinhaStatus;  // list-mode help or "Itens:%d  Quant:%.2f"
    std::vector<TLinhaGrade> Grade;
    int LinhaSelecionada = -1;
    bool ModoLista = false;
    // The row the list keeps in view: the selected one in list mode, else
    // the last (the item just rung up or cancelled); -1 when empty.
    int LinhaEmVista() const;
    std::string DescricaoProduto;  // cleared when list mode ends

    Money Quantidade = Money::FromInt(1);  // for the next item
    std::string RotuloTeclaDesconto;  // the discount key's caption, from the keyboard map
    std::string UltimaRespostaSefaz;  // the status service's last answer (kept by the NFC-e set-up)
    std::string CodigoVoucher;  // code of the discount voucher applied to the sale
    TRetagProduto ProdutoAtual;
    TRetagPessoa PessoaIdentificada;  // id_pessoa -1 when none
    FormatSettings Tela = FormatSettings::Display();

    TEstadoTelas& Estado() { return estado_; }
    TSQLCupom& Cupom() { return estado_.Venda.Cupom; }

private:
    std::int32_t Status() const { return estado_.Caixa.Status(); }
    bool ImpressoraComGaveta() const;
    TDadosEstacao DadosEstacao() const;  // what the sale numbering reads of the station
    bool AbreVenda();  // the first item of a sale: true when the sale is open
    // With no sale open and the last sale's receipt not printed: its reminder
    // on the message line again, and true.
    bool LembraImpressaoPendente();
    void Falha(const std::string& texto);  // message line and settings log box
    bool EsperaNaLinha() const;  // the printer's wait notice still on the message line
    // Digits only, and a product or barcode the catalogue holds.
    bool CodigoCadastrado(const std::string& codigo);

    TEstadoTelas& estado_;
    // The reminder of the last sale's receipt not printed, until the next
    // sale opens or the receipt is printed again.
    std::string impressaoPendente_;
    TdtmPdv& dm_;
    TClienteRetaguarda& retaguarda_;
    const TRetagEmitente& emitente_;
    IServicosVenda& servicos_;
    IPagamentoVenda& pagamento_;
    IVisorVenda& visor_;
    // The printer's wait notice on the message line, and what it replaced.
    std::string esperaImpressora_, antesDaEspera_;
    bool antesVermelha_ = false;
};

}  // namespace pdv
