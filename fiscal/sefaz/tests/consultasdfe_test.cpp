// The register query, the CSC administration and the document distribution:
// their requests (against the official schemas where there is one) and the
// readers of their answers.

#include <gtest/gtest.h>

#include "fiscal/codes/xmlescape.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "fiscal/sefaz/admcscnfce.h"
#include "fiscal/sefaz/conscad.h"
#include "fiscal/sefaz/distdfeint.h"
#include "platform/digest.h"
#include "platform/gzip.h"

namespace pdv {
namespace {

// Written as a whole attribute, name and quotes included, because Pedido hands it to the
// TDistDFeInt constructor in that form.
const char* const kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// ---- register query ------------------------------------------------------------

TEST(ConsCad, WritesOneIdentifierAndPassesTheSchema) {
    TConsCad c;
    c.Versao = "2.00";
    c.UF = "SP";
    c.IE = "111222330045";
    // The CNPJ is filled beside the IE on purpose. The expected text holds the IE alone, so the IE
    // wins when both are present.
    c.CNPJ = "11222333000181";
    EXPECT_EQ(c.GerarXML(),
              "<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ>"
              "<UF>SP</UF><IE>111222330045</IE></infCons></ConsCad>");
    EXPECT_EQ(teste::ErrosSchema(c.GerarXML(), "consCad_v2.00.xsd"), std::vector<std::string>{});
    // Emptying the fields one at a time walks down the choice: IE first, then CNPJ, then CPF. With
    // nothing filled the CPF element is still written, but empty. GerarXML builds from the current
    // fields at each call, so one object serves for all three forms.
    c.IE.clear();
    EXPECT_NE(c.GerarXML().find("<CNPJ>11222333000181</CNPJ></infCons>"), std::string::npos);
    c.CNPJ.clear();
    EXPECT_NE(c.GerarXML().find("<CPF></CPF></infCons>"), std::string::npos);
}

TEST(ConsCad, CallerTextIsEscaped) {
    TConsCad c;
    c.Versao = "2.00";
    c.UF = "SP";
    // The value carries markup that would close its own element and open a CNPJ. Written raw it
    // would give the request a second identifier, so both angle brackets must come out as entities
    // and the whole value must stay the text of one IE.
    c.IE = "1</IE><CNPJ>2";
    std::string xml = c.GerarXML();
    EXPECT_NE(xml.find("<IE>1&lt;/IE&gt;&lt;CNPJ&gt;2</IE>"), std::string::npos) << xml;
}

TEST(RetConsCad, ReadsEntriesPadsNumbersAndReplacesOnASecondRead) {
    // The numbers here have lost their leading zeros: the CNPJ has 13 digits and the CPF has 10.
    // The three infCad entries are a full one, one with a CPF and no address, and one with neither
    // document nor situation, so that absent elements are read as well as present ones.
    const std::string resposta =
        "<retConsCad versao=\"2.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infCons>"
        "<verAplic>SP_1</verAplic><cStat>111</cStat><xMotivo>Consulta cadastro com uma ocorrência</xMotivo>"
        "<UF>SP</UF><CNPJ>1222333000181</CNPJ><dhCons>2024-03-05T14:07:09-03:00</dhCons><cUF>35</cUF>"
        "<infCad><IE>111222330045</IE><CNPJ>1222333000181</CNPJ><UF>SP</UF><cSit>1</cSit>"
        "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>MERCADO &amp; CIA</xNome>"
        "<CNAE>4711302</CNAE><dIniAtiv>2010-01-02</dIniAtiv>"
        "<ender><xLgr>RUA A</xLgr><nro>1</nro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><CEP>1001000</CEP></ender>"
        "</infCad>"
        "<infCad><IE>ISENTO</IE><CPF>1234567890</CPF><UF>SP</UF><cSit>0</cSit></infCad>"
        "<infCad><IE>3</IE><UF>SP</UF></infCad>"
        "</infCons></retConsCad>";
    TRetConsCad r;
    r.XmlRetorno = resposta;
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.versao, "2.00");
    EXPECT_EQ(r.cStat, 111);
    // Thirteen digits are read and fourteen kept: 1222333000181 becomes 01222333000181.
    EXPECT_EQ(r.CNPJ, "01222333000181");
    // The answer has no CPF outside its entries. The padding must leave an absent number empty and
    // not turn it into eleven zeros.
    EXPECT_EQ(r.CPF, "");
    EXPECT_EQ(r.cUF, 35);
    ASSERT_EQ(r.InfCad.Count(), 3);
    EXPECT_EQ(r.InfCad[0].xNome, "MERCADO & CIA");
    EXPECT_EQ(r.InfCad[0].CNAE, 4711302);
    EXPECT_EQ(r.InfCad[0].cMun, 3550308);
    // A date without a time is read as midnight of that day.
    EXPECT_EQ(r.InfCad[0].dIniAtiv, *DateTime::Encode(2010, 1, 2, 0, 0, 0));
    EXPECT_EQ(r.InfCad[1].CPF, "01234567890");
    // This entry has no address group, so its text is empty and its numbers are zero. Nothing of
    // the address of the entry before may be carried over.
    EXPECT_EQ(r.InfCad[1].xLgr, "");
    EXPECT_EQ(r.InfCad[1].CEP, 0);
    // The same text read twice must still give three entries. A reader that appended would give
    // six.
    EXPECT_TRUE(r.LerXml());
    EXPECT_EQ(r.InfCad.Count(), 3);

