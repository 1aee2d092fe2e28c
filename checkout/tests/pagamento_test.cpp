// Payment screen: the method list, release check, amounts with change and
// the storing of a payment; the hand-over to issuing and the drawer wait.
#include <functional>

#include <gtest/gtest.h>

#include "checkout/tests/pagamentoteste.h"

namespace pdv::testing {
namespace {

using PagamentoBasico = PagamentoTeste;

TEST_F(PagamentoBasico, ListaMostraAsFormasETotaisDaVenda) {
    Venda("1234.5");
    const TTelaPagamento& t = pagamento->Tela;
    ASSERT_EQ(t.lbxSitefMenu.linhas.size(), 8u);
    EXPECT_EQ(t.lbxSitefMenu.linhas[0], "1: Dinheiro");
    EXPECT_EQ(t.lbxSitefMenu.selecionada, 0);
    EXPECT_EQ(t.lblValorCupom, "1.234,50");
    EXPECT_EQ(t.lblPagtoTotal, "0,00");
    EXPECT_EQ(t.lblPagtoFalta, "1.234,50");
    EXPECT_EQ(t.lblSitefMenu, "Selecione a forma de pagamento:");
    EXPECT_EQ(Mensagem(), "CONSUMIDOR");
    EXPECT_EQ(emissao.emissoes, 0);
}

// Cash takes change once, up to 200,00 inclusive; other methods take none.
TEST_F(PagamentoBasico, TrocoSoEmDinheiroUmaVezAte200) {
    struct Caso {
        const char* tecla;
        const char* digitado;
        const char* trocoAnterior;  // change already stored on the sale
        const char* mensagem;  // empty: accepted
        const char* pago;  // the stored payment
        const char* troco;  // the sale's change afterwards
    } casos[] = {
        {"1", "250,00", "0", "", "100.00", "150.00"},
        {"1", "300,01", "0", "Troco máximo: 200,00", "", ""},
        {"1", "300,00", "0", "", "100.00", "200.00"},
        {"1", "0", "0", "Valor inválido!", "", ""},
        {"1", "abc", "0", "Valor inválido!", "", ""},
        {"1", "150,00", "5", "Troco já foi informado", "", ""},
        {"6", "100,01", "0", "Troco somente em DINHEIRO", "", ""},
        {"1", "100,00", "0", "", "100.00", ""},
    };
    emitente.pix_dinamico = false;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tecla) + " " + c.digitado);
        emissao.emissoes = 0;
        TSQLCupom& cupom = Venda("100");
        cupom.troco = M(c.trocoAnterior);
        Paga(c.tecla, c.digitado);
        if (*c.mensagem) {
            EXPECT_EQ(Mensagem(), c.mensagem);
            EXPECT_EQ(Pagamentos("valor_parcela"), "");
            EXPECT_EQ(pagamento->Tela.foco, "edtPagtoValor");
            continue;
        }
        EXPECT_EQ(Pagamentos("printf('%.2f', valor_parcela)"), std::string(c.pago) + "\n");
        const std::string troco =
            Valor("SELECT iif(troco IS NULL, 'NULL', printf('%.2f', troco)) FROM pdv_cupom_fiscal WHERE num_cupom = " +
                  std::to_string(cupom.num_cupom))
                .value_or("?");
        EXPECT_EQ(troco, *c.troco ? c.troco : "NULL");
        EXPECT_EQ(emissao.emissoes, 1) << "paid in full: issued";
    }
}

