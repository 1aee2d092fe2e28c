// The event and number-voiding requests as written, signed and checked by
// the official schemas and by xmlsec1, and the readers of their answers.
#include "fiscal/codes/chaveacesso.h"
#include "fiscal/sefaz/enveventonfe.h"
#include "fiscal/sefaz/inutnfe.h"
#include "fiscal/sefaz/reteventonfe.h"
#include "fiscal/sefaz/retinutnfe.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

namespace pdv::testes {
namespace {

const std::string kNS = "http://www.portalfiscal.inf.br/nfe";

// What is not a parameter is fixed: the date, the model 65 and the numeric code. Equal arguments
// therefore give an equal key, and the tests can call this again to build the Id they expect.
std::string Chave(int cUF = 35, int serie = 1, std::int64_t numero = 123, const std::string& cnpj = kCNPJ) {
    return MontarChaveAcesso(cUF, *DateTime::Encode(2026, 7, 10), cnpj, serie, numero, 1, 12345678, 65);
}

// Validates with a new SSL object each time. When erro is given it is overwritten even if the text
// is valid, so it holds the message of the last call only.
bool ValidoNoSchema(const std::string& xml, const std::string& schema, std::string* erro = nullptr) {
    auto ssl = NovoSSL();
    std::string msg;
    const bool ok = ssl->Validar(xml, kSchemas + schema, msg);
    if (erro)
        *erro = msg;
    return ok;
}

// A request for the three numbers 10 to 12 that is valid when the year and the document are. The
// tests start from it and spoil one field at a time.
TinutNFe Voiding(int cUF, int ano, const std::string& cnpj) {
    TinutNFe p;
    p.tpAmb = taHomologacao;
    p.cUF = cUF;
    p.ano = ano;
    p.CNPJ = cnpj;
    p.mod = 65;
    p.serie = 1;
    p.nNFIni = 10;
    p.nNFFin = 12;
    p.xJust = "Numeracao pulada por falha no sistema";
    p.versao = "4.00";
    return p;
}

TEST(InutNFe, IdentifierOfTheRangeAndTheYearInTwoDigits) {
    // The year has four digits and the CNPJ its punctuation. GerarXML has to bring both into the
    // written form by itself.
    TinutNFe p = Voiding(43, 2024, "11.222.333/0001-81");
    EXPECT_TRUE(p.GerarXML()) << Join(p.Gerador.ListaDeAlertas, "\n");
    // The identifier is ID, state 43, year 24, the 14 digits of the CNPJ, model 65, series 001 and
    // the two numbers with nine digits each: 2 + 2 + 2 + 14 + 2 + 3 + 9 + 9 = 43 characters.
    EXPECT_EQ(p.ID, std::string("ID4324") + kCNPJ + "65001" + "000000010" + "000000012");
    EXPECT_EQ(p.ID.size(), 43u);
    // GerarXML changes the object itself: after the call the field holds 24 and no longer 2024.
    EXPECT_EQ(p.ano, 24);
    EXPECT_NE(p.Gerador.ArquivoFormatoXML.find("<ano>24</ano>"), std::string::npos);
    // The file name is the identifier without its two letters.
    EXPECT_EQ(p.ObterNomeArquivo(), p.ID.substr(2) + "-ped-inu.xml");

    // Every year is written with its last two digits, 2000 too.
    struct Caso {
        int ano;
        const char* campo;
    };
    for (const Caso& c : {Caso{24, "<ano>24</ano>"}, Caso{2000, "<ano>00</ano>"}, Caso{2009, "<ano>09</ano>"},
                          Caso{1999, "<ano>99</ano>"}}) {
        // The year 2000 is the hard case: its last two digits make the number 0, which must be
        // written as 00 and not be left out as an empty value.
        TinutNFe q = Voiding(43, c.ano, kCNPJ);
        EXPECT_TRUE(q.GerarXML()) << c.ano << " " << Join(q.Gerador.ListaDeAlertas, "\n");
        EXPECT_NE(q.Gerador.ArquivoFormatoXML.find(c.campo), std::string::npos) << q.Gerador.ArquivoFormatoXML;
        // In the identifier the year stands at positions 4 and 5, after ID and the state. In the
        // expected field the two digits follow the five characters of the opening tag.
        EXPECT_EQ(q.ID.substr(4, 2), std::string(c.campo).substr(5, 2));
    }
}

TEST(InutNFe, SignedRequestPassesItsSchemaAndXmlsec) {
    TinutNFe p = Voiding(35, 2026, kCNPJ);
    p.xJust = "Falha  na impressora & no\nsistema <PDV>";
    ASSERT_TRUE(p.GerarXML()) << Join(p.Gerador.ListaDeAlertas, "\n");
    const std::string& xml = p.Gerador.ArquivoFormatoXML;
    // Escaped once, blanks made single, the line break made ";".
    EXPECT_NE(xml.find("<xJust>Falha na impressora &amp; no;sistema &lt;PDV&gt;</xJust>"), std::string::npos) << xml;
    // An ampersand escaped twice would still be well-formed XML, so this has to be looked for by
    // itself.
    EXPECT_EQ(xml.find("&amp;amp;"), std::string::npos);

    auto ssl = NovoSSL();
    // The first name is the element that receives the signature, the second the one whose Id it
    // refers to. xmlsec1 is given the same second name below, since this is not the infNFe of an
    // invoice.
    const std::string assinado = ssl->Assinar(xml, "inutNFe", "infInut");
    std::string erro;
    EXPECT_TRUE(ValidoNoSchema(assinado, "inutNFe_v4.00.xsd", &erro)) << erro << "\n" << assinado;
    EXPECT_TRUE(XmlsecVerifica(assinado, "infInut")) << assinado;
    GravarArtefato("ped-inu.xml", assinado);

    // Read back, the signature values come with the fields.
    TinutNFe lido;
    EXPECT_TRUE(lido.LerXMLFromString(assinado));
    EXPECT_EQ(lido.ID, p.ID);
    // Reading undoes the escaping only. The single blank and the semicolon stay, so the text is
    // the one that was signed and not the one first typed.
    EXPECT_EQ(lido.xJust, "Falha na impressora & no;sistema <PDV>");
    // The signature refers to the signed element by its Id, with a # in front.
    EXPECT_EQ(lido.Signature.URI, "#" + p.ID);
    EXPECT_FALSE(lido.Signature.SignatureValue.empty());
    // The text is a request without an answer, so the code of the result stays 0.
    EXPECT_EQ(lido.RetInutNFe.cStat, 0);
    // Written again from what was read, the signature is put back.
    lido.Gerador.ArquivoFormatoXML.clear();
    // The old digest is put back as it was read and not computed again. It fits only if infInut is
    // written exactly as it was signed, so this also proves that reading loses nothing.
    lido.GerarXML();
    EXPECT_TRUE(XmlsecVerifica(lido.Gerador.ArquivoFormatoXML, "infInut")) << lido.Gerador.ArquivoFormatoXML;
}

TEST(InutNFe, AlertsOfTheRange) {
    // A CPF has 11 digits but its place in the identifier has 14, so three zeros go in front
    // there. The CPF element itself keeps the 11 digits without them.
    TinutNFe cpf = Voiding(51, 24, "123.456.789-09");
    cpf.GerarXML();
    EXPECT_EQ(cpf.ID, std::string("ID5124") + "00012345678909" + "65001" + "000000010" + "000000012");
    EXPECT_NE(cpf.Gerador.ArquivoFormatoXML.find("<CPF>12345678909</CPF>"), std::string::npos);

    TinutNFe invertida = Voiding(35, 24, kCNPJ);
    // A range that runs backwards gives an alert and a false result, but the document is still
    // written to its closing tag. A complete text is therefore no proof of a valid request; the
    // result of GerarXML is.
    invertida.nNFIni = 12;
    invertida.nNFFin = 10;
    EXPECT_FALSE(invertida.GerarXML());
    EXPECT_NE(Join(invertida.Gerador.ListaDeAlertas, "\n").find("O numero final não pode ser menor que o inicial"),
              std::string::npos);
    EXPECT_NE(invertida.Gerador.ArquivoFormatoXML.find("</inutNFe>"), std::string::npos);

    TinutNFe curta = Voiding(35, 24, kCNPJ);
    // Twelve characters, while the official layout asks for at least fifteen in a justification.
    curta.xJust = "curta demais";
    EXPECT_FALSE(curta.GerarXML());
}

TEST(RetInutNFe, AnswersAndProcessedVoiding) {
    const std::string resposta =
        "<retInutNFe versao=\"4.00\" xmlns=\"" + kNS +
        "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de "
        "numero homologado</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</"
        "serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2026-07-10T10:00:00-03:00</dhRecbto><nProt>"
        "135260000000001</nProt></infInut></retInutNFe>";
    TRetInutNFe r;
    r.Leitor.Arquivo = resposta;
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 102);
    EXPECT_EQ(r.nProt, "135260000000001");
    EXPECT_EQ(r.versao, "4.00");
    EXPECT_EQ(r.nNFFin, 12);
    EXPECT_EQ(r.modelo, 65);
    EXPECT_FALSE(r.dhRecbto.IsZero());
    // The plain answer has no reason in it. The field is filled only when the request is read
    // along with the answer, as in the processed document below.
    EXPECT_TRUE(r.xJust.empty());