    // No text at all, and then a text that ends before its elements are closed. In both cases
    // LerXml returns false and lets no exception out.
    TRetConsCad vazio;
    EXPECT_FALSE(vazio.LerXml());
    TRetConsCad quebrado;
    quebrado.XmlRetorno = "<retConsCad><infCons>";
    EXPECT_FALSE(quebrado.LerXml());
}

// ---- CSC administration ------------------------------------------------------------

TEST(AdmCSCNFCe, QueryHasNoCodeGroupAndRevocationPadsTheId) {
    // The operation is not chosen here, yet the request carries indOp 1: the query is what a new
    // object asks for. It needs no code, so the whole dadosCsc group is left out.
    TAdmCSCNFCe a;
    a.Versao = "1.00";
    a.tpAmb = taHomologacao;
    a.raizCNPJ = "11222333";
    ASSERT_TRUE(a.GerarXML());
    EXPECT_EQ(a.Gerador.ArquivoFormatoXML,
              "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
              "<indOp>1</indOp><raizCNPJ>11222333</raizCNPJ></admCscNFCe>");
    // A revocation has to say which code it withdraws, so the dadosCsc group appears. The id is
    // written with six digits: 2 becomes 000002.
    a.indOp = ioRevogaCSC;
    a.idCsc = 2;
    a.codigoCsc = "0123456789ABCDEF";
    ASSERT_TRUE(a.GerarXML());
    EXPECT_NE(a.Gerador.ArquivoFormatoXML.find(
                  "<dadosCsc><idCsc>000002</idCsc><codigoCsc>0123456789ABCDEF</codigoCsc></dadosCsc>"),
              std::string::npos);
    // Both halves are needed. The code must be gone from the text and its element must still be
    // there with three asterisks, otherwise a mask that dropped the element or returned nothing
    // would pass too.
    EXPECT_EQ(MascararCodigoCsc(a.Gerador.ArquivoFormatoXML).find("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(MascararCodigoCsc(a.Gerador.ArquivoFormatoXML).find("<codigoCsc>***</codigoCsc>"), std::string::npos);
    // The root of a CNPJ has eight digits. With seven GerarXML returns false, so the caller has to
    // look at the result before sending.
    a.raizCNPJ = "1122233";
    EXPECT_FALSE(a.GerarXML());
}

TEST(AdmCSCNFCe, AnswerCodesAndTheEmptyEntryOfARefusal) {
    TRetAdmCSCNFCe r;
    // The reader takes its text from Leitor.Arquivo, so this field must be filled before each
    // LerXml.
    r.Leitor.Arquivo =
        "<retAdmCscNFCe versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>150</cStat>"
        "<xMotivo>Consulta CSC realizada</xMotivo>"
        "<dadosCsc><idCsc>1</idCsc><codigoCsc>AAAAAAAAAAAAAAAA</codigoCsc></dadosCsc>"
        "<dadosCsc><idCsc>2</idCsc><codigoCsc>BBBBBBBBBBBBBBBB</codigoCsc></dadosCsc></retAdmCscNFCe>";
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 150);
    ASSERT_EQ(r.dadosCsc.Count(), 2);
    EXPECT_EQ(r.dadosCsc[1].idCsc, 2);
    EXPECT_EQ(r.dadosCsc[1].codigoCsc, "BBBBBBBBBBBBBBBB");
    // With two codes in the answer the mask must reach both. One that stopped at the first match
    // would leave the second readable.
    const std::string mascarado = MascararCodigoCsc(r.Leitor.Arquivo);
    EXPECT_EQ(mascarado.find("AAAA"), std::string::npos);
    EXPECT_EQ(mascarado.find("BBBB"), std::string::npos);
    // The answer sent escaped, as the SOAP copy and an error text keep it.
    std::string escapado;
    // In the escaped form the tags begin with &lt; and a search for the plain codigoCsc tag would
    // pass over them. The expected text is the same escaped answer with just the two codes
    // replaced, which also proves that the mask touches nothing else.
    EscapaXML(escapado, r.Leitor.Arquivo);
    EXPECT_EQ(MascararCodigoCsc("<nfeResultMsg>" + escapado + "</nfeResultMsg>"),
              "<nfeResultMsg>" +
                  ReplaceAll(ReplaceAll(escapado, "AAAAAAAAAAAAAAAA", "***"), "BBBBBBBBBBBBBBBB", "***") +
                  "</nfeResultMsg>");

    // A refusal carries no dadosCsc, yet the list ends with one entry whose id is 0 and whose code
    // is empty. A count of 1 is therefore no sign that a code came back; cStat has to be looked
    // at. The two entries of the read before are gone.
    r.Leitor.Arquivo =
        "<retAdmCscNFCe versao=\"1.00\"><tpAmb>2</tpAmb><indOp>3</indOp><cStat>462</cStat>"
        "<xMotivo>Rejeicao</xMotivo></retAdmCscNFCe>";
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.dadosCsc.Count(), 1);
    EXPECT_EQ(r.dadosCsc[0].idCsc, 0);
    EXPECT_EQ(r.dadosCsc[0].codigoCsc, "");
    r.Leitor.Arquivo = "<outro/>";
    EXPECT_FALSE(r.LerXml());
}

// ---- distribution -----------------------------------------------------------------

TDistDFeInt Pedido() {
    // The element names are parameters. The request is wrapped in nfeDadosMsg, and a query by key
    // goes out as consChNFe with chNFe inside. No NSU and no key are filled here; each test adds
    // those it needs.
    TDistDFeInt d("1.01", kNs, "nfeDadosMsg", "consChNFe", "chNFe", true);
    d.tpAmb = taHomologacao;
    d.cUFAutor = 35;
    d.CNPJCPF = "11222333000181";
    return d;
}

// Cuts the request out of its envelope, because the official schema describes distDFeInt alone.
// The text must contain that element: when it is absent, find gives npos and substr throws
// std::out_of_range, which fails the test.
std::string SemEnvelope(const std::string& xml) {
    std::string r = xml.substr(xml.find("<distDFeInt"));
    return r.substr(0, r.find("</nfeDadosMsg>"));
}

TEST(DistDFeInt, TheThreeFormsOfTheRequest) {
    TDistDFeInt d = Pedido();
    // The number is filled up to fifteen digits: 42 becomes 000000000000042.
    d.ultNSU = "42";
    ASSERT_TRUE(d.GerarXML());
    // This is a reference and not a copy. It shows the text of the latest GerarXML, which is why
    // the checks after the next calls name the field again.
    const std::string& xml = d.Gerador.ArquivoFormatoXML;
    // A search backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(xml.rfind("<nfeDadosMsg><distDFeInt", 0), 0u) << xml;
    EXPECT_NE(xml.find("<distNSU><ultNSU>000000000000042</ultNSU></distNSU>"), std::string::npos);
    EXPECT_EQ(teste::ErrosSchema(SemEnvelope(xml), "distDFeInt_v1.01.xsd"), std::vector<std::string>{});

    // Fifteen nines is the largest number the field can hold and far beyond a 32-bit integer. It
    // must come out whole.
    d.ultNSU = "999999999999999";
    ASSERT_TRUE(d.GerarXML());
    EXPECT_NE(d.Gerador.ArquivoFormatoXML.find("<ultNSU>999999999999999</ultNSU>"), std::string::npos);

    // Now ultNSU, NSU and the key are all filled. The single NSU goes before the key, so no trace
    // of chNFe may appear.
    d.NSU = "123";
    d.chDFe = "35240311222333000181650010000001001351274060";
    ASSERT_TRUE(d.GerarXML());
    EXPECT_NE(d.Gerador.ArquivoFormatoXML.find("<consNSU><NSU>000000000000123</NSU></consNSU>"), std::string::npos);
    EXPECT_EQ(d.Gerador.ArquivoFormatoXML.find("chNFe"), std::string::npos);

    // With NSU emptied the key is used, although ultNSU still has its value. The order of choice
    // is thus NSU, key, ultNSU. A wrong check digit does not stop the writing: the group is in the
    // text, while GerarXML returns false and the list of alerts tells why.
    d.NSU.clear();
    d.chDFe = "35240311222333000181650010000001001351274061";  // wrong check digit
    EXPECT_FALSE(d.GerarXML());
    EXPECT_NE(d.Gerador.ArquivoFormatoXML.find("<consChNFe><chNFe>"), std::string::npos);
    bool alerta = false;
    // The words are looked for inside each alert, since an entry may hold more than the message
    // itself.
    for (const std::string& a : d.Gerador.ListaDeAlertas) {
        alerta = alerta || a.find("Chave do DFe inválida") != std::string::npos;
    }
    EXPECT_TRUE(alerta);
}

// Packs a document in the order the reader has to undo: gzip first, then Base64, because raw gzip
// bytes cannot stand in XML text.
std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& documento) {
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + Base64Encode(Gzip(documento)) + "</docZip>";
}

