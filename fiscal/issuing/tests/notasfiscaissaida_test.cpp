// The document set's business-rule hooks, its TXT form (one document and
// the whole set), the XML as a stream, the e-mail of a document and the
// print-outs of the set.
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "platform/fileutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdv::testes {
namespace {

// The writer tests' NFC-e with what an authoriser asks of a real one (a
// numeric code that is no run, an IE whose check digits hold), issued a
// minute ago.
NotaFiscal& NotaValida(ComponenteEmissao& comp, int nNF = 100) {
    NotaFiscal& n = comp.NovaNota();
    n.NFe().ide.nNF = nNF;
    n.NFe().ide.cNF = 35127406;
    n.NFe().emit.IE = "111.222.330.045";
    // Relative to the clock because the rules compare the issue time with the current one: a fixed
    // date would grow old, and one too far ahead is refused with 703.
    n.NFe().ide.dEmi = DateTime::Now().AddSeconds(-60);
    // Comes after all the fields above, so that the key and the text already contain them.
    n.GerarXML();
    return n;
}

TEST(NotaFiscalRegras, HookFillsTheRuleTextFromTheComponentSettings) {
    ComponenteEmissao comp;
    NotaFiscal& n = NotaValida(comp);
    EXPECT_TRUE(n.ConferirRegrasNegocio()) << n.ErroRegras;
    EXPECT_EQ(n.ErroRegras, "");

    // The placeholder numeric code of the writer's fixture breaks rule 897.
    n.NFe().ide.cNF = 12345678;
    // The numeric code is part of the key, so key and text are made again before the rules look at
    // them.
    n.GerarXML();
    EXPECT_FALSE(n.ConferirRegrasNegocio());
    // The heading with the document's number has to come first, followed directly by rule 897.
    EXPECT_EQ(n.ErroRegras.rfind("Erro(s) nas Regras de negócios da nota: 100\n897-Rejeição: ", 0), 0u) << n.ErroRegras;

    // The state, environment and emission form come from the settings.
    n.NFe().ide.cNF = 35127406;
    n.GerarXML();
    TConfiguracoesNFe& conf = comp.nfe.Configuracoes();
    // Only the setting changes here; the document is neither edited nor generated again, so the
    // refusal can come only from comparing the two.
    conf.WebServices().SetUF("RJ");
    EXPECT_FALSE(n.ConferirRegrasNegocio());
    // The line break in front ties the code to the start of a line in the list, wherever it
    // stands, since one setting may break further rules.
    EXPECT_NE(n.ErroRegras.find("\n226-Rejeição: "), std::string::npos) << n.ErroRegras;
    conf.WebServices().SetUF("SP");
    conf.WebServices().Ambiente = taProducao;
    EXPECT_FALSE(n.ConferirRegrasNegocio());
    EXPECT_NE(n.ErroRegras.find("\n252-Rejeição: "), std::string::npos) << n.ErroRegras;
    conf.WebServices().Ambiente = taHomologacao;
    EXPECT_TRUE(n.ConferirRegrasNegocio()) << n.ErroRegras;
    EXPECT_EQ(n.ErroRegras, "");  // overwritten on every check

    // The current time: a document issued six minutes ahead is refused.
    n.NFe().ide.dEmi = DateTime::Now().AddSeconds(6 * 60);
    n.GerarXML();
    EXPECT_FALSE(n.ConferirRegrasNegocio());
    EXPECT_NE(n.ErroRegras.find("\n703-Rejeição: "), std::string::npos) << n.ErroRegras;
}

TEST(NotaFiscalRegras, SetGathersEachDistinctTextOnce) {
    ComponenteEmissao comp;
    TNotasFiscais& notas = comp.nfe.NotasFiscais();
    // The old content must be gone even when there is nothing to report. An empty set passes this
    // check, while ValidarAssinatura refuses one.
    std::string erros = "resto";
    EXPECT_TRUE(notas.ConferirRegrasNegocio(erros));
    EXPECT_EQ(erros, "");

    NotaValida(comp, 100);
    // With the good note before them, these become entries 1, 2 and 3. Entries 1 and 2 share
    // number 100 and the same fault, so their texts are equal; entry 3 differs by its number in
    // the heading.
    for (int nNF : {100, 100, 101}) {
        NotaFiscal& n = NotaValida(comp, nNF);
        n.NFe().emit.IEST = "123";  // an NFC-e names no substitute's IE (718)
        n.GerarXML();
    }
    EXPECT_FALSE(notas.ConferirRegrasNegocio(erros));
    EXPECT_EQ(notas[0].ErroRegras, "");
    // The second entry with number 100 adds nothing; the check ran on all.
    EXPECT_EQ(erros, notas[1].ErroRegras + "\n" + notas[3].ErroRegras + "\n");
    EXPECT_EQ(notas[2].ErroRegras, notas[1].ErroRegras);
    EXPECT_NE(notas[3].ErroRegras.find("nota: 101\n718-Rejeição: "), std::string::npos) << notas[3].ErroRegras;
}

// The TXT form is the writer's, made beside the same XML that GerarXML gives.
TEST(NotaFiscalTXT, TextIsTheWritersAndTheXmlIsStoredAsByGerarXML) {
    ComponenteEmissao comp;
    NotaFiscal& n = NotaValida(comp);
    const std::string xml = n.XMLOriginal();
    const std::string chave = n.ObterChaveNumerica();
    const std::string txt = n.GerarTextoTXT();
    // Making the TXT goes through the XML writer as well, so the stored XML has to come out the
    // same as before.
    EXPECT_EQ(n.XMLOriginal(), xml);

    TNFe copia;
    // The second writer works on its own copy, so nothing it fills in can reach the note under
    // test.
    copia.CopiaDe(n.NFe());
    TNFeW escritor(copia);
    // With this option the writer collects the TXT form while it makes the XML; the result is then
    // in Gerador.ArquivoFormatoTXT.
    escritor.Opcoes.GerarTXTSimultaneamente = true;
    escritor.GeraXmlNFe();
    EXPECT_EQ(txt, escritor.Gerador.ArquivoFormatoTXT);
    // The first line carries the layout version and the Id with the key, the second the numeric
    // code 35127406 set by NotaValida.
    EXPECT_EQ(txt.rfind("A|4.00|NFe" + chave + "\nB|35|35127406|", 0), 0u) << txt;
    EXPECT_NE(txt.find("\nC02|11222333000181\n"), std::string::npos);
    // Asking for the XML again gives no TXT beside it.
    n.GerarXML();
    EXPECT_EQ(n.XMLOriginal(), xml);
}

// The file is plain text under the document's default name with ".txt";
// the document keeps naming its XML file.
TEST(NotaFiscalTXT, FileIsPlainTextBesideTheXmlName) {
    ComponenteEmissao comp;
    NotaFiscal& n = NotaValida(comp);
    const std::string txt = n.GerarTextoTXT();
    ASSERT_TRUE(n.GravarArquivoTXT());
    const std::string xmlPadrao = n.PathArquivoPadrao() + n.ObterChaveNumerica() + "-nfe.xml";
    // NomeArquivo names the XML file although only the TXT was written: the extension is changed
    // for the writing alone.
    EXPECT_EQ(n.NomeArquivo, xmlPadrao);
    const auto gravado = ReadFileText(ChangeFileExt(xmlPadrao, ".txt"));
    ASSERT_TRUE(gravado);
    EXPECT_EQ(*gravado, txt);
    EXPECT_EQ(gravado->find("<?xml"), std::string::npos);
    EXPECT_FALSE(FileExists(xmlPadrao));
    GravarArtefato("nfce.txt", *gravado);

    // The same holds for a name that is given: nota.xml stays in NomeArquivo and the text goes to
    // nota.txt beside it.
    ASSERT_TRUE(n.GravarArquivoTXT("nota.xml", comp.pasta.Path() + "txt"));
    EXPECT_EQ(n.NomeArquivo, comp.pasta.Path() + "txt/nota.xml");
    EXPECT_EQ(ReadFileText(comp.pasta.Path() + "txt/nota.txt").value_or(""), txt);
}

TEST(NotasFiscaisTXT, OneFileForTheWholeSet) {
    ComponenteEmissao comp;
    TNotasFiscais& notas = comp.nfe.NotasFiscais();
    const std::string padrao = comp.nfe.Configuracoes().Arquivos().PathSalvar() + "NFe.TXT";
    // With no documents the call fails and leaves no file, not even one with a count of zero.
    EXPECT_FALSE(notas.GravarArquivoTXT());
    EXPECT_FALSE(FileExists(padrao));

    const std::string primeiro = NotaValida(comp, 100).GerarTextoTXT();
    const std::string segundo = NotaValida(comp, 101).GerarTextoTXT();
    ASSERT_TRUE(notas.GravarArquivoTXT());
    // One heading line with the number of documents, here 2, then each document's text in the
    // order of the set, with a line break after each.
    EXPECT_EQ(ReadFileText(padrao).value_or(""), "NOTA FISCAL|2\n" + primeiro + "\n" + segundo + "\n");

    // The folder does not exist yet; saving has to create it.
    const std::string outro = comp.pasta.Path() + "lote/notas.txt";
    ASSERT_TRUE(notas.GravarArquivoTXT(outro));
    EXPECT_EQ(ReadFileText(outro), ReadFileText(padrao));
}

TEST(NotaFiscalStream, XmlGeneratedWhenThereIsNone) {
    ComponenteEmissao comp;
    NotaFiscal& n = comp.NovaNota();
    // Old content that must be replaced, not added to.
    std::string fluxo = "lixo";
    ASSERT_TRUE(n.GravarEmStream(fluxo));
    // The XML made for the stream also stays in the note, so a later reader gets the same text.
    EXPECT_FALSE(n.XMLOriginal().empty());
    EXPECT_EQ(fluxo, n.XMLOriginal());
}

// A mail component that records what it is given.
class MailTeste : public TVIRiMail {
public:
    // Assigning a new object clears every field at once, the count of sends included.
    void Limpar() override { *this = MailTeste(); }
    void AdicionarDestinatario(const std::string& e) override { para.push_back(e); }
    void DefinirAssunto(const std::string& a) override { assunto = a; }
    void DefinirCorpo(const std::string& html, const std::string&) override { corpo = html; }
    // Drops both kinds of attachment, those given as data and those given as files, and leaves
    // recipients and texts alone.
    void LimparAnexos() override { dados.clear(), arquivos.clear(); }
    // The pair is stored the other way round from the arguments: the name is first and the content
    // second.
    void AnexarDados(const std::string& d, const std::string& nome) override { dados.emplace_back(nome, d); }
    void AnexarArquivo(const std::string& a) override { arquivos.push_back(a); }
    void AdicionarCopia(const std::string& e) override { cc.push_back(e); }
    void AdicionarResponderPara(const std::string& e) override { responder.push_back(e); }
    void AdicionarCopiaOculta(const std::string& e) override { cco.push_back(e); }
    void Enviar() override { ++enviados; }

