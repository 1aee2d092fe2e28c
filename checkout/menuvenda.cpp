/*
 * Keeps the popup menu as plain data: Itens is searched by name, AoAbrir sets what is enabled and
 * Clica acts on a click. A supervised click only asks the authorisation panel; the work sits in
 * steps the constructor registers there, which use what the click left in FuncaoSitef or in the
 * panel. Maintenance blocks the till while it works. VerificaPendencias looks for an unfinished
 * sale, then an unfinished top-up, and frees the till when it finds neither. The services are
 * optional functions, tested before they are called.
 */
#include "checkout/menuvenda.h"

#include <cstdint>
#include <limits>

#include "backoffice/consultasretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/vendatela.h"
#include "store/vendasloja.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

// The steps registered below capture this, so the menu must outlive any use the panel makes of
// them, and a copy of the menu would not be the one they act on.
TMenuVenda::TMenuVenda(TVendaTela& venda, TPainelAutorizacao& autorizacao, TVendasLoja& dm,
                       TConsultasRetaguarda& retaguarda, TServicosMenu servicos)
    : venda_(venda), autorizacao_(autorizacao), dm_(dm), retaguarda_(retaguarda), servicos_(std::move(servicos)) {
    // The names are the keys used by AoAbrir and Clica. One renamed only here is skipped there
    // without an error, so change them together.
    Itens = {
        {"mnuAbrirGaveta", "Abrir &Gaveta"},
        {"mnuCancelar", "&Cancelar"},
        {"mnuCancCupom", "Cupom"},
        {"mnuCancItem", "Item"},
        {"mnuPesquisar", "P&esquisar..."},
        {"mnuListaItens", "Lista de itens"},
        {"mnuIdentCupom", "Ide&ntificar cupom"},
        {"mnuDescontoSubtotal", "&Desconto no subtotal"},
        {"mnuLiberarPagto", "&Liberar pagamento"},
        {"mnuLimparPagamento", "Li&mpar Pagamento"},
        {"-", ""},
        {"mnuAbrirPedido", "Abrir &Pedido"},
        {"mnuEnviarPedido", "En&viar Pedido"},
        {"-", ""},
        {"mnuAbertura", "&Abertura"},
        {"mnuRetirada", "Retirada / &Sangria"},
        {"mnuSuprimento", "S&uprimento"},
        {"mnuFechamento", "&Fechamento"},
        {"-", ""},
        {"mnuReimprimir", "&Imprimir"},
        {"mnuPrintLeituraX", "Leitura &X"},
        {"mnuPrintCupom", "Reimpressão de &Cupom"},
        {"mnuPrintAbertura", "&Abertura Atual"},
        {"mnuPrintFechamento", "Último &Fechamento"},
        {"mnuSitef", "Si&TEF"},
        {"mnuSitefCancelamento", "&Cancelar Transação"},
        {"mnuSitefReimpressao", "Reim&primir Comprovante"},
        {"mnuSitefLiberarPOS", "&Liberar POS"},
        {"mnuSitefGerencial", "Menu &Gerencial"},
        {"MenuItem1", "Man&utenção"},
        {"mnuManutEnviarCuponsPendentes", "Enviar cupons pendentes"},
        {"mnuManutAtualizarTabelas", "Atualizar tabelas"},
        {"mnuRecarga", "&Recarga Celular"},
        {"mnuSair", "Sair (log&off)"},
    };
    autorizacao_.Passos["ABRIR GAVETA"] = [this] {
        // An operator without the drawer permission gets no drawer opened, yet the step still ends
        // Ok.
        if (venda_.Estado().Operador.Login.gaveta && servicos_.AbreGaveta)
            servicos_.AbreGaveta();
        return Status::Ok();
    };
    autorizacao_.Passos["LEITURA X"] = [this] {
        TStatusCaixa& caixa = venda_.Estado().Caixa;
        // ImprimeCanhoto receives only the stub's type, so the current opening is put in the
        // shared withdrawal record before the call.
        caixa.Retirada.id_abertura_fk = caixa.AberturaAtual.id_abertura;
        if (servicos_.ImprimeCanhoto)
            servicos_.ImprimeCanhoto("Leitura X");
        return Status::Ok();
    };
    autorizacao_.Passos["LIBERAR PAGAMENTO"] = [this] {
        // The code was left in the panel by LiberarFormaClick; only this step, run by the panel,
        // carries it into the payment state.
        venda_.Estado().Pagamento.FormaLiberada = autorizacao_.CodigoLiberacao;
        return Status::Ok();
    };
    autorizacao_.Passos["LIBERAR POS"] = [this] {
        // The release is just this flag in the shared payment state; no TEF function is called
        // here.
        venda_.Estado().Pagamento.Falha_Sitef = true;
        return Status::Ok();
    };
    autorizacao_.Passos["REIMPRIMIR CUPOM"] = [this] {
        // Text that is not a number becomes -1 and is still passed to the reprint service, whose
        // status decides the outcome.
        const std::int32_t numero = StrToIntDef(Trim(autorizacao_.Informacao), -1);
        const Status s = servicos_.ReimprimirCupom ? servicos_.ReimprimirCupom(numero) : Status::Failure("");
        // Done before the status is tested, so a failed reprint also gets the normal cursor back.
        if (servicos_.Cursor)
            servicos_.Cursor(false);
        if (!s.ok())
            return s;
        // Reached only after a successful reprint: a failure leaves the pending print as it was.
        venda_.ImpressaoPendenteConcluida();
        return Status::Ok();
    };
    // FuncaoSitef is read when the panel calls this, not when it is registered, so the function
    // run is the one last chosen.
    autorizacao_.MenuGerencialSitef = [this] { FuncaoTef(FuncaoSitef); };
}

