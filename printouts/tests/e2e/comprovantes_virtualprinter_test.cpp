// The till stubs and the card receipts printed over TCP to the virtual
// printer: a closing comes out as its two stubs, in order, each cut, with
// expanded titles; a card receipt's text prints as it was written, tags
// and all.

#include "printouts/tests/comprovantesteste.h"
#include "records/retag_pedido.h"
#include "simulators/escpos/escpossim.h"
#include "simulators/escpos/tests/escposteste.h"
#include "store/tsqlcupom.h"
#include "store/tsqlretirada.h"

#include <gtest/gtest.h>

namespace pdv::teste {
namespace {

class ComprovantesVirtual : public EstacaoTeste {
protected:
    void SetUp() override {
        EstacaoTeste::SetUp();
        pontoVenda.Impressora = "TCP:127.0.0.1:" + std::to_string(sim.Start());
        // One connection for the whole test rather than one per line.
        impressora.ControlePorta = false;
        impressora.SetPorta(pontoVenda.Impressora);
        impressora.Ativar();
    }

    // The page's lines once the printer has made `cortes` cuts.
    std::vector<pdvsim::EscPosTextLine> Linhas(int cortes, const std::string& nome) {
        impressora.Desativar();
        pdvsim::teste::EsperarCortes(sim, cortes);
        std::vector<pdvsim::EscPosTextLine> linhas;
        std::string png;
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            EXPECT_EQ(p.Cuts(), cortes) << nome;
            linhas = p.Lines();
            png = p.PagePng();
        });
        pdv::testing::WriteArtifact("comprovantes/" + nome + ".png", png);
        return linhas;
    }

    // The texts appear on the page one below the other, in this order; the
    // line found for each.
    static std::vector<pdvsim::EscPosTextLine> EmOrdem(const std::vector<pdvsim::EscPosTextLine>& linhas,
                                                       const std::vector<std::string>& trechos) {
        std::vector<pdvsim::EscPosTextLine> achadas;
        std::size_t i = 0;
        for (const std::string& trecho : trechos) {
            while (i < linhas.size() && linhas[i].text.find(trecho) == std::string::npos)
                ++i;
            EXPECT_LT(i, linhas.size()) << trecho;
            if (i == linhas.size())
                break;
            achadas.push_back(linhas[i++]);
        }
        return achadas;
    }

    pdvsim::EscPosSimulator sim;
};

TEST_F(ComprovantesVirtual, AClosingPrintsItsTwoStubsInOrder) {
    TSessaoPdv sessao;
    sessao.IdSupervisor = 9;
    TSQLRetirada final;
    final.id_abertura_fk = kAbertura;
    final.sangria_dinheiro = Money::FromInt(100);
    ASSERT_TRUE(dm.RetiradaSangria(sessao, layout.formas, final, 20240305180000, true, nullptr).ok());
    TCanhotosCaixa canhotos(ambiente);
    std::string rotulo;
    ASSERT_TRUE(canhotos.ImprimeCanhoto("Retirada", rotulo, &final, nullptr, false).ok()) << rotulo;
    ASSERT_TRUE(canhotos.ImprimeCanhoto("Fechamento", rotulo, &final, nullptr, false).ok()) << rotulo;
    const auto linhas = Linhas(2, "fechamento");
    const auto achadas =
        EmOrdem(linhas, {"RETIRADA FINAL", "Data Retirada: 05/03/2024 18:00:00", "Supervisor...: 000009 - João Lima",
                         "Sangria Final.:", "FECHAMENTO", "Venda Bruta...:         150,50 (+)", "MEIOS DE PAGAMENTO",
                         "1: DINHEIRO          50,00     0,00    15,00", "2: CHEQUE (1)",
                         "Saldo.........:          75,00", kAbertura});
    ASSERT_EQ(achadas.size(), 11u);
    EXPECT_EQ(achadas[0].widthMag, 2) << "the title is expanded";
    EXPECT_EQ(achadas[6].align, 1) << "the payment head is centred";
}

TEST_F(ComprovantesVirtual, CardReceiptsPrintTheirTextAsWritten) {
    TComprovantes comprovantes(ambiente);
    TSQLCupom cupom;
    cupom.num_pdv = 12;
    cupom.num_cupom = 45;
    cupom.pagtos.Add().comprov_estab = "REDE <n>VISA</n>\nAUT 123456";
    ASSERT_TRUE(comprovantes.ImprimeVinculados(cupom, TRetagDadosPedido(), "").ok());
    const auto linhas = Linhas(1, "vinculado");
    const auto achadas = EmOrdem(linhas, {"COMPROVANTE", "Loja.........: 003 - Mercado Belvarin",
                                          "Operador(a)..: 000007 - Maria Souza", "REDE <n>VISA</n>", "AUT 123456"});
    ASSERT_EQ(achadas.size(), 5u);
    EXPECT_FALSE(achadas[3].bold);
}

// As the station prints: the port opened for each job, the job confirmed.
// The opening stub is one connection, whole and cut; with the paper out it
// is reported as not printed, and once paper is back it prints again whole.
TEST_F(ComprovantesVirtual, AStubIsOneConfirmedJobAndAFailedOnePrintsAgain) {
    impressora.Desativar();
    impressora.ControlePorta = true;
    impressora.ConfirmarImpressao = true;
    impressora.Device.SetTimeOutMilissegundos(5000);
    TCanhotosCaixa canhotos(ambiente);
    std::string rotulo;
    ASSERT_TRUE(canhotos.ImprimeCanhoto("Abertura", rotulo, nullptr, nullptr, false).ok()) << rotulo;
    pdvsim::teste::EsperarCortes(sim, 1);

    pdvsim::EscPosState semPapel;
    semPapel.paperOut = true;
    sim.SetState(semPapel);
    const Status falha = canhotos.ImprimeCanhoto("Abertura", rotulo, nullptr, nullptr, false);
    EXPECT_FALSE(falha.ok());
    EXPECT_EQ(falha.text(), "Impressora Sem Papel; a impressão pode ter ficado incompleta");
    EXPECT_EQ(rotulo, falha.text());

    sim.SetState(pdvsim::EscPosState{});
    ASSERT_TRUE(canhotos.ImprimeCanhoto("Abertura", rotulo, nullptr, nullptr, false).ok()) << rotulo;
    const auto linhas = Linhas(2, "abertura_sem_papel");
    int titulos = 0;
    for (const auto& l : linhas)
        titulos += l.text.find("ABERTURA") != std::string::npos;
    EXPECT_EQ(titulos, 2) << "the stub printed while out of paper is not on the roll";
    EXPECT_EQ(sim.Connections(), 1 + 3) << "the fixture's connection, then one per stub";
    EmOrdem(linhas,
            {"ABERTURA", "Valor Inicial:    150,00", kAbertura, "ABERTURA", "Valor Inicial:    150,00", kAbertura});
}

}  // namespace
}  // namespace pdv::teste
