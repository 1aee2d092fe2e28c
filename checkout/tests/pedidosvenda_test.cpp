// Orders on the sale screen against the back-office simulator: an order
// rung up by its number (customer, delivery address, freight, items at the
// till's prices, payments; a refused payment takes the load back) and the
// sale posted as an order with its stubs on the virtual receipt printer.
#include "checkout/pedidosvenda.h"

#include <gtest/gtest.h>

#include "checkout/tests/vendasimulador.h"
#include "platform/sqltext.h"

namespace pdv::teste {
namespace {

// Each order drives one path. 500 quotes 9.99 and 1.00, deliberately unlike the 2.50 and 8.00 that
// SetUp stores for products 12 and 13. 501 has a delivery address and freight but no customer. 502
// puts product 99, absent from the catalogue, between two known ones. 503 pays in two parts, type
// 1 first and then type 3, so that the second can fail after the first is stored.
constexpr const char* kPedidos = R"([
 {"numero_pedido":500,"id_pessoa":10,"frete":0,"mod_frete":"9","entrega":{"address_id":0},
  "itens":[{"seq":1,"idprod":12,"qcom":2,"vuncom":9.99},{"seq":2,"idprod":13,"qcom":1,"vuncom":1.00}],
  "pagamentos":[{"parcela":1,"tpag":1,"valor":5.00}]},
 {"numero_pedido":501,"id_pessoa":0,"frete":3.00,"mod_frete":"1",
  "entrega":{"address_id":77,"endereco":{"logradouro":"RUA DAS FLORES","numero":12,"complemento":"AP 3",
   "bairro":"CENTRO","id_municipio":3550308,"nome_municipio":"SAO PAULO","uf_sigla_fk":"SP","cep_fk":"01001000"}},
  "itens":[{"seq":1,"idprod":12,"qcom":1}],"pagamentos":[]},
 {"numero_pedido":502,"id_pessoa":0,"frete":0,"entrega":{"address_id":0},
  "itens":[{"seq":1,"idprod":12,"qcom":1},{"seq":2,"idprod":99,"qcom":1},{"seq":3,"idprod":13,"qcom":1}],
  "pagamentos":[]},
 {"numero_pedido":503,"id_pessoa":0,"frete":0,"entrega":{"address_id":0},
  "itens":[{"seq":1,"idprod":13,"qcom":3}],
  "pagamentos":[{"parcela":1,"tpag":1,"valor":4.00},{"parcela":2,"tpag":3,"valor":4.00}]}])";

class PedidosVenda : public VendaNoSimulador {
protected:
    // Both JSON files are written before the base SetUp runs, so whatever it starts already finds
    // the orders and the customer in place.
    void SetUp() override {
        ASSERT_TRUE(WriteFileAtomic(dados.File("pedidos.json"), kPedidos));
        ASSERT_TRUE(WriteFileAtomic(
            dados.File("pessoas.json"),
            R"([{"id_pessoa":10,"cpf_cnpj":52998224725,"xnome":"CLIENTE DE TESTE","pjuridica":false}])"));
        VendaNoSimulador::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this check keeps
        // the rest from running on a half-built fixture.
        if (HasFatalFailure())
            return;
        artefato = "pedidos/canhotos.png";
        for (const auto& [id, nome, preco] :
             {std::tuple{12, "ARROZ 5KG", "2.50"}, std::tuple{13, "FEIJAO 1KG", "8.00"}})
            Exec(
                Format("INSERT INTO pdv_mercadoria (id_produto, ean, ucom, prod_xprod, prod_ncm, vuncom, aliq_fed, "
                       "aliq_est, sku_ativo, mult) VALUES (%d, 0, 'UN', '%s', '22011000', %s, 4.2, 18, 1, 1)",
                       id, nome, preco));
        // The opening must be stored before Carrega reads it back by the same id below. Without an
        // open till the status could not honestly be CaixaLivre, which AbrirPedido accepts.
        Exec(std::string("INSERT INTO pdv_abertura (id_abertura, data_abertura, num_pdv, id_usuario_fk, "
                         "id_usu_abertura, dinheiro_inicial, fechada) VALUES ('{AB-ATUAL}', '") +
             DateTime::Now().Format("yyyy-mm-dd hh:nn:ss") + "', 3, 7, 9, 100, 0)");
        ASSERT_TRUE(estado.Caixa.AberturaAtual.Carrega(dm.conSQLite, "{AB-ATUAL}").ok());
        r.DataMovimento = DateTime::Now().DatePart();
        venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
        PreencheAmbiente(comprovantes.Ambiente());
        // The callback reaches comprovantes through this when a stub is printed. The lambda is set
        // here because comprovantes is declared after pedidos and does not exist yet when pedidos
        // is constructed.
        pedidos.ImprimeCanhotoAvulso = [this](const std::string& t, const std::string& x, bool c) {
            return comprovantes.ImprimeCanhotoAvulso(t, x, c);
        };
    }
    // Follows the operator's two steps: AbrirPedido switches the entry to order mode, then
    // AbrePedido takes the typed number. A failed ASSERT here leaves only this helper, and the
    // calling test goes on.
    void Abre(const char* numero) {
        pedidos.AbrirPedido();
        ASSERT_EQ(venda.Entrada.modo, TPedidosVenda::kModoPedido);
        pedidos.AbrePedido(numero);
    }

