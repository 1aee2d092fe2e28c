#pragma once
// The TEF client plugged into the payment screen: the screen's card calls
// (ITefPagamento) reach the TEF loop, and the loop's steps and displays reach
// the screen's behaviour and its screen state.
#include <cstdint>
#include <string>
#include <vector>

#include "checkout/ipagamento.h"
#include "checkout/tefsitef.h"

namespace pdv {

class TInicializaTef;
class TPagamento;
struct TEstadoTelas;

class TTefDoPagamento : public ITefPagamento, public IPagamentoTef, public ITefTela {
public:
    explicit TTefDoPagamento(TEstadoTelas& estado) : estado_(estado) {}

    // The payment screen, the TEF loop and the set-up that starts its
    // functions; all must outlive this object. emissao resets the sale
    // screen after an undone top-up.
    void Liga(TPagamento& pagamento, TTefSitef& tef, TInicializaTef& inicializa, IEmissaoVenda& emissao);

    // The screen's card calls.
    TResultadoSitef SitefPagamento(TSQLPagto& pagto, TSQLCupom& cupom) override;
    bool FinalizaProcesso(int confirma, bool manual) override;
    void InterrompeSitef() override;
    void ContinuaFuncaoSitef(int continua) override;
    // ENTER on the list while the loop shows its menu or instalments there
    // (indice counted from 0), and the buttons of the TEF wizard.
    void SelecionaLinha(int indice);
    void RespostaMenu(int indice) override { SelecionaLinha(indice); }
    void BotaoSitef(bool sim, const std::string& entrada);

    // The sale menu's TEF functions. A function that fails shows its text on
    // the payment screen's message line; pending transactions are below 0
    // when the library cannot tell them.
    void MenuGerencial(std::int32_t funcao);
    std::int32_t TransacoesPendentes(const DateTime& data);
    // The menu's question: "RECARGA" reopens the opening's unfinished top-up,
    // any other is the TEF loop's.
    void ExibeDialogo(const std::string& tipo, const std::string& texto);

    // The loop's steps on the payment screen.
    void IniciaPagamento(bool gerencial) override;
    bool GravaPagamento(Money troco, bool atualiza) override;
    void AtualizaPagamentos() override;
    TSQLPagto& Pagamento() override;
    TSQLCupom& Cupom() override;
    void FalhaSitef() override;
    void PreparaNovaVenda() override;
    void IniciaEsperaGaveta() override;

    // What the loop shows: on the screen state, the wizard and the question
    // kept here for the frame to paint.
    void Mensagem(const std::string& texto) override;
    void FimMensagens() override;
    void SitefCliente(const std::string& texto) override;
    void SitefOperador(const std::string& texto) override;
    void SitefMenu(const std::string& texto) override;
    void RotuloValor(const std::string& texto) override;
    void TextoValor(const std::string& texto) override;
    void Lista(const std::vector<std::string>& linhas, std::int32_t tag) override;
    void LimpaLista() override;
    void Dialogo(const TDialogoSitef& dialogo) override;
    void EscondeDialogo() override;
    void Pergunta(const std::string& tipo, const std::string& texto) override;
    void AdicionaLog(const std::string& texto) override { log_.push_back(texto); }

    const TDialogoSitef& DialogoAtual() const { return dialogo_; }
    const std::string& TipoPergunta() const { return tipoPergunta_; }
    const std::string& TextoPergunta() const { return textoPergunta_; }
    const std::vector<std::string>& LinhasLog() const { return log_; }

private:
    void Sincroniza();

    TEstadoTelas& estado_;
    TPagamento* pagamento_ = nullptr;
    TTefSitef* tef_ = nullptr;
    TInicializaTef* inicializa_ = nullptr;
    IEmissaoVenda* emissao_ = nullptr;
    TDialogoSitef dialogo_;
    std::string tipoPergunta_, textoPergunta_;
    std::vector<std::string> log_;
};

}  // namespace pdv
