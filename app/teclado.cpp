/*
 * Turns pressed keys into actions on the till's window, all of them reached through the acoes_
 * interface. ConfiguraTeclado loads the store's key codes and help texts from the layout; until it
 * runs, only the fixed keys F1, F11 and F12 can match. FormShortCut then picks an action by key
 * and current page, handing the back key to ProcessaTeclaESC and F12 to AlternaPaginaConfig. Those
 * two share TagNotebook, the page that leaving the settings returns to.
 */
#include "app/teclado.h"

#include <algorithm>

#include "checkout/cadastrotela.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Main window page indexes.
constexpr int kLogin = 0, kVenda = 1, kConfig = 2, kPagto = 3, kPesquisa = 4, kCadastro = 5;

// The sale-menu item that gets a function's key as its shortcut.
const char* MenuDaFuncao(TFuncaoTecla f) {
    // VOLTA, DELE, TOTAL and MENU answer null because they have no menu item here, so callers must
    // test the result before using it.
    switch (f) {
        case TFuncaoTecla::CANC:
            return "mnuCancCupom";
        case TFuncaoTecla::PESQ:
            return "mnuPesquisar";
        case TFuncaoTecla::LISTA:
            return "mnuListaItens";
        case TFuncaoTecla::IDENT:
            return "mnuIdentCupom";
        case TFuncaoTecla::DESC:
            return "mnuDescontoSubtotal";
        case TFuncaoTecla::PDIDO:
            return "mnuAbrirPedido";
        default:
            return nullptr;
    }
}

}  // namespace

// The order must match TFuncaoTecla: an index found here is cast to that enum and also selects the
// slot in codigos_. With "CANC" at index 2, its key goes to codigos_[2], which is where
// Codigo(CANC) reads.
const char* const TTeclado::kNomesFuncoes[kFuncoesTecla] = {"VOLTA", "DELE",  "CANC", "PESQ", "LISTA",
                                                            "TOTAL", "IDENT", "MENU", "DESC", "PDIDO"};

// The text lists are emptied and refilled, so loading a layout again does not double the help
// lines.
void TTeclado::ConfiguraTeclado(const TRetagLayout& layout) {
    std::string ajuda = "F1: Ajuda     ";
    teclasVenda_.clear();
    formasPagamento_.clear();
    for (const TRetagConfigPagamento& f : layout.formas)
        formasPagamento_.push_back(f.tecla_atalho + ": " + f.rotulo);
    for (int i = 0; i < layout.teclado.Count(); ++i) {
        const TRetagTeclado& t = layout.teclado.Items(i);
        int funcao = -1;
        for (int f = 0; f < kFuncoesTecla; ++f)
            if (t.id_funcao_fk == kNomesFuncoes[f])
                funcao = f;
        // Skipping here also keeps the index -1 from reaching codigos_ below.
        if (funcao < 0) {
            acoes_.AdicionaLogConfig(Format("Função %s não está mapeada!", t.id_funcao_fk.c_str()));
            continue;
        }
        // If the layout lists a function twice, the later entry's code replaces the earlier one. A
        // code of 0 leaves the function without a key, since Eh never matches 0.
        codigos_[funcao] = static_cast<std::uint16_t>(t.tecla_mapeada);
        const auto f = static_cast<TFuncaoTecla>(funcao);
        if (const char* menu = MenuDaFuncao(f))
            acoes_.DefineAtalhoMenu(menu, t.tecla_rotulo);
        if (f == TFuncaoTecla::DESC)
            acoes_.DefineRotuloDesconto("(" + t.tecla_rotulo + ")");
        if (t.exibir_ajuda)
            ajuda += t.tecla_rotulo + ": " + t.desc_funcao + "     ";
        // The sale page's help takes every mapped function, while exibir_ajuda only decides what
        // goes into the one-line help.
        teclasVenda_.push_back(t.tecla_rotulo + ": " + t.desc_funcao);
    }
    // Each entry ends with five spaces as a separator; trimming drops the last one.
    TextoAjuda = Trim(ajuda);
    Ajudas.clear();
    for (int i = 0; i < layout.ajuda.Count(); ++i)
        Ajudas.push_back(layout.ajuda.Items(i));
}