    TRetInutNFe recusa;
    // A refusal comes without protocol and without date of receipt. Both must stay empty, and the
    // reading still succeeds: LerXml tells whether the answer was understood, not whether the
    // voiding was accepted.
    recusa.Leitor.Arquivo = "<retInutNFe versao=\"4.00\" xmlns=\"" + kNS +
                            "\"><infInut><tpAmb>2</tpAmb><cStat>241</cStat><xMotivo>Rejeicao: Um numero da faixa "
                            "ja foi utilizado</xMotivo><cUF>51</cUF><CPF>12345678909</CPF></infInut></retInutNFe>";
    ASSERT_TRUE(recusa.LerXml());
    EXPECT_EQ(recusa.cStat, 241);
    EXPECT_TRUE(recusa.nProt.empty());
    EXPECT_TRUE(recusa.dhRecbto.IsZero());
    // A CPF is read into the CNPJ field with its 11 digits and without zeros in front.
    EXPECT_EQ(recusa.CNPJ, "12345678909");

    TinutNFe p = Voiding(35, 26, kCNPJ);
    // The request is left unsigned here; the reader of the processed document does not insist on a
    // signature.
    p.GerarXML();
    const std::string proc = "<ProcInutNFe versao=\"4.00\" xmlns=\"" + kNS + "\">" + p.Gerador.ArquivoFormatoXML +
                             resposta + "</ProcInutNFe>";
    // The processed document has two infInut elements. The Id and the reason can come only from
    // the request and the code 102 only from the answer, so the reader has to visit both.
    TRetInutNFe processado;
    processado.Leitor.Arquivo = proc;
    ASSERT_TRUE(processado.LerXml());
    EXPECT_EQ(processado.Id, p.ID);
    EXPECT_EQ(processado.xJust, "Numeracao pulada por falha no sistema");
    EXPECT_EQ(processado.cStat, 102);

