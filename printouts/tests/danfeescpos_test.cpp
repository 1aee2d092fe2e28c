// The DANFC-e, event and voiding receipts on the receipt printer: golden
// markup and golden bytes through a file port, the layout rules, document
// texts printed as text, failed receipts that never reach the next one.

#include "printouts/danfeescpos.h"

#include "platform/strutils.h"
#include "platform/validador.h"
#include "printouts/tests/danfceteste.h"
#include "printouts/tests/largurapapel.h"
#include "posprinter/tests/fakeprinter.h"
#include "printouts/textoslayout.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pdv {
namespace {

using testes::Documento;
using testes::DocumentoTeste;
using testes::ImpressaoTeste;

// PDV_SOURCE_DIR must be a string literal, since it is joined to the rest by adjacent literals.
// The path ends in a slash because file names are appended to it as they are.
const std::string kGolden = PDV_SOURCE_DIR "/printouts/tests/golden/";

// Reads in binary mode so that line ends and control bytes come back untouched. A file that can't
// be opened gives an empty string and no error, so callers that care must check for the file
// themselves.
std::string LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compares with the golden file; PDV_GRAVAR_GOLDEN=1 writes it instead.
void ConfereGolden(const std::string& nome, const std::string& obtido) {
    // Done before the comparison, so the obtained content is handed over even when the assertions
    // below fail.
    testing::WriteArtifact("danfce/" + nome, obtido);
    const char* gravar = std::getenv("PDV_GRAVAR_GOLDEN");
    // Only the exact value "1" rewrites the golden file, and nothing is compared in that mode, so
    // such a run proves nothing about the content. The null check comes first because std::getenv
    // returns null for an unset variable.
    if (gravar && std::string(gravar) == "1") {
        std::ofstream(kGolden + nome, std::ios::binary) << obtido;
        return;
    }
    // A missing golden file would otherwise read as an empty string and match an empty receipt.
    // ASSERT leaves this helper only: the calling test goes on with its other checks.
    ASSERT_TRUE(std::filesystem::exists(kGolden + nome)) << nome;
    EXPECT_EQ(LerArquivo(kGolden + nome), obtido) << nome;
}

// Joins the entries with line breaks and ends with one more. An entry can hold line breaks of its
// own, as the item with carried-over words does, so one entry isn't always one printed line.
std::string Markup(const TVIRiNFeDANFeESCPOS& d) { return Join(d.Markup(), "\n") + "\n"; }

// The text with line breaks and runs of blanks as single blanks: a value
// carried over to the next line reads whole again.
std::string Corrido(const std::string& texto) {
    // The result is built character by character, and a blank is dropped when the last one kept is
    // a blank too. "Valor\n   total" becomes "Valor total", while one leading blank survives
    // because the result is still empty then.
    std::string r;
    for (char ch : texto) {
        const char c = ch == '\n' ? ' ' : ch;
        if (c == ' ' && !r.empty() && r.back() == ' ')
            continue;
        r += c;
    }
    return r;
}

// A print-out writing to a file port; Saida() gives the bytes sent.
struct ImpressaoArquivo : ImpressaoTeste {
    testing::TempFolder pasta{"danfce"};
    // Model, columns and port are set before anything is printed. With no arguments this is an
    // Epson with 48 columns, which many tests below rely on when they look for a text unbroken by
    // a line end.
    explicit ImpressaoArquivo(TVIRiPosPrinterModelo modelo = TVIRiPosPrinterModelo::ppEscPosEpson, int colunas = 48) {
        impressora.SetModelo(modelo);
        impressora.ColunasFonteNormal = colunas;
        impressora.SetPorta("FILE:" + Arquivo());
    }
    std::string Arquivo() const { return pasta.Path() + "saida.prn"; }
    // The printer is deactivated before the file is read, since bytes still held by an active port
    // could be missing from it. The markup stays readable afterwards: DANFCeGolden calls Markup
    // again after taking the bytes.
    std::string Saida() {
        impressora.Desativar();
        return LerArquivo(Arquivo());
    }
};

// One row of the golden table. The model decides which commands are written and familia decides
// which simulated printer reads them, so the two must agree; familia defaults to Epson and the
// rows of other models have to name theirs.
struct CasoGolden {
    DocumentoTeste documento;
    int colunas;
    bool lateral;
    TVIRiPosPrinterModelo modelo;
    const char* nomeModelo;
    pdvsim::EscPosModel familia = pdvsim::EscPosModel::epson;
};

// Serves both as golden file name and as the name of the parameterized test, so it must be unique
// and hold only letters, digits and underscores, as GoogleTest requires. A row with 48 columns and
// the lateral layout on Epson ends in "_48_lateral_epson". The familia isn't part of it: rows
// differing only there would clash.
std::string NomeCaso(const CasoGolden& c) {
    return std::string(testes::NomeDocumento(c.documento)) + "_" + std::to_string(c.colunas) +
           (c.lateral ? "_lateral_" : "_sequencial_") + c.nomeModelo;
}

class DANFCeGolden : public ::testing::TestWithParam<CasoGolden> {};

// Each row is checked three ways: the markup and the bytes against golden files, then the same
// bytes on simulated paper. The golden files catch any change, while the paper catches lines that
// are too wide even if a golden file was rewritten with them.
TEST_P(DANFCeGolden, MarkupAndBytesMatchTheGoldenFiles) {
    const CasoGolden& caso = GetParam();
    ImpressaoArquivo t(caso.modelo, caso.colunas);
    t.danfce.ImprimeQRCodeLateral = caso.lateral;
    const TNFe nfe = Documento(caso.documento);
    t.danfce.ImprimirDANFE(&nfe);
    const std::string nome = NomeCaso(caso);
    ConfereGolden(nome + ".markup", Markup(t.danfce));
    const std::string bytes = t.Saida();
    ConfereGolden(nome + ".bin", bytes);
    // The simulator gets the same column count as the printer, and transbordos must be zero. A
    // wider count here would hide lines that run over the edge.
    EXPECT_EQ(teste::ImprimeNoPapel(bytes, caso.colunas, caso.familia, "danfce/" + nome + ".png").transbordos, 0)
        << "every line fits " << caso.colunas << " columns";
    // The item heads whole, never run together and cut.
    const std::string m = Corrido(ReplaceAll(ReplaceAll(Markup(t.danfce), "</ae>", ""), "<c>", ""));
    // On narrow paper the head breaks over several lines, with alignment and condensed tags
    // between its words. Those tags are removed first and the blanks collapsed after, so one
    // search text serves 48, 42 and 32 columns.
    EXPECT_NE(m.find("# Código Descrição"), std::string::npos) << m;
    EXPECT_NE(m.find("Valor unit. Valor total"), std::string::npos) << m;
}

using M = TVIRiPosPrinterModelo;
// Epson takes the full set: three documents, each sequential at 48, 42 and 32 columns and lateral
// at 48. Lateral is asked for only at 48 because at 42 the layout falls back to sequential. The
// other models get one or two rows each, enough to pin their own commands. A new row needs its
// golden files, written by a run with PDV_GRAVAR_GOLDEN=1.
INSTANTIATE_TEST_SUITE_P(
    Receipts, DANFCeGolden,
    ::testing::Values(
        CasoGolden{DocumentoTeste::autorizado, 48, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::autorizado, 48, true, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::autorizado, 42, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::autorizado, 32, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::offline, 48, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::offline, 48, true, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::offline, 42, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::offline, 32, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::homologacao, 48, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::homologacao, 48, true, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::homologacao, 42, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::homologacao, 32, false, M::ppEscPosEpson, "epson"},
        CasoGolden{DocumentoTeste::autorizado, 48, true, M::ppEscBematech, "bematech", pdvsim::EscPosModel::bematech},
        CasoGolden{DocumentoTeste::offline, 42, false, M::ppEscBematech, "bematech", pdvsim::EscPosModel::bematech},
        CasoGolden{DocumentoTeste::autorizado, 48, true, M::ppEscDaruma, "daruma", pdvsim::EscPosModel::daruma},
        CasoGolden{DocumentoTeste::homologacao, 42, false, M::ppEscDaruma, "daruma", pdvsim::EscPosModel::daruma},
        CasoGolden{DocumentoTeste::autorizado, 32, false, M::ppEscZJiang, "zjiang", pdvsim::EscPosModel::zjiang},
        CasoGolden{DocumentoTeste::autorizado, 48, true, M::ppEscPosStar, "star", pdvsim::EscPosModel::star}),
    [](const ::testing::TestParamInfo<CasoGolden>& i) { return NomeCaso(i.param); });

TEST(DANFCeEscPos, LateralLayoutFallsBackToSequentialWhereThePageModeIsOff) {
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    // Builds a fresh print-out for each combination, so no setting of one call leaks into the
    // next. Both lateral switches are on each time, leaving the width and the condensed support as
    // the only differences.
    const auto markup = [&](int colunas, bool condensado) {
        ImpressaoArquivo t(M::ppEscPosEpson, colunas);
        t.danfce.SuportaCondensado = condensado;
        t.danfce.ImprimeQRCodeLateral = true;
        t.danfce.ImprimeLogoLateral = true;
        t.danfce.ImprimirDANFE(&nfe);
        return Markup(t.danfce);
    };
    // The <mp> tag tells whether the lateral layout was really used. It needs both conditions: 48
    // columns with condensed support has it, while 42 columns, or 48 without condensed support,
    // must not.
    EXPECT_NE(markup(48, true).find("<mp>"), std::string::npos);
    EXPECT_EQ(markup(42, true).find("<mp>"), std::string::npos);
    EXPECT_EQ(markup(48, false).find("<mp>"), std::string::npos);
}

TEST(DANFCeEscPos, CaptionsOfEnvironmentContingencyAndProtocol) {
    ImpressaoArquivo t;
    const TNFe homologacao = Documento(DocumentoTeste::homologacao);
    t.danfce.ImprimirDANFE(&homologacao);
    std::string m = Markup(t.danfce);
    // Under the title and again before the QR code.
    std::size_t n = 0;
    for (std::size_t p = m.find("HOMOLOGAÇÃO"); p != std::string::npos; p = m.find("HOMOLOGAÇÃO", p + 1))
        ++n;
    // Exactly two, so a notice lost in either place fails and so does one printed a third time.
    EXPECT_EQ(n, 2u);
    EXPECT_NE(m.find("Protocolo de Autorização:"), std::string::npos);
    EXPECT_EQ(m.find("Via Empresa"), std::string::npos);

    const TNFe offline = Documento(DocumentoTeste::offline);
    // The same print-out is used again on purpose. The protocol caption of the first receipt must
    // be absent below, which also shows that the markup holds the latest receipt only.
    t.danfce.ImprimirDANFE(&offline);
    m = Markup(t.danfce);
    EXPECT_NE(m.find("EMITIDA EM CONTINGÊNCIA"), std::string::npos);
    // The caption is wanted in two forms, and one can't satisfy both searches: the first has a
    // single blank between the text and the equals signs, the second needs four blanks on either
    // side.
    EXPECT_NE(m.find("=== Pendente de autorização ==="), std::string::npos);
    EXPECT_NE(m.find("    Pendente de autorização    "), std::string::npos);
    EXPECT_NE(m.find(" Via Empresa"), std::string::npos);
    EXPECT_EQ(m.find("Protocolo de Autorização"), std::string::npos);
}

TEST(DANFCeEscPos, SummaryLeavesOutTheItemsAndRestoresTheSetting) {
    ImpressaoArquivo t;
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    // The summary works by switching ImprimeItens off for the time of the print. The setting
    // belongs to the caller, so it must be true again afterwards.
    t.danfce.ImprimirDANFEResumido(&nfe);
    EXPECT_EQ(Markup(t.danfce).find("BISCOITO"), std::string::npos);
    EXPECT_TRUE(t.danfce.ImprimeItens);

    TNFe grande = nfe;
    // A QR text of 700 characters doesn't fit the lateral page, so the print throws midway. The
    // setting has to be restored on that path too, or the next full receipt would come out without
    // its items.
    grande.infNFeSupl.qrCode = std::string(700, 'A');
    t.danfce.ImprimeQRCodeLateral = true;
    EXPECT_THROW(t.danfce.ImprimirDANFEResumido(&grande), std::exception);
    EXPECT_TRUE(t.danfce.ImprimeItens);
}

TEST(DANFCeEscPos, ShortQrTextGivesTheNarrowLeftRegion) {
    ImpressaoArquivo t;
    TNFe nfe = Documento(DocumentoTeste::autorizado);
    nfe.infNFeSupl.qrCode = "ABC";
    t.danfce.ImprimeQRCodeLateral = true;
    t.danfce.ImprimirDANFE(&nfe);
    const std::string m = Markup(t.danfce);
    // The text searched for is 60 characters long (13+2+14+9+1+10+11), so a + 60 is the first
    // digit of the height, and std::stoi stops at the tag that follows. Whoever changes this text
    // must change the 60 as well. The height is checked as a minimum, the left edge and the width
    // exactly.
    const std::size_t a = m.find("<mp_esquerda>73</mp_esquerda><mp_topo>0</mp_topo><mp_altura>");
    ASSERT_NE(a, std::string::npos) << m;
    EXPECT_GE(std::stoi(m.substr(a + 60)), 248);
    EXPECT_NE(m.find("</mp_altura><mp_largura>197</mp_largura>", a), std::string::npos);
}

TEST(DANFCeEscPos, OneLineItemCarriesTheWordsThatDoNotFitUnderItsName) {
    for (int colunas : {48, 32}) {
        ImpressaoArquivo t;
        // The columns are changed after construction, which works because nothing has been printed
        // yet. The items are set in the condensed font, so the width that counts is the one asked
        // for below, not this number.
        t.impressora.ColunasFonteNormal = colunas;
        const TNFe nfe = Documento(DocumentoTeste::autorizado);
        t.danfce.ImprimirDANFE(&nfe);
        const int w = t.impressora.GetColunasFonteCondensada();
        int achados = 0;
        for (const std::string& l : t.danfce.Markup()) {
            // A search backwards from position 0 is a "starts with" check. The prefix </ae><c>
            // takes 8 characters, which is why the next step cuts 8 and the first line then begins
            // with the item number 002.
            if (l.rfind("</ae><c>002 ", 0) != 0)
                continue;
            ++achados;
            const std::vector<std::string> linhas = Split(l.substr(8), '\n');
            ASSERT_GE(linhas.size(), 2u) << l;
            // The amounts on the first line, at the right edge; the words
            // of the name that fit beside the code, the rest under it, whole.
            EXPECT_EQ(LarguraTexto(linhas[0]), w) << l;
            EXPECT_NE(linhas[0].find("BISCOITO"), std::string::npos) << l;
            // The text is 21 characters wide with its leading blank, so a width of 21 from here to
            // the end means that nothing follows the amounts. 1,50 times 6,40 gives the 9,60. If
            // the amounts were missing, substr would throw and fail the test.
            const std::size_t valores = linhas[0].find(" 1,50 PCT X 6,40 9,60");
            EXPECT_EQ(LarguraTexto(linhas[0].substr(valores)), 21) << l;
            // The name is put together again from what stands before the amounts on the first line
            // and from each line under it. Comparing the whole shows that no word was lost,
            // repeated or cut at a break.
            std::string nome = linhas[0].substr(0, valores);
            for (std::size_t i = 1; i < linhas.size(); ++i) {
                EXPECT_LE(LarguraTexto(linhas[i]), w) << l;
                nome += " " + linhas[i];
            }
            // Repeated because one pass may not be enough: four blanks in a row become two.
            while (nome.find("  ") != std::string::npos)
                nome = ReplaceAll(nome, "  ", " ");
            EXPECT_EQ(Trim(nome),
                      "002 7001 BISCOITO RECHEADO DE CHOCOLATE COM AVELA PACOTE FAMILIA 400G EDICAO ESPECIAL")
                << l;
        }
        // Without this count a change to the item's prefix would let the loop skip each entry and
        // the test pass with nothing checked.
        EXPECT_EQ(achados, 1) << colunas;
    }
}

TEST(DANFCeEscPos, TagsInDocumentTextsPrintAsText) {
    ImpressaoArquivo t;
    TNFe nfe = Documento(DocumentoTeste::autorizado);
    // Three texts from different parts of the document carry tags that would cut the paper or open
    // the drawer if they were taken as markup: the product name, the consumer's name and the
    // additional information.
    nfe.det[0].prod.xProd = "LATA </corte> PROMO <gaveta>";
    nfe.dest.xNome = "JOAO <abre_gaveta>";
    nfe.infAdic.infCpl = "obrigado </corte_total>";
    t.danfce.ImprimirDANFE(&nfe);
    const std::string bytes = t.Saida();
    // One cut at the end (GS V), no drawer pulse (ESC p).
    std::size_t cortes = 0;
    // The hex escapes end where they should because V and p are not hex digits. A letter from A to
    // F right after \x1d would be read as part of the escape.
    for (std::size_t p = bytes.find("\x1dV"); p != std::string::npos; p = bytes.find("\x1dV", p + 1))
        ++cortes;
    EXPECT_EQ(cortes, 1u);
    EXPECT_EQ(bytes.find("\x1bp"), std::string::npos);
    // These texts are plain ASCII, so they have the same bytes in any code page the printer uses.
    // They are also short enough to stay on one line, without which a search in the raw bytes
    // would not find them.
    EXPECT_NE(bytes.find("LATA </corte> PROMO <gaveta>"), std::string::npos);
    EXPECT_NE(bytes.find("JOAO <abre_gaveta>"), std::string::npos);
    EXPECT_NE(bytes.find("obrigado </corte_total>"), std::string::npos);
}

TEST(DANFCeEscPos, FailedReceiptNeverReachesTheNextOne) {
    ImpressaoArquivo t;
    t.danfce.ImprimeQRCodeLateral = true;
    TNFe falha = Documento(DocumentoTeste::autorizado);
    falha.infNFeSupl.qrCode = std::string(650, 'Q');  // too large for the lateral page
    EXPECT_THROW(t.danfce.ImprimirDANFE(&falha), EPosPrinterException);
    // The exception alone isn't enough: lines already placed in the buffer before it was thrown
    // must be gone, or the next print would send them.
    EXPECT_EQ(t.impressora.Buffer.Count(), 0u);
    // Lines another caller left behind after its own failure are dropped too.
    t.impressora.Buffer.Add("RESTO DE OUTRO CUPOM");
    TNFe proxima = Documento(DocumentoTeste::homologacao);
    t.danfce.ImprimirDANFE(&proxima);
    // The file is read after both attempts, so it shows leftovers of either one. The second
    // receipt must be there as well, otherwise an empty file would satisfy the two checks for
    // absence.
    const std::string bytes = t.Saida();
    EXPECT_EQ(bytes.find("RESTO DE OUTRO CUPOM"), std::string::npos);
    EXPECT_EQ(bytes.find("MARIA DA SILVA"), std::string::npos);
    EXPECT_NE(bytes.find("NF-E EMITIDA EM AMBIENTE DE"), std::string::npos);
}

// The printer switched off mid-receipt (the connection closed after 6,000
// bytes): the DANFC-e fails there and then, and printed again it comes out
// whole over a new connection, with nothing of a dead one in the way.
TEST(DANFCeEscPos, ReceiptCutByThePrinterFailsAndPrintsAgainWhole) {
    TNFe nfe = Documento(DocumentoTeste::autorizado);
    // Fills the list up to 300 items, continuing after those the document already has so that the
    // numbers stay in sequence.
    for (int i = nfe.det.Count() + 1; i <= 300; ++i)
        teste::NovoItem(nfe, i).prod.xProd = "PRODUTO " + std::to_string(i);
    // The same document through a file port gives the reference bytes. Their size is asserted to
    // be over 20,000, so a connection closed after 6,000 is sure to break in the middle of the
    // receipt and not after its end.
    ImpressaoArquivo arquivo;
    arquivo.danfce.ImprimirDANFE(&nfe);
    const std::string inteiro = arquivo.Saida();
    ASSERT_GT(inteiro.size(), 20000u);

    test::FakePrinter fake;
    fake.ResponderComoTMT20();
    fake.FecharApos(6000);
    ImpressaoTeste t;
    t.impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    t.impressora.SetPorta(fake.Porta());
    t.impressora.ControlePorta = true;
    t.impressora.ConfirmarImpressao = true;
    // Bounds the wait for a printer that no longer answers, so that the first print fails within
    // seconds instead of hanging the run.
    t.impressora.Device.SetTimeOutMilissegundos(5000);
    EXPECT_ANY_THROW(t.danfce.ImprimirDANFE(&nfe));
    EXPECT_EQ(t.impressora.Buffer.Count(), 0u);
    // Nothing is reset or configured again between the two calls: the print-out and its printer
    // must recover by themselves.
    EXPECT_NO_THROW(t.danfce.ImprimirDANFE(&nfe));
    // Searched for inside what was received, because the bytes of the broken first attempt are
    // there too. The match must be unbroken, so the second receipt can't be the remainder of the
    // first.
    EXPECT_NE(fake.Recebido().find(inteiro), std::string::npos) << "the second receipt went whole";
    EXPECT_EQ(fake.Conexoes(), 2);
}

// The receipt says what the XML says: in homologation the first item and
// the consumer carry the environment's notice, so the receipt printed from
// the sale's document and the one printed again from its XML agree.
TEST(DANFCeEscPos, OriginalAndReprintFromTheXmlAgree) {
    ImpressaoArquivo original;
    const TNFe nfe = Documento(DocumentoTeste::homologacao);
    original.danfce.ImprimirDANFE(&nfe);
    const std::string m = Markup(original.danfce);
    EXPECT_NE(m.find("001 P1 NOTA FISCAL EMITIDA EM AMBIENTE"), std::string::npos) << m;
    EXPECT_NE(m.find("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"), std::string::npos) << m;

    ImpressaoArquivo reimpressao;
    // Two entries in the same component: one takes the document and generates its XML, the other
    // is filled from that XML alone. Printing the second shows what the XML carries and nothing
    // kept from the original in memory.
    NotaFiscal& nota = reimpressao.nfe.NotasFiscais().NovaNota();
    nota.NFe() = nfe;
    nota.GerarXML();
    NotaFiscal& lida = reimpressao.nfe.NotasFiscais().NovaNota();
    ASSERT_TRUE(lida.CarregarXML(nota.XMLOriginal()));
    reimpressao.danfce.ImprimirDANFE(&lida.NFe());
    // The whole markup is compared, so any printed field that doesn't survive the way through the
    // XML makes this fail.
    EXPECT_EQ(Markup(reimpressao.danfce), m);
}

// Issues the card sale with that integration type and prints it again from
// its stored XML.
void ReimpressaoDeCartao(TtpIntegra tipo) {
    TNFe nfe = Documento(DocumentoTeste::autorizado);
    // The changes rely on the document having at least three items and two payments, the second
    // being the card. The accents and the apostrophe are there to go through XML encoding and
    // back.
    nfe.det[2].prod.xProd = "CAFÉ PILÃO TORRADO E MOÍDO 500G";
    nfe.dest.xNome = "JOÃO D'ÁVILA";
    nfe.pag[1].tpIntegra = tipo;
    ImpressaoArquivo emissao;
    NotaFiscal& nota = emissao.nfe.NotasFiscais().NovaNota();
    nota.NFe() = nfe;
    nota.GerarXML();
    // With no document passed, the print-out takes the one held by its linked component.
    emissao.danfce.ImprimirDANFE(nullptr);
    const std::string original = Markup(emissao.danfce);
    EXPECT_NE(original.find("Cartão de Crédito Visa"), std::string::npos) << original;

    // Stored as the issuing stores it: the document inside nfeProc with its protocol.
    std::string documento = nota.XMLOriginal();
    // Drops whatever comes before the NFe element, since an XML declaration may stand only at the
    // very start and the envelope below brings its own. If the element were missing, substr would
    // throw.
    documento = documento.substr(documento.find("<NFe"));
    // The key and the digest are taken from the document itself, while the protocol number and
    // time are written out by hand. Because the two receipts are compared whole, any of these
    // values that gets printed must equal the one in the sale's document.
    const std::string proc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "versao=\"4.00\">" +
        documento + "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><chNFe>" +
        OnlyNumber(nfe.infNFe.ID) +
        "</chNFe><dhRecbto>2024-03-05T14:07:15-03:00</dhRecbto><nProt>135240000123456</nProt><digVal>" +
        nfe.Signature.DigestValue +
        "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
        "</infProt></protNFe></nfeProc>";
    ImpressaoArquivo reimpressao;
    NotaFiscal& lida = reimpressao.nfe.NotasFiscais().NovaNota();
    ASSERT_TRUE(lida.CarregarXML(proc));
    reimpressao.danfce.ImprimirDANFE(nullptr);
    EXPECT_EQ(Markup(reimpressao.danfce), original);
}

// A sale with accents in its texts and a card payment: the receipt printed
// again from the stored XML is the one printed when it was issued, the
// card's brand included, whether the payment says how it was integrated or
// not (fault: without the type the reprint lost "Visa").
TEST(DANFCeEscPos, ReprintOfACardSaleWithAccentsIsTheOriginal) {
    for (const TtpIntegra tipo : {tiPagIntegrado, tiPagNaoIntegrado, tiNaoInformado}) {
        // The checks are in a helper that runs three times, so the trace is what tells which
        // integration type failed.
        SCOPED_TRACE(static_cast<int>(tipo));
        ReimpressaoDeCartao(tipo);
    }
}

TEST(DANFCeEscPos, PrinterFailureLeavesNothingBehind) {
    ImpressaoTeste t;
    // The folder doesn't exist, so the port can't be opened. The kind of exception is left open;
    // what matters is that it reaches the caller and that the buffer is empty afterwards.
    t.impressora.SetPorta("FILE:/nonexistent-folder/impossivel/saida.prn");
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    EXPECT_ANY_THROW(t.danfce.ImprimirDANFE(&nfe));
    EXPECT_EQ(t.impressora.Buffer.Count(), 0u);
}

TEST(DANFCeEscPos, MissingLinksAreReported) {
    TVIRiNFeDANFeESCPOS semImpressora;
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    // FAIL is reached only if nothing was thrown. An exception of another type isn't caught here
    // and fails the test as well, so each block pins both the type and the message.
    try {
        semImpressora.ImprimirDANFE(&nfe);
        FAIL();
    } catch (const EVIRiNFeException& e) {
        EXPECT_STREQ(e.what(), "Componente PosPrinter não associado");
    }
    TVIRiPosPrinter impressora;
    semImpressora.SetPosPrinter(&impressora);
    try {
        // With a printer linked and no document passed, the component is the only source left for
        // one, so its absence is now what gets reported. Passing a document here would not reach
        // this error.
        semImpressora.ImprimirDANFE(nullptr);
        FAIL();
    } catch (const EVIRiDFeException& e) {
        EXPECT_STREQ(e.what(), "Componente VIRiNFe não atribuído");
    }
}

TEST(DANFCeEscPos, OfflineQrTextStaysUnderTheLimit) {
    ImpressaoArquivo t;
    const TNFe nfe = Documento(DocumentoTeste::offline);
    t.danfce.ImprimeQRCodeLateral = true;
    t.danfce.ImprimirDANFE(&nfe);
    const std::string m = Markup(t.danfce);
    // The 8 is the length of the <qrcode> tag, so the text taken starts right after it.
    const std::size_t a = m.find("<qrcode>") + 8;
    const std::string qr = m.substr(a, m.find("</qrcode>") - a);
    // The contingency QR text must leave room in the lateral page, where 650 characters already
    // make the print throw. The key's digits are checked too, so a text shortened by losing them
    // would not pass.
    EXPECT_LT(qr.size(), 600u);
    EXPECT_NE(qr.find(OnlyNumber(nfe.infNFe.ID)), std::string::npos);
}

// ---- event and voiding receipts ----

class EventoGolden : public ::testing::TestWithParam<int> {};

TEST_P(EventoGolden, CancellationMatchesTheGoldenFilesAndFitsThePaper) {
    const int colunas = GetParam();
    ImpressaoArquivo t(TVIRiPosPrinterModelo::ppEscPosEpson, colunas);
    t.DefinirCancelamento();
    // The event receipt needs the document besides the event. It is put in the component because
    // the call below passes none.
    t.nfe.NotasFiscais().NovaNota().NFe() = Documento(DocumentoTeste::autorizado);
    t.danfce.ImprimirEVENTO(nullptr);
    const std::string nome = "cancelamento_" + std::to_string(colunas) + "_epson";
    ConfereGolden(nome + ".markup", Markup(t.danfce));
    const std::string bytes = t.Saida();
    ConfereGolden(nome + ".bin", bytes);
    EXPECT_NE(Markup(t.danfce).find("PRODUCAO"), std::string::npos);
    // Blanks are collapsed first because on the narrower widths the status may break over two
    // lines.
    EXPECT_NE(Corrido(Markup(t.danfce)).find("Status: Evento registrado e vinculado a NF-e"), std::string::npos);
    EXPECT_EQ(teste::ImprimeNoPapel(bytes, colunas, pdvsim::EscPosModel::epson, "danfce/" + nome + ".png").transbordos,
              0)
        << "every line fits " << colunas << " columns";
}

// Checks the width only; the markup and bytes of the voiding receipt are compared with golden
// files in the InutilizacaoEscPos tests.
TEST_P(EventoGolden, VoidingFitsThePaper) {
    const int colunas = GetParam();
    ImpressaoArquivo t(TVIRiPosPrinterModelo::ppEscPosEpson, colunas);
    t.DefinirInutilizacao();
    t.nfe.NotasFiscais().NovaNota().NFe() = Documento(DocumentoTeste::autorizado);
    t.danfce.ImprimirINUTILIZACAO(nullptr);
    const std::string nome = "inutilizacao_documento_" + std::to_string(colunas) + "_epson";
    EXPECT_EQ(
        teste::ImprimeNoPapel(t.Saida(), colunas, pdvsim::EscPosModel::epson, "danfce/" + nome + ".png").transbordos, 0)
        << "every line fits " << colunas << " columns";
}

INSTANTIATE_TEST_SUITE_P(Larguras, EventoGolden, ::testing::Values(48, 42, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

TEST(EventoEscPos, CancelledDocumentPrintsTheEventReceipt) {
    ImpressaoArquivo t;
    t.DefinirCancelamento();
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    // The flag turns the ordinary print call into the event receipt, so the event has to be
    // defined beforehand. The item total must be missing, which shows that the sale itself wasn't
    // printed.
    t.danfce.DocumentoCancelado = true;
    t.danfce.ImprimirDANFE(&nfe);
    const std::string m = Markup(t.danfce);
    EXPECT_NE(m.find("<n>EVENTO</n>"), std::string::npos);
    EXPECT_NE(m.find("Cliente desistiu da compra"), std::string::npos);
    EXPECT_EQ(m.find("Qtde. total de itens"), std::string::npos);
}

TEST(EventoEscPos, JustificationWinsOverCorrection) {
    ImpressaoArquivo t;
    t.DefinirCancelamento();
    // Now the event has both texts, and the justification hides the correction. Once xJust is
    // cleared further down, the same event prints the correction.
    t.nfe.EventoNFe().Evento[0].InfEvento.detEvento->xCorrecao = "Texto corrigido";
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    t.danfce.ImprimirEVENTO(&nfe);
    EXPECT_EQ(Markup(t.danfce).find("CORREÇÃO"), std::string::npos);
    t.nfe.EventoNFe().Evento[0].InfEvento.detEvento->xJust.clear();
    t.danfce.ImprimirEVENTO(&nfe);
    EXPECT_NE(Markup(t.danfce).find("<n>CORREÇÃO</n>"), std::string::npos);
    EXPECT_NE(Markup(t.danfce).find("Texto corrigido"), std::string::npos);
}

TEST(EventoEscPos, EmptyEventListIsRefused) {
    ImpressaoArquivo t;
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    try {
        t.danfce.ImprimirEVENTO(&nfe);
        FAIL();
    } catch (const EVIRiNFeException& e) {
        EXPECT_STREQ(e.what(), "Arquivo de Evento não informado!");
    }
    // The refusal must come before any byte is sent. A file that was never created also reads as
    // empty, so both outcomes are accepted.
    EXPECT_TRUE(t.Saida().empty());
}

TEST(EventoEscPos, EventWithoutDocumentIsRefused) {
    ImpressaoArquivo t;
    t.DefinirCancelamento();
    try {
        t.danfce.ImprimirEVENTO(nullptr);
        FAIL();
    } catch (const EVIRiNFeException& e) {
        EXPECT_STREQ(e.what(), "XML da NFe não informado, obrigatório para o modelo ESCPOS");
    }
}

TEST(InutilizacaoEscPos, EmptyDocumentSetMatchesTheGoldenFiles) {
    ImpressaoArquivo t;
    t.DefinirInutilizacao();
    t.danfce.ImprimirINUTILIZACAO(nullptr);
    const std::string m = Markup(t.danfce);
    ConfereGolden("inutilizacao_vazia_48_epson.markup", m);
    ConfereGolden("inutilizacao_vazia_48_epson.bin", t.Saida());
    // No emitter header: the notices are followed by the voiding.
    EXPECT_NE(m.find("</linha_simples>\n</fn></ce><n>INUTILIZAÇÃO</n>"), std::string::npos);
    // Labels are filled up to a common width: "AMBIENTE:" with nine blanks and "NUM. INUTILIZADA:"
    // with one both take 18 characters, so the values line up.
    EXPECT_NE(m.find("AMBIENTE:         PRODUÇÃO"), std::string::npos);
    EXPECT_NE(m.find("NUM. INUTILIZADA: 101 a 105"), std::string::npos);
}

TEST(InutilizacaoEscPos, WithDocumentAndSingleNumber) {
    ImpressaoArquivo t(M::ppEscBematech, 42);
    // A single number is a range whose two ends are equal, and it is still printed as "107 a 107".
    t.DefinirInutilizacao(107, 107);
    // The environment is set in the authority's reply, and the receipt's caption must follow it.
    t.nfe.InutNFe().RetInutNFe.tpAmb = taHomologacao;
    const TNFe nfe = Documento(DocumentoTeste::autorizado);
    t.danfce.ImprimirINUTILIZACAO(&nfe);
    const std::string m = Markup(t.danfce);
    ConfereGolden("inutilizacao_documento_42_bematech.markup", m);
    ConfereGolden("inutilizacao_documento_42_bematech.bin", t.Saida());
    EXPECT_NE(m.find("NUM. INUTILIZADA: 107 a 107"), std::string::npos);
    // The label is padded with several blanks and the long value may wrap at 42 columns, so the
    // text is searched with its blanks collapsed.
    EXPECT_NE(Corrido(m).find("AMBIENTE: HOMOLOGAÇÃO - SEM VALOR FISCAL"), std::string::npos);
    EXPECT_NE(m.find("MERCADO EXEMPLO LTDA"), std::string::npos);
}

// The voiding receipt begins with its title: the printer reset and its code
// page go out before it, on every family, so its letters print as written.
TEST(InutilizacaoEscPos, ResetAndCodePageComeBeforeTheFirstText) {
    for (const M modelo : {M::ppEscPosEpson, M::ppEscBematech, M::ppEscDaruma, M::ppEscPosStar}) {
        SCOPED_TRACE(ModeloToStr(modelo));
        ImpressaoArquivo t(modelo, 42);
        t.DefinirInutilizacao();
        t.danfce.ImprimirINUTILIZACAO(nullptr);
        const std::string bytes = t.Saida();
        // Only the ASCII part of the title is searched: the letters after it are accented, and
        // their bytes depend on the code page.
        const std::size_t titulo = bytes.find("INUTILIZA");
        ASSERT_NE(titulo, std::string::npos);
        const std::string antes = bytes.substr(0, titulo);
        const std::size_t reset = antes.find("\x1b@");
        const std::size_t pagina = antes.find("\x1bt\x02");  // PC850
        ASSERT_NE(reset, std::string::npos) << TranslateUnprintable(antes);
        ASSERT_NE(pagina, std::string::npos) << TranslateUnprintable(antes);
        // ESC @ puts the printer back to its defaults, the code page included, so a page chosen
        // before it would be lost. The loop below ends at the reset because the commands after it
        // contain letters themselves.
        EXPECT_LT(reset, pagina);
        // No letter of the receipt before them.
        for (std::size_t i = 0; i < reset; ++i)
            EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(bytes[i]))) << TranslateUnprintable(antes);
    }
}

// ---- the receipt family and the layout routines ----

TEST(DANFCeClass, PaymentTextAndLineLayoutSwitches) {
    TVIRiNFeDANFeESCPOS d;
    TpagCollectionItem cartao;
    cartao.tPag = fpCartaoCredito;
    cartao.tBand = bcVisa;
    // The trailing blank separates the brand from an authorization that may follow. With only
    // icaAutorizacao selected, the same card gives an empty text until it has an authorization
    // code.
    EXPECT_EQ(d.TextoFormaPagamento(cartao), "Cartão de Crédito Visa ");
    d.DescricaoPagamentos = icaAutorizacao;
    EXPECT_EQ(d.TextoFormaPagamento(cartao), "");
    cartao.cAut = "99";
    EXPECT_EQ(d.TextoFormaPagamento(cartao), "- Aut: 99");

    // The two layouts exclude each other and the last one switched on wins.
    d.SetImprimeEmDuasLinhas(true);
    d.SetImprimeEmUmaLinha(true);
    EXPECT_TRUE(d.ImprimeEmUmaLinha());
    EXPECT_FALSE(d.ImprimeEmDuasLinhas());
}

TEST(TextosLayout, PaddingAndBreaking) {
    struct Caso {
        std::string obtido, esperado;
    };
    // The results are computed while the table is built, and the loop below only compares.
    // PadSpace shares the blanks among the separators and gives the remainder to the last: "A|B|C"
    // in 8 has 5 blanks, so 2 and then 3. Widths count characters, not bytes, which the accented
    // rows show. IntToStrZero keeps the last digits when a number is too long. A line may be
    // exactly full: the address up to "gov." takes all 32 columns.
    const Caso casos[] = {
        {PadSpace("A|B|C", 7), "A  B  C"},
        {PadSpace("A|B|C", 8), "A  B   C"},
        {PadSpace("Valor total R$|12,50", 20), "Valor total R$ 12,50"},
        {PadSpace("Descrição", 5), "Descr"},
        {PadSpace("sem separador", 15), "sem separador  "},
        {PadLeft("-0,50", 8), "   -0,50"},
        {PadCenter(" X ", 9, '='), "=== X ==="},
        {IntToStrZero(7, 3), "007"},
        {IntToStrZero(12345, 3), "345"},
        {QuebraLinhas("um dois tres quatro", 9), "um dois\ntres\nquatro"},
        {QuebraLinhas("abcdefghij", 4), "abcd\nefgh\nij"},
        {QuebraLinhas("ação\nmãe", 2), "aç\não\nmã\ne"},
        {QuebraLinhas("igual", 0), "igual"},
        // An address breaks after a "/" or "." and never inside a part.
        {QuebraLinhas("https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica", 32),
         "https://www.nfce.fazenda.sp.gov.\nbr/NFCeConsultaPublica"},
        {QuebraLinhas("Em www.fazenda.sp.gov.br/nfce/consulta", 20), "Em\nwww.fazenda.sp.gov.\nbr/nfce/consulta"},
        {QuebraLinhas("a/bcdefghij", 4), "a/\nbcde\nfghi\nj"},
        // Markup: tags take no room and are never cut; escaped text counts as printed.
        {QuebraLinhasMarcacao("Pedido <n>77</n> com volumes", 10), "Pedido <n>77</n>\ncom\nvolumes"},
        {QuebraLinhasMarcacao("<ignorar_tags><</ignorar_tags>ab cd", 5), "<ignorar_tags><</ignorar_tags>ab\ncd"},
        {QuebraLinhasMarcacao("ab<n>cdef</n>", 4), "ab<n>cd\nef</n>"},
        {QuebraLinhasMarcacao(" recuo\nlinha", 10), " recuo\nlinha"},
        {FormatarCNPJ("11222333000181"), "11.222.333/0001-81"},
        {FormatarCPF("12345678909"), "123.456.789-09"},
        {FormatarFone("1133334444"), "(11) 3333-4444"},
        {FormatarCEP(1001000), "01001-000"},
        {FormatarIE("111222333444", "SP"), "111.222.333.444"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.obtido, c.esperado);
}

}  // namespace
}  // namespace pdv
