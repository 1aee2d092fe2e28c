#include "checkout/vendatela.h"

#include <gtest/gtest.h>

#include "checkout/entradavenda.h"
#include "checkout/leitorcodigo.h"
#include "checkout/tests/vendateste.h"

namespace pdv::teste {
namespace {

// ---- The entry grammar ----

TEST(EntradaVenda, ReadsCodeQuantityAndNewLineMark) {
    struct Caso {
        const char* texto;
        bool vende;
        std::int64_t codigo;
        bool acumula;
        const char* quantidade;  // machine format
        const char* recusa;  // the start of the refusal; empty: taken
    };
    const Money atual = Money::FromRaw(15000);  // 1,50 set by an earlier "*1,5"
    const Caso casos[] = {
        {"7891234567895", true, 7891234567895, true, "1.5", ""},  // a scanned barcode: the current quantity
        {"12*3", true, 12, true, "3", ""},
        {"*2,5", false, 0, true, "2.5", ""},
        {"+12*3", true, 12, false, "3", ""},
        {"+12", true, 12, false, "1.5", ""},
        {"+", true, 0, false, "1.5", ""},  // a plus alone looks up code 0
        {"  12  ", true, 12, true, "1.5", ""},
        {"abc", true, 0, true, "1.5", ""},
        // A quantity of 0 or less, or one that does not read (a decimal or
        // thousands point), rings up nothing and says why.
        {"2*0", false, 0, true, "1.5", "Quantidade 0 recusada: informe uma quantidade maior que zero"},
        {"*0", false, 0, true, "1.5", "Quantidade 0 recusada"},
        {"*-2", false, 0, true, "1.5", "Quantidade -2 recusada"},
        {"2*0,00", false, 0, true, "1.5", "Quantidade 0,00 recusada"},
        {"*2.5", false, 0, true, "1.5", "Quantidade \"2.5\" inválida: use vírgula"},
        {"12*2.5", false, 0, true, "1.5", "Quantidade \"2.5\" inválida"},
        {"*2.500", false, 0, true, "1.5", "Quantidade \"2.500\" inválida"},
        {"12*", false, 0, true, "1.5", "Informe a quantidade depois do \"*\""},
        {"*", false, 0, true, "1.5", "Informe a quantidade"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const TEntradaVenda e = InterpretaEntrada(c.texto, atual, FormatSettings::Display());
        EXPECT_EQ(e.vende, c.vende);
        EXPECT_EQ(e.codigo, c.codigo);
        EXPECT_EQ(e.acumula, c.acumula);
        EXPECT_EQ(e.quantidade, *Money::Parse(c.quantidade, FormatSettings::Machine()));
        EXPECT_EQ(e.recusa.rfind(c.recusa, 0), 0u) << e.recusa;
        EXPECT_EQ(e.recusa.empty(), !*c.recusa) << e.recusa;
    }
}

// ---- Selling against the catalogue ----

TEST_F(VendaTeste, TheEntryExamplesSellFromTheCatalogue) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);

    venda.ProcessaDigitacao("12*3");  // opens the sale, 3 units of 12
    ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda) << venda.MsgTexto;
    EXPECT_EQ(venda.Cupom().num_cupom, 1);
    EXPECT_EQ(venda.Cupom().id_abertura_fk, kAbertura);
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "1");
    ASSERT_EQ(venda.Grade.size(), 1u);
    EXPECT_EQ(venda.Grade[0][0], "*");
    EXPECT_EQ(venda.Grade[0][4], " ARROZ 5KG");
    EXPECT_EQ(venda.Grade[0][5], "3,00");
    EXPECT_EQ(venda.Grade[0][8], "7,50");
    EXPECT_EQ(venda.LinhaSelecionada, 0);
    EXPECT_EQ(venda.Quantidade, Money::FromInt(1));
    EXPECT_EQ(visor.ultimaQuantidade, Money::FromInt(3));

    venda.ProcessaDigitacao("*2,5");  // the next quantity only
    EXPECT_EQ(venda.Entrada.rotulo, "2,50 x");
    EXPECT_EQ(venda.Grade.size(), 1u);
    venda.ProcessaDigitacao("13");
    ASSERT_EQ(venda.Grade.size(), 2u);
    EXPECT_EQ(venda.Grade[1][5], "2,50");
    EXPECT_EQ(venda.Grade[1][0], "*");
    EXPECT_EQ(venda.Grade[0][0], "");  // the mark moves to the line just sold

    venda.ProcessaDigitacao("+12*3");  // a new line of product 12
    ASSERT_EQ(venda.Grade.size(), 3u);
    EXPECT_EQ(venda.Grade[2][3], "12");
    EXPECT_EQ(venda.Grade[2][5], "3,00");

    // Quantities that do not read or are not above 0: refused in words,
    // nothing rung up, the quantity stays 1.
    venda.ProcessaDigitacao("*2.5");
    EXPECT_EQ(venda.MsgTexto, "Quantidade \"2.5\" inválida: use vírgula para decimais (ex.: 2,5)");
    EXPECT_TRUE(venda.MsgVermelha);
    const int selecoes = venda.Entrada.selecoes;
    venda.EntradaConfirmada("12*0");
    EXPECT_EQ(venda.MsgTexto, "Quantidade 0 recusada: informe uma quantidade maior que zero");
    // The refused text stays, to be selected and replaced by the next code.
    EXPECT_EQ(venda.Entrada.texto, "12*0");
    EXPECT_EQ(venda.Entrada.selecoes, selecoes + 1);
    venda.ProcessaDigitacao("12*-1");
    EXPECT_EQ(venda.MsgTexto, "Quantidade -1 recusada: informe uma quantidade maior que zero");
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_item"), "3");
    EXPECT_EQ(venda.Quantidade, Money::FromInt(1));
    venda.EntradaConfirmada("12");  // the current quantity, added to the first line of 12
    EXPECT_FALSE(venda.MsgVermelha) << venda.MsgTexto;  // the refusal gives way to the next entry
    EXPECT_EQ(venda.MsgTexto.find("recusada"), std::string::npos) << venda.MsgTexto;
    ASSERT_EQ(venda.Grade.size(), 3u);
    EXPECT_EQ(venda.Grade[0][5], "4,00");
    EXPECT_EQ(venda.Grade[0][0], "*");
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_item"), "3");
}

