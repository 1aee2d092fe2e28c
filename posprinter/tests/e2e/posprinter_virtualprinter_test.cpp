// The component prints to the virtual 80 mm printer over TCP: a receipt
// using every tag comes out as a page whose text, QR code and raster image
// are checked, and the status reads follow the printer's switchable states;
// a receipt given up on in the middle of a command is printed again whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/digest.h"
#include "platform/process.h"
#include "posprinter/posprinter.h"
#include "testsupport/artifacts.h"
#include "posprinter/viriimage.h"
#include "simulators/escpos/escpossim.h"

namespace pdv {
namespace {

using testing::WriteArtifact;

class VirtualPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        const int port = sim.Start();
        pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        pp.SetPorta("TCP:127.0.0.1:" + std::to_string(port));
    }
    pdvsim::EscPosSimulator sim;
    TVIRiPosPrinter pp;
};

// A 64 x 32 logo: a frame with a diagonal, as a raster string.
std::string Logo(int& w, int& h) {
    w = 64;
    h = 32;
    std::vector<std::string> art;
    for (int y = 0; y < h; ++y) {
        std::string l(static_cast<std::size_t>(w), '0');
        for (int x = 0; x < w; ++x) {
            if (y < 2 || y >= h - 2 || x < 2 || x >= w - 2 || x / 2 == y)
                l[static_cast<std::size_t>(x)] = '1';
        }
        art.push_back(l);
    }
    std::string raster;
    AscIIToRasterStr(art, w, h, raster);
    return raster;
}

