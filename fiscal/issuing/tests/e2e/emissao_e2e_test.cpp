// The NFC-e issuing of sales with the real DANFC-e print-outs: on the virtual
// receipt printer (over TCP, pages read back, QR codes read by zbarimg) and
// as a PDF page; and the drill of 100 sales issued in contingency while
// SEFAZ is down, then sent again and authorised once SEFAZ is back.

#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/tests/simuladoresemissao.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/tests/fakeprinter.h"
#include "printouts/comprovantes.h"
#include "records/retag_comprovantes.h"
#include "printouts/danfcefortes.h"
#include "printouts/danfeescpos.h"
#include "printouts/verificaimpressora.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/escpos/escpossim.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/autorizados.h"
#include "testsupport/artifacts.h"
#include "testsupport/logcapture.h"
#include "testsupport/pingstub.h"
#include "testsupport/loopback.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <map>
#include <fstream>
#include <set>
#include <thread>

namespace pdv::testes {
namespace {

// The page print-outs paint with Qt: one application for the program.
QApplication& Aplicacao() {
    static int argc = 1;
    static char nome[] = "issuing_e2e_tests";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The printer choice and the drawer of the station, over the print-outs.
class ImpressoraReal : public IImpressoraVenda {
public:
    explicit ImpressoraReal(TEscolhaImpressora& e) : escolha_(e) {}
    Status VerificaImpressora() override { return escolha_.VerificaImpressora(); }
    void AbrirGaveta() override { escolha_.DANFCeESCPOS->PosPrinter()->AbrirGaveta(1); }
    Status EstadoImpressora() override { return escolha_.EstadoImpressora(); }

private:
    TEscolhaImpressora& escolha_;
};

std::string LerQRCodeDe(const std::string& png, const std::string& pasta) {
    const std::string arquivo = pasta + "qr.png";
    std::ofstream(arquivo, std::ios::binary) << png;
    return RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", arquivo}, 60000).output;
}

// The access key as the DANFC-e prints it: groups of four digits.
std::string ChaveImpressa(const std::string& chave) {
    std::string r;
    for (std::size_t i = 0; i < chave.size(); i += 4)
        r += (i ? " " : "") + chave.substr(i, 4);
    return r;
}

class EmissaoImpressa : public ::testing::Test {
protected:
    void SetUp() override {
        Aplicacao();
        impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        danfce.SetPosPrinter(&impressora);
        danfce.SetTipoDANFE(tiNFCe);
        danfce.MostraPreview = false;
        danfce.Sistema = "Belvarin PDV";
        pagina.SetTipoDANFE(tiNFCe);
        pagina.MostraPreview = false;
        pagina.SetPathPDF(b.Pasta() + "PDF");
        b.retaguarda.PontoVenda->Impressora = "TCP:127.0.0.1:" + std::to_string(virtual_.Start());
        escolha.VIRiNFe = &b.nfe;
        escolha.DANFCePagina = &pagina;
        escolha.DANFCeESCPOS = &danfce;
        escolha.Impressora = b.retaguarda.PontoVenda->Impressora;
        escolha.PastaConfig = b.Pasta();
        TAmbienteComprovantes& a = comprovantes.Ambiente();
        a.PosPrinter = &impressora;
        a.Dados = &b.dm;
        a.PontoVenda = b.retaguarda.PontoVenda.get();
        a.Emitente = &b.emitente;
        a.Login = &b.login;
        a.Modelos = &modelos;
        a.PastaConfig = b.Pasta();
        b.emissao = std::make_unique<TEmissaoNFCe>(TDependenciasEmissao{b.nfe, b.fiscal, b.dm, b.retaguarda, b.login,
                                                                        b.cupom, b.fontes, b.tela, real, comprovantes});
        b.emissao->PathPDF = b.Pasta() + "PDF";
    }
    void TearDown() override {
        b.nfe.SetDANFE(nullptr);
        virtual_.Stop();
    }

    // What the virtual printer holds once it made `cortes` cuts.
    struct Impresso {
        std::string bytes, png;
        std::vector<std::string> linhas;
        int cortes = 0;
    };
    Impresso Esperar(int cortes, const std::string& nome, bool pagina = true) {
        impressora.Desativar();
        Impresso r;
        for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
            virtual_.WithPrinter([&](pdvsim::EscPosPrinter& p) { r.cortes = p.Cuts(); });
            if (r.cortes >= cortes)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.bytes = virtual_.Received();
        virtual_.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            for (const auto& l : p.Lines())
                r.linhas.push_back(l.text);
            if (pagina)
                r.png = p.PagePng();
        });
        testing::WriteArtifact("emissao/" + nome + ".bin", r.bytes);
        testing::WriteArtifact("emissao/" + nome + ".png", r.png);
        return r;
    }
    static bool TemLinha(const Impresso& r, const std::string& trecho) {
        for (const std::string& l : r.linhas)
            if (l.find(trecho) != std::string::npos)
                return true;
        return false;
    }

