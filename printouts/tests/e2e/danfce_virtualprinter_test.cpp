// The DANFC-e, event and voiding receipts printed over TCP to the virtual
// printer: the page shows the texts in order, the QR code reads back as the
// document's QR text, the lateral layout keeps it beside the texts, and a
// receipt that failed to print never comes out in front of the next one.

#include "platform/process.h"
#include "printouts/tests/danfceteste.h"
#include "simulators/escpos/escpossim.h"
#include "simulators/escpos/tests/escposteste.h"
#include "testsupport/artifacts.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace pdv {
namespace {

using testes::Documento;
using testes::DocumentoTeste;

struct Impresso {
    std::string bytes;
    std::string png;
    pdvsim::EscPosPage pagina;
    std::vector<pdvsim::EscPosTextLine> linhas;
};

class DANFCeVirtual : public ::testing::Test {
protected:
    void SetUp() override {
        const int porta = sim.Start();
        t.impressora.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
    }

    // What the printer holds once it has made `cortes` cuts.
    Impresso Esperar(int cortes, const std::string& nome) {
        t.impressora.Desativar();
        Impresso r;
        pdvsim::teste::EsperarCortes(sim, cortes);
        r.bytes = sim.Received();
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            r.linhas = p.Lines();
            r.png = p.PagePng();
            r.pagina = p.Page();
        });
        testing::WriteArtifact("danfce/" + nome + ".bin", r.bytes);
        testing::WriteArtifact("danfce/" + nome + ".png", r.png);
        return r;
    }

    std::string LerQRCode(const Impresso& r) {
        const std::string arquivo = pasta.Path() + "pagina.png";
        std::ofstream(arquivo, std::ios::binary) << r.png;
        const ProcessResult z = RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", arquivo}, 60000);
        return z.output;
    }

    static const pdvsim::EscPosTextLine* Linha(const Impresso& r, const std::string& trecho) {
        for (const auto& l : r.linhas)
            if (l.text.find(trecho) != std::string::npos)
                return &l;
        return nullptr;
    }

    // The texts appear on the page one below the other, in this order.
    static void ConfereOrdem(const Impresso& r, const std::vector<std::string>& trechos) {
        std::size_t i = 0;
        int y = -1;
        for (const std::string& trecho : trechos) {
            while (i < r.linhas.size() && r.linhas[i].text.find(trecho) == std::string::npos)
                ++i;
            ASSERT_LT(i, r.linhas.size()) << trecho;
            EXPECT_GE(r.linhas[i].y, y) << trecho;
            y = r.linhas[i].y;
        }
    }

    static std::string QrDoMarkup(const std::vector<std::string>& markup) {
        for (const std::string& l : markup) {
            const std::size_t a = l.find("<qrcode>");
            if (a != std::string::npos)
                return l.substr(a + 8, l.find("</qrcode>") - a - 8);
        }
        return {};
    }

    pdvsim::EscPosSimulator sim;
    testes::ImpressaoTeste t;
    testing::TempFolder pasta{"danfce-virtual"};
};

TEST_F(DANFCeVirtual, SequentialReceiptInOrderWithItsQrCode) {
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    t.danfce.ImprimirDANFE(&nfe);
    const Impresso r = Esperar(1, "autorizado_sequencial");
    ConfereOrdem(r,
                 {"MERCADO EXEMPLO LTDA", "Documento Auxiliar", "REFRIGERANTE LATA", "BISCOITO RECHEADO",
                  "Qtde. total de itens", "Valor a Pagar R$", "FORMA DE PAGAMENTO", "Troco R$", "Consulte pela Chave",
                  "CONSUMIDOR - CPF 123.456.789-09", "MARIA DA SILVA", "NFC-e nº 000000100", "Protocolo de Autorização",
                  "Operador: CAIXA 01", "Volte sempre!", "Tributos Totais", "Belvarin PDV"});
    EXPECT_EQ(LerQRCode(r), nfe.infNFeSupl.qrCode + "\n");
    // Condensed lines fit the paper: the item header is one line.
    const auto* cabecalho = Linha(r, "Valor total");
    ASSERT_NE(cabecalho, nullptr);
    EXPECT_NE(cabecalho->text.find("Descrição"), std::string::npos);
}

