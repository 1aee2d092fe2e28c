/*
 * Pins down what the NF-e component answers from its settings, a text or a document: the model's
 * name, the schema for a text, service or layout, the web service address, the choice of the
 * authorisation layout and the 36-digit contingency key. Expected values are written out
 * literally, so a changed table or rule shows up as a differing string. No component is shared
 * between tests. Within a test, though, the settings or the document are altered in place, so
 * later checks depend on the assignments before them.
 */
#include "fiscal/issuing/tests/issuing_teste.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv::testes {
namespace {

TEST(ConsultasNFe, ModelNameAndNamespace) {
    TVIRiNFe nfe;
    EXPECT_EQ(nfe.NomeModeloDFe(), "NFe");
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    EXPECT_EQ(nfe.NomeModeloDFe(), "NFCe");
    EXPECT_EQ(nfe.ObterNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
}

TEST(ConsultasNFe, SchemaKindOfATextAndOfAService) {
    TVIRiNFe nfe;
    // The spaces around the code are deliberate: the event type must be recognised even when
    // tpEvento's text is padded.
    auto evento = [](const char* codigo) {
        return std::string("<envEvento><evento><infEvento Id=\"ID1\"><tpEvento> ") + codigo +
               " </tpEvento></infEvento><Signature/></evento></envEvento>";
    };
    const struct {
        std::string xml;
        TSchemaNFe esperado;
    } casos[] = {
        {"<NFe><infNFe versao=\"4.00\"/></NFe>", schNfe},
        {"<cancNFe><infCanc/></cancNFe>", schcancNFe},
        {"<inutNFe><infInut Id=\"ID1\"/></inutNFe>", schInutNFe},
        {evento("110111"), schEnvEventoCancNFe},
        {evento("210210"), schEnvConfRecebto},
        {evento("210240"), schEnvConfRecebto},
        {evento("110140"), schEnvEPEC},
        {evento("110110"), schEnvCCe},
        {"<qualquer/>", schNfe},
    };
    // The kind follows the content: events share one envelope and differ by tpEvento, two codes
    // may share a schema (210210 and 210240), and an unknown root falls back to schNfe.
    for (const auto& c : casos)
        EXPECT_EQ(nfe.IdentificaSchema(c.xml), c.esperado) << c.xml;

    EXPECT_EQ(nfe.NomeSchemaDoServico("NfeAutorizacao"), "Nfe");
    EXPECT_EQ(nfe.NomeSchemaDoServico("NfeConsultaProtocolo"), "consSitNFe");
    EXPECT_EQ(nfe.NomeSchemaDoServico("RecepcaoEvento"), "envEvento");
    EXPECT_EQ(nfe.NomeSchemaDoServico("NfeInutilizacao"), "InutNFe");
    EXPECT_EQ(nfe.NomeSchemaDoServico("ServicoNenhum"), "");
}

TEST(ConsultasNFe, SchemaFileNames) {
    ComponenteEmissao comp;
    TVIRiNFe& nfe = comp.nfe;
    EXPECT_EQ(nfe.MontaNomeSchema(schNfe, 4), kSchemas + "Nfe_v4.00.xsd");
    EXPECT_EQ(nfe.MontaNomeSchema(schEnvEPEC, 1), kSchemas + "EnvEPECNFCe_v1.00.xsd");
    // Version 0 gives an empty name rather than a path ending in a bogus version.
    EXPECT_EQ(nfe.MontaNomeSchema(schNfe, 0), "");
    // SameText ignores case, since this look-up is expected with "nfe_" where MontaNomeSchema
    // above gives "Nfe_".
    EXPECT_TRUE(SameText(nfe.ObterSchemaDoLayout(LayNfeAutorizacao, 4.0), kSchemas + "nfe_v4.00.xsd"));
    EXPECT_EQ(nfe.ObterSchemaDoLayout(LayNfeConsulta, 4.0), kSchemas + "consSitNFe_v4.00.xsd");
    EXPECT_EQ(nfe.ObterSchemaDoLayout(LayNFeURLQRCode, 4.0), "");
}

TEST(ConsultasNFe, ServiceLookUpFollowsTheEmissionForm) {
    ComponenteEmissao comp(moNFe);
    TVIRiNFe& nfe = comp.nfe;
    // Starts at 0 so that the 4.0 checked below can only have come from the look-up; the later
    // calls go in with the value left here.
    double versao = 0;
    std::string url, servico, acao;
    nfe.BuscarServicoPorLayout(LayNfeAutorizacao, versao, url, servico, acao);
    EXPECT_EQ(url, "https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
    EXPECT_DOUBLE_EQ(versao, 4.0);
    EXPECT_EQ(nfe.ObterVersaoServico(LayNfeAutorizacao), "4.00");

    // In SVC-AN contingency the section is SVC-AN whatever the state.
    nfe.Configuracoes().Geral().FormaEmissao = teSVCAN;
    nfe.BuscarServicoPorLayout(LayNfeAutorizacao, versao, url, servico, acao);
    EXPECT_NE(url.find("sefazvirtual.fazenda.gov.br"), std::string::npos) << url;
    nfe.Configuracoes().Geral().FormaEmissao = teSVCRS;
    nfe.BuscarServicoPorLayout(LayNfeAutorizacao, versao, url, servico, acao);
    EXPECT_NE(url.find("svrs.rs.gov.br"), std::string::npos) << url;
}

// The state decides only between the two 3.10 NFC-e checks: 35 takes the layout and 13 does not,
// while 13 takes it for NFC-e 4.00 and for NF-e 3.10.
TEST(ConsultasNFe, AuthorisationLayout) {
    TVIRiNFe nfe;
    EXPECT_TRUE(nfe.UsaLayoutAutorizacao(ve310, moNFCe, 35));
    EXPECT_FALSE(nfe.UsaLayoutAutorizacao(ve310, moNFCe, 13));
    EXPECT_TRUE(nfe.UsaLayoutAutorizacao(ve400, moNFCe, 13));
    EXPECT_TRUE(nfe.UsaLayoutAutorizacao(ve310, moNFe, 13));
    EXPECT_FALSE(nfe.UsaLayoutAutorizacao(ve300, moNFe, 35));
    EXPECT_FALSE(nfe.UsaLayoutAutorizacao(ve200, moNFCe, 35));
}

// Modulo 11 over exactly 35 digits, weighted from the left; remainders 0 and 1 both give digit 0.
// The second row sums to 108, remainder 9, so its digit is 11 - 9 = 2.
TEST(ChaveContingencia, CheckDigitWeights) {
    // Check digits worked out by hand with the weights 4 3 2 9 8 7 6 5 4 3 2 9 ...
    const struct {
        std::string digitos;
        bool valido;
        int digito;
    } casos[] = {
        {"35500012345678909000000001234561205", true, 3},
        {"99000000000000000000000000010002128", true, 2},
        {"33011444777000161000000000009002231", true, 5},
        {std::string(35, '0'), true, 0},  // remainder 0
        {"3" + std::string(34, '0'), true, 0},  // 3 x 4 = 12: remainder 1
        {"1" + std::string(34, '0'), true, 7},  // 4: 11 - 4
        {std::string(34, '0'), false, 0},
        {std::string(36, '0'), false, 0},
        {"3550001234567890900000000123456120A", false, 0},
    };
    for (const auto& c : casos) {
        // -1 is no possible digit, so a routine that left it unset would fail even the rows
        // expecting 0.
        int digito = -1;
        EXPECT_EQ(TVIRiNFe::CalcularDVChaveContingencia(c.digitos, digito), c.valido) << c.digitos;
        // For a rejected text (34 or 36 characters, or a letter) only the refusal is checked, not
        // what is left in digito.
        if (c.valido)
            EXPECT_EQ(digito, c.digito) << c.digitos;
    }
}

TEST(ChaveContingencia, KeyOfADocument) {
    TVIRiNFe nfe;
    TNFe doc;
    doc.ide.tpNF = tnSaida;
    doc.ide.tpEmis = teFSDA;
    doc.ide.dEmi = *DateTime::Encode(2024, 3, 5, 10, 0, 0);
    doc.dest.enderDest.cMun = 3550308;
    doc.dest.enderDest.UF = "SP";
    doc.dest.CNPJCPF = "123.456.789-09";
    doc.emit.enderEmit.cMun = 3304557;
    // Raw money has four decimals: 12345600 is 1234.56, which enters the key in cents as
    // 00000000123456.
    doc.total.ICMSTot.vNF = Money::FromRaw(12345600);
    doc.total.ICMSTot.vICMS = Money::FromInt(10);
    // Reads as 35 (recipient's state), 5 (emission form), 00012345678909 (CPF stripped of
    // punctuation and zero-padded to 14), the value in 14 digits, 1 (has ICMS), 2 (no ST), 05
    // (day), 3 (check digit).
    EXPECT_EQ(nfe.GerarChaveContingencia(doc), "355000123456789090000000012345612053");

    // A foreign consumer, normal emission, no ICMS but ST.
    doc.dest.enderDest.UF = "EX";
    doc.ide.tpEmis = teNormal;
    doc.total.ICMSTot.vNF = Money::FromInt(10);
    doc.total.ICMSTot.vICMS = Money();
    doc.total.ICMSTot.vST = Money::FromInt(1);
    doc.ide.dEmi = *DateTime::Encode(2024, 2, 28, 10, 0, 0);
    // State 99 and a zeroed taxpayer number, although CNPJCPF still holds the earlier CPF; normal
    // emission gives 0, then 10.00 as 1000 cents, 2 and 1 for ST without ICMS, day 28, check digit
    // 2.
    EXPECT_EQ(nfe.GerarChaveContingencia(doc), "990000000000000000000000000100021282");

    // An incoming document takes the issuer's state.
    doc.dest.enderDest.UF = "RJ";
    doc.dest.CNPJCPF = "11444777000161";
    doc.ide.tpNF = tnEntrada;
    doc.ide.tpEmis = teSVCRS;
    doc.total.ICMSTot.vNF = Money::FromInt(9);
    doc.total.ICMSTot.vST = Money();
    doc.ide.dEmi = *DateTime::Encode(2024, 1, 31, 10, 0, 0);
    const std::string chave = nfe.GerarChaveContingencia(doc);
    // 33 is the state and 7 the SVC-RS emission form; beyond these only the length is checked.
    EXPECT_EQ(chave.substr(0, 3), "337");
    EXPECT_EQ(chave.size(), 36u);
}

}  // namespace
}  // namespace pdv::testes