    std::vector<std::string> para, cc, cco, responder, arquivos;
    std::string assunto, corpo;
    std::vector<std::pair<std::string, std::string>> dados;
    int enviados = 0;
};

// A print-out that writes a PDF file name and counts the set-wide calls.
class DANFePDF : public DANFeTeste {
public:
    void ImprimirDANFE(const TNFe* nfe) override { chamadas.push_back(nfe ? "DANFE nota" : "DANFE"); }
    // A "?" marks a document passed where the tests expect none, so it shows up in the comparison
    // of the recorded calls.
    void ImprimirDANFECancelado(const TNFe* nfe) override { chamadas.push_back(nfe ? "?" : "Cancelado"); }
    void ImprimirDANFEResumido(const TNFe* nfe) override { chamadas.push_back(nfe ? "?" : "Resumido"); }
    void ImprimirDANFEPDF(const TNFe* nfe) override {
        // Records the document's number too, so a test can tell which note was printed.
        chamadas.push_back(nfe ? "PDF nota " + std::to_string(nfe->ide.nNF) : "PDF");
        // Set only here, so ArquivoPDF() is empty until a PDF has been asked for. No file is
        // written; the name is all the mail test needs.
        pdf_ = "/tmp/danfe.pdf";
    }
    // Appends instead of assigning, so text left in the caller's string would show: the set has to
    // empty it before passing it on.
    void ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe) override { pdf += nfe ? "?" : "%PDF"; }
    void ImprimirDANFEResumidoPDF(const TNFe* nfe) override { chamadas.push_back(nfe ? "?" : "ResumidoPDF"); }
    void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* nfe) override { pdf += nfe ? "?" : "%RES"; }
    std::string ArquivoPDF() const override { return pdf_; }

    std::vector<std::string> chamadas;

