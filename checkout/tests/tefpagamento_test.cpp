// Card payments through the TEF library's interactive loop: menus,
// instalments, data input, the supervisor password, errors, the stored
// payment and the pending transaction confirmed or undone.
#include "checkout/tests/tefteste.h"

namespace pdv::teste {
namespace {

class TefPagamento : public TefTeste {
protected:
    void SetUp() override {
        TefTeste::SetUp();
        Configura();
    }
    std::string Pagto(const char* colunas) {
        return Texto(std::string("SELECT ") + colunas + " FROM pdv_cupom_pagto WHERE num_cupom_fk = 123");
    }
    std::int64_t PendenteNaVenda() { return Inteiro("SELECT pendente FROM pdv_cupom_fiscal WHERE num_cupom = 123"); }
    // The last call the library got with a buffer.
    std::string UltimaContinuacao() {
        std::string ultima;
        for (const std::string& l : Chamadas())
            if (l.rfind("ContinuaFuncaoSiTefInterativo(", 0) == 0)
                ultima = l;
        return ultima;
    }
};

// The receipts and card data of an approved credit or debit payment.
const char kAprovacao[] =
    "passo=10000|0|121|0|0|VIA CLIENTE\\nCARTAO ****1111\n"
    "passo=10000|0|122|0|0|VIA LOJA\\nCARTAO ****1111\n"
    "passo=10000|0|132|0|0|00002\n"
    "passo=10000|0|135|0|0|AUT123\n"
    "passo=10000|0|100|0|0|01\n"
    "passo=0|0|0|0|0|\n";

TEST_F(TefPagamento, CreditoComMenuEParcelas) {
    Cenario(std::string("inicia=10000|3\n"
                        "passo=10000|3|-1|0|0|Aguarde...\n"
                        "passo=10000|21|-1|0|0|A Vista;Parcelado pelo Estabelecimento;|2\n"
                        "passo=10000|0|17|0|0|\n"
                        "passo=10000|0|171|0|0|1\n"
                        "passo=10000|0|172|0|0|12\n"
                        "passo=10000|30|505|1|2|Numero de parcelas|3\n"
                        "passo=10000|30|506|8|8|Data do pre-datado|05042024\n") +
            kAprovacao);
    Venda(3);
    EXPECT_EQ(Inicia(3), TInicioSitef::Interativo);
    // The menu: two lines (the final ";" adds none), the second chosen.
    ASSERT_EQ(tela.listas.size(), 1u);
    EXPECT_EQ(tela.listas[0], (std::vector<std::string>{"A Vista", "Parcelado pelo Estabelecimento"}));
    EXPECT_EQ(tela.tagLista, 21);
    EXPECT_EQ(tela.operador, "Use as setas, depois ENTER");
    EXPECT_EQ(tela.cliente, "A Vista");
    tef->SelecionaForma(2);

    // 100,00 in 1 to 12 instalments of at least 10,00: ten lines.
    ASSERT_EQ(tela.listas.size(), 2u);
    const std::vector<std::string> parcelas = tela.listas[1];
    ASSERT_EQ(parcelas.size(), 10u);
    EXPECT_EQ(parcelas.front(), "01 X R$ 100,00");
    EXPECT_EQ(parcelas[2], "03 X R$ 33,33");
    EXPECT_EQ(parcelas.back(), "10 X R$ 10,00");
    EXPECT_EQ(tela.tagLista, 30);
    EXPECT_EQ(tela.cliente, "Escolher Parcelamento");
    tef->SelecionaForma(3);

    // The post-dated date starts 30 days ahead.
    ASSERT_EQ(tela.dialogos.size(), 1u);
    EXPECT_EQ(tela.dialogos[0].rotulo, "Data do pré-datado:");
    EXPECT_EQ(tela.dialogos[0].textoInicial, "04042024");
    EXPECT_EQ(tela.dialogos[0].texto, "(de 8 a 8 caracteres)");
    EXPECT_FALSE(tef->PodeConfirmar("0504202"));
    EXPECT_TRUE(tef->PodeConfirmar("05042024"));
    tef->BotaoSitef(true, "05042024");

    EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
    EXPECT_EQ(Pagto("cod_tpag_fk || '|' || num_parc || '|' || card_caut || '|' || band_sitef || '|' || card_tband || "
                    "'|' || card_cnpj || '|' || modalidade_pagto || '|' || comprovante || '|' || comprov_estab"),
              "3|3|AUT123|2|3|1425787000104|01|VIA CLIENTE\nCARTAO ****1111|VIA LOJA\nCARTAO ****1111");
    EXPECT_EQ(PendenteNaVenda(), 1);
    EXPECT_EQ(pagamento.atualizacoes, 1);
    EXPECT_FALSE(tef->SitefAtivo());
    EXPECT_EQ(Pendentes(), 1);

    // Paid: the payment screen confirms it.
    ASSERT_TRUE(tef->FinalizaProcesso(1, false));
    EXPECT_EQ(Pendentes(), 0);
    EXPECT_EQ(PendenteNaVenda(), 0);
    EXPECT_NE(Chamadas().back().find("FinalizaFuncaoSiTefInterativo(1, \"12001000000123\", \"20240305\", \"140509\", "
                                     "NULL) confirmou 1"),
              std::string::npos)
        << Chamadas().back();
}

TEST_F(TefPagamento, DebitoComRespostasAutomaticas) {
    Cenario(std::string("inicia=10000|2\n"
                        "passo=10000|20|509|0|0|Mes fechado?|1\n"
                        "passo=10000|30|504|0|0|Taxa de servico|\n"
                        "passo=10000|30|508|0|0|Intervalo|30\n"
                        "passo=10000|30|0|0|20|Numero do voucher|\n"
                        "passo=10000|30|505|0|0|Parcelas (sem limites)|\n"
                        "passo=10000|1|0|0|0|TRANSACAO APROVADA\n") +
            kAprovacao);
    Venda(4);
    EXPECT_EQ(Inicia(2), TInicioSitef::Interativo);
    // Instalments without bounds are asked like any other field.
    ASSERT_EQ(tela.dialogos.size(), 1u);
    EXPECT_EQ(tela.dialogos[0].rotulo, "Número de parcelas:");
    EXPECT_NE(log.find("Parcelas zeradas!!!"), std::string::npos);
    tef->BotaoSitef(true, "");
    EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
    EXPECT_EQ(Pagto("cod_tpag_fk || '|' || card_caut"), "4|AUT123");
    EXPECT_EQ(PendenteNaVenda(), 1);
    EXPECT_NE(std::find(tela.mensagens.begin(), tela.mensagens.end(), "TRANSACAO APROVADA"), tela.mensagens.end());
    EXPECT_TRUE(tela.listas.empty());
}

TEST_F(TefPagamento, ParcelaMinimaAcimaDoValorVoltaComContinuacao1) {
    Cenario(std::string("inicia=10000|3\n"
                        "passo=10000|0|17|0|0|\n"
                        "passo=10000|0|171|0|0|2\n"
                        "passo=10000|0|172|0|0|6\n"
                        "passo=10000|30|505|1|2|Numero de parcelas|*|1\n"
                        "passo=10000|21|-1|0|0|A Vista;Parcelado;|1\n") +
            kAprovacao);
    Venda(3, Money::FromInt(15));
    Inicia(3);
    // No instalment reaches 10,00: the library goes back to its menu.
    ASSERT_EQ(tela.listas.size(), 1u);
    EXPECT_EQ(tela.listas[0].front(), "A Vista");
    tef->SelecionaForma(1);
    EXPECT_NE(std::find(tela.mensagens.begin(), tela.mensagens.end(), "**** Parcela mínima: 10.00 ****"),
              tela.mensagens.end());
    EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
    EXPECT_EQ(Pagto("count(*)"), "1");
}

// Results that end the loop: the method list is rebuilt, the text shown,
// and only a lost connection or an inner error offer the card terminal next.
TEST_F(TefPagamento, ErrosDoLaco) {
    struct Caso {
        const char* cenario;
        std::function<void(TTefSitef&)> operador;
        const char* texto;
        bool falha;
    };
    const Caso casos[] = {
        {"passo=-5|0|0|0|0|\n", nullptr, "Sem comunicação com o SiTef", true},
        {"passo=-100|0|0|0|0|\n", nullptr, "Erro interno do módulo SiTef", true},
        {"passo=-6|0|0|0|0|\n", nullptr, "Operação cancelada pelo usuário (no pinpad)", false},
        {"passo=-43|0|0|0|0|\n", nullptr, "SiTef retornou [-43]", false},
        {"passo=155|0|0|0|0|\n", nullptr, "SiTef retornou [155]", false},
        // Cancelar on an input, ESC on a question: the library answers -2.
        {"passo=10000|30|512|13|19|Numero do cartao\n", [](TTefSitef& t) { t.BotaoSitef(false, "4111"); },
         "Operação cancelada pelo operador", false},
        {"passo=10000|20|0|0|0|Confirma?\n", [](TTefSitef& t) { t.InterrompeSitef(); },
         "Operação cancelada pelo operador", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cenario);
        Exec("DELETE FROM pdv_cupom_fiscal");
        Cenario(std::string("inicia=10000|3\n") + c.cenario);
        NovoTef();
        Configura();
        pagamento.inicios.clear();
        pagamento.falhaSitef = false;
        Venda(3);
        Inicia(3);
        if (c.operador)
            c.operador(*tef);
        EXPECT_EQ(tela.UltimaMensagem(), c.texto);
        EXPECT_EQ(pagamento.inicios, std::vector<bool>{false});
        EXPECT_EQ(tef->FalhaSitef(), c.falha);
        EXPECT_EQ(pagamento.falhaSitef, c.falha);
        EXPECT_EQ(Pagto("count(*)"), "0");
        EXPECT_EQ(Pendentes(), 0);
    }
}

TEST_F(TefPagamento, InicioRecusado) {
    Cenario("inicia=-3\n");
    Venda(3);
    EXPECT_THROW(Inicia(3), ECliSiTef);
    EXPECT_EQ(tela.UltimaMensagem(), "Erro -3 iniciando função 3");
}

// The password the library asks for is a supervisor's, checked against the
// level of the TEF operation (7 here), not of the till opening (1): supervisor
// 9 (level 5) would pass the opening's check and must not pass this one.
TEST_F(TefPagamento, SenhaDoSupervisorNoNivelDaOperacao) {
    struct Caso {
        std::int64_t supervisor;
        const char* senha;
        bool gerencial;
        const char* mensagem;  // empty: accepted
    };
    const Caso casos[] = {
        {9, "4321", false, "Permissão negada (Nível 5)"},
        {8, "errada", false, "Autorização incorreta"},
        {8, "s3nh4sup", false, ""},  // typed in any case
        {9, "4321", true, ""},  // the administrative menu asks level 5
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.senha);
        Exec("DELETE FROM pdv_cupom_pagto");
        Exec("DELETE FROM pdv_cupom_fiscal");
        std::remove(pendentes.c_str());
        std::remove(chamadas.c_str());
        const std::string funcao = c.gerencial ? "110" : "3";
        Cenario("inicia=10000|" + funcao + "\npasso=10000|30|500|4|8|Senha do supervisor|" + c.senha + "\n" +
                (c.gerencial ? "passo=-2|0|0|0|0|\n" : kAprovacao));
        NovoTef();
        Configura();
        tela.mensagens.clear();
        pv.IdSupervisor = c.supervisor;
        Venda(3);
        if (c.gerencial)
            tef->MenuGerencial(110);
        else
            Inicia(3);
        ASSERT_FALSE(tela.dialogos.empty());
        EXPECT_EQ(tela.dialogos.back().rotulo, "Senha do usuário " + std::to_string(c.supervisor) + ":");
        EXPECT_TRUE(tela.dialogos.back().entradaMascarada);
        log.clear();
        tef->BotaoSitef(true, c.senha);
        EXPECT_EQ(senhaSupervisor, MD5Hex(UpperCase(c.senha)));
        EXPECT_EQ(log.find(c.senha), std::string::npos) << log;
        if (*c.mensagem) {
            EXPECT_NE(std::find(tela.mensagens.begin(), tela.mensagens.end(), c.mensagem), tela.mensagens.end());
            EXPECT_NE(UltimaContinuacao().find("continua=-1"), std::string::npos) << UltimaContinuacao();
            EXPECT_EQ(Pagto("count(*)"), "0");
        } else {
            EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
            if (!c.gerencial)
                EXPECT_EQ(Pagto("count(*)"), "1");
        }
    }
}

// Answers typed for passwords and card data never reach the program's log.
TEST_F(TefPagamento, RespostasSigilosasMascaradasNoLog) {
    const std::pair<std::int32_t, const char*> campos[] = {
        {500, "S3NH4SUP"}, {512, "4111111111111111"}, {513, "1229"}, {514, "737"}, {516, "998877"}};
    for (const auto& [campo, resposta] : campos) {
        SCOPED_TRACE(campo);
        Exec("DELETE FROM pdv_cupom_pagto");
        Exec("DELETE FROM pdv_cupom_fiscal");
        Cenario("inicia=10000|3\npasso=10000|30|" + std::to_string(campo) + "|1|20|Digite|" + resposta + "\n" +
                kAprovacao);
        NovoTef();
        Configura();
        pv.IdSupervisor = 8;
        Venda(3);
        Inicia(3);
        log.clear();
        tef->BotaoSitef(true, resposta);
        EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
        // The same asterisks for every answer: its length is not shown.
        const std::string mascara = "********";
        if (campo == 516) {  // not secret: logged as typed
            EXPECT_NE(log.find(std::string("btnSitefSim = ") + resposta + " (-1)"), std::string::npos) << log;
            continue;
        }
        EXPECT_EQ(log.find(resposta), std::string::npos) << log;
        EXPECT_NE(log.find("btnSitefSim = " + mascara + " (-1)"), std::string::npos) << log;
        EXPECT_NE(log.find("Buffer=" + mascara + "  Continua=0"), std::string::npos) << log;
    }
}

// An approved payment that cannot be stored is undone at the library: it
// never stays pending with nothing in the sale to settle it.
TEST_F(TefPagamento, PagamentoQueNaoGravaEDesfeito) {
    Cenario(std::string("inicia=10000|3\n") + kAprovacao);
    Venda(3);
    Exec("DROP TABLE pdv_cupom_pagto");
    Inicia(3);
    EXPECT_FALSE(pagamento.erros.empty());
    EXPECT_EQ(Pendentes(), 0);
    EXPECT_NE(TextoChamadas().find("FinalizaFuncaoSiTefInterativo(0, \"12001000000123\", \"20240305\", \"140509\", "
                                   "NULL) desfez 1"),
              std::string::npos)
        << TextoChamadas();
    EXPECT_EQ(tela.UltimaMensagem(), "Pagamento não gravado: transação TEF desfeita");
    EXPECT_EQ(PendenteNaVenda(), 0);
    EXPECT_EQ(pagamento.inicios, std::vector<bool>{false});
    EXPECT_FALSE(tef->SitefAtivo());
}

// After a restart the sale's transaction is still pending at the library;
// the payment screen confirms it, or undoes it and rebuilds the method list.
TEST_F(TefPagamento, PendenteDepoisDeReiniciar) {
    for (const std::int32_t confirma : {1, 0}) {
        SCOPED_TRACE(confirma);
        Exec("DELETE FROM pdv_cupom_pagto");
        Exec("DELETE FROM pdv_cupom_fiscal");
        Cenario(std::string("inicia=10000|3\n") + kAprovacao);
        NovoTef();
        Configura();
        Venda(3);
        Inicia(3);
        ASSERT_EQ(Pendentes(), 1);
        ASSERT_EQ(PendenteNaVenda(), 1);

        // Restart: a new load of the library; the sale reopened as stored.
        NovoTef();
        Configura();
        pagamento.inicios.clear();
        pagamento.cupom.pendente = PendenteNaVenda() == 1;
        tef->DefineIdentificador(Format("%d%.3d%.9d", 12, 1, 123));
        EXPECT_EQ(tef->TransacoesPendentes(DateTime::Now()), 1);
        ASSERT_TRUE(tef->FinalizaProcesso(confirma, false));
        EXPECT_EQ(Pendentes(), 0);
        EXPECT_NE(Chamadas().back().find(confirma ? ") confirmou 1" : ") desfez 1"), std::string::npos)
            << Chamadas().back();
        EXPECT_EQ(PendenteNaVenda(), confirma ? 0 : 1);
        EXPECT_EQ(pagamento.inicios, confirma ? std::vector<bool>{} : std::vector<bool>{false});
    }
}

}  // namespace
}  // namespace pdv::teste