// While the till waits for the printer (a receipt printed again from the
// menu), the sale page's message line says so; when the wait ends it says
// again what it said before, in its colour, unless another text replaced
// the notice meanwhile.
TEST_F(VendaTeste, ThePrintersWaitIsOnTheMessageLineWhileItLasts) {
    const std::string aviso = "Aguardando a impressora…";
    venda.MensagemErro("Cupom 12 autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom");
    venda.EsperaImpressora(aviso);
    EXPECT_EQ(venda.MsgTexto, aviso);
    EXPECT_FALSE(venda.MsgVermelha);
    venda.EsperaImpressora("");
    EXPECT_EQ(venda.MsgTexto, "Cupom 12 autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom");
    EXPECT_TRUE(venda.MsgVermelha);
    venda.EsperaImpressora(aviso);
    venda.MensagemErro("A impressora não recebeu 300 bytes");
    venda.EsperaImpressora("");
    EXPECT_EQ(venda.MsgTexto, "A impressora não recebeu 300 bytes");
}

// ---- A scan after typed text ----

constexpr const char* kRecusaAposTexto = "Leitura recusada: o código veio após o texto \"";

// The scan's keys go into the entry field after what the cashier typed; a
// quantity typed before the code is the code's, other text joins the code
// when the two are a code of the catalogue, and refuses the reading in words
// otherwise.
TEST_F(VendaTeste, AScanTakesAQuantityTypedBeforeIt) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    const struct {
        const char* digitado;  // the field when the scan's ENTER came
        const char* entrada;  // the entry it makes; "" refused
        double quantidade;  // rung up; 0 nothing
        const char* recusado;  // the text the refusal names; "" none
    } casos[] = {
        {"12", "12", 1, ""},         {"*312", "12*3", 3, ""},
        {"3*12", "12*3", 3, ""},     {"2,5*12", "12*2,5", 2.5, ""},
        {" * 3 12", "12* 3", 3, ""}, {"5*", "12*5", 5, ""},  // the scan's keys went elsewhere
        {"*", "12*", 0, ""},  // refused as "12*" with ENTER is
        {"1312", "", 0, "13"},  // "1312" is no code: neither is rung
        {"112", "112", 1, ""},  // "1" and the code are code 112
        {"13*212", "", 0, "13*2"},   {"*2*12", "", 0, "*2*"},
        {"+12", "", 0, "+"},         {"1 12", "", 0, "1"},  // typing with a space is not one code
    };
    Produto(112, "ACUCAR 1KG", "4.00");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        venda.Mensagem("");
        venda.Entrada.texto = c.digitado;
        const double antes = std::stod(Valor("SELECT total(quantidade) FROM pdv_cupom_item"));
        const std::string entrada = venda.EntradaDaLeitura(c.digitado, "12");
        EXPECT_EQ(entrada, c.entrada);
        if (!entrada.empty())
            venda.EntradaConfirmada(entrada);
        EXPECT_DOUBLE_EQ(std::stod(Valor("SELECT total(quantidade) FROM pdv_cupom_item")) - antes, c.quantidade);
        if (*c.recusado) {
            EXPECT_EQ(venda.MsgTexto, kRecusaAposTexto + std::string(c.recusado) + "\"; leia o código de novo");
            EXPECT_TRUE(venda.MsgVermelha);
            EXPECT_TRUE(venda.Entrada.texto.empty());
        } else if (c.quantidade > 0) {
            EXPECT_FALSE(venda.MsgVermelha) << venda.MsgTexto;
        }
        venda.Entrada.texto.clear();
    }
    // Another entry mode takes the code alone.
    venda.DefineModoEntrada(4);
    EXPECT_EQ(venda.EntradaDaLeitura("*312", "12"), "12");
    venda.DefineModoEntrada(0);
}

