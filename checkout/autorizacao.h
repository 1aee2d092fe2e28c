#pragma once
// Supervisor authorisation of the sale screen's sensitive operations: the
// table of operations with their transaction codes, and the panel's
// behaviour without Qt (request, justification, amount, supervisor card and
// password, level check, the operation's own step).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/retag_motivos.h"
#include "checkout/contagemcaixa.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class IAutorizacaoSupervisor;
class TVendasLoja;
class TListasConfiguracao;
class TVendaTela;

// What the information field of the panel holds for an operation.
enum class TCampoAutorizacao {
    Dinheiro,  // "Dinheiro:", editable
    Contagem,  // the cash count replaces it (read-only total)
    Cancelamento,  // the sale number to void, or the highest sale number
    Desconto,  // the sale discount
    Rotulo,  // the operation's name (or "SiTef"), disabled
    NumeroCupom,  // "Nº do Cupom:", the highest sale number, editable
    Forma,  // the released payment method's caption, disabled
};

struct TOperacaoSupervisor {
    const char* nome;  // the request text and the OK button's caption
    std::int32_t codTrans;  // 0: the chosen payment method's own code
    TCampoAutorizacao campo;
    const char* rotulo;  // the information label, when fixed
};

// The thirteen operations, in the order of the panel's table.
const std::array<TOperacaoSupervisor, 13>& OperacoesSupervisor();
// The operation of that name; nullptr for any other name.
const TOperacaoSupervisor* OperacaoSupervisor(std::string_view nome);

// A discount confirmed with its value blank, the sale's or an item's.
inline constexpr char kDescontoEmBranco[] = "Desconto em branco: digite o valor do desconto";

class TPainelAutorizacao {
public:
    enum class Foco { Nenhum, Justificativa, Informacao, Codigo, Senha, Contagem };

    // The supervisor is checked through supervisor; dm gives the highest
    // sale number.
    TPainelAutorizacao(TVendaTela& venda, IAutorizacaoSupervisor& supervisor, TVendasLoja& dm,
                       const TListasConfiguracao& listas, const TRetagMotivos& motivos);

    // The operation's own step, by upper-cased name: Ok, or the message that
    // ends the operation; a remark of a success (OkComAviso) is shown in
    // place of the plain "OK". Steps are registered by their owners (the till
    // operations, discounts, cancellations, the menus); a name without a
    // step runs nothing.
    using TPasso = std::function<Status()>;
    std::map<std::string, TPasso> Passos;
    // "Operação SiTef" and "Menu Gerencial SiTef": the payment screen's
    // administrative entry, once the supervisor is accepted.
    std::function<void()> MenuGerencialSitef;

    void SolicitaAutorizacao(const std::string& nome);
    void CarregaJustificativas();
    // ENTER on the justification list.
    void JustificativaEscolhida(int linha);
    std::int32_t CodigoJustificativa(const std::string& linha) const;
    // The OK button: disabled while the operation runs, usable again
    // however it ends while the panel stays open. A failure (refused,
    // failed, thrown) is shown on the message line; an exception never
    // leaves it.
    void Confirma();
    bool ExecutaProcessoAutorizado(const std::string& nome, std::int32_t codTrans, std::int32_t limiteDesconto);
    // "Cancelar" (and ESC): hides the panel, the entry field enabled again.
    void Cancela();
    // The cash count's "Próximo", "Limpar" and the double click on its label.
    void Proximo();
    void LimpaContagem();
    void ZeraContagem() { Contagem.PreencheZeros(); }

    // ---- What the frame shows ----
    bool Visivel = false;
    std::string Operacao;  // also the OK button's caption
    std::int32_t CodTrans = -1;
    std::int32_t TipoMotivo = -1;
    std::int64_t CarimboPedido = 0;  // local time yyyymmddhhnnss of the request
    std::string RotuloInfo;
    std::string Informacao;  // the information field
    // The information field takes money (the till's one entry: digits, the
    // last two the cents): the opening's and withdrawal's cash, a discount
    // in reais.
    bool InfoEmReais = false;
    bool InfoHabilitada = true;
    bool InfoSomenteLeitura = false;
    std::string RotuloSupervisor = "Supervisor:";
    std::string Codigo;  // the supervisor card code
    std::string Senha;  // the supervisor password; never logged
    bool CodigoHabilitado = true;
    bool SenhaHabilitada = true;
    bool OkHabilitado = false;
    bool ProximoHabilitado = false;
    bool LimparHabilitado = false;
    bool ContagemVisivel = false;
    bool TipoDescontoVisivel = false;
    bool JustificativasVisiveis = false;
    std::vector<std::string> Justificativas;
    int JustificativaSelecionada = -1;
    std::int32_t ChaveJustificativa = 0;  // the chosen line's key (1000 or more)
    std::int32_t MotivoCupomDesconto = 0;  // key of the discount-voucher reason
    bool VoucherHabilitado = false;
    Foco FocoAtual = Foco::Nenhum;

    // "Liberar pagamento": the chosen method, set by the menu before the request.
    std::string RotuloLiberacao;
    std::int32_t CodigoLiberacao = 0;

    TContagemCaixa Contagem;
    TRetagTroco Numerario;  // the change fund of the last count
    Money TotalContado;

private:
    void ConfirmaOperacao();
    // What the message line says of an information field left empty.
    std::string InformacaoEmBranco() const;
    // The operation ended undone with the panel open: the reason shown, the
    // supervisor's card and password cleared, the focus on what to correct.
    void FalhaOperacao(const std::string& texto);

    TVendaTela& venda_;
    IAutorizacaoSupervisor& supervisor_;
    TVendasLoja& dm_;
    const TListasConfiguracao& listas_;
    const TRetagMotivos& motivos_;
    // The remark of the last step that succeeded with one (empty: none).
    std::string avisoPasso_;
};

}  // namespace pdv
