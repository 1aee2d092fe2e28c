// The TEF administrative functions and the mobile top-up: the menu that
// comes back after each function, the receipts printed on the virtual
// printer, the top-up row stored unfinished and then finished, its id unique
// across days, and a top-up left pending by an earlier run confirmed or
// undone.
#include <chrono>
#include <thread>

#include "checkout/tests/tefteste.h"
#include "platform/fileutils.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {
namespace {

class TefGerencial : public TefTeste {
protected:
    void SetUp() override {
        TefTeste::SetUp();
        Configura();
    }
    // The page's text lines once the printer made that many cuts.
    std::vector<std::string> Impresso(int cortes, const std::string& nome) {
        impressora.Desativar();
        std::vector<std::string> linhas;
        for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
            bool pronto = false;
            sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { pronto = p.Cuts() >= cortes; });
            if (pronto)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string png;
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            for (const auto& l : p.Lines())
                linhas.push_back(l.text);
            png = p.PagePng();
            pulsos = p.DrawerPulses();
        });
        pdv::testing::WriteArtifact("tef/" + nome + ".png", png);
        return linhas;
    }
    static bool Tem(const std::vector<std::string>& linhas, const std::string& trecho) {
        for (const auto& l : linhas)
            if (l.find(trecho) != std::string::npos)
                return true;
        return false;
    }
    std::string Recarga(const char* colunas) {
        return Texto(std::string("SELECT ") + colunas + " FROM pdv_recarga_celular");
    }
    // The till's top-ups keyed by their id alone, as a back office may send
    // the table: a repeated id would replace an earlier top-up.
    void RecargaPorId() {
        Exec("DROP TABLE pdv_recarga_celular");
        Exec(
            "CREATE TABLE pdv_recarga_celular (id_abertura_fk text, data_recarga text, id_recarga integer primary "
            "key, id_usuario_fk integer, nome_operadora text, numero_telefone integer, valor_recarga numeric, "
            "mod_sitef text, enviada integer, comprov_cliente text, comprov_estab text, trans_ok integer)");
    }

    int pulsos = 0;
};

// The administrative menu again after a function, left with ESC.
const char kMenuDeNovo[] =
    "inicia=10000|110\n"
    "passo=10000|21|-1|0|0|Teste de comunicacao;Reimpressao;Cancelamento;\n";

// A top-up of 15,00 (1500 cents) for the phone typed; the host approves it
// before the operator's last confirmation.
const char kRecarga[] =
    "inicia=10000|300\n"
    "passo=10000|30|592|10|11|DDD + Numero|11987654321\n"
    "passo=10000|0|100|0|0|150\n"
    "passo=10000|0|590|0|0|VIVO\n"
    "passo=10000|0|591|0|0|1500\n"
    "aprova=1\n"
    "passo=10000|22|0|0|0|Recarga efetuada\n";