TEST_F(VirtualPrinter, ReceiptWithEveryTag) {
    const std::string url =
        "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43201212345678000199650010000000011000000010|2|1|1|"
        "0123456789ABCDEF0123456789ABCDEF01234567";
    int w = 0, h = 0;
    const std::string logo = Logo(w, h);
    const std::string bmp64 = Base64Encode(RasterStrToBMPMono(logo, w, true));

    pp.Ativar();
    pp.LinhasEntreCupons = 2;
    const std::string receipt =
        "</zera></reset></fn></fa><ce>LOJA EXEMPLO</ce>\n"
        "<n>NEGRITO</n> <s>SUB</s> <e>EXP</e> <a>ALTO</a> <c>COND</c> <i>IT</i> <in>INV</in></fb>B</fa>\n"
        "</ad>DIREITA\n</ae>ESQUERDA\n</ce>CENTRO\n</ae><ae>ESQ</ae>\n<ad>DIR</ad>\n"
        "</linha_simples>\n</linha_dupla>\n"
        "<barra_mostrar>1</barra_mostrar><barra_largura>2</barra_largura><barra_altura>40</barra_altura>"
        "<ean13>7891234567895</ean13>\n<ean8>1234567</ean8>\n<code128>ABC-123</code128>\n"
        "<code128a>ABC</code128a>\n<code128b>abc</code128b>\n<code128c>123456</code128c>\n<code39>CODE39</code39>\n"
        "<code93>CODE93</code93>\n<upca>12345678901</upca>\n<upce>0123456</upce>\n<inter>1234</inter>\n"
        "<std>123</std>\n<code11>123</code11>\n<codabar>A123A</codabar>\n<msi>123</msi>\n"
        "<qrcode_tipo>2</qrcode_tipo><qrcode_largura>4</qrcode_largura><qrcode_error>1</qrcode_error>"
        "<qrcode>" +
        url +
        "</qrcode>\n"
        "<bmp>" +
        bmp64 +
        "</bmp>"
        "<logo_imprimir>1</logo_imprimir><logo_kc1>32</logo_kc1><logo_kc2>32</logo_kc2>"
        "<logo_fatorx>1</logo_fatorx><logo_fatory>1</logo_fatory></logo>\n"
        "<mp>" +
        pp.ConfigurarRegiaoModoPagina(0, 0, 100, 576) +
        "<mp_pos>0,30</mp_pos>PAGINA</mp_imprimir></mp>\n"
        "<ignorar_tags><n>literal</n></ignorar_tags>\n"
        "</pular_linhas></lf></cr></beep></abre_gaveta><abre_gaveta>2</abre_gaveta>"
        "FIM</corte_parcial></corte></corte_total>";
    pp.Imprimir(receipt, true);
    pp.Desativar();  // closes the connection once the bytes are out

    // Wait until the simulator has taken every byte.
    std::string received;
    for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
        received = sim.Received();
        bool done = false;
        sim.WithPrinter([&](pdvsim::EscPosPrinter& p) { done = p.Cuts() >= 3; });
        if (done)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WriteArtifact("virtual_receipt.bin", received);

    std::vector<pdvsim::EscPosTextLine> lines;
    std::string png;
    int cuts = 0, pulses = 0;
    pdvsim::EscPosPage page;
    sim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
        lines = p.Lines();
        png = p.PagePng();
        page = p.Page();
        cuts = p.Cuts();
        pulses = p.DrawerPulses();
    });
    WriteArtifact("virtual_receipt.png", png);
    EXPECT_EQ(cuts, 3);
    EXPECT_EQ(pulses, 2);

    auto line = [&](const std::string& text) -> const pdvsim::EscPosTextLine* {
        for (const auto& l : lines) {
            if (l.text.find(text) != std::string::npos)
                return &l;
        }
        return nullptr;
    };
    ASSERT_NE(line("LOJA EXEMPLO"), nullptr);
    EXPECT_EQ(line("LOJA EXEMPLO")->text, std::string(18, ' ') + "LOJA EXEMPLO" + std::string(18, ' '));
    ASSERT_NE(line("NEGRITO"), nullptr);
    EXPECT_TRUE(line("NEGRITO")->bold);
    ASSERT_NE(line("DIREITA"), nullptr);
    EXPECT_EQ(line("DIREITA")->align, 2);
    ASSERT_NE(line("CENTRO"), nullptr);
    EXPECT_EQ(line("CENTRO")->align, 1);
    ASSERT_NE(line(std::string(48, '-')), nullptr);
    ASSERT_NE(line(std::string(48, '=')), nullptr);
    EXPECT_NE(line("<n>literal</n>"), nullptr);
    EXPECT_NE(line("FIM"), nullptr);

    // The QR code on the page reads back as the URL.
    const std::string pngPath = ::testing::TempDir() + "virtual_receipt.png";
    std::ofstream(pngPath, std::ios::binary) << png;
    const ProcessResult z = RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", pngPath}, 60000);
    ASSERT_EQ(z.exitCode, 0) << "zbarimg read no QR code";
    EXPECT_EQ(z.output, url + "\n");

    // The raster image is on the page dot for dot.
    bool found = false;
    for (int y = 0; y + h <= page.height && !found; ++y) {
        for (int x = 0; x + w <= page.width && !found; ++x) {
            bool ok = true;
            for (int yy = 0; yy < h && ok; ++yy) {
                for (int xx = 0; xx < w && ok; ++xx) {
                    const bool dot = (static_cast<unsigned char>(logo[yy * (w / 8) + xx / 8]) >> (7 - xx % 8)) & 1;
                    ok = page.At(x + xx, y + yy) == dot;
                }
            }
            found = ok;
        }
    }
    EXPECT_TRUE(found) << "raster image not found on the page";
}

TEST_F(VirtualPrinter, StatusFollowsThePrinterState) {
    using S = TVIRiPosTipoStatus;
    struct Case {
        const char* state;
        TVIRiPosPrinterStatus expected;
    } cases[] = {
        {"ok", {}},
        {"paper-low", {S::stPoucoPapel}},
        {"paper-out", {S::stSemPapel, S::stOffLine}},
        {"cover-open", {S::stTampaAberta, S::stOffLine}},
        {"drawer-open", {S::stGavetaAberta}},
        {"offline", {S::stOffLine}},
    };
    // Told there is no cheque unit, or left to ask the printer (GS I 2, the
    // way the program runs): the same answers, and no read error.
    for (const bool perguntaAImpressora : {false, true}) {
        for (const Case& c : cases) {
            pdvsim::EscPosState st;
            ASSERT_TRUE(pdvsim::ParseEscPosState(c.state, st));
            sim.SetState(st);
            pp.Ativar();
            if (!perguntaAImpressora)
                pp.TemCheque = 0;  // no cheque unit: DLE EOT 5 is not asked
            const TVIRiPosPrinterStatus got = pp.LerStatusImpressora(1);
            if (perguntaAImpressora)
                EXPECT_EQ(pp.TemCheque, 0) << c.state;
            pp.Desativar();
            std::string names;
            for (int i = 0; i <= static_cast<int>(S::stBOF); ++i) {
                if (got.Has(static_cast<S>(i)))
                    names += std::string(TipoStatusToStr(static_cast<S>(i))) + " ";
            }
            EXPECT_EQ(got, c.expected) << c.state << ": " << names << (perguntaAImpressora ? "(asked)" : "");
        }
    }
}

