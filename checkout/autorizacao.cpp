/*
 * Runs the supervisor panel that stands between a sensitive sale-screen operation and its
 * execution. A request sets the fields, labels and focus from the operations table and takes hold
 * of the sale's entry; a confirmation then checks the field, the card, the password and the
 * permission level before the registered step runs. The closing makes a detour, with OK disabled
 * until the cash count agrees. Success closes the panel and gives the entry back, while a failed
 * step leaves an open panel ready for another attempt. The public fields are the shared state: the
 * frame fills in what is typed, and the methods read it and write back what to show.
 */
#include "checkout/autorizacao.h"

#include <exception>

#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/tretaguarda.h"
#include "checkout/duranteoperacao.h"
#include "checkout/entradavenda.h"
#include "checkout/iautorizacao.h"
#include "checkout/textoexcecao.h"
#include "checkout/vendatela.h"
#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/vendasloja.h"

namespace pdv {

const std::array<TOperacaoSupervisor, 13>& OperacoesSupervisor() {
    using C = TCampoAutorizacao;
    // A null label means the caption is the operation's own name or is chosen by the request
    // according to the state of the sale. The names are matched exactly by OperacaoSupervisor, and
    // in upper case they are the keys looked up in Passos, so renaming one here means renaming its
    // step too.
    static const std::array<TOperacaoSupervisor, 13> tabela{{
        {"Abertura", 1040, C::Dinheiro, "Dinheiro:"},
        {"Retirada", 1030, C::Dinheiro, "Dinheiro:"},
        {"Fechamento", 1050, C::Contagem, "Fechamento"},
        {"Cancelamento", 1060, C::Cancelamento, nullptr},
        {"Desconto no Total", 1090, C::Desconto, nullptr},
        {"Limpar Pagamento", 1120, C::Rotulo, "Limpar Pagamento"},
        {"Abrir Gaveta", 1120, C::Rotulo, "Abrir Gaveta"},
        {"Leitura X", 1150, C::Rotulo, "Leitura X"},
        {"Reimprimir Cupom", 1020, C::NumeroCupom, "Nº do Cupom:"},
        {"Liberar pagamento", 0, C::Forma, nullptr},
        {"Liberar POS", 1105, C::Rotulo, "Liberar POS"},
        {"Menu Gerencial SiTef", 1100, C::Rotulo, "SiTef"},
        {"Operação SiTef", 1110, C::Rotulo, "SiTef"},
    }};
    return tabela;
}

// The pointer refers into the static table, so it stays valid after the call. The comparison is
// case-sensitive: "Retirada" is found, "RETIRADA" is not.
const TOperacaoSupervisor* OperacaoSupervisor(std::string_view nome) {
    for (const TOperacaoSupervisor& op : OperacoesSupervisor())
        if (nome == op.nome)
            return &op;
    return nullptr;
}

TPainelAutorizacao::TPainelAutorizacao(TVendaTela& venda, IAutorizacaoSupervisor& supervisor, TVendasLoja& dm,
                                       const TListasConfiguracao& listas, const TRetagMotivos& motivos)
    : venda_(venda), supervisor_(supervisor), dm_(dm), listas_(listas), motivos_(motivos) {}

// Resets what the previous request typed, then derives the panel from the table entry. A name
// outside the table still opens the panel, as an editable cash field labelled with that name, but
// its code of -1 stops the confirmation before anything runs.
void TPainelAutorizacao::SolicitaAutorizacao(const std::string& nome) {
    GravaLog("SolicitaAutorizacao(" + nome + ")");
    venda_.NovaOperacao();  // what an earlier operation left on the line goes
    Operacao = nome;
    Informacao.clear();
    Codigo.clear();
    Senha.clear();
    RotuloSupervisor = "Supervisor:";
    Visivel = true;
    TipoDescontoVisivel = nome == "Desconto no Total";
    const TOperacaoSupervisor* op = OperacaoSupervisor(nome);
    // Three cases: -1 for an unknown name, the table's code when it has one (1030 for "Retirada"),
    // and CodigoLiberacao when the table holds 0, as for "Liberar pagamento". The menu must
    // therefore have set CodigoLiberacao before the request.
    CodTrans = !op ? -1 : op->codTrans > 0 ? op->codTrans : CodigoLiberacao;
    // Must follow the assignment of CodTrans, which selects the type of reasons to list.
    CarregaJustificativas();
    CarimboPedido = DateTime::Now().ToDigits();

    const bool fechamento = op && op->campo == TCampoAutorizacao::Contagem;
    if (!fechamento) {
        ContagemVisivel = false;
        CodigoHabilitado = SenhaHabilitada = true;
        ProximoHabilitado = LimparHabilitado = false;
        OkHabilitado = true;
        InfoHabilitada = true;
        InfoSomenteLeitura = false;
        RotuloInfo = op && op->rotulo ? op->rotulo : nome;
        const TSQLCupom& cupom = venda_.Cupom();
        // A failed read of the last number is logged and leaves the field blank, so the panel
        // still opens and the operator can type the number.
        auto ultimoCupom = [this] {
            try {
                return std::to_string(dm_.UltimoCupom(0));
            } catch (const std::exception& e) {
                GravaLog(std::string("UltimoCupom(): ") + e.what());
                return std::string();
            }
        };
        InfoEmReais = (op ? op->campo : TCampoAutorizacao::Dinheiro) == TCampoAutorizacao::Dinheiro;
        switch (op ? op->campo : TCampoAutorizacao::Dinheiro) {
            case TCampoAutorizacao::Dinheiro:
                if (!op)
                    RotuloInfo = nome;
                break;
            case TCampoAutorizacao::Cancelamento:
                // With a sale open, the number to void is fixed: sale 57 shows as "*57*" and
                // cannot be edited. Without one, the highest sale number is only a suggestion that
                // the operator may change.
                if (cupom.num_cupom > 0) {
                    RotuloInfo = "Inutilizar";
                    Informacao = Format("*%d*", cupom.num_cupom);
                    InfoSomenteLeitura = true;
                } else {
                    RotuloInfo = "Nº do Cupom:";
                    Informacao = ultimoCupom();
                }
                break;
            case TCampoAutorizacao::Desconto:
                RotuloInfo = cupom.num_cupom > 0 ? "Desconto (Em %)" : "Desconto no Total";
                break;
            case TCampoAutorizacao::NumeroCupom:
                Informacao = ultimoCupom();
                break;
            case TCampoAutorizacao::Forma:
                RotuloInfo = RotuloLiberacao;
                InfoHabilitada = false;
                break;
            case TCampoAutorizacao::Rotulo:
                InfoHabilitada = false;
                break;
            case TCampoAutorizacao::Contagem:
                break;
        }
        // Reasons come first when there are any; choosing one moves the focus on to the
        // information field or the card.
        if (!Justificativas.empty()) {
            JustificativaSelecionada = 0;
            FocoAtual = Foco::Justificativa;
        } else {
            FocoAtual = InfoHabilitada ? Foco::Informacao : Foco::Codigo;
        }
    } else {
        // The closing starts with everything but the count locked. Proximo unlocks the card,
        // password and OK once the count agrees; the information field stays read-only even then,
        // so the counted total cannot be retyped.
        RotuloInfo = "Fechamento";
        InfoEmReais = false;
        ContagemVisivel = true;
        CodigoHabilitado = SenhaHabilitada = InfoHabilitada = false;
        OkHabilitado = false;
        ProximoHabilitado = LimparHabilitado = true;
        Contagem.IniciaContagem(false);
        InfoSomenteLeitura = true;
        FocoAtual = Foco::Contagem;
    }
    // The sale's entry is held for as long as the panel is open; Cancela releases it.
    venda_.Entrada.habilitado = false;
    venda_.Entrada.retidaPorPainel = true;
}

void TPainelAutorizacao::CarregaJustificativas() {
    Justificativas.clear();
    ChaveJustificativa = 0;
    JustificativaSelecionada = -1;
    TipoMotivo = listas_.Tipo_Motivo_Justif(CodTrans);
    GravaLog(Format("Tipo_Motivo_Justif(%d) = %d", CodTrans, TipoMotivo));
    // A negative type means the operation asks for no reason, so the list is hidden.
    if (TipoMotivo < 0) {
        JustificativasVisiveis = false;
        return;
    }
    JustificativasVisiveis = true;
    MotivoCupomDesconto = 0;
    for (const TRetagMotivoItem& motivo : motivos_.motivos) {
        if (motivo.tipo != TipoMotivo)
            continue;
        // CodigoJustificativa reads the code back from the digits before the first dot, so the two
        // formats must change together.
        Justificativas.push_back(Format("%d. %s", motivo.codigo, motivo.justif.c_str()));
        if (motivo.cupom) {
            // The key joins type and code: type 2, code 3 gives 2003. If several reasons of the
            // type are marked as voucher, the last one in the list is kept.
            MotivoCupomDesconto = motivo.tipo * 1000 + motivo.codigo;
            GravaLog(Format("Lista de motivos: CUPOM DESCONTO no ID %d", MotivoCupomDesconto));
        }
    }
    VoucherHabilitado = false;
    // This only highlights the first line; ChaveJustificativa stays 0 until JustificativaEscolhida
    // runs.
    if (!Justificativas.empty())
        JustificativaSelecionada = 0;
}

// Rebuilds the key from the displayed line: with type 2, "3. text" gives 2003. A line without a
// dot gives 0, which stands for no reason.
std::int32_t TPainelAutorizacao::CodigoJustificativa(const std::string& linha) const {
    const auto ponto = linha.find('.');
    if (ponto == std::string::npos)
        return 0;
    return TipoMotivo * 1000 + StrToIntDef(Trim(linha.substr(0, ponto)), 0);
}

void TPainelAutorizacao::JustificativaEscolhida(int linha) {
    JustificativaSelecionada = linha;
    ChaveJustificativa =
        linha >= 0 && linha < static_cast<int>(Justificativas.size()) ? CodigoJustificativa(Justificativas[linha]) : 0;
    GravaLog("[ENTER] lbxJustificativa.Tag = " + std::to_string(ChaveJustificativa));
    // The voucher reason locks the information field and leaves the focus where it is. The test
    // for 0 keeps "no reason chosen" from matching when no voucher reason exists, since both keys
    // are then 0.
    if (ChaveJustificativa != 0 && ChaveJustificativa == MotivoCupomDesconto) {
        VoucherHabilitado = true;
        InfoSomenteLeitura = true;
        return;
    }
    VoucherHabilitado = false;
    FocoAtual = InfoHabilitada ? Foco::Informacao : Foco::Codigo;
}

void TPainelAutorizacao::Confirma() {
    // A confirmation taken while the operation runs (its steps let window
    // events through) is not a second one.
    if (!OkHabilitado)
        return;
    // Disabled while the operation runs; usable again however it ends
    // (done and the panel closed, refused, failed, thrown).
    const TDuranteOperacao ok(OkHabilitado, false);
    std::string texto;
    try {
        ConfirmaOperacao();
        return;
    } catch (const std::exception& e) {
        GravaLog("Operação " + Operacao + " interrompida por exceção: " + e.what());
        texto = TextoDaExcecao(&e);
    } catch (...) {
        GravaLog("Operação " + Operacao + " interrompida por exceção desconhecida");
        texto = TextoDaExcecao(nullptr);
    }
    // The panel names the operation in its own fallback sentence.
    FalhaOperacao(texto != kFalhaInesperada
                      ? Format("Operação \"%s\" interrompida: %s", Operacao.c_str(), texto.c_str())
                      : Format("Operação \"%s\" interrompida por uma falha inesperada (detalhes no log): "
                               "confira o resultado antes de repeti-la",
                               Operacao.c_str()));
}

// Falls back to the cash case for an unknown name, the same default the request uses, so the
// message fits the field on display.
std::string TPainelAutorizacao::InformacaoEmBranco() const {
    const TOperacaoSupervisor* op = OperacaoSupervisor(Operacao);
    switch (op ? op->campo : TCampoAutorizacao::Dinheiro) {
        case TCampoAutorizacao::Dinheiro:
            return "Valor em dinheiro em branco: digite o valor da " + LowerCase(Operacao);
        case TCampoAutorizacao::Desconto:
            return kDescontoEmBranco;
        case TCampoAutorizacao::Cancelamento:
        case TCampoAutorizacao::NumeroCupom:
            return "Número do cupom em branco: digite o número do cupom";
        default:
            return RotuloInfo + " em branco: preencha o campo";
    }
}

// Each check that fails returns with the focus or a message on what is missing, and the next OK
// starts again from the top. The supervisor is identified before the password is looked at, so
// confirming with just the card shows who it belongs to and moves on to the password.
void TPainelAutorizacao::ConfirmaOperacao() {
    if (InfoHabilitada && Trim(Informacao).empty()) {
        FocoAtual = Foco::Informacao;
        venda_.MensagemErro(InformacaoEmBranco());
        return;
    }
    // Blank or non-numeric text becomes -1 and is turned back together with zero and negative
    // codes, before any lookup.
    const std::int64_t cartao = StrToInt64Def(Trim(Codigo), -1);
    if (cartao <= 0) {
        FocoAtual = Foco::Codigo;
        return;
    }
    TPontoVenda* ponto = venda_.Estado().Operador.Estacao;
    const TSupervisorIdentificado quem =
        IdentificaSupervisor(supervisor_, cartao, ponto ? &ponto->IdSupervisor : nullptr);
    if (!quem.valido()) {
        Codigo.clear();
        venda_.MensagemErro(quem.texto);
        return;
    }
    const std::int64_t idSupervisor = quem.id;
    venda_.MensagemEtapa(quem.texto);
    if (SenhaHabilitada && Trim(Senha).empty()) {
        FocoAtual = Foco::Senha;
        return;
    }
    std::int32_t limite = 0;
    if (Operacao == "Desconto no Total") {
        limite = listas_.LimiteDesconto(CodTrans, idSupervisor);
        GravaLog(Format("LimiteDesconto(%d, %lld) = %d", CodTrans, static_cast<long long>(idSupervisor), limite));
    }
    GravaLog("Transação: " + std::to_string(CodTrans));
    // Stops a name that is not in the table (-1) and a payment release whose method brought no
    // code.
    if (CodTrans <= 0)
        return;
    if (ExecutaProcessoAutorizado(UpperCase(Operacao), CodTrans, limite)) {
        // The panel closes first because Cancela ends the panel's texts; the result is written
        // afterwards so that it remains on the line. A step's remark takes the place of the plain
        // "OK".
        Cancela();
        venda_.MensagemErro(!avisoPasso_.empty() ? avisoPasso_ : "OK: " + UpperCase(Operacao));
    }
}

// Checks the permission, then the operation's own conditions, then runs the step. True tells
// ConfirmaOperacao to close the panel; false leaves it as the step or the failure left it, which
// is also the outcome for a name with no registered step.
bool TPainelAutorizacao::ExecutaProcessoAutorizado(const std::string& nome, std::int32_t codTrans,
                                                   std::int32_t /*limiteDesconto*/) {
    GravaLog("ExecutaProcessoAutorizado: " + nome);
    TEstadoTelas& estado = venda_.Estado();
    // The password is put in upper case before hashing, so "abc1" and "ABC1" give the same digest.
    const std::string digest = MD5Hex(UpperCase(Senha));
    const std::int32_t nivel = listas_.NivelPermissao(codTrans);
    GravaLog("Nível mínimo: " + std::to_string(nivel));
    const TPontoVenda* ponto = estado.Operador.Estacao;
    const Status permissao =
        supervisor_.TemPermissaoPara(nivel, estado.Operador.IdSupervisor(), ponto ? ponto->Empresa : 0, digest);
    if (!permissao.ok()) {
        Codigo.clear();
        Senha.clear();
        venda_.MensagemErro(permissao.text());
        FocoAtual = Foco::Codigo;
        return false;
    }
    // Both sides go through UpperCase, so the match holds however it treats the accented letters.
    // These two operations return here, without a step from Passos or the check of pending work
    // below.
    if (nome == UpperCase("Operação SiTef") || nome == UpperCase("Menu Gerencial SiTef")) {
        if (MenuGerencialSitef)
            MenuGerencialSitef();
        return true;
    }
    // The count is taken again at confirmation, so a closing does not rest on the earlier result
    // of Proximo alone.
    if (nome == "FECHAMENTO" && !Contagem.ContaNumerario(Numerario, TotalContado)) {
        FalhaOperacao("Contagem com divergência");
        return false;
    }
    if (nome == "ABERTURA" || nome == "RETIRADA") {
        const std::string texto = Trim(Informacao);
        // Text that cannot be read as an amount becomes -1 and is refused along with typed
        // negatives; zero passes.
        const Money valor = LeValorDigitado(texto, venda_.Tela).value_or(Money::FromInt(-1));
        if (valor < Money()) {
            FalhaOperacao("Valor inválido: [" + texto + "]");
            return false;
        }
    }
    bool resultado = false;
    // Cleared before the step so that a remark from an earlier operation is not shown as this
    // one's.
    avisoPasso_.clear();
    if (const auto passo = Passos.find(nome); passo != Passos.end()) {
        const Status feito = passo->second();
        if (feito.aviso())
            avisoPasso_ = feito.text();
        if (!feito.ok()) {
            // A failure never reaches the operator as an empty line.
            const std::string motivo = Trim(feito.text());
            FalhaOperacao(!motivo.empty() ? motivo : nome + ": operação não realizada");
            return false;
        }
        resultado = true;
    }
    venda_.VerificaPendencias(false);
    return resultado;
}

// The message is shown even if the step has already closed the panel; the rest applies only to a
// panel still open.
void TPainelAutorizacao::FalhaOperacao(const std::string& texto) {
    venda_.MensagemErro(texto);
    if (!Visivel)
        return;  // the step closed the panel itself
    // The supervisor authorised this attempt only: another one (another
    // sale, another amount) is authorised again.
    Codigo.clear();
    Senha.clear();
    FocoAtual = InfoHabilitada && !InfoSomenteLeitura ? Foco::Informacao : Foco::Codigo;
    // A step may have freed the sale's entry (a new sale prepared): while
    // the panel is open it holds the entry.
    venda_.Entrada.habilitado = false;
    venda_.Entrada.retidaPorPainel = true;
}

void TPainelAutorizacao::Cancela() {
    venda_.FimEtapa();  // the panel's texts end with it
    Visivel = false;
    ContagemVisivel = false;
    venda_.Entrada.habilitado = true;
    venda_.Entrada.retidaPorPainel = false;
    FocoAtual = Foco::Nenhum;
}

// Moves the cash count forward and, when it agrees, opens the authorisation part of the closing.
// An incomplete count returns before the message line is reset, so its reason stays visible.
void TPainelAutorizacao::Proximo() {
    const TContagemCaixa::Resultado r = Contagem.Proximo(Numerario, TotalContado);
    if (r == TContagemCaixa::Resultado::Invalida) {
        // The field to fill has the focus, and the operator is told why.
        FocoAtual = Foco::Contagem;
        venda_.MensagemEtapa(Contagem.MotivoInvalida(), true);
        return;
    }
    // The count is whole: what was said of a field left blank, or of an
    // earlier pass that did not agree, is over.
    venda_.NovaOperacao();
    venda_.AdicionaLog("json_troco = " + EncodeJson(Numerario));
    switch (r) {
        case TContagemCaixa::Resultado::PassaSupervisor:
            break;
        case TContagemCaixa::Resultado::Concorda:
            // Puts the agreed total in the information field, which ConfirmaOperacao would
            // otherwise refuse as blank once it is enabled below.
            Informacao = TotalContado.ToFixed(2, venda_.Tela);
            // Clearing and advancing are switched off together, so the agreed count is not changed
            // from these buttons while the supervisor authorises it.
            LimparHabilitado = false;
            CodigoHabilitado = SenhaHabilitada = InfoHabilitada = true;
            ProximoHabilitado = false;
            OkHabilitado = true;
            FocoAtual = Foco::Codigo;
            break;
        default:
            venda_.MensagemErro("Contagem com divergência");
            break;
    }
}

void TPainelAutorizacao::LimpaContagem() { Contagem.Limpa(); }

}  // namespace pdv
