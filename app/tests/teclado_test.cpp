// The function keys: the key map from a layout, the thirteen rules of the
// dispatch in their order, the back key on every page and in the TEF
// question, help and the settings toggle; and the table between the
// layout's virtual key codes and Qt keys.
#include "app/teclado.h"

#include <gtest/gtest.h>

#include <map>

#include "app/teclasvirtuais.h"
#include "platform/jsonstream.h"

namespace pdv {
namespace {

// F-keys of the fixture layout: every function on its own key.
constexpr std::uint16_t kEsc = 27, kF2 = 113, kF3 = 114, kF4 = 115, kF5 = 116, kF6 = 117, kF7 = 118, kF8 = 119,
                        kF9 = 120, kF10 = 121, kDel = 46;

// The order of the entries matters. VOLTA must stay first, because a test changes it through
// Items(0), and the F10 entry of PDIDO must come before the F9 one, so that the later one replaces
// it. XPTO is a function the key map does not know. In the help list, pages 0 and 2 have no
// address, pages 3 and 4 have schemes that must not be opened, and page 5 has its scheme in
// capitals.
constexpr const char* kLayout = R"J({"teclado":[
 {"id_teclado_fk":1,"id_funcao_fk":"VOLTA","tecla_rotulo":"ESC","desc_funcao":"Voltar","tecla_mapeada":27,"exibir_ajuda":true},
 {"id_teclado_fk":1,"id_funcao_fk":"DELE","tecla_rotulo":"DEL","desc_funcao":"Excluir","tecla_mapeada":46,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"CANC","tecla_rotulo":"F2","desc_funcao":"Cancelar","tecla_mapeada":113,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"PESQ","tecla_rotulo":"F3","desc_funcao":"Pesquisar","tecla_mapeada":114,"exibir_ajuda":true},
 {"id_teclado_fk":1,"id_funcao_fk":"XPTO","tecla_rotulo":"F11","desc_funcao":"Desconhecida","tecla_mapeada":122,"exibir_ajuda":true},
 {"id_teclado_fk":1,"id_funcao_fk":"LISTA","tecla_rotulo":"F4","desc_funcao":"Lista","tecla_mapeada":115,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"TOTAL","tecla_rotulo":"F5","desc_funcao":"Total","tecla_mapeada":116,"exibir_ajuda":true},
 {"id_teclado_fk":1,"id_funcao_fk":"IDENT","tecla_rotulo":"F6","desc_funcao":"Cliente","tecla_mapeada":117,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"MENU","tecla_rotulo":"F7","desc_funcao":"Menu","tecla_mapeada":118,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"DESC","tecla_rotulo":"F8","desc_funcao":"Desconto","tecla_mapeada":119,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"PDIDO","tecla_rotulo":"F10","desc_funcao":"Pedido","tecla_mapeada":121,"exibir_ajuda":false},
 {"id_teclado_fk":1,"id_funcao_fk":"PDIDO","tecla_rotulo":"F9","desc_funcao":"Pedido","tecla_mapeada":120,"exibir_ajuda":true}],
 "ajuda":[{"num_tela":1,"url_ajuda":"https://ajuda.loja.test/venda"},
          {"num_tela":3,"url_ajuda":"file:///etc/passwd"},
          {"num_tela":4,"url_ajuda":"javascript:alert(1)"},
          {"num_tela":5,"url_ajuda":"HTTP://ajuda.loja.test/cadastro"}]})J";