    TRetagDadosPessoa entrega;
    // entrega comes first because it is handed to this constructor. Tests read it after a load to
    // see the delivery address.
    TPedidosVenda pedidos{venda, dm, r, sinc.Emitente, entrega};
    TComprovantes comprovantes{TAmbienteComprovantes{}};
};

TEST_F(PedidosVenda, PedidoViraAVendaComPrecosDoCaixaClienteEPagamentos) {
    Abre("500");
    ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda) << venda.MsgTexto;
    EXPECT_EQ(venda.Entrada.modo, 0);
    EXPECT_TRUE(venda.Entrada.texto.empty());
    EXPECT_EQ(Texto("SELECT group_concat(sequencia_item || ':' || id_produto_fk || ':' || quantidade || ':' || "
                    "preco_unit || ':' || xped || ':' || nitemped, ' ') FROM pdv_cupom_item"),
              "1:12:2:2.5:500:1 2:13:1:8:500:2");  // the till's prices, not the order's
    EXPECT_EQ(Texto("SELECT cod_tpag_fk || ':' || valor_parcela FROM pdv_cupom_pagto"), "1:5");
    EXPECT_EQ(estado.Venda.Cupom.id_pessoa_fk, 10);
    EXPECT_EQ(venda.Destinatario, "10: CLIENTE DE TESTE");
    // Order 500 has address_id 0, so the delivery data stays blank.
    EXPECT_TRUE(entrega.xlgr.empty());

    // A second order goes after the items already there, with its delivery and freight.
    Abre("501");
    // The sale's own sequence goes on to 3, while nitemped restarts at 1 because it is the
    // position inside order 501.
    EXPECT_EQ(Texto("SELECT sequencia_item || ':' || xped || ':' || nitemped FROM pdv_cupom_item WHERE "
                    "sequencia_item = 3"),
              "3:501:1");
    EXPECT_EQ(entrega.xlgr, "RUA DAS FLORES");
    EXPECT_EQ(entrega.cmun, 3550308);
    EXPECT_EQ(Texto("SELECT mod_frete || ':' || vfrete FROM pdv_cupom_fiscal"), "1:3");
    // The freight is held both on the receipt header and on the items, and the items' shares must
    // add up to the header's 3.00.
    EXPECT_EQ(Texto("SELECT sum(frete) FROM pdv_cupom_item"), "3.0");
}

TEST_F(PedidosVenda, NumerosInvalidosEStatusDoCaixa) {
    Abre("0");
    EXPECT_EQ(venda.MsgTexto, "Número de pedido inválido");
    // AbrePedido is called directly from here on, so these numbers are tried without pressing the
    // order key again.
    pedidos.AbrePedido("abc");
    EXPECT_EQ(venda.MsgTexto, "Número de pedido inválido");
    // 999 is a well-formed number that kPedidos lacks, so it gets past the format check and fails
    // at the lookup with another message.
    pedidos.AbrePedido("999");
    EXPECT_NE(venda.MsgTexto.find("Pedido não encontrado"), std::string::npos) << venda.MsgTexto;
    venda.DefineStatusCaixa(TStatusCaixa::FaltaAbertura);
    // The mode is cleared by hand so that the last check proves AbrirPedido never entered order
    // mode.
    venda.DefineModoEntrada(0);
    pedidos.AbrirPedido();
    EXPECT_EQ(venda.MsgTexto, "Abrir Pedido requer CAIXA LIVRE ou EM VENDA");
    EXPECT_EQ(venda.Entrada.modo, 0);
}