    testing::LogCapture log;
    BancadaEmissao b;
    pdvsim::EscPosSimulator virtual_;
    TVIRiPosPrinter impressora;
    TVIRiNFeDANFeESCPOS danfce;
    TVIRiNFeDANFCeFortes pagina;
    TEscolhaImpressora escolha;
    ImpressoraReal real{escolha};
    TRetagComprovantes modelos;
    TComprovantes comprovantes{TAmbienteComprovantes{}};
};

TEST_F(EmissaoImpressa, AuthorisedSaleOnTheReceiptPrinterWithDrawerQrCodeAndCardReceipt) {
    b.NovaVenda(1, "12.34");
    b.dm.conSQLite.Exec(
        "UPDATE pdv_cupom_pagto SET cod_tpag_fk = 3, card_cnpj = 0, card_tband = 1, card_caut = '998877', "
        "comprovante = 'VIA CLIENTE', comprov_estab = 'VIA ESTABELECIMENTO\nAUT 998877', modalidade_pagto = 'C', "
        "num_parc = 1 WHERE num_cupom_fk = 1");
    b.listas.CnpjCredenciadoraPadrao = "01027058000191";
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s;
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    const Impresso r = Esperar(2, "autorizada");
    EXPECT_EQ(r.cortes, 2) << "the DANFC-e, then the card receipt\n" << log.Text();
    EXPECT_TRUE(TemLinha(r, "COMPROVANTE"));
    EXPECT_TRUE(TemLinha(r, "AUT 998877"));
    EXPECT_NE(r.bytes.find("\x1b\x70"), std::string::npos) << "the drawer's pulse";
    EXPECT_TRUE(TemLinha(r, "Protocolo de Autoriza"));
    EXPECT_TRUE(TemLinha(r, doc.procNFe.nProt));
    EXPECT_TRUE(TemLinha(r, ChaveImpressa(chave)));
    EXPECT_EQ(LerQRCodeDe(r.png, b.Pasta()), doc.infNFeSupl.qrCode + "\n");
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.sefaz, 1);
    EXPECT_EQ(l.chave, chave);
    EXPECT_EQ(l.status, "V");
}

// The printer takes the receipt and its answer never comes: the cashier is
// told the receipt may be out already and to look before printing it again;
// printing again asks the printer's state first and prints nothing while it
// does not answer, then prints once it answers ready.
TEST_F(EmissaoImpressa, AMissingAnswerIsToldAndPrintingAgainAsksThePrinterFirst) {
    test::FakePrinter fake;  // silent until the second question
    b.retaguarda.PontoVenda->Impressora = escolha.Impressora = fake.Porta();
    impressora.ControlePorta = true;
    impressora.ConfirmarImpressao = true;
    // The receipt's few kB are given no time of their own: the test waits
    // only the read's time-out.
    impressora.ImpressaoMinimaMmPorSegundo = 1000000;
    impressora.EsperaMinimaImpressaoMs = 0;
    b.login.imprimir_danfce_sem_perguntar = true;
    b.login.gaveta = false;
    b.tela.escolha = 0;
    std::vector<std::string> perguntas;
    b.tela.aoPerguntar = [&](const std::string& pergunta) {
        perguntas.push_back(pergunta);
        if (perguntas.size() == 2)
            fake.ResponderComoTMT20();
    };
    b.NovaVenda(1, "12.34");
    const Status s = b.Emitir(1);
    b.tela.aoPerguntar = nullptr;
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_FALSE(s.aviso()) << s;
    ASSERT_EQ(perguntas.size(), 2u) << log.Text();
    EXPECT_NE(perguntas[0].find("A impressora não confirmou o recebimento: a impressão pode já ter saído"),
              std::string::npos)
        << perguntas[0];
    EXPECT_NE(perguntas[0].find("Confira na impressora antes de imprimir de novo"), std::string::npos) << perguntas[0];
    EXPECT_NE(perguntas[0].find("a impressora é consultada antes"), std::string::npos) << perguntas[0];
    EXPECT_NE(perguntas[1].find("A impressora não respondeu ao pedido de estado na porta " + fake.Porta() +
                                " (ainda imprimindo o que recebeu, sem papel, com a tampa aberta ou fora de linha): "
                                "aguarde e confira se a impressora está ligada, com papel e com a tampa fechada, e se "
                                "o cabo está conectado"),
              std::string::npos)
        << perguntas[1];
    // The receipt went twice: the one whose answer was lost, then the one
    // printed again once the printer answered its state (its queries between).
    const std::string recebido = fake.Recebido();
    const std::string chave = ChaveImpressa(b.nfe.NotasFiscais()[0].ObterChaveNumerica());
    const std::size_t primeira = recebido.find(chave);
    ASSERT_NE(primeira, std::string::npos);
    const std::size_t segunda = recebido.find(chave, primeira + 1);
    ASSERT_NE(segunda, std::string::npos);
    EXPECT_EQ(recebido.find(chave, segunda + 1), std::string::npos);
    const std::size_t segundoTrabalho = recebido.rfind("\x1B@", segunda);
    ASSERT_GT(segundoTrabalho, primeira);
    const std::string entre = recebido.substr(primeira, segundoTrabalho - primeira);
    int consultas = 0;
    for (std::size_t at = entre.find("\x10\x04\x01"); at != std::string::npos; at = entre.find("\x10\x04\x01", at + 1))
        ++consultas;
    EXPECT_GE(consultas, 3) << "the job's own, then the state asked twice";
    EXPECT_NE(entre.find("\x10\x04\x04"), std::string::npos) << "the ready printer's paper asked";
}