// A scanner types a whole code and ENTER within milliseconds, but a busy
// machine may hand its first keys over late: those then count as typing and
// the rest as a reading of its own. The keys go through the scanner's
// detection as the window sends them (each key delivered goes into the entry
// field, a typed ENTER confirms it, a reading comes with the field as it
// stands); the tail is never rung as a code of its own.
TEST_F(VendaTeste, AScanSplitByAPauseIsRungWholeOrRefused) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    // Barcodes whose tails are other products' codes.
    const auto barras = [this](std::int64_t codigo, int produto) {
        dm.conSQLite.Exec(Format("INSERT INTO pdv_codigo_barras VALUES (%lld, %d, 1, NULL)",
                                 static_cast<long long>(codigo), produto));
    };
    Produto(11, "PRODUTO 11", "1.11");
    Produto(116, "PRODUTO 116", "2.16");
    Produto(247, "PRODUTO 247", "2.47");
    Produto(2479, "PRODUTO 2479", "25.79");
    Produto(572, "PRODUTO 572", "5.72");
    Produto(9999, "PRODUTO 9999", "99.99");
    barras(7890000000116, 11);
    barras(7890000002479, 247);
    barras(7890000005722, 572);
    const struct {
        const char* codigo;  // what the scanner sent, then ENTER
        int cabeca;  // keys before the pause
        int entreCabeca;  // ms between the head's keys
        int pausa;  // ms before the rest, which comes 2 ms a key
        int produto;  // rung up; 0 refused
    } casos[] = {
        {"7890000000116", 0, 0, 0, 11},  // whole
        {"7890000000116", 3, 2, 45, 11},  // the tail is product 116
        {"7890000000116", 3, 150, 45, 11},  // the head as slow as typing
        {"7890000002479", 5, 1, 300, 247},  // the tail is product 2479
        {"7890000005722", 1, 0, 41, 572},  // the tail is no code at all
        {"7890000000116", 11, 3, 60, 11},  // a tail too short for a reading: ENTER confirms the field
        {"7890000009999", 3, 2, 45, 0},  // no such barcode; the tail is product 9999
    };
    TLeitorCodigo leitor;
    std::int64_t ms = 1000;
    // Units rung up, of one product or of all.
    const auto unidades = [this](int produto) {
        return std::stod(Valor("SELECT total(quantidade) FROM pdv_cupom_item" +
                               (produto ? " WHERE id_produto_fk = " + std::to_string(produto) : std::string())));
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.codigo) + " split after " + std::to_string(c.cabeca));
        venda.Mensagem("");
        const double antes = unidades(0), antesDoProduto = unidades(c.produto);
        std::string campo;
        const std::string codigo = c.codigo;
        for (std::size_t i = 0; i <= codigo.size(); ++i) {
            const int k = static_cast<int>(i);
            ms += k == 0 ? 1000 : k < c.cabeca ? c.entreCabeca : k == c.cabeca ? c.pausa : 2;
            const bool enter = i == codigo.size();
            const TLeitorCodigo::TResultado r =
                leitor.Tecla(i, enter ? std::string() : codigo.substr(i, 1), enter, ms, false);
            if (r.acao == TLeitorCodigo::Acao::Leitura) {
                const std::string entrada = venda.EntradaDaLeitura(campo, r.codigo);
                if (!entrada.empty())
                    venda.EntradaConfirmada(entrada);
            } else if (enter) {
                venda.EntradaConfirmada(campo);
            } else {
                campo += codigo[i];
            }
        }
        if (c.produto == 0) {
            EXPECT_DOUBLE_EQ(unidades(0), antes);
            EXPECT_EQ(venda.MsgTexto, kRecusaAposTexto + std::string("789\"; leia o código de novo"));
            EXPECT_TRUE(venda.Entrada.texto.empty());
            continue;
        }
        EXPECT_DOUBLE_EQ(unidades(c.produto), antesDoProduto + 1);
        EXPECT_DOUBLE_EQ(unidades(0), antes + 1);
        EXPECT_FALSE(venda.MsgVermelha) << venda.MsgTexto;
    }
}

