// The page DANFC-e: PDFs checked by the PDF tools (page size, text, pages),
// rendered and their QR codes read back by zbarimg; the page printer's error
// path; the print runs each operation starts.
#include "fiscal/codes/chaveacesso.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "printouts/danfcefortes.h"
#include "printouts/textoslayout.h"
#include "printouts/tests/danfceteste.h"
#include "testsupport/artifacts.h"
#include "testsupport/loopback.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

namespace pdv {
namespace {

namespace fs = std::filesystem;
using testes::Documento;
using testes::DocumentoTeste;

// Page print-outs need a graphical application (offscreen in the tests).
QApplication& Aplicacao() {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static.
    // The application is created on the first call and deliberately never deleted, which keeps it
    // valid until the process ends.
    static int argc = 1;
    static char nome[] = "printouts_tests";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs a shell command and returns what it wrote to standard output. The exit code is dropped and
// a command that cannot start gives an empty text, so callers judge by the output alone.
std::string Executar(const std::string& comando) {
    std::string saida;
    FILE* p = ::popen(comando.c_str(), "r");
    if (!p)
        return saida;
    char buffer[4096];
    // Appends exactly the bytes read each time, so output longer than the buffer, or holding zero
    // bytes, arrives whole.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        saida.append(buffer, n);
    ::pclose(p);
    return saida;
}

// Reads a whole file in binary; one that cannot be opened gives an empty string.
std::string Ler(const fs::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Values stay 0 when pdfinfo prints no matching line, so an unreadable PDF fails the size and page
// checks.
struct InfoPDF {
    double larguraPts = 0;
    double alturaPts = 0;
    int paginas = 0;
};

// Takes size and page count from pdfinfo's report. Without a page range that report gives a single
// "Page size" line; LargurasPaginas asks for each page.
InfoPDF Info(const fs::path& pdf) {
    const std::string s = Executar("pdfinfo '" + pdf.string() + "' 2>&1");
    InfoPDF info;
    std::smatch m;
    if (std::regex_search(s, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) {
        info.larguraPts = std::stod(m[1]);
        info.alturaPts = std::stod(m[2]);
    }
    if (std::regex_search(s, m, std::regex(R"(Pages:\s+(\d+))")))
        info.paginas = std::stoi(m[1]);
    return info;
}

// A point is 1/72 inch, so 226.77 points are 80 mm.
double Mm(double pts) { return pts * 25.4 / 72.0; }

// The PDF's text with every run of blanks and line breaks made one blank.
std::string Texto(const fs::path& pdf) {
    // UTF-8 output is needed for the accented texts to compare equal. Making every run of blanks
    // one blank lets a search find a phrase that the layout broke over two lines.
    const std::string s = Executar("pdftotext -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null");
    return std::regex_replace(s, std::regex(R"([\s]+)"), " ");
}

// The widths of every page, in points.
std::vector<double> LargurasPaginas(const fs::path& pdf) {
    // With a page range pdfinfo prints one "Page n size" line for each page; the high last page
    // simply means up to the end.
    const std::string s = Executar("pdfinfo -f 1 -l 100000 '" + pdf.string() + "' 2>&1");
    std::vector<double> larguras;
    const std::regex r(R"(Page\s+\d+ size:\s+([0-9.]+) x)");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), r); it != std::sregex_iterator(); ++it)
        larguras.push_back(std::stod((*it)[1]));
    return larguras;
}

// An authorised document carrying its QR text.
TNFe Autorizada() {
    // The sample document has a protocol but status code 0; 100 is SEFAZ's code for an authorised
    // document.
    TNFe nfe = Documento(DocumentoTeste::homologacao);
    nfe.procNFe.cStat = 100;
    return nfe;
}

// Fixture for the page printer: a DANFC-e component linked to a fiscal component, writing its PDFs
// into a folder of its own that LerQRCodes also uses for the rendered pages.
class DANFCePagina : public ::testing::Test {
protected:
    void SetUp() override {
        Aplicacao();
        // Process id and test name keep tests that run side by side out of each other's folder;
        // leftovers of an earlier run are removed first.
        pasta_ = fs::temp_directory_path() / ("danfce_pagina_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pasta_);
        fs::create_directories(pasta_);
        // Links the page printer to the fiscal component, which builds the QR text for documents
        // that carry none.
        t_.nfe.SetDANFE(&pagina_);
        pagina_.SetTipoDANFE(tiNFCe);
        // No preview window may open in an unattended run.
        pagina_.MostraPreview = false;
        pagina_.Sistema = "Belvarin PDV";
        pagina_.FonteLinhaItem.SetPixels(9);
        pagina_.SetPathPDF(pasta_.string());
    }
    void TearDown() override { fs::remove_all(pasta_); }

    // The PDF rendered as PNG pages (kept as artefacts) and the texts of
    // every QR code found on them.
    std::vector<std::string> LerQRCodes(const fs::path& pdf, const std::string& artefato, int pagina = 0) {
        // Renders into the test's folder as "pagina-1.png" and so on; pagina 0 renders all pages.
        // The images stay there for PixelsVermelhos, and each PNG found in the folder is scanned,
        // so a second call needs the folder cleared first.
        const fs::path prefixo = pasta_ / "pagina";
        const std::string paginas =
            pagina > 0 ? "-f " + std::to_string(pagina) + " -l " + std::to_string(pagina) + " " : "";
        Executar("pdftoppm -r 150 -png " + paginas + "'" + pdf.string() + "' '" + prefixo.string() + "'");
        std::vector<std::string> textos;
        std::vector<fs::path> pngs;
        for (const auto& e : fs::directory_iterator(pasta_))
            if (e.path().extension() == ".png")
                pngs.push_back(e.path());
        // A directory is listed in no fixed order. pdftoppm pads page numbers to equal length, so
        // sorting by name gives page order.
        std::sort(pngs.begin(), pngs.end());
        for (std::size_t i = 0; i < pngs.size(); ++i) {
            testing::WriteArtifact("danfce_pagina/" + artefato + "-" + std::to_string(i + 1) + ".png", Ler(pngs[i]));
            // All code types are switched off and only QR switched on again, so nothing else on
            // the page is reported as a code. Raw output gives the bare text, one line for each
            // code.
            const std::string saida = Executar("zbarimg -q --raw -Sdisable -Sqrcode.enable '" + pngs[i].string() + "'");
            for (const std::string& linha : Split(saida, '\n'))
                if (!linha.empty())
                    textos.push_back(linha);
        }
        return textos;
    }
    // Red pixels on the first rendered page.
    int PixelsVermelhos() {
        // This name exists after LerQRCodes has rendered a PDF of fewer than ten pages, since
        // longer ones get padded numbers. An image that does not load has no rows and counts 0.
        const auto p = pasta_ / "pagina-1.png";  // rendered by LerQRCodes
        QImage img(QString::fromStdString(p.string()));
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // The limits leave room for smoothed letter edges: (200, 50, 50) counts as red,
                // while a pale (200, 120, 120), grey or black does not.
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    }
    // The document's ID is "NFe" followed by the key; only the digits are kept, as file names and
    // the printed key need them.
    std::string Chave(const TNFe& nfe) { return OnlyNumber(nfe.infNFe.ID); }

    fs::path pasta_;
    testes::ImpressaoTeste t_;
    TVIRiNFeDANFCeFortes pagina_;
};

TEST_F(DANFCePagina, SaleReceiptIsAn80mmPdfNamedByTheKeyWithItsTextsAndAReadableQRCode) {
    TNFe nfe = Autorizada();  // carries its QR text
    pagina_.ImprimirDANFEPDF(&nfe);
    const fs::path esperado = pasta_ / (Chave(nfe) + "-nfe.pdf");
    EXPECT_EQ(pagina_.ArquivoPDF(), esperado.string());
    ASSERT_TRUE(fs::exists(esperado));
    testing::WriteArtifact("danfce_pagina/venda.pdf", Ler(esperado));

    const InfoPDF info = Info(esperado);
    // The default roll width gives 80 mm; the tolerance of 0.3 mm is a little under one point.
    EXPECT_NEAR(Mm(info.larguraPts), 80.0, 0.3);
    EXPECT_LT(Mm(info.alturaPts), 250.0) << "a roll page as long as its content";
    EXPECT_EQ(info.paginas, 1);

    const std::string texto = Texto(esperado);
    for (const char* esperadoNoTexto :
         {"DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO",
          "SEM VALOR FISCAL", "Consulte pela Chave de Acesso em", "CONSUMIDOR CNPJ: 11.222.333/0001-81",
          "Protocolo de Autorização: 135240000123457", "Mensagem da SEFAZ ao contribuinte", "VALOR TOTAL R$",
          "FORMA DE PAGAMENTO", "Belvarin PDV"})
        EXPECT_NE(texto.find(esperadoNoTexto), std::string::npos) << esperadoNoTexto << "\n" << texto;
    // The key prints in blocks of four digits, so the bare 44-digit string would not be found.
    EXPECT_NE(texto.find(FormatarChaveEmBlocos(Chave(nfe))), std::string::npos);
    EXPECT_EQ(texto.find("NFC-E NÃO ENVIADA"), std::string::npos);

    const auto qrs = LerQRCodes(esperado, "venda");
    ASSERT_EQ(qrs.size(), 1u);
    // The code is read back from the rendered image and has to equal the document's own text,
    // character by character.
    EXPECT_EQ(qrs[0], nfe.infNFeSupl.qrCode);
}

TEST_F(DANFCePagina, QRTextBuiltByTheFiscalComponentWhenTheDocumentHasNone) {
    // The offline sample has no QR text of its own, so the linked fiscal component must build it
    // while printing.
    TNFe nfe = Documento(DocumentoTeste::offline);
    pagina_.SetImprimeEmUmaLinha(true);
    pagina_.ImprimirDANFEPDF(&nfe);
    const fs::path pdf = pagina_.ArquivoPDF();
    const std::string texto = Texto(pdf);
    EXPECT_NE(texto.find("EMITIDA EM CONTINGÊNCIA"), std::string::npos);
    EXPECT_NE(texto.find("Pendente de Autorização"), std::string::npos);
    EXPECT_NE(texto.find("Via Empresa"), std::string::npos);
    // Off-line documents have no protocol yet: no "not sent" warning.
    EXPECT_EQ(texto.find("NFC-E NÃO ENVIADA"), std::string::npos);
    const auto qrs = LerQRCodes(pdf, "offline");
    ASSERT_EQ(qrs.size(), 1u);
    // The expected text is built from the same document fields by the same component, so this
    // checks what the page passes on and draws, not the rules of the QR text itself.
    const std::string esperado = t_.nfe.MontaURLQRCode(nfe.ide.cUF, nfe.ide.tpAmb, Chave(nfe), nfe.dest.CNPJCPF,
                                                       nfe.ide.dEmi, nfe.total.ICMSTot.vNF, nfe.total.ICMSTot.vICMS,
                                                       nfe.Signature.DigestValue, nfe.infNFe.Versao);
    EXPECT_EQ(qrs[0], esperado);
}

TEST_F(DANFCePagina, NeverSentDocumentShowsTheRedWarningInPlaceOfTheKey) {
    TNFe nfe = Autorizada();
    nfe.ide.tpAmb = taProducao;
    nfe.procNFe = TProcNFe();  // cStat 0, no protocol
    pagina_.ImprimirDANFEPDF(&nfe);
    const fs::path pdf = pagina_.ArquivoPDF();
    const std::string texto = Texto(pdf);
    EXPECT_NE(texto.find("NFC-E NÃO ENVIADA PARA SEFAZ"), std::string::npos);
    // The notice takes the key's place; showing both would be wrong.
    EXPECT_EQ(texto.find(FormatarChaveEmBlocos(Chave(nfe))), std::string::npos);
    EXPECT_NE(texto.find("Via Empresa"), std::string::npos);
    EXPECT_EQ(texto.find("Protocolo de Autorização"), std::string::npos);
    // Called only for the rendering it leaves behind, which PixelsVermelhos reads next.
    LerQRCodes(pdf, "nao-enviada");
    EXPECT_GT(PixelsVermelhos(), 50);

    // An authorised one has no red at all.
    TNFe autorizada = Autorizada();
    // Without an empty folder the images of the first document could be taken for those of the
    // second.
    fs::remove_all(pasta_);
    fs::create_directories(pasta_);
    pagina_.ImprimirDANFEPDF(&autorizada);
    LerQRCodes(pagina_.ArquivoPDF(), "autorizada");
    EXPECT_EQ(PixelsVermelhos(), 0);
}

TEST_F(DANFCePagina, PdfIntoAStreamWritesNoFileAndClearsTheLastFileName) {
    TNFe nfe = Autorizada();
    pagina_.ImprimirDANFEPDF(&nfe);
    ASSERT_FALSE(pagina_.ArquivoPDF().empty());
    // Removes the first PDF, so that the empty folder checked below proves the stream version
    // wrote no file.
    fs::remove(pagina_.ArquivoPDF());
    std::string pdf;
    pagina_.ImprimirDANFEResumidoPDF(pdf, &nfe);
    // rfind from position 0 matches only at the very start, so this tests for the PDF signature.
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_TRUE(pagina_.ArquivoPDF().empty());
    EXPECT_TRUE(fs::is_empty(pasta_));
    const fs::path arquivo = pasta_ / "stream.pdf";
    // pdftotext reads files, so the PDF held in memory is saved here for the text check.
    std::ofstream(arquivo, std::ios::binary) << pdf;
    const std::string texto = Texto(arquivo);
    // Summarised: totals and payments, no item legend.
    EXPECT_NE(texto.find("VALOR TOTAL R$"), std::string::npos);
    EXPECT_EQ(texto.find("Descrição"), std::string::npos);
}

TEST_F(DANFCePagina, ManyItemsBreakPagesOfTheSameWidthAndEveryItemStaysReadable) {
    TNFe nfe = Autorizada();
    nfe.det.Clear();
    for (int i = 1; i <= 990; ++i) {
        // Four digits give every name the same form for the pattern below: item 7 is "PRODUTO
        // 0007".
        TProd& p = teste::NovoItem(nfe, i).prod;
        p.xProd = "PRODUTO " + IntToStrZero(i, 4);
    }
    pagina_.FormularioContinuo = false;  // cut into 400 mm pages
    pagina_.ImprimirDANFEPDF(&nfe);
    const fs::path pdf = pagina_.ArquivoPDF();
    const InfoPDF info = Info(pdf);
    EXPECT_GT(info.paginas, 3);
    EXPECT_NEAR(Mm(info.larguraPts), 80.0, 0.3);
    const std::vector<double> larguras = LargurasPaginas(pdf);
    // Checks each page on its own, since the general size from pdfinfo describes just one of them.
    ASSERT_EQ(larguras.size(), static_cast<std::size_t>(info.paginas));
    for (double l : larguras)
        EXPECT_NEAR(Mm(l), 80.0, 0.5);

    // Every item line once, in order, on some page; nothing cut between pages.
    // The first item reads as its XML does in homologation.
    const std::string texto = Texto(pdf);
    EXPECT_NE(texto.find("001 P1 NOTA FISCAL EMITIDA"), std::string::npos);
    // Item 1 prints the homologation text instead of its name, so the pattern first matches at
    // 0002. Both counters therefore start at 1, and 989 matches bring the total to 990.
    int anterior = 1;
    int encontrados = 1;
    const std::regex produto(R"(PRODUTO (\d{4}))");
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), produto); it != std::sregex_iterator(); ++it) {
        const int n = std::stoi((*it)[1]);
        // Each number must follow the one before: after 0005 only 0006 passes, so an item that is
        // lost, repeated or out of order fails here.
        EXPECT_EQ(n, anterior + 1);
        anterior = n;
        ++encontrados;
    }
    EXPECT_EQ(encontrados, 990);
    EXPECT_NE(texto.find("990"), std::string::npos);
    // Only the last page is rendered, which spares the time of the others; the QR code belongs
    // after the items and totals.
    const auto qrs = LerQRCodes(pdf, "990-itens", info.paginas);
    ASSERT_EQ(qrs.size(), 1u);  // on the last page
    EXPECT_EQ(qrs[0], nfe.infNFeSupl.qrCode);
}

