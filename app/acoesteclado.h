#pragma once
// The function keys' actions as the main window gives them: the page
// changes, the logs and the browser are the window's; the screens' actions
// are hooks their owners set (a hook not set does nothing and a question
// not set answers false), so the map and the dispatch work before every
// screen is in place.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/teclado.h"

namespace pdv {

class INavegacaoTelas;

class TAcoesTecladoJanela : public IAcoesTeclado {
public:
    explicit TAcoesTecladoJanela(INavegacaoTelas& janela) : janela_(janela) {}

    // Actions by name ("ClicaMenu:mnuPesquisar", "VaiParaPagamento" ...) and
    // questions by name ("PainelAutorizacaoVisivel" ...).
    std::map<std::string, std::function<void()>> Acoes;
    std::map<std::string, std::function<bool()>> Perguntas;
    std::function<int()> ModoEntradaAtual;
    std::function<void(int modo)> ModoEntradaNovo;
    std::function<void(const std::string&)> LogConfig;  // the settings screen's log box
    std::function<void(const std::string&)> Mensagem;  // the sale screen's message line
    std::function<void(const std::string&)> MensagemEtapa;  // the same, a step's text
    std::function<void(const std::string&)> LogEmissao_;  // the payment screen's issuing log box
    std::function<std::int64_t()> LimpaPix;
    std::function<int()> IndiceAbaWizard;
    std::function<TAbaWizard()> Aba;
    std::function<void(const std::string& url)> Navegador;  // the desktop's browser
    std::function<void(const std::string& texto)> JanelaAjuda;  // the help shown in the window
    // ESC on the payment page as the payment behaviour takes it: true when
    // taken there, false to go back to the sale page. Unset: the rules run.
    std::function<bool()> TeclaEscPagamento;
    // The shortcuts the map gave the sale menu's items, and the discount key's caption.
    std::map<std::string, std::string> Atalhos;
    std::string RotuloDesconto;

    void GravaLog(const std::string& linha) override;
    void ProcessaEventos() override;
    void Cursor(bool ocupado) override;
    int Pagina() const override;
    void MostraPagina(int pagina) override;
    void DefineAtalhoMenu(const std::string& item, const std::string& rotulo) override { Atalhos[item] = rotulo; }
    void DefineRotuloDesconto(const std::string& texto) override { RotuloDesconto = texto; }
    void AdicionaLogConfig(const std::string& texto) override;
    void ClicaMenu(const std::string& item) override { Faz("ClicaMenu:" + item); }
    void VaiParaPagamento() override { Faz("VaiParaPagamento"); }
    void AbreMenuVenda() override { Faz("AbreMenuVenda"); }
    void MensagemErroVenda(const std::string& texto) override;
    void MensagemEtapaVenda(const std::string& texto) override;
    bool PainelAutorizacaoVisivel() override { return Pergunta("PainelAutorizacaoVisivel"); }
    void CancelaAutorizacao() override { Faz("CancelaAutorizacao"); }
    bool PainelEditItemVisivel() override { return Pergunta("PainelEditItemVisivel"); }
    bool ListaItensHabilitada() override { return Pergunta("ListaItensHabilitada"); }
    void AlternarListaItens(bool ligar) override { Faz(ligar ? "AlternarListaItens:1" : "AlternarListaItens:0"); }
    void MostraNumeroCupom() override { Faz("MostraNumeroCupom"); }
    int ModoEntrada() override { return ModoEntradaAtual ? ModoEntradaAtual() : 0; }
    void DefineModoEntrada(int modo) override;
    void LimpaEntrada() override { Faz("LimpaEntrada"); }
    void FocaEntrada() override { Faz("FocaEntrada"); }
    void HabilitaEntrada() override { Faz("HabilitaEntrada"); }
    void FocaUsuarioLogin() override { Faz("FocaUsuarioLogin"); }
    bool PesquisaNavegando() override { return Pergunta("PesquisaNavegando"); }
    void SaiDaNavegacaoPesquisa() override { Faz("SaiDaNavegacaoPesquisa"); }
    void AlternaCampoBusca() override { Faz("AlternaCampoBusca"); }
    void LogEmissao(const std::string& texto) override;
    bool WizardVisivel() override { return Pergunta("WizardVisivel"); }
    int AbaWizardIndice() override { return IndiceAbaWizard ? IndiceAbaWizard() : 0; }
    TAbaWizard AbaWizard() override { return Aba ? Aba() : TAbaWizard::Outra; }
    void EscondeWizard() override { Faz("EscondeWizard"); }
    void IniciaPagamento(bool modo) override { Faz(modo ? "IniciaPagamento:1" : "IniciaPagamento:0"); }
    void InterrompeSitef() override { Faz("InterrompeSitef"); }
    std::int64_t CancelaPix() override { return LimpaPix ? LimpaPix() : 0; }
    bool ValorPagtoHabilitado() override { return Pergunta("ValorPagtoHabilitado"); }
    void PreencheValorFalta() override { Faz("PreencheValorFalta"); }
    bool SitefAtivo() override { return Pergunta("SitefAtivo"); }
    bool PerguntaInterromperTef() override { return Pergunta("PerguntaInterromperTef"); }
    void ContinuaFuncaoSitef(int interromper) override { Faz("ContinuaFuncaoSitef:" + std::to_string(interromper)); }
    bool AguardandoGaveta() override { return Pergunta("AguardandoGaveta"); }
    bool EmitindoNota() override { return Pergunta("EmitindoNota"); }
    TEscPagamento EscPagamento() override {
        if (!TeclaEscPagamento)
            return TEscPagamento::Regras;
        return TeclaEscPagamento() ? TEscPagamento::Tratada : TEscPagamento::Volta;
    }
    void AbreEndereco(const std::string& url) override;
    void MostraTextoAjuda(const std::string& texto) override {
        if (JanelaAjuda)
            JanelaAjuda(texto);
    }

private:
    void Faz(const std::string& acao);
    bool Pergunta(const std::string& nome);

    INavegacaoTelas& janela_;
};

}  // namespace pdv