TEST_F(VendaTeste, WhatAScanRefusesIsToldAndARefusedQuantityRingsNothing) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    // A long text is cut to fit the message line; nothing is rung.
    EXPECT_EQ(venda.EntradaDaLeitura("café com leite e pão de queijo"
                                     "13",
                                     "13"),
              "");
    EXPECT_TRUE(venda.Grade.empty());
    EXPECT_EQ(venda.MsgTexto, kRecusaAposTexto + std::string("café com leite e pão…\"; leia o código de novo"));
    EXPECT_TRUE(venda.MsgVermelha);
    EXPECT_TRUE(venda.Entrada.texto.empty());
    // Read again alone, it is rung up, and the refusal gives way.
    venda.EntradaConfirmada(venda.EntradaDaLeitura("13", "13"));
    ASSERT_EQ(venda.Grade.size(), 1u) << venda.MsgTexto;
    EXPECT_EQ(venda.Grade[0][5], "1,00");
    EXPECT_FALSE(venda.MsgVermelha) << venda.MsgTexto;

    // A quantity the entry refuses rings up nothing: the field keeps the
    // entry, selected, as after ENTER.
    const int selecoes = venda.Entrada.selecoes;
    venda.EntradaConfirmada(
        venda.EntradaDaLeitura("*0"
                               "12",
                               "12"));
    EXPECT_EQ(venda.MsgTexto, "Quantidade 0 recusada: informe uma quantidade maior que zero");
    EXPECT_EQ(venda.Entrada.texto, "12*0");
    EXPECT_EQ(venda.Entrada.selecoes, selecoes + 1);
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_item"), "1");
}

TEST_F(VendaTeste, AFailedLookUpOpensNoSaleAndExplainsAnInactiveProduct) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.ProcessaDigitacao("14");
    EXPECT_EQ(venda.MsgTexto, "INATIVO: Código 14 - PRODUTO DESATIVADO");
    EXPECT_TRUE(venda.MsgVermelha);
    EXPECT_EQ(servicos.produtosPedidos, std::vector<std::int32_t>{14});
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "0");

    servicos.retaguardaConhece = false;  // the back office did not answer
    venda.ProcessaDigitacao("99");
    EXPECT_EQ(venda.MsgTexto, "Produto 99 não localizado *");

    venda.ProcessaDigitacao("7890000000099");  // a barcode is not asked for
    EXPECT_EQ(venda.MsgTexto, "Código de barras 7890000000099 não localizado");
    EXPECT_EQ(servicos.produtosPedidos.size(), 2u);
}

// A failed look-up leaves nothing behind: the field is cleared and the
// quantity typed with the code (or before it) is not applied to the next item.
TEST_F(VendaTeste, AFailedLookUpClearsTheEntryAndItsQuantity) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    servicos.foraDeLinha = true;
    const struct {
        std::vector<const char*> entradas;
        const char* mensagem;
    } casos[] = {
        {{"7890000000099*3"}, "Código de barras 7890000000099 não localizado"},
        {{"*4", "99"}, "Produto 99 não localizado *"},
        {{""}, "Produto 0 não localizado"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        for (const char* e : c.entradas)
            venda.EntradaConfirmada(e);
        EXPECT_EQ(venda.MsgTexto, c.mensagem);
        EXPECT_EQ(venda.Entrada.texto, "");
        EXPECT_EQ(venda.Entrada.rotulo, "Cód.Produto:");
        EXPECT_EQ(venda.Quantidade, Money::FromInt(1));
    }
    venda.EntradaConfirmada("12");
    ASSERT_EQ(venda.Grade.size(), 1u) << venda.MsgTexto;
    EXPECT_EQ(venda.Grade[0][5], "1,00");
}

TEST_F(VendaTeste, AFailureWithoutWordsStillSaysNothingWasDone) {
    for (const char* texto : {"", "  "}) {
        venda.MensagemErro(texto);
        EXPECT_EQ(venda.MsgTexto, "Operação não realizada (motivo não informado)");
        EXPECT_TRUE(venda.MsgVermelha);
    }
    venda.MensagemErro("Sem abertura atual configurada!");
    EXPECT_EQ(venda.MsgTexto, "Sem abertura atual configurada!");
}

TEST_F(VendaTeste, OffLineAMistypedCodeSkipsTheBackOffice) {
    servicos.foraDeLinha = true;
    venda.ProcessaDigitacao("99");
    EXPECT_EQ(venda.MsgTexto, "Produto 99 não localizado *");
    EXPECT_TRUE(servicos.produtosPedidos.empty());
}

TEST_F(VendaTeste, PrinterAndDrawerAreCheckedBeforeTheSaleOpens) {
    AberturaDeHoje();
    estado.Operador.Login.gaveta = true;
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);

    servicos.respostaImpressora = Status::Failure("ERRO: Tampa aberta");
    venda.ProcessaDigitacao("12");
    EXPECT_TRUE(servicos.leuGaveta);
    EXPECT_EQ(venda.MsgTexto, "ERRO: Tampa aberta");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_TRUE(venda.Entrada.habilitado);
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "0");

    servicos.respostaImpressora = Status::OkComAviso("OK: Impressora com pouco papel");  // shown, the sale goes on
    venda.ProcessaDigitacao("12");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
    EXPECT_NE(log.find("MensagemErro = OK: Impressora com pouco papel"), std::string::npos);
    EXPECT_EQ(venda.Grade.size(), 1u);

    // "PDF" stations and stations without a drawer skip the check.
    retaguarda.PontoVenda->Impressora = "PDF";
    venda.ProcessaDigitacao("13");
    EXPECT_EQ(servicos.consultasImpressora, 2);
}

