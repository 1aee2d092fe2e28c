// Discounts, cancellations and vouchers on the sale: the supervisor's limit
// at its edges, the item-edit panel, the cancellation's two roads (voiding
// the open sale's number, cancelling an issued sale) and, against the
// back-office simulator's v2 API, the discount voucher and the release of
// every voucher a sale bound when its payments are cleared.
#include "checkout/descontosvenda.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/autorizacao.h"
#include "checkout/iautorizacao.h"
#include "checkout/tests/vendateste.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "testsupport/pingstub.h"

namespace pdv::teste {
namespace {

class CancelamentoFalso : public IServicosCancelamento {
public:
    Status InutilizarNFCe(std::int32_t motivo, std::int64_t idSupervisor) override {
        chamadas.push_back(Format("inutiliza %d %lld", motivo, static_cast<long long>(idSupervisor)));
        if (concede)
            concede();  // SEFAZ's protocol written into the sale
        return resposta;
    }
    Status CancelarNFCe(std::int32_t numCupom, std::int32_t motivo, std::int64_t idSupervisor) override {
        chamadas.push_back(Format("cancela %d %d %lld", numCupom, motivo, static_cast<long long>(idSupervisor)));
        if (carrega)
            carrega(numCupom);  // the issuing loads the sale into the sale record
        return resposta;
    }
    void ImprimeCanhotoCancelamento() override { chamadas.push_back("canhoto"); }
    Status resposta = Status::Ok();
    std::vector<std::string> chamadas;
    std::function<void(std::int32_t)> carrega;
    std::function<void()> concede;
};

class DescontosVenda : public ComSupervisor<VendaTeste> {
protected:
    void SetUp() override {
        ComSupervisor::SetUp();
        Supervisora();
        for (std::int32_t cod : {1060, 1070, 1080, 1090, 1120})
            permissoes.perm.Add() = TRetagTrans{cod, "", 5, 10};
        motivos.tipos.Add() = TRetagMotivoTipo{1090, 3, "Desconto"};
        motivos.tipos.Add() = TRetagMotivoTipo{1060, 2, "Cancelamento"};
        motivos.tipos.Add() = TRetagMotivoTipo{1070, 4, "Item"};
        motivos.motivos.Add() = TRetagMotivoItem{3, 1, "Cliente fiel", 1, false};
        motivos.motivos.Add() = TRetagMotivoItem{3, 2, "Cupom de desconto", 2, true};
        motivos.motivos.Add() = TRetagMotivoItem{2, 7, "Desistência", 1, false};
        motivos.motivos.Add() = TRetagMotivoItem{4, 5, "Avaria", 1, false};
        NiveisDoBanco();
        retaguarda.PontoVenda->Empresa = 1;
        AberturaDeHoje();
        venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
        cancelamento.carrega = [this](std::int32_t n) { (void)venda.Cupom().CarregaCupom(dm.Comandos, n); };
    }
    // A sale of valor (in cents of 2,50 units of product 12 ... or one line).
    void Vende(const std::string& entrada) {
        venda.ProcessaDigitacao(entrada);
        ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda) << venda.MsgTexto;
    }
    // The supervisor's authorisation of an operation with the panel filled.
    std::string Autoriza(const std::string& operacao, const std::string& informacao, int justificativa = 0) {
        auth.SolicitaAutorizacao(operacao);
        if (!informacao.empty())
            auth.Informacao = informacao;
        auth.JustificativaEscolhida(justificativa);
        Supervisor();
        return venda.MsgTexto;
    }
    std::string DescontoTotal(int tipo, const std::string& valor) {
        auth.SolicitaAutorizacao("Desconto no Total");
        descontos.TipoDescontoTotalEscolhido(tipo);
        auth.Informacao = valor;
        auth.JustificativaEscolhida(0);
        Supervisor();
        return venda.MsgTexto;
    }
    Money Desconto() { return M(Valor("SELECT coalesce(sum(total_desc), 0) FROM pdv_cupom_item").c_str()); }