// The order of the tests sets the priority when one code could match several rules. A store that
// maps PESQ to 112 gets the search on the sale page, because F1 is tested later, and still gets
// help on the other pages.
bool TTeclado::FormShortCut(std::uint16_t tecla) {
    const int pagina = acoes_.Pagina();
    const bool venda = pagina == kVenda;
    // Tested before any page rule, so the back key is taken on every page, even on login, where
    // ProcessaTeclaESC has nothing to do.
    if (Eh(tecla, TFuncaoTecla::VOLTA)) {
        ProcessaTeclaESC();
        return true;
    }
    if (venda) {
        static constexpr struct {
            TFuncaoTecla funcao;
            const char* menu;
        } kMenus[] = {{TFuncaoTecla::PESQ, "mnuPesquisar"},
                      {TFuncaoTecla::LISTA, "mnuListaItens"},
                      {TFuncaoTecla::IDENT, "mnuIdentCupom"},
                      {TFuncaoTecla::DESC, "mnuDescontoSubtotal"}};
        for (const auto& m : kMenus)
            if (Eh(tecla, m.funcao)) {
                acoes_.ClicaMenu(m.menu);
                return true;
            }
        if (Eh(tecla, TFuncaoTecla::TOTAL)) {
            acoes_.VaiParaPagamento();
            return true;
        }
        if (Eh(tecla, TFuncaoTecla::PDIDO)) {
            acoes_.ClicaMenu("mnuAbrirPedido");
            return true;
        }
        if (Eh(tecla, TFuncaoTecla::CANC)) {
            acoes_.ClicaMenu("mnuCancCupom");
            return true;
        }
        if (Eh(tecla, TFuncaoTecla::MENU)) {
            acoes_.AbreMenuVenda();
            return true;
        }
    }
    // The key counts as taken even when the value field is disabled; it then simply does nothing.
    // On other pages F11 falls through to the end.
    if (pagina == kPagto && tecla == kF11) {
        if (acoes_.ValorPagtoHabilitado())
            acoes_.PreencheValorFalta();
        return true;
    }
    // IDENT has a second meaning here: on the sale page it clicks a menu item, on the customer
    // page it switches the search field.
    if (pagina == kCadastro && Eh(tecla, TFuncaoTecla::IDENT)) {
        acoes_.AlternaCampoBusca();
        return true;
    }
    if (tecla == kF1) {
        MostraAjuda(pagina);
        return true;
    }
    if (tecla == kF12) {
        AlternaPaginaConfig();
        return true;
    }
    // Reached by DELE, which has no rule above, and by the sale functions when another page is
    // showing.
    return false;
}

// Looks at the key alone, not the page, so it can be true for a key that FormShortCut then
// declines, such as F11 on the sale page.
bool TTeclado::EhAtalho(std::uint16_t tecla) const {
    // Functions without a key hold 0 in codigos_, so without this test the search below would find
    // key 0 there.
    if (tecla == 0)
        return false;
    if (tecla == kF1 || tecla == kF11 || tecla == kF12)
        return true;
    return std::find(codigos_.begin(), codigos_.end(), tecla) != codigos_.end();
}

// The entry is enabled and pending events are run before the focus is asked for, because a
// disabled field cannot take it.
void TTeclado::VoltaParaVenda() {
    acoes_.MostraPagina(kVenda);
    acoes_.HabilitaEntrada();
    acoes_.ProcessaEventos();
    acoes_.FocaEntrada();
}

