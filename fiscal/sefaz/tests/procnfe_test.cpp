// The distribution form nfeProc: a signed document and its protocol, an
// already wrapped document, the file ways and the fields way.
#include "fiscal/nfe/procnfe.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "fiscal/sefaz/tests/notasteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"

#include <gtest/gtest.h>

namespace pdv::testes {
namespace {

// Only the key and the digest vary. The number 135240000000001 and status 100 are fixed, and the
// tests search for them in the output.
std::string ProtocoloDe(const std::string& chave, const std::string& digVal) {
    return "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000001\"><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400"
           "</verAplic><chNFe>" +
           chave + "</chNFe><dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>" +
           digVal + "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// A signed NFC-e of the writer, with its declaration.
const std::string& Assinado() {
    // Signed once, on the first call, and then shared by the tests, so the text they wrap or write
    // to disk is the same within a run.
    static const std::string xml = [] {
        TNFe nfe = teste::NFCeBase();
        TNFeW w(nfe);
        EXPECT_TRUE(w.GeraXmlNFe());
        return NovoSSL()->Assinar(w.Gerador.ArquivoFormatoXML, "NFe", "infNFe");
    }();
    return xml;
}

TEST(ProcNFe, SignedDocumentWrappedValidAndStillVerifies) {
    // The key is worked out from the same base document that Assinado signs, and the digest is
    // taken from the signed text, so the protocol agrees with the document it is joined to.
    const std::string chave = teste::ChaveDe(teste::NFCeBase());
    const std::string prot = ProtocoloDe(chave, ConteudoEntre(Assinado(), "DigestValue"));
    TProcNFe p;
    p.Versao = "4.00";
    p.XML_NFe = Assinado();
    p.XML_Prot = prot;
    ASSERT_TRUE(p.GerarXML()) << Join(p.Gerador.ListaDeAlertas, "\n");
    // A reference into p's generator, used until the end of the test. The second wrapping
    // therefore uses its own TProcNFe; running p again would change the text being compared.
    const std::string& saida = p.Gerador.ArquivoFormatoXML;
    // rfind with position 0 can match only at the start, so a result of 0 means that the output
    // begins with this text. The NFe inside must keep its own xmlns although nfeProc declares the
    // same one.
    EXPECT_EQ(saida.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                          "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=",
                          0),
              0u)
        << saida.substr(0, 200);
    // The signed text brings its own declaration, which must be dropped: XML allows one only at
    // the very start.
    EXPECT_EQ(Contar(saida, "<?xml"), 1);
    EXPECT_NE(saida.find(prot + "</nfeProc>"), std::string::npos);
    EXPECT_TRUE(teste::ErrosSchema(saida, "procNFe_v4.00.xsd").empty())
        << Join(teste::ErrosSchema(saida, "procNFe_v4.00.xsd"), "\n");
    // The signature covers the content of infNFe, so a change to it while wrapping would make this
    // check fail.
    EXPECT_TRUE(XmlsecVerifica(saida));
    GravarArtefato("nfeproc-nfce.xml", saida);

    // A document that is an nfeProc already is never wrapped twice: its NFe
    // is taken alone and the old protocol dropped.
    const std::string novo = ProtocoloDe(chave, "outro");
    TProcNFe de;
    de.Versao = "4.00";
    de.XML_NFe = saida;
    de.XML_Prot = novo;
    ASSERT_TRUE(de.GerarXML());
    const std::string& rewrap = de.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(Contar(rewrap, "<nfeProc"), 1);
    EXPECT_EQ(Contar(rewrap, "<protNFe"), 1);
    EXPECT_NE(rewrap.find(novo), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(rewrap));
}

TEST(ProcNFe, OnlyOneTextGivenIsAFailure) {
    // Case 0 gives only the document and case 1 only the protocol. Each must fail with exactly one
    // alert and leave no output, so half a pair never yields a text.
    for (int caso = 0; caso < 2; ++caso) {
        TProcNFe p;
        p.Versao = "4.00";
        (caso == 0 ? p.XML_NFe : p.XML_Prot) = caso == 0 ? Assinado() : ProtocoloDe("1", "d");
        EXPECT_FALSE(p.GerarXML()) << caso;
        EXPECT_EQ(p.Gerador.ListaDeAlertas.size(), 1u) << caso;
        EXPECT_TRUE(p.Gerador.ArquivoFormatoXML.empty());
    }
}

TEST(ProcNFe, FieldsWayWritesEscapedValuesAndTheStateOffset) {
    const std::string pasta = Pki().Folder() + "/procnfe-campos/";
    ForceDirectories(pasta);
    ASSERT_TRUE(WriteFileAtomic(pasta + "nfe.xml", Assinado()));
    const std::string chave = teste::ChaveDe(teste::NFCeBase());
    struct Caso {
        const char* versao;
        const char* verAplic;
        // The dhRecbto expected for the same moment: version 4.00 writes the -03:00 offset, with
        // either verAplic, and version 2.00 writes the time without one.
        const char* dh;
    } casos[] = {{"4.00", "SP_NFCE_PL_009_V400", "<dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto>"},
                 {"2.00", "SP_NFCE_PL_009_V400", "<dhRecbto>2024-03-05T14:07:20</dhRecbto>"},
                 {"4.00", "SVRS202403", "<dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto>"}};
    for (const Caso& c : casos) {
        TProcNFe p;
        // No protocol text is given here, only the document's path; infProt is built from the
        // fields set below.
        p.PathNFe = pasta + "nfe.xml";
        p.Versao = c.versao;
        p.verAplic = c.verAplic;
        p.nProt = "135240000000001";
        p.dhRecbto = *DateTime::Encode(2024, 3, 5, 14, 7, 20);
        p.cStat = 100;
        p.xMotivo = "Autorizado <uso> & \"ok\"";
        p.tpAmb = taHomologacao;
        ASSERT_TRUE(p.GerarXML()) << Join(p.Gerador.ListaDeAlertas, "\n");
        const std::string& x = p.Gerador.ArquivoFormatoXML;
        // The test never sets chNFe: GerarXML fills it from the document it reads from PathNFe.
        EXPECT_EQ(p.chNFe, chave);
        EXPECT_NE(x.find("<infProt Id=\"ID135240000000001\">"), std::string::npos);
        EXPECT_NE(x.find(c.dh), std::string::npos) << c.versao << " " << c.verAplic << "\n" << x;
        // The reason is given as plain text and must be escaped exactly once, quotes included.
        EXPECT_NE(x.find("<xMotivo>Autorizado &lt;uso&gt; &amp; &quot;ok&quot;</xMotivo>"), std::string::npos) << x;
    }
}

TEST(ProcNFe, AnswerFilesWays) {
    const std::string pasta = Pki().Folder() + "/procnfe-arquivos/";
    ForceDirectories(pasta);
    ASSERT_TRUE(WriteFileAtomic(pasta + "nfe.xml", Assinado()));
    const std::string chave = teste::ChaveDe(teste::NFCeBase());

    // A receipt answer whose second protocol is the document's.
    const std::string outro = ProtocoloDe("35240311222333000181650010000009991123456785", "x");
    std::string p2 = ProtocoloDe(chave, "jc4tjDTiucovPDGPJpRXEgTttRc=");
    ASSERT_TRUE(
        WriteFileAtomic(pasta + "rec.xml", "<retConsReciNFe versao=\"4.00\"><cStat>104</cStat>" +
                                               ReplaceAll(outro, "<nProt>135240000000001</nProt>", "<nProt></nProt>") +
                                               p2 + "</retConsReciNFe>"));
    TProcNFe r;
    r.PathNFe = pasta + "nfe.xml";
    r.PathRetConsReciNFe = pasta + "rec.xml";
    r.Versao = "4.00";
    ASSERT_TRUE(r.GerarXML()) << Join(r.Gerador.ListaDeAlertas, "\n");
    EXPECT_NE(r.Gerador.ArquivoFormatoXML.find(p2), std::string::npos);

    // A status answer of a cancelled document: the protNFe is the
    // authorisation, not the cancellation dressed as one.
    ASSERT_TRUE(WriteFileAtomic(
        pasta + "sit.xml",
        "<retConsSitNFe versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>101</cStat><xMotivo>"
        "Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" +
            chave + "</chNFe>" + p2 +
            "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>101</cStat><xMotivo>"
            "Cancelamento homologado</xMotivo><chNFe>" +
            chave +
            "</chNFe><dhRecbto>2024-03-05T15:00:00-03:00</dhRecbto><nProt>135240000000009</nProt></infCanc>"
            "</retCancNFe></retConsSitNFe>"));
    TProcNFe s;
    s.PathNFe = pasta + "nfe.xml";
    s.PathRetConsSitNFe = pasta + "sit.xml";
    s.Versao = "4.00";
    ASSERT_TRUE(s.GerarXML()) << Join(s.Gerador.ListaDeAlertas, "\n");
    const std::string& x = s.Gerador.ArquivoFormatoXML;
    EXPECT_NE(x.find("<nProt>135240000000001</nProt>"), std::string::npos) << x;
    // The answer's own status is 101, but status and reason must come from the protocol, which
    // says 100. The cancellation's number, ending in 09, must appear nowhere in the output.
    EXPECT_NE(x.find("<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"), std::string::npos) << x;
    EXPECT_EQ(x.find("135240000000009"), std::string::npos);
    EXPECT_TRUE(teste::ErrosSchema(x, "procNFe_v4.00.xsd").empty())
        << Join(teste::ErrosSchema(x, "procNFe_v4.00.xsd"), "\n");

    // Neither file was written. The exact count of three alerts is part of the check, so adding or
    // merging alerts in GerarXML will change this test.
    TProcNFe falta;
    falta.PathNFe = pasta + "nada.xml";
    falta.PathRetConsSitNFe = pasta + "nada-sit.xml";
    EXPECT_FALSE(falta.GerarXML());
    EXPECT_EQ(falta.Gerador.ListaDeAlertas.size(), 3u) << Join(falta.Gerador.ListaDeAlertas, "\n");
}

}  // namespace
}  // namespace pdv::testes