private:
    std::string pdf_;
};

TEST(NotaFiscalEmail, XmlAndPdfThroughTheMailComponent) {
    ComponenteEmissao comp;
    NotaFiscal& n = NotaValida(comp);
    EXPECT_EQ(MensagemDe([&] { n.EnviarPorEmail("cliente@exemplo.com.br", "Sua NFC-e", {"Obrigado"}); }),
              "Componente VIRiMail não associado");
    EXPECT_THROW(n.EnviarPorEmail("a@b.c", "x", {}), EVIRiNFeException);

    MailTeste mail;
    comp.nfe.MAIL = &mail;
    // Without a print-out only the XML goes, also when the PDF is asked for.
    n.EnviarPorEmail("cliente@exemplo.com.br", "Sua NFC-e", {"Obrigado"}, true, {"copia@exemplo.com.br"},
                     {"/tmp/termos.pdf"}, {"loja@exemplo.com.br"});
    EXPECT_EQ(mail.enviados, 1);
    EXPECT_EQ(mail.para, std::vector<std::string>{"cliente@exemplo.com.br"});
    EXPECT_EQ(mail.assunto, "Sua NFC-e");
    EXPECT_EQ(mail.cc, std::vector<std::string>{"copia@exemplo.com.br"});
    EXPECT_EQ(mail.responder, std::vector<std::string>{"loja@exemplo.com.br"});
    EXPECT_TRUE(mail.cco.empty());
    ASSERT_EQ(mail.dados.size(), 1u);
    // The XML is attached from memory under its default name; the note need not have been saved.
    EXPECT_EQ(mail.dados[0].first, n.ObterChaveNumerica() + "-nfe.xml");
    EXPECT_EQ(mail.dados[0].second, n.XMLOriginal());
    EXPECT_EQ(mail.arquivos, std::vector<std::string>{"/tmp/termos.pdf"});
    // Sending must hand the component back idle.
    EXPECT_EQ(comp.nfe.Status(), stIdle);

    DANFePDF danfe;
    comp.nfe.SetDANFE(&danfe);
    n.EnviarPorEmail("cliente@exemplo.com.br", "Sua NFC-e", {}, true);
    EXPECT_EQ(danfe.chamadas, std::vector<std::string>{"PDF nota 100"});
    // Only the new PDF is listed: the extra file of the first message must not travel with the
    // second.
    EXPECT_EQ(mail.arquivos, std::vector<std::string>{"/tmp/danfe.pdf"});
    n.EnviarPorEmail("cliente@exemplo.com.br", "Sua NFC-e", {}, false);
    EXPECT_TRUE(mail.arquivos.empty());
    // One piece of data after three messages means the XML is attached afresh each time and does
    // not pile up.
    EXPECT_EQ(mail.dados.size(), 1u);
    // The mail object was declared after the component and is destroyed before it, so the
    // component lets go of the pointer here.
    comp.nfe.MAIL = nullptr;
}