void TTeclado::ProcessaTeclaESC() {
    acoes_.GravaLog("Processando tecla ESC");
    const int pagina = acoes_.Pagina();
    // While a note is being issued the back key must not leave the page or cancel anything; it
    // only reports, and only on the sale and payment pages.
    if (acoes_.EmitindoNota()) {
        acoes_.GravaLog("Emitindo Nota...");
        if (pagina == kVenda)
            acoes_.MensagemErroVenda("Emitindo Nota...");
        else if (pagina == kPagto)
            acoes_.LogEmissao("Emitindo Nota...");
        return;
    }
    switch (pagina) {
        // Each press undoes one layer, from the innermost: authorization panel, item editing, item
        // list, then the entry field.
        case kVenda: {
            acoes_.GravaLog("ESC (Página Venda)");
            if (acoes_.PainelAutorizacaoVisivel()) {
                acoes_.CancelaAutorizacao();
                acoes_.MensagemEtapaVenda("Pressionou ESC");
                return;
            }
            const bool edicao = acoes_.PainelEditItemVisivel();
            acoes_.GravaLog(std::string("  panEditItem.Visible = ") + (edicao ? "True" : "False"));
            if (edicao) {
                // Leaving the item editing goes back to the list, not to the entry; the next
                // press, finding the list enabled, turns it off.
                acoes_.AlternarListaItens(true);
                return;
            }
            const bool lista = acoes_.ListaItensHabilitada();
            acoes_.GravaLog(std::string("  Página Venda (stgLista) => ") + (lista ? "True" : "False"));
            if (lista) {
                acoes_.AlternarListaItens(false);
                return;
            }
            acoes_.MostraNumeroCupom();
            const int modo = acoes_.ModoEntrada();
            acoes_.GravaLog("edtVendaDigitado.Tag = " + std::to_string(modo));
            // With a mode of 2, the first press sets it to 0 and the next one reaches
            // LimpaEntrada.
            if (modo > 0)
                acoes_.DefineModoEntrada(0);
            else
                acoes_.LimpaEntrada();
            acoes_.FocaEntrada();
            return;
        }
        case kCadastro:
            acoes_.GravaLog("ESC (Página de Cadastro)");
            VoltaParaVenda();
            return;
        case kPesquisa:
            acoes_.GravaLog("ESC (Página de Pesquisa)");
            if (acoes_.PesquisaNavegando())
                acoes_.SaiDaNavegacaoPesquisa();
            else
                VoltaParaVenda();
            return;
        case kPagto:
            acoes_.GravaLog("ESC (Página de Pagamento)");
            // The payment screen is asked first; the rules below run only when it answers Regras,
            // which is the interface's default.
            switch (acoes_.EscPagamento()) {
                case TEscPagamento::Tratada:
                    return;
                case TEscPagamento::Volta:
                    acoes_.GravaLog("Retornando para página de Venda...");
                    VoltaParaVenda();
                    return;
                case TEscPagamento::Regras:
                    break;
            }
            if (acoes_.WizardVisivel()) {
                acoes_.GravaLog("ESC (Wizard aberto)");
                // Read before the tab's action runs, so the log line after the switch shows the
                // tab that was open when the key was pressed.
                const int indice = acoes_.AbaWizardIndice();
                switch (acoes_.AbaWizard()) {
                    case TAbaWizard::Cheque:
                        acoes_.GravaLog("ESC (Cheque)");
                        acoes_.EscondeWizard();
                        acoes_.IniciaPagamento(false);
                        acoes_.ProcessaEventos();
                        return;
                    case TAbaWizard::Sitef:
                        acoes_.GravaLog("ESC (Sitef)");
                        // Only the interruption is requested here; unlike the Cheque and POS tabs,
                        // the wizard is not hidden and the payment is not restarted.
                        acoes_.InterrompeSitef();
                        return;
                    case TAbaWizard::POS:
                        acoes_.GravaLog("ESC (POS)");
                        acoes_.EscondeWizard();
                        acoes_.IniciaPagamento(false);
                        acoes_.ProcessaEventos();
                        return;
                    case TAbaWizard::Pix: {
                        acoes_.GravaLog("ESC (PIX)");
                        const std::int64_t id = acoes_.CancelaPix();
                        acoes_.GravaLog(Format("ID após ESC PIX: %lld", static_cast<long long>(id)));
                        // Unlike the tabs above, this one goes on to the rules after the wizard,
                        // which decide whether to restart the payment or leave the page.
                        break;
                    }
                    case TAbaWizard::Outra:
                        break;
                }
                acoes_.GravaLog(Format("ActivePageIndex: %d", indice));
            }
            // The order matters: an enabled value field restarts the payment choice, a running
            // SiTef asks the operator, and a wait for the drawer keeps the page. Only when none of
            // these holds does the sale page come back.
            if (acoes_.ValorPagtoHabilitado()) {
                acoes_.IniciaPagamento(false);
                acoes_.ProcessaEventos();
            } else if (acoes_.SitefAtivo()) {
                // Either answer leaves the payment page showing; a refusal only writes the log
                // line below.
                if (acoes_.PerguntaInterromperTef()) {
                    acoes_.GravaLog("  => Teclou ESC, interrompendo SiTef...");
                    acoes_.ContinuaFuncaoSitef(1);
                    acoes_.ProcessaEventos();
                }
                acoes_.GravaLog("  => Exit (ESC)");
            } else if (acoes_.AguardandoGaveta()) {
                acoes_.GravaLog("  => Aguardando gaveta (ou temporizador)");
            } else {
                acoes_.GravaLog("Retornando para página de Venda...");
                VoltaParaVenda();
            }
            return;
        case kConfig:
            acoes_.GravaLog("ESC (Página de Configuração)");
            AlternaPaginaConfig();
            return;
        default:
            return;  // login page
    }
}