// The window and its screens, as recorded calls and switchable state.
class AcoesFalsas : public IAcoesTeclado {
public:
    void GravaLog(const std::string& linha) override { log.push_back(linha); }
    int Pagina() const override { return pagina; }
    // Changes the page as well as recording the call, so code that asks Pagina() afterwards sees
    // the move. DefineModoEntrada does the same for the entry mode.
    void MostraPagina(int p) override {
        pagina = p;
        Faz("pagina " + std::to_string(p));
    }
    // Labels go to their own map and not to acoes, so configuring the keyboard leaves no trace
    // among the actions a key causes.
    void DefineAtalhoMenu(const std::string& item, const std::string& rotulo) override { atalhos[item] = rotulo; }
    void DefineRotuloDesconto(const std::string& texto) override { rotuloDesconto = texto; }
    void AdicionaLogConfig(const std::string& texto) override { logConfig.push_back(texto); }
    void ClicaMenu(const std::string& item) override { Faz(item); }
    void VaiParaPagamento() override { Faz("VaiParaPagamento"); }
    void AbreMenuVenda() override { Faz("AbreMenuVenda"); }
    void MensagemErroVenda(const std::string& texto) override { Faz("MensagemErro " + texto); }
    bool PainelAutorizacaoVisivel() override { return autorizacao; }
    void CancelaAutorizacao() override { Faz("btnAuthCancel"); }
    bool PainelEditItemVisivel() override { return editItem; }
    bool ListaItensHabilitada() override { return lista; }
    void AlternarListaItens(bool ligar) override { Faz(std::string("AlternarListaItens ") + (ligar ? "1" : "0")); }
    void MostraNumeroCupom() override { Faz("MostraNumeroCupom"); }
    int ModoEntrada() override { return modo; }
    void DefineModoEntrada(int m) override {
        modo = m;
        Faz("DefineModoEntrada " + std::to_string(m));
    }
    void LimpaEntrada() override { Faz("LimpaEntrada"); }
    void FocaEntrada() override { Faz("FocaEntrada"); }
    void HabilitaEntrada() override { Faz("HabilitaEntrada"); }
    void FocaUsuarioLogin() override { Faz("FocaUsuarioLogin"); }
    bool PesquisaNavegando() override { return navegando; }
    void SaiDaNavegacaoPesquisa() override { Faz("SaiDaNavegacaoPesquisa"); }
    void AlternaCampoBusca() override { Faz("AlternaCampoBusca"); }
    void LogEmissao(const std::string& texto) override { Faz("memEmissaoCupom " + texto); }
    bool WizardVisivel() override { return wizard; }
    int AbaWizardIndice() override { return static_cast<int>(aba); }
    TAbaWizard AbaWizard() override { return aba; }
    void EscondeWizard() override { Faz("EscondeWizard"); }
    void IniciaPagamento(bool m) override { Faz(std::string("IniciaPagamento ") + (m ? "1" : "0")); }
    void InterrompeSitef() override { Faz("InterrompeSitef"); }
    // Only records the call and returns 0. The Pix case of the payment page test shows that the
    // back key goes on to the next rule after it.
    std::int64_t CancelaPix() override {
        Faz("CancelaPix");
        return 0;
    }
    bool ValorPagtoHabilitado() override { return valorHabilitado; }
    void PreencheValorFalta() override { Faz("PreencheValorFalta"); }
    bool SitefAtivo() override { return sitef; }
    // The answer comes from interromper: false stands for "Continuar", which leaves the
    // transaction running, and true for interrupting it.
    bool PerguntaInterromperTef() override {
        Faz("Pergunta TEF");
        return interromper;
    }
    void ContinuaFuncaoSitef(int i) override { Faz("ContinuaFuncaoSitef " + std::to_string(i)); }
    bool AguardandoGaveta() override { return gaveta; }
    bool EmitindoNota() override { return emitindo; }
    void AbreEndereco(const std::string& url) override { Faz("abre " + url); }
    void MostraTextoAjuda(const std::string& texto) override {
        Faz("ajuda");
        textoAjuda = texto;
    }

    // Keeps the actions in call order. The tests compare the whole list, so an extra, missing or
    // swapped call fails them.
    void Faz(const std::string& acao) { acoes.push_back(acao); }

    int pagina = 1;
    // Everything starts idle. Tests switch these on one after another and mostly leave them on, so
    // a later check often runs with several set; that is how the precedence between states is
    // tested.
    bool autorizacao = false, editItem = false, lista = false, navegando = false, wizard = false,
         valorHabilitado = false, sitef = false, interromper = false, gaveta = false, emitindo = false;
    int modo = 0;
    TAbaWizard aba = TAbaWizard::Outra;
    std::vector<std::string> acoes, log, logConfig;
    std::map<std::string, std::string> atalhos;
    std::string rotuloDesconto;
    std::string textoAjuda;
};