TEST_F(TefGerencial, MenuGerencialVoltaAoMenuDepoisDeCadaFuncao) {
    Cenario(std::string("inicia=10000|110\n"
                        "passo=10000|21|-1|0|0|Teste de comunicacao;Reimpressao;Cancelamento;|1\n"
                        "passo=10000|22|0|0|0|Teste OK\n"
                        "passo=0|0|0|0|0|\n") +
            kMenuDeNovo);
    tef->MenuGerencial(110);
    EXPECT_EQ(tela.mensagens.front(), "Menu Gerencial");
    EXPECT_EQ(pagamento.inicios, std::vector<bool>{true});
    ASSERT_EQ(tela.listas.size(), 1u);
    EXPECT_EQ(tela.listas[0].size(), 3u);
    tef->SelecionaForma(1);
    ASSERT_EQ(tela.dialogos.size(), 1u);
    EXPECT_EQ(tela.dialogos[0].titulo, "Informação");
    EXPECT_FALSE(tela.dialogos[0].naoVisivel);
    tef->BotaoSitef(true, "");
    // Nothing to print; the menu is there again.
    EXPECT_TRUE(impressao.titulos.empty());
    EXPECT_EQ(tela.listas.size(), 2u);
    EXPECT_EQ(pagamento.inicios, (std::vector<bool>{true, true}));
    EXPECT_TRUE(tef->ModoGerencial());
    tef->InterrompeSitef();
    EXPECT_EQ(tela.UltimaMensagem(), "Operação cancelada pelo operador");
    EXPECT_EQ(pagamento.inicios, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(tef->ModoGerencial());
    EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
    EXPECT_EQ(Pendentes(), 0);
}

TEST_F(TefGerencial, CancelamentoImprimeOsComprovantesEVoltaAoMenu) {
    Cenario(std::string("inicia=10000|200\n"
                        "passo=10000|34|0|0|0|Valor da transacao|100,00\n"
                        "passo=10000|30|516|1|12|Numero do documento|123456\n"
                        "passo=10000|0|110|0|0|CANCELAMENTO\n"
                        "passo=10000|0|121|0|0|CANCELAMENTO DE CREDITO\\nVIA CLIENTE <e>\n"
                        "passo=10000|0|122|0|0|CANCELAMENTO DE CREDITO\\nVIA ESTABELECIMENTO\n"
                        "passo=0|0|0|0|0|\n") +
            kMenuDeNovo);
    tef->MenuGerencial(200);
    EXPECT_EQ(tela.mensagens.front(), "Cancelamento");
    ASSERT_EQ(tela.dialogos.size(), 1u);
    EXPECT_EQ(tela.dialogos[0].titulo, "Valor da transacao");
    EXPECT_EQ(tela.dialogos[0].texto, "Digite a vírgula se necessário");
    EXPECT_TRUE(tef->PodeConfirmar(""));
    tef->BotaoSitef(true, "100,00");
    EXPECT_EQ(tela.dialogos.back().rotulo, "Número do documento:");
    tef->BotaoSitef(true, "123456");

    EXPECT_EQ(impressao.titulos, (std::vector<std::string>{"COMPROVANTE CLIENTE", "COMPROVANTE ESTAB."}));
    EXPECT_EQ(tela.listas.size(), 1u);  // the administrative menu again
    EXPECT_TRUE(tef->ModoGerencial());
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_pagto"), 0);
    const auto linhas = Impresso(2, "cancelamento");
    EXPECT_TRUE(Tem(linhas, "COMPROVANTE CLIENTE"));
    EXPECT_TRUE(Tem(linhas, "COMPROVANTE ESTAB."));
    EXPECT_TRUE(Tem(linhas, "Loja.........: 012 - LOJA TESTE"));
    EXPECT_TRUE(Tem(linhas, "Numero do PDV: 001"));
    EXPECT_TRUE(Tem(linhas, "Operador(a)..: 000007 - CAIXA"));
    EXPECT_TRUE(Tem(linhas, "VIA CLIENTE <e>"));  // the library's text is no printer markup
    EXPECT_TRUE(Tem(linhas, "VIA ESTABELECIMENTO"));
    EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
}

TEST_F(TefGerencial, RecargaGravadaInacabadaDepoisConcluidaEImpressa) {
    estacao.login.gaveta = true;
    Cenario(std::string(kRecarga) +
            "passo=10000|0|121|0|0|RECARGA VIVO\\nVIA CLIENTE\n"
            "passo=10000|0|122|0|0|RECARGA VIVO\\nVIA LOJA\n"
            "passo=10000|0|599|0|0|1\n"
            "passo=0|0|0|0|0|\n");
    tef->MenuGerencial(300);
    EXPECT_EQ(tela.mensagens.front(), "Recarga Celular");
    ASSERT_EQ(tela.dialogos.size(), 1u);
    EXPECT_EQ(tela.dialogos[0].rotulo, "DDD + Número do celular:");
    tef->BotaoSitef(true, "11987654321");

    // Waiting on the operator: the value arrived, the row is there unfinished.
    const std::string id = "12001240305140509";  // store, station, date and time
    EXPECT_EQ(tef->Identificador(), id);
    EXPECT_EQ(Recarga("id_abertura_fk || '|' || data_recarga || '|' || id_recarga || '|' || id_usuario_fk || '|' || "
                      "nome_operadora || '|' || numero_telefone || '|' || valor_recarga || '|' || mod_sitef || '|' || "
                      "trans_ok"),
              "{A}|2024-03-05|" + id + "|7|VIVO|11987654321|15|150|0");
    ASSERT_EQ(Pendentes(), 1);

    tef->BotaoSitef(true, "");
    EXPECT_EQ(TextoChamadas().find("DIVERGENCIA"), std::string::npos) << TextoChamadas();
    EXPECT_EQ(Recarga("count(*) || '|' || trans_ok || '|' || comprov_cliente || '|' || comprov_estab"),
              "1|1|RECARGA VIVO\nVIA CLIENTE|RECARGA VIVO\nVIA LOJA");
    EXPECT_EQ(Pendentes(), 0);
    EXPECT_NE(TextoChamadas().find("FinalizaFuncaoSiTefInterativo(1, \"" + id + "\", \"20240305\""), std::string::npos);
    EXPECT_EQ(impressao.titulos, (std::vector<std::string>{"RECARGA CELULAR 0", "RECARGA CELULAR 1"}));
    EXPECT_EQ(impressao.gavetas, 1);
    EXPECT_EQ(pagamento.esperasGaveta, 1);
    const auto linhas = Impresso(2, "recarga");
    EXPECT_TRUE(Tem(linhas, "RECARGA CELULAR"));
    EXPECT_TRUE(Tem(linhas, "Identificador: " + id + " - Via Cliente"));
    EXPECT_TRUE(Tem(linhas, "Identificador: " + id + " - Via Estabelecimento"));
    EXPECT_TRUE(Tem(linhas, "Valor........: R$ 15,00"));
    EXPECT_EQ(pulsos, 1);
}

// The same second of another day gives another id: both top-ups stay, also
// where the table is keyed by the id alone.
TEST_F(TefGerencial, IdDaRecargaUnicoEntreDias) {
    RecargaPorId();
    const std::string cenario = std::string(kRecarga) +
                                "passo=10000|0|599|0|0|1\n"
                                "passo=0|0|0|0|0|\n";
    for (const int dia : {5, 6}) {
        Relogio(*DateTime::Encode(2024, 3, dia, 14, 5, 9));
        Cenario(cenario);
        NovoTef();
        Configura();
        estacao.dataMovimento = *DateTime::Encode(2024, 3, dia);
        tef->MenuGerencial(300);
        tef->BotaoSitef(true, "11987654321");
        tef->BotaoSitef(true, "");
    }
    EXPECT_EQ(Recarga("group_concat(id_recarga || ':' || data_recarga || ':' || trans_ok, ' ')"),
              "12001240305140509:2024-03-05:1 12001240306140509:2024-03-06:1");
    EXPECT_EQ(TTefSitef::IdRecarga(12, 1, *DateTime::Encode(2024, 3, 5, 14, 5, 9)), 12001240305140509);
    EXPECT_EQ(TTefSitef::IdRecarga(9222, 999, *DateTime::Encode(2099, 12, 31, 23, 59, 59)), 9222999991231235959);
    EXPECT_EQ(TTefSitef::IdRecarga(9999, 999, *DateTime::Encode(2099, 12, 31, 23, 59, 59)), 99999991231235959);
}

// A top-up the host approved before the program stopped: at the next start
// the operator is asked, and the answer confirms or undoes it.
TEST_F(TefGerencial, RecargaPendenteDepoisDeReiniciar) {
    for (const bool sim : {true, false}) {
        SCOPED_TRACE(sim);
        Exec("DELETE FROM pdv_recarga_celular");
        std::remove(pendentes.c_str());
        Cenario(kRecarga);
        NovoTef();
        Configura();
        tef->MenuGerencial(300);
        tef->BotaoSitef(true, "11987654321");
        ASSERT_EQ(Pendentes(), 1);
        ASSERT_EQ(Recarga("trans_ok"), "0");

        // Restart, as the sale screen's recovery does it.
        NovoTef();
        Configura();
        impressao.titulos.clear();
        pagamento.novasVendas = 0;
        ASSERT_TRUE(tef->ReabreRecarga("{A}"));
        EXPECT_EQ(tela.perguntas.back(), "RECARGA|Recarga de 15.00 em 11987654321 está pendente. Confirmar?");
        tef->RespondePergunta(sim);
        EXPECT_EQ(Pendentes(), 0);
        EXPECT_NE(
            Chamadas().back().find(std::string("(") + (sim ? "1" : "0") + ", \"12001240305140509\", \"20240305\""),
            std::string::npos)
            << Chamadas().back();
        EXPECT_NE(Chamadas().back().find(sim ? "confirmou 1" : "desfez 1"), std::string::npos);
        EXPECT_EQ(Recarga("count(*) || '|' || trans_ok || '|' || mod_sitef"), sim ? "1|1|150" : "1|1|CANC");
        const std::vector<std::string> stubs = {"RECARGA CELULAR 0", "RECARGA CELULAR 1"};
        EXPECT_EQ(impressao.titulos, sim ? stubs : std::vector<std::string>{});
        EXPECT_EQ(pagamento.novasVendas, sim ? 0 : 1);
        EXPECT_FALSE(tef->ReabreRecarga("{A}"));
    }
}

}  // namespace
}  // namespace pdv::teste