    TRetInutNFe nada;
    nada.Leitor.Arquivo = "<outro/>";
    EXPECT_FALSE(nada.LerXml());
}

// Adds a complete cancellation to the request and returns a reference to the item inside it, which
// is valid no longer than pedido. The issuing body is left unset on purpose, because GerarXML
// derives it from the key.
TInfEvento& Cancelamento(TEventoNFe& pedido, const std::string& chave, const std::string& xJust) {
    TInfEvento& e = pedido.Evento.NovoItem().InfEvento;
    e.tpAmb = taHomologacao;
    e.chNFe = chave;
    e.CNPJ = kCNPJ;
    e.dhEvento = *DateTime::Encode(2026, 7, 10, 14, 30, 0);
    e.tpEvento = teCancelamento;
    e.nSeqEvento = 1;
    e.versaoEvento = "1.00";
    // This is the protocol of the document being cancelled. The registration of the event later
    // gets another one.
    e.detEvento->nProt = "135260000000123";
    e.detEvento->xJust = xJust;
    return e;
}

TEST(EventoNFe, CancellationRequestSignedPerEvent) {
    TEventoNFe pedido;
    pedido.idLote = 42;
    pedido.Versao = "1.00";
    const std::string chave = Chave();
    Cancelamento(pedido, chave, "Venda cancelada a pedido do cliente & loja");
    TInfEvento& cce = pedido.Evento.NovoItem().InfEvento;
    cce.tpAmb = taHomologacao;
    cce.chNFe = chave;
    cce.dhEvento = *DateTime::Encode(2026, 7, 10, 14, 31, 0);
    // No CNPJ was given to this second event. GerarXML then takes the author from the issuer in
    // the key; without an author the schema check below would fail.
    cce.tpEvento = teCCe;
    cce.nSeqEvento = 12;
    cce.detEvento->xCorrecao = "Correcao do endereco do cliente";
    cce.detEvento->DefinirxCondUso("");
    ASSERT_TRUE(pedido.GerarXML()) << Join(pedido.Gerador.ListaDeAlertas, "\n");
    const std::string& xml = pedido.Gerador.ArquivoFormatoXML;

    const TInfEvento& canc = pedido.Evento[0].InfEvento;
    // The Id is made of ID, the six digits of the event type, the key with 44 digits and the
    // sequence with two: 2 + 6 + 44 + 2 = 54. The sequence 1 is written 01.
    EXPECT_EQ(canc.Id, "ID110111" + chave + "01");
    EXPECT_EQ(canc.Id.size(), 54u);
    EXPECT_EQ(pedido.Evento[1].InfEvento.Id, "ID110110" + chave + "12");
    EXPECT_NE(xml.find("<cOrgao>35</cOrgao>"), std::string::npos);  // from the key
    // The time was encoded without an offset; the writer adds -03:00.
    EXPECT_NE(xml.find("<dhEvento>2026-07-10T14:30:00-03:00</dhEvento>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<xJust>Venda cancelada a pedido do cliente &amp; loja</xJust>"), std::string::npos);
    // The name joins the batch number and a suffix that depends on the event type. A type that has
    // no suffix raises an exception, as the last of the three checks shows.
    EXPECT_EQ(pedido.ObterNomeArquivo(teCancelamento), "42-can-eve.xml");
    EXPECT_EQ(pedido.ObterNomeArquivo(teCCe), "42-cce.xml");
    EXPECT_EQ(MensagemDe([&] { pedido.ObterNomeArquivo(teComprEntregaNFe); }),
              "Obter nome do arquivo de Evento não Implementado!");

    // Each evento signed on its own infEvento, put back between the head
    // and the end, as the event service sends them.
    auto ssl = NovoSSL();
    // The blank after the name keeps the search from stopping at another element that begins with
    // the same letters.
    const std::size_t inicio = xml.find("<evento ");
    // Nine is the length of the closing tag, so meio is the position just after the first event,
    // where the second one begins.
    const std::size_t meio = xml.find("</evento>") + 9;
    const std::size_t fim = xml.rfind("</envEvento>");
    // Each slice holds one event, so each signature lands in its own event. The end of the batch
    // is added by hand because the last slice stops just before it.
    const std::string assinado = xml.substr(0, inicio) +
                                 ssl->Assinar(xml.substr(inicio, meio - inicio), "evento", "infEvento") +
                                 ssl->Assinar(xml.substr(meio, fim - meio), "evento", "infEvento") + "</envEvento>";
    std::string erro;
    EXPECT_TRUE(ValidoNoSchema(assinado, "envEvento_v1.00.xsd", &erro)) << erro << "\n" << assinado;
    // The position inicio still holds in the signed text, as nothing before it has changed. All
    // that follows has moved by the length of the first signature, so the second event is searched
    // for again.
    EXPECT_TRUE(XmlsecVerifica(assinado.substr(inicio, assinado.find("</evento>") + 9 - inicio), "infEvento"));
    const std::size_t segundo = assinado.find("<evento ", inicio + 1);
    EXPECT_TRUE(XmlsecVerifica(assinado.substr(segundo, assinado.rfind("</evento>") + 9 - segundo), "infEvento"));
    GravarArtefato("ped-eve.xml", assinado);

    // The detail of the cancellation passes its own schema.
    const std::size_t a = xml.find('>', xml.find("<detEvento")) + 1;
    const std::string detalhe = "<detEvento versao=\"1.00\" xmlns=\"" + kNS + "\">" +
                                xml.substr(a, xml.find("</detEvento>") - a) + "</detEvento>";
    EXPECT_TRUE(ValidoNoSchema(detalhe, "e110111_v1.00.xsd", &erro)) << erro;
}

TEST(EventoNFe, AuthorDocumentAndAlerts) {
    struct Caso {
        TpcnTpEvento tipo;
        int serie;
        // The document the caller gives for the author, set against what is written in esperado.
        // It is not always taken over as it stands.
        std::string cnpj;
        std::string esperado;
    };
    // The issuer field of a key in the series 910 to 969 holds a natural
    // person's CPF after three digits.
    for (const Caso& c : {Caso{teCancelamento, 1, "", "<CNPJ>" + kCNPJ + "</CNPJ>"},
                          Caso{teCancelamento, 920, kCNPJ, "<CPF>22333000181</CPF>"},
                          Caso{teManifDestCiencia, 920, kCNPJ, "<CNPJ>" + kCNPJ + "</CNPJ>"},
                          Caso{teCancelamento, 920, "", "<CPF>12345678909</CPF>"}}) {
        TEventoNFe pedido;
        pedido.Versao = "1.00";
        TInfEvento& e = pedido.Evento.NovoItem().InfEvento;
        // The key holds 14 digits for the issuer. Series 1 gets a CNPJ there, series 920 gets the
        // CPF 12345678909 behind three zeros.
        e.chNFe = Chave(35, c.serie, 1, c.serie == 1 ? kCNPJ : "00012345678909");
        e.CNPJ = c.cnpj;
        e.tpEvento = c.tipo;
        e.nSeqEvento = 1;
        // The result is not tested, since fields such as the time of the event are left out. Only
        // the author element matters here.
        pedido.GerarXML();
        // For an event of the issuer in series 920 a document of 14 digits loses its first three:
        // 11222333000181 is written as the CPF 22333000181. The recipient's manifestation keeps
        // its CNPJ whole even with such a key, because its author is not the issuer.
        EXPECT_NE(pedido.Gerador.ArquivoFormatoXML.find(c.esperado), std::string::npos)
            << c.serie << "\n"
            << pedido.Gerador.ArquivoFormatoXML;
    }

    TEventoNFe ruim;
    ruim.Versao = "1.00";
    TInfEvento& e = ruim.Evento.NovoItem().InfEvento;
    // The weighted sum of these 43 digits is 530, which leaves 2 when divided by 11, so the right
    // check digit is 9. Putting 0 in its place makes a key of the right length that is still
    // invalid.
    e.chNFe = Chave().substr(0, 43) + "0";
    e.tpEvento = teCancelamento;
    // One digit more than the two the sequence may have.
    e.nSeqEvento = 123;
    EXPECT_FALSE(ruim.GerarXML());
    const std::string alertas = Join(ruim.Gerador.ListaDeAlertas, "\n");
    EXPECT_NE(alertas.find("Chave de NFe inválida"), std::string::npos) << alertas;
    EXPECT_NE(alertas.find("nSeqEvento"), std::string::npos) << alertas;
    // The sequence is written whole and not cut, so the Id is one character longer than the usual
    // 54. The alert is what tells the caller.
    EXPECT_EQ(e.Id.size(), 55u);
}

// Builds one result of an event. Without a protocol the nProt element is left out and the Id is
// just the two letters, which is the form the tests use for a refused event.
std::string RetEvento(const std::string& chave, int cStat, const std::string& xMotivo, int nSeq,
                      const std::string& tpEvento = "110111", const std::string& nProt = "") {
    return "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + nProt +
           "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
           "<cOrgao>35</cOrgao><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" +
           tpEvento + "</tpEvento><nSeqEvento>" + std::to_string(nSeq) +
           "</nSeqEvento><dhRegEvento>2026-07-10T15:00:00-03:00</dhRegEvento>" +
           (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") + "</infEvento></retEvento>";
}

TEST(RetEventoNFe, BatchAnswerEachResultInOrderAndANewReadStartsAfresh) {
    const std::string chave = Chave();
    // One event accepted and one refused in the same batch, both for the same key, so only their
    // order and their codes tell them apart.
    const std::string lote =
        "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNS +
        "\"><idLote>7</idLote><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
        "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>" +
        RetEvento(chave, 135, "Evento registrado e vinculado a NF-e", 1, "110111", "135260000000200") +
        RetEvento(chave, 573, "Rejeicao: Duplicidade de Evento", 1) + "</retEnvEvento>";
    TRetEventoNFe r;
    r.Leitor.Arquivo = lote;
    ASSERT_TRUE(r.LerXml());
    // The code 128 speaks of the batch alone: it was processed. Whether an event was accepted
    // stands in its own result, here 135 for the first and 573 for the second.
    EXPECT_EQ(r.cStat, 128);
    EXPECT_EQ(r.idLote, 7);
    EXPECT_EQ(r.versao, "1.00");
    ASSERT_EQ(r.retEvento.Count(), 2);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 135);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, "135260000000200");
    EXPECT_EQ(r.retEvento[0].RetInfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(r.retEvento[1].RetInfEvento.cStat, 573);
    // The protocol of the first result must not be carried over into the second, which has none.
    EXPECT_TRUE(r.retEvento[1].RetInfEvento.nProt.empty());
    // Each result keeps its own piece of the answer, starting at its infEvento and not at the head
    // of the batch.
    EXPECT_EQ(r.retEvento[1].RetInfEvento.XML.rfind("<infEvento", 0), 0u);

    // A second answer read into the same reader is that answer alone.
    r.Leitor.Arquivo = "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNS +
                       "\"><idLote>8</idLote><tpAmb>2</tpAmb><cStat>128</cStat><xMotivo>Lote</xMotivo>" +
                       RetEvento(chave, 155, "Cancelamento fora de prazo", 1) + "</retEnvEvento>";
    ASSERT_TRUE(r.LerXml());
    // With results added to those of the first read, the count would be three.
    ASSERT_EQ(r.retEvento.Count(), 1);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 155);