class Teclado : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DecodeJson(kLayout, layout).ok());
        teclado.ConfiguraTeclado(layout);
    }
    // Presses one key on a page and returns only what that key caused. tratada is the expected
    // answer of FormShortCut, so a key that is taken but does nothing (true, empty list) differs
    // from one left to others (false, empty list). Only the page and the actions are reset; flags,
    // entry mode, log and remembered page carry over from earlier presses.
    std::vector<std::string> Tecla(int pagina, std::uint16_t tecla, bool tratada = true) {
        a.pagina = pagina;
        a.acoes.clear();
        EXPECT_EQ(teclado.FormShortCut(tecla), tratada) << "page " << pagina << " key " << tecla;
        return a.acoes;
    }
    using V = std::vector<std::string>;

    TRetagLayout layout;
    AcoesFalsas a;
    // Declared after a, which it refers to, so that it is built after it and destroyed before it.
    TTeclado teclado{a};
};

TEST_F(Teclado, MapaAtalhosELinhaDeAjuda) {
    // XPTO asks to be shown on this line too, but is left out because it has no known function. F1
    // comes first without being in the layout.
    EXPECT_EQ(teclado.TextoAjuda, "F1: Ajuda     ESC: Voltar     F3: Pesquisar     F5: Total     F9: Pedido");
    EXPECT_EQ(a.logConfig, V{"Função XPTO não está mapeada!"});
    // The comparison covers the whole map, so it also proves that the other functions, such as
    // TOTAL and MENU, label no menu item here.
    EXPECT_EQ(a.atalhos, (std::map<std::string, std::string>{{"mnuAbrirPedido", "F9"},
                                                             {"mnuCancCupom", "F2"},
                                                             {"mnuDescontoSubtotal", "F8"},
                                                             {"mnuIdentCupom", "F6"},
                                                             {"mnuListaItens", "F4"},
                                                             {"mnuPesquisar", "F3"}}));
    EXPECT_EQ(a.rotuloDesconto, "(F8)");
    EXPECT_EQ(teclado.Codigo(TFuncaoTecla::PDIDO), 120);  // the later item wins
    EXPECT_EQ(teclado.Codigo(TFuncaoTecla::DELE), kDel);

    TRetagLayout vazio;
    AcoesFalsas b;
    // A second keyboard with its own recorder, so that configuring an empty layout does not mix
    // with what the fixture recorded.
    TTeclado outro{b};
    outro.ConfiguraTeclado(vazio);
    EXPECT_EQ(outro.TextoAjuda, "F1: Ajuda");
    b.pagina = 1;
    EXPECT_FALSE(outro.FormShortCut(kEsc));  // nothing mapped: a key code 0 never matches
    EXPECT_FALSE(outro.FormShortCut(0));
}

TEST_F(Teclado, AsTrezeRegrasEmOrdem) {
    // Rules 2 to 9: the sale page only.
    EXPECT_EQ(Tecla(1, kF3), V{"mnuPesquisar"});
    EXPECT_EQ(Tecla(1, kF4), V{"mnuListaItens"});
    EXPECT_EQ(Tecla(1, kF6), V{"mnuIdentCupom"});
    EXPECT_EQ(Tecla(1, kF8), V{"mnuDescontoSubtotal"});
    EXPECT_EQ(Tecla(1, kF5), V{"VaiParaPagamento"});
    EXPECT_EQ(Tecla(1, kF9), V{"mnuAbrirPedido"});
    EXPECT_EQ(Tecla(1, kF10, false), V{});  // overwritten by the later PDIDO item
    EXPECT_EQ(Tecla(1, kF2), V{"mnuCancCupom"});
    EXPECT_EQ(Tecla(1, kF7), V{"AbreMenuVenda"});
    // F6 is missing from the keys on purpose: page 5 takes it, under rule 11 below.
    for (int pagina : {0, 2, 3, 4, 5})
        for (std::uint16_t tecla : {kF2, kF3, kF4, kF5, kF7, kF8, kF9})
            EXPECT_EQ(Tecla(pagina, tecla, false), V{}) << pagina << " " << tecla;
    EXPECT_EQ(Tecla(1, kDel, false), V{});  // DELE belongs to the item list itself
    // Rule 10: F11 on the payment page, taken even with the amount field disabled.
    EXPECT_EQ(Tecla(3, TTeclado::kF11), V{});
    a.valorHabilitado = true;
    EXPECT_EQ(Tecla(3, TTeclado::kF11), V{"PreencheValorFalta"});
    EXPECT_EQ(Tecla(1, TTeclado::kF11, false), V{});
    // Rule 11: the identify key on the customer page.
    EXPECT_EQ(Tecla(5, kF6), V{"AlternaCampoBusca"});
    // Rules 12 and 13 on any page.
    EXPECT_EQ(Tecla(1, TTeclado::kF1), V{"abre https://ajuda.loja.test/venda"});
    // A page without a web help page: its help in the window.
    EXPECT_EQ(Tecla(2, TTeclado::kF1), V{"ajuda"});
    // The text is still the one from the F1 press, since Tecla clears only the list of actions.
    EXPECT_NE(a.textoAjuda.find("ESC ou F12 volta"), std::string::npos) << a.textoAjuda;
    EXPECT_EQ(Tecla(4, TTeclado::kF12), V{"pagina 2"});
}