// Builds the answer around the given entries. Only the entries and cStat vary: ultNSU stays 2 and
// maxNSU stays 9 whatever docs holds, so a test must not expect them to follow the entries.
std::string Resposta(const std::string& docs, int cStat = 138) {
    return "<retDistDFeInt versao=\"1.01\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
           "<verAplic>1.0</verAplic><cStat>" +
           std::to_string(cStat) +
           "</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
           "<dhResp>2024-03-05T14:07:09-03:00</dhResp><ultNSU>000000000000002</ultNSU>"
           "<maxNSU>000000000000009</maxNSU><loteDistDFeInt>" +
           docs + "</loteDistDFeInt></retDistDFeInt>";
}

const char* const kChave = "35240311222333000181650010000001001351274060";

TEST(RetDistDFeInt, UnpacksSummariesDocumentsAndEvents) {
    // The name mixes a named entity, a decimal one (8211, the en dash), a hexadecimal one (C3, the
    // letter Ã) and an ampersand escaped twice. One decoding turns the last into &amp; and a
    // second one would wrongly make it a bare ampersand.
    const std::string resNFe =
        std::string("<resNFe versao=\"1.01\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">") + "<chNFe>" + kChave +
        "</chNFe><CNPJ>11222333000181</CNPJ><xNome>MERCADO &amp; CIA &#8211; S&#xC3;O PAULO &amp;amp;</xNome>"
        "<IE>111222330045</IE><dhEmi>2024-03-05T14:07:09-03:00</dhEmi><tpNF>1</tpNF>"
        "<vNF>9.00</vNF><digVal>abc=</digVal><dhRecbto>2024-03-05T14:08:00-03:00</dhRecbto>"
        "<nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
    // A full document has no summary of its own, so the reader has to fill resDFe from its parts:
    // the issuer from emit, the value from ICMSTot, the protocol from infProt.
    const std::string nfeProc = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                                "<nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe" + kChave +
                                "\" versao=\"4.00\"><ide><tpNF>1</tpNF><dhEmi>2024-03-05T14:07:09-03:00</dhEmi></ide>"
                                "<emit><CNPJ>11222333000181</CNPJ><xNome>MERCADO</xNome><IE>1</IE></emit>"
                                "<total><ICMSTot><vNF>9.00</vNF></ICMSTot></total></infNFe></NFe>"
                                "<protNFe><infProt><digVal>d=</digVal><nProt>135240000000002</nProt>"
                                "<cStat>101</cStat></infProt></protNFe></nfeProc>";
    // The sequence 300 is past the 255 that one byte holds; cut to eight bits it would read 44.
    const std::string resEvento = std::string("<resEvento versao=\"1.01\"><cOrgao>35</cOrgao>") +
                                  "<CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
                                  "</chNFe><dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
                                  "<nSeqEvento>300</nSeqEvento><xEvento>Cancelamento</xEvento></resEvento>";
    // Event and result both have an infEvento with its own Id, tpAmb and nProt, and the reader
    // must keep them apart. The protocol ending in 1 belongs to the cancelled document, the one
    // ending in 9 to the registered event.
    const std::string procEvento =
        std::string("<procEventoNFe versao=\"1.00\"><evento><infEvento Id=\"ID110111") + kChave +
        "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
        "</chNFe><dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
        "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
        "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt><xJust>Erro de digitacao no item</xJust>"
        "<itensAverbados><dhEmbarque>2024-03-06T10:00:00-03:00</dhEmbarque><nDue>24BR0001</nDue><nItem>1</nItem>"
        "<nItemDue>2</nItemDue><qItem>3</qItem><motAlteracao>1</motAlteracao></itensAverbados>"
        "</detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento Id=\"ID135\"><tpAmb>2</tpAmb>"
        "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" +
        kChave +
        "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><nProt>135240000000009</nProt>"
        "</infEvento></retEvento></procEventoNFe>";

    TRetDistDFeInt r;
    // The schema attribute tells the reader which kind of document each entry holds, and so which
    // part of the item is filled. The entries keep the order of the text, which the indexes below
    // rely on.
    r.Leitor.Arquivo = Resposta(DocZip("000000000000001", "resNFe_v1.01.xsd", resNFe) +
                                DocZip("000000000000002", "procNFe_v4.00.xsd", nfeProc) +
                                DocZip("000000000000003", "resEvento_v1.01.xsd", resEvento) +
                                DocZip("000000000000004", "procEventoNFe_v1.00.xsd", procEvento));
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(r.maxNSU, "000000000000009");
    ASSERT_EQ(r.docZip.Count(), 4);

    const TdocZipCollectionItem& resumo = r.docZip[0];
    EXPECT_EQ(resumo.schema, schresNFe);
    EXPECT_EQ(resumo.resDFe.chDFe, kChave);
    // Read once, as every reader reads: an escaped entity stays its text.
    EXPECT_EQ(resumo.resDFe.xNome, "MERCADO & CIA – SÃO PAULO &amp;");
    EXPECT_EQ(resumo.resDFe.vNF, Money::FromInt(9));
    // The summary came without an XML declaration. The stored text has one put in front, so it can
    // be kept as a document by itself.
    EXPECT_EQ(resumo.XML.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe", 0), 0u);

    const TdocZipCollectionItem& proc = r.docZip[1];
    EXPECT_EQ(proc.schema, schprocNFe);
    // The key comes from the Id of infNFe, without the letters NFe before it.
    EXPECT_EQ(proc.resDFe.chDFe, kChave);
    // The protocol has cStat 101, the code of an accepted cancellation, and this becomes the
    // situation of the document.
    EXPECT_EQ(proc.resDFe.cSitDFe, snCancelado);
    EXPECT_EQ(proc.resDFe.nProt, "135240000000002");
    EXPECT_EQ(proc.resDFe.CNPJCPF, "11222333000181");

    EXPECT_EQ(r.docZip[2].resEvento.nSeqEvento, 300);  // kept whole, not cut to 8 bits
    EXPECT_EQ(r.docZip[2].resEvento.tpEvento, teCancelamento);

    const TprocEvento& ev = r.docZip[3].procEvento;
    // This is the Id of the event, not the ID135 of the result that follows it in the same text.
    EXPECT_EQ(ev.Id, std::string("ID110111") + kChave + "01");
    EXPECT_EQ(ev.detEvento.xJust, "Erro de digitacao no item");
    ASSERT_EQ(ev.detEvento.itensAverbados.Count(), 1);
    EXPECT_EQ(ev.detEvento.itensAverbados[0].nItemDue, 2);
    EXPECT_EQ(ev.RetInfEvento.cStat, 135);
    EXPECT_EQ(ev.RetInfEvento.nProt, "135240000000009");

    // A new read replaces the list.
    r.Leitor.Arquivo = Resposta("", 137);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 137);
    EXPECT_EQ(r.docZip.Count(), 0);
}

TEST(RetDistDFeInt, BadContentRaisesAndKeepsTheEntriesBefore) {
    // A good entry stands before the bad one in each case, to show what remains in the list after
    // the exception.
    const std::string bom = DocZip("1", "resNFe_v1.01.xsd", "<resNFe><chNFe>1</chNFe></resNFe>");
    // Each case breaks another step: characters outside the Base64 alphabet, Base64 of plain text,
    // a gzip stream cut at 12 bytes (the header alone takes 10), a document one byte over the
    // limit, and an unknown schema name. The oversized one is all blanks and packs into little, so
    // the limit has to be held against the unpacked size.
    struct Caso {
        const char* nome;
        std::string docZip;
    } casos[] = {
        {"nao_base64", "<docZip NSU=\"2\" schema=\"resNFe_v1.01.xsd\">%%%%</docZip>"},
        {"nao_gzip", "<docZip NSU=\"2\" schema=\"resNFe_v1.01.xsd\">" + Base64Encode("texto simples") + "</docZip>"},
        {"gzip_truncado", "<docZip NSU=\"2\" schema=\"resNFe_v1.01.xsd\">" +
                              Base64Encode(Gzip("<resNFe/>").substr(0, 12)) + "</docZip>"},
        {"bomba", "<docZip NSU=\"2\" schema=\"resNFe_v1.01.xsd\">" +
                      Base64Encode(Gzip(std::string(TRetDistDFeInt::kTamanhoMaximoDocumento + 1, ' '))) + "</docZip>"},
        {"schema_desconhecido", DocZip("2", "outro_v1.00.xsd", "<resNFe/>")},
    };
    for (const Caso& caso : casos) {
        TRetDistDFeInt r;
        r.Leitor.Arquivo = Resposta(bom + caso.docZip);
        // EXPECT_THROW would hide the message, which is checked here too. ADD_FAILURE records a
        // missing exception without leaving the loop, so the remaining cases still run.
        try {
            r.LerXml();
            ADD_FAILURE() << caso.nome << ": no exception";
        } catch (const std::runtime_error& e) {
            // In Portuguese: the decompressor's (English) words go to the log.
            const std::string texto = e.what();
            EXPECT_EQ(texto.find("gzip"), std::string::npos) << caso.nome << ": " << texto;
            EXPECT_EQ(texto.find("zlib"), std::string::npos) << caso.nome << ": " << texto;
        }
        // Only the good entry remains. The one that failed must not stay behind half filled.
        EXPECT_EQ(r.docZip.Count(), 1) << caso.nome;
    }
}

}  // namespace
}  // namespace pdv