TEST_F(VendaTeste, WithoutAnOpeningNoSaleOpens) {
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.ProcessaDigitacao("12");
    EXPECT_EQ(venda.MsgTexto, "Sem abertura atual configurada!");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
}

TEST_F(VendaTeste, APendingIssuingOrABlockedTillSellsNothing) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.ProcessaDigitacao("12");
    estado.Pagamento.TentativasEmissao = 2;
    estado.Pagamento.FormaLiberada = 3;
    venda.ProcessaDigitacao("13");
    EXPECT_EQ(venda.MsgTexto, "[14:05:09] Emissão em andamento, pressione F8 (tentativas: 2)");
    EXPECT_EQ(visor.logConfig.back(), venda.MsgTexto);
    EXPECT_EQ(estado.Pagamento.FormaLiberada, 0);  // a release does not outlive a new item
    EXPECT_EQ(venda.Grade.size(), 1u);

    estado.Pagamento.TentativasEmissao = 0;
    venda.DefineStatusCaixa(TStatusCaixa::Bloqueado);
    venda.ProcessaDigitacao("13");  // looked up, not sold
    EXPECT_EQ(venda.ProdutoAtual.id_produto, 13);
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_item"), "1");
}

TEST_F(VendaTeste, CancelledLinesAndListMode) {
    AberturaDeHoje();
    venda.RotuloTeclaDesconto = "F5";
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.AlternarListaItens(true);  // no rows: no list mode
    EXPECT_FALSE(venda.ModoLista);
    venda.ProcessaDigitacao("12*2");
    venda.ProcessaDigitacao("13");
    dm.conSQLite.Exec("UPDATE pdv_cupom_item SET quantidade = 0, total_item = 0 WHERE sequencia_item = 1");
    dm.conSQLite.Exec("UPDATE pdv_cupom_item SET total_desc = 1.5 WHERE sequencia_item = 2");
    venda.AtualizaListaItens(12);  // the cancelled line is never marked
    ASSERT_EQ(venda.Grade.size(), 2u);
    EXPECT_EQ(venda.Grade[0][0], "C");
    for (int c = 5; c <= 8; ++c)
        EXPECT_EQ(venda.Grade[0][c], "-");
    EXPECT_EQ(venda.LinhaSelecionada, -1);
    EXPECT_EQ(venda.Grade[1][7], "1,50");
    EXPECT_EQ(venda.Grade[1][8], "6,50");
    EXPECT_EQ(venda.LinhaStatus, "Itens:2  Quant:1,00");

    venda.AtualizaListaItens(13);
    venda.AlternarListaItens(true);
    EXPECT_TRUE(venda.ModoLista);
    EXPECT_FALSE(venda.Entrada.habilitado);
    EXPECT_EQ(venda.Grade[1][0], "");  // the "*" mark is removed
    EXPECT_EQ(venda.MsgTexto, "(ESC): Sair     (Delete): Cancelar Item     F5: Desconto no Item");
    EXPECT_FALSE(venda.MsgVermelha);

    venda.LinhaClicada(1);
    EXPECT_EQ(venda.DescricaoProduto, "FEIJAO 1KG");
    EXPECT_EQ(visor.ultimoDesconto, M("1.5"));
    venda.EnterNaLista();
    EXPECT_FALSE(venda.ModoLista);
    EXPECT_EQ(venda.Entrada.texto, "13");
    EXPECT_TRUE(venda.Entrada.habilitado);
}

TEST(VendaGrade, TheDescriptionTakesTheWidthLeft) {
    const std::array<int, 9> larguras{10, 30, 40, 50, 999, 60, 70, 80, 90};
    std::array<bool, 9> visiveis{false, true, true, true, true, true, true, false, true};
    EXPECT_EQ(TVendaTela::LarguraDescricao(800, larguras, visiveis), 800 - (30 + 40 + 50 + 60 + 70 + 90) - 20);
}