    CancelamentoFalso cancelamento;
    TDescontosVenda descontos{venda, auth, supervisor, dm, retaguarda, listas, motivos, emitente, cancelamento};
};

TEST_F(DescontosVenda, LimiteDoSupervisorEmPercentualEEmReais) {
    Vende("12*80");  // 200,00
    EXPECT_EQ(DescontoTotal(0, "10,01"), "Desconto de 10,01% excede limite N5 (10%)");
    EXPECT_EQ(Desconto(), Money());
    EXPECT_EQ(DescontoTotal(1, "20,01"), "Desconto de 10,01% excede limite N5 (10%)");  // 10,005 %
    EXPECT_EQ(DescontoTotal(1, "20,00"), "OK: DESCONTO NO TOTAL");
    // The information field takes money only for a discount in reais.
    descontos.DescontoSubtotal();
    ASSERT_TRUE(auth.Visivel);
    EXPECT_TRUE(auth.InfoEmReais);  // the type chosen last stays
    descontos.TipoDescontoTotalEscolhido(0);
    EXPECT_FALSE(auth.InfoEmReais);
    EXPECT_EQ(Desconto(), M("20.00"));
}

TEST_F(DescontosVenda, PercentualNoLimiteEQuintoDoValorBruto) {
    Vende("12*80");
    EXPECT_EQ(DescontoTotal(0, "10"), "OK: DESCONTO NO TOTAL");
    EXPECT_EQ(Desconto(), M("20.00"));
    // A limit of 30 %: R$ discounts are still capped at one fifth of the gross value.
    for (auto& p : permissoes.perm)
        p.limite_desconto = 30;
    EXPECT_EQ(DescontoTotal(1, "40,01"), "Desconto de 40.01 excessivo para cupom de 200.00");
    EXPECT_EQ(DescontoTotal(1, "40,00"), "OK: DESCONTO NO TOTAL");
}

TEST_F(DescontosVenda, VendaDeUmRealRecusaDescontoEmReais) {
    Produto(20, "BALA", "1.00");
    Vende("20");
    EXPECT_EQ(DescontoTotal(1, "0,01"), "Desconto de 0.01 inválido para cupom de 1.00");
    EXPECT_EQ(DescontoTotal(0, "5"), "OK: DESCONTO NO TOTAL");
}

// The panel asks for a reason only from a list it shows: a store that sets
// no reason for the sale discount (no reason type for it, as the run's back
// office, or no reason of its type) gets the discount without one.
TEST_F(DescontosVenda, JustificativaSoPedidaDeUmaListaMostrada) {
    const struct {
        const char* nome;
        bool semTipo;  // no reason type for the sale discount
        bool semMotivos;  // no reason of its type
        int linha;  // the line chosen; -1 none
        const char* resposta;
        const char* motivo;  // the reason key the item keeps
    } casos[] = {
        {"no line chosen", false, false, -1, "Selecione uma justificativa", "nenhum"},
        {"a line chosen", false, false, 0, "OK: DESCONTO NO TOTAL", "3001"},
        {"no reason type", true, false, -1, "OK: DESCONTO NO TOTAL", "0"},
        {"a line chosen again", false, false, 0, "OK: DESCONTO NO TOTAL", "3001"},
        {"no reason of its type", false, true, -1, "OK: DESCONTO NO TOTAL", "0"},
    };
    Vende("12*80");
    const TRetagMotivos todos = motivos;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        motivos = todos;
        if (c.semMotivos)
            motivos.motivos.Clear();
        if (c.semTipo)
            motivos.tipos.Clear();
        auth.SolicitaAutorizacao("Desconto no Total");
        EXPECT_EQ(auth.JustificativasVisiveis, !c.semTipo);
        auth.Informacao = "5";
        if (c.linha >= 0)
            auth.JustificativaEscolhida(c.linha);
        else
            auth.JustificativaSelecionada = -1;
        Supervisor();
        EXPECT_EQ(venda.MsgTexto, c.resposta);
        EXPECT_EQ(Valor("SELECT coalesce(motivo, 'nenhum') FROM pdv_cupom_item"), c.motivo);
    }
    EXPECT_EQ(Desconto(), M("10.00"));
}