TEST_F(Teclado, VoltaVemAntesDeTudoEmQualquerPagina) {
    // A layout that puts VOLTA on F3 too: the back key wins over the search.
    TRetagLayout l;
    ASSERT_TRUE(DecodeJson(kLayout, l).ok());
    // Moves VOLTA from ESC to F3 while PESQ stays on F3, so that two functions claim one key and
    // only the order of the rules can decide.
    l.teclado.Items(0).tecla_mapeada = kF3;
    teclado.ConfiguraTeclado(l);
    a.modo = 0;
    EXPECT_EQ(Tecla(1, kF3), (V{"MostraNumeroCupom", "LimpaEntrada", "FocaEntrada"}));
    EXPECT_EQ(Tecla(0, kF3), V{});
    // On the settings page the back key leaves it (for the login page here).
    EXPECT_EQ(Tecla(2, kF3), (V{"pagina 0", "FocaUsuarioLogin"}));
    // The log names ESC although F3 was pressed: the line follows the function, not the physical
    // key. front() is the first press of this test, since the log is never cleared.
    EXPECT_EQ(a.log.front(), "Processando tecla ESC");
}

TEST_F(Teclado, EscNaPaginaDeVenda) {
    // From here each step adds a state to the ones before, so the expected result shows which one
    // wins. From strongest to weakest: issuing, authorisation panel, item edit panel, item list,
    // entry mode.
    EXPECT_EQ(Tecla(1, kEsc), (V{"MostraNumeroCupom", "LimpaEntrada", "FocaEntrada"}));
    a.modo = 4;  // order-number mode back to product codes
    EXPECT_EQ(Tecla(1, kEsc), (V{"MostraNumeroCupom", "DefineModoEntrada 0", "FocaEntrada"}));
    a.lista = true;
    // With the list active, ESC only leaves the list; the entry mode is not looked at.
    EXPECT_EQ(Tecla(1, kEsc), V{"AlternarListaItens 0"});
    a.editItem = true;
    // Closing the item edit goes one level back, to the list, hence 1 here and 0 above.
    EXPECT_EQ(Tecla(1, kEsc), V{"AlternarListaItens 1"});
    a.autorizacao = true;
    EXPECT_EQ(Tecla(1, kEsc), (V{"btnAuthCancel", "MensagemErro Pressionou ESC"}));
    a.emitindo = true;  // during an issuing nothing changes
    EXPECT_EQ(Tecla(1, kEsc), V{"MensagemErro Emitindo Nota..."});
    EXPECT_EQ(Tecla(3, kEsc), V{"memEmissaoCupom Emitindo Nota..."});
    // While a note is being issued the key is still taken on the search page, but does nothing: no
    // "pagina 1", so the user cannot leave. Only the sale and payment pages show a message.
    EXPECT_EQ(Tecla(4, kEsc), V{});
}