// The layout's widths stand while the description keeps a third of the grid;
// a text wider than its column widens it; with too little left the other
// columns keep only what their texts need.
TEST(VendaGrade, WhatWasRungUpStaysReadable) {
    const std::array<bool, 9> visiveis{false, true, true, true, true, true, true, true, true};
    const std::array<int, 9> necessarias{0, 20, 30, 40, 0, 40, 50, 0, 50};
    const struct {
        int largura;
        std::array<int, 9> larguras;
        std::array<int, 9> esperadas;
    } casos[] = {
        // The frame's own widths on a 760 px grid.
        {760, {0, 36, 40, 64, 0, 64, 80, 72, 84}, {0, 36, 40, 64, 300, 64, 80, 72, 84}},
        // A total wider than its column.
        {760, {0, 36, 40, 64, 0, 64, 80, 72, 30}, {0, 36, 40, 64, 334, 64, 80, 72, 50}},
        // Every column at 100 px (no layout widths): the description would get 40.
        {760, {0, 100, 100, 100, 0, 100, 100, 100, 100}, {0, 20, 30, 40, 509, 40, 50, 1, 50}},
    };
    for (const auto& c : casos) {
        const std::array<int, 9> r = TVendaTela::LargurasGrade(c.largura, c.larguras, necessarias, visiveis);
        EXPECT_EQ(r, c.esperadas) << c.larguras[1];
        EXPECT_GE(r[4], c.largura / 3);
    }
}

TEST_F(VendaTeste, TheTillStatusTable) {
    struct Caso {
        std::int32_t valor;
        const char* texto;
        bool vermelho;
        const char* rotulo;
        bool habilitada;
    };
    const Caso casos[] = {
        {0, "FALTA ABERTURA", true, "Abertura", false}, {1, "FALTA FECHAMENTO", true, "Fechamento", false},
        {2, "INDEFINIDO", true, "Cód.Produto:", true},  {3, "CAIXA LIVRE", false, "Cód.Produto:", true},
        {4, "EM VENDA", false, "Cód.Produto:", true},   {5, "BLOQUEADO", true, "Cód.Produto:", true},
        {17, "INDEFINIDO", true, "Cód.Produto:", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        venda.DefineStatusCaixa(c.valor);
        EXPECT_EQ(retaguarda.PontoVenda->Status, c.valor);
        EXPECT_EQ(retaguarda.PontoVenda->StatusTexto, c.texto);
        EXPECT_EQ(venda.StatusTexto, c.texto);
        EXPECT_EQ(venda.StatusVermelho, c.vermelho);
        EXPECT_EQ(venda.Entrada.rotulo, c.rotulo);
        EXPECT_EQ(venda.Entrada.habilitado, c.habilitada);
        EXPECT_EQ(visor.itens.back(), "<nenhum>");  // the totals refreshed
    }
}

TEST_F(VendaTeste, TheCustomerPageIsRefusedWithoutAnOpeningOfToday) {
    std::vector<std::int64_t> pessoas;
    venda.AoIdentificarCliente = [&pessoas](std::int64_t id, const std::string&) { pessoas.push_back(id); };
    for (std::int32_t status : {TStatusCaixa::FaltaAbertura, TStatusCaixa::FaltaFechamento}) {
        venda.DefineStatusCaixa(status);
        venda.MenuIdentificaCupom();
        EXPECT_EQ(venda.MsgTexto, TStatusCaixa::TextoStatus(status));
    }
    EXPECT_TRUE(pessoas.empty());
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.Cupom().id_pessoa_fk = 42;
    venda.MenuIdentificaCupom();
    EXPECT_EQ(pessoas, std::vector<std::int64_t>{42});
    EXPECT_EQ(visor.paginas.back(), TVendaTela::kPaginaCadastro);
}

TEST_F(VendaTeste, TillStatusFollowsTheOpening) {
    venda.VerificaPendencias(false);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);
    AberturaDeHoje("100.00", agora.AddDays(-1));
    venda.VerificaPendencias(false);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaFechamento);
    estado.Caixa.AberturaAtual.dthr_abert = agora.DatePart();
    venda.VerificaPendencias(false);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    venda.DefineStatusCaixa(TStatusCaixa::EmVenda);
    venda.VerificaPendencias(false);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
}

// Sales issued off line and not yet sent show plainly on the sale page,
// with their count, from the reset after a sale and at the next sale.
TEST_F(VendaTeste, OffLineSalesWaitingToBeSentAreShown) {
    AberturaDeHoje();
    const auto cupom = [this](int num, char tpEmis, const char* status, int enviado) {
        const std::string chave = "3524031122233300018165007" + Format("%.9d", num) + tpEmis + "123456780";
        dm.conSQLite.Exec(
            Format("INSERT INTO pdv_cupom_fiscal (num_cupom, chave_acesso_fk, status, enviado) VALUES "
                   "(%d, '%s', '%s', %d)",
                   num, chave.c_str(), status, enviado));
    };
    cupom(101, '1', "V", 0);  // authorised on line, upload pending: not a contingency
    cupom(102, '9', "V", 1);  // off line, already sent
    cupom(103, '9', "A", 0);  // never issued
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.AvisoContingencia, "");
    cupom(104, '9', "V", 0);
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.AvisoContingencia, "CONTINGÊNCIA OFF-LINE: 1 cupom aguardando envio à SEFAZ");
    cupom(105, '9', "V", 0);
    venda.ProcessaDigitacao("12");  // the next sale opens
    EXPECT_EQ(venda.AvisoContingencia, "CONTINGÊNCIA OFF-LINE: 2 cupons aguardando envio à SEFAZ");
    dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET enviado = 1");
    venda.VerificaPendencias(false);
    EXPECT_EQ(venda.AvisoContingencia, "");
}

