// The sale screen's menu: items enabled per till status, the release
// submenu, maintenance, the mobile top-up and the recovery after login of
// an unfinished sale or top-up.
#include "checkout/menuvenda.h"

#include <gtest/gtest.h>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/autorizacao.h"
#include "checkout/iautorizacao.h"
#include "checkout/tests/vendateste.h"

namespace pdv::teste {
namespace {

// Gives each test a menu whose services are lambdas that log to chamadas, so a test can check
// which services ran, in what order and with which arguments. The tests change resultado,
// pendentes and the till status between clicks; the lambdas read them at the moment of the call.
class MenuVenda : public ComSupervisor<VendaTeste> {
protected:
    void SetUp() override {
        ComSupervisor::SetUp();
        servicos.RecriaBaseLocal = [this] {
            // The till status is logged from inside the service, which lets a test see the status
            // in force while the work runs and not just the one left afterwards.
            chamadas.push_back("recria " + std::to_string(estado.Caixa.Status()));
            return resultado;
        };
        servicos.EnviaCuponsParaNuvem = [this] {
            chamadas.push_back("envia " + std::to_string(estado.Caixa.Status()));
            return resultado;
        };
        servicos.MenuGerencial = [this](std::int32_t f) { chamadas.push_back("gerencial " + std::to_string(f)); };
        servicos.IniciaPagamento = [this](std::int32_t m) { chamadas.push_back("pagamento " + std::to_string(m)); };
        servicos.ExibeDialogo = [this](const std::string& t, const std::string& x) {
            chamadas.push_back(t + ": " + x);
        };
        servicos.TransacoesPendentes = [this](const DateTime&) { return pendentes; };
        servicos.DefineIdentificador = [this](const std::string& id) { identificador = id; };
        // Built last, once the services it receives are filled in. AbreGaveta is left unset on
        // purpose for the station without a drawer.
        menu = std::make_unique<TMenuVenda>(venda, auth, dm, retaguarda, servicos);
    }
    // The result of Item is dereferenced unchecked, so nome has to be an item the menu has.
    bool Habilitado(const char* nome) { return menu->Item(nome)->habilitado; }