TEST_F(Teclado, EscNasPaginasDePesquisaCadastroLoginEConfig) {
    // The order matters: the entry is enabled before it gets the focus, because a disabled Qt
    // widget does not accept it.
    const V voltaVenda{"pagina 1", "HabilitaEntrada", "FocaEntrada"};
    EXPECT_EQ(Tecla(5, kEsc), voltaVenda);
    EXPECT_EQ(Tecla(4, kEsc), voltaVenda);
    // While the user moves through the results, the first ESC only ends that and the page stays;
    // it takes another one to return to the sale.
    a.navegando = true;
    EXPECT_EQ(Tecla(4, kEsc), V{"SaiDaNavegacaoPesquisa"});
    EXPECT_EQ(Tecla(0, kEsc), V{});
    // ESC leaves the settings page for the page it came from.
    EXPECT_EQ(Tecla(1, TTeclado::kF12), V{"pagina 2"});
    // The page to return to was remembered by the F12 press just above. Unlike the return from
    // search, this one does not enable the entry, only focuses it.
    EXPECT_EQ(Tecla(2, kEsc), (V{"pagina 1", "FocaEntrada"}));
}

TEST_F(Teclado, AjudaDaPaginaNaJanela) {
    // The sale page's keys of the layout (shown or not on the help line) and
    // the payment page's method keys, with the one way money is typed.
    const struct {
        int pagina;
        // Fragments that must appear somewhere in the text, so the wording around them can change
        // without breaking the test.
        std::vector<std::string> trechos;
    } casos[] = {
        {1, {"ESC: Voltar", "F3: Pesquisar", "código*quantidade", "os dois últimos são os centavos", "F12"}},
        {3, {"tecle o número da forma", "F11", "os dois últimos são os centavos"}},
        {4, {"acentos não importam"}},
        {0, {"Login"}},
    };
    for (const auto& c : casos) {
        // Asked for directly and not through F1, because F1 on page 1 opens the web address and
        // never shows this text.
        const std::string texto = teclado.TextoAjudaPagina(c.pagina);
        for (const std::string& t : c.trechos)
            EXPECT_NE(texto.find(t), std::string::npos) << c.pagina << ": " << t << "\n" << texto;
    }
}

TEST_F(Teclado, EscNaPaginaDePagamentoENoDialogoTef) {
    const V voltaVenda{"pagina 1", "HabilitaEntrada", "FocaEntrada"};
    EXPECT_EQ(Tecla(3, kEsc), voltaVenda);
    a.gaveta = true;
    // While the drawer is awaited the key is taken without any action, and the log line checked
    // next is the only sign of it.
    EXPECT_EQ(Tecla(3, kEsc), V{});
    EXPECT_EQ(a.log.back(), "  => Aguardando gaveta (ou temporizador)");
    // A TEF transaction under way: the question first; "Continuar" leaves it running.
    a.sitef = true;
    EXPECT_EQ(Tecla(3, kEsc), V{"Pergunta TEF"});
    EXPECT_EQ(a.log.back(), "  => Exit (ESC)");
    a.interromper = true;
    // gaveta is still true here, so the question about the transaction comes before the wait for
    // the drawer.
    EXPECT_EQ(Tecla(3, kEsc), (V{"Pergunta TEF", "ContinuaFuncaoSitef 1"}));
    // With the amount field enabled, ESC restarts the payment choice without asking, even though
    // sitef is still true.
    a.valorHabilitado = true;
    EXPECT_EQ(Tecla(3, kEsc), V{"IniciaPagamento 0"});
    // The wizard's tabs.
    a.wizard = true;
    const struct {
        TAbaWizard aba;
        // Expected actions per tab, with the amount field still enabled. Cheque and POS hide the
        // wizard and restart by themselves, and Sitef only interrupts and stops there. Pix and
        // Outra go on to the amount field's rule, which adds "IniciaPagamento 0"; for Outra that
        // is the only action.
        V acoes;
    } abas[] = {
        {TAbaWizard::Cheque, {"EscondeWizard", "IniciaPagamento 0"}},
        {TAbaWizard::Sitef, {"InterrompeSitef"}},
        {TAbaWizard::POS, {"EscondeWizard", "IniciaPagamento 0"}},
        {TAbaWizard::Pix, {"CancelaPix", "IniciaPagamento 0"}},  // then the amount field's rule
        {TAbaWizard::Outra, {"IniciaPagamento 0"}},
    };
    for (const auto& c : abas) {
        a.aba = c.aba;
        EXPECT_EQ(Tecla(3, kEsc), c.acoes) << static_cast<int>(c.aba);
    }
}