// A printer that takes the first bytes of a receipt and then nothing more
// (paper out, cover open: the till sees the same), reached through the
// device's hook port so that it stops at a byte chosen by the case. The
// virtual printer keeps what it holds of a command cut there, as a printer
// keeps its parser's state across connections. The printer is fixed and
// the receipt printed again: the paper holds the part the printer kept,
// then the receipt whole, as a printer that was never cut prints it (fault:
// the status request and the reprint were read as the rest of the cut
// command: no emitter line, no QR code, or a picture of junk, and a cut
// between a length's two bytes swallowed the whole reprint).
TEST(VirtualPrinterCut, AReceiptGivenUpOnInsideACommandIsPrintedAgainWhole) {
    const std::string url =
        "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43201212345678000199650010000000011000000010|2|1|1|"
        "0123456789ABCDEF0123456789ABCDEF01234567";
    // A picture of 256 x 96 dots, stored in the printer and printed (GS ( L).
    std::vector<std::string> arte;
    for (int y = 0; y < 96; ++y) {
        std::string l(256, '0');
        for (int x = 0; x < 256; ++x)
            l[static_cast<std::size_t>(x)] = (x / 8 + y / 8) % 3 == 0 ? '1' : '0';
        arte.push_back(l);
    }
    int w = 256, h = 96;
    std::string raster;
    AscIIToRasterStr(arte, w, h, raster);
    std::string cupom =
        "</zera><c>CNPJ: 12.345.678/0001-99 LOJA EXEMPLO LTDA</c>\n"
        "<c>RUA DAS FLORES, 100 - CENTRO - PORTO ALEGRE</c>\n<ce><e>DANFE NFC-e</e></ce>\n";
    cupom += "<bmp>" + Base64Encode(RasterStrToBMPMono(raster, w, true)) + "</bmp>\n";
    for (int i = 1; i <= 30; ++i)
        cupom += "<c>" + std::to_string(i) + " 7891234567895 PRODUTO " + std::to_string(i) + " 1 UN x 2,50 2,50</c>\n";
    cupom += "<qrcode_tipo>2</qrcode_tipo><qrcode_largura>4</qrcode_largura><qrcode_error>1</qrcode_error><qrcode>" +
             url + "</qrcode>\n</corte_total>";

    // A printer reached through the hook: it takes `limite` bytes at most,
    // then raises as a port whose printer stopped taking bytes.
    struct Impressora {
        pdvsim::EscPosPrinter papel;
        std::string respostas;
        std::string recebido;
        std::size_t recebidos = 0;
        std::size_t limite = std::string::npos;
    };
    const auto configura = [](TVIRiPosPrinter& pp, Impressora& imp) {
        pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        pp.SetPorta("DLL");
        pp.ConfigLogo.KeyCode1 = pp.ConfigLogo.KeyCode2 = 32;
        pp.ControlePorta = true;  // as the station keeps it
        pp.ConfirmarImpressao = true;
        pp.Device.SetTimeOutMilissegundos(300);
        pp.Device.HookEnviaString = [&imp](std::string_view b) {
            if (imp.limite != std::string::npos && imp.recebidos + b.size() > imp.limite)
                throw EVIRiDeviceNaoRecebeu("A impressora parou de receber dados na porta DLL: " +
                                            std::string(kConfiraPapelETampa));
            imp.recebidos += b.size();
            imp.recebido += b;
            imp.respostas += imp.papel.Feed(b);
        };
        pp.Device.HookLeString = [&imp](int, int n) {
            std::string r = imp.respostas.substr(0, static_cast<std::size_t>(n));
            imp.respostas.erase(0, r.size());
            return r;
        };
    };

    // The receipt as a printer that is never cut prints it.
    Impressora inteira;
    std::string trabalho;
    {
        TVIRiPosPrinter pp;
        configura(pp, inteira);
        const auto envia = pp.Device.HookEnviaString;
        pp.Device.HookEnviaString = [&](std::string_view b) {
            trabalho += b;
            envia(b);
        };
        pp.Imprimir(cupom);
    }
    std::vector<std::string> linhasInteira;
    for (const auto& l : inteira.papel.Lines())
        linhasInteira.push_back(l.text);
    const std::string pngInteira = inteira.papel.PagePng();
    ASSERT_FALSE(linhasInteira.empty());
    ASSERT_NE(linhasInteira.front().find("CNPJ: 12.345.678/0001-99 LOJA EXEMPLO LTDA"), std::string::npos);
    // Where the QR code's store command and the picture's are in the job.
    const std::size_t qr = trabalho.find("1P0") - 5;
    ASSERT_EQ(trabalho.substr(qr, 3), "\x1D(k");
    const std::size_t figura = trabalho.find(std::string("\x1D(L", 3));
    ASSERT_NE(figura, std::string::npos);
    ASSERT_EQ(trabalho.substr(figura + 5, 2), "0p");

    const auto comprimento = [&](std::size_t at) -> std::size_t {
        return 5 + (static_cast<std::uint8_t>(trabalho[at + 3]) | static_cast<std::uint8_t>(trabalho[at + 4]) << 8);
    };
    struct Caso {
        const char* nome;
        std::size_t corte;  // bytes of the job the printer takes
        std::size_t faltam;  // NULs that end the command it was left in
    } casos[] = {
        {"inside the QR code's data", qr + 28, comprimento(qr) - 28},
        // The high byte comes as a NUL: the low byte's count follows.
        {"between the QR command's length bytes", qr + 4,
         1 + static_cast<std::size_t>(static_cast<std::uint8_t>(trabalho[qr + 3]))},
        {"inside the stored picture", figura + 300, comprimento(figura) - 300},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Impressora imp;
        TVIRiPosPrinter pp;
        configura(pp, imp);
        imp.limite = caso.corte;
        // The job goes out in two pieces: the printer takes the first.
        pp.Device.SendBytesCount = static_cast<int>(caso.corte);
        pp.Device.SendBytesInterval = 1;
        try {
            pp.Imprimir(cupom);
            ADD_FAILURE() << "printed";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "A impressora parou de receber dados na porta DLL: " + std::string(kConfiraPapelETampa));
        }
        EXPECT_EQ(imp.recebidos, caso.corte);
        EXPECT_GT(imp.papel.PendingBytes(), 0u);
        std::vector<std::string> guardadas;
        for (const auto& l : imp.papel.Lines())
            guardadas.push_back(l.text);

        // Fixed; ENTER: the check says ready, and the receipt prints again.
        imp.limite = std::string::npos;
        pp.Device.SendBytesInterval = 0;
        EXPECT_EQ(pp.EstadoAntesDeReimprimir(), "");
        // The first bytes after the cut: NULs that end the cut command, then
        // the status requests.
        EXPECT_EQ(imp.recebido.substr(caso.corte, caso.faltam + 2), std::string(caso.faltam, '\0') + "\x10\x04");
        EXPECT_EQ(imp.papel.PendingBytes(), 0u);
        const int topo = imp.papel.PaperHeight();
        pp.Imprimir(cupom);

        // The part the printer kept, then the receipt whole: the same page,
        // the same lines, its first line the emitter's, its QR code the URL.
        std::vector<std::string> linhas;
        for (const auto& l : imp.papel.Lines())
            linhas.push_back(l.text);
        std::vector<std::string> esperadas = guardadas;
        esperadas.insert(esperadas.end(), linhasInteira.begin(), linhasInteira.end());
        EXPECT_EQ(linhas, esperadas);
        const std::string png = imp.papel.PagePngFrom(topo);
        WriteArtifact(std::string("virtual_cut_") + std::to_string(caso.corte) + ".png", imp.papel.PagePng());
        EXPECT_TRUE(png == pngInteira) << "the reprint differs from the receipt printed whole";
        const std::string pngPath = ::testing::TempDir() + "virtual_cut.png";
        std::ofstream(pngPath, std::ios::binary | std::ios::trunc) << png;
        const ProcessResult z = RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", pngPath}, 60000);
        EXPECT_EQ(z.output, url + "\n");
    }
}

}  // namespace
}  // namespace pdv