    TRetEventoNFe nada;
    nada.Leitor.Arquivo = "<nada/>";
    EXPECT_FALSE(nada.LerXml());
}

TEST(RetEventoNFe, ProcessedEventReadsTheEventItsSignatureAndItsAnswer) {
    TEventoNFe pedido;
    pedido.Versao = "1.00";
    const std::string chave = Chave();
    Cancelamento(pedido, chave, "Venda cancelada a pedido do cliente");
    pedido.GerarXML();
    const std::string& xml = pedido.Gerador.ArquivoFormatoXML;
    const std::size_t inicio = xml.find("<evento ");
    auto ssl = NovoSSL();
    // Only the event is cut out and signed. The processed document holds the event directly,
    // without the envelope of the batch.
    const std::string evento =
        ssl->Assinar(xml.substr(inicio, xml.rfind("</envEvento>") - inicio), "evento", "infEvento");
    const std::string proc = "<procEventoNFe versao=\"1.00\" xmlns=\"" + kNS + "\">" + evento +
                             RetEvento(chave, 135, "Evento registrado", 1, "110111", "135260000000200") +
                             "</procEventoNFe>";
    TRetEventoNFe r;
    r.Leitor.Arquivo = proc;
    ASSERT_TRUE(r.LerXml());
    // Both the event and its answer have an infEvento with an Id; InfEvento takes that of the
    // event.
    EXPECT_EQ(r.InfEvento.Id, "ID110111" + chave + "01");
    EXPECT_EQ(r.InfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(r.InfEvento.versaoEvento, "1.00");
    // The protocol inside the event belongs to the cancelled document and ends in 123. The one of
    // the registration ends in 200 and is found in retEvento.
    EXPECT_EQ(r.InfEvento.detEvento->nProt, "135260000000123");
    // The cancellation never set a use condition, yet the field holds the fixed text after the
    // reading. A filled xCondUso is therefore no sign of a correction letter.
    EXPECT_EQ(r.InfEvento.detEvento->xCondUso, TDetEvento::TextoCondUso);
    EXPECT_EQ(r.Signature.URI, "#ID110111" + chave + "01");
    EXPECT_FALSE(r.Signature.X509Certificate.empty());
    ASSERT_EQ(r.retEvento.Count(), 1);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, "135260000000200");

    // The request document appends the event with its result.
    TEventoNFe lido;
    // The class that writes requests also reads the processed form and puts event, result and
    // signature into one item.
    EXPECT_TRUE(lido.LerXMLFromString(proc));
    ASSERT_EQ(lido.Evento.Count(), 1);
    // The caller did not fill this number. The writer took it from the first two digits of the
    // key, 35, and it comes back with the reading.
    EXPECT_EQ(lido.Evento[0].InfEvento.cOrgao, 35);
    EXPECT_EQ(lido.Evento[0].RetInfEvento.cStat, 135);
    // Two different readers went over the same text, so they must find the same digest.
    EXPECT_EQ(lido.Evento[0].Signature.DigestValue, r.Signature.DigestValue);
}

