/*
 * Hooks the keyboard's named actions, questions and callbacks to the objects that run the sale,
 * payment, search and customer pages. LigaAcoesTeclado fills the table with lambdas; a key pressed
 * later runs its lambda, which calls the behaviour object or changes its fields and, where the
 * screen must follow, asks for a repaint. Menu keys go through ClicaMenuVenda, which picks the
 * owner by item name. The pointers are tested when the table is filled and captured raw, so the
 * behaviour objects must outlive the table.
 */
#include "app/ligacaoteclado.h"

#include "app/acoesteclado.h"
#include "checkout/autorizacao.h"
#include "checkout/caixatela.h"
#include "checkout/cadastrotela.h"
#include "checkout/descontosvenda.h"
#include "checkout/ipagamento.h"
#include "checkout/menuvenda.h"
#include "checkout/pagamento.h"
#include "checkout/pedidosvenda.h"
#include "checkout/pesquisatela.h"
#include "checkout/vendatela.h"
#include "platform/log.h"

namespace pdv {

namespace {

// Calling an empty std::function throws std::bad_function_call, so a function the window did not
// give is skipped here.
void Chama(const std::function<void()>& f) {
    if (f)
        f();
}

// The keys treat the three cheque steps as one tab; a tab without a case of its own becomes Outra.
TAbaWizard AbaDoTeclado(TAbaPagamento aba) {
    switch (aba) {
        case TAbaPagamento::ChqContas:
        case TAbaPagamento::ChqPlanos:
        case TAbaPagamento::ChqNumeros:
            return TAbaWizard::Cheque;
        case TAbaPagamento::SiTef:
            return TAbaWizard::Sitef;
        case TAbaPagamento::POS:
            return TAbaWizard::POS;
        case TAbaPagamento::Pix:
            return TAbaWizard::Pix;
        default:
            return TAbaWizard::Outra;
    }
}

// The payment screen repaints itself through AoMudar.
void MostraPagamento(TPagamento& p) {
    // The lambdas below that write to Tela themselves call this afterwards, since assigning a
    // field notifies nobody.
    if (p.AoMudar)
        p.AoMudar();
}

}  // namespace

void ClicaMenuVenda(const TComportamentosTeclado& c, const std::string& nome) {
    if (c.Menu) {
        // Only an item that is known and disabled is refused, and that return also skips the
        // repaint. An unknown name, or a null Menu, goes on to the dispatch below.
        const TMenuVenda::TItem* item = c.Menu->Item(nome);
        if (item && !item->habilitado) {
            GravaLog("Menu desabilitado: " + nome);
            return;
        }
    }
    TVendaTela* v = c.Venda;
    if (nome == "mnuPesquisar") {
        if (v)
            v->MenuPesquisar();
        // Runs after MenuPesquisar, so the search opens with whatever text the entry holds once
        // that call is done.
        if (c.Pesquisa && v)
            c.Pesquisa->Abre(v->Entrada.texto);
    } else if (nome == "mnuListaItens") {
        if (v)
            v->MenuListaItens();
    } else if (nome == "mnuIdentCupom") {
        if (v)
            v->MenuIdentificaCupom();
    } else if (nome == "mnuDescontoSubtotal") {
        if (c.Descontos)
            c.Descontos->DescontoSubtotal();
    } else if (nome == "mnuCancCupom") {
        if (c.Descontos)
            c.Descontos->CancelaCupom();
    } else if (nome == "mnuCancItem") {
        // Cancelling an item needs list mode; outside it the click does nothing but repaint.
        if (c.Descontos && v && v->ModoLista)
            c.Descontos->EditaItem("CANCELAR");
    } else if (nome == "mnuLimparPagamento") {
        if (c.Descontos)
            c.Descontos->LimparPagamento();
    } else if (nome == "mnuAbrirPedido") {
        if (c.Pedidos)
            c.Pedidos->AbrirPedido();
    } else if (nome == "mnuEnviarPedido") {
        if (c.Pedidos)
            c.Pedidos->EnviaPedido(false);
    } else if (nome == "mnuAbertura") {
        if (c.Caixa)
            c.Caixa->MenuAbertura();
    } else if (nome == "mnuRetirada") {
        if (c.Caixa)
            c.Caixa->MenuRetirada();
    } else if (nome == "mnuFechamento") {
        if (c.Caixa)
            c.Caixa->MenuFechamento();
    } else if (c.Menu) {
        // A name without a branch above is left to the menu object itself.
        c.Menu->Clica(nome);  // drawer, prints, TEF, maintenance, top-up, log-off
    }
    // Reached from each branch, even when the owner was null and nothing ran.
    Chama(c.AtualizaVenda);
}

// Each block is hooked only when its object is there, so a null member leaves its entries unset.
// The menu lambdas hold a copy of c and of the item name, because they run long after this call
// has returned.
void LigaAcoesTeclado(TAcoesTecladoJanela& a, const TComportamentosTeclado& c) {
    // ---- Sale page ----
    for (const char* item :
         {"mnuPesquisar", "mnuListaItens", "mnuIdentCupom", "mnuDescontoSubtotal", "mnuAbrirPedido", "mnuCancCupom"})
        a.Acoes[std::string("ClicaMenu:") + item] = [c, nome = std::string(item)] { ClicaMenuVenda(c, nome); };
    a.Acoes["AbreMenuVenda"] = c.AbreMenuVenda;
    a.Acoes["FocaEntrada"] = c.FocaEntrada;
    if (TVendaTela* v = c.Venda) {
        // Copied so that the lambdas do not refer to c, which may be gone when a key is pressed.
        const auto atualiza = c.AtualizaVenda;
        a.Acoes["VaiParaPagamento"] = [v, atualiza] {
            v->VaiParaPagamento();
            Chama(atualiza);
        };
        a.Mensagem = [v](const std::string& texto) { v->MensagemErro(texto); };
        a.MensagemEtapa = [v](const std::string& texto) { v->MensagemEtapa(texto, true); };
        a.Perguntas["ListaItensHabilitada"] = [v] { return v->ModoLista; };
        // Registers one action per state, the suffix 0 or 1 being the value of ligar that the
        // lambda captured.
        for (const bool ligar : {false, true})
            a.Acoes[ligar ? "AlternarListaItens:1" : "AlternarListaItens:0"] = [v, d = c.Descontos, atualiza, ligar] {
                if (d)
                    d->Edicao.visivel = false;  // list mode on or off closes the item-edit panel
                v->AlternarListaItens(ligar);
                Chama(atualiza);
            };
        a.Acoes["MostraNumeroCupom"] = [v] { v->MostraNumeroCupom(); };
        a.ModoEntradaAtual = [v] { return v->Entrada.modo; };
        a.ModoEntradaNovo = [v, atualiza](int modo) {
            v->DefineModoEntrada(modo);
            Chama(atualiza);
        };
        a.Acoes["LimpaEntrada"] = [v, atualiza] {
            // The field is changed directly, so the repaint has to be asked for here.
            v->Entrada.texto.clear();
            Chama(atualiza);
        };
        a.Acoes["HabilitaEntrada"] = [v, atualiza] {
            v->Entrada.habilitado = true;
            Chama(atualiza);
        };
    }
    if (TPainelAutorizacao* p = c.Autorizacao) {
        const auto atualiza = c.AtualizaVenda;
        a.Perguntas["PainelAutorizacaoVisivel"] = [p] { return p->Visivel; };
        a.Acoes["CancelaAutorizacao"] = [p, atualiza] {
            p->Cancela();
            Chama(atualiza);
        };
    }
    if (TDescontosVenda* d = c.Descontos)
        a.Perguntas["PainelEditItemVisivel"] = [d] { return d->Edicao.visivel; };

    // ---- Search and customer pages ----
    if (TPesquisaTela* p = c.Pesquisa) {
        a.Perguntas["PesquisaNavegando"] = [p] { return p->Navegando; };
        a.Acoes["SaiDaNavegacaoPesquisa"] = [p] { p->Voltar(); };  // while browsing: back to typing
    }
    if (TCadastroTela* t = c.Cadastro)
        a.Acoes["AlternaCampoBusca"] = [t] { t->AlternaCampoBusca(); };

    // ---- Payment page ----
    if (TPagamento* p = c.Pagamento) {
        a.TeclaEscPagamento = [p] { return p->TeclaEsc(); };
        a.LogEmissao_ = [p](const std::string& texto) {
            // Repaints after each added line, so the issuing's progress shows while it runs.
            p->Tela.memEmissaoCupom.push_back(texto);
            MostraPagamento(*p);
        };
        a.Perguntas["WizardVisivel"] = [p] { return p->Tela.wizardVisivel; };
        // This gives the tab's own number, while Aba below gives the grouped tab in which the
        // cheque steps are one.
        a.IndiceAbaWizard = [p] { return static_cast<int>(p->Tela.aba); };
        a.Aba = [p] { return AbaDoTeclado(p->Tela.aba); };
        a.Acoes["EscondeWizard"] = [p] {
            p->Tela.wizardVisivel = false;
            MostraPagamento(*p);
        };
        for (const bool modo : {false, true})
            a.Acoes[modo ? "IniciaPagamento:1" : "IniciaPagamento:0"] = [p, modo] { p->IniciaPagamento(modo); };
        // The polling flag goes off before the charge is cleared, and the id returned is read
        // after LimpaCobranca has run.
        a.LimpaPix = [p] {
            p->Tela.tmrPixAtivo = false;
            p->LimpaCobranca();
            MostraPagamento(*p);
            return p->Cobranca().id;
        };
        a.Perguntas["ValorPagtoHabilitado"] = [p] { return p->Tela.edtPagtoValorHabilitado; };
        if (TVendaTela* v = c.Venda)
            a.Acoes["PreencheValorFalta"] = [p, v] {
                // Uses the display format, as the text goes into a field the cashier reads and
                // edits; this action needs both the payment and the sale object.
                p->Tela.edtPagtoValor = v->Estado().Pagamento.ValorFalta.ToFixed(2, FormatSettings::Display());
                p->Tela.foco = "edtPagtoValor";
                MostraPagamento(*p);
            };
        a.Perguntas["SitefAtivo"] = [p] { return p->SitefAtivo(); };
        a.Perguntas["AguardandoGaveta"] = [p] { return p->Tela.tmrGavetaAtivo; };
    }
    if (ITefPagamento* t = c.Tef) {
        a.Acoes["InterrompeSitef"] = [t] { t->InterrompeSitef(); };
        a.Acoes["ContinuaFuncaoSitef:1"] = [t] { t->ContinuaFuncaoSitef(1); };
    }
    if (IAmbientePagamento* amb = c.Ambiente)
        a.Perguntas["PerguntaInterromperTef"] = [amb] {
            // The answer is the position in the list of choices: 0 is "Interromper", and another
            // value lets the payment go on.
            return amb->Pergunta("TEF em processamento", "Interromper esse pagamento?", {"Interromper", "Continuar"}) ==
                   0;
        };
}

}  // namespace pdv