// An on-line NFC-e SEFAZ no longer lets the station cancel (a fiscal
// pending item) is counted on the same line, beside the off-line sales.
TEST_F(VendaTeste, FiscalPendingItemsAreCountedOnTheStatusLine) {
    AberturaDeHoje();
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.AvisoContingencia, "");
    const std::string chave = "35240311222333000181650070000000011123456780";
    const TSubstituicaoNFCe s = dm.ReservaSubstituicao(1, 1, chave);
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.AvisoContingencia, "") << "a substitution still pending is not one";
    ASSERT_TRUE(dm.LiquidaSubstituicao(s.numero, "F", "", "[501] Prazo").ok());
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.AvisoContingencia, "PENDÊNCIA FISCAL: 1 NFC-e autorizada a regularizar na SEFAZ");
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, chave_acesso_fk, status, enviado) VALUES (104, "
        "'35240311222333000181650070000001049123456780', 'V', 0)");
    venda.VerificaPendencias(false);
    EXPECT_EQ(venda.AvisoContingencia,
              "CONTINGÊNCIA OFF-LINE: 1 cupom aguardando envio à SEFAZ  PENDÊNCIA FISCAL: 1 "
              "NFC-e autorizada a regularizar na SEFAZ");
}

TEST_F(VendaTeste, TheResetAfterASaleAndTheWithdrawalWarning) {
    AberturaDeHoje();
    venda.UltimaRespostaSefaz = "107 - Serviço em Operação";
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.MsgTexto, "NFe versão 4,00: 107 - Serviço em Operação");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    venda.PreparaNovaVenda(true, "Venda concluída");
    EXPECT_EQ(venda.MsgTexto, "Venda concluída");
    EXPECT_FALSE(estado.Caixa.SangriaPendente);
    // No answer of SEFAZ yet ("#"): no stale status line, and the status
    // line of the reset gives way to the first entry.
    venda.UltimaRespostaSefaz = "#";
    venda.PreparaNovaVenda(true, "");
    EXPECT_EQ(venda.MsgTexto, "");
    venda.UltimaRespostaSefaz = "107 - Serviço em Operação";
    venda.PreparaNovaVenda(true, "");
    venda.EntradaConfirmada("*2");
    EXPECT_EQ(venda.MsgTexto, "");

    emitente.limite_sangria = Money();  // a limit of 0: every reset asks for a withdrawal
    estado.Pagamento.TentativasEmissao = 3;
    venda.PreparaNovaVenda(true, "Venda concluída");
    EXPECT_EQ(venda.MsgTexto, "SANGRIA PENDENTE");
    EXPECT_TRUE(estado.Caixa.SangriaPendente);
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 0);
    EXPECT_EQ(venda.Cupom().num_cupom, 0);
}

// The last sale was issued but its receipt did not print: the page ready
// for the next sale says so (before the withdrawal warning), and no sale is
// open. ESC and the total key on that empty page keep saying it (fault: F5
// put "Cupom 0 com valor 0,00" in its place), until the receipt is printed
// again or the next sale is over.
TEST_F(VendaTeste, TheResetAfterAnIssuedSaleWhoseReceiptDidNotPrint) {
    AberturaDeHoje();
    emitente.limite_sangria = Money();  // the withdrawal warning would be due too
    const std::string pendente = "Cupom 12 autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom";
    estado.Pagamento.ImpressaoPendente = pendente;
    venda.PreparaNovaVenda(true, "CAIXA LIVRE");
    EXPECT_EQ(venda.MsgTexto, pendente);
    EXPECT_TRUE(venda.MsgVermelha);
    EXPECT_FALSE(estado.Venda.Aberta());
    EXPECT_EQ(estado.Pagamento.ImpressaoPendente, "");
    const struct {
        const char* tecla;
        std::function<void()> acao;
    } teclas[] = {{"F5", [&] { venda.VaiParaPagamento(); }}, {"ESC", [&] { venda.MostraNumeroCupom(); }}};
    for (const auto& t : teclas) {
        venda.Mensagem("");
        t.acao();
        EXPECT_EQ(venda.MsgTexto, pendente) << t.tecla;
        EXPECT_TRUE(venda.MsgVermelha) << t.tecla;
    }
    EXPECT_TRUE(visor.paginas.empty() || visor.paginas.back() != TVendaTela::kPaginaPagto);
    // Printed again: the empty page says what it says without it.
    venda.ImpressaoPendenteConcluida();
    venda.VaiParaPagamento();
    EXPECT_EQ(venda.MsgTexto, "Cupom 0 com valor 0,00");
    venda.MostraNumeroCupom();
    EXPECT_EQ(venda.MsgTexto, "CUPOM 000000000");
    // The next reset without a pending print has none to tell.
    estado.Pagamento.ImpressaoPendente = pendente;
    venda.PreparaNovaVenda(true, "CAIXA LIVRE");
    venda.PreparaNovaVenda(true, "CAIXA LIVRE");
    EXPECT_EQ(venda.MsgTexto, "SANGRIA PENDENTE");
    venda.VaiParaPagamento();
    EXPECT_EQ(venda.MsgTexto, "Cupom 0 com valor 0,00");
}

