/*
 * Passes calls both ways between the payment screen and the TEF loop, through pointers that stay
 * null until Liga has run. A card call goes down to the loop and, once the loop returns,
 * Sincroniza brings its active flag back to the screen. While the loop runs it calls up again: its
 * texts, lists and dialogs are written into the screen state, and its payment steps go to the
 * payment object. One call down can therefore cause several calls up before it returns.
 */
#include "checkout/tefpagamento.h"

#include <exception>

#include "checkout/estadotela.h"
#include "checkout/pagamento.h"
#include "checkout/tefinicializa.h"
#include "checkout/textoexcecao.h"
#include "platform/log.h"

namespace pdv {

void TTefDoPagamento::Liga(TPagamento& pagamento, TTefSitef& tef, TInicializaTef& inicializa, IEmissaoVenda& emissao) {
    pagamento_ = &pagamento;
    tef_ = &tef;
    inicializa_ = &inicializa;
    emissao_ = &emissao;
}

void TTefDoPagamento::Sincroniza() {
    // Copied after the loop returns, because a single call can advance a transaction and also end
    // it.
    pagamento_->DefineSitefAtivo(tef_->SitefAtivo());
    if (pagamento_->AoMudar)
        pagamento_->AoMudar();
}

void TTefDoPagamento::MenuGerencial(std::int32_t funcao) {
    try {
        tef_->MenuGerencial(funcao);
    } catch (const std::exception& e) {
        // A start that the library refuses is thrown by IniciaFuncaoSitef; here it becomes text
        // for the operator.
        pagamento_->Tela.lblPagtoMensagem = TextoParaOperador("MenuGerencial", &e);
        if (pagamento_->AoMudar)
            pagamento_->AoMudar();
    }
}

std::int32_t TTefDoPagamento::TransacoesPendentes(const DateTime& data) {
    try {
        return tef_->TransacoesPendentes(data);
    } catch (const std::exception& e) {
        GravaLog(std::string("TransacoesPendentes: ") + e.what());
        return -1;
    }
}

// For RECARGA the given texto is dropped: ReabreRecarga words the question from the stored top-up
// and asks nothing when it finds none.
void TTefDoPagamento::ExibeDialogo(const std::string& tipo, const std::string& texto) {
    if (tipo == "RECARGA")
        tef_->ReabreRecarga(estado_.Caixa.AberturaAtual.id_abertura);
    else
        tef_->ExibeDialogo(tipo, texto);
}

TResultadoSitef TTefDoPagamento::SitefPagamento(TSQLPagto& pagto, TSQLCupom& cupom) {
    // The limits are set before the start, since the library may reach its instalment question
    // while the start is still running.
    tef_->DefineParcelas(pagamento_->ParcelaMinima(), pagamento_->MaxParcelas());
    // An earlier MenuGerencial may have left the mode on, and FimDaTransacao would then end this
    // sale as a management function.
    tef_->SetModoGerencial(false);
    TResultadoSitef resultado = inicializa_->SitefPagamento(pagto, cupom);
    Sincroniza();
    return resultado;
}

bool TTefDoPagamento::FinalizaProcesso(int confirma, bool manual) {
    const bool r = tef_->FinalizaProcesso(confirma, manual);
    Sincroniza();
    return r;
}

void TTefDoPagamento::InterrompeSitef() {
    tef_->InterrompeSitef();
    Sincroniza();
}

void TTefDoPagamento::ContinuaFuncaoSitef(int continua) {
    tef_->ContinuaFuncaoSitef(continua);
    Sincroniza();
}

void TTefDoPagamento::SelecionaLinha(int indice) {
    // Rows count from 0 on the screen and from 1 in the loop: row 0 becomes 1, and -1 becomes 0,
    // which SelecionaForma ignores.
    tef_->SelecionaForma(indice + 1);
    Sincroniza();
}

void TTefDoPagamento::BotaoSitef(bool sim, const std::string& entrada) {
    tef_->BotaoSitef(sim, entrada);
    Sincroniza();
}

void TTefDoPagamento::IniciaPagamento(bool gerencial) { pagamento_->IniciaPagamento(gerencial); }

bool TTefDoPagamento::GravaPagamento(Money troco, bool atualiza) { return pagamento_->GravaPagamento(troco, atualiza); }

void TTefDoPagamento::AtualizaPagamentos() {
    // The payment is stored: the screen may go on to confirmation and issuing.
    pagamento_->DefineSitefAtivo(false);
    // The loop's own flag is still on during this call and is cleared after it returns, so
    // Sincroniza could not be used here.
    pagamento_->AtualizaPagamentos();
}

TSQLPagto& TTefDoPagamento::Pagamento() { return pagamento_->Pagto(); }

TSQLCupom& TTefDoPagamento::Cupom() { return estado_.Venda.Cupom; }

void TTefDoPagamento::FalhaSitef() { estado_.Pagamento.Falha_Sitef = true; }

void TTefDoPagamento::PreparaNovaVenda() { emissao_->PreparaNovaVenda(); }

void TTefDoPagamento::IniciaEsperaGaveta() {
    pagamento_->Tela.tmrGavetaTag = 0;
    pagamento_->Tela.tmrGavetaAtivo = true;
}

// What the TEF library says while its transaction runs belongs to that step.
void TTefDoPagamento::Mensagem(const std::string& texto) { pagamento_->MensagemEtapa(texto); }

void TTefDoPagamento::FimMensagens() { pagamento_->FimEtapa(); }

void TTefDoPagamento::SitefCliente(const std::string& texto) { pagamento_->Tela.lblSitefCliente = texto; }

void TTefDoPagamento::SitefOperador(const std::string& texto) { pagamento_->Tela.lblSitefOperador = texto; }

void TTefDoPagamento::SitefMenu(const std::string& texto) { pagamento_->Tela.lblSitefMenu = texto; }

void TTefDoPagamento::RotuloValor(const std::string& texto) { pagamento_->Tela.edtPagtoValorRotulo = texto; }

void TTefDoPagamento::TextoValor(const std::string& texto) { pagamento_->Tela.edtPagtoValor = texto; }

void TTefDoPagamento::Lista(const std::vector<std::string>& linhas, std::int32_t tag) {
    TListaTela& lista = pagamento_->Tela.lbxSitefMenu;
    lista.linhas = linhas;
    lista.tag = tag;
    lista.habilitada = !linhas.empty();
    // The first row is preselected, so ENTER alone answers with it; -1 goes with an empty list.
    lista.selecionada = linhas.empty() ? -1 : 0;
    pagamento_->Tela.foco = "lbxSitefMenu";
}

void TTefDoPagamento::LimpaLista() {
    TListaTela& lista = pagamento_->Tela.lbxSitefMenu;
    lista.Limpa();
    lista.habilitada = false;
}

void TTefDoPagamento::Dialogo(const TDialogoSitef& dialogo) {
    dialogo_ = dialogo;
    pagamento_->Tela.wizardVisivel = true;
    pagamento_->Tela.aba = TAbaPagamento::SiTef;
    pagamento_->Tela.panBotoesVisivel = false;
    if (pagamento_->AoMudar)
        pagamento_->AoMudar();
}

// Dialogo and Pergunta share the wizard, so this hides either; their stored contents stay.
void TTefDoPagamento::EscondeDialogo() { pagamento_->Tela.wizardVisivel = false; }

void TTefDoPagamento::Pergunta(const std::string& tipo, const std::string& texto) {
    tipoPergunta_ = tipo;
    textoPergunta_ = texto;
    pagamento_->Tela.wizardVisivel = true;
    pagamento_->Tela.aba = TAbaPagamento::Dialog;
    pagamento_->Tela.panBotoesVisivel = false;
    if (pagamento_->AoMudar)
        pagamento_->AoMudar();
}

}  // namespace pdv