// Gives the first item of that name, or null. The pointer is good only until Itens is resized.
TMenuVenda::TItem* TMenuVenda::ItemMutavel(const std::string& nome) {
    for (TItem& i : Itens)
        if (i.nome == nome)
            return &i;
    return nullptr;
}

const TMenuVenda::TItem* TMenuVenda::Item(const std::string& nome) const {
    for (const TItem& i : Itens)
        if (i.nome == nome)
            return &i;
    return nullptr;
}

// Only the items named here are set; the others keep the state HabilitaMenu last gave them. It
// must run at each opening because the till status, the list mode and the operator change in
// between.
void TMenuVenda::AoAbrir() {
    const TEstadoTelas& estado = venda_.Estado();
    const std::int32_t status = estado.Caixa.Status();
    const bool abertura = estado.Caixa.TemAbertura();
    // The TEF items need an operator with a PIN pad and a till that is not blocked; the top-up
    // further asks for a free till.
    const bool sitef = estado.Operador.Login.pinpad && status != TStatusCaixa::Bloqueado;
    const auto define = [this](const char* nome, bool habilitado) {
        if (TItem* i = ItemMutavel(nome))
            i->habilitado = habilitado;
    };
    define("mnuAbrirGaveta", status == TStatusCaixa::CaixaLivre);
    define("mnuCancItem", venda_.ModoLista);
    define("mnuLiberarPagto", !Liberar.empty());
    define("mnuAbertura", status == TStatusCaixa::FaltaAbertura);
    // Withdrawal and closing are also offered when a closing is overdue, otherwise the cashier
    // could not get out of that status from this menu.
    const bool retirada = status == TStatusCaixa::FaltaFechamento || status == TStatusCaixa::CaixaLivre;
    define("mnuRetirada", retirada);
    define("mnuSuprimento", false);
    define("mnuFechamento", retirada);
    define("mnuPrintLeituraX", abertura);
    define("mnuPrintAbertura", abertura);
    define("mnuPrintCupom", status != TStatusCaixa::EmVenda);
    define("mnuPrintFechamento", !estado.Caixa.UltimoFechamento.id_abertura_fk.empty());
    define("mnuSitef", sitef);
    define("mnuRecarga", sitef && status == TStatusCaixa::CaixaLivre);
}

// Sets every item alike, even those the status rules would switch off; the next AoAbrir applies
// those rules again.
void TMenuVenda::HabilitaMenu(bool habilitar) {
    for (TItem& i : Itens)
        i.habilitado = habilitar;
}

void TMenuVenda::MontaMenuLiberarPagamento(const TRetagLayout& layout) {
    // Emptied first, so a new layout replaces the old entries. Methods without a usable code are
    // left out, so a position in Liberar may differ from the one in layout.formas.
    Liberar.clear();
    // A release code is a permission's transaction code, of 32 bits: one
    // beyond them names no permission, and cut short it would name another.
    for (const TRetagConfigPagamento& f : layout.formas)
        if (f.cod_trans > 0 && f.cod_trans <= std::numeric_limits<std::int32_t>::max())
            Liberar.push_back({"", f.rotulo, true, static_cast<std::int32_t>(f.cod_trans)});
    if (TItem* i = ItemMutavel("mnuLiberarPagto"))
        i->habilitado = !Liberar.empty();
}