// Opening and closing are the same call, so ESC on the settings page and F12 anywhere share it.
void TTeclado::AlternaPaginaConfig() {
    const int pagina = acoes_.Pagina();
    if (pagina == kConfig) {
        acoes_.MostraPagina(TagNotebook);
    } else {
        // Must be stored before the page changes, or the way back would be lost. Coming from
        // payment, 3 is kept and the next call shows page 3 again.
        TagNotebook = pagina;
        acoes_.MostraPagina(kConfig);
    }
    acoes_.ProcessaEventos();
    // The page is read again so that the focus follows the one really showing after the events
    // have run.
    const int agora = acoes_.Pagina();
    if (agora == kLogin) {
        acoes_.FocaUsuarioLogin();
        acoes_.ProcessaEventos();
    } else if (agora == kVenda) {
        acoes_.FocaEntrada();
        acoes_.ProcessaEventos();
    }
}

// The pdv:: prefix is needed: without it the name would find this member and call itself forever.
bool TTeclado::EnderecoWeb(const std::string& url) { return pdv::EnderecoWeb(url); }

// The first entry whose num_tela equals the page decides, and later entries for the same page are
// not looked at. The built-in text is used when no entry matches.
void TTeclado::MostraAjuda(int pagina) {
    for (const TRetagAjuda& a : Ajudas) {
        if (a.num_tela != pagina)
            continue;
        acoes_.Cursor(true);
        acoes_.ProcessaEventos();
        acoes_.GravaLog("OpenURL() = " + a.url_ajuda);
        // The address comes from the back office: only a web page is opened,
        // never a local file or another program's scheme.
        if (EnderecoWeb(a.url_ajuda))
            acoes_.AbreEndereco(Trim(a.url_ajuda));
        else
            acoes_.GravaLog("Endereço de ajuda recusado (somente http/https): " + a.url_ajuda);
        acoes_.Cursor(false);
        acoes_.ProcessaEventos();
        return;
    }
    acoes_.GravaLog("Ajuda da página " + std::to_string(pagina) + " mostrada na janela");
    acoes_.MostraTextoAjuda(TextoAjudaPagina(pagina));
}

// The key and payment lines come from the last ConfiguraTeclado; before it runs, only the fixed
// lines appear. A page number without a case of its own gets the login text.
std::string TTeclado::TextoAjudaPagina(int pagina) const {
    static const char* const kValores =
        "Valores: digite só os números; os dois últimos são os centavos (1000 = 10,00).";
    std::vector<std::string> linhas;
    switch (pagina) {
        case kVenda:
            linhas.push_back("Venda: leia o código de barras ou digite o código do produto e tecle ENTER.");
            linhas.push_back("Quantidade: código*quantidade (ex.: 123*3), ou *quantidade antes do código.");
            linhas.push_back("");
            linhas.insert(linhas.end(), teclasVenda_.begin(), teclasVenda_.end());
            // Added by hand because F12 is a fixed key, outside the layout's function names.
            linhas.push_back("F12: Configurações");
            linhas.push_back("");
            linhas.push_back(kValores);
            break;
        case kPagto:
            linhas.push_back("Pagamento: tecle o número da forma de pagamento, digite o valor e tecle ENTER.");
            linhas.insert(linhas.end(), formasPagamento_.begin(), formasPagamento_.end());
            linhas.push_back("F11: Valor que falta pagar");
            linhas.push_back("ESC: Voltar");
            linhas.push_back("");
            linhas.push_back(kValores);
            break;
        case kPesquisa:
            linhas.push_back("Pesquisa: digite parte da descrição (maiúsculas e acentos não importam).");
            linhas.push_back("ENTER escolhe o produto; ESC volta para a venda.");
            break;
        case kCadastro:
            linhas.push_back("Cliente: digite o CPF/CNPJ ou o nome e tecle ENTER; ESC volta para a venda.");
            break;
        case kConfig:
            linhas.push_back("Configurações: ESC ou F12 volta para a página anterior.");
            break;
        default:
            linhas.push_back("Login: digite o usuário, TAB, a senha e ENTER.");
            linhas.push_back("F12: Configurações");
            break;
    }
    // Shared by all pages, so it stays after the switch; Join puts line breaks only between lines.
    linhas.push_back("F1: Ajuda");
    return Join(linhas, "\n");
}

}  // namespace pdv