// A method's key on the list chooses it and asks its amount; the digits of
// the amount are the amount's, whichever methods they name.
TEST_F(PagamentoBasico, TeclaDaFormaEscolheEPedeOValor) {
    emitente.pix_dinamico = false;
    Venda("80");
    ASSERT_TRUE(pagamento->TeclaForma("1"));
    const TTelaPagamento& t = pagamento->Tela;
    EXPECT_EQ(pagamento->Pagto().cod_tpag_fk, 1);
    EXPECT_EQ(t.edtPagtoValorRotulo, "Dinheiro (1)");
    EXPECT_TRUE(t.edtPagtoValorHabilitado);
    EXPECT_EQ(t.foco, "edtPagtoValor");
    EXPECT_FALSE(t.lbxSitefMenu.habilitada);
    // The list is disabled while the amount is typed: its keys choose nothing.
    for (const char* tecla : {"5", "6", "0"})
        EXPECT_FALSE(pagamento->TeclaForma(tecla)) << tecla;
    EXPECT_EQ(pagamento->Pagto().cod_tpag_fk, 1);
    pagamento->Tela.edtPagtoValor = "50,00";
    pagamento->InserirPagamento();
    EXPECT_EQ(Pagamentos("cod_tpag_fk || ':' || printf('%.2f', valor_parcela)"), "1:50.00\n");
    EXPECT_EQ(t.lblPagtoFalta, "30,00");
    // Back on the list: a key no method has is the list's own; another key
    // chooses its method.
    EXPECT_FALSE(pagamento->TeclaForma("9"));
    EXPECT_FALSE(pagamento->TeclaForma("D"));
    ASSERT_TRUE(pagamento->TeclaForma("4"));
    EXPECT_EQ(t.edtPagtoValorRotulo, "Débito (4)");
    EXPECT_EQ(t.edtPagtoValor, "30,00");
}

TEST_F(PagamentoBasico, ValeAceitaZeroEAbreAAbaDoVale) {
    Venda("100");
    Paga("5", "0");
    EXPECT_TRUE(pagamento->Tela.wizardVisivel);
    EXPECT_EQ(pagamento->Tela.aba, TAbaPagamento::Vale);
    EXPECT_FALSE(pagamento->Tela.panBotoesVisivel);
    EXPECT_EQ(pagamento->Tela.foco, "edtCodigoVale");
}

TEST_F(PagamentoBasico, FormaComCodigoDeTransacaoSoComLiberacaoDoSupervisor) {
    Venda("100");
    Escolhe("7");
    EXPECT_EQ(Mensagem(), "A forma de pagamento \"Crediário\" requer liberação");
    EXPECT_FALSE(pagamento->Tela.edtPagtoValorHabilitado);
    estado.Pagamento.FormaLiberada = 1105;  // another code
    Escolhe("7");
    EXPECT_FALSE(pagamento->Tela.edtPagtoValorHabilitado);
    estado.Pagamento.FormaLiberada = 2001;
    Escolhe("7");
    ASSERT_TRUE(pagamento->Tela.edtPagtoValorHabilitado);
    // The first method of the key, in layout order.
    EXPECT_EQ(pagamento->Tela.edtPagtoValorRotulo, "Crediário (7)") << "the key that chose it, not its id 5";
    EXPECT_EQ(pagamento->Tela.edtPagtoValor, "100,00");
    pagamento->InserirPagamento();
    EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela"), "5|100\n");
}

TEST_F(PagamentoBasico, ChequeSoEmVendaIdentificadaEComCpf) {
    Venda("100");
    Escolhe("2");
    EXPECT_EQ(Mensagem(), "Somente cupons identificados podem pagar com cheque.");
    EXPECT_FALSE(pagamento->Tela.edtPagtoValorHabilitado);
    TSQLCupom& cupom = Venda("100", true);
    cupom.cpf_cnpj = 0;
    Paga("2", "100,00");
    EXPECT_EQ(Mensagem(), "CPF/CNPJ não informado.");
}

TEST_F(PagamentoBasico, VendaJaPagaVaiDiretoParaEmissao) {
    TSQLCupom& cupom = Venda("30");
    TSQLPagto p;
    p.cod_tpag_fk = 1;
    p.valor_parcela = M("30");
    ASSERT_TRUE(dm.InserePagamento(cupom, p).ok());
    pagamento->IniciaPagamento(false);
    EXPECT_EQ(Mensagem(), "PAGOU TUDO");
    EXPECT_EQ(emissao.emissoes, 1);
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 1);
}

