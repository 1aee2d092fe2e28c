// The messages of the authorisation road: the batch answer, the receipt
// query and its answer, the protocol query and its answer, read from small
// answers written here.
#include "fiscal/sefaz/consrecidfe.h"
#include "fiscal/sefaz/conssitnfe.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv::testes {
namespace {

// Both keys have 44 digits and differ only in the document number (100 and 101) and the last
// digit. RetConsSit writes kChave1 into each answer it builds, so the status tests have to use
// that key for their protocols and events.
const std::string kChave1 = "35240311222333000181650010000001001123456780";
const std::string kChave2 = "35240311222333000181650010000001011123456785";

// Writes nProt twice, in the Id attribute and in its own element, and puts no blanks between
// elements, so tests can compare the text byte for byte. An empty nProt gives Id="ID" and an empty
// nProt pair, the form used below for a rejected document.
std::string Protocolo(const std::string& chave, int cStat, const std::string& nProt, const std::string& digVal,
                      const std::string& xMotivo = "Autorizado o uso da NF-e") {
    return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + nProt +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto><nProt>" + nProt + "</nProt><digVal>" + digVal +
           "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
           "</xMotivo></infProt></protNFe>";
}

// The cStat given here is the batch's own; each protocol passed in protocolos carries a separate
// one. The protocols go in unchanged as the last children of the root.
std::string RetConsReci(int cStat, const std::string& protocolos) {
    return "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFCE_PL_009_V400</verAplic><nRec>351000000012345</nRec><cStat>" +
           std::to_string(cStat) +
           "</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
           "<dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto>" +
           protocolos + "</retConsReciNFe>";
}

TEST(RetornoEnvio, AsyncReceiptRead) {
    TretEnvNFe r;
    r.Leitor.Arquivo =
        "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
        "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>2019-05-02T10:11:12-03:00"
        "</dhRecbto><infRec><nRec>351000000012345</nRec><tMed>1</tMed></infRec></retEnviNFe>";
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.versao, "4.00");
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.cStat, 103);
    EXPECT_EQ(r.cUF, 35);
    // The receipt number and tMed come from inside infRec.
    EXPECT_EQ(r.infRec.nRec, "351000000012345");
    EXPECT_EQ(r.infRec.tMed, 1);
    // In the answer dhRecbto is a child of the root, outside infRec, yet the reader stores it in
    // infRec. The -03:00 offset does not shift the value: 10:11:12 in the text stays 10:11:12.
    EXPECT_EQ(r.infRec.dhRecbto.Format("dd/mm/yyyy hh:nn:ss"), "02/05/2019 10:11:12");

    // A fresh reader given a document with another root has to report failure through its result.
    TretEnvNFe vazio;
    vazio.Leitor.Arquivo = "<outro/>";
    EXPECT_FALSE(vazio.LerXml());
}