    TServicosMenu servicos;
    std::unique_ptr<TMenuVenda> menu;
    std::vector<std::string> chamadas;
    // Answer of both maintenance services; false makes them report failure.
    bool resultado = true;
    std::int32_t pendentes = 1;
    std::string identificador;
};

TEST_F(MenuVenda, ItensHabilitadosPorStatus) {
    const struct {
        std::int32_t status;
        bool pinpad;
        const char* habilitados;  // of the items whose state depends on the status
    } casos[] = {
        {TStatusCaixa::FaltaAbertura, true, "mnuAbertura mnuPrintCupom mnuSitef"},
        {TStatusCaixa::FaltaFechamento, true, "mnuRetirada mnuFechamento mnuPrintCupom mnuSitef"},
        {TStatusCaixa::CaixaLivre, true, "mnuAbrirGaveta mnuRetirada mnuFechamento mnuPrintCupom mnuSitef mnuRecarga"},
        {TStatusCaixa::CaixaLivre, false, "mnuAbrirGaveta mnuRetirada mnuFechamento mnuPrintCupom"},
        {TStatusCaixa::EmVenda, true, "mnuSitef"},
        {TStatusCaixa::Bloqueado, true, "mnuPrintCupom"},
    };
    // The names found enabled are joined in this order, so each expected string above must list
    // its items in the same order or the comparison fails.
    const char* const dependentes[] = {"mnuAbrirGaveta", "mnuAbertura",     "mnuRetirada",      "mnuSuprimento",
                                       "mnuFechamento",  "mnuPrintCupom",   "mnuSitef",         "mnuRecarga",
                                       "mnuCancItem",    "mnuLiberarPagto", "mnuPrintLeituraX", "mnuPrintFechamento"};
    for (const auto& c : casos) {
        // The PIN pad flag and the status are both set before AoAbrir, which works out the items'
        // states. With CaixaLivre, taking the PIN pad away drops mnuSitef and mnuRecarga and
        // leaves the other four.
        estado.Operador.Login.pinpad = c.pinpad;
        venda.DefineStatusCaixa(c.status);
        menu->AoAbrir();
        std::string ligados;
        for (const char* nome : dependentes)
            if (Habilitado(nome))
                ligados += std::string(ligados.empty() ? "" : " ") + nome;
        EXPECT_EQ(ligados, c.habilitados) << c.status << " pinpad " << c.pinpad;
        // These items do not depend on the status: they must be enabled in each case of the table.
        for (const char* sempre : {"mnuPesquisar", "mnuListaItens", "mnuIdentCupom", "mnuDescontoSubtotal",
                                   "mnuLimparPagamento", "mnuAbrirPedido", "mnuEnviarPedido", "MenuItem1", "mnuSair"})
            EXPECT_TRUE(Habilitado(sempre)) << sempre;
    }
    // With an opening and a last closing, in list mode.
    AberturaDeHoje();
    // Ties the last closing to today's opening. In the loop above mnuPrintLeituraX,
    // mnuPrintFechamento and mnuCancItem were off in each case; the opening, this closing and the
    // listed item are what turn them on.
    estado.Caixa.UltimoFechamento.id_abertura_fk = kAbertura;
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    // Typing a code starts a sale with one item, so the list mode switched on next has something
    // to cancel.
    venda.ProcessaDigitacao("12");
    venda.AlternarListaItens(true);
    menu->AoAbrir();
    for (const char* nome : {"mnuPrintLeituraX", "mnuPrintAbertura", "mnuPrintFechamento", "mnuCancItem"})
        EXPECT_TRUE(Habilitado(nome)) << nome;
}

TEST_F(MenuVenda, SubmenuDeLiberacaoDoLayout) {
    TRetagLayout l;
    l.formas.Add().rotulo = "DINHEIRO";  // no transaction code
    menu->MontaMenuLiberarPagamento(l);
    EXPECT_TRUE(menu->Liberar.empty());
    EXPECT_FALSE(Habilitado("mnuLiberarPagto"));
    // A code beyond 32 bits names no permission: cut short, it would be 2002.
    auto& fora = l.formas.Add();
    fora.rotulo = "FORA DA FAIXA";
    // The value is 4294969298, whose low 32 bits are 2002, the code CHEQUE gets below. Narrowing
    // it before the range check would offer this method under the permission of another.
    fora.cod_trans = (std::int64_t{1} << 32) + 2002;
    menu->MontaMenuLiberarPagamento(l);
    EXPECT_TRUE(menu->Liberar.empty());
    auto& cheque = l.formas.Add();
    cheque.rotulo = "CHEQUE";
    cheque.cod_trans = 2002;
    menu->MontaMenuLiberarPagamento(l);
    ASSERT_EQ(menu->Liberar.size(), 1u);
    EXPECT_EQ(menu->Liberar[0].legenda, "CHEQUE");
    EXPECT_TRUE(Habilitado("mnuLiberarPagto"));
    // The index counts entries of Liberar, not of the layout: CHEQUE is the third method in the
    // layout but entry 0 here, as the two before it were left out.
    menu->LiberarFormaClick(0);
    EXPECT_TRUE(auth.Visivel);
    EXPECT_EQ(auth.CodTrans, 2002);
    EXPECT_EQ(auth.Operacao, "Liberar pagamento");
    // Once authorised, the payment screen accepts the method.
    ASSERT_TRUE(auth.Passos.count("LIBERAR PAGAMENTO"));
    // Runs the authorised step directly, without card or password. Its key is the operation's name
    // in upper case, and the click above must come first, since it supplies the 2002 that ends up
    // in FormaLiberada.
    EXPECT_TRUE(auth.Passos["LIBERAR PAGAMENTO"]().ok());
    EXPECT_EQ(estado.Pagamento.FormaLiberada, 2002);
    // This step releases no particular method; its effect is to set Falha_Sitef.
    EXPECT_TRUE(auth.Passos["LIBERAR POS"]().ok());
    EXPECT_TRUE(estado.Pagamento.Falha_Sitef);
}

TEST_F(MenuVenda, ManutencaoSoComCaixaLivre) {
    venda.DefineStatusCaixa(TStatusCaixa::EmVenda);
    menu->Clica("mnuManutAtualizarTabelas");
    EXPECT_EQ(venda.MsgTexto, "Somente atualize com Caixa Livre");
    menu->Clica("mnuManutEnviarCuponsPendentes");
    EXPECT_EQ(venda.MsgTexto, "Somente envie com Caixa Livre");
    // Both refusals come before the service is reached, so nothing was logged.
    EXPECT_TRUE(chamadas.empty());
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    menu->Clica("mnuManutAtualizarTabelas");  // runs BLOQUEADO, ends CAIXA LIVRE
    // The 5 is Bloqueado, logged while the service ran; the status checked below is already back
    // to CaixaLivre.
    EXPECT_EQ(chamadas, std::vector<std::string>{"recria 5"});
    EXPECT_EQ(venda.MsgTexto, "OK");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_TRUE(venda.Entrada.habilitado);
    // From here both services fail. The till must still leave the blocked state, otherwise a
    // failed update would stop the cashier from selling.
    resultado = false;
    menu->Clica("mnuManutEnviarCuponsPendentes");
    EXPECT_EQ(venda.MsgTexto, "Erro enviando cupons");
    menu->Clica("mnuManutAtualizarTabelas");
    EXPECT_EQ(venda.MsgTexto, "Erro recriando database");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_TRUE(Habilitado("mnuSair"));
    // The mobile top-up asks no supervisor.
    chamadas.clear();
    menu->Clica("mnuRecarga");
    EXPECT_EQ(chamadas, std::vector<std::string>{"gerencial 300"});
    EXPECT_FALSE(auth.Visivel);
    // A station without drawer completes "Abrir Gaveta" and opens nothing.
    EXPECT_TRUE(auth.Passos["ABRIR GAVETA"]().ok());  // servicos.AbreGaveta is not even set
}

TEST_F(MenuVenda, RecuperaCupomInacabadoComTransacoesPendentes) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.ProcessaDigitacao("12*2");
    ASSERT_EQ(venda.Cupom().num_cupom, 1);
    // A new run: nothing in memory, the sale still open in the database.
    venda.Cupom().InicializaCupom(0, 7, 0, 0, "");
    // Clears the status too, so the EmVenda expected below can only come from the recovery.
    venda.DefineStatusCaixa(TStatusCaixa::Indefinido);
    estado.Operador.Login.pinpad = true;
    // False means that something unfinished was found and the screen is now busy with it.
    EXPECT_FALSE(menu->VerificaPendencias(true));
    EXPECT_EQ(venda.MsgTexto, "Cupom 1 reaberto (transações pendentes: 1)");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
    EXPECT_EQ(venda.Cupom().num_cupom, 1);
    EXPECT_EQ(venda.Grade.size(), 1u);
    EXPECT_EQ(identificador, "1007000000001");
    // Without the PIN pad no TEF count is asked.
    venda.Cupom().InicializaCupom(0, 7, 0, 0, "");
    // The count in the earlier message came from pendentes, still 1 here; with the flag off the
    // suffix disappears although the sale is reopened just the same.
    estado.Operador.Login.pinpad = false;
    EXPECT_FALSE(menu->VerificaPendencias(true));
    EXPECT_EQ(venda.MsgTexto, "Cupom 1 reaberto");
}

TEST_F(MenuVenda, RecuperaRecargaInacabadaOuLiberaOCaixa) {
    AberturaDeHoje();
    // Neither an open sale nor a top-up exists yet, so the recovery frees the till.
    EXPECT_TRUE(menu->VerificaPendencias(true));
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    // The row belongs to today's opening and has enviada and trans_ok at 0, which leaves the
    // top-up unfinished. The value 15 appears in the message as 15,00.
    dm.conSQLite.Exec(std::string("INSERT INTO pdv_recarga_celular (id_abertura_fk, data_recarga, id_recarga, "
                                  "id_usuario_fk, nome_operadora, numero_telefone, valor_recarga, enviada, "
                                  "trans_ok) VALUES ('") +
                      kAbertura + "', '2024-03-05 13:00:00', 4, 5, 'VIVO', 11999998888, 15, 0, 0)");
    EXPECT_FALSE(menu->VerificaPendencias(true));
    EXPECT_EQ(venda.MsgTexto, "Recarga de 15,00 em 11999998888 está pendente.");
    // The order is part of the check: the payment starts first, then the dialog asks for
    // confirmation.
    EXPECT_EQ(chamadas, (std::vector<std::string>{
                            "pagamento 1", "RECARGA: Recarga de 15,00 em 11999998888 está pendente. Confirmar?"}));
    // Without an opening of today only the status is set.
    estado.Caixa.AberturaAtual = TSQLAbertura{};
    // True even though a pending top-up was inserted above: with no current opening the recovery
    // does not look for one.
    EXPECT_TRUE(menu->VerificaPendencias(true));
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);
}

}  // namespace
}  // namespace pdv::teste
