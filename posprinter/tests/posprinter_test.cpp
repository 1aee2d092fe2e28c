#include "posprinter/posprinter.h"
#include "testsupport/artifacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "posprinter/models/escposepson.h"
#include "posprinter/tests/fakeprinter.h"
#include "posprinter/viriimage.h"
#include "testsupport/loopback.h"

namespace pdv {
namespace {

using testing::WriteArtifact;

std::string H(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// An Epson printer on a FILE: port; Enviado() returns what reached the file
// since the last call.
class EpsonFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = ::testing::TempDir() + "posprinter_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".prn";
        std::filesystem::remove(path);
        pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        pp.SetPorta("FILE:" + path);
        pp.Ativar();
    }
    std::string Enviado() {
        const std::string all = ReadFileText(path).value_or("");
        std::string r = all.substr(lido);
        lido = all.size();
        return r;
    }
    std::string path;
    std::size_t lido = 0;
    TVIRiPosPrinter pp;
    const std::string init = H({0x1B, 0x32, 0x1B, 0x74, 0x02});
};

TEST_F(EpsonFile, InitialisationPrefixOncePerActivation) {
    pp.Imprimir("abc");
    EXPECT_EQ(Enviado(), init + "abc");
    pp.Imprimir("d");
    EXPECT_EQ(Enviado(), "d");
    pp.Desativar();
    pp.Ativar();
    pp.Imprimir("<n>x");
    EXPECT_EQ(Enviado(), init + H({0x1B, 0x21, 0x08}) + "x");
}

TEST_F(EpsonFile, ExactResetIsNotPrefixed) {
    pp.Reset();
    EXPECT_EQ(Enviado(), H({0x1B, 0x40}));
    EXPECT_FALSE(pp.Inicializada);
    pp.Zerar();
    EXPECT_EQ(Enviado(), H({0x1B, 0x40}) + init);
    EXPECT_TRUE(pp.Inicializada);
}

TEST_F(EpsonFile, BufferLineBreaksAndCopies) {
    pp.Buffer.Add("l1");
    pp.Buffer.Add("l2");
    pp.Imprimir("t", true);
    EXPECT_EQ(Enviado(), init + "l1\nl2t\n");
    EXPECT_EQ(pp.Buffer.Count(), 0u);
    pp.Imprimir("a\r\nb\rc\nd");
    EXPECT_EQ(Enviado(), "a\nb\nc\nd");
    pp.Buffer.Add("x");
    pp.Imprimir("y", false, true, true, 0);
    EXPECT_EQ(Enviado(), "");
    EXPECT_EQ(pp.Buffer.Count(), 0u);
    pp.Imprimir("z", false, true, true, 2);
    EXPECT_EQ(Enviado(), "zz");
    pp.LinhasBuffer = 3;
    for (const char* l : {"1", "2", "3"})
        pp.Buffer.Add(l);
    EXPECT_EQ(Enviado(), "");
    pp.Buffer.Add("4");
    EXPECT_EQ(Enviado(), "1\n2\n3\n4");
    EXPECT_EQ(pp.Buffer.Count(), 0u);
}

TEST_F(EpsonFile, CodePages) {
    pp.Imprimir("ação");
    EXPECT_EQ(Enviado(), init + H({'a', 0x87, 0xC6, 'o'}));  // CP850
    pp.PaginaDeCodigo = TVIRiPosPaginaCodigo::pcNone;
    pp.Imprimir("ação");
    EXPECT_EQ(Enviado(), "acao");
    // A page the model has no table for prints without accents, never as
    // bytes it would read as other letters.
    pp.PaginaDeCodigo = TVIRiPosPaginaCodigo::pcUTF8;
    EXPECT_EQ(pp.Driver().ComandoPaginaCodigo(TVIRiPosPaginaCodigo::pcUTF8), "");
    EXPECT_FALSE(pp.Driver().OferecePaginaCodigo(TVIRiPosPaginaCodigo::pcUTF8));
    pp.Imprimir("</zera>ç");
    EXPECT_EQ(Enviado(), H({0x1B, 0x40, 0x1B, 0x32}) + "c");
}

// Tag bytes as the Epson driver sends them; each case starts from a fresh
// component state, after the initialisation has gone out.
TEST_F(EpsonFile, TagGoldenBytes) {
    struct Case {
        const char* markup;
        std::string bytes;
    } cases[] = {
        {"<n>", H({0x1B, 0x21, 0x08})},
        {"<c><n></n>", H({0x1B, 0x21, 0x01, 0x1B, 0x21, 0x09, 0x1B, 0x21, 0x01})},
        {"<e><a><s>", H({0x1B, 0x21, 0x20, 0x1B, 0x21, 0x30, 0x1B, 0x21, 0xB0})},
        {"<in><n>", H({0x1D, 0x42, 0x01, 0x1B, 0x21, 0x08, 0x1D, 0x42, 0x01})},
        {"<i>x</i>", "x"},  // italic is not supported on this model
        {"</fb></fa>", H({0x1B, 0x4D, 0x01, 0x1B, 0x4D, 0x00})},
        {"</ce></ad></ae></fn>", H({0x1B, 0x61, 0x01, 0x1B, 0x61, 0x02, 0x1B, 0x61, 0x00, 0x1B, 0x21, 0x00})},
        {"</zera>", H({0x1B, 0x40, 0x1B, 0x32, 0x1B, 0x74, 0x02})},
        {"</reset>", H({0x1B, 0x40})},
        {"</lf></cr>", H({0x20, 0x0A, 0x0D})},
        {"</abre_gaveta>", H({0x1B, 0x70, 0x00, 0x32, 0xC8})},
        {"<abre_gaveta>2</abre_gaveta>", H({0x1B, 0x70, 0x01, 0x32, 0xC8})},
        {"</beep>", H({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32})},
        {"</logo>", H({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x20, 0x20, 0x01, 0x01})},
        {"<logo_imprimir>0</logo_imprimir></logo>", ""},
        {"<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1><logo_fatorx>2</logo_fatorx></logo>",
         H({0x1C, 0x70, 0x01, 0x01})},
        {"<mp></mp_imprimir></mp>", H({0x1B, 0x4C, 0x1B, 0x0C, 0x1B, 0x0C, 0x1B, 0x53})},
        {"<mp_direcao>3</mp_direcao><mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_largura>300</mp_largura>"
         "<mp_altura>4</mp_altura><mp_espaco>30</mp_espaco></mp_configurar>",
         H({0x1B, 0x54, 0x01, 0x1B, 0x33, 0x1E, 0x1B, 0x57, 0x01, 0x00, 0x02, 0x00, 0x2C, 0x01, 0x04, 0x00})},
        {"<mp_pos>10,300</mp_pos>", H({0x1B, 0x24, 0x0A, 0x00, 0x1D, 0x24, 0x2C, 0x01})},
        {"<code128c>12345</code128c>", H({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x05,
                                          0x7B, 0x43, 0x01, 0x17, 0x2D})},
        {"<code128>{A123</code128>", H({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x05,
                                        0x7B, 0x41, 0x31, 0x32, 0x33})},
        {"<barra_altura>300</barra_altura><barra_largura>9</barra_largura><barra_mostrar>1</barra_mostrar>"
         "<ean8>123</ean8>",
         H({0x1D, 0x77, 0x04, 0x1D, 0x68, 0xFF, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 0x44, 0x07}) + "0000123"},
        {"<ean13>7891234567895</ean13>",
         H({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x43, 0x0C}) + "789123456789"},
        {"<msi>123</msi>", "123"},
        {"<qrcode_largura>20</qrcode_largura><qrcode_error>1</qrcode_error><qrcode>AB</qrcode>",
         H({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31,
            0x43, 0x10, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31, 0x1D, 0x28, 0x6B, 0x05, 0x00,
            0x31, 0x50, 0x30, 'A',  'B',  0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})},
        {"<bmp>0110\n1001</bmp>", H({0x1D, 0x28, 0x4C, 0x0C, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x04,
                                     0x00, 0x02, 0x00, 0x60, 0x90, 0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32})},
        {"</corte>", std::string(" \n", 2) + H({0x1D, 0x56, 0x00})},
        {"</corte_parcial>", std::string(" \n", 2) + H({0x1D, 0x56, 0x01})},
    };
    pp.LinhasEntreCupons = 1;
    pp.Imprimir("");  // nothing to send
    pp.Imprimir(" ");
    Enviado();
    std::string todos;
    for (const Case& c : cases) {
        pp.FonteStatus = TVIRiPosFonteStatus{TVIRiPosTipoFonte::ftNormal};
        pp.ConfigLogo = TVIRiConfigLogo{};
        pp.ConfigBarras = TVIRiECFConfigBarras{};
        pp.ConfigQRCode = TVIRiConfigQRCode{};
        pp.Inicializada = true;
        pp.Imprimir(c.markup);
        const std::string got = Enviado();
        EXPECT_EQ(got, c.bytes) << c.markup;
        todos += got;
    }
    WriteArtifact("epson_tags.bin", todos);
}

TEST_F(EpsonFile, AlignmentBlocks) {
    pp.Imprimir("<ce>TOTAL</ce>");
    EXPECT_EQ(Enviado(), init + std::string(21, ' ') + "TOTAL" + std::string(22, ' '));
    pp.Imprimir("<ad>x</ad><ae>y</ae>");
    EXPECT_EQ(Enviado(), std::string(47, ' ') + "x" + "y" + std::string(47, ' '));
    // Command bytes count as characters when padding.
    pp.Imprimir("<ce><n>TOTAL</n></ce>");
    const std::string b = Enviado();
    EXPECT_EQ(b.size(), 48u);
    // After <c> on Epson the line is 64 columns.
    pp.Imprimir("<c></linha_simples></c>");
    EXPECT_EQ(Enviado(), H({0x1B, 0x21, 0x01}) + std::string(64, '-') + H({0x1B, 0x21, 0x00}));
}

TEST_F(EpsonFile, LongBlockCutKeepsCommandsAndCharactersWhole) {
    pp.ColunasFonteNormal = 10;
    // Bold off falls past the cut: it still goes out, whole.
    pp.Imprimir("<ae><n>ABCDEFGHIJKLMNOP</n></ae>");
    EXPECT_EQ(Enviado(), init + H({0x1B, 0x21, 0x08}) + "ABCDEFGHIJ" + H({0x1B, 0x21, 0x00}));
    pp.PaginaDeCodigo = TVIRiPosPaginaCodigo::pc1252;
    pp.Imprimir("<ce>ççççççççççççç</ce>");
    EXPECT_EQ(Enviado(), std::string(10, '\xE7'));
}

TEST_F(EpsonFile, FailedPrintKeepsBufferAndNextSendInitialises) {
    pp.Buffer.Add("linha 1");
    pp.Buffer.Add("linha 2");
    int falhas = 1;
    pp.OnEnviarStringDevice = [&](const std::string&, bool&) {
        if (falhas-- > 0)
            throw std::runtime_error("falha de escrita");
    };
    EXPECT_THROW(pp.Imprimir("fim"), std::runtime_error);
    EXPECT_EQ(pp.Buffer.Count(), 2u);  // nothing lost
    EXPECT_FALSE(pp.Inicializada);
    pp.Imprimir("fim");
    EXPECT_EQ(Enviado(), init + "linha 1\nlinha 2fim");
    EXPECT_EQ(pp.Buffer.Count(), 0u);
}

TEST_F(EpsonFile, InactiveWithoutPortControlRaisesAndKeepsLines) {
    pp.Desativar();
    pp.Buffer.Add("x");
    try {
        pp.Imprimir("y");
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.what(), "Não está Ativo");
    }
    EXPECT_EQ(pp.Buffer.Count(), 1u);
    pp.ControlePorta = true;
    pp.Imprimir("y");
    EXPECT_EQ(Enviado(), init + "xy");
}

