/*
 * Exercises one fiscal document and the set that holds it, from filling the model through signing,
 * validation, saving and loading back. The route is the same in most tests: a component gives a
 * note from its set, GerarXML or Assinar turns the model into text, and that text is checked by
 * xmlsec, by the schema or by loading it into a second component. Model and text are separate
 * states of a note: a change to NFe() reaches the text only at the next GerarXML or Assinar, and
 * DefineXMLOriginal replaces the text alone. Saving depends on the component's file settings, so
 * tests that need only the text in memory switch it off.
 */
#include "fiscal/issuing/tests/issuing_teste.h"
#include "platform/fileutils.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace pdv::testes {
namespace {

const std::string kNS = "http://www.portalfiscal.inf.br/nfe";

// A component of the document family that is not the NF-e one.
class OutroComponente : public TVIRiDFe {
public:
    // A TVIRiDFe that is not a TVIRiNFe, so the list's check of its owner is the one thing that
    // can refuse it.
    OutroComponente() { Inicializar(); }
};

// The signed document's text with the protocol around it, as SEFAZ's
// authorisation answer gives it (wrapper nfeProc or the older procNFe).
std::string ComProtocolo(const std::string& nfe, const std::string& chave, const std::string& wrapper = "nfeProc") {
    // The XML declaration is taken off because it may stand only at the very start of a text, and
    // here the document ends up inside the wrapper.
    return "<" + wrapper + " versao=\"4.00\" xmlns=\"" + kNS + "\">" + RemoverDeclaracaoXML(nfe) +
           "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SIM-1.0</verAplic><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-03-05T14:07:12-03:00</dhRecbto><nProt>135240000000123</nProt>"
           "<digVal>abc=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
           "</protNFe></" +
           wrapper + ">";
}

TEST(NotaFiscalNova, StartsFromTheConfiguration) {
    ComponenteEmissao comp;
    NotaFiscal& n = comp.nfe.NotasFiscais().NovaNota();
    // Nothing is filled in by the test before these checks, so each value comes from NovaNota and
    // the component's settings.
    EXPECT_EQ(n.NFe().ide.mod, 65);
    EXPECT_DOUBLE_EQ(n.NFe().infNFe.Versao, 4.0);
    EXPECT_EQ(n.NFe().ide.tpNF, tnSaida);
    EXPECT_EQ(n.NFe().ide.indPag, ipVista);
    EXPECT_EQ(n.NFe().ide.verProc, "VIRiNFe");
    EXPECT_EQ(n.NFe().ide.tpAmb, taHomologacao);
    EXPECT_EQ(n.NFe().emit.enderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(n.NFe().dest.enderDest.cPais, 1058);
    EXPECT_EQ(n.NFe().dest.enderDest.xPais, "BRASIL");

    OutroComponente outro;
    // The lambda builds a whole list because the refusal comes from the constructor: no list with
    // a wrong owner ever exists.
    EXPECT_EQ(MensagemDe([&] { TNotasFiscais lista(&outro); }), "AOwner deve ser do tipo TVIRiNFe");
}

// Generate, sign, QR text and consultation address, generate again: the
// signature of the rewritten text still holds for xmlsec1 and the text
// passes the official schema.
TEST(NotaFiscalAssinatura, NFCeSignedWithQRCodeVerifiesAndValidates) {
    ComponenteEmissao comp;
    // Assinar can also write a file, as SignedFileOnlyWhenSavingEveryDocument shows; this test
    // works on the text in memory.
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& n = comp.NovaNota();
    n.Assinar();
    const std::string chave = n.ObterChaveNumerica();
    ASSERT_EQ(chave.size(), 44u);
    const std::string& xml = n.XMLAssinado();
    EXPECT_EQ(xml, n.XMLOriginal());
    // The space after the name matters: it leaves out SignatureValue and SignatureMethod, which
    // begin with the same letters and would raise the count above 1.
    EXPECT_EQ(Contar(xml, "<Signature "), 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". What follows the prefix is not compared; the whole value goes to the failure
    // message.
    EXPECT_EQ(n.NFe().infNFeSupl.qrCode.rfind(
                  "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave + "|2|2|1|", 0),
              0u)
        << n.NFe().infNFeSupl.qrCode;
    // Model and text must agree: Assinar fills the supplement in the model and the same values
    // have to appear in the XML.
    EXPECT_EQ(ConteudoEntre(xml, "urlChave"), n.NFe().infNFeSupl.urlChave);
    EXPECT_FALSE(n.NFe().infNFeSupl.urlChave.empty());
    EXPECT_EQ(ConteudoEntre(xml, "qrCode"), n.NFe().infNFeSupl.qrCode);
    // The signature points at the element it covers by Id, which is "NFe" followed by the 44-digit
    // key. Another key would leave the reference pointing at nothing.
    EXPECT_EQ(n.NFe().Signature.URI, "#NFe" + chave);
    EXPECT_EQ(n.NFe().Signature.DigestValue, ConteudoEntre(xml, "DigestValue"));
    GravarArtefato("documento-nfce.xml", xml);

    EXPECT_TRUE(XmlsecVerifica(xml));
    EXPECT_TRUE(teste::ErrosSchemaNFe(xml).empty()) << teste::Juntar(teste::ErrosSchemaNFe(xml));
    EXPECT_NO_THROW(n.Validar());
    EXPECT_TRUE(n.ValidarAssinatura()) << n.ErroValidacao();
    std::string erros;
    // The set's check runs over its entries and gives its texts through erros; here the set holds
    // the one signed note.
    EXPECT_TRUE(comp.nfe.NotasFiscais().ValidarAssinatura(erros)) << erros;

    // Only what follows infNFe is written again after signing: the text is
    // the one a whole generation of the signed model gives, also for a
    // document signed again.
    for (int vez = 0; vez < 2; ++vez) {
        if (vez == 1)
            n.Assinar();
        // A copy is taken because GerarXML replaces the stored text; a reference into the note
        // could end up compared with itself.
        const std::string assinado = n.XMLAssinado();
        n.GerarXML();
        EXPECT_EQ(n.XMLOriginal(), assinado) << "assinatura " << vez + 1;
    }
    EXPECT_TRUE(XmlsecVerifica(n.XMLOriginal()));
}

TEST(NotaFiscalAssinatura, NFeKeepsItsSupplementUntouched) {
    ComponenteEmissao comp(moNFe);
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& n = comp.NovaNota();
    n.Assinar();
    EXPECT_TRUE(n.NFe().infNFeSupl.qrCode.empty());
    // The element has to be absent, not merely empty, so the search is for its name anywhere in
    // the text.
    EXPECT_EQ(n.XMLAssinado().find("infNFeSupl"), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(n.XMLAssinado()));
    EXPECT_NO_THROW(n.Validar());
}

TEST(NotaFiscalAssinatura, SignedFileOnlyWhenSavingEveryDocument) {
    ComponenteEmissao comp;
    TArquivosConfNFe& arquivos = comp.nfe.Configuracoes().Arquivos();
    arquivos.SepararPorCNPJ = true;
    arquivos.SetSepararPorDia(true);
    // With this set, the folder follows the document's issue date and not today's, which is what
    // lets the path below be a fixed text.
    arquivos.EmissaoPathNFe = true;
    NotaFiscal& n = comp.NovaNota();
    // Assinar gives a signed document that has no protocol yet, so this setting must hold the file
    // back. The same note is signed again below with the setting off, and then the file appears.
    arquivos.SalvarApenasNFeProcessadas = true;
    n.Assinar();
    // Worked out from the three settings above: the issuer's CNPJ 11222333000181, then 202403 and
    // 05 from an issue date of 5 March 2024, then the key with its suffix.
    const std::string arquivo =
        comp.pasta.Path() + "nfe/11222333000181/202403/05/" + n.ObterChaveNumerica() + "-nfe.xml";
    EXPECT_FALSE(FileExists(arquivo));
    arquivos.SalvarApenasNFeProcessadas = false;
    n.Assinar();
    ASSERT_TRUE(FileExists(arquivo));
    // The copy written by Assinar does not become the note's own file: NomeArquivo stays empty
    // even though the file exists.
    EXPECT_TRUE(n.NomeArquivo.empty());
    EXPECT_TRUE(XmlsecVerifica(*ReadFileText(arquivo)));
}

TEST(NotaFiscalAssinatura, CertificateMustBelongToTheIssuer) {
    ComponenteEmissao comp;
    NotaFiscal& n = comp.NovaNota();
    // A CNPJ other than the fixture's 11222333000181, which the test certificate carries. The
    // check comes before signing, so a refusal leaves no signed text behind.
    n.NFe().emit.CNPJCPF = "11444777000161";
    EXPECT_EQ(MensagemDe([&] { n.Assinar(); }), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
    EXPECT_TRUE(n.XMLAssinado().empty());
}

TEST(NotaFiscalAssinatura, SignedTextAsked) {
    ComponenteEmissao comp;
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& n = comp.NovaNota();
    const std::string assinado = n.ObterXMLAssinado();  // signs first
    EXPECT_TRUE(XmlsecVerifica(assinado));

    // A document loaded signed is returned as loaded, without a certificate.
    TVIRiNFe semCertificado;
    semCertificado.Configuracoes().Geral().SetModeloDF(moNFCe);
    ASSERT_TRUE(semCertificado.NotasFiscais().CarregarTextoXML(assinado));
    // The comparison is of the whole text: a document that came in signed must go out byte for
    // byte, since writing it differently could break its signature.
    EXPECT_EQ(semCertificado.NotasFiscais()[0].ObterXMLAssinado(), assinado);
}

TEST(NotaFiscalValidacao, SchemaAndSignatureFailures) {
    ComponenteEmissao comp;
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& n = comp.NovaNota();
    n.Assinar();
    // Kept as a copy to serve further down as the good document that gets altered.
    const std::string assinado = n.XMLAssinado();

    NotaFiscal& ruim = comp.nfe.NotasFiscais().NovaNota();
    ruim.NFe().ide.nNF = 77;
    // Only the text is replaced; the model keeps number 77, and that is the number the messages
    // name although this XML has none.
    ruim.DefineXMLOriginal("<NFe xmlns=\"" + kNS + "\"><infNFe versao=\"4.00\" Id=\"NFe1\"></infNFe></NFe>");
    comp.nfe.Configuracoes().Geral().ExibirErroSchema = false;
    // With the details switched off the message is the heading and one line break. Switched on, a
    // blank line and the schema's own errors follow.
    EXPECT_EQ(MensagemDe([&] { ruim.Validar(); }), "Falha na validação dos dados da nota: 77\n");
    comp.nfe.Configuracoes().Geral().ExibirErroSchema = true;
    const std::string longa = MensagemDe([&] { ruim.Validar(); });
    // The schema's wording is not fixed here, only the heading before it; the next check makes
    // sure that something does follow.
    EXPECT_EQ(longa.rfind("Falha na validação dos dados da nota: 77\n\n", 0), 0u) << longa;
    EXPECT_GT(longa.size(), std::string("Falha na validação dos dados da nota: 77\n\n").size());
    EXPECT_EQ(ruim.ErroValidacaoDetalhado(), longa);

    // With no NFe element there is nothing to validate or verify. Validar reports this by
    // throwing, ValidarAssinatura by returning false and leaving the text in ErroValidacao.
    ruim.DefineXMLOriginal("<outro/>");
    EXPECT_EQ(MensagemDe([&] { ruim.Validar(); }),
              "Falha na validação dos dados da nota: 77\n\nNFe não encontrada no XML");
    EXPECT_FALSE(ruim.ValidarAssinatura());
    EXPECT_EQ(ruim.ErroValidacao(), "Falha na validação da assinatura da nota: 77\nNFe não encontrada no XML");

    // A value changed after signing breaks the signature.
    NotaFiscal& alterada = comp.nfe.NotasFiscais().NovaNota();
    alterada.NFe().ide.nNF = 100;
    // The total changes from 9.00 to 1.00 inside the signed element while DigestValue stays as it
    // was, so the digest worked out again no longer matches.
    alterada.DefineXMLOriginal(ReplaceAll(assinado, "<vNF>9.00</vNF>", "<vNF>1.00</vNF>"));
    EXPECT_FALSE(alterada.ValidarAssinatura());
    EXPECT_EQ(alterada.ErroValidacao().rfind("Falha na validação da assinatura da nota: 100\n", 0), 0u);
    std::string erros;
    // One entry of the three is still good, yet the set fails as a whole. Each failing entry's
    // text goes into erros with a line break after it.
    EXPECT_FALSE(comp.nfe.NotasFiscais().ValidarAssinatura(erros));
    EXPECT_NE(erros.find(alterada.ErroValidacao() + "\n"), std::string::npos);

    TVIRiNFe vazio;
    vazio.Configuracoes().Geral().SetModeloDF(moNFCe);
    // An empty set counts as a failure, not as "nothing wrong", and the message takes its document
    // kind from the configured model.
    EXPECT_FALSE(vazio.NotasFiscais().ValidarAssinatura(erros));
    EXPECT_EQ(erros, "Nenhuma NFCe carregada");
}

TEST(NotaFiscalTexto, DeclarationAndSignedText) {
    TVIRiNFe nfe;
    NotaFiscal& n = nfe.NotasFiscais().NovaNota();
    n.DefineXMLOriginal("<NFe/>");
    // A text without a declaration gets the UTF-8 one put in front.
    EXPECT_EQ(n.XMLOriginal(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe/>");
    // Whether the text counts as signed is decided by the text itself: this one has no Signature
    // element, and the next one, with an empty Signature, is accepted.
    EXPECT_TRUE(n.XMLAssinado().empty());
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><NFe><Signature/></NFe>";
    n.DefineXMLOriginal(utf8);
    // The encoding name in small letters is taken as UTF-8 too, so the text is kept exactly as
    // given.
    EXPECT_EQ(n.XMLOriginal(), utf8);
    EXPECT_EQ(n.XMLAssinado(), utf8);
    // Another declaration is replaced, not doubled.
    n.DefineXMLOriginal("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe/>");
    EXPECT_EQ(n.XMLOriginal(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe/>");
}

// Texts of one and several documents, bare, authorised (nfeProc) and in the
// older wrapper (procNFe), in every order.
TEST(NotasFiscaisCarga, OneAndSeveralDocumentsPerText) {
    ComponenteEmissao comp;
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& a = comp.NovaNota();
    a.Assinar();
    // The reference a is used again after this call, so adding an entry must not move the ones
    // already in the set.
    NotaFiscal& b = comp.NovaNota();
    b.NFe().ide.nNF = 101;
    b.Assinar();
    const std::string nfeA = a.XMLAssinado(), nfeB = b.XMLAssinado();
    const std::string chaveA = a.ObterChaveNumerica(), chaveB = b.ObterChaveNumerica();
    const std::string procA = ComProtocolo(nfeA, chaveA), procB = ComProtocolo(nfeB, chaveB);
    const std::string antigoB = ComProtocolo(nfeB, chaveB, "procNFe");

    // The lists chaves and cStat run in parallel, one entry per document expected, in the order of
    // the text. A cStat of 0 stands for a document without protocol and 100 for one wrapped with
    // it. The separators differ on purpose: a line break, two spaces or nothing at all.
    const struct {
        const char* nome;
        std::string texto;
        std::vector<std::string> chaves;
        std::vector<int> cStat;
    } casos[] = {
        {"NFe", nfeA, {chaveA}, {0}},
        {"nfeProc", procA, {chaveA}, {100}},
        {"procNFe", antigoB, {chaveB}, {100}},
        {"NFe NFe", nfeA + "\n" + nfeB, {chaveA, chaveB}, {0, 0}},
        {"NFe nfeProc", nfeA + procB, {chaveA, chaveB}, {0, 100}},
        {"nfeProc NFe", procA + nfeB, {chaveA, chaveB}, {100, 0}},
        {"nfeProc nfeProc", procA + "  " + procB, {chaveA, chaveB}, {100, 100}},
        {"procNFe NFe", ComProtocolo(nfeA, chaveA, "procNFe") + nfeB, {chaveA, chaveB}, {100, 0}},
    };
    for (const auto& c : casos) {
        // A new component for each case, so the count starts from zero and no document is left
        // from the case before.
        ComponenteEmissao outro;
        TVIRiNFe& leitor = outro.nfe;
        ASSERT_TRUE(leitor.NotasFiscais().CarregarTextoXML(c.texto)) << c.nome;
        ASSERT_EQ(leitor.NotasFiscais().Count(), static_cast<int>(c.chaves.size())) << c.nome;
        for (int i = 0; i < leitor.NotasFiscais().Count(); ++i) {
            NotaFiscal& n = leitor.NotasFiscais()[i];
            EXPECT_EQ(n.ObterChaveNumerica(), c.chaves[i]) << c.nome << " " << i;
            EXPECT_EQ(n.ObterCStat(), c.cStat[i]) << c.nome << " " << i;
            EXPECT_EQ(n.EstaConfirmada(), c.cStat[i] == 100);
            EXPECT_FALSE(n.XMLAssinado().empty());
            // Verifying after the load shows that cutting the document out of its wrapper, or from
            // beside its neighbour, left the signed part untouched.
            EXPECT_TRUE(n.ValidarAssinatura()) << c.nome << n.ErroValidacao();
            EXPECT_FALSE(n.NFe().infNFeSupl.qrCode.empty());
        }
    }

    // Nothing loaded is a failure, even with entries already in the set.
    TVIRiNFe leitor;
    ASSERT_TRUE(leitor.NotasFiscais().CarregarTextoXML(nfeA));
    // The result tells whether this call loaded something, not whether the set holds anything.
    // Neither the unfinished document nor the empty text adds an entry, so the count stays at 1.
    EXPECT_FALSE(leitor.NotasFiscais().CarregarTextoXML("<nfeProc><NFe>sem fim"));
    EXPECT_FALSE(leitor.NotasFiscais().CarregarTextoXML(""));
    EXPECT_EQ(leitor.NotasFiscais().Count(), 1);

    std::istringstream fluxo(procA + nfeB);
    // The stream is left in the middle of the root's name. Reading on from there would begin with
    // "roc versao" and lose the first wrapper; the count of 3 below, one entry from before plus
    // two, shows that it is read from its start.
    fluxo.seekg(5);
    EXPECT_TRUE(leitor.NotasFiscais().CarregarStreamXML(fluxo));
    EXPECT_EQ(leitor.NotasFiscais().Count(), 3);
}

// A saved document reads back the same, and written again from the model
// its signature still holds.
TEST(NotasFiscaisCarga, SaveLoadAndWriteAgain) {
    ComponenteEmissao comp;
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& n = comp.NovaNota();
    n.NFe().ide.tpAmb = taProducao;  // homologation replaces the first item's description
    // The literal "&lt;" at the end is the hard part: it has to be written with its own ampersand
    // escaped and read back as the same four characters. Unescaping twice would turn it into a
    // plain "<".
    n.NFe().det[0].prod.xProd = "ARROZ <TIPO 1> & CIA &lt;";
    n.NFe().infAdic.infCpl = "a < b > c & \"d\" 'e'";
    n.Assinar();
    // An empty name means the default one, made of the key and "-nfe.xml". The folder is given
    // without a closing slash, which is supplied.
    ASSERT_TRUE(n.GravarXML("", comp.pasta.Path() + "salvos"));
    const std::string arquivo = comp.pasta.Path() + "salvos/" + n.ObterChaveNumerica() + "-nfe.xml";
    EXPECT_EQ(n.NomeArquivo, arquivo);
    ASSERT_TRUE(FileExists(arquivo));

    ComponenteEmissao outro;
    TNotasFiscais& lista = outro.nfe.NotasFiscais();
    ASSERT_TRUE(lista.CarregarArquivoXML(arquivo));
    ASSERT_EQ(lista.Count(), 1);
    NotaFiscal& lida = lista[0];
    EXPECT_EQ(lida.NomeArquivo, arquivo);
    EXPECT_EQ(lida.XMLOriginal(), n.XMLAssinado());
    EXPECT_EQ(lida.NFe().det[0].prod.xProd, "ARROZ <TIPO 1> & CIA &lt;");
    EXPECT_EQ(lida.NFe().infAdic.infCpl, "a < b > c & \"d\" 'e'");
    EXPECT_EQ(lida.NFe().infNFeSupl.qrCode, n.NFe().infNFeSupl.qrCode);
    EXPECT_EQ(lida.NFe().Signature.DigestValue, n.NFe().Signature.DigestValue);
    EXPECT_EQ(lida.NFe().total.ICMSTot.vNF, n.NFe().total.ICMSTot.vNF);

    // Written again from what was read: the same text, still signed.
    lida.GerarXML();
    // Byte equality is stricter than a valid signature: a field lost or formatted differently
    // between reading and writing shows here first.
    EXPECT_EQ(lida.XMLOriginal(), n.XMLAssinado());
    EXPECT_TRUE(XmlsecVerifica(lida.XMLOriginal()));
    EXPECT_EQ(lida.NomeArquivo, arquivo);  // the key did not change

    // The authorised form round-trips too, protocol and all.
    const std::string proc = ComProtocolo(n.XMLAssinado(), n.ObterChaveNumerica());
    ASSERT_TRUE(lista.CarregarTextoXML(proc));
    // Loading adds at the end, so the authorised copy is entry 1 and lida stays entry 0, still
    // used below.
    NotaFiscal& autorizada = lista[1];
    EXPECT_EQ(autorizada.ObterCStat(), 100);
    EXPECT_EQ(autorizada.ObterMotivo(), "Autorizado o uso da NF-e");
    autorizada.GerarXML();
    const std::string reescrita = autorizada.XMLOriginal();
    EXPECT_NE(reescrita.find("<nfeProc versao=\"4.00\""), std::string::npos);
    EXPECT_NE(reescrita.find("<nProt>135240000000123</nProt>"), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(reescrita));
    // This schema covers the wrapper and the protocol as well, which xmlsec does not look at.
    EXPECT_TRUE(teste::ErrosSchema(reescrita, "procNFe_v4.00.xsd").empty())
        << teste::Juntar(teste::ErrosSchema(reescrita, "procNFe_v4.00.xsd"));
    EXPECT_NO_THROW(autorizada.Validar());

    // A changed key field moves the file name to the new key, same folder.
    lida.NFe().ide.nNF = 555;
    lida.GerarXML();
    EXPECT_EQ(lida.NomeArquivo, comp.pasta.Path() + "salvos/" + lida.ObterChaveNumerica() + "-nfe.xml");
    EXPECT_NE(lida.ObterChaveNumerica(), n.ObterChaveNumerica());
    // Signed again under its new key: a document kept is one its signature
    // (and the test CA left beside it) verifies.
    lida.Assinar();
    EXPECT_TRUE(XmlsecVerifica(lida.XMLAssinado()));

    // The whole set saved under one folder.
    ASSERT_TRUE(lista.GravarXML(outro.pasta.Path() + "todos/"));
    EXPECT_TRUE(FileExists(outro.pasta.Path() + "todos/" + lida.ObterChaveNumerica() + "-nfe.xml"));
    // An authorised entry is saved with its protocol around it, not as the bare document.
    EXPECT_NE(
        ReadFileText(outro.pasta.Path() + "todos/" + autorizada.ObterChaveNumerica() + "-nfe.xml")->find("<nfeProc"),
        std::string::npos);
}

// A stored document that cannot be read is told by its kind and the cause
// in Portuguese; the path goes to the log.
TEST(NotasFiscaisCarga, AFileThatCannotBeReadIsNamedByItsKind) {
    ComponenteEmissao comp;
    const std::string arquivo = comp.pasta.Path() + "nenhum-nfe.xml";
    // The capture has to be in place before the load, or the line holding the path would be
    // missed.
    pdv::testing::LogCapture log;
    try {
        comp.nfe.NotasFiscais().CarregarArquivoXML(arquivo);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Não foi possível ler o XML do documento fiscal: pasta ou arquivo não encontrado");
    }
    EXPECT_NE(log.Text().find(arquivo), std::string::npos) << log.Text();
}

TEST(NotaFiscalArquivo, NamesAndFolders) {
    ComponenteEmissao comp;
    NotaFiscal& n = comp.NovaNota();
    // Before GerarXML there is no key in the model, and the default name is made from the key, so
    // asking for it is an error and not an empty name.
    EXPECT_EQ(MensagemDe([&] { n.NomeArquivoPadrao(); }), "ID Inválido. Impossível Salvar XML");
    n.GerarXML();
    const std::string nome = n.ObterChaveNumerica() + "-nfe.xml";
    EXPECT_EQ(n.NomeArquivoPadrao(), nome);
    // A name that already has a folder wins over the folder given. A bare name is joined to it,
    // blanks trimmed, and with both empty the configured folder and the default name are used.
    EXPECT_EQ(n.MontaCaminhoArquivo("/outro/lugar/x.xml", "/ignorada"), "/outro/lugar/x.xml");
    EXPECT_EQ(n.MontaCaminhoArquivo("x.xml", " /pasta "), "/pasta/x.xml");
    EXPECT_EQ(n.MontaCaminhoArquivo("", ""), comp.pasta.Path() + "nfe/" + nome);

    TArquivosConfNFe& arquivos = comp.nfe.Configuracoes().Arquivos();
    arquivos.SepararPorCNPJ = true;
    arquivos.SetSepararPorDia(true);
    arquivos.EmissaoPathNFe = true;
    EXPECT_EQ(n.MontaCaminhoArquivo("", ""), comp.pasta.Path() + "nfe/11222333000181/202403/05/" + nome);
    arquivos.EmissaoPathNFe = false;
    // The same note moves from the folder of its issue date to the folder of the current day.
    EXPECT_EQ(n.PathArquivoPadrao(),
              comp.pasta.Path() + "nfe/11222333000181/" + DateTime::Now().Format("yyyymm/dd") + "/");
}

TEST(NotasFiscaisLista, InsertCopyAndBounds) {
    ComponenteEmissao comp;
    TNotasFiscais& lista = comp.nfe.NotasFiscais();
    comp.NovaNota().NFe().ide.nNF = 1;
    // Inserting at 0 pushes the existing note to index 1.
    NotaFiscal& inserida = lista.InserirNota(0);
    inserida.NFe().ide.nNF = 2;
    EXPECT_EQ(lista[0].NFe().ide.nNF, 2);
    EXPECT_EQ(lista[1].NFe().ide.nNF, 1);
    lista[1].NomeArquivo = "/a/b.xml";
    // Entry 0 takes the model and the file name of entry 1; nothing is inserted, so two entries
    // remain.
    lista.DefineItem(0, lista[1]);
    EXPECT_EQ(lista[0].NFe().ide.nNF, 1);
    EXPECT_EQ(lista[0].NomeArquivo, "/a/b.xml");
    // Two entries make 0 and 1 the valid indexes, so 2 is the first one out of range. An insertion
    // well past the end is refused too and does not fill the gap.
    EXPECT_THROW(lista.GetItem(2), std::out_of_range);
    EXPECT_THROW(lista.InserirNota(5), std::out_of_range);
    EXPECT_TRUE(lista.GravarXML(comp.pasta.Path() + "lista/"));
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0);
    // Saving an empty set succeeds, unlike checking the signatures of one.
    EXPECT_TRUE(lista.GravarXML(""));
}

}  // namespace
}  // namespace pdv::testes