TEST(ConsultaRecibo, RequestWrittenAndChecked) {
    // The last argument completes the element name, so "NFe" gives consReciNFe; the version and
    // the namespace text become the root's attributes.
    TConsReciDFe c("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "NFe");
    c.tpAmb = taHomologacao;
    c.nRec = "351000000012345";
    EXPECT_TRUE(c.GerarXML());
    EXPECT_EQ(c.Gerador.ArquivoFormatoXML,
              "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
              "<nRec>351000000012345</nRec></consReciNFe>");
    EXPECT_EQ(c.ObtemNomeArquivo(), "351000000012345-ped-rec.xml");

    // With no receipt number GerarXML returns false but still leaves a text holding an empty nRec.
    // A caller must therefore go by the result and not by whether a text exists.
    c.nRec.clear();
    EXPECT_FALSE(c.GerarXML());
    EXPECT_NE(c.Gerador.ArquivoFormatoXML.find("<nRec/>"), std::string::npos) << c.Gerador.ArquivoFormatoXML;
}

TEST(RetornoRecibo, ProtocolsKeptByteForByteOnlyWhenProcessed) {
    // Three kinds of protocol in one batch: authorised, rejected without number or digest, and one
    // that lacks infProt.
    const std::string p1 = Protocolo(kChave1, 100, "135240000000001", "q7Xw+ab/CD==");
    const std::string p2 = Protocolo(kChave2, 204, "", "", "Rejeicao: Duplicidade de NF-e");
    const std::string p3 = "<protNFe versao=\"4.00\"><outra>x</outra></protNFe>";
    TRetConsReciDFe r("NFe");
    r.Leitor.Arquivo = RetConsReci(104, p1 + p2 + p3);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.nRec, "351000000012345");
    ASSERT_EQ(r.ProtDFe.Count(), 3);
    EXPECT_EQ(r.ProtDFe[0].XMLprotDFe, p1);
    // p2 holds empty nProt and digVal pairs. Equality with the source shows the text is kept as
    // received; writing it anew from the fields could shorten those pairs or reorder something.
    EXPECT_EQ(r.ProtDFe[1].XMLprotDFe, p2);
    EXPECT_EQ(r.ProtDFe[0].chDFe, kChave1);
    EXPECT_EQ(r.ProtDFe[0].digVal, "q7Xw+ab/CD==");
    EXPECT_EQ(r.ProtDFe[0].Id, "ID135240000000001");
    // The batch says 104 while this document says 204, so a processed batch does not mean that
    // each document in it was authorised.
    EXPECT_EQ(r.ProtDFe[1].cStat, 204);
    // A group without infProt keeps only its text.
    EXPECT_EQ(r.ProtDFe[2].XMLprotDFe, p3);
    EXPECT_EQ(r.ProtDFe[2].cStat, 0);

    // A second answer replaces the first: no stale protocols are appended.
    r.Leitor.Arquivo = RetConsReci(104, p2);
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.ProtDFe.Count(), 1);
    EXPECT_EQ(r.ProtDFe[0].XMLprotDFe, p2);

    // Each of these answers does carry p1, yet with a batch status other than 104 it must not be
    // taken. The reader still holds p2 from the call before, so the empty list also shows that old
    // protocols are cleared.
    for (int status : {105, 106, 215}) {
        r.Leitor.Arquivo = RetConsReci(status, p1);
        ASSERT_TRUE(r.LerXml()) << status;
        EXPECT_EQ(r.cStat, status);
        EXPECT_TRUE(r.ProtDFe.empty()) << status;
    }

    // A foreign root makes LerXml return false before it changes cStat, so 215, from the last pass
    // of the loop, is still there. After a failure the fields may belong to an earlier answer.
    r.Leitor.Arquivo = "<retConsSitNFe/>";
    EXPECT_FALSE(r.LerXml());
    EXPECT_EQ(r.cStat, 215);  // untouched
}

TEST(ConsultaSituacao, RequestWrittenAndChecked) {
    TConsSitNFe c;
    c.tpAmb = taHomologacao;
    c.chNFe = kChave1;
    c.Versao = "4.00";
    EXPECT_TRUE(c.GerarXML());
    EXPECT_EQ(c.Gerador.ArquivoFormatoXML,
              "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
              "<xServ>CONSULTAR</xServ><chNFe>" +
                  kChave1 + "</chNFe></consSitNFe>");
    EXPECT_EQ(c.ObtemNomeArquivo(), kChave1 + "-ped-sit.xml");
    // Dropping the first digit leaves 43 of the 44, and the request must then be reported as
    // invalid.
    c.chNFe = kChave1.substr(1);
    EXPECT_FALSE(c.GerarXML());
}

// The nProt and dh given here are those of the event's registration, inside retEvento. The
// authorisation number in detEvento is fixed at 135240000000001, so a reader that mixes up the two
// halves is caught.
std::string ProcEventoCancelamento(const std::string& chave, const std::string& nProt, const std::string& dh,
                                   const std::string& xMotivo) {
    return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
           "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
           "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
           "<nProt>135240000000001</nProt><xJust>Erro de digitacao no valor</xJust></detEvento></infEvento></evento>"
           "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
           "<cStat>135</cStat><xMotivo>" +
           xMotivo + "</xMotivo><chNFe>" + chave +
           "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + dh + "</dhRegEvento><nProt>" +
           nProt + "</nProt></infEvento></retEvento></procEventoNFe>";
}

// The key is fixed to kChave1, and corpo goes in right after chNFe, where the protocol, the
// cancellation and the events are placed.
std::string RetConsSit(int cStat, const std::string& corpo) {
    return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFCE_PL_009_V400</verAplic><cStat>" +
           std::to_string(cStat) +
           "</cStat><xMotivo>Situacao</xMotivo><cUF>35</cUF><dhRecbto>"
           "2024-03-05T16:00:00-03:00</dhRecbto><chNFe>" +
           kChave1 + "</chNFe>" + corpo + "</retConsSitNFe>";
}