TEST_F(PagamentoBasico, FalhaAoGravarMostraOTextoENaoConta) {
    Venda("100");
    dm.conSQLite.Exec("CREATE TRIGGER falha BEFORE INSERT ON pdv_cupom_pagto BEGIN SELECT RAISE(ABORT, 'disco'); END;");
    Paga("1", "40,00");
    EXPECT_NE(Mensagem().find("disco"), std::string::npos) << Mensagem();
    ASSERT_EQ(ambiente.logs.size(), 1u);
    EXPECT_EQ(Pagamentos("valor_parcela"), "");
    EXPECT_EQ(estado.Pagamento.ValorFalta, M("100"));
}

// A card library that answers the start of its function as told, its
// transaction left running or not.
class TefDeInicioFixo : public ITefPagamento {
public:
    TResultadoSitef SitefPagamento(TSQLPagto&, TSQLCupom&) override {
        ++inicios;
        if (pagamento)
            pagamento->DefineSitefAtivo(emCurso);
        return resposta;
    }
    bool FinalizaProcesso(int, bool) override { return true; }
    TResultadoSitef resposta;
    int inicios = 0;
    TPagamento* pagamento = nullptr;
    bool emCurso = false;
};

// The card start is read by its outcome, never by its text: an approval
// whose text is not "OK..." is stored, a refusal whose text reads "OK..." is
// not, and an interactive start leaves the payment and the failure mark to
// the TEF dialog; it is said only while that transaction runs.
TEST_F(PagamentoBasico, InicioDoTefPeloResultadoNaoPeloTexto) {
    struct Caso {
        TResultadoSitef resposta;
        bool emCurso;
        bool falhaAntes;
        const char* pagos;
        bool falhaDepois;
        const char* mensagem;  // null: not checked
    } casos[] = {
        {{TInicioSitef::Concluido, "APROVADA 004512"}, false, true, "4|40\n", false, nullptr},
        {{TInicioSitef::Interativo, "SITEF Interativo"}, true, true, "", true, "SITEF Interativo"},
        {{TInicioSitef::Interativo, "SITEF Interativo"}, true, false, "", false, "SITEF Interativo"},
        {{TInicioSitef::Interativo, "SITEF Interativo"}, false, false, "", false, "CONSUMIDOR"},
        {{TInicioSitef::Falhou, "OK: mas o PIN pad não respondeu"},
         false,
         false,
         "",
         true,
         "OK: mas o PIN pad não respondeu"},
    };
    TefDeInicioFixo tef;
    pagamento = std::make_unique<TPagamento>(estado, estacao, dm, layout, emitente, *listas, *retaguarda, ambiente,
                                             emissao, &tef);
    pagamento->InicializaTela();
    tef.pagamento = pagamento.get();
    estado.Operador.Login.pinpad = true;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.resposta.texto);
        tef.emCurso = c.emCurso;
        Venda("100");
        estado.Pagamento.Falha_Sitef = c.falhaAntes;
        ambiente.resposta = 1;  // "Manter &TEF" after a failed attempt
        tef.resposta = c.resposta;
        tef.inicios = 0;
        Paga("4", "40,00");
        EXPECT_EQ(tef.inicios, 1);
        EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela"), c.pagos);
        EXPECT_EQ(estado.Pagamento.Falha_Sitef, c.falhaDepois);
        if (c.mensagem) {
            EXPECT_EQ(Mensagem(), c.mensagem);
        }
        pagamento->DefineSitefAtivo(false);
    }
}

