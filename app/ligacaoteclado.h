#pragma once
// The function keys' actions hooked to the screens' behaviour: what each
// key does on the sale, payment, search and customer pages reaches the
// behaviour objects (no Qt here); the few things only the widgets can do
// (focus, the popup menu, a repaint) come as functions the window gives.
#include <functional>
#include <string>

namespace pdv {

class IAmbientePagamento;
class ITefPagamento;
class TAcoesTecladoJanela;
class TCadastroTela;
class TCaixaTela;
class TDescontosVenda;
class TMenuVenda;
class TPagamento;
class TPainelAutorizacao;
class TPedidosVenda;
class TPesquisaTela;
class TVendaTela;

// What the keys reach; a member left null leaves its keys doing nothing.
struct TComportamentosTeclado {
    TVendaTela* Venda = nullptr;
    TPainelAutorizacao* Autorizacao = nullptr;
    TMenuVenda* Menu = nullptr;
    TDescontosVenda* Descontos = nullptr;
    TPedidosVenda* Pedidos = nullptr;
    TCaixaTela* Caixa = nullptr;
    TPagamento* Pagamento = nullptr;
    ITefPagamento* Tef = nullptr;
    IAmbientePagamento* Ambiente = nullptr;  // the TEF question
    TPesquisaTela* Pesquisa = nullptr;
    TCadastroTela* Cadastro = nullptr;

    std::function<void()> AtualizaVenda;  // repaints the sale screen
    std::function<void()> FocaEntrada;  // the sale entry field, when it can take the focus
    std::function<void()> AbreMenuVenda;  // pops the sale menu up
};

// A click on a sale-menu item by name ("mnuPesquisar" ...): refused when the
// item is disabled; each item reaches the behaviour that owns it.
void ClicaMenuVenda(const TComportamentosTeclado& c, const std::string& nome);

// Fills the actions, questions and hooks of the keys from the behaviour.
// ESC on the payment page goes to the payment behaviour's own ESC.
void LigaAcoesTeclado(TAcoesTecladoJanela& acoes, const TComportamentosTeclado& c);

}  // namespace pdv