TEST_F(EmissaoImpressa, PdfStationWritesThePageDanfceAndOpensIt) {
    b.retaguarda.PontoVenda->Impressora = escolha.Impressora = "PDF";
    b.login.imprimir_danfce_sem_perguntar = false;
    b.tela.escolha = 1;  // "Gerar PDF"
    b.NovaVenda(1, "7.50");
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s;
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    const std::string pdf = b.Pasta() + "PDF/" + chave + "-nfe.pdf";
    ASSERT_TRUE(FileExists(pdf)) << pdf;
    ASSERT_FALSE(b.tela.abertos.empty());
    EXPECT_EQ(b.tela.abertos[0], pdf);
    const ProcessResult texto = RunProcess("pdftotext", {"-layout", pdf, "-"}, 60000);
    EXPECT_NE(texto.output.find(ChaveImpressa(chave)), std::string::npos) << texto.output;
    const ProcessResult png =
        RunProcess("pdftoppm", {"-r", "200", "-png", "-singlefile", pdf, b.Pasta() + "pagina"}, 60000);
    ASSERT_EQ(png.exitCode, 0) << png.output;
    const std::string qr =
        RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", b.Pasta() + "pagina.png"}, 60000).output;
    EXPECT_EQ(qr, b.nfe.NotasFiscais()[0].NFe().infNFeSupl.qrCode + "\n");
    EXPECT_EQ(virtual_.Connections(), 0) << "no drawer, no receipt printer";
    testing::WriteArtifact("emissao/pagina.pdf", *ReadFileText(pdf));
}