// A step's text (the TEF library's "Aguarde...", the interactive start), or
// a scan refused on the page, leaves the payment's message line when the
// step ends: the issuing starts (and shows none of it while it runs, its
// print question included), the methods come back, the page opens for the
// next sale. A text that replaced it stays.
TEST_F(PagamentoBasico, TextoDaEtapaSaiQuandoAEtapaTermina) {
    const struct {
        const char* nome;
        bool emissao;
        std::function<void()> fim;
        const char* depois;
    } casos[] = {
        {"emissão", true, [&] { pagamento->Emissao(); }, ""},
        {"formas de novo", false, [&] { pagamento->IniciaPagamento(false); }, "CONSUMIDOR"},
        {"próxima venda", false, [&] { pagamento->InicializaTela(); }, ""},
    };
    const std::string recusa = "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item";
    const std::function<void()> textos[] = {
        [&] { pagamento->MensagemEtapa("Aguarde, em processamento..."); },
        [&] { pagamento->RecusaLeitura(recusa); },
    };
    std::vector<std::string> naEmissao;
    emissao.durante = [&] { naEmissao.push_back(Mensagem()); };
    for (const auto& texto : textos) {
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nome);
            Venda("10");
            emissao.emissoes = 0;
            if (c.emissao) {
                // Paid in full off the payment page: the issuing waits.
                ambiente.pagina = false;
                Paga("1", "10,00");
                ambiente.pagina = true;
            }
            texto();
            c.fim();
            EXPECT_EQ(Mensagem(), c.depois);
            if (c.emissao) {
                EXPECT_EQ(emissao.emissoes, 1);
            }
        }
    }
    EXPECT_EQ(naEmissao, std::vector<std::string>(2, ""));
    emissao.durante = nullptr;
    pagamento->MensagemEtapa("SITEF Interativo");
    pagamento->Tela.lblPagtoMensagem = "Transação negada";
    pagamento->FimEtapa();
    EXPECT_EQ(Mensagem(), "Transação negada");
}

// While the till waits for the printer (a receipt going out, its answer
// awaited), the payment page's message line says so, painted at once (the
// window's events run); when the wait ends the line says again what it
// said before, unless another text replaced the notice meanwhile.
TEST_F(PagamentoBasico, AEsperaDaImpressoraFicaNaLinhaEnquantoDura) {
    const std::string aviso = "Aguardando a impressora…";
    const std::string tampa = "Impressora com a tampa aberta: feche a tampa para a impressão sair";
    pagamento->Tela.lblPagtoMensagem = "Troco: 5,00";
    const int eventos = ambiente.eventos;
    pagamento->EsperaImpressora(aviso);
    EXPECT_EQ(Mensagem(), aviso);
    EXPECT_GT(ambiente.eventos, eventos);
    pagamento->EsperaImpressora("");
    EXPECT_EQ(Mensagem(), "Troco: 5,00");
    pagamento->EsperaImpressora(aviso);
    pagamento->AvisoImpressora(tampa);
    pagamento->EsperaImpressora("");
    EXPECT_EQ(Mensagem(), tampa);
    pagamento->EsperaImpressora("");  // the end of a wait told on another page
    EXPECT_EQ(Mensagem(), tampa);
}

// ---- Hand-over ----

TEST_F(PagamentoBasico, EmissaoSobeAsTentativasEComFalhaNaoEsperaAGaveta) {
    emissao.resultadoEmissao = Status::Refused("Rejeição 225: falha no schema");
    Venda("10");
    Paga("1", "10,00");
    EXPECT_EQ(emissao.emissoes, 1);
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 1);
    EXPECT_EQ(Mensagem(), "Rejeição 225: falha no schema");
    EXPECT_FALSE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.processamentos, 0);
    EXPECT_EQ(pagamento->Tela.memEmissaoCupom, std::vector<std::string>{"Emitindo NFC-e"});
    // The sale screen offers the issuing again.
    emissao.resultadoEmissao = Status::Ok();
    pagamento->Emissao();
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 2);
    EXPECT_TRUE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.processamentos, 1);
}