TEST(NotasFiscaisImpressao, SetPrintOutsForwardWithNoDocument) {
    ComponenteEmissao comp;
    TNotasFiscais& notas = comp.nfe.NotasFiscais();
    std::string pdf;
    // Each print-out of the set, in both forms where a PDF can also go to a string, has to refuse
    // in the same way while no DANFE is attached.
    for (const auto& imprimir : std::vector<std::function<void()>>{
             [&] { notas.ImprimirDANFE(); }, [&] { notas.ImprimirDANFECancelado(); },
             [&] { notas.ImprimirDANFEResumido(); }, [&] { notas.ImprimirDANFEPDF(); },
             [&] { notas.ImprimirDANFEPDF(pdf); }, [&] { notas.ImprimirDANFEResumidoPDF(); },
             [&] { notas.ImprimirDANFEResumidoPDF(pdf); }}) {
        EXPECT_EQ(MensagemDe(imprimir), "Componente DANFE não associado.");
        EXPECT_THROW(imprimir(), EVIRiNFeException);
    }

    DANFePDF danfe;
    comp.nfe.SetDANFE(&danfe);
    notas.ImprimirDANFE();
    notas.ImprimirDANFECancelado();
    notas.ImprimirDANFEResumido();
    notas.ImprimirDANFEPDF();
    notas.ImprimirDANFEResumidoPDF();
    // Labels without "nota" or "?" show that each call arrived with a null document, which stands
    // for the whole set. The forms that fill a string record nothing and are checked below.
    EXPECT_EQ(danfe.chamadas, (std::vector<std::string>{"DANFE", "Cancelado", "Resumido", "PDF", "ResumidoPDF"}));
    // Since the test's print-out appends, a result of exactly "%PDF" proves that the old text was
    // cleared first. The next call starts from that result and has to clear it again.
    pdf = "velho";
    notas.ImprimirDANFEPDF(pdf);
    EXPECT_EQ(pdf, "%PDF");
    notas.ImprimirDANFEResumidoPDF(pdf);
    EXPECT_EQ(pdf, "%RES");
}

}  // namespace
}  // namespace pdv::testes