// The detail of each event type, as written, against the schema of its type.
TEST(EventoNFe, DetailOfEachTypePassesItsSchema) {
    struct Caso {
        TpcnTpEvento tipo;
        const char* schema;
        // Fills what this type of event needs in its detail. Some of these functions hold quando
        // by reference, so they have to be called while it exists, as the loop below does.
        std::function<void(TDetEvento&)> preencher;
        const char* trecho;
    };
    const DateTime quando = *DateTime::Encode(2026, 7, 10, 9, 0, 0);
    const std::vector<Caso> casos = {
        {teCCe, "e110110",
         [](TDetEvento& d) {
             d.xCorrecao = "Endereco corrigido na nota";
             d.DefinirxCondUso("");
         },
         "<xCondUso>A Carta de Correcao"},
        {teCancSubst, "e110112",
         [](TDetEvento& d) {
             d.cOrgaoAutor = 35;
             d.verAplic = "PDV-1.0";
             d.nProt = "135260000000123";
             d.xJust = "Substituida por outra NFC-e";
             // The document that replaces the cancelled one. It has number 124, so its key differs
             // from the 123 of the event itself.
             d.chNFeRef = Chave(35, 1, 124);
         },
         "<tpAutor>1</tpAutor>"},
        {teEPECNFe, "e110140",
         [&](TDetEvento& d) {
             d.cOrgaoAutor = 35;
             d.verAplic = "PDV-1.0";
             d.dhEmi = quando;
             d.tpNF = tnSaida;
             d.IE = "110042490114";
             d.dest->UF = "SP";
             // The punctuation is dropped and the number of digits decides the element: eleven
             // make a CPF.
             d.dest->CNPJCPF = "123.456.789-09";
             // Amounts are written with two decimals, 10.5 as 10.50. The two taxes are not filled,
             // yet they appear as 0.00.
             d.vNF = Money::FromDouble(10.5);
         },
         "<dest><UF>SP</UF><CPF>12345678909</CPF><vNF>10.50</vNF><vICMS>0.00</vICMS><vST>0.00</vST></dest>"},
        {tePedProrrog1, "e111500",
         [](TDetEvento& d) {
             d.nProt = "135260000000123";
             // Two items, because the expected fragment is the second one: it shows that the list
             // is written to its end and that numItem goes into an attribute.
             for (int i = 1; i <= 2; ++i) {
                 auto& item = d.itemPedido->NovoItem();
                 item.numItem = i;
                 item.qtdeItem = Money::FromDouble(i);
             }
         },
         "<itemPedido numItem=\"2\"><qtdeItem>2.00</qtdeItem></itemPedido>"},
        {teComprEntregaNFe, "e110130",
         [&](TDetEvento& d) {
             d.cOrgaoAutor = 35;
             d.verAplic = "PDV-1.0";
             d.dhEntrega = quando;
             d.nDoc = "12345678";
             d.xNome = "Recebedor";
             d.hashComprovante = "uJhrhR4F5PVzo/bR6pSNbmr5JOY=";
             d.dhHashComprovante = quando;
         },
         "<dhEntrega>2026-07-10T09:00:00-03:00</dhEntrega>"},
        {teAtorInteressadoNFe, "e110150",
         [](TDetEvento& d) {
             d.cOrgaoAutor = 35;
             d.verAplic = "PDV-1.0";
             d.autXML->NovoItem().CNPJCPF = "123.456.789-09";
             d.tpAutorizacao = taPermite;
         },
         "<autXML><CPF>12345678909</CPF></autXML><tpAutorizacao>1</tpAutorizacao>"},
        {teManifDestCiencia, "e210210", [](TDetEvento&) {}, "<descEvento>Ciencia da Operacao</descEvento>"},
    };
    for (const Caso& c : casos) {
        TEventoNFe pedido;
        pedido.Versao = "1.00";
        TInfEvento& e = pedido.Evento.NovoItem().InfEvento;
        e.tpAmb = taHomologacao;
        // The key of an EPEC has the emission type 4, and here the model is 55. With this model
        // the values stand inside dest; the NFC-e at the end of this test has them directly in
        // detEvento.
        e.chNFe = c.tipo == teEPECNFe ? MontarChaveAcesso(35, quando, kCNPJ, 1, 5, 4, 12345678, 55) : Chave();
        e.CNPJ = kCNPJ;
        e.dhEvento = quando;
        e.tpEvento = c.tipo;
        e.nSeqEvento = 1;
        // Has to come before GerarXML, which writes the detail from these fields.
        c.preencher(*e.detEvento);
        // The fixed text of the interested party keeps its accents, as the
        // event service writes it.
        pedido.Gerador.Opcoes.RetirarAcentos = c.tipo != teAtorInteressadoNFe;
        EXPECT_TRUE(pedido.GerarXML()) << c.schema << "\n" << Join(pedido.Gerador.ListaDeAlertas, "\n");
        const std::string& xml = pedido.Gerador.ArquivoFormatoXML;
        // The schema would also accept a wrong but well-formed value, so a typical fragment is
        // compared as well.
        EXPECT_NE(xml.find(c.trecho), std::string::npos) << c.schema << "\n" << xml;
        const std::size_t a = xml.find('>', xml.find("<detEvento")) + 1;
        const std::string detalhe = "<detEvento versao=\"1.00\" xmlns=\"" + kNS + "\">" +
                                    xml.substr(a, xml.find("</detEvento>") - a) + "</detEvento>";
        std::string erro;
        EXPECT_TRUE(ValidoNoSchema(detalhe, std::string(c.schema) + "_v1.00.xsd", &erro))
            << c.schema << ": " << erro << "\n"
            << detalhe;
    }

    // Every party of the list is written, each in its own group.
    TEventoNFe ator;
    ator.Versao = "1.00";
    TInfEvento& a = ator.Evento.NovoItem().InfEvento;
    a.chNFe = Chave();
    a.tpEvento = teAtorInteressadoNFe;
    // A CPF between two CNPJs shows that the element is chosen anew for each party. The
    // authorization type is not set here and comes out as 0.
    for (const char* doc : {kCNPJ.c_str(), "12345678909", "11444777000161"})
        a.detEvento->autXML->NovoItem().CNPJCPF = doc;
    ator.GerarXML();
    EXPECT_NE(ator.Gerador.ArquivoFormatoXML.find("<autXML><CNPJ>" + kCNPJ +
                                                  "</CNPJ></autXML><autXML><CPF>12345678909</CPF></autXML><autXML>"
                                                  "<CNPJ>11444777000161</CNPJ></autXML><tpAutorizacao>0"),
              std::string::npos)
        << ator.Gerador.ArquivoFormatoXML;

    // An EPEC of an NFC-e without a recipient document: no dest, the values still.
    TEventoNFe epec;
    epec.Versao = "1.00";
    TInfEvento& e = epec.Evento.NovoItem().InfEvento;
    e.chNFe = Chave();
    e.tpEvento = teEPECNFe;
    // The state alone does not make a recipient. Without a document the group dest is left out,
    // while the two values are still written, right before the end of the detail.
    e.detEvento->dest->UF = "SP";
    epec.GerarXML();
    EXPECT_EQ(epec.Gerador.ArquivoFormatoXML.find("<dest>"), std::string::npos);
    EXPECT_NE(epec.Gerador.ArquivoFormatoXML.find("<vNF>0.00</vNF><vICMS>0.00</vICMS></detEvento>"), std::string::npos)
        << epec.Gerador.ArquivoFormatoXML;
}