void TMenuVenda::LiberarFormaClick(int indice) {
    // The index is a position in Liberar; one outside it, as when the list is empty, does nothing.
    if (indice < 0 || indice >= static_cast<int>(Liberar.size()))
        return;
    // Label and code are set before the request, since the panel's step reads the code once the
    // release is granted.
    autorizacao_.RotuloLiberacao = Liberar[indice].legenda;
    autorizacao_.CodigoLiberacao = Liberar[indice].tag;
    autorizacao_.SolicitaAutorizacao("Liberar pagamento");
}

void TMenuVenda::Clica(const std::string& nome) {
    // These clicks start no work themselves, they only request the named operation. A funcao of 0
    // means the item has no TEF function to remember.
    static const struct {
        const char* item;
        const char* operacao;
        std::int32_t funcao;
    } kAutorizados[] = {
        {"mnuAbrirGaveta", "Abrir Gaveta", 0},
        {"mnuPrintLeituraX", "Leitura X", 0},
        {"mnuPrintCupom", "Reimprimir Cupom", 0},
        {"mnuSitefLiberarPOS", "Liberar POS", 0},
        {"mnuSitefCancelamento", "Operação SiTef", kSitefCancelamento},
        {"mnuSitefReimpressao", "Operação SiTef", kSitefReimpressao},
        {"mnuSitefGerencial", "Menu Gerencial SiTef", kSitefGerencial},
    };
    for (const auto& a : kAutorizados)
        if (nome == a.item) {
            // Stored before the request, as MenuGerencialSitef reads it later. Items with 0 leave
            // the earlier value: "mnuSitefLiberarPOS" after "mnuSitefCancelamento" still leaves
            // 200.
            if (a.funcao)
                FuncaoSitef = a.funcao;
            autorizacao_.SolicitaAutorizacao(a.operacao);
            return;
        }
    // Unsupervised items act at once. A name that matches nothing, or whose service is not set, is
    // ignored.
    if (nome == "mnuManutAtualizarTabelas")
        AtualizarTabelas();
    else if (nome == "mnuManutEnviarCuponsPendentes")
        EnviarCuponsPendentes();
    else if (nome == "mnuRecarga")
        Recarga();
    else if (nome == "mnuPrintAbertura" && servicos_.ImprimeCanhoto)
        servicos_.ImprimeCanhoto("Abertura");
    else if (nome == "mnuPrintFechamento" && servicos_.ImprimeCanhoto) {
        // The closing is reprinted as two stubs, the withdrawal first.
        servicos_.ImprimeCanhoto("Retirada");
        servicos_.ImprimeCanhoto("Fechamento");
    } else if (nome == "mnuSair" && servicos_.Sair)
        servicos_.Sair();
}

// Shared by both maintenance items: recria true rebuilds the local database, false sends the
// pending receipts.
void TMenuVenda::Manutencao(bool recria) {
    if (venda_.Estado().Caixa.Status() != TStatusCaixa::CaixaLivre) {
        venda_.MensagemErro(recria ? "Somente atualize com Caixa Livre" : "Somente envie com Caixa Livre");
        return;
    }
    HabilitaMenu(false);
    // Blocked status, disabled menu and disabled entry keep a sale from starting during the work.
    // Going back to CaixaLivre afterwards is right only because the test above lets no other
    // status through.
    venda_.DefineStatusCaixa(TStatusCaixa::Bloqueado);
    venda_.Entrada.habilitado = false;
    const auto& acao = recria ? servicos_.RecriaBaseLocal : servicos_.EnviaCuponsParaNuvem;
    // A service that is not set counts as a failure and gives the error message.
    const bool ok = acao && acao();
    venda_.Mensagem(ok ? "OK" : recria ? "Erro recriando database" : "Erro enviando cupons");
    venda_.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    HabilitaMenu(true);
    if (servicos_.Cursor)
        servicos_.Cursor(false);
    venda_.Entrada.habilitado = true;
}

void TMenuVenda::AtualizarTabelas() { Manutencao(true); }
void TMenuVenda::EnviarCuponsPendentes() { Manutencao(false); }

// Goes straight to the TEF function, without asking the panel. FuncaoSitef is set as well, so it
// names the function now running.
void TMenuVenda::Recarga() {
    FuncaoSitef = kRecarga;
    FuncaoTef(kRecarga);
}

void TMenuVenda::FuncaoTef(std::int32_t funcao) {
    if (servicos_.MenuGerencial)
        servicos_.MenuGerencial(funcao);
    else
        venda_.MensagemErro("TEF não instalado");
}