TEST_F(DANFCePagina, LayoutOptionsKeepTheQRCodeReadable) {
    // A small logo as image data, an unreadable one simply left out.
    QImage logo(40, 20, QImage::Format_RGB32);
    // A plain grey picture, so it adds no QR code to those found in the folder.
    logo.fill(Qt::darkGray);
    const fs::path arquivoLogo = pasta_ / "logo.png";
    logo.save(QString::fromStdString(arquivoLogo.string()));
    struct Caso {
        const char* nome;
        std::function<void(TVIRiNFeDANFCeFortes&)> configurar;
        std::vector<const char*> presentes, ausentes;
    };
    // Each case sets its options and lists texts that must and must not appear. The QR code has to
    // stay readable in every case, whether it stands beside the text or the items are left out.
    const std::vector<Caso> casos = {
        {"lateral",
         [&](auto& d) {
             d.ImprimeQRCodeLateral = true;
             d.ImprimeLogoLateral = true;
             d.Logo = arquivoLogo.string();
         },
         {"CONSUMIDOR CNPJ: 11.222.333/0001-81", "Protocolo de Autorização: 135240000123457", "Série 001"},
         {}},
        {"sem-itens", [](auto& d) { d.ImprimeItens = false; }, {"VALOR TOTAL R$"}, {"Descrição", "REFRIGERANTE"}},
        {"duas-linhas",
         [&](auto& d) {
             d.SetImprimeEmDuasLinhas(true);
             d.Logo = "not an image";
         },
         {"001 ", "NOTA FISCAL EMITIDA", "9,00"},
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new component for each case, so that no option carries over from the one before.
        TVIRiNFeDANFCeFortes d;
        // No fiscal component is needed, because the authorised document brings its QR text along.
        d.SetVIRiNFe(nullptr);
        d.SetPathPDF(pasta_.string());
        c.configurar(d);
        TNFe nfe = Autorizada();
        d.ImprimirDANFEPDF(&nfe);
        const fs::path pdf = d.ArquivoPDF();
        const std::string texto = Texto(pdf);
        for (const char* p : c.presentes)
            EXPECT_NE(texto.find(p), std::string::npos) << p << "\n" << texto;
        for (const char* a : c.ausentes)
            EXPECT_EQ(texto.find(a), std::string::npos) << a;
        const auto qrs = LerQRCodes(pdf, std::string("opcoes-") + c.nome);
        ASSERT_EQ(qrs.size(), 1u);
        EXPECT_EQ(qrs[0], nfe.infNFeSupl.qrCode);
        // Clears pages and PDF so that the next case scans only its own images. This removes the
        // logo file too, which only the first case uses.
        for (const auto& e : fs::directory_iterator(pasta_))
            if (e.path().extension() == ".png" || e.path().extension() == ".pdf")
                fs::remove(e.path());
    }
}

// A roll receipt is one page as long as its content, however many items.
TEST_F(DANFCePagina, RollReceiptIsOnePageAsHighAsItsContent) {
    TNFe nfe = Autorizada();
    pagina_.ImprimirDANFEPDF(&nfe);
    InfoPDF info = Info(pagina_.ArquivoPDF());
    EXPECT_EQ(info.paginas, 1);
    EXPECT_LT(Mm(info.alturaPts), 250);
    EXPECT_GT(Mm(info.alturaPts), 60);
    // The short receipt's height is the measure for the long one below.
    const double curto = Mm(info.alturaPts);

    nfe.det.Clear();
    for (int i = 1; i <= 300; ++i)
        teste::NovoItem(nfe, i).prod.xProd = "PRODUTO " + IntToStrZero(i, 4);
    pagina_.ImprimirDANFEPDF(&nfe);
    info = Info(pagina_.ArquivoPDF());
    EXPECT_EQ(info.paginas, 1);
    // 300 items at 3 mm or more each must add over 900 mm to the short receipt.
    EXPECT_GT(Mm(info.alturaPts), curto + 300 * 3) << "every item takes its room on the one page";
    const std::string texto = Texto(pagina_.ArquivoPDF());
    EXPECT_NE(texto.find("PRODUTO 0300"), std::string::npos);
    testing::WriteArtifact("danfce_pagina/300-itens.pdf", Ler(pagina_.ArquivoPDF()));
}

// The page and the receipt printer tell the same: a document with a
// protocol shows its key even without its status code, one that never
// reached SEFAZ shows the notice in its place, and the fiscal note is on
// both.
TEST_F(DANFCePagina, PageAndReceiptPrinterAgree) {
    // The sample document's key as it prints, in eleven blocks of four digits.
    const std::string chave = "3524 0311 2223 3300 0181 6500 1000 0001 0211 2345 6780";
    const std::string naoEnviada = "NFC-E NÃO ENVIADA PARA SEFAZ";
    struct Caso {
        const char* nome;
        bool protocolo;
    } casos[] = {{"com-protocolo", true}, {"sem-protocolo", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe nfe = Documento(DocumentoTeste::homologacao);  // a protocol without its status code
        ASSERT_EQ(nfe.procNFe.cStat, 0);
        if (!c.protocolo) {
            // Both the number and the time of receipt are cleared, leaving no trace of a protocol.
            nfe.procNFe.nProt.clear();
            nfe.procNFe.dhRecbto = DateTime();
        }
        pagina_.ImprimirDANFEPDF(&nfe);
        const std::string pdf = Texto(pagina_.ArquivoPDF());
        testes::ImpressaoTeste t;
        // The receipt goes to no real device; its text is taken from Markup() instead.
        t.impressora.SetPorta("NULL");
        t.danfce.ImprimirDANFE(&nfe);
        const std::string recibo = Join(t.danfce.Markup(), "\n");
        for (const std::string* texto : {&pdf, &recibo}) {
            // Only labels the failure message; both print-outs go through the same checks.
            const bool ehPdf = texto == &pdf;
            // Exactly one of the two must appear: the key with a protocol, the notice without one.
            EXPECT_EQ(texto->find(chave) != std::string::npos, c.protocolo)
                << (ehPdf ? "PDF\n" : "ESC/POS\n") << *texto;
            EXPECT_EQ(texto->find(naoEnviada) != std::string::npos, !c.protocolo)
                << (ehPdf ? "PDF\n" : "ESC/POS\n") << *texto;
            EXPECT_NE(texto->find("ICMS RECOLHIDO POR SUBSTITUICAO"), std::string::npos) << *texto;
            EXPECT_NE(texto->find("DECRETO 123"), std::string::npos) << *texto;
        }
    }
}

TEST_F(DANFCePagina, CancellationReceiptNamedCanceladoWithItsTextsAndQRCode) {
    TNFe nfe = Autorizada();
    nfe.ide.tpAmb = taProducao;
    // The width counts at 96 pixels to the inch: 280 / 96 * 25.4 gives 74.08 mm, and 302 gives
    // 79.9 mm.
    pagina_.LarguraBobina = 280;  // 74 mm
    // Set by hand because ImprimirEVENTOPDF leaves this flag as it finds it; here it goes with the
    // "-cancelado" in the file name.
    pagina_.DocumentoCancelado = true;
    pagina_.ImprimirEVENTOPDF(&nfe);
    const fs::path esperado = pasta_ / (Chave(nfe) + "-cancelado-nfe.pdf");
    EXPECT_EQ(pagina_.ArquivoPDF(), esperado.string());
    ASSERT_TRUE(fs::exists(esperado));
    testing::WriteArtifact("danfce_pagina/cancelamento.pdf", Ler(esperado));
    EXPECT_NEAR(Mm(Info(esperado).larguraPts), 74.0, 0.3);
    const std::string texto = Texto(esperado);
    for (const char* esperadoNoTexto :
         {"DOCUMENTO CANCELADO", "DANFE NFC-e - Documento Auxiliar", "CONSUMIDOR CNPJ: 11.222.333/0001-81",
          "NFC-e CANCELADA", "CHAVE DE ACESSO", "Consulta via leitor de QR Code", "Via Estabelecimento",
          "Protocolo de Autorização: 135240000123457", "CNPJ:"})
        EXPECT_NE(texto.find(esperadoNoTexto), std::string::npos) << esperadoNoTexto << "\n" << texto;
    EXPECT_EQ(texto.find("Descrição"), std::string::npos);
    const auto qrs = LerQRCodes(esperado, "cancelamento");
    ASSERT_EQ(qrs.size(), 1u);
    EXPECT_EQ(qrs[0], nfe.infNFeSupl.qrCode);

    // The default 302 pixels give 80 mm here too; a set name is kept.
    pagina_.LarguraBobina = 302;
    // A name set by the caller replaces the one made from the key; ".pdf" is added to it.
    pagina_.SetNomeDocumento("recibo");
    pagina_.ImprimirEVENTOPDF(&nfe);
    EXPECT_EQ(pagina_.ArquivoPDF(), (pasta_ / "recibo.pdf").string());
    EXPECT_NEAR(Mm(Info(pagina_.ArquivoPDF()).larguraPts), 80.0, 0.3);
}

TEST_F(DANFCePagina, NeverSentCancellationShowsTheRedWarning) {
    TNFe nfe = Documento(DocumentoTeste::offline);
    // Given a QR text of its own, the document still counts as not sent, because it has no
    // protocol.
    nfe.infNFeSupl.qrCode = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + Chave(nfe) + "|2|1|1|ABC";
    pagina_.ImprimirEVENTOPDF(&nfe);
    const std::string texto = Texto(pagina_.ArquivoPDF());
    EXPECT_NE(texto.find("NFC-E NÃO ENVIADA PARA SEFAZ"), std::string::npos);
    EXPECT_NE(texto.find("EMITIDA EM CONTINGÊNCIA"), std::string::npos);
    LerQRCodes(pagina_.ArquivoPDF(), "cancelamento-nao-enviada");
    EXPECT_GT(PixelsVermelhos(), 50);
}

TEST_F(DANFCePagina, AReportThatCannotBePreparedLeavesNoFileNameOfAnEarlierSale) {
    TVIRiNFeDANFCeFortes solto;  // no fiscal component to build texts with
    solto.SetPathPDF(pasta_.string());
    TNFe nfe = Autorizada();
    // Works without a fiscal component since this document carries its QR text. It leaves behind a
    // file name that the failing call must not keep.
    solto.ImprimirDANFEPDF(&nfe);
    ASSERT_FALSE(solto.ArquivoPDF().empty());
    const fs::path anterior = solto.ArquivoPDF();

    TNFe outra = Documento(DocumentoTeste::offline);  // its QR text needs the fiscal component
    outra.ide.nNF = 555;
    // A new number needs a new key, so the failing document would get a file name different from
    // the first one's.
    outra.infNFe.ID = "NFe" + teste::ChaveDe(outra);
    EXPECT_THROW(solto.ImprimirDANFEPDF(&outra), EVIRiNFeException);
    // A caller that goes on after the exception must not pick up the earlier sale's PDF as if it
    // were this one's; the earlier file itself stays on disk.
    EXPECT_TRUE(solto.ArquivoPDF().empty());
    EXPECT_FALSE(fs::exists(pasta_ / (Chave(outra) + "-nfe.pdf")));
    EXPECT_TRUE(fs::exists(anterior));
}

TEST_F(DANFCePagina, WithoutADocumentTheLinkedComponentsFirstNoteIsPrinted) {
    TVIRiNFeDANFCeFortes solto;
    // The inner catch checks the message and throws again, because EXPECT_THROW itself looks only
    // at the type.
    EXPECT_THROW(
        try { solto.ImprimirDANFEPDF(nullptr); } catch (const EVIRiNFeException& e) {
            EXPECT_STREQ(e.what(), "Componente VIRiNFe não atribuído");
            throw;
        },
        EVIRiNFeException);
    // With a component linked, a null document means the first note in its list, and the file
    // takes that note's key.
    t_.nfe.NotasFiscais().NovaNota().NFe() = Autorizada();
    pagina_.ImprimirDANFEPDF(nullptr);
    EXPECT_EQ(fs::path(pagina_.ArquivoPDF()).filename().string(), Chave(t_.nfe.NotasFiscais()[0].NFe()) + "-nfe.pdf");
}

TEST_F(DANFCePagina, PrintingToAQueueWithoutPrintServerFailsClearlyAndWritesNothing) {
    // A print server address where nothing answers.
    const testing::RefusedLoopbackPort recusada;
    const std::string servidor = "127.0.0.1:" + std::to_string(recusada.Port());
    // CUPS reads the server's address from this variable. The old value is copied into a string,
    // since the pointer from getenv may no longer hold after setenv.
    const char* antes = std::getenv("CUPS_SERVER");
    const std::string anterior = antes ? antes : "";
    ::setenv("CUPS_SERVER", servidor.c_str(), 1);
    TNFe nfe = Autorizada();
    pagina_.Impressora = "Fila_Inexistente";
    pagina_.MostraPreview = false;
    // Makes a PDF first so that a last file name exists, then removes the file so that the folder
    // is empty before printing.
    pagina_.ImprimirDANFEPDF(&nfe);
    fs::remove(pagina_.ArquivoPDF());
    try {
        pagina_.ImprimirDANFE(&nfe);
        ADD_FAILURE() << "printed without a print server";
    } catch (const EVIRiNFeException& e) {
        EXPECT_NE(std::string(e.what()).find("Impressora \"Fila_Inexistente\" não encontrada"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::is_empty(pasta_));
    EXPECT_FALSE(pagina_.ArquivoPDF().empty());  // printing leaves the last PDF's name alone
    // A variable that was not set before is removed again instead of being left empty, so later
    // tests see the environment as it was.
    if (antes)
        ::setenv("CUPS_SERVER", anterior.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
}

// The report run each print operation starts.
class DANFCeRegistrado : public TVIRiNFeDANFCeFortes {
public:
    // What one report run was asked to do, with cancelado holding the component's flag at the
    // moment of the run.
    struct Execucao {
        bool cancelamento, resumido;
        TFiltro filtro;
        bool stream;
        bool cancelado;
        // Compares all five values, so a case fails when any one of them differs.
        bool operator==(const Execucao&) const = default;
    };
    std::vector<Execucao> execucoes;

protected:
    // Records the request instead of drawing a report, so neither a printer nor a file is
    // involved. The flag is read here because some operations set it only for the length of the
    // run.
    void ExecutarRelatorio(bool cancelamento, bool resumido, TFiltro filtro, std::string* stream) override {
        execucoes.push_back({cancelamento, resumido, filtro, stream != nullptr, DocumentoCancelado});
    }
};

TEST(DANFCePaginaExecucoes, EachOperationRunsItsReport) {
    using E = DANFCeRegistrado::Execucao;
    using F = TVIRiNFeDANFCeFortes;
    TNFe nfe = Autorizada();
    // Target of the stream versions; the recorded run tells only whether a stream was given.
    std::string s;
    struct Caso {
        const char* nome;
        std::function<void(DANFCeRegistrado&)> operacao;
        bool cancelado;
        E esperado;
    };
    // Expected values stand in the order cancellation, summarised, filter, stream, cancelled flag.
    // ImprimirDANFECancelado and ImprimirEVENTO run with the flag on although it starts off, while
    // the ImprimirEVENTOPDF versions leave it off.
    const std::vector<Caso> casos = {
        {"ImprimirDANFE", [&](auto& d) { d.ImprimirDANFE(&nfe); }, false, {false, false, F::fiNenhum, false, false}},
        // A cancelled document gets the cancellation receipt.
        {"ImprimirDANFE cancelado",
         [&](auto& d) { d.ImprimirDANFE(&nfe); },
         true,
         {true, true, F::fiNenhum, false, true}},
        {"ImprimirDANFEResumido",
         [&](auto& d) { d.ImprimirDANFEResumido(&nfe); },
         false,
         {false, true, F::fiNenhum, false, false}},
        {"ImprimirDANFEPDF", [&](auto& d) { d.ImprimirDANFEPDF(&nfe); }, false, {false, false, F::fiPDF, false, false}},
        {"ImprimirDANFEPDF stream",
         [&](auto& d) { d.ImprimirDANFEPDF(s, &nfe); },
         false,
         {false, false, F::fiPDF, true, false}},
        {"ImprimirDANFEResumidoPDF",
         [&](auto& d) { d.ImprimirDANFEResumidoPDF(&nfe); },
         false,
         {false, true, F::fiPDF, false, false}},
        {"ImprimirDANFECancelado",
         [&](auto& d) { d.ImprimirDANFECancelado(&nfe); },
         false,
         {true, true, F::fiNenhum, false, true}},
        {"ImprimirEVENTO", [&](auto& d) { d.ImprimirEVENTO(&nfe); }, false, {true, true, F::fiNenhum, false, true}},
        {"ImprimirEVENTOPDF", [&](auto& d) { d.ImprimirEVENTOPDF(&nfe); }, false, {true, true, F::fiPDF, false, false}},
        {"ImprimirEVENTOPDF stream",
         [&](auto& d) { d.ImprimirEVENTOPDF(s, &nfe); },
         false,
         {true, true, F::fiPDF, true, false}},
    };
    for (const Caso& c : casos) {
        DANFCeRegistrado d;
        d.DocumentoCancelado = c.cancelado;
        c.operacao(d);
        // One operation must start exactly one run; an ASSERT because the next line reads the
        // first entry.
        ASSERT_EQ(d.execucoes.size(), 1u) << c.nome;
        EXPECT_TRUE(d.execucoes[0] == c.esperado) << c.nome;
        // The flag must be back at its starting value afterwards, or the next sale printed with
        // the same component would come out as cancelled.
        EXPECT_EQ(d.DocumentoCancelado, c.cancelado) << c.nome;
    }
}

}  // namespace
}  // namespace pdv