TEST_F(DANFCeVirtual, LateralLayoutKeepsTheQrCodeBesideTheTexts) {
    for (const DocumentoTeste d : {DocumentoTeste::autorizado, DocumentoTeste::offline}) {
        sim.Clear();
        const TNFe nfe = Documento(d);
        t.danfce.ImprimeQRCodeLateral = true;
        t.danfce.ImprimirDANFE(&nfe);
        const std::string nome = std::string(testes::NomeDocumento(d)) + "_lateral";
        const Impresso r = Esperar(1, nome);
        const std::string qr = QrDoMarkup(t.danfce.Markup());
        ASSERT_FALSE(qr.empty());
        EXPECT_LT(qr.size(), 600u);
        EXPECT_EQ(LerQRCode(r), qr + "\n") << nome;
        if (d == DocumentoTeste::autorizado)
            EXPECT_EQ(qr, nfe.infNFeSupl.qrCode);
        const auto* numero = Linha(r, "NFC-e nº");
        ASSERT_NE(numero, nullptr) << nome;
        EXPECT_TRUE(numero->pageMode);
        EXPECT_GE(numero->x, 270);
        // The QR code's modules stand left of the texts, on the same rows.
        EXPECT_GT(pdvsim::teste::DotsIn(r.pagina, 0, numero->y, 270, 24), 0) << nome;
        ConfereOrdem(r, {"Consulte pela Chave", "NFC-e nº", "Belvarin PDV"});
    }
}

TEST_F(DANFCeVirtual, PaperOutThenTheNextSaleGetsOnlyItsOwnReceipt) {
    t.impressora.VerificarImpressora = true;
    pdvsim::EscPosState semPapel;
    semPapel.paperOut = true;
    sim.SetState(semPapel);
    const TNFe primeira = Documento(DocumentoTeste::autorizado);
    try {
        t.danfce.ImprimirDANFE(&primeira);
        FAIL() << "printed without paper";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Impressora Sem Papel");
    }
    t.impressora.Desativar();
    EXPECT_EQ(t.impressora.Buffer.Count(), 0u);
    sim.SetState(pdvsim::EscPosState{});

    const TNFe proxima = Documento(DocumentoTeste::homologacao);
    t.danfce.ImprimirDANFE(&proxima);
    Impresso r = Esperar(1, "sem_papel_proxima");
    EXPECT_EQ(Linha(r, "MARIA DA SILVA"), nullptr);
    EXPECT_NE(Linha(r, "NF-E EMITIDA EM AMBIENTE DE"), nullptr);
    EXPECT_EQ(LerQRCode(r), proxima.infNFeSupl.qrCode + "\n");

    // Printed again, the failed receipt comes out whole, once.
    sim.Clear();
    t.danfce.ImprimirDANFE(&primeira);
    r = Esperar(1, "sem_papel_reimpressa");
    int vezes = 0;
    for (const auto& l : r.linhas)
        vezes += l.text.find("MARIA DA SILVA") != std::string::npos;
    EXPECT_EQ(vezes, 1);
    EXPECT_EQ(Linha(r, "NF-E EMITIDA EM AMBIENTE DE"), nullptr);
    ConfereOrdem(r, {"MERCADO EXEMPLO LTDA", "Documento Auxiliar", "Belvarin PDV"});
}

// A receipt of 990 items sent as the station sends it (a connection for
// the job, the printer's answer read after it) over a link far slower than
// the station writes: the answer comes once the printer has taken the whole
// receipt in, seconds after the last write. The print is confirmed, and the
// receipt comes out once, whole (fault: after a fixed 1.5 s the print was
// reported "not confirmed", and printed again).
TEST_F(DANFCeVirtual, ALongReceiptOverASlowLinkIsConfirmedAndPrintedOnce) {
    pdv::testing::SlowLoopbackLink enlace(sim.Port(), 40000);
    ASSERT_NE(enlace.Port(), 0);
    t.impressora.Desativar();
    t.impressora.SetPorta("TCP:127.0.0.1:" + std::to_string(enlace.Port()));
    t.impressora.ControlePorta = true;
    t.impressora.ConfirmarImpressao = true;
    const TNFe nfe = testes::DocumentoDe990Itens();
    std::string falha;
    try {
        t.danfce.ImprimirDANFE(&nfe);
    } catch (const std::exception& e) {
        falha = e.what();
    }
    EXPECT_EQ(falha, "");
    pdvsim::teste::EsperarCortes(sim, 1);
    const std::string recebido = sim.Received();
    testing::WriteArtifact("danfce/longo_enlace_lento.bin", recebido);
    EXPECT_GT(recebido.size(), std::size_t(40000) * 3) << "the link was to take seconds";
    std::string chave;
    for (std::size_t i = 0; i < 44; i += 4)
        chave += (i ? " " : "") + nfe.infNFe.ID.substr(3 + i, 4);
    std::size_t vezes = 0;
    for (std::size_t at = recebido.find(chave); at != std::string::npos; at = recebido.find(chave, at + 1))
        ++vezes;
    EXPECT_EQ(vezes, 1u) << chave;
    std::string png;
    sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
        EXPECT_EQ(p.Cuts(), 1);
        const pdvsim::EscPosTextLine* ultimoItem = nullptr;
        for (const pdvsim::EscPosTextLine& l : p.Lines())
            if (l.text.find("P990") != std::string::npos)
                ultimoItem = &l;
        ASSERT_NE(ultimoItem, nullptr);
        png = p.PagePngFrom(ultimoItem->y);
    });
    testing::WriteArtifact("danfce/longo_enlace_lento_fim.png", png);
    EXPECT_EQ(LerQRCode(Impresso{recebido, png, {}, {}}), nfe.infNFeSupl.qrCode + "\n");
}