TEST(EventoNFe, IniForm) {
    TEventoNFe pedido;
    const std::string chave = Chave();
    // The head of the batch has its own section and each event a section with a number of three
    // digits. The first event gives no sequence and the second gives no author body, so that the
    // values filled in for them can be seen.
    ASSERT_TRUE(pedido.LerFromIni("[EVENTO]\nidLote=9\n[EVENTO001]\nchNFe=" + chave +
                                  "\ntpEvento=110111\nnProt=135260000000123\nxJust=Venda cancelada no caixa\n"
                                  "[EVENTO002]\nchNFe=" +
                                  chave + "\ntpEvento=110192\n"));
    EXPECT_EQ(pedido.idLote, 9);
    ASSERT_EQ(pedido.Evento.Count(), 2);
    EXPECT_EQ(pedido.Evento[0].InfEvento.tpEvento, teCancelamento);
    // A sequence absent from the section is read as 1.
    EXPECT_EQ(pedido.Evento[0].InfEvento.nSeqEvento, 1);
    EXPECT_EQ(pedido.Evento[0].InfEvento.detEvento->xJust, "Venda cancelada no caixa");
    // No author body is given in the section; for this event type 92 is put in.
    EXPECT_EQ(pedido.Evento[1].InfEvento.detEvento->cOrgaoAutor, 92);

    // The sections are read from 001 upwards and the reading ends at the first number that is
    // absent. A lone 002 is never reached, the two events of the earlier read are gone, and the
    // call still returns true. A caller who needs events must look at the count.
    EXPECT_TRUE(pedido.LerFromIni("[EVENTO002]\nchNFe=" + chave + "\n"));
    EXPECT_EQ(pedido.Evento.Count(), 0);
    // The argument can be the INI text itself or the name of a file. One that is taken as a name
    // and does not exist raises an exception instead of returning false.
    EXPECT_EQ(MensagemDe([&] { pedido.LerFromIni("/nao/existe.ini"); }), "Arquivo: /nao/existe.ini não encontrado.");
}

}  // namespace
}  // namespace pdv::testes