TEST_F(EpsonFile, SendHookTakesTheBytes) {
    std::string hook;
    pp.OnEnviarStringDevice = [&](const std::string& b, bool& tratado) {
        hook += b;
        tratado = true;
    };
    pp.Imprimir("a");
    EXPECT_EQ(hook, init + "a");
    EXPECT_EQ(Enviado(), "");
    EXPECT_TRUE(pp.Inicializada);
}

// The printer keeps its working texts from one print to the next: a short
// print after a long one carries nothing of it over, and a print started
// from the send hook, between two copies of another, works in texts of its
// own, so the second copy is the first's.
TEST_F(EpsonFile, WorkingTextsKeptBetweenPrintsCarryNothingOver) {
    pp.Imprimir(std::string(5000, 'x') + "fim");
    EXPECT_EQ(Enviado(), init + std::string(5000, 'x') + "fim");
    pp.Imprimir("ab");
    EXPECT_EQ(Enviado(), "ab");
    std::vector<std::string> enviados;
    pp.OnEnviarStringDevice = [&](const std::string& b, bool& tratado) {
        enviados.push_back(b);
        tratado = true;
        if (enviados.size() == 1)
            pp.Imprimir("outro texto, mais longo que o primeiro");
    };
    pp.Imprimir("primeiro", false, true, true, 2);
    ASSERT_EQ(enviados.size(), 3u);
    EXPECT_EQ(enviados[0], "primeiro");
    EXPECT_EQ(enviados[1], "outro texto, mais longo que o primeiro");
    EXPECT_EQ(enviados[2], "primeiro");
}