// The discount panels take an amount: left empty it is asked for in words
// and the panel stays open for it; zero gives no discount; a value gives it.
TEST_F(DescontosVenda, ValorEmBrancoZeroEValidoNosPaineisDeDesconto) {
    Vende("12*80");  // 200,00
    const struct {
        bool item;  // the item-edit panel; false the sale discount
        const char* valor;
        const char* resposta;  // for the item, only when the panel stays open
        bool aberto;  // the panel stays open
        const char* desconto;  // the sale's discount after it
    } casos[] = {
        {false, "", "Desconto em branco: digite o valor do desconto", true, "0"},
        {false, "0", "OK: DESCONTO NO TOTAL", false, "0"},
        {false, "5", "OK: DESCONTO NO TOTAL", false, "10"},
        {true, "", "Desconto em branco: digite o valor do desconto", true, "10"},
        {true, "0", "", false, "0"},
        {true, "10", "", false, "20"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.item ? "item" : "total") + " [" + c.valor + "]");
        venda.MensagemErro("OK: ANTERIOR");
        if (c.item) {
            venda.AlternarListaItens(true);
            venda.LinhaSelecionada = 0;
            descontos.EditaItem("DESCONTO");
            EXPECT_EQ(venda.MsgTexto, "");
            descontos.Edicao.cartao = "123456";
            descontos.Edicao.senha = "chefe";
            descontos.ConfirmaEdicao();
            ASSERT_TRUE(descontos.Edicao.descontoHabilitado) << venda.MsgTexto;
            descontos.Edicao.desconto = c.valor;
            descontos.AplicaDescontoItem();
            EXPECT_EQ(descontos.Edicao.visivel, c.aberto);
            if (c.aberto)
                EXPECT_EQ(venda.MsgTexto, c.resposta);
            descontos.Edicao.visivel = false;  // ESC
            venda.AlternarListaItens(false);
        } else {
            descontos.DescontoSubtotal();
            EXPECT_EQ(venda.MsgTexto, "");
            descontos.TipoDescontoTotalEscolhido(0);
            auth.Informacao = c.valor;
            auth.JustificativaEscolhida(0);
            Supervisor();
            EXPECT_EQ(venda.MsgTexto, c.resposta);
            EXPECT_EQ(auth.Visivel, c.aberto);
            if (c.aberto)
                EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Informacao);
            auth.Cancela();
        }
        EXPECT_EQ(Desconto(), M(c.desconto));
    }
}

TEST_F(DescontosVenda, ComEmissaoPendenteNadaAbre) {
    Vende("12*80");
    estado.Pagamento.TentativasEmissao = 1;
    descontos.DescontoSubtotal();
    EXPECT_EQ(venda.MsgTexto, "Emissão em andamento, pressione F8");
    descontos.EditaItem("CANCELAR");
    EXPECT_FALSE(descontos.Edicao.visivel);
}