// The printer's state changes half-way through a receipt, once the first
// half has reached it. Cover open: the printer holds the rest, the print
// waits (the cashier told to close the cover) and, once it is closed, the
// one receipt comes out whole and the print succeeds, so that nobody prints
// it again. Paper out: the rest is lost and the print fails.
TEST_F(DANFCeVirtual, AReceiptHeldByThePrinterIsWaitedForAndPrintsOnce) {
    struct Caso {
        const char* nome;
        bool tampa;  // else paper out
    };
    for (const Caso caso : {Caso{"tampa_aberta", true}, Caso{"sem_papel", false}}) {
        SCOPED_TRACE(caso.nome);
        sim.Clear();
        sim.SetState(pdvsim::EscPosState{});
        t.impressora.ConfirmarImpressao = true;
        bool dividido = false;
        t.impressora.OnEnviarStringDevice = [&](const std::string& bytes, bool& tratado) {
            if (dividido || bytes.size() < 200)
                return;
            dividido = true;
            tratado = true;
            const std::size_t meio = bytes.size() / 2;
            const std::size_t antes = sim.Received().size();
            t.impressora.Device.EnviaString(bytes.substr(0, meio));
            for (int i = 0; i < 5000 && sim.Received().size() < antes + meio; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pdvsim::EscPosState estado;
            estado.coverOpen = caso.tampa;
            estado.paperOut = !caso.tampa;
            sim.SetState(estado);
            t.impressora.Device.EnviaString(bytes.substr(meio));
        };
        std::vector<std::string> avisos;
        t.impressora.OnAguardarImpressora = [&](const std::string& aviso, bool&) {
            avisos.push_back(aviso);
            // Closed once the cashier has been told.
            if (avisos.size() == 1)
                sim.SetState(pdvsim::EscPosState{});
        };
        const TNFe doc = Documento(DocumentoTeste::autorizado);
        std::string falha;
        try {
            t.danfce.ImprimirDANFE(&doc);
        } catch (const std::exception& e) {
            falha = e.what();
        }
        t.impressora.OnEnviarStringDevice = nullptr;
        t.impressora.OnAguardarImpressora = nullptr;
        ASSERT_TRUE(dividido);
        if (!caso.tampa) {
            EXPECT_EQ(falha, "Impressora Sem Papel; a impressão pode ter ficado incompleta");
            EXPECT_TRUE(avisos.empty());
            continue;
        }
        EXPECT_EQ(falha, "");
        // Told once, as the printer's state changed, not at every look.
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_EQ(avisos[0], "Impressora com a tampa aberta: feche a tampa para a impressão sair");
        Impresso r = Esperar(1, caso.nome);
        int vezes = 0;
        for (const auto& l : r.linhas)
            vezes += l.text.find("MARIA DA SILVA") != std::string::npos;
        EXPECT_EQ(vezes, 1);
        int cortes = 0;
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { cortes = p.Cuts(); });
        EXPECT_EQ(cortes, 1);
        EXPECT_EQ(LerQRCode(r), doc.infNFeSupl.qrCode + "\n");
        ConfereOrdem(r, {"MERCADO EXEMPLO LTDA", "Documento Auxiliar", "Belvarin PDV"});
    }
}

TEST_F(DANFCeVirtual, CancellationAndVoidingReceipts) {
    t.DefinirCancelamento();
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    t.danfce.ImprimirEVENTO(&nfe);
    Impresso r = Esperar(1, "cancelamento");
    ConfereOrdem(
        r, {"MERCADO EXEMPLO LTDA", "Nota Fiscal para Consumidor Final", "CHAVE ACESSO", "EVENTO", "Evento:    110111",
            "Ambiente:  PRODUCAO", "CONSUMIDOR - CPF", "JUSTIFICATIVA", "Cliente desistiu da compra",
            "Consulta via leitor de QR Code", "Protocolo de Autorização", "135240000123456", "Belvarin PDV"});
    EXPECT_EQ(LerQRCode(r), nfe.infNFeSupl.qrCode + "\n");

    sim.Clear();
    t.DefinirInutilizacao();
    t.danfce.ImprimirINUTILIZACAO(nullptr);
    r = Esperar(1, "inutilizacao");
    ConfereOrdem(r, {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", "CONSULTE A AUTENTICIDADE", "INUTILIZAÇÃO",
                     "AMBIENTE:         PRODUÇÃO", "NUM. INUTILIZADA: 101 a 105", "JUSTIFICATIVA", "Belvarin PDV"});
    EXPECT_EQ(Linha(r, "MERCADO EXEMPLO"), nullptr);
}

}  // namespace
}  // namespace pdv