TEST_F(EpsonFile, LogLines) {
    pp.ArqLOG = path + ".log";
    std::vector<std::string> linhas;
    pp.OnGravarLog = [&](const std::string& l, bool& tratado) {
        linhas.push_back(l);
        tratado = l.rfind("Imprimir", 0) == 0;
    };
    pp.Imprimir("<n>");
    EXPECT_EQ(linhas.at(0), "Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM");
    EXPECT_EQ(linhas.at(2), "TraduzirTag(<n>) -> [ESC]![BS]");
    const std::string log = ReadFileText(pp.ArqLOG).value_or("");
    EXPECT_NE(log.find(" - EnviarStringDevice([ESC]2[ESC]t[STX][ESC]![BS])\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Imprimir, Copias"), std::string::npos);
    EXPECT_EQ(log.substr(0, 3), "-- ");
}

TEST_F(EpsonFile, ModelChangeDeactivates) {
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    EXPECT_TRUE(pp.Ativo);
    pp.SetModelo(TVIRiPosPrinterModelo::ppTexto);
    EXPECT_FALSE(pp.Ativo);
    EXPECT_EQ(pp.Driver().Nome, "Texto");
    EXPECT_EQ(pp.GetColunasFonteCondensada(), 48);
    EXPECT_THROW(pp.SetModelo(TVIRiPosPrinterModelo::ppExterno), EPosPrinterException);
    EXPECT_EQ(pp.Modelo(), TVIRiPosPrinterModelo::ppTexto);
}

TEST(PosPrinterTags, TextModelAndHelpers) {
    TVIRiPosPrinter pp;
    std::vector<std::string> tags;
    pp.RetornarTags(tags, true);
    ASSERT_EQ(tags.size(), 78u);
    EXPECT_EQ(tags[0], "<e> - Liga Expandido");
    EXPECT_EQ(tags[51], "<qrcode> - Bloco - Cod.Barras QrCode");
    EXPECT_EQ(tags[56], "<qrcode> - Bloco - Imprime QRCode de acordo com \"ConfigQRCode\"");
    EXPECT_EQ(tags[77], "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");

    EXPECT_EQ(TVIRiPosPrinter::AjustarCodBarras("12345", "<inter>"), "012345");
    EXPECT_EQ(TVIRiPosPrinter::AjustarCodBarras("a1b2", "<upca>"), "00000000012");
    EXPECT_EQ(TVIRiPosPrinter::AjustarCodBarras("ab-C1$", "<code39>"), "-C1$");
    EXPECT_EQ(TVIRiPosPrinter::AjustarCodBarras(std::string(300, '1'), "<code128>").size(), 255u);

    EXPECT_EQ(TVIRiPosPrinter::CalcularAlturaQRCode(std::string(19, 'x')), 248);
    EXPECT_EQ(TVIRiPosPrinter::CalcularAlturaQRCode(std::string(20, 'x')), 280);
    EXPECT_EQ(TVIRiPosPrinter::CalcularAlturaQRCode(std::string(599, 'x')), 696);
    EXPECT_THROW(TVIRiPosPrinter::CalcularAlturaQRCode(std::string(600, 'x')), EPosPrinterException);
    EXPECT_EQ(pp.CalcularAlturaTexto(3), 186);
    pp.EspacoEntreLinhas = 30;
    EXPECT_EQ(pp.CalcularAlturaTexto(3), 96);
    EXPECT_EQ(pp.CalcularLinhasAltura(96), 3);
    EXPECT_EQ(MontarTag("<mp_topo>", "10"), "<mp_topo>10</mp_topo>");
    EXPECT_EQ(pp.ConfigurarRegiaoModoPagina(1, 2, 3, 4),
              "<mp_direcao>0</mp_direcao><mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_altura>3</mp_altura>"
              "<mp_largura>4</mp_largura><mp_espaco>30</mp_espaco></mp_configurar>");

    // Plain text: barcodes print their content; the QR settings clamp.
    EXPECT_EQ(pp.DecodificarTagsFormatacao("<ean8>123</ean8><qrcode>u</qrcode><n>x"), "0000123ux");
    pp.DecodificarTagsFormatacao("<qrcode_largura>abc</qrcode_largura><mp_direcao>abc</mp_direcao>");
    EXPECT_EQ(pp.ConfigQRCode.LarguraModulo(), 4);
    EXPECT_EQ(pp.ConfigModoPagina.Direcao, TVIRiPosDirecao::dirEsquerdaParaDireita);
    pp.ConfigQRCode.SetTipo(7);
    pp.ConfigQRCode.SetErrorLevel(-1);
    pp.ConfigQRCode.SetLarguraModulo(0);
    EXPECT_EQ(pp.ConfigQRCode.Tipo(), 2);
    EXPECT_EQ(pp.ConfigQRCode.ErrorLevel(), 0);
    EXPECT_EQ(pp.ConfigQRCode.LarguraModulo(), 1);
    EXPECT_EQ(pp.Driver().ComandoPuloLinhas(3), " \n \n \n");
    EXPECT_EQ(pp.Driver().ComandoPuloLinhas(0), "");
    EXPECT_EQ(pp.Driver().ComandoImprimirImagemArquivo(""), "");
}