// SEFAZ down: 100 sales in a row issued off-line and printed with their
// off-line QR code; SEFAZ back: the re-send authorises every stored
// document unchanged, once, and prints nothing again. Each sale keeps one
// key (its on-line try steps aside out of the NF-e folder) and reaches the
// back office once.
TEST_F(EmissaoImpressa, DrillHundredSalesInContingencyThenAllAuthorised) {
    constexpr int kVendas = 100;
    RetaguardaDaBancada retaguarda;
    ASSERT_EQ(retaguarda.Liga(b, "{PDV-OFFLINE}"), "");
    const int porta = b.sefaz->Port();
    b.sefaz->Stop();
    // Down, its port held, so that no other program takes it meanwhile.
    auto reserva = std::make_unique<pdv::testing::RefusedLoopbackPort>(porta);
    b.login.gaveta = false;
    std::vector<std::string> chaves, arquivos, assinaturas;
    std::set<std::string> impressas;
    for (int n = 1; n <= kVendas; ++n) {
        b.NovaVenda(n, std::to_string(n) + ".00");
        const Status s = b.Emitir(n);
        ASSERT_TRUE(s.ok()) << n << ": " << s;
        NotaFiscal& nota = b.nfe.NotasFiscais()[0];
        const TNFe& doc = nota.NFe();
        ASSERT_EQ(doc.ide.tpEmis, teOffLine);
        ASSERT_FALSE(doc.ide.xJust.empty());
        ASSERT_FALSE(doc.ide.dhCont.IsZero());
        chaves.push_back(nota.ObterChaveNumerica());
        arquivos.push_back(b.ArquivoDaChave(chaves.back()));
        ASSERT_FALSE(arquivos.back().empty());
        assinaturas.push_back(doc.Signature.SignatureValue);
        const bool lerQRCode = n == 1 || n == kVendas;
        const Impresso r = Esperar(1, "contingencia-" + std::to_string(n), lerQRCode);
        ASSERT_EQ(r.cortes, 1) << n;
        EXPECT_TRUE(TemLinha(r, "EMITIDA EM CONTING")) << n;
        EXPECT_TRUE(TemLinha(r, ChaveImpressa(chaves.back())));
        if (lerQRCode)
            EXPECT_EQ(LerQRCodeDe(r.png, b.Pasta()), doc.infNFeSupl.qrCode + "\n") << n;
        impressas.insert(chaves.back());
        virtual_.Clear();
        const LinhaCupom l = b.Linha(n);
        ASSERT_EQ(l.status, "V");
        ASSERT_EQ(l.chave, chaves.back());
        ASSERT_EQ(l.sefaz, 0);
    }
    EXPECT_EQ(impressas.size(), static_cast<std::size_t>(kVendas));

    // SEFAZ is back on the same address.
    sim::SefazSimConfig c;
    c.port = porta;
    c.certFile = Pki().ServerCertFile();
    c.keyFile = Pki().ServerKeyFile();
    c.clientCaFile = Pki().CaCertFile();
    c.schemasDir = kSchemas;
    reserva.reset();
    b.sefaz = std::make_unique<sim::SefazSim>(c);
    ASSERT_TRUE(b.sefaz->Start()) << b.sefaz->Error();
    sim::ConfigAutorizacao(*b.sefaz).RegistrarCsc(kCNPJ, "000001", kCSCEmissao);
    for (int n = 1; n <= kVendas; ++n) {
        const Status s = b.Emitir(n, arquivos[n - 1]);
        ASSERT_TRUE(s.ok()) << n << ": " << s;
        EXPECT_EQ(b.nfe.NotasFiscais()[0].NFe().Signature.SignatureValue, assinaturas[n - 1]) << "sent as signed";
        const LinhaCupom l = b.Linha(n);
        EXPECT_EQ(l.sefaz, 1) << n;
        EXPECT_EQ(l.chave, chaves[n - 1]) << n;
    }
    sim::SefazAutorizados& autorizados = sim::Autorizados(*b.sefaz);
    EXPECT_EQ(autorizados.Quantidade(), static_cast<std::size_t>(kVendas)) << "none lost, none twice";
    for (const std::string& chave : chaves)
        EXPECT_TRUE(autorizados.Buscar(chave)) << chave;
    int envios = 0;
    for (const auto& r : b.sefaz->Requisicoes())
        envios += r.servico == "NfeAutorizacao" ? 1 : 0;
    EXPECT_EQ(envios, kVendas);
    EXPECT_TRUE(virtual_.Received().empty()) << "nothing printed again";
    const std::map<std::string, std::string> enviadas = retaguarda.sim->Sales();
    EXPECT_EQ(enviadas.size(), static_cast<std::size_t>(kVendas)) << "one upload stored per sale";
    for (int n = 1; n <= kVendas; ++n) {
        const std::vector<std::string> docs = b.emissao->DocumentosDoCupom(n);
        ASSERT_EQ(docs.size(), 1u) << n << ": one document per sale in the NF-e folder";
        EXPECT_EQ(ExtractFileName(docs[0]).substr(0, 44), chaves[n - 1]) << n;
        const auto enviada = enviadas.find(b.retaguarda.IdentidadeVenda(n));
        ASSERT_NE(enviada, enviadas.end()) << n;
        EXPECT_EQ(enviada->second, chaves[n - 1]) << n;
    }
}

}  // namespace
}  // namespace pdv::testes

#if defined(__SANITIZE_ADDRESS__)
// The drill spawns a process per upload (the back office's reachability
// ping): a small quarantine of freed memory keeps each fork cheap.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