// Issued, its receipt left for later: the sale is over (the drawer wait,
// then the next sale), the remark on the message line and kept for the
// sale page.
TEST_F(PagamentoBasico, EmissaoComImpressaoPendenteEncerraAVenda) {
    const std::string aviso = "Cupom 1 autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom";
    emissao.resultadoEmissao = Status::OkComAviso(aviso);
    Venda("10");
    Paga("1", "10,00");
    EXPECT_EQ(emissao.emissoes, 1);
    EXPECT_EQ(Mensagem(), aviso);
    EXPECT_EQ(estado.Pagamento.ImpressaoPendente, aviso);
    EXPECT_TRUE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.processamentos, 1);
    // ESC during the drawer wait goes to the next sale, not back to this one.
    const int novas = emissao.novasVendas;
    EXPECT_TRUE(pagamento->TeclaEsc());
    EXPECT_FALSE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.novasVendas, novas + 1);
    EXPECT_EQ(emissao.emissoes, 1) << "never issued again";
}

TEST_F(PagamentoBasico, EmissaoSoNaPaginaDePagamentoESoComPagamentos) {
    Venda("10");
    ambiente.pagina = false;
    pagamento->Emissao();
    EXPECT_EQ(emissao.emissoes, 0);
    ambiente.pagina = true;
    pagamento->Emissao();
    EXPECT_EQ(Mensagem(), "OK:0");
    EXPECT_EQ(emissao.emissoes, 0);
}

TEST_F(PagamentoBasico, MeiGravaOPedidoEMarcaAVendaSemNFCe) {
    emitente.mei = true;
    TSQLCupom& cupom = Venda("10");
    Paga("1", "10,00");
    EXPECT_EQ(emissao.pedidos, 1);
    EXPECT_EQ(emissao.emissoes, 0);
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 0);
    EXPECT_EQ(Mensagem(), "MEI não emite NFCe");
    const std::string num = std::to_string(cupom.num_cupom);
    EXPECT_EQ(Valor("SELECT status || '|' || enviado || '|' || sefaz FROM pdv_cupom_fiscal WHERE num_cupom = " + num),
              "M|1|0");
    EXPECT_TRUE(pagamento->Tela.tmrGavetaAtivo);

    // An order the back office did not take leaves the sale open here.
    emissao.resultadoPedido = Status::Offline("OFFLINE");
    TSQLCupom& outra = Venda("10");
    Paga("1", "10,00");
    EXPECT_EQ(Mensagem(), "OFFLINE");
    EXPECT_EQ(
        Valor("SELECT coalesce(status, '') FROM pdv_cupom_fiscal WHERE num_cupom = " + std::to_string(outra.num_cupom)),
        "");
}

// ---- Drawer wait ----

TEST_F(PagamentoBasico, SemGavetaVoltaParaAVendaNoVigesimoTique) {
    Venda("10");
    Paga("1", "10,00");
    ASSERT_TRUE(pagamento->Tela.tmrGavetaAtivo);
    for (int i = 1; i < 20; ++i)
        pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 0);
    EXPECT_EQ(pagamento->Tela.memEmissaoCupom, std::vector<std::string>{"**** Tempo: 19"});
    pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 1);
    EXPECT_FALSE(pagamento->Tela.tmrGavetaAtivo);
    EXPECT_EQ(emissao.leituras, 0);
}

TEST_F(PagamentoBasico, EnquantoOsEnviosCorremAEsperaNaoTermina) {
    Venda("10");
    Paga("1", "10,00");
    emissao.processando = true;
    for (int i = 0; i < 40; ++i)
        pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 0);
    EXPECT_EQ(pagamento->Tela.memEmissaoCupom.front(), "**** Processando");
    emissao.processando = false;
    for (int i = 0; i < 20; ++i)
        pagamento->TickGaveta();
    EXPECT_EQ(emissao.novasVendas, 1);
}

}  // namespace
}  // namespace pdv::testing