TEST(EscPosEpson, CommandBuilders) {
    TVIRiPosPrinter pp;
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    auto& d = dynamic_cast<TVIRiEscPosEpson&>(pp.Driver());
    EXPECT_EQ(d.ComandoInicializa(), H({0x1B, 0x32, 0x1B, 0x74, 0x02}));
    EXPECT_EQ(d.ComandoQrCode(std::string(300, 'x')).substr(25, 8),
              H({0x1D, 0x28, 0x6B, 0x2F, 0x01, 0x31, 0x50, 0x30}));
    const std::string big(70000, '\x55');
    EXPECT_EQ(d.ComandoImprimirImagemRasterStr(big, 560, 1000).substr(0, 7),
              H({0x1D, 0x38, 0x4C, 0x7A, 0x11, 0x01, 0x00}));
    // No code-set prefix: the data goes as given, its length in front.
    EXPECT_EQ(ComandoCodBarrasEscPosNo128ABC("<code128c>", "12", false, 0, 0),
              H({0x1D, 0x77, 0x02, 0x1D, 0x68, 0x32, 0x1D, 0x48, 0x00, 0x1D, 0x6B, 0x49, 0x02}) + "12");
    EXPECT_EQ(d.ComandoEjetarCheque(), H({0x10, 0x05, 0x03, 0x18, 0x1B, 0x53, 0x1C, 0x61, 0x32, 0x0C}));
    EXPECT_EQ(d.ComandoEsperaCheque(5), H({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, 0x32, 0x1B, 0x4A, 0x00}));
    EXPECT_EQ(d.ComandoPaginaCodigo(TVIRiPosPaginaCodigo::pc852), H({0x1B, 0x74, 0x12}));

    pp.ConfigLogo.KeyCode1 = 31;
    try {
        d.ComandoLogo();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.what(), "KeyCode1 deve estar entre 32 a 126");
    }
    EXPECT_NO_THROW(d.ComandoImprimirImagemRasterStr("\xFF", 8, 1));
    pp.ConfigLogo = TVIRiConfigLogo{};
    EXPECT_EQ(d.ComandoApagarLogo(), H({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 0x20, 0x20}));
    EXPECT_EQ(d.ComandoGravarLogoRasterStr("\xFF", 8, 1), H({0x1D, 0x28, 0x4C, 0x0D, 0x00, 0x30, 0x43, 0x30, 0x20, 0x20,
                                                             0x01, 0x08, 0x00, 0x01, 0x00, 0x31, 0xFF, 0x01}));
    pp.ConfigLogo.KeyCode2 = 0;
    pp.ConfigLogo.KeyCode1 = '1';
    EXPECT_EQ(d.ComandoApagarLogo(), H({0x1C, 0x71, 0x01, 0x01, 0x00, 0x01, 0x00}) + std::string(8, '\0'));
    pp.ConfigLogo.KeyCode1 = '2';
    EXPECT_THROW(d.ComandoApagarLogo(), EPosPrinterException);
    // Legacy raster: ESC 3 16, one band of 8 columns (one byte each for a
    // picture one dot high), LF, ESC 2.
    const std::string legado = d.ComandoImprimirImagemRasterStr("\x80", 8, 1);
    EXPECT_EQ(legado,
              H({0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x21, 0x08, 0x00, 0x80}) + std::string(7, '\0') + H({0x0A, 0x1B, 0x32}));
}

TEST(EscPosEpson, InfoAndCapabilities) {
    TVIRiPosPrinterClass d(nullptr);
    d.AdicionarInfo("Firmware", "  _1.02 ");
    d.AdicionarInfo("Modelo", "   ");
    EXPECT_EQ(d.Info, std::vector<std::string>{"Firmware=1.02"});
    d.AdicionarInfo("Firmware", "_");
    EXPECT_TRUE(d.Info.empty());
}

// Status and information over TCP against a scripted peer.
TEST(EscPosEpsonTcp, StatusSetsAndInfo) {
    test::FakePrinter fake;
    fake.ResponderComoTMT20(std::string("\x0C", 1));  // paper near end
    TVIRiPosPrinter pp;
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta(fake.Porta());
    const TVIRiPosPrinterStatus st = pp.LerStatusImpressora(1);
    EXPECT_EQ(st, TVIRiPosPrinterStatus{TVIRiPosTipoStatus::stPoucoPapel});
    EXPECT_FALSE(pp.Ativo);  // restored
    pp.ConfigGaveta.SinalInvertido = true;
    EXPECT_TRUE(pp.LerStatusImpressora(1).Has(TVIRiPosTipoStatus::stGavetaAberta));
    EXPECT_EQ(pp.LerInfoImpressora(),
              "Fabricante=EPSON\nFirmware=1.01\nModelo=TM-T20\nSerial=X123\n"
              "Guilhotina=1\nCheque=0\n MICR=0\nAutenticacao=0\n");
    pp.Ativar();
    EXPECT_EQ(pp.GetTemGuilhotina(), 1);
    EXPECT_EQ(pp.GetTemCheque(), 0);
    pp.Desativar();
    EXPECT_EQ(pp.TemGuilhotina, -2);
}

TEST(EscPosEpsonTcp, SilentPrinterGivesReadErrorAfterEachAttempt) {
    test::FakePrinter fake;  // answers nothing
    TVIRiPosPrinter pp;
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta(fake.Porta());
    pp.Device.SetTimeOutMilissegundos(50);
    int leituras = 0;
    pp.OnGravarLog = [&](const std::string& l, bool& t) {
        leituras += l == "TX -> [16][4][SOH]";
        t = true;
    };
    pp.TemCheque = 0;
    const TVIRiPosPrinterStatus st = pp.LerStatusImpressora(2);
    EXPECT_TRUE(st.Has(TVIRiPosTipoStatus::stErroLeitura));
    EXPECT_EQ(leituras, 2);
}

