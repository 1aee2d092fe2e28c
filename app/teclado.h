#pragma once
// The function keys of the till, without Qt: the key map built from the
// back office's layout (ten functions, each on the key the store chose),
// the help line, the dispatch of a pressed key by page and the actions of
// the back key (VOLTA), of help (F1) and of the settings toggle (F12).
// Key codes are the layout's virtual key codes; teclasvirtuais.h turns a Qt
// key into one.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/retag_layout.h"

namespace pdv {

// The ten mapped functions.
enum class TFuncaoTecla { VOLTA, DELE, CANC, PESQ, LISTA, TOTAL, IDENT, MENU, DESC, PDIDO };
constexpr int kFuncoesTecla = 10;

// The tabs of the payment screen's wizard, as the back key tells them apart.
enum class TAbaWizard { Cheque, Sitef, POS, Pix, Outra };

// The back key on the payment page as the payment screen's behaviour takes
// it: Regras when there is none (the rules run through the hooks below),
// Tratada when it took the key, Volta when the sale page comes back.
enum class TEscPagamento { Regras, Tratada, Volta };

// What the key map and the dispatch reach of the window and its screens.
class IAcoesTeclado {
public:
    virtual ~IAcoesTeclado() = default;
    virtual void GravaLog(const std::string& linha) = 0;
    virtual void ProcessaEventos() {}
    virtual void Cursor(bool /*ocupado*/) {}
    virtual int Pagina() const = 0;
    virtual void MostraPagina(int pagina) = 0;

    // ---- Key map ----
    // The shortcut of a sale-menu item ("mnuCancCupom" ...) from a caption ("F5").
    virtual void DefineAtalhoMenu(const std::string& item, const std::string& rotulo) = 0;
    virtual void DefineRotuloDesconto(const std::string& texto) = 0;  // lblDescAtalho
    virtual void AdicionaLogConfig(const std::string& texto) = 0;  // the settings screen's log box

    // ---- Sale page ----
    virtual void ClicaMenu(const std::string& item) = 0;  // "mnuPesquisar" ...
    virtual void VaiParaPagamento() = 0;
    virtual void AbreMenuVenda() = 0;
    virtual void MensagemErroVenda(const std::string& texto) = 0;
    // A note in red that lasts until the next step of the sale page starts
    // (or the next entry): what ESC just ended.
    virtual void MensagemEtapaVenda(const std::string& texto) { MensagemErroVenda(texto); }
    virtual bool PainelAutorizacaoVisivel() = 0;
    virtual void CancelaAutorizacao() = 0;  // btnAuthCancel
    virtual bool PainelEditItemVisivel() = 0;
    virtual bool ListaItensHabilitada() = 0;  // stgLista enabled: list mode
    virtual void AlternarListaItens(bool ligar) = 0;
    virtual void MostraNumeroCupom() = 0;
    virtual int ModoEntrada() = 0;  // edtVendaDigitado.Tag
    virtual void DefineModoEntrada(int modo) = 0;
    virtual void LimpaEntrada() = 0;
    virtual void FocaEntrada() = 0;  // when it can take the focus
    virtual void HabilitaEntrada() = 0;
    virtual void FocaUsuarioLogin() = 0;

    // ---- Search and customer pages ----
    virtual bool PesquisaNavegando() = 0;  // the hit grid in row-selection mode
    virtual void SaiDaNavegacaoPesquisa() = 0;
    virtual void AlternaCampoBusca() = 0;

    // ---- Payment page ----
    virtual void LogEmissao(const std::string& texto) = 0;  // memEmissaoCupom
    virtual bool WizardVisivel() = 0;  // panChequeSitef
    virtual int AbaWizardIndice() = 0;
    virtual TAbaWizard AbaWizard() = 0;
    virtual void EscondeWizard() = 0;
    virtual void IniciaPagamento(bool modo) = 0;
    virtual void InterrompeSitef() = 0;
    // Stops the PIX polling and clears the charge; answers the charge's id after.
    virtual std::int64_t CancelaPix() = 0;
    virtual bool ValorPagtoHabilitado() = 0;  // edtPagtoValor enabled
    virtual void PreencheValorFalta() = 0;  // "%.2f" of ValorFalta, display format, focused
    virtual bool SitefAtivo() = 0;
    // "TEF em processamento" / "Interromper esse pagamento?": true on "Interromper".
    virtual bool PerguntaInterromperTef() = 0;
    virtual void ContinuaFuncaoSitef(int interromper) = 0;
    virtual bool AguardandoGaveta() = 0;  // tmrGaveta running
    virtual TEscPagamento EscPagamento() { return TEscPagamento::Regras; }

    virtual bool EmitindoNota() = 0;  // the issuing busy flag
    // Opens an address in the desktop's browser.
    virtual void AbreEndereco(const std::string& url) = 0;
    // Shows the help of the page in the window (the keys and how to type).
    virtual void MostraTextoAjuda(const std::string& texto) = 0;
};

class TTeclado {
public:
    static constexpr std::uint16_t kF1 = 112, kF11 = 122, kF12 = 123;
    static const char* const kNomesFuncoes[kFuncoesTecla];

    explicit TTeclado(IAcoesTeclado& acoes) : acoes_(acoes) {}

    // Builds the map from the layout's key list (a function it does not
    // know is logged and skipped) and leaves the help line in TextoAjuda.
    void ConfiguraTeclado(const TRetagLayout& layout);
    std::uint16_t Codigo(TFuncaoTecla f) const { return codigos_[static_cast<int>(f)]; }

    // The shortcut handler: true when a rule took the key.
    bool FormShortCut(std::uint16_t tecla);
    // The key is one the shortcut handler's rules look at (a key of the
    // map, F1, F11 or F12).
    bool EhAtalho(std::uint16_t tecla) const;

    void ProcessaTeclaESC();
    void AlternaPaginaConfig();
    // F1: the layout's help page of that screen when it has a web one,
    // else the help text of the page in the window.
    void MostraAjuda(int pagina);
    // The help text of a page: its keys and how values are typed.
    std::string TextoAjudaPagina(int pagina) const;

    // Only web addresses are opened from the help list.
    static bool EnderecoWeb(const std::string& url);

    std::string TextoAjuda;
    std::vector<TRetagAjuda> Ajudas;  // the layout's help addresses
    int TagNotebook = 0;  // the page to return to from the settings page

private:
    bool Eh(std::uint16_t tecla, TFuncaoTecla f) const { return tecla != 0 && Codigo(f) == tecla; }
    void VoltaParaVenda();

    IAcoesTeclado& acoes_;
    std::array<std::uint16_t, kFuncoesTecla> codigos_{};
    std::vector<std::string> teclasVenda_;  // "F2: Itens" ... of the layout's key list
    std::vector<std::string> formasPagamento_;  // "1: DINHEIRO" ... of the layout's methods
};

}  // namespace pdv