TEST_F(DescontosVenda, EdicaoDeItemPercentualValorNovoPrecoERecusaAposPagamento) {
    Vende("12*4");  // 10,00
    Vende("13");  // 8,00
    const struct {
        int tipo;
        const char* valor;
        const char* desconto;
    } casos[] = {
        {0, "10,00", "1.00"},  // "%": 10 % of 10,00
        {1, "2,00", "2.00"},  // "$": the amount
        {2, "2,00", "2.00"},  // "R": a new unit price of 2,00 on 4 units
    };
    for (const auto& c : casos) {
        venda.AlternarListaItens(true);
        venda.LinhaSelecionada = 0;
        descontos.EditaItem("DESCONTO");
        ASSERT_TRUE(descontos.Edicao.visivel);
        EXPECT_EQ(estado.Pagamento.FormaLiberada, 0);
        descontos.Edicao.cartao = "123456";
        descontos.Edicao.senha = "chefe";
        descontos.ConfirmaEdicao();
        ASSERT_TRUE(descontos.Edicao.descontoHabilitado) << venda.MsgTexto;
        for (int i = 0; i < c.tipo; ++i)
            descontos.ProximoTipoDesconto();
        // The field takes money (digits, the last two the cents) but for "%".
        EXPECT_EQ(descontos.DescontoItemEmReais(), c.tipo != 0);
        descontos.Edicao.desconto = c.valor;
        descontos.AplicaDescontoItem();
        EXPECT_FALSE(descontos.Edicao.visivel) << venda.MsgTexto;
        EXPECT_EQ(M(Valor("SELECT total_desc FROM pdv_cupom_item WHERE sequencia_item = 1").c_str()), M(c.desconto))
            << c.tipo;
    }
    // Each edit shows the stored total at once.
    EXPECT_EQ(visor.totalMostrado, M(Valor("SELECT valor_cupom FROM pdv_cupom_fiscal").c_str()));
    // Cancelling an item shows "OK" in red, and the total without the item.
    const Money antes = visor.totalMostrado;
    venda.AlternarListaItens(true);
    venda.LinhaSelecionada = 1;
    descontos.EditaItem("CANCELAR");
    descontos.JustificativaItemEscolhida(0);
    descontos.Edicao.cartao = "123456";
    descontos.Edicao.senha = "chefe";
    descontos.ConfirmaEdicao();
    EXPECT_EQ(venda.MsgTexto, "OK");
    EXPECT_TRUE(venda.MsgVermelha);
    EXPECT_EQ(Valor("SELECT motiv_canc FROM pdv_cupom_item WHERE sequencia_item = 2"), "4005");
    EXPECT_EQ(visor.totalMostrado, antes - M("8.00"));
    EXPECT_EQ(visor.totalMostrado, M(Valor("SELECT valor_cupom FROM pdv_cupom_fiscal").c_str()));
    // After a payment no item edit goes through.
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela) "
        "VALUES (1, 1, 1, 5.00)");
    for (const char* comando : {"CANCELAR", "DESCONTO"}) {
        venda.AlternarListaItens(true);
        venda.LinhaSelecionada = 0;
        descontos.EditaItem(comando);
        descontos.Edicao.cartao = "123456";
        descontos.Edicao.senha = "chefe";
        descontos.ConfirmaEdicao();
        EXPECT_EQ(venda.MsgTexto, "O pagamento já foi iniciado.") << comando;
        EXPECT_FALSE(descontos.Edicao.descontoHabilitado);
    }
    EXPECT_EQ(Valor("SELECT quantidade FROM pdv_cupom_item WHERE sequencia_item = 1"), "4");
}