// The station's way: the port opened for each job and the job confirmed.
void ComoEstacao(TVIRiPosPrinter& pp, const std::string& porta) {
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta(porta);
    pp.ControlePorta = true;
    pp.ConfirmarImpressao = true;
    pp.Device.SetTimeOutMilissegundos(5000);  // loaded machines answer late
}

// A receipt of about 23 kB, as a DANFC-e of many items.
std::string Recibo() {
    std::string r;
    for (int i = 0; r.size() < 23000; ++i)
        r += "ITEM " + std::to_string(i) + std::string(40, '.') + "\n";
    return r;
}

TEST(EscPosEpsonTcp, OneJobIsOneConnectionWithCheckCopiesAndConfirmation) {
    test::FakePrinter fake;
    fake.ResponderComoTMT20();
    TVIRiPosPrinter pp;
    ComoEstacao(pp, fake.Porta());
    pp.VerificarImpressora = true;
    pp.Imprimir("linha 1\nlinha 2\n</corte_total>", false, true, true, 2);
    EXPECT_EQ(fake.Conexoes(), 1);
    EXPECT_FALSE(pp.Device.Ativo());  // closed after the job
    const std::string recebido = fake.Recebido();
    EXPECT_NE(recebido.find("linha 2"), recebido.rfind("linha 2"));  // both copies
    EXPECT_NE(recebido.rfind("\x10\x04\x04"), std::string::npos);
    EXPECT_GT(recebido.rfind("\x10\x04\x04"), recebido.rfind("linha 2"));  // confirmed after the last copy
}

// The printer switched off mid-receipt: the job fails where it happened,
// nothing of it is reported as printed, and the next job goes whole over a
// fresh connection (no "Broken pipe" left for the next sale).
TEST(EscPosEpsonTcp, JobCutByThePrinterFailsAndTheNextGoesWhole) {
    test::FakePrinter fake;
    fake.ResponderComoTMT20();
    fake.FecharApos(6000);
    TVIRiPosPrinter pp;
    ComoEstacao(pp, fake.Porta());
    const std::string recibo = Recibo();
    EXPECT_ANY_THROW(pp.Imprimir(recibo));
    EXPECT_FALSE(pp.Device.Ativo());
    EXPECT_EQ(pp.Buffer.Count(), 0u);

    std::string erro;
    try {
        pp.Imprimir(recibo);
    } catch (const std::exception& e) {
        erro = e.what();
    }
    EXPECT_EQ(erro, "");
    EXPECT_EQ(fake.Conexoes(), 2);
    const std::string recebido = fake.Recebido();
    ASSERT_GE(recebido.size(), recibo.size());
    EXPECT_NE(recebido.find(recibo), std::string::npos);
}

// The same on a port the component keeps open between jobs.
TEST(EscPosEpsonTcp, FailedJobOnAPortKeptOpenReopensForTheNext) {
    test::FakePrinter fake;
    fake.ResponderComoTMT20();
    fake.FecharApos(6000);
    TVIRiPosPrinter pp;
    ComoEstacao(pp, fake.Porta());
    pp.ControlePorta = false;
    pp.Ativar();
    EXPECT_ANY_THROW(pp.Imprimir(Recibo()));
    EXPECT_NO_THROW(pp.Imprimir("depois\n"));
    EXPECT_NE(fake.Recebido().find("depois"), std::string::npos);
    pp.Desativar();
}

// Paper out after the check before the job: the confirmation tells.
TEST(EscPosEpsonTcp, PaperOutAtTheEndOfTheJobFailsIt) {
    test::FakePrinter fake;
    fake.ResponderComoTMT20("\x60");
    TVIRiPosPrinter pp;
    ComoEstacao(pp, fake.Porta());
    try {
        pp.Imprimir("texto\n");
        ADD_FAILURE() << "printed without paper";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.what(), "Impressora Sem Papel; a impressão pode ter ficado incompleta");
    }
}

// A job of many bytes and little paper: a raster picture 576 dots wide and
// 100 mm high (57.6 kB, printed in 2 s at 50 mm a second) and a line.
std::string FiguraLarga() {
    const int linhas = 800;
    return H({0x1D, 0x76, 0x30, 0x00, 72, 0x00}) + std::string(1, static_cast<char>(linhas & 0xFF)) +
           std::string(1, static_cast<char>(linhas >> 8)) + std::string(72u * linhas, '\x0A') + "fim\n";
}