TEST_F(PedidosVenda, ProdutoForaDoCatalogoParaACargaDepoisDosAnteriores) {
    Abre("502");
    // Item 1 is kept, the load stops at product 99, and product 13 after it is not reached.
    EXPECT_EQ(Texto("SELECT group_concat(id_produto_fk) FROM pdv_cupom_item"), "12");
    EXPECT_EQ(venda.Entrada.modo, 0);
}

// SQLite's ABORT backs out only the failing INSERT. The item and the 4.00 paid by type 1 were
// stored by earlier statements, so the load has to take them back.
TEST_F(PedidosVenda, PagamentoRecusadoDesfazACarga) {
    // The store refuses the card payment of order 503 (after its cash payment).
    Exec(
        "CREATE TRIGGER recusa_cartao BEFORE INSERT ON pdv_cupom_pagto WHEN NEW.cod_tpag_fk = 3 "
        "BEGIN SELECT RAISE(ABORT, 'pagamento recusado'); END");
    Abre("503");
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_item"), 0);
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_pagto"), 0);
    // The order itself had opened this sale, so its header goes too and the till returns to
    // CaixaLivre with receipt number 0.
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_fiscal"), 0);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_EQ(venda.Cupom().num_cupom, 0);
    EXPECT_TRUE(NoLog("InserePagamento() = "));
    // Into a sale already open: only the order's lines go.
    Abre("501");
    ASSERT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_item"), 1);
    Abre("503");
    // The one line left is from order 501. The sale was open before 503 came, so it stays open.
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_item"), 1);
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_pagto"), 0);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
}

TEST_F(PedidosVenda, VendaEnviadaComoPedidoComDoisCanhotos) {
    // With an empty sale EnviaPedido returns false before making a request, as the count below
    // confirms.
    EXPECT_FALSE(pedidos.EnviaPedido(false));  // no items: nothing posted
    EXPECT_EQ(Pedidos("/pedido/"), 0);
    Abre("500");
    ASSERT_TRUE(pedidos.EnviaPedido(true));
    const auto enviados = simulador->Uploads("pedido");
    const std::string titulo = pedidos.UltimoCanhoto;
    EXPECT_TRUE(StartsWith(titulo, "PEDIDO ")) << titulo;
    EXPECT_EQ(venda.MsgTexto,
              titulo + " (\n      2,00  ARROZ 5KG\n      1,00  FEIJAO 1KG\n\nCONSUMIDOR10 - CLIENTE DE TESTE)");
    const std::string impresso = Impresso(2);
    EXPECT_NE(impresso.find("Cliente"), std::string::npos);
    EXPECT_NE(impresso.find("Estabelecimento"), std::string::npos);
    // Two at 2.50 plus one at 8.00 make 13,00. By the order's own prices it would have been 20,98.
    EXPECT_NE(impresso.find("Valor:      13,00"), std::string::npos);
}

TEST_F(PedidosVenda, MeiImprimeUmaComanda) {
    // Set after pedidos was constructed, yet it takes effect, so pedidos reads the issuer's
    // current data rather than a copy.
    sinc.Emitente.mei = true;
    Abre("501");
    ASSERT_TRUE(pedidos.EnviaPedido(false));
    EXPECT_TRUE(StartsWith(pedidos.UltimoCanhoto, "COMANDA ")) << pedidos.UltimoCanhoto;
    EXPECT_EQ(venda.MsgTexto, pedidos.UltimoCanhoto + " (CONSUMIDOR)");
    const std::string impresso = Impresso(1);
    // The single slip carries neither of the two copy labels that the normal pair of stubs has.
    EXPECT_EQ(impresso.find("Estabelecimento"), std::string::npos);
    EXPECT_EQ(impresso.find("Cliente"), std::string::npos);
}

}  // namespace
}  // namespace pdv::teste