TEST_F(DescontosVenda, CancelamentoInutilizaAVendaAbertaOuCancelaAEmitida) {
    Vende("12");
    EXPECT_EQ(Autoriza("Cancelamento", ""), "OK: CANCELAMENTO");  // "*1*": the open sale's number
    EXPECT_EQ(cancelamento.chamadas, (std::vector<std::string>{"inutiliza 2007 9", "canhoto"}));
    EXPECT_EQ(Valor("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "X");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_EQ(venda.Cupom().num_cupom, 0);

    // An issued sale typed by number.
    Vende("13");
    dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = 2");
    venda.PreparaNovaVenda(true, {});
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    cancelamento.chamadas.clear();
    EXPECT_EQ(Autoriza("Cancelamento", "2"), "OK: CANCELAMENTO");
    EXPECT_EQ(cancelamento.chamadas, (std::vector<std::string>{"cancela 2 2007 9", "canhoto"}));
}

// A sale paid by card is not cancelled at the till; in the same panel the
// cashier types a cash sale's number over it, and the supervisor's card and
// password again: that sale is cancelled and the panel closes (fault: OK
// stayed grey after the refusal, and only "Cancelar" and F9 again led on).
TEST_F(DescontosVenda, CancelamentoRecusadoEOutroNumeroNoMesmoPainel) {
    for (const char* item : {"13", "12"}) {
        Vende(item);
        dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = " +
                          std::to_string(venda.Cupom().num_cupom));
        venda.PreparaNovaVenda(true, {});
        venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    }
    const std::string recusa = "ERRO: Cupom com pagamento em \"CARTAO CREDITO\" não pode ser cancelado";
    cancelamento.resposta = Status::Refused(recusa);
    EXPECT_EQ(Autoriza("Cancelamento", "1"), recusa);
    EXPECT_TRUE(auth.Visivel);
    EXPECT_TRUE(auth.OkHabilitado);
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Informacao);
    EXPECT_TRUE(auth.Codigo.empty());
    EXPECT_TRUE(auth.Senha.empty());
    EXPECT_EQ(Valor("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "V");
    // A scan while the panel stays open is refused, not rung up behind it.
    EXPECT_FALSE(venda.EntradaRecebeTecla());

    cancelamento.resposta = Status::Ok();
    auth.Informacao = "2";
    Supervisor();
    EXPECT_EQ(venda.MsgTexto, "OK: CANCELAMENTO");
    EXPECT_FALSE(auth.Visivel);
    EXPECT_TRUE(venda.Entrada.habilitado);
    EXPECT_EQ(cancelamento.chamadas, (std::vector<std::string>{"cancela 1 2007 9", "cancela 2 2007 9", "canhoto"}));
    EXPECT_EQ(
        Valor("SELECT group_concat(s) FROM (SELECT num_cupom || status AS s FROM pdv_cupom_fiscal ORDER BY num_cupom)"),
        "1V,2X");
}

// A cancellation done with a remark (the sale's other key stays authorised
// at SEFAZ): the operator reads the remark in place of the plain "OK", and
// the sale is cancelled all the same.
TEST_F(DescontosVenda, CancelamentoComAvisoMostraOAviso) {
    Vende("13");
    dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = 1");
    venda.PreparaNovaVenda(true, {});
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    const std::string aviso =
        "OK\nNFC-e on-line da venda ainda autorizada: Pendência fiscal: NFC-e "
        "35240311222333000181650070000000011000000017 segue autorizada na SEFAZ: [501] Prazo";
    cancelamento.resposta = Status::OkComAviso(aviso);
    EXPECT_EQ(Autoriza("Cancelamento", "1"), aviso);
    EXPECT_TRUE(venda.MsgVermelha);
    EXPECT_EQ(cancelamento.chamadas, (std::vector<std::string>{"cancela 1 2007 9", "canhoto"}));
    EXPECT_EQ(Valor("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "X");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
}

// A failure the operator causes reaches the operator with its reason: an
// answer without words (the protocol query failed) still says what was not
// done, on the message line, never an empty red line.
TEST_F(DescontosVenda, CancelamentoRecusadoSempreDizOMotivo) {
    const struct {
        const char* informacao;
        Status resposta;
        const char* mensagem;
    } casos[] = {
        {"2", Status::Offline(""), "Cancelamento do cupom 2 não realizado: a SEFAZ não informou o motivo"},
        {"2", Status::Refused("  "), "Cancelamento do cupom 2 não realizado: a SEFAZ não informou o motivo"},
        {"2", Status::Refused("ERRO 573: Duplicidade de evento"), "ERRO 573: Duplicidade de evento"},
        {"", Status::Failure(""), "Inutilização do cupom não realizada: a SEFAZ não informou o motivo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        if (venda.Cupom().num_cupom <= 0)
            Vende("12");
        cancelamento.resposta = c.resposta;
        EXPECT_EQ(Autoriza("Cancelamento", c.informacao), c.mensagem);
        EXPECT_TRUE(venda.MsgVermelha);
    }
}

TEST_F(DescontosVenda, InutilizacaoDecididaPeloResultadoNaoPeloTexto) {
    // The authority's words after "OK": still a voiding done.
    Vende("12");
    cancelamento.resposta = Status::Ok("OK: 102 - Inutilização de número homologado");
    EXPECT_EQ(Autoriza("Cancelamento", ""), "OK: CANCELAMENTO");
    EXPECT_EQ(Valor("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "X");
    // A refusal keeps the open sale as it was.
    Vende("13");
    cancelamento.resposta = Status::Refused("241 - Um número da faixa já foi utilizado");
    EXPECT_EQ(Autoriza("Cancelamento", ""), "241 - Um número da faixa já foi utilizado");
    EXPECT_EQ(Valor("SELECT coalesce(status, '') FROM pdv_cupom_fiscal WHERE num_cupom = 2"), "");
    EXPECT_EQ(venda.Cupom().num_cupom, 2);
    // Granted (SEFAZ's protocol in the sale) and its row not stored: the
    // number is gone at SEFAZ, so the sale ends, marked, never payable.
    cancelamento.chamadas.clear();
    cancelamento.concede = [this] { venda.Cupom().protocolo_evento = 135260000000077; };
    const std::string naoGravada = "Inutilização registrada na SEFAZ, mas não gravada na estação: Disco cheio";
    cancelamento.resposta = Status::Failure(naoGravada);
    EXPECT_EQ(Autoriza("Cancelamento", ""), naoGravada);
    EXPECT_TRUE(venda.MsgVermelha);
    EXPECT_EQ(cancelamento.chamadas, (std::vector<std::string>{"inutiliza 2007 9", "canhoto"}));
    EXPECT_EQ(Valor("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 2"), "X");
    EXPECT_EQ(venda.Cupom().num_cupom, 0);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
}

// SEFAZ registered the cancellation or the voiding, and the station's mark
// of the sale is not stored (the disk full as it is written): the operator
// is told it is registered at SEFAZ and not stored at the station, and why,
// never the bare cause; the sale is over.
TEST_F(DescontosVenda, MarcaNaoGravadaDizQueASefazRegistrou) {
    const std::string cheio = "Disco cheio: libere espaço no disco";
    dm.conSQLite.Exec(
        "CREATE TRIGGER disco_cheio BEFORE UPDATE OF status ON pdv_cupom_fiscal WHEN NEW.status = 'X' "
        "BEGIN SELECT RAISE(ABORT, '" +
        cheio + "'); END");
    const struct {
        const char* informacao;
        const char* mensagem;
        const char* chamada;
    } casos[] = {
        {"", "Inutilização registrada na SEFAZ, mas não gravada na estação: ", "inutiliza 2007 9"},
        {"2", "Cancelamento registrado na SEFAZ, mas não gravado na estação: ", "cancela 2 2007 9"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        Vende("12");
        if (*c.informacao) {
            dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = 2");
            venda.PreparaNovaVenda(true, {});
            venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
        }
        cancelamento.chamadas.clear();
        // The trigger stands in for the full disk: its reason is told after
        // what SEFAZ holds.
        const std::string texto = Autoriza("Cancelamento", c.informacao);
        EXPECT_TRUE(StartsWith(texto, c.mensagem)) << texto;
        EXPECT_NE(texto.find(cheio), std::string::npos) << texto;
        EXPECT_TRUE(venda.MsgVermelha);
        EXPECT_EQ(cancelamento.chamadas, (std::vector<std::string>{c.chamada, "canhoto"}));
        EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
        EXPECT_EQ(venda.Cupom().num_cupom, 0);
    }
}

TEST_F(DescontosVenda, MeiCancelaSoLocalmente) {
    emitente.mei = true;
    descontos.CancelaCupom();  // no sale in progress
    EXPECT_EQ(venda.MsgTexto, "MEI: utilize a web para cancelar");
    EXPECT_FALSE(auth.Visivel);
    Vende("12");
    descontos.CancelaCupom();
    EXPECT_TRUE(auth.Visivel);
    auth.JustificativaEscolhida(0);
    auth.Codigo = "123456";
    auth.Senha = "chefe";
    auth.Confirma();
    EXPECT_EQ(venda.MsgTexto, "OK: CANCELAMENTO");
    EXPECT_EQ(cancelamento.chamadas, std::vector<std::string>{"canhoto"});
    EXPECT_EQ(Valor("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "X");
    EXPECT_NE(log.find("Cancelamento MEI"), std::string::npos);
}

// ---- Against the back office's v2 API ----

class VouchersVenda : public sim::WithSuitePki<DescontosVenda> {
protected:
    void SetUp() override {
        DescontosVenda::SetUp();
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        ASSERT_TRUE(WriteFileAtomic(
            dadosSim.File("vouchers.json"),
            R"([{"id":1,"codigo":"DESC10","tipo_vale":"DESCONTO","situacao":"DISP","valor_vale":20.0,"percentual":10.0},)"
            R"({"id":2,"codigo":"USADO","tipo_vale":"DESCONTO","situacao":"USADO","valor_vale":0,"percentual":5},)"
            R"({"id":3,"codigo":"CRED","tipo_vale":"CREDITO","situacao":"DISP","valor_vale":10},)"
            R"({"id":4,"codigo":"GRANDE","tipo_vale":"DESCONTO","situacao":"DISP","valor_vale":20.01,"percentual":5},)"
            R"({"id":10,"codigo":"V10","situacao":"USADO"},{"id":11,"codigo":"V11","situacao":"USADO"},)"
            R"({"id":12,"codigo":"V12","situacao":"USADO"},{"id":13,"codigo":"V13","situacao":"USADO"}])"));
        sim::BackofficeSimConfig config;
        config.port = 0;
        config.v2Port = 0;
        config.dataDir = dadosSim.Path();
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        config.tenant = "Loja";
        config.operators = {{5, "maria", MD5Hex("SENHA1")}};
        simulador = std::make_unique<sim::BackofficeSimulator>(config);
        simulador->SetClock([] {  // the tests' fixed clock
            std::tm t{};
            t.tm_year = 124;
            t.tm_mon = 2;
            t.tm_mday = 5;
            t.tm_hour = 14;
            t.tm_min = 5;
            t.tm_sec = 9;
            t.tm_isdst = -1;
            return std::mktime(&t);
        });
        ASSERT_TRUE(simulador->Start()) << simulador->Error();
        retaguarda.Servidor = "LocalHost";
        retaguarda.Porta = simulador->Port();
        retaguarda.PortaV2 = simulador->V2Port();
        retaguarda.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        retaguarda.ArquivoCA = pki_->CaCertFile();
        retaguarda.TenantID = "Loja";
        retaguarda.SenhaMD5 = MD5Hex("SENHA1");
        retaguarda.PontoVenda->Usuario = "maria";
        retaguarda.UserAgent = "PDV 1.0.00.1";
        retaguarda.HostVerificacao = "gateway.test";
        TRetagLogin login;
        const Status s = retaguarda.WS_Login_Post(login, "10.0.0.5", 0);
        ASSERT_TRUE(s.ok()) << s;
    }
    void TearDown() override {
        if (simulador)
            simulador->Stop();
        DescontosVenda::TearDown();
    }
    std::string Situacao(std::int64_t id) { return (*simulador->Voucher(id))["situacao"]; }

    pdv::testing::PingStub ping;
    pdv::testing::TempFolder dadosSim{"vouchers-sim"};
    std::unique_ptr<sim::BackofficeSimulator> simulador;
};

TEST_F(VouchersVenda, CupomDeDescontoViraODescontoNoTotal) {
    Vende("12*8");  // 20,00
    auth.SolicitaAutorizacao("Desconto no Total");
    auth.JustificativaEscolhida(1);  // the discount-voucher reason
    ASSERT_TRUE(auth.VoucherHabilitado);
    const struct {
        const char* codigo;
        const char* mensagem;
    } recusados[] = {
        {"", "Digite o código do Cupom de Desconto"},
        {"nada", "Cupom NADA não encontrado"},
        {"usado", "Situação inválida: cupom indisponível"},  // a code of the back office's own: in the log
        {"cred", "Tipo inválido: CREDITO"},
        {"grande", "Esse cupom é válido apenas para compras acima de 20.01"},
    };
    for (const auto& r : recusados) {
        descontos.CodigoVoucher = r.codigo;
        descontos.BuscaVoucher();
        EXPECT_EQ(venda.MsgTexto, r.mensagem) << r.codigo;
        EXPECT_EQ(descontos.ValeCarregado.id, 0);
    }
    descontos.CodigoVoucher = " desc10 ";  // valor_vale equal to the sale's value is accepted
    descontos.BuscaVoucher();
    ASSERT_EQ(descontos.ValeCarregado.id, 1);
    EXPECT_EQ(auth.Informacao, "10,00");
    EXPECT_TRUE(descontos.BuscarHabilitado);
    auth.Codigo = "123456";
    auth.Senha = "chefe";
    auth.Confirma();
    EXPECT_EQ(venda.MsgTexto, "OK: DESCONTO NO TOTAL");
    EXPECT_EQ(Desconto(), M("2.00"));
    EXPECT_EQ(estado.Venda.IdVoucherAtivo, 1);
    EXPECT_EQ(venda.CodigoVoucher, "DESC10");
    descontos.CarregaVale(nullptr, true);
    EXPECT_EQ(estado.Venda.IdVoucherAtivo, 0);
    EXPECT_NE(log.find("LimpandoVale ID 1"), std::string::npos);
}

TEST_F(VouchersVenda, LimparPagamentosLiberaTodoValeQueAVendaPrendeu) {
    Vende("12*8");
    // Vouchers of the four types, bound by the payment screen, and a cash payment.
    for (int tipo : {10, 11, 12, 13})
        dm.conSQLite.Exec(
            Format("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, "
                   "valor_parcela, id_vale) VALUES (1, %d, %d, 1.00, %d)",
                   tipo - 9, tipo, tipo));
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela) "
        "VALUES (1, 5, 1, 2.00)");
    EXPECT_EQ(Autoriza("Limpar Pagamento", ""), "OK: LIMPAR PAGAMENTO");
    for (int id : {10, 11, 12, 13})
        EXPECT_EQ(Situacao(id), "DISP") << id;
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_pagto"), "0");

    // The back office refusing the release: nothing is deleted.
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela, "
        "id_vale) VALUES (1, 1, 10, 1.00, 10)");
    sim::SimFault f;
    f.pathPrefix = "/v2/bulkvouchers";
    f.status = 500;
    f.body = R"({"message":"Falha simulada"})";
    simulador->SetFault(f);
    const Status recusado = descontos.LimpaPagamentos();
    EXPECT_FALSE(recusado.ok());
    EXPECT_NE(recusado.text().find("Falha simulada"), std::string::npos) << recusado.text();
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_pagto"), "1");

    // The payments that cannot be read: nothing released, the failure told.
    dm.conSQLite.Exec("ALTER TABLE pdv_cupom_pagto RENAME TO pdv_cupom_pagto_fora");
    EXPECT_FALSE(descontos.LimpaPagamentos().ok());
    dm.conSQLite.Exec("ALTER TABLE pdv_cupom_pagto_fora RENAME TO pdv_cupom_pagto");
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_pagto"), "1");
}

}  // namespace
}  // namespace pdv::teste