// A key that reached the sale page outside its fields goes to the entry
// field while it takes keys; otherwise it is refused in words, never dropped.
TEST_F(VendaTeste, AKeyOutsideTheFieldsGoesToTheEntryOrIsRefusedInWords) {
    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    EXPECT_TRUE(venda.EntradaRecebeTecla());
    EXPECT_EQ(venda.MsgTexto, "");
    venda.Entrada.habilitado = false;  // a panel of the page holds the entry
    EXPECT_FALSE(venda.EntradaRecebeTecla());
    EXPECT_EQ(venda.MsgTexto,
              "Leitura recusada: conclua ou cancele (ESC) a operação em andamento e leia o código de novo");
    EXPECT_TRUE(venda.MsgVermelha);
    // A till waiting for its opening or its closing says so, and where.
    venda.DefineStatusCaixa(TStatusCaixa::FaltaAbertura);
    EXPECT_FALSE(venda.EntradaRecebeTecla());
    EXPECT_EQ(venda.MsgTexto, "Caixa sem abertura: abra o caixa (F9, Abertura) antes de vender");
    venda.DefineStatusCaixa(TStatusCaixa::FaltaFechamento);
    EXPECT_FALSE(venda.EntradaRecebeTecla());
    EXPECT_EQ(venda.MsgTexto, "Caixa com fechamento pendente: feche o caixa (F9, Fechamento) antes de vender");
    EXPECT_TRUE(venda.MsgVermelha);
}

TEST_F(VendaTeste, TheResetWithoutAnOpening) {
    venda.PreparaNovaVenda(false, "");
    EXPECT_EQ(venda.MsgTexto, "SEM ABERTURA");
    EXPECT_TRUE(venda.MsgVermelha);

    estado.Caixa.AberturaNuvem.abertura.id_abertura = "{abc-123}";  // the back office's, not here
    venda.PreparaNovaVenda(false, "");
    EXPECT_EQ(visor.erroConfig, "ABERTURA ATUAL NÃO ENCONTRADA!");
    EXPECT_EQ(visor.logConfig.back(), "{ABC-123}");
    EXPECT_EQ(visor.paginas.back(), TVendaTela::kPaginaConfig);
}

TEST_F(VendaTeste, OnlyASaleWithValueGoesToPayment) {
    AberturaDeHoje();
    venda.Cupom().num_cupom = 15;
    venda.VaiParaPagamento();
    EXPECT_EQ(venda.MsgTexto, "Cupom 15 com valor 0,00");
    EXPECT_TRUE(pagamento.modos.empty());

    venda.Cupom().num_cupom = 0;
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.ProcessaDigitacao("12*2");
    dm.AtualizaValorCupom(venda.Cupom(), true);
    estado.Operador.Login.gaveta = true;
    servicos.respostaImpressora = Status::Refused("AVISO: Gaveta aberta");
    venda.VaiParaPagamento();
    EXPECT_EQ(venda.MsgTexto, "AVISO: Gaveta aberta");
    EXPECT_TRUE(pagamento.modos.empty());

    servicos.respostaImpressora = Status::Ok();
    venda.VaiParaPagamento();
    EXPECT_EQ(pagamento.modos, std::vector<std::int32_t>{0});
    EXPECT_EQ(visor.paginas.back(), TVendaTela::kPaginaPagto);
}

TEST_F(VendaTeste, TheCustomerOnTheSale) {
    TRetagDadosPessoa consumidor;
    venda.IdentificaPessoa(consumidor, "12345678909");
    EXPECT_EQ(venda.Destinatario, "CONSUMIDOR 12345678909");
    TRetagDadosPessoa cliente;
    cliente.id_pessoa = 42;
    cliente.xnome = "JOSE DA SILVA";
    cliente.cpf_cnpj = 12345678909;
    cliente.plu_id = 3;
    cliente.nome_plu = "ATACADO";
    venda.IdentificaPessoa(cliente, "");
    EXPECT_EQ(venda.Destinatario, "42: JOSE DA SILVA (PLU: ATACADO)");
    EXPECT_EQ(venda.Cupom().plu_id, 3);

    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.IdentificaCupom();
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
    EXPECT_EQ(Valor("SELECT id_pessoa_fk || '/' || cpf_cnpj FROM pdv_cupom_fiscal WHERE num_cupom = 1"),
              "42/12345678909");
}

}  // namespace
}  // namespace pdv::teste