bool TMenuVenda::VerificaPendencias(bool recuperar) {
    TEstadoTelas& estado = venda_.Estado();
    const TSQLAbertura& abertura = estado.Caixa.AberturaAtual;
    // An opening from before the business date, or none, is left to the sale screen's own check.
    // For a business date of the 10th, an opening at 23:50 on the 9th goes there and one at 00:10
    // on the 10th is recovered here.
    if (!recuperar || abertura.id_abertura.empty() || abertura.dthr_abert < retaguarda_.DataMovimento.DatePart())
        return venda_.VerificaPendencias(recuperar);
    GravaLog("Verificando cupom inacabado...");
    TSQLCupom& cupom = venda_.Cupom();
    const std::int32_t numPdv = retaguarda_.PontoVenda ? retaguarda_.PontoVenda->NumPdv : 0;
    std::int32_t numero = 0;
    bool achou = false;
    if (dm_.LocalizaCupomInacabado(abertura.id_abertura, numPdv, numero)) {
        GravaLog("LocalizaCupomInacabado() = " + std::to_string(numero));
        const Status carga = cupom.CarregaCupom(dm_.Comandos, numero);
        GravaLog(Format("CarregaCupom(%d) = %s", numero, carga.text().c_str()));
        achou = carga.ok();
        if (!achou)
            venda_.MensagemErro(carga.text());
    }
    if (achou) {
        const std::int32_t loja = retaguarda_.PontoVenda ? retaguarda_.PontoVenda->Empresa : 0;
        // Store 12, till 3 and receipt 4567 give "12003000004567". The fixed widths of till and
        // receipt keep two different sales of a store from sharing an identifier.
        if (servicos_.DefineIdentificador)
            servicos_.DefineIdentificador(Format("%d%.3d%.9d", loja, cupom.num_pdv, cupom.num_cupom));
        dm_.AtualizaValorCupom(cupom, true);
        std::string texto = Format("Cupom %d reaberto", cupom.num_cupom);
        GravaLog(texto);
        if (estado.Operador.Login.pinpad && servicos_.TransacoesPendentes) {
            const std::int32_t pendentes = servicos_.TransacoesPendentes(cupom.data_abertura_fk);
            GravaLog(Format("ObtemQuantidadeTransacoesPendentes: %d", pendentes));
            // 0 is a known count and is shown; a negative one is only logged.
            if (pendentes >= 0)
                texto += Format(" (transações pendentes: %d)", pendentes);
        }
        // The customer is optional: when the look-up fails the sale is still reopened, without the
        // identification, and the reason stays in the log.
        if (cupom.id_pessoa_fk > 0) {
            TRetagPessoa pessoa;
            const Status s = retaguarda_.WS_Pessoa_Get(nullptr, pessoa, cupom.id_pessoa_fk, false);
            GravaLog(Format("WS_Pessoa_Get (%lld,false) = %s", static_cast<long long>(cupom.id_pessoa_fk),
                            s.text().c_str()));
            if (s.ok())
                venda_.IdentificaPessoa(pessoa.pessoa, {});
        }
        venda_.AtualizaListaItens(0);
        venda_.DefineStatusCaixa(TStatusCaixa::EmVenda);
        venda_.MensagemErro(texto);  // after the grid and the status, which write the line too
        return false;
    }
    GravaLog("Verificando recarga inacabada...");
    std::int64_t idRecarga = 0;
    // Reached only when no sale was reopened, so a sale takes precedence over a top-up.
    if (dm_.LocalizaRecargaInacabada(abertura.id_abertura, idRecarga)) {
        GravaLog("Recarga inacabada: " + std::to_string(idRecarga));
        const Status carga = Recarga_.Carrega(dm_.conSQLite, abertura.id_abertura, idRecarga);
        GravaLog(Format("  Reabrindo recarga %lld: %s", static_cast<long long>(idRecarga), carga.text().c_str()));
        // A top-up that was found but cannot be loaded ends the recovery with its error shown, and
        // the till is not set free.
        if (!carga.ok()) {
            venda_.MensagemErro(carga.text());
            return false;
        }
        const std::string texto =
            Format("Recarga de %s em %lld está pendente.", Recarga_.valor_recarga.ToFixed(2, venda_.Tela).c_str(),
                   static_cast<long long>(Recarga_.numero_telefone));
        GravaLog(texto);
        venda_.MensagemErro(texto);
        // Mode 1 pays the top-up just loaded into Recarga_, where 0 would be the sale's payment.
        // The payment is started before the dialog asks for confirmation.
        if (servicos_.IniciaPagamento)
            servicos_.IniciaPagamento(1);
        if (servicos_.ExibeDialogo)
            servicos_.ExibeDialogo("RECARGA", texto + " Confirmar?");
        return false;
    }
    // Only this path sets the till free here and answers true.
    venda_.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    return true;
}

}  // namespace pdv