// What the cashier reads after a job, and how long the till waited for it,
// follow what the printer did, on the road a receipt takes: the model
// driver's status read behind the job, with the job's wait given.
// - It stopped taking the job mid-way (paper out with its buffer full, a
//   cable pulled), the connection left open: the wait ends within the
//   stall limit of the stop, however long the job's wait (here 100 s), with
//   the port's words: the bytes the printer did not take and what to check
//   (fault: the till waited out the job's bytes at 200 a second, then said
//   the receipt may have printed).
// - It took the whole job and never answered: the wait lasts as long as a
//   slow printer takes to print the job, from its first byte (its paper,
//   not its bytes; at least 3 s), then the read's time-out (1.5 s on a
//   network port), and the cashier is told the receipt may be out (fault:
//   the picture's 57 kB at 200 bytes a second, nearly 5 minutes).
// - Its connection broke at the query: the port's words, in Portuguese
//   (the system's English words only in the log).
// Every wait of more than a moment was told as it began and as it ended.
TEST(EscPosEpsonTcp, TheWaitAfterAJobFollowsWhatThePrinterDoes) {
    enum class Impressora { paraDeReceber, muda, reinicia };
    std::string linhas;  // 200 short lines: 85 cm of paper, 2 kB
    for (int i = 0; i < 200; ++i)
        linhas += "linha " + std::to_string(i) + "\n";
    const std::string naoConfirmou =
        "A impressora não confirmou o recebimento: a impressão pode já ter saído, inteira ou em parte, ou não ter "
        "chegado (impressora desligada ou desconectada). Confira na impressora antes de imprimir de novo";
    struct Caso {
        const char* nome;
        Impressora impressora;
        std::string trabalho;
        int mmPorSegundo, minimoMs;  // the job's wait: the slowest printing, and its least
        std::string inicio, fim;  // of the text the cashier reads
        int esperaMs;  // the least the till must have waited
        bool avisada;
    } casos[] = {
        {"stops taking the job", Impressora::paraDeReceber, Recibo(), 20, 3000, "A impressora não recebeu ",
         " e não respondeu: confira se a impressora está ligada, com papel e com a tampa fechada, e se o cabo está "
         "conectado",
         5000, true},
        {"took a picture, silent", Impressora::muda, FiguraLarga(), 50, 3000, naoConfirmou, "", 3000 + 1500, true},
        {"took 200 lines, silent", Impressora::muda, linhas, 200, 0, naoConfirmou, "", 4250 + 1500, true},
        {"connection reset", Impressora::reinicia, "texto\n", 50, 3000,
         "Não foi possível ler a resposta da impressora na porta TCP:127.0.0.1:",
         " (" + MotivoFalhaSistema(ECONNRESET) +
             "): confira se a impressora está ligada e conectada (cabo ou rede) e tente de novo",
         0, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        test::FakePrinter fake;  // takes everything, answers nothing
        if (caso.impressora == Impressora::reinicia)
            fake.ReiniciarAoReceber("\x10\x04\x01");
        // A fast link that passes 8000 bytes, then takes nothing more.
        const int porta = std::stoi(fake.Porta().substr(fake.Porta().rfind(':') + 1));
        pdv::testing::SlowLoopbackLink link(porta, 50'000'000);
        link.StopReadingAfter(8000);
        TVIRiPosPrinter pp;
        ComoEstacao(pp, caso.impressora == Impressora::paraDeReceber ? "TCP:127.0.0.1:" + std::to_string(link.Port())
                                                                     : fake.Porta());
        pp.Device.SetTimeOutMilissegundos(300);
        pp.ImpressaoMinimaMmPorSegundo = caso.mmPorSegundo;
        pp.EsperaMinimaImpressaoMs = caso.minimoMs;
        std::vector<std::string> avisos;
        pp.OnEsperaImpressora = [&](const std::string& aviso) { avisos.push_back(aviso); };
        const auto inicio = std::chrono::steady_clock::now();
        std::string erro;
        try {
            pp.Imprimir(caso.trabalho);
            ADD_FAILURE() << "confirmed";
        } catch (const EPosPrinterException& e) {
            erro = e.what();
        }
        const auto esperou = std::chrono::steady_clock::now() - inicio;
        EXPECT_EQ(erro.rfind(caso.inicio, 0), 0u) << erro;
        EXPECT_EQ(erro.size() - std::min(erro.size(), caso.fim.size()), erro.rfind(caso.fim)) << erro;
        EXPECT_EQ(erro.find("Connection"), std::string::npos) << erro;
        EXPECT_FALSE(pp.FalhaLeitura().empty());
        EXPECT_FALSE(pp.Device.Ativo());
        // The wait given, and far less than the job's wait of old (its
        // bytes at 200 a second) or the job's own when the printer stopped
        // taking it (100 s).
        EXPECT_GE(esperou, std::chrono::milliseconds(caso.esperaMs));
        EXPECT_LT(esperou, std::chrono::seconds(60));
        // A printer that stops taking the job frees the till within the
        // stall limit the cashier is promised (5 s) and a generous margin
        // for a loaded machine, never near a limit ten times as long.
        if (caso.impressora == Impressora::paraDeReceber)
            EXPECT_LT(esperou, std::chrono::seconds(5 + 15));
        if (caso.impressora == Impressora::paraDeReceber) {
            // The bytes the printer did not take: some of those sent past
            // the stop (the link's own buffers hold the others).
            const std::size_t n = std::stoul(erro.substr(caso.inicio.size()));
            EXPECT_GT(n, 0u);
            EXPECT_LT(n, caso.trabalho.size() - 8000);
            EXPECT_NE(erro.find(" bytes enviados na porta TCP:127.0.0.1:" + std::to_string(link.Port())),
                      std::string::npos)
                << erro;
        }
        const std::vector<std::string> avisosEsperados{TVIRiPosPrinter::kAguardandoImpressora, ""};
        EXPECT_EQ(avisos, caso.avisada ? avisosEsperados : std::vector<std::string>{});
    }
}

// The state asked before a job is printed again: nothing in the way, or
// what the operator is to do (a printer that does not answer: the next
// test).
TEST(EscPosEpsonTcp, TheStateBeforePrintingAgainSaysWhatToDo) {
    struct Caso {
        const char* nome;
        // Over a TM-T20's answers.
        std::map<std::string, std::string> respostas;
        std::string texto;
    } casos[] = {
        {"ready", {{"\x10\x04\x01", "\x16"}, {"\x10\x04\x02", "\x12"}, {"\x10\x04\x04", std::string(1, '\0')}}, ""},
        {"cover open",
         {{"\x10\x04\x01", "\x1E"}, {"\x10\x04\x02", "\x16"}, {"\x10\x04\x04", std::string(1, '\0')}},
         "Impressora com a tampa aberta: feche a tampa; o que ela guardou sai em seguida: confira antes de imprimir de "
         "novo"},
        {"paper out",
         {{"\x10\x04\x01", "\x1E"}, {"\x10\x04\x02", "\x32"}, {"\x10\x04\x04", "\x72"}},
         "Impressora sem papel: coloque uma bobina nova"},
        {"off line",
         {{"\x10\x04\x01", "\x1E"}, {"\x10\x04\x02", "\x12"}, {"\x10\x04\x04", std::string(1, '\0')}},
         "Impressora fora de linha: ligue-a ou coloque-a em linha; o que ela guardou sai em seguida: confira antes de "
         "imprimir de novo"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        test::FakePrinter fake;
        fake.ResponderComoTMT20();
        for (const auto& [consulta, resposta] : caso.respostas)
            fake.Responder(consulta, resposta);
        TVIRiPosPrinter pp;
        ComoEstacao(pp, fake.Porta());
        pp.Device.SetTimeOutMilissegundos(300);
        EXPECT_EQ(pp.EstadoAntesDeReimprimir(), caso.texto);
        EXPECT_FALSE(pp.Device.Ativo());
        EXPECT_EQ(fake.Recebido().find('\x1B'), std::string::npos) << "nothing was printed";
    }
}

// A printer that does not answer the state asked before printing again:
// the text names what the port saw, in the words of the job's failure that
// came before it, and says what to do (fault: every such read was told as
// "A impressora não responde: confira se está ligada e conectada (cabo ou
// rede)", right after the job's failure had named the paper and the
// cover).
// - The connection refused: the printer off or unplugged, as the job said.
// - The request not taken: a serial printer that stopped the line (XOFF,
//   its buffer full) took nothing of the job, nor of the request.
// - Taken, no answer: a printer that stopped taking the job mid-way (its
//   buffer full), and then takes the request on a new connection without
//   answering it (still busy with what it holds, or off line).
// - The same printer that then takes no connection at all (its buffer
//   full): still the paper and the cover, not the cable and the address
//   (fault: from the 7th question on the check blamed the cable).
// - The connection broken as the request arrives: the port's words.
TEST(EscPosEpsonTcp, TheCheckBeforePrintingAgainNamesWhatThePortSaw) {
    enum class Porta { recusada, linhaParada, paraNoMeio, paraNoMeioEDepoisRecusa, reiniciaNaConsulta };
    const std::string confira =
        "confira se a impressora está ligada, com papel e com a tampa fechada, e se o cabo está conectado";
    struct Caso {
        const char* nome;
        Porta porta;
        // Of the job's failure and of the check, with "<porta>" for the port.
        std::string falhaInicio, falhaFim, estado;
    } casos[] = {
        {"connection refused", Porta::recusada,
         "Sem conexão com a impressora em <porta> (conexão recusada): confira se ela está ligada e no cabo de rede, "
         "e se o endereço nas configurações está certo",
         "",
         "Sem conexão com a impressora em <porta> (conexão recusada): confira se ela está ligada e no cabo de rede, "
         "e se o endereço nas configurações está certo"},
        {"request not taken", Porta::linhaParada, "A impressora parou de receber dados na porta <porta>: " + confira,
         "",
         "A impressora não recebeu o pedido de estado na porta <porta> (memória cheia: ainda imprimindo o que "
         "recebeu, sem papel ou com a tampa aberta): aguarde e " +
             confira},
        {"request taken, no answer", Porta::paraNoMeio, "A impressora não recebeu ",
         " bytes enviados na porta <porta> e não respondeu: " + confira,
         "A impressora não respondeu ao pedido de estado na porta <porta> (ainda imprimindo o que recebeu, sem "
         "papel, com a tampa aberta ou fora de linha): aguarde e " +
             confira},
        {"stopped mid-job, then no connection taken", Porta::paraNoMeioEDepoisRecusa, "A impressora não recebeu ",
         " bytes enviados na porta <porta> e não respondeu: " + confira,
         "A impressora não aceitou a conexão na porta <porta> depois de parar sem papel ou com a tampa aberta "
         "(ainda guardando o que recebeu): aguarde e " +
             confira},
        {"connection broken as the request arrives", Porta::reiniciaNaConsulta,
         "Não foi possível ler a resposta da impressora na porta <porta> (" + MotivoFalhaSistema(ECONNRESET) +
             "): confira se a impressora está ligada e conectada (cabo ou rede) e tente de novo",
         "",
         "Não foi possível ler a resposta da impressora na porta <porta> (" + MotivoFalhaSistema(ECONNRESET) +
             "): confira se a impressora está ligada e conectada (cabo ou rede) e tente de novo"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const pdv::testing::RefusedLoopbackPort recusada;
        test::FakePrinter fake(caso.porta == Porta::linhaParada ? test::FakePrinter::Tipo::serial
                                                                : test::FakePrinter::Tipo::tcp);  // silent
        std::optional<pdv::testing::SlowLoopbackLink> link;
        std::optional<pdv::testing::RefusedLoopbackPort> depois;
        std::string porta = fake.Porta();
        if (caso.porta == Porta::reiniciaNaConsulta)
            fake.ReiniciarAoReceber("\x10\x04\x01");
        if (caso.porta == Porta::recusada) {
            porta = "TCP:127.0.0.1:" + std::to_string(recusada.Port());
        } else if (caso.porta == Porta::paraNoMeio || caso.porta == Porta::paraNoMeioEDepoisRecusa) {
            // A fast link that passes 8000 bytes, then takes nothing more.
            link.emplace(std::stoi(fake.Porta().substr(fake.Porta().rfind(':') + 1)), 50'000'000);
            link->StopReadingAfter(8000);
            porta = "TCP:127.0.0.1:" + std::to_string(link->Port());
        }
        TVIRiPosPrinter pp;
        ComoEstacao(pp, porta);
        pp.Device.SetTimeOutMilissegundos(300);
        if (caso.porta == Porta::linhaParada) {
            pp.Device.HandShake = TVIRiHandShake::hsXON_XOFF;
            ASSERT_TRUE(fake.PararComXoff());
        }
        const auto comPorta = [&](std::string t) { return ReplaceAll(t, "<porta>", porta); };
        std::string falha;
        try {
            pp.Imprimir(Recibo());
            ADD_FAILURE() << "printed";
        } catch (const std::exception& e) {
            falha = e.what();
        }
        EXPECT_EQ(falha.rfind(comPorta(caso.falhaInicio), 0), 0u) << falha;
        const std::string fim = comPorta(caso.falhaFim);
        EXPECT_EQ(falha.size() - std::min(falha.size(), fim.size()), falha.rfind(fim)) << falha;
        EXPECT_FALSE(pp.Device.Ativo());
        if (caso.porta == Porta::paraNoMeioEDepoisRecusa) {
            // The printer's port now refuses connections, held so that no
            // one else takes it.
            const int p = link->Port();
            link.reset();
            depois.emplace(p);
            ASSERT_EQ(depois->Port(), p);
        }
        EXPECT_EQ(pp.EstadoAntesDeReimprimir(), comPorta(caso.estado));
        EXPECT_FALSE(pp.Device.Ativo());
    }
}

TEST(PosPrinterReadBack, WriteOnlyPorts) {
    TVIRiPosPrinter pp;
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta("FILE:" + ::testing::TempDir() + "wo.prn");
    EXPECT_EQ(pp.LerStatusImpressora(1), TVIRiPosPrinterStatus{TVIRiPosTipoStatus::stApenasEscrita});
    EXPECT_FALSE(pp.Device.Ativo());
    try {
        pp.LerInfoImpressora();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.what(), "Leitura de Informações não disponível na porta: dtFile");
    }
    EXPECT_EQ(pp.GetTemCheque(), -1);
    // A text file is not printed as an image.
    const std::string txt = ::testing::TempDir() + "nao_bmp.txt";
    std::ofstream(txt) << "hello";
    std::vector<std::string> log;
    pp.OnGravarLog = [&](const std::string& l, bool& t) {
        log.push_back(l);
        t = true;
    };
    pp.ImprimirImagemArquivo(txt);
    EXPECT_EQ(log.back(), "ImprimirImagemArquivo( " + txt + " ) é inválido");
    // Positions on a cheque: at the dimension itself, one unit each way.
    EXPECT_EQ(pp.ComandoTextoPosCheque("", TPoint{154, 93}, TPoint{154, 93}),
              H({0x1B, 0x24, 0x05, 0x00, 0x1D, 0x24, 0x06, 0x00, 0x0A}));
}

// An active Epson cheque printer on the fake whose slip queries (DLE EOT 5
// and the MICR one) answer `slip`.
void ImpressoraCheque(test::FakePrinter& fake, TVIRiPosPrinter& pp, const std::string& slip) {
    fake.Responder("\x10\x04\x01", "\x16");
    fake.Responder("\x10\x04\x02", "\x12");
    fake.Responder("\x10\x04\x04", "\x12");
    fake.Responder("\x10\x04\x05", slip);
    fake.Responder(std::string("\x10\x04\x08\x01", 4), slip);
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta(fake.Porta());
    pp.Ativar();
    pp.TemCheque = 1;
}

// A cheque printer that keeps waiting for the slip: the wait ends by itself.
TEST(EscPosEpsonTcp, ChequeWaitIsBounded) {
    test::FakePrinter fake;
    TVIRiPosPrinter pp;
    ImpressoraCheque(fake, pp, "\x6C");  // waiting for the slip, not at top of form
    std::vector<TVIRiPosOperacaoCheque> passos;
    pp.OnAguardarCheque = [&](TVIRiPosPrinterStatus, TVIRiPosOperacaoCheque op, bool&) {
        if (op != TVIRiPosOperacaoCheque::agcSleep)
            passos.push_back(op);
    };
    EXPECT_FALSE(pp.AguardarCheque(TVIRiPosOperacaoCheque::agcImpressao, 1));
    ASSERT_FALSE(passos.empty());
    EXPECT_EQ(passos.back(), TVIRiPosOperacaoCheque::agcCancelado);
    for (int i = 0; i < 6000 && fake.Recebido().find("\x10\x05\x03\x18") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(fake.Recebido().find("\x10\x05\x03\x18"), std::string::npos);  // ejected
}

// The slip already at the top of form: the wait ends at once, concluded, and
// the cheque stays in.
TEST(EscPosEpsonTcp, ChequeAtTopOfFormConcludesTheWait) {
    test::FakePrinter fake;
    TVIRiPosPrinter pp;
    ImpressoraCheque(fake, pp, "\x4C");  // waiting for the slip, at top of form
    std::vector<TVIRiPosOperacaoCheque> passos;
    pp.OnAguardarCheque = [&](TVIRiPosPrinterStatus, TVIRiPosOperacaoCheque op, bool&) { passos.push_back(op); };
    EXPECT_TRUE(pp.AguardarCheque(TVIRiPosOperacaoCheque::agcImpressao, 1));
    EXPECT_EQ(passos, std::vector<TVIRiPosOperacaoCheque>{TVIRiPosOperacaoCheque::agcConcluido});
    EXPECT_EQ(fake.Recebido().find("\x10\x05\x03\x18"), std::string::npos);  // not ejected
}

}  // namespace
}  // namespace pdv

namespace pdv {
namespace {

// The same status and information reads on a serial line (a pseudo-terminal).
TEST(EscPosEpsonSerial, StatusAndInitialisationOverPty) {
    test::FakePrinter fake(test::FakePrinter::Tipo::serial);
    fake.Responder("\x10\x04\x01", "\x12");  // drawer open (bit 2 clear)
    fake.Responder("\x10\x04\x02", "\x32");  // paper out
    fake.Responder("\x10\x04\x04", "\x7E");  // near end and out
    fake.Responder("\x1D\x49\x32", "\x0A");  // cutter and cheque unit
    fake.Responder("\x1D\x49\x42", std::string("_EPSON\0", 7));
    fake.Responder("\x1D\x49\x41", std::string("_1.0\0", 5));
    fake.Responder("\x1D\x49\x43", std::string("_TM\0", 4));
    fake.Responder("\x1D\x49\x44", std::string("_S1\0", 4));
    fake.Responder("\x10\x04\x05", "\x52");  // slip in use, at top of form
    fake.Responder(std::string("\x10\x04\x08\x01", 4), "\x12");
    TVIRiPosPrinter pp;
    pp.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    pp.SetPorta(fake.Porta());
    ASSERT_TRUE(pp.Device.IsSerialPort());
    using S = TVIRiPosTipoStatus;
    const TVIRiPosPrinterStatus st = pp.LerStatusImpressora(1);
    EXPECT_EQ(st, (TVIRiPosPrinterStatus{S::stGavetaAberta, S::stSemPapel, S::stPoucoPapel, S::stSlip, S::stTOF,
                                         S::stBOF, S::stMICR}));

    // On a serial port, closing the port keeps the printer initialised.
    pp.Ativar();
    pp.Imprimir("a");
    // A pseudo-terminal drops what its reader has not taken when the line
    // closes: let the fake printer take "a" first.
    for (int i = 0; i < 12000 && fake.Recebido().find('a') == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pp.DesativarPorta();
    pp.Imprimir("b");
    std::string got;
    for (int i = 0; i < 6000 && got.find('b') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = fake.Recebido();
    }
    EXPECT_NE(got.find(H({0x1B, 0x32, 0x1B, 0x74, 0x02}) + "ab"), std::string::npos) << ::testing::PrintToString(got);
}

}  // namespace
}  // namespace pdv