TEST_F(Teclado, F12AlternaAConfiguracaoEVolta) {
    EXPECT_EQ(Tecla(1, TTeclado::kF12), V{"pagina 2"});
    // The second press returns to the page the first one left, page 1. Tecla sets page 2 by hand,
    // but the remembered page lives in teclado and survives that.
    EXPECT_EQ(Tecla(2, TTeclado::kF12), (V{"pagina 1", "FocaEntrada"}));
    // On the settings page before any toggle (tag 0): the login page.
    TTeclado novo{a};
    // The toggle is called directly, without Tecla, so the page and the action list have to be
    // prepared here.
    a.pagina = 2;
    a.acoes.clear();
    novo.AlternaPaginaConfig();
    EXPECT_EQ(a.acoes, (V{"pagina 0", "FocaUsuarioLogin"}));
}

TEST_F(Teclado, AjudaAbreSoEnderecosWeb) {
    // These presses count as handled, yet nothing opens. The refused address is not replaced by
    // the help in the window either, which is what a page without any address gets.
    EXPECT_EQ(Tecla(3, TTeclado::kF1), V{});  // file:
    EXPECT_EQ(Tecla(4, TTeclado::kF1), V{});  // javascript:
    // The scheme is compared without regard to case, and the address is passed on exactly as the
    // layout wrote it.
    EXPECT_EQ(Tecla(5, TTeclado::kF1), V{"abre HTTP://ajuda.loja.test/cadastro"});
    for (const char* url : {"https://x", "http://x.test/a"})
        EXPECT_TRUE(TTeclado::EnderecoWeb(url)) << url;
    // The refused texts include a scheme with nothing after it, a plain command name, a leading
    // space and a scheme that merely begins with "http".
    for (const char* url : {"", "https://", "ftp://x", "file:///etc/passwd", "xdg-open", " javascript:x", "httpx://a"})
        EXPECT_FALSE(TTeclado::EnderecoWeb(url)) << url;
}

TEST(TeclasVirtuais, UmaTabelaNosDoisSentidos) {
    const struct {
        int qt;
        // Tells the keypad key from the main one where the Qt key is the same: 0 is 48 on the main
        // keys and 96 on the keypad, and minus is 189 or 109.
        bool teclado;
        std::uint16_t codigo;
    } casos[] = {
        {Qt::Key_Escape, false, 27}, {Qt::Key_F1, false, 112},    {Qt::Key_F12, false, 123},
        {Qt::Key_Return, false, 13}, {Qt::Key_A, false, 65},      {Qt::Key_0, false, 48},
        {Qt::Key_0, true, 96},       {Qt::Key_9, true, 105},      {Qt::Key_Asterisk, true, 106},
        {Qt::Key_Plus, true, 107},   {Qt::Key_Minus, true, 109},  {Qt::Key_Delete, false, 46},
        {Qt::Key_Menu, false, 93},   {Qt::Key_PageUp, false, 33}, {Qt::Key_Minus, false, 189},
    };
    for (const auto& c : casos) {
        const auto mod = c.teclado ? Qt::KeypadModifier : Qt::NoModifier;
        EXPECT_EQ(TeclaVirtual(c.qt, mod), c.codigo) << c.qt;
        // Starts as the opposite of the expected value, so the check below passes only if TeclaQt
        // really writes it, for true as well as for false.
        bool numerico = !c.teclado;
        EXPECT_EQ(TeclaQt(c.codigo, &numerico), c.qt) << c.codigo;
        EXPECT_EQ(numerico, c.teclado) << c.codigo;
    }
    // These cases work in one direction only, so they stay out of the table: 13 converts back to
    // Return and 106 to the keypad asterisk.
    EXPECT_EQ(TeclaVirtual(Qt::Key_Enter, Qt::KeypadModifier), 13);
    EXPECT_EQ(TeclaVirtual(Qt::Key_Asterisk, Qt::NoModifier), 106);  // only the keypad has a code for it
    // A key without a virtual code gives 0, which the dispatch never matches, so it cannot trigger
    // a function that has no key.
    EXPECT_EQ(TeclaVirtual(Qt::Key_Launch0, Qt::NoModifier), 0);
    EXPECT_EQ(TeclaQt(0), Qt::Key_unknown);
}

}  // namespace
}  // namespace pdv