TEST(RetornoSituacao, ProtocolCancellationAndEventsKeptApart) {
    const std::string prot = Protocolo(kChave1, 100, "135240000000001", "q7Xw+ab/CD==");
    // One reader takes six answers in a row, so each step also checks that nothing from the step
    // before survives. Their order matters: a protocol is read before the answer that must leave
    // it empty.
    TRetConsSitNFe r;

    r.Leitor.Arquivo = RetConsSit(217, "");
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 217);
    EXPECT_TRUE(r.XMLprotNFe.empty());
    EXPECT_EQ(r.retCancNFe.cStat, 0);
    // Even without events the list object exists, merely empty. The ASSERT stops the test before a
    // null pointer would be dereferenced on the next line.
    ASSERT_TRUE(r.procEventoNFe);
    EXPECT_TRUE(r.procEventoNFe->empty());

    r.Leitor.Arquivo = RetConsSit(100, prot);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.XMLprotNFe, prot);
    EXPECT_EQ(r.protNFe.nProt, "135240000000001");
    EXPECT_EQ(r.protNFe.digVal, "q7Xw+ab/CD==");
    EXPECT_EQ(r.protNFe.cStat, 100);

    // 101 with an old-layout cancellation group: both read, each its own.
    r.Leitor.Arquivo = RetConsSit(101, prot +
                                           "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP"
                                           "</verAplic><cStat>101</cStat><xMotivo>Cancelamento homologado"
                                           "</xMotivo><cUF>35</cUF><chNFe>" +
                                           kChave1 +
                                           "</chNFe><dhRecbto>2024-03-05T15:00:01-03:00</dhRecbto>"
                                           "<nProt>135240000000009</nProt></infCanc></retCancNFe>");
    ASSERT_TRUE(r.LerXml());
    // Three statuses meet in this answer: 101 for the query, 100 in the protocol and 101 in the
    // cancellation. The protocol must keep its own 100 and the number ending in 01, while the one
    // ending in 09 goes to retCancNFe only.
    EXPECT_EQ(r.protNFe.nProt, "135240000000001");
    EXPECT_EQ(r.protNFe.cStat, 100);
    EXPECT_EQ(r.retCancNFe.cStat, 101);
    EXPECT_EQ(r.retCancNFe.nProt, "135240000000009");

    // 135 is not a status that carries the protocol.
    r.Leitor.Arquivo = RetConsSit(135, prot);
    ASSERT_TRUE(r.LerXml());
    // The answer holds prot and the previous read had filled these fields, so empty values prove
    // both that the group was skipped and that the old one was cleared.
    EXPECT_TRUE(r.XMLprotNFe.empty());
    EXPECT_TRUE(r.protNFe.nProt.empty());

    const std::string e1 =
        ProcEventoCancelamento(kChave1, "135240000000010", "2024-03-05T15:00:02-03:00", "Evento registrado");
    const std::string e2 =
        ProcEventoCancelamento(kChave1, "135240000000011", "2024-03-05T15:30:00-03:00", "Outro registro");
    r.Leitor.Arquivo = RetConsSit(101, prot + e1 + e2);
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.procEventoNFe->Count(), 2);
    // Events keep the order of the answer, and each keeps its own text byte for byte.
    EXPECT_EQ((*r.procEventoNFe)[0].RetEventoNFe.XML, e1);
    EXPECT_EQ((*r.procEventoNFe)[1].RetEventoNFe.XML, e2);
    const TRetEventoNFe& ev = (*r.procEventoNFe)[1].RetEventoNFe;
    ASSERT_EQ(ev.retEvento.Count(), 1);
    // The number ending in 11 is the registration's, from retEvento; the one ending in 01 inside
    // detEvento must not end up here. The justification checked below comes from the evento half.
    EXPECT_EQ(ev.retEvento[0].RetInfEvento.nProt, "135240000000011");
    EXPECT_EQ(ev.retEvento[0].RetInfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(ev.InfEvento.detEvento->xJust, "Erro de digitacao no valor");
    EXPECT_EQ(r.retCancNFe.cStat, 0);  // no infCanc in this answer

    // With one event after two, the count must fall to 1: the list is replaced, not extended.
    r.Leitor.Arquivo = RetConsSit(101, prot + e2);
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.procEventoNFe->Count(), 1);
    EXPECT_EQ((*r.procEventoNFe)[0].RetEventoNFe.XML, e2);
}

TEST(RetornoSituacao, SynchronousBatchAnswerRenamed) {
    const std::string prot = Protocolo(kChave1, 100, "135240000000001", "q7Xw+ab/CD==");
    TRetConsSitNFe r;
    // This is a batch answer's content under the status query's root: status 104 and no chNFe of
    // its own. The reader must take the protocol for 104 too and fill chNFe from it.
    r.Leitor.Arquivo =
        "<retConsSitNFe versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>104</cStat>"
        "<xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2024-03-05T14:07:20-03:00"
        "</dhRecbto>" +
        prot + "</retConsSitNFe>";
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.protNFe.cStat, 100);
    EXPECT_EQ(r.chNFe, kChave1);  // from the protocol
    EXPECT_EQ(r.XMLprotNFe, prot);
}

}  // namespace
}  // namespace pdv::testes
