// Payment screen: the wizard paths against the back-office simulator
// (cheques, card terminal, vouchers, PIX) and the drawer wait read through
// the printer-status library's stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "checkout/tests/pagamentoteste.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "posprinter/tlibnaofiscal.h"

namespace pdv::testing {
namespace {

namespace fs = std::filesystem;

// ---- Cheques ----

class PagamentoCheque : public PagamentoTeste {
protected:
    // A cheque payment of that amount up to the grid of n cheques.
    void AteAGrade(const char* valor, const char* digitado, int cheques) {
        Venda(valor, true);
        Paga("2", digitado);
        ASSERT_EQ(pagamento->Tela.aba, TAbaPagamento::ChqContas) << Mensagem();
        pagamento->SelecionaConta();
        ASSERT_EQ(pagamento->Tela.aba, TAbaPagamento::ChqPlanos) << Mensagem();
        pagamento->CliquePlano(cheques - 1);
        pagamento->EnterPlano();
        ASSERT_EQ(pagamento->Tela.aba, TAbaPagamento::ChqNumeros) << Mensagem();
    }
    std::vector<std::string> Coluna(int c) const {
        std::vector<std::string> v;
        for (const auto& linha : pagamento->Tela.stgDadosCheques)
            v.push_back(linha[static_cast<std::size_t>(c)]);
        return v;
    }
};

TEST_F(PagamentoCheque, ContasPlanosGradeENumerosDoSimulador) {
    Venda("300", true);
    Paga("2", "300,00");
    const TTelaPagamento& t = pagamento->Tela;
    ASSERT_TRUE(t.wizardVisivel);
    EXPECT_EQ(t.lbxContaBanc.linhas, (std::vector<std::string>{"001  AG:0123  45678-9", "237  AG:0004  1111-1"}));
    EXPECT_EQ(t.lblParcelamento, "Selecione a conta");
    EXPECT_FALSE(t.btnCheqPagarHabilitado);

    pagamento->Tela.lbxContaBanc.selecionada = 1;
    pagamento->SelecionaConta();
    EXPECT_EQ(pagamento->Pagto().id_conta_fk, 42);
    ASSERT_EQ(t.aba, TAbaPagamento::ChqPlanos) << Mensagem();
    EXPECT_EQ(LastRequest().path, "/parcelas/10?tpag=2&valor=300.00") << "the offer: no plan yet";
    EXPECT_EQ(t.lblContaBanc, "ID=42  PLANO=1");
    ASSERT_GE(t.lbxParcelamento.linhas.size(), 3u);
    EXPECT_EQ(t.lbxParcelamento.linhas[0], "  1 x300,00");
    EXPECT_EQ(t.lbxParcelamento.linhas[2], "  3 x100,00");
    EXPECT_EQ(t.lblParcelamento, "Parcelas: 1");
    pagamento->CliquePlano(2);
    EXPECT_EQ(t.lblParcelamentoTag, 3);
    EXPECT_EQ(t.lblParcelamento, "Parcelas: 3");

    // The schedule of the plan chosen, asked of the back office with the
    // plan's group (its name "?plano", escaped) and answered by it.
    pagamento->EnterPlano();
    ASSERT_EQ(t.aba, TAbaPagamento::ChqNumeros) << Mensagem();
    EXPECT_EQ(LastRequest().path, "/parcelas/10?tpag=2&valor=300.00&%3Fplano=1&vezes=3");
    EXPECT_EQ(Coluna(2), (std::vector<std::string>{"    100,00", "    100,00", "    100,00"}));
    EXPECT_EQ(Coluna(1), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(t.lblTotalCheques, "300,00");
    EXPECT_EQ(pagamento->TotalCheques(), M("300"));
    EXPECT_EQ(Coluna(0)[0].size(), 10u);
    EXPECT_FALSE(t.btnCheqPagarHabilitado);

    pagamento->Tela.edtPrimCheque = "123456";
    pagamento->EnterPrimeiroCheque();
    EXPECT_EQ(Coluna(1), (std::vector<std::string>{"123456", "123457", "123458"}));
    EXPECT_TRUE(t.btnCheqPagarHabilitado);
    EXPECT_TRUE(t.btnCheqEditarHabilitado);

    pagamento->PagarCheques();
    EXPECT_EQ(Pagamentos("cod_tpag_fk, id_conta_fk, numero_cheque, valor_parcela, length(data_deposito)"),
              "2|42|123456|100|10\n2|42|123457|100|10\n2|42|123458|100|10\n");
    EXPECT_EQ(emissao.emissoes, 1);
}

TEST_F(PagamentoCheque, ValoresEditadosComOArredondamentoDaParteECadaUmAcimaDe10) {
    AteAGrade("300", "300,00", 3);
    pagamento->Tela.edtPrimCheque = "000100";
    pagamento->EnterPrimeiroCheque();
    pagamento->EditarCheques();
    EXPECT_TRUE(pagamento->Tela.stgDadosChequesEditavel);

    EXPECT_TRUE(pagamento->ValidaValorCheque(0, "150,00"));
    EXPECT_EQ(Coluna(2), (std::vector<std::string>{"150,00", "75,00", "75,00"}));
    EXPECT_FALSE(pagamento->ValidaValorCheque(0, "290,00"));
    EXPECT_EQ(Mensagem(), "Demais parcelas abaixo de 10,00");
    EXPECT_FALSE(pagamento->ValidaValorCheque(0, "300,01"));
    EXPECT_EQ(Mensagem(), "Valor digitado excede 300,00");
    EXPECT_EQ(Coluna(2), (std::vector<std::string>{"150,00", "75,00", "75,00"}));
    // Exactly 10,00 left for each other cheque is accepted.
    EXPECT_TRUE(pagamento->ValidaValorCheque(1, "280,00"));
    EXPECT_EQ(Coluna(2), (std::vector<std::string>{"10,00", "280,00", "10,00"}));

    // A sum that no longer matches is refused and nothing is stored.
    pagamento->Tela.stgDadosCheques[0][2] = "11,00";
    pagamento->PagarCheques();
    EXPECT_EQ(Mensagem(), "Soma dos cheques digitados difere do previamente informado");
    EXPECT_EQ(Pagamentos("numero_parcela"), "");
}

TEST_F(PagamentoCheque, ODiferencaDoArredondamentoVaiParaOUltimoCheque) {
    AteAGrade("100", "100,00", 3);
    EXPECT_EQ(pagamento->TotalCheques(), M("100"));
    pagamento->Tela.edtPrimCheque = "7";
    pagamento->EnterPrimeiroCheque();
    ASSERT_TRUE(pagamento->ValidaValorCheque(0, "33,33"));
    // (100 - 33.33) / 2 = 33.335, halves to the even cent: 33.34; the last
    // cheque takes the difference.
    EXPECT_EQ(Coluna(2), (std::vector<std::string>{"33,33", "33,34", "33,33"}));
    pagamento->PagarCheques();
    EXPECT_EQ(Pagamentos("numero_cheque, valor_parcela"), "7|33.33\n8|33.34\n9|33.33\n");
}

TEST_F(PagamentoCheque, DivisaoArredondaMetadesParaOCentavoPar) {
    struct Caso {
        const char* valor;
        int partes;
        const char* esperado;
    } casos[] = {{"66.67", 2, "33.34"}, {"66.65", 2, "33.32"}, {"0.05", 2, "0.02"},
                 {"0.15", 2, "0.08"},   {"100", 3, "33.33"},   {"200", 3, "66.67"}};
    for (const Caso& c : casos)
        EXPECT_EQ(TPagamento::DivideCentavos(M(c.valor), c.partes), M(c.esperado)) << c.valor << "/" << c.partes;
}

// A cell that cannot be read, or a row the database refuses, stores no
// cheque at all.
TEST_F(PagamentoCheque, ChequesGravadosTodosOuNenhum) {
    AteAGrade("300", "300,00", 3);
    pagamento->Tela.edtPrimCheque = "123456";
    pagamento->EnterPrimeiroCheque();
    const auto linhas = pagamento->Tela.stgDadosCheques;
    pagamento->Tela.stgDadosCheques[2][0] = "31/02/20xx";
    pagamento->PagarCheques();
    EXPECT_EQ(Mensagem(), "Data inválida: \"31/02/20xx\"");
    EXPECT_EQ(Pagamentos("numero_cheque"), "");

    pagamento->Tela.stgDadosCheques = linhas;
    dm.conSQLite.Exec(
        "CREATE TRIGGER recusa BEFORE INSERT ON pdv_cupom_pagto WHEN NEW.numero_cheque = 123458 "
        "BEGIN SELECT RAISE(ABORT, 'cheque recusado'); END;");
    pagamento->PagarCheques();
    EXPECT_NE(Mensagem().find("cheque recusado"), std::string::npos) << Mensagem();
    EXPECT_EQ(Pagamentos("numero_cheque"), "");
    EXPECT_EQ(pagamento->Tela.aba, TAbaPagamento::ChqNumeros);

    dm.conSQLite.Exec("DROP TRIGGER recusa");
    pagamento->PagarCheques();
    EXPECT_EQ(Pagamentos("numero_cheque"), "123456\n123457\n123458\n");
}

TEST_F(PagamentoCheque, FalhaDoSimuladorFicaNaMensagem) {
    sim->SetFault({.pathPrefix = "/contasbancarias/", .status = 500, .body = R"({"resp":"Serviço indisponível"})"});
    Venda("100", true);
    Paga("2", "100,00");
    EXPECT_NE(Mensagem().find("Serviço indisponível"), std::string::npos) << Mensagem();
    EXPECT_FALSE(pagamento->Tela.wizardVisivel);
    EXPECT_EQ(pagamento->TeclaEsc(), false) << "ESC then goes back to the sale page";
}

// ---- Card terminal ----

using PagamentoPos = PagamentoTeste;

TEST_F(PagamentoPos, ParcelasBandeiraENsuDoCartaoDeCredito) {
    Venda("50");
    Paga("3", "50,00");
    const TTelaPagamento& t = pagamento->Tela;
    ASSERT_EQ(t.aba, TAbaPagamento::POS);
    EXPECT_EQ(t.lblPOSnomeLista, "Nº de parcelas");
    // Minimum instalment 20,00: 1 and 2 only.
    EXPECT_EQ(t.lbxOpcoesPOS.linhas, (std::vector<std::string>{"01 X R$ 50,00", "02 X R$ 25,00"}));
    EXPECT_EQ(t.lblPosParcela, "R$ 50,00");
    pagamento->Tela.lbxOpcoesPOS.selecionada = 1;
    pagamento->EnterOpcaoPOS();
    EXPECT_EQ(pagamento->Pagto().num_parc, 2);
    EXPECT_EQ(t.lblPosParcela, "02 X R$ 25,00");
    EXPECT_EQ(t.lblPOSnomeLista, "Bandeira:");
    EXPECT_EQ(t.lbxOpcoesPOS.linhas, (std::vector<std::string>{"01:VISA", "02:MASTERCARD"}));
    pagamento->EnterOpcaoPOS();
    EXPECT_EQ(pagamento->Pagto().card_tband, 1);
    EXPECT_EQ(t.foco, "edtNumNSU");

    pagamento->Tela.edtNumNSU = "   ";
    pagamento->ConfirmaPOS();
    EXPECT_EQ(Mensagem(), "NSU/CV inválido, verifique.");
    EXPECT_EQ(Pagamentos("numero_parcela"), "");

    pagamento->Tela.edtNumNSU = " 000123ABC ";
    pagamento->ConfirmaPOS();
    EXPECT_EQ(Pagamentos("cod_tpag_fk, num_parc, card_tband, card_cnpj, card_caut, comprovante, comprov_estab"),
              "3|2|1|1027058000191|000123ABC|POS Bandeira:VISA - NSU/CV: 000123ABC|\n");
    EXPECT_EQ(emissao.emissoes, 1);
}

TEST_F(PagamentoPos, DebitoPulaAsParcelasEBandeiraIlegivelDa99) {
    Venda("50");
    Paga("4", "50,00");
    ASSERT_EQ(pagamento->Tela.lbxOpcoesPOS.tag, 2);
    EXPECT_EQ(pagamento->Pagto().num_parc, 1);
    pagamento->Tela.lbxOpcoesPOS.linhas[0] = "XX:SEM CODIGO";
    pagamento->EnterOpcaoPOS();
    EXPECT_EQ(pagamento->Pagto().card_tband, 99);
}

// Each payment starts from an empty record: card fields an earlier payment
// (or the card library) left do not reach a card-terminal row.
TEST_F(PagamentoPos, RegistroDoPagamentoLimpoEntrePagamentos) {
    Venda("100");
    pagamento->Pagto().band_sitef = 20;
    pagamento->Pagto().modalidade_pagto = "CREDITO A VISTA";
    pagamento->Pagto().id_vale = 6;
    pagamento->Pagto().num_parc = 5;
    Paga("4", "40,00");
    pagamento->EnterOpcaoPOS();
    pagamento->Tela.edtNumNSU = "1";
    pagamento->ConfirmaPOS();
    Paga("1", "60,00");
    EXPECT_EQ(Pagamentos("cod_tpag_fk, num_parc, band_sitef, modalidade_pagto, id_vale, comprovante"),
              "4|1|NULL||NULL|POS Bandeira:VISA - NSU/CV: 1\n1|NULL|NULL|NULL|NULL|NULL\n");
}

TEST_F(PagamentoPos, EscNaAbaDoPosVoltaParaAListaSemGravar) {
    Venda("50");
    Paga("3", "50,00");
    EXPECT_TRUE(pagamento->TeclaEsc());
    EXPECT_FALSE(pagamento->Tela.wizardVisivel);
    EXPECT_EQ(pagamento->Tela.lbxSitefMenu.linhas.size(), 8u);
    EXPECT_EQ(Pagamentos("numero_parcela"), "");
}

// ---- Vouchers ----

class PagamentoVale : public PagamentoTeste {
protected:
    // Opens the voucher tab on a sale and looks a code up.
    void Pesquisa(const char* codigo) {
        Paga("5", "0");
        pagamento->Tela.edtCodigoVale = codigo;
        pagamento->PesquisaVouchers();
    }
};

TEST_F(PagamentoVale, CadaRegraDeRecusaNaOrdem) {
    struct Caso {
        const char* codigo;
        const char* venda;
        const char* pagoAntes;  // cash paid before the voucher
        const char* mensagem;
    } casos[] = {
        {"desc", "100", "0", "Tipo inválido: DESCONTO"},
        {"DESCUSADO", "100", "0", "Tipo inválido: DESCONTO"},  // the first rule wins
        {"CINQUENTA", "40", "0", "Valor do vale excede valor do cupom"},
        {"CINQUENTA", "80", "50", "Valor do vale excede valor a pagar"},
        {"USADO", "100", "0", "Situação inválida: vale em uso"},  // never the back office's code "VINC"
        {"OUTRO", "100", "0", "Vale vinculado a outra pessoa"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        Venda(c.venda, true);
        if (M(c.pagoAntes) > Money())
            Paga("1", "50,00");
        Pesquisa(c.codigo);
        ASSERT_EQ(pagamento->Tela.lbxVouchers.linhas.size(), 1u) << Mensagem();
        if (std::string(c.codigo) == "USADO")  // its situation in place of its value, in Portuguese
            EXPECT_EQ(pagamento->Tela.lbxVouchers.linhas[0], "USADO                          em uso");
        pagamento->EnterVoucher();
        EXPECT_EQ(Mensagem(), c.mensagem);
        EXPECT_EQ(Pagamentos("count(*)"), std::string(M(c.pagoAntes) > Money() ? "1" : "0") + "\n");
    }
    // Nothing was bound at the back office.
    for (const auto& rq : sim->Requests())
        EXPECT_NE(rq.method, "PUT") << rq.path;
}

TEST_F(PagamentoVale, ValeAceitoFicaVincNoSimuladorEUmaVezPorVenda) {
    TSQLCupom& cupom = Venda("100", true);
    Pesquisa("vale20");
    ASSERT_EQ(pagamento->Tela.lbxVouchers.linhas.size(), 1u) << Mensagem();
    EXPECT_EQ(pagamento->Tela.lbxVouchers.linhas[0], "VALE20                          20,00");
    pagamento->EnterVoucher();
    EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela, id_vale"), "10|20|6\n");
    const auto vale = sim->Voucher(6);
    ASSERT_TRUE(vale);
    EXPECT_EQ((*vale)["situacao"], "VINC");
    EXPECT_EQ((*vale)["observacoes"], "Cupom " + std::to_string(cupom.num_cupom));

    // The same voucher again on this sale (the list still shows it free).
    Paga("5", "0");
    pagamento->MontaListaVales();
    pagamento->EnterVoucher();
    EXPECT_EQ(Mensagem(), "Parcela 1 já está usando esse vale");
    EXPECT_EQ(Pagamentos("count(*)"), "1\n");
}

TEST_F(PagamentoVale, ValeTrocaPeloClienteEValeComCodigoDigitadoSemPut) {
    Venda("100");
    Paga("5", "0");
    pagamento->AlternaValeTroca(true);
    EXPECT_FALSE(pagamento->Tela.edtCodigoValeHabilitado);
    pagamento->PesquisaVouchers();
    EXPECT_EQ(Mensagem(), "Vale Troca: identifique o cupom");
    pagamento->AlternaValeTroca(false);
    pagamento->PesquisaVouchers();
    EXPECT_EQ(Mensagem(), "Vale Promocional: digite o código");

    Venda("100", true);
    Paga("5", "0");
    pagamento->AlternaValeTroca(true);
    pagamento->PesquisaVouchers();
    ASSERT_EQ(pagamento->Tela.lbxVouchers.linhas.size(), 1u) << Mensagem();
    EXPECT_EQ(pagamento->IdsVouchers(), std::vector<std::string>{"7"});

    sim->ClearRequests();
    pagamento->IniciaPagamento(false);
    Paga("5", "0");
    pagamento->AlternaValeTroca(false);
    pagamento->Tela.edtCodigoVale = "digitado";
    pagamento->PesquisaVouchers();
    pagamento->EnterVoucher();
    EXPECT_EQ(Pagamentos("id_vale"), "8\n");
    for (const auto& rq : sim->Requests())
        EXPECT_NE(rq.method, "PUT") << rq.path;
}

// A voucher bound to the sale whose payment then fails to be stored is
// given back at the back office.
TEST_F(PagamentoVale, ValeVinculadoELiberadoSeOPagamentoNaoGrava) {
    Venda("100", true);
    dm.conSQLite.Exec(
        "CREATE TRIGGER falha BEFORE INSERT ON pdv_cupom_pagto BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");
    Pesquisa("VALE15");
    pagamento->EnterVoucher();
    EXPECT_NE(Mensagem().find("disco cheio"), std::string::npos) << Mensagem();
    EXPECT_EQ(Pagamentos("count(*)"), "0\n");
    const auto vale = sim->Voucher(7);
    ASSERT_TRUE(vale);
    EXPECT_EQ((*vale)["situacao"], "DISP");
    bool vinculou = false, liberou = false;
    for (const auto& rq : sim->Requests()) {
        vinculou = vinculou || (rq.method == "PUT" && rq.path == "/v2/vouchers/7");
        liberou = liberou || (rq.method == "POST" && rq.path == "/v2/bulkvouchers" &&
                              rq.body.find("\"ids\":[7]") != std::string::npos);
    }
    EXPECT_TRUE(vinculou);
    EXPECT_TRUE(liberou);
}

// ---- PIX ----

class PagamentoPix : public PagamentoTeste {
protected:
    void Cobra(const char* venda, const char* valor) {
        Venda(venda);
        // ENTER on the amount asks the back office for the charge at once.
        Paga("6", valor);
        ASSERT_EQ(pagamento->Tela.aba, TAbaPagamento::Pix);
        ASSERT_TRUE(pagamento->Tela.tmrPixAtivo) << Mensagem();
    }
    // Polls until the charge ends: at most 250 ticks of 100 ms (the polling's
    // own limit is 300), ample for the outcome the back office gives after
    // well under a second, however loaded the machine.
    void AteOFim() {
        for (int i = 0; i < 250 && pagamento->Tela.tmrPixAtivo; ++i) {
            pagamento->TickPix();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

TEST_F(PagamentoPix, CobrancaLiquidadaViraPagamentoComOQrMostrado) {
    // ACTIVE until the test lets the payer's bank answer.
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(600000));
    Cobra("80", "80,00");
    const TTelaPagamento& t = pagamento->Tela;
    EXPECT_EQ(t.memPix, (std::vector<std::string>{"R$ 80,00", "ID = 1"}));
    EXPECT_EQ(pagamento->Cobranca().pix_description, "LOJA DO TESTE");
    EXPECT_EQ(pagamento->Cobranca().numero_cupom, estado.Venda.Cupom.num_cupom);
    EXPECT_EQ(pagamento->Cobranca().id_abertura, "{ABERTURA-1}");

    pagamento->TickPix();
    EXPECT_EQ(t.lblStatusPIX, "Aguardando pagamento");
    // The picture of the data URL, decoded.
    ASSERT_GE(t.imgQRCodePix.size(), 8u);
    EXPECT_EQ(t.imgQRCodePix.substr(0, 4), "\x89PNG");
    EXPECT_EQ(t.pBarPix, 1);
    sim->SettlePixCharges();
    AteOFim();
    EXPECT_EQ(t.lblStatusPIX, "Paga");
    EXPECT_FALSE(t.tmrPixAtivo);
    const std::string txid = pagamento->Cobranca().pix_txid;
    EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela, pix_txid"), "17|80|" + txid + "\n");
    EXPECT_EQ(emissao.emissoes, 1);
    EXPECT_EQ(pagamento->Pagto().comprovante, "PIX ID: 1\nTXID: " + txid);
}

TEST_F(PagamentoPix, CobrancaRecusadaNaoGravaNada) {
    sim->SetPixOutcome("REJECTED", std::chrono::milliseconds(0));
    Cobra("80", "30,00");
    AteOFim();
    EXPECT_EQ(pagamento->Tela.lblStatusPIX, "Recusada");
    EXPECT_FALSE(pagamento->Tela.tmrPixAtivo);
    EXPECT_EQ(pagamento->Tela.memPix.back(), "Pagamento recusado pelo banco");
    EXPECT_EQ(Mensagem(), "Cobrança PIX 1 encerrada sem pagamento (recusada)");
    EXPECT_EQ(Pagamentos("count(*)"), "0\n");
}

// The polling has an end of its own, and says so.
TEST_F(PagamentoPix, AcompanhamentoTemLimiteDeTempo) {
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(600000));
    TConfigPagamento config;
    config.LimiteCobrancaPixSeg = 3;
    pagamento->Configura(config);
    Cobra("80", "80,00");
    for (int i = 0; i < 3; ++i)
        pagamento->TickPix();
    EXPECT_FALSE(pagamento->Tela.tmrPixAtivo);
    EXPECT_EQ(Mensagem(), "Cobrança PIX 1 sem resposta após 3 s: acompanhamento encerrado");
    EXPECT_EQ(pagamento->Tela.memPix.back(), Mensagem());
}

// A charge paid after the polling ended is not lost: it stays with its sale
// (also across a restart, in its file) and is settled when next seen, here
// the next sale's payment screen, as a PIX payment of that sale.
TEST_F(PagamentoPix, CobrancaPagaAposOLimiteFicaComAVendaEELiquidadaDepois) {
    TempFolder pasta{"pix-em-aberto"};
    TConfigPagamento config;
    config.ArquivoPixEmAberto = pasta.Path() + "pixemaberto.txt";
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(5000));
    config.LimiteCobrancaPixSeg = 1;
    pagamento->Configura(config);
    Cobra("80", "80,00");
    const std::int32_t venda = estado.Venda.Cupom.num_cupom;
    pagamento->TickPix();
    ASSERT_FALSE(pagamento->Tela.tmrPixAtivo);
    ASSERT_EQ(pagamento->CobrancasEmAberto().size(), 1u);
    EXPECT_EQ(pagamento->CobrancasEmAberto()[0].numCupom, venda);
    EXPECT_EQ(Pagamentos("count(*)"), "0\n");
    EXPECT_EQ(*ReadFileText(pagamento->Config().ArquivoPixEmAberto), "1;" + std::to_string(venda) + ";800000\n");

    // The next sale: the charge, paid meanwhile, goes to its own sale.
    Venda("10");
    ASSERT_NE(estado.Venda.Cupom.num_cupom, venda);
    int liquidadas = 0;
    for (int i = 0; i < 300 && liquidadas == 0; ++i) {
        liquidadas = pagamento->LiquidaCobrancasEmAberto();
        if (liquidadas == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(liquidadas, 1);
    EXPECT_TRUE(pagamento->CobrancasEmAberto().empty());
    EXPECT_EQ(*ReadFileText(pagamento->Config().ArquivoPixEmAberto), "");
    SqlQuery q(dm.conSQLite,
               "SELECT cod_tpag_fk, valor_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = " + std::to_string(venda));
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(0) + "|" + q.AsText(1), "17|80");
}

// ESC while the charge is live asks first: "Continuar" (the default) does
// not drop it, the payer may still pay, so it is followed to its end.
TEST_F(PagamentoPix, EscComCobrancaEmAbertoContinuaAcompanhando) {
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(300));
    Cobra("80", "80,00");
    ambiente.resposta = 1;  // "Continuar"
    EXPECT_TRUE(pagamento->TeclaEsc());
    EXPECT_EQ(ambiente.perguntas,
              (std::vector<std::string>{"Cobrança PIX: Desistir da cobrança PIX 1 de R$ 80,00? Ela será cancelada."}));
    EXPECT_TRUE(pagamento->Tela.tmrPixAtivo);
    EXPECT_EQ(pagamento->Tela.aba, TAbaPagamento::Pix);
    EXPECT_EQ(pagamento->Cobranca().id, 1);
    EXPECT_NE(Mensagem().find("Cobrança PIX 1 em aberto"), std::string::npos) << Mensagem();
    AteOFim();
    EXPECT_EQ(Pagamentos("cod_tpag_fk"), "17\n");
    EXPECT_EQ(Mensagem().find("em aberto"), std::string::npos) << "paid: the wait's text is over: " << Mensagem();

    // A charge the back office refused to create: ESC clears it and leaves
    // the tab.
    sim->SetFault({.pathPrefix = "/v2/pixcharges", .status = 500, .body = R"({"resp":"Serviço indisponível"})"});
    Venda("10");
    Paga("6", "10,00");
    EXPECT_FALSE(pagamento->Tela.tmrPixAtivo);
    EXPECT_FALSE(pagamento->TeclaEsc());
    EXPECT_EQ(pagamento->Cobranca().id, 0);
}

// ESC and "Desistir" on a live charge: the charge is cancelled at the back
// office and the methods come back; a charge the payer's bank paid (or
// refused) before the cancellation arrived is taken as it ended; a
// cancellation that did not go through leaves the charge followed.
TEST_F(PagamentoPix, DesistenciaCancelaACobrancaOuRecebeOPagamentoQueChegou) {
    const struct {
        const char* nome;
        const char* desfecho;  // what the payer's bank does
        bool bancoRespondeu;  // before the cancellation reaches the back office
        bool foraDoAr;  // the cancellation does not reach it
        const char* status;  // of the charge at the back office afterwards
        const char* mensagem;  // after "Cobrança PIX <id> "
        const char* pagamentos;
        bool acompanhando;
    } casos[] = {
        {"cancelada", "LIQUIDATED", false, false, "CANCELLED", "cancelada: escolha outra forma de pagamento", "",
         false},
        {"paga antes", "LIQUIDATED", true, false, "LIQUIDATED", "já estava paga: pagamento recebido", "17|80\n", false},
        {"recusada antes", "REJECTED", true, false, "REJECTED",
         "encerrada sem pagamento (recusada): escolha outra forma de pagamento", "", false},
        {"sem resposta", "LIQUIDATED", false, true, "ACTIVE", "não cancelada (", "", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        sim->SetPixOutcome(c.desfecho, std::chrono::milliseconds(600000));
        ASSERT_NO_FATAL_FAILURE(Cobra("80", "80,00"));
        const std::int64_t id = pagamento->Tela.tmrPixTag;
        const std::string caminho = "/v2/pixcharges/" + std::to_string(id);
        const int emissoes = emissao.emissoes;
        if (c.bancoRespondeu)
            sim->SettlePixCharges();
        if (c.foraDoAr)
            sim->SetFault({.pathPrefix = caminho, .status = 503, .notJson = true});
        ambiente.resposta = 0;  // "Desistir"
        EXPECT_TRUE(pagamento->TeclaEsc());
        sim->ClearFault();
        EXPECT_EQ(LastRequest().method, "DELETE");
        EXPECT_EQ(LastRequest().path, caminho);
        EXPECT_TRUE(StartsWith(Mensagem(), Format("Cobrança PIX %lld %s", static_cast<long long>(id), c.mensagem)))
            << Mensagem();
        EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela"), c.pagamentos);
        EXPECT_EQ(pagamento->Tela.tmrPixAtivo, c.acompanhando);
        TRetagPixCharge naRetaguarda;
        ASSERT_TRUE(r.WS_PixCharges_Get(nullptr, naRetaguarda, id).ok());
        EXPECT_EQ(naRetaguarda.status, c.status);
        if (c.acompanhando) {
            // Still followed: the next ESC, answered, cancels it.
            EXPECT_EQ(pagamento->Tela.aba, TAbaPagamento::Pix);
            EXPECT_TRUE(pagamento->TeclaEsc());
            EXPECT_FALSE(pagamento->Tela.tmrPixAtivo);
            ASSERT_TRUE(r.WS_PixCharges_Get(nullptr, naRetaguarda, id).ok());
            EXPECT_EQ(naRetaguarda.status, "CANCELLED");
        }
        if (*c.pagamentos == '\0') {
            // Back to the methods, with nothing paid and no charge left.
            EXPECT_FALSE(pagamento->Tela.wizardVisivel);
            EXPECT_TRUE(pagamento->Tela.lbxSitefMenu.habilitada);
            EXPECT_EQ(pagamento->Cobranca().id, 0);
            EXPECT_EQ(emissao.emissoes, emissoes);
        } else {
            EXPECT_EQ(emissao.emissoes, emissoes + 1) << "paid in full: issued";
        }
    }
}

// A back office whose charge answers are the test's: the creation's, then
// one per poll (the last one repeated).
class RetaguardaPixRoteirizada : public TRetaguardaPagamento {
public:
    explicit RetaguardaPixRoteirizada(TRetaguarda& r) : TRetaguardaPagamento(r) {}
    Status CriaCobrancaPix(TRetagPixCharge& cobranca) override {
        cobranca.id = 7;
        cobranca.message = "OK";
        cobranca.status = "ACTIVE";
        cobranca.imagem_qrcode = imagemCriacao;
        cobranca.pix_txid = "TXID7";
        return Status::Ok();
    }
    Status ConsultaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) override {
        EXPECT_EQ(id, 7);
        const auto& [status, imagem] = consultas[std::min(consultasFeitas++, consultas.size() - 1)];
        cobranca.status = status;
        cobranca.imagem_qrcode = imagem;
        return Status::Ok();
    }
    std::string imagemCriacao;
    std::vector<std::pair<std::string, std::string>> consultas;  // status, imagem_qrcode
    std::size_t consultasFeitas = 0;
};

class PagamentoPixQrCode : public PagamentoTeste {
protected:
    void SetUp() override {
        PagamentoTeste::SetUp();
        roteiro = std::make_unique<RetaguardaPixRoteirizada>(r);
        pagamento =
            std::make_unique<TPagamento>(estado, estacao, dm, layout, emitente, *listas, *roteiro, ambiente, emissao);
        pagamento->InicializaTela();
    }
    static std::string DataUrl(const std::string& bytes) { return "data:image/png;base64," + Base64Encode(bytes); }
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "QR-DA-COBRANCA";
    std::unique_ptr<RetaguardaPixRoteirizada> roteiro;
};

// Every state of a charge the back office's PIX API gives reads in
// Portuguese on the PIX panel, in its memo and on the message line (fault:
// "ACTIVE" while it waited); one the station does not know reads as such.
// The back office's own code goes to the log.
TEST_F(PagamentoPixQrCode, CadaSituacaoDaCobrancaEmPortugues) {
    const struct {
        const char* status;
        const char* painel;
        bool acompanhando;
        const char* mensagem;  // after the poll
    } casos[] = {
        {"ACTIVE", "Aguardando pagamento", true, ""},
        {"LIQUIDATED", "Paga", false, ""},
        {"REJECTED", "Recusada", false, "Cobrança PIX 7 encerrada sem pagamento (recusada)"},
        {"CANCELLED", "Cancelada", false, "Cobrança PIX 7 encerrada sem pagamento (cancelada)"},
        {"EXPIRED", "Situação desconhecida", false, "Cobrança PIX 7 encerrada sem pagamento (situação desconhecida)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.status);
        roteiro->consultas = {{c.status, ""}};
        roteiro->consultasFeitas = 0;
        Venda("80");
        Paga("6", "80,00");
        ASSERT_TRUE(pagamento->Tela.tmrPixAtivo) << Mensagem();
        log.Clear();
        pagamento->TickPix();
        EXPECT_EQ(pagamento->Tela.lblStatusPIX, c.painel);
        EXPECT_EQ(pagamento->Tela.tmrPixAtivo, c.acompanhando);
        if (*c.mensagem)
            EXPECT_EQ(Mensagem(), c.mensagem);
        for (const std::string& linha : pagamento->Tela.memPix)
            EXPECT_EQ(linha.find(c.status), std::string::npos) << linha;
        EXPECT_NE(std::find(pagamento->Tela.memPix.begin(), pagamento->Tela.memPix.end(), c.painel),
                  pagamento->Tela.memPix.end());
        EXPECT_NE(log.Text().find(std::string("Cobrança PIX 7: situação ") + c.status), std::string::npos)
            << log.Text();
        if (c.acompanhando) {
            // A poll that repeats the state adds no line.
            const std::size_t linhas = pagamento->Tela.memPix.size();
            pagamento->TickPix();
            EXPECT_EQ(pagamento->Tela.memPix.size(), linhas);
            pagamento->Tela.tmrPixAtivo = false;
        }
    }
}

// Paid before the first poll: the code was on screen from the charge's
// creation, and the payment is stored at that poll.
TEST_F(PagamentoPixQrCode, QrDaCriacaoMostradoMesmoComACobrancaPagaNaPrimeiraConsulta) {
    roteiro->imagemCriacao = DataUrl(png);
    roteiro->consultas = {{"LIQUIDATED", ""}};
    Venda("80");
    Paga("6", "80,00");
    ASSERT_EQ(pagamento->Tela.aba, TAbaPagamento::Pix);
    ASSERT_TRUE(pagamento->Tela.tmrPixAtivo) << Mensagem();
    EXPECT_EQ(pagamento->Tela.imgQRCodePix, png);
    pagamento->TickPix();
    EXPECT_EQ(roteiro->consultasFeitas, 1u);
    EXPECT_EQ(pagamento->Tela.lblStatusPIX, "Paga");
    EXPECT_FALSE(pagamento->Tela.tmrPixAtivo);
    EXPECT_EQ(pagamento->Tela.imgQRCodePix, png);
    EXPECT_EQ(Pagamentos("cod_tpag_fk, pix_txid"), "17|TXID7\n");
}

// The creation's picture, when it is one, is shown at once; the polls of an
// active charge still show the picture they carry.
TEST_F(PagamentoPixQrCode, QrDaCriacaoEDasConsultasAtivas) {
    const std::string outro = std::string("\x89PNG\r\n\x1a\n", 8) + "QR-DA-CONSULTA";
    struct Caso {
        const char* nome;
        std::string criacao;  // imagem_qrcode of the creation's answer
        std::string naCriacao;  // the picture shown after it
    };
    const Caso casos[] = {
        {"PNG", DataUrl(png), png},
        {"sem imagem", "", ""},
        {"outro tipo de imagem", "data:image/gif;base64," + Base64Encode("GIF89a"), ""},
        {"nao e PNG", DataUrl("GIF89a"), ""},
        {"Base64 invalido", "data:image/png;base64,@@@@", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        roteiro->imagemCriacao = c.criacao;
        roteiro->consultas = {{"ACTIVE", ""}, {"ACTIVE", DataUrl(outro)}, {"LIQUIDATED", ""}};
        roteiro->consultasFeitas = 0;
        Venda("80");
        // ENTER on the amount creates the charge.
        Paga("6", "80,00");
        ASSERT_EQ(pagamento->Tela.aba, TAbaPagamento::Pix);
        ASSERT_TRUE(pagamento->Tela.tmrPixAtivo) << Mensagem();
        EXPECT_EQ(pagamento->Tela.imgQRCodePix, c.naCriacao);
        pagamento->TickPix();  // active, no picture: the one shown stays
        EXPECT_EQ(pagamento->Tela.imgQRCodePix, c.naCriacao);
        pagamento->TickPix();  // active, with a picture: shown
        EXPECT_EQ(pagamento->Tela.imgQRCodePix, outro);
        pagamento->TickPix();
        EXPECT_FALSE(pagamento->Tela.tmrPixAtivo);
        EXPECT_EQ(Pagamentos("cod_tpag_fk"), "17\n");
    }
}

// The charge paid in full: the PIX tab gives way to the issuing log, and no
// control of the payment page is left to take the focus from the sale page
// that follows.
TEST_F(PagamentoPix, CobrancaPagaDeixaOLogDaEmissaoAVistaESemFocoNaPagina) {
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(0));
    Cobra("80", "80,00");
    EXPECT_EQ(pagamento->Tela.foco, "btnGerarPIX");
    AteOFim();
    ASSERT_EQ(emissao.emissoes, 1);
    EXPECT_FALSE(pagamento->Tela.wizardVisivel);
    EXPECT_TRUE(pagamento->Tela.memEmissaoCupomVisivel);
    EXPECT_EQ(pagamento->Tela.foco, "");
}

// A part paid by PIX: the method list is back, with the focus, for the rest.
TEST_F(PagamentoPix, ParteEmPixVoltaParaALista) {
    sim->SetPixOutcome("LIQUIDATED", std::chrono::milliseconds(0));
    Cobra("80", "30,00");
    AteOFim();
    EXPECT_EQ(emissao.emissoes, 0);
    EXPECT_FALSE(pagamento->Tela.wizardVisivel);
    EXPECT_TRUE(pagamento->Tela.lbxSitefMenu.habilitada);
    EXPECT_EQ(pagamento->Tela.foco, "lbxSitefMenu");
    EXPECT_EQ(pagamento->Tela.lblPagtoFalta, "50,00");
}

// ---- Drawer wait through the printer-status library ----

class PagamentoGaveta : public PagamentoTeste {
protected:
    void SetUp() override {
        PagamentoTeste::SetUp();
        fs::copy_file(PDV_PRINTERSTATUS_LIB, fs::path(biblioteca.Path()) / TLibNaoFiscal::NomeLib);
        lib.PathDLL = biblioteca.Path();
        lib.Porta = "/dev/usb/lp0";
        lib.CarregaLib();
        emissao.statusImpressora = [this](bool leGaveta) { return lib.StatusImpressora(leGaveta); };
        estado.Operador.Login.gaveta = true;
        Gaveta("Le_Status=24;Le_Status_Gaveta=1");  // open
    }
    void TearDown() override {
        ::unsetenv("PDV_PRINTERSTATUS");
        PagamentoTeste::TearDown();
    }
    static void Gaveta(const char* respostas) { ::setenv("PDV_PRINTERSTATUS", respostas, 1); }
    void Vendido() {
        Venda("10");
        Paga("1", "10,00");
        ASSERT_TRUE(pagamento->Tela.tmrGavetaAtivo);
    }

    TempFolder biblioteca{"checkout-lib"};
    TLibNaoFiscal lib;
};

TEST_F(PagamentoGaveta, EsperaAteAGavetaFechar) {
    Vendido();
    for (int i = 0; i < 30; ++i)
        pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 0);
    EXPECT_EQ(pagamento->Tela.memEmissaoCupom, std::vector<std::string>{"**** Feche a gaveta"});
    EXPECT_EQ(Mensagem(), "AVISO: Gaveta aberta - feche a gaveta ou tecle ESC (54 s)");
    Gaveta("Le_Status=24;Le_Status_Gaveta=2");  // closed
    pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 1);
    EXPECT_FALSE(pagamento->Tela.tmrGavetaAtivo);
}

TEST_F(PagamentoGaveta, EsperaTemLimiteEAvisaOOperador) {
    TConfigPagamento config;
    config.LimiteEsperaGavetaSeg = 2;
    pagamento->Configura(config);
    Gaveta("Le_Status=32");  // out of paper
    Vendido();
    for (int i = 0; i < 9; ++i)
        pagamento->TickGaveta();
    EXPECT_TRUE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(Mensagem(), "ERRO: Impressora sem papel - feche a gaveta ou tecle ESC (1 s)");
    pagamento->TickGaveta();
    EXPECT_FALSE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.novasVendas, 1);
    EXPECT_EQ(Mensagem(), "ERRO: Impressora sem papel - espera encerrada após 2 s");
}

TEST_F(PagamentoGaveta, EscEncerraAEspera) {
    Vendido();
    pagamento->TickGaveta();
    EXPECT_TRUE(pagamento->TeclaEsc());
    EXPECT_FALSE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.novasVendas, 1);
    // The printer saved as PDF has no drawer: the 20 ticks apply.
    estacao.impressora = "PDF";
    Vendido();
    for (int i = 0; i < 20; ++i)
        pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 2);
}

}  // namespace
}  // namespace pdv::testing
