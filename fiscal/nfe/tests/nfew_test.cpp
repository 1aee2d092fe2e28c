// Writer rules that single documents show: the key and what is written back,
// the distribution frame, the signature policy, the supplement, address
// adjustments, alerts of broken field rules, and the escaping of outside texts.
#include "fiscal/nfe/nfew.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeteste.h"
#include "platform/timezone.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {
namespace {

// Starts from a base NFC-e or NF-e, changes the few fields that a rule depends on, writes the
// document and compares exact XML fragments and alert texts, often with a schema check as well.
// Most tests write through Escreve; those that need a policy, an option or a token set up a TNFeW
// themselves and read its Gerador. Tables of cases pair a function that changes the document with
// the output expected from it. The writer also changes the document it is given, so some tests
// read the fields back or write the same document twice.
class NFeW : public ::testing::Test {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

// Returns the text from inicio to the end of fim, both included, or an empty string when either is
// not found. With inicio at 10 and a 5-character fim at 25, it takes 25 + 5 - 10 = 20 characters.
std::string Entre(const std::string& xml, const std::string& inicio, const std::string& fim) {
    std::size_t a = xml.find(inicio);
    if (a == std::string::npos) {
        return {};
    }
    std::size_t b = xml.find(fim, a);
    return b == std::string::npos ? std::string() : xml.substr(a, b + fim.size() - a);
}

// The value of an attribute of the first element of that name, read by libxml2.
std::string AtributoLido(const std::string& xml, const char* elemento, const char* atributo) {
    // XML_PARSE_NONET keeps the parser off the network. A document that does not parse comes back
    // as a marker text, so the caller's comparison fails with a readable reason.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", "UTF-8", XML_PARSE_NONET);
    if (doc == nullptr) {
        return "<malformed>";
    }
    std::string valor = "<absent>";
    // Walks siblings in the loop and children by recursion, which gives document order; the
    // std::function is there so that the lambda can call itself. An element of the right name that
    // lacks the attribute leaves the value at the absent marker, so the search goes on to the next
    // one. Once a value is found, later matches cannot replace it.
    std::function<void(xmlNodePtr)> busca = [&](xmlNodePtr n) {
        for (; n != nullptr; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST elemento) == 0 && valor == "<absent>") {
                xmlChar* v = xmlGetProp(n, BAD_CAST atributo);
                if (v != nullptr) {
                    valor = reinterpret_cast<const char*>(v);
                    // xmlGetProp returns a newly allocated string that the caller must release, so
                    // the value is copied first.
                    xmlFree(v);
                }
            }
            busca(n->children);
        }
    };
    busca(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return valor;
}

TEST_F(NFeW, ChaveEscritaDeVoltaNoDocumento) {
    TNFe nfe = NFCeBase();
    // The expected key is worked out before the write, so the test does not compare the writer's
    // result with itself.
    std::string chave = ChaveDe(nfe);
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
    // The last of the 44 digits is the check digit; subtracting '0' turns the character into the
    // number the field holds.
    EXPECT_EQ(nfe.ide.cDV, chave.back() - '0');
    EXPECT_EQ(nfe.ide.cNF, 12345678);
    EXPECT_NE(r.xml.find("<infNFe versao=\"4.00\" Id=\"NFe" + chave + "\"><ide><cUF>35</cUF><cNF>12345678</cNF>"),
              std::string::npos);
    // Index 43 is the last character of the 44-digit key, the same check digit as above.
    EXPECT_NE(r.xml.find("<cDV>" + chave.substr(43) + "</cDV>"), std::string::npos);
    // This writer generates nothing here: the name is asked of a document that already got its key
    // from the earlier write.
    TNFeW w(nfe);
    EXPECT_EQ(w.ObtemNomeArquivo(), chave + "-nfe.xml");
}

TEST_F(NFeW, CodigoNumericoSorteadoQuandoZeroEEstavelNaSegundaEscrita) {
    TNFe nfe = NFCeBase();
    // Zero asks the writer to draw a code. The drawn number is stored back in the document, so the
    // second write finds it filled and keeps it.
    nfe.ide.cNF = 0;
    ResultadoEscrita r1 = Escreve(nfe);
    int sorteado = nfe.ide.cNF;
    // The code is checked together with the document number, because its validity depends on both.
    EXPECT_TRUE(CodigoNumericoValido(sorteado, nfe.ide.nNF));
    EXPECT_NE(r1.xml.find("<cNF>" + PreencherZerosEsquerda(sorteado, 8) + "</cNF>"), std::string::npos);
    std::string id = nfe.infNFe.ID;
    Escreve(nfe);
    // A second draw would change the digits inside the key and give the same sale another
    // identity.
    EXPECT_EQ(nfe.infNFe.ID, id);
}

TEST_F(NFeW, CNPJDaAvulsaEntraNaChave) {
    TNFe nfe = NFCeBase();
    // When this CNPJ is filled it takes the issuer's place in the key, instead of the one of the
    // emitter.
    nfe.avulsa.CNPJ = "11444777000161";
    Escreve(nfe);
    EXPECT_EQ(ExtrairCNPJCPFChave(nfe.infNFe.ID), "11444777000161");
}

TEST_F(NFeW, AssinaturaConformeAPolitica) {
    // The policy, which of the three signature parts are filled in beforehand, and whether the
    // element must be written.
    struct Caso {
        TpcnTagAssinatura politica;
        bool digest, valor, certificado;
        bool grava;
    };
    // A signature with just its digest filled counts neither as signed nor as unsigned: both
    // conditional policies leave the element out. taSempre writes it with nothing filled, and
    // taNunca leaves it out even when all three parts are there.
    const Caso casos[] = {
        {taNunca, true, true, true, false},
        {taSempre, false, false, false, true},
        {taSomenteSeAssinada, true, true, true, true},
        {taSomenteSeAssinada, true, false, false, false},
        {taSomenteParaNaoAssinada, false, false, false, true},
        {taSomenteParaNaoAssinada, true, false, false, false},
    };
    for (const Caso& c : casos) {
        // A new document per case, because writing stores the key and the signature reference in
        // it.
        TNFe nfe = NFCeBase();
        nfe.Signature.DigestValue = c.digest ? "d" : "";
        nfe.Signature.SignatureValue = c.valor ? "s" : "";
        nfe.Signature.X509Certificate = c.certificado ? "c" : "";
        AssinaturaFicticia assinatura;
        TNFeW w(nfe);
        w.GeradorAssinatura = &assinatura;
        w.Opcoes.GerarTagAssinatura = c.politica;
        w.GeraXmlNFe();
        const std::string& xml = w.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(xml.find("<Signature ") != std::string::npos, c.grava) << static_cast<int>(c.politica);
        if (c.grava) {
            // The signature must come right after the supplement, as the layout orders them.
            EXPECT_NE(xml.find("</infNFeSupl><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
                      std::string::npos);
            // The reference is the Id of infNFe with a leading "#", and it is also stored in the
            // document.
            EXPECT_EQ(nfe.Signature.URI, "#" + nfe.infNFe.ID);
            // Comparing the joined text with an empty string makes a failure print the schema
            // errors themselves.
            EXPECT_EQ(Juntar(ErrosSchemaNFe(xml)), "");
        }
    }
}

TEST_F(NFeW, SuplementoQRCode) {
    TNFe nfe = NFCeBase();
    // The address holds a bare "&". It goes inside a CDATA section, where it must stay as it is:
    // escaped to "&amp;" there, it would be read back as those five characters.
    nfe.infNFeSupl.qrCode = "https://exemplo/qrcode?chNFe=1&nVersao=100";
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_NE(r.xml.find("<qrCode><![CDATA[https://exemplo/qrcode?chNFe=1&nVersao=100]]></qrCode>"), std::string::npos);
    EXPECT_NE(r.xml.find("<urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>"),
              std::string::npos);
    // Without a QR code the whole supplement is left out, not just this element.
    nfe.infNFeSupl.qrCode.clear();
    r = Escreve(nfe);
    EXPECT_EQ(r.xml.find("<infNFeSupl>"), std::string::npos);
}

// Protocol values come from SEFAZ: escaped, the nfeProc stays well formed and valid.
TEST_F(NFeW, ProtocoloEscapadoNoNfeProc) {
    TNFe nfe = NFCeBase();
    std::string chave = ChaveDe(nfe);
    // Filling the protocol is what makes the writer put the document inside the nfeProc frame,
    // followed by protNFe.
    TProcNFe& p = nfe.procNFe;
    p.tpAmb = taProducao;
    p.verAplic = "SP_NFCE_PL_009_V400";
    p.chNFe = chave;
    // Written as 2024-03-05T14:07:30-03:00: the offset is added on writing, since the value set
    // here has none.
    p.dhRecbto = *DateTime::Encode(2024, 3, 5, 14, 7, 30);
    p.nProt = "135240000000001";
    p.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    p.cStat = 100;
    // Holds an ampersand, angle brackets and quotes, which would break the XML if they were copied
    // as they are.
    p.xMotivo = "Autorizado o uso da NF-e & <teste> \"aspas\"";
    ResultadoEscrita r = Escreve(nfe);
    testing::WriteArtifact("nfce_nfeproc.xml", r.xml);
    EXPECT_EQ(r.xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                          "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=",
                          0),
              0u);
    EXPECT_NE(r.xml.find("</Signature></NFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb>"
                         "<verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" +
                         chave +
                         "</chNFe><dhRecbto>2024-03-05T14:07:30-03:00</dhRecbto><nProt>135240000000001</nProt>"
                         "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><cStat>100</cStat>"
                         "<xMotivo>Autorizado o uso da NF-e &amp; &lt;teste&gt; &quot;aspas&quot;</xMotivo>"
                         "</infProt></protNFe></nfeProc>"),
              std::string::npos)
        << r.xml.substr(r.xml.find("<protNFe"));
    // The frame has a schema of its own, so the check names that file instead of using
    // ErrosSchemaNFe.
    std::vector<std::string> erros = ErrosSchema(r.xml, "procNFe_v4.00.xsd");
    EXPECT_TRUE(erros.empty()) << Juntar(erros);

    // The message pair is optional: above, infProt closed right after xMotivo. Now cMsg and xMsg
    // must follow it in this order, with the text escaped too.
    p.cMsg = 200;
    p.xMsg = "Mensagem <da> SEFAZ";
    r = Escreve(nfe);
    EXPECT_NE(r.xml.find("</xMotivo><cMsg>200</cMsg><xMsg>Mensagem &lt;da&gt; SEFAZ</xMsg></infProt>"),
              std::string::npos);
    EXPECT_TRUE(ErrosSchema(r.xml, "procNFe_v4.00.xsd").empty());
}

// The field name of an observation is an attribute: escaped, read back intact.
TEST_F(NFeW, XCampoDasObservacoesEscapado) {
    TNFe nfe = NFeBase();
    TobsContCollectionItem& cont = nfe.infAdic.obsCont.NovoItem();
    // Has all five characters that XML reserves. Inside a quoted attribute a bare quote would end
    // the value early, and "<" or "&" would make the document malformed.
    cont.xCampo = "A&B\"<C>'";
    cont.xTexto = "texto";
    TobsFiscoCollectionItem& fisco = nfe.infAdic.obsFisco.NovoItem();
    // Blanks around the name are dropped before escaping, so this is written as R&amp;D.
    fisco.xCampo = "  R&D  ";
    fisco.xTexto = "fisco";
    nfe.det[0].obsCont.xCampo = "x\"y";
    nfe.det[0].obsCont.xTexto = "item";
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    EXPECT_NE(r.xml.find("<obsCont xCampo=\"A&amp;B&quot;&lt;C&gt;&#39;\"><xTexto>texto</xTexto></obsCont>"),
              std::string::npos);
    EXPECT_NE(r.xml.find("<obsFisco xCampo=\"R&amp;D\"><xTexto>fisco</xTexto></obsFisco>"), std::string::npos);
    EXPECT_EQ(AtributoLido(r.xml, "obsCont", "xCampo"), "x\"y");  // the item's comes first
    std::vector<std::string> erros = ErrosSchemaNFe(r.xml);
    EXPECT_TRUE(erros.empty()) << Juntar(erros);
}

TEST_F(NFeW, NomeDeCampoDeObservacaoLongoOuVazio) {
    TNFe nfe = NFCeBase();
    TobsContCollectionItem& cont = nfe.infAdic.obsCont.NovoItem();
    // The 21 letters are above the limit of 20 even without the blanks around them. The value is
    // reported but still written, and here with its blanks, unlike an accepted name, which is
    // trimmed.
    cont.xCampo = " " + std::string(21, 'A') + " ";
    cont.xTexto = "t";
    // A text without a field name: the observation exists, so the missing name is an error and not
    // a reason to skip the group.
    nfe.det[0].obsFisco.xTexto = "t";
    ResultadoEscrita r = Escreve(nfe);
    // The alerts follow the order of writing, so the one of the item comes before the one of
    // infAdic although the fields were filled the other way round.
    ASSERT_EQ(r.alertas.size(), 2u) << Juntar(r.alertas);
    EXPECT_EQ(r.alertas[0],
              "TAG:<det nItem=\"1\"><obsItem> ID:VA06/xCampo(Identificação do Campo) - Nenhum valor informado.");
    EXPECT_EQ(r.alertas[1],
              "TAG:<infAdic> ID:Z05/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.");
    EXPECT_NE(r.xml.find("<obsCont xCampo=\" AAAAAAAAAAAAAAAAAAAAA \">"), std::string::npos);
}

// A country code left 0 is Brazil; only a foreign code makes the address EXTERIOR.
TEST_F(NFeW, PaisZeroEhBrasil) {
    TNFe nfe = NFeBase();
    nfe.dest.enderDest.cPais = 0;
    nfe.dest.enderDest.xPais.clear();
    nfe.emit.enderEmit.cPais = 0;
    // The pickup place is a third address to go through the country rule, and its country code is
    // not touched here.
    nfe.retirada.CNPJCPF = "11444777000161";
    nfe.retirada.xLgr = "RUA DO DEPOSITO";
    nfe.retirada.nro = "1";
    nfe.retirada.xBairro = "CENTRO";
    nfe.retirada.cMun = 3550308;
    nfe.retirada.xMun = "SAO PAULO";
    nfe.retirada.UF = "SP";
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    // The fragment closes right after CEP, which shows that no country element is written when
    // code and name are empty.
    EXPECT_NE(r.xml.find("<cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun><UF>RJ</UF><CEP>20040002</CEP></enderDest>"),
              std::string::npos);
    EXPECT_NE(r.xml.find("<cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF></retirada>"), std::string::npos);
    EXPECT_EQ(r.xml.find("EXTERIOR"), std::string::npos);
    EXPECT_EQ(r.xml.find("idEstrangeiro"), std::string::npos);
    EXPECT_TRUE(ErrosSchemaNFe(r.xml).empty());
}

TEST_F(NFeW, PaisEstrangeiroViraExterior) {
    TNFe nfe = NFeBase();
    nfe.ide.idDest = doExterior;
    nfe.det[0].prod.DefinirCFOP("7102");
    // The tax id gives way to the foreign id, which is what must open the dest group.
    nfe.dest.CNPJCPF.clear();
    nfe.dest.idEstrangeiro = "AR12345";
    nfe.dest.indIEDest = inNaoContribuinte;
    nfe.dest.IE.clear();
    nfe.dest.enderDest.cPais = 639;  // Argentina
    nfe.dest.enderDest.xPais = "ARGENTINA";
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_NE(r.xml.find("<dest><idEstrangeiro>AR12345</idEstrangeiro>"), std::string::npos);
    // The base recipient is in Rio de Janeiro, 3304557. The foreign country code replaces the
    // municipality code, its name and the state with the fixed values for abroad, while CEP and
    // the country code stay as given.
    EXPECT_NE(r.xml.find("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF><CEP>20040002</CEP><cPais>639</cPais>"),
              std::string::npos);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    EXPECT_TRUE(ErrosSchemaNFe(r.xml).empty());
}

// Each broken rule gives exactly one alert line, in the template.
struct CasoAlerta {
    const char* nome;
    // Breaks one rule in a base NFC-e that gives no alert by itself, so the alert found can be put
    // down to this change.
    std::function<void(TNFe&)> quebra;
    // The whole expected line; empty means that the changed document must still pass without
    // alerts.
    std::string alerta;
};

// Makes googletest show the case by its name instead of dumping the bytes of the struct.
void PrintTo(const CasoAlerta& c, std::ostream* os) { *os << c.nome; }

// A line gives the path of open tags, the field id with its tag and description, and the message;
// a text that is too long is repeated in brackets. GTIN messages end in two dots, as they bring
// their own and the template adds another. The wrong GTIN differs in its last digit: 789100010010
// gives a weighted sum of 47, so the check digit would be 3 and not 0.
std::vector<CasoAlerta> CasosAlerta() {
    return {
        {"natOp_longo", [](TNFe& n) { n.ide.natOp = std::string(61, 'V'); },
         "TAG:<ide> ID:B04/natOp(Descrição da Natureza da Operação) - Tamanho maior que o máximo permitido [" +
             std::string(61, 'V') + "]."},
        // Lengths count UTF-8 bytes: 55 letters in 60 bytes pass, 56 letters in 62 bytes do not.
        {"natOp_60_bytes", [](TNFe& n) { n.ide.natOp = std::string(50, 'A') + "ããããã"; }, ""},
        {"natOp_62_bytes", [](TNFe& n) { n.ide.natOp = std::string(50, 'A') + "çççççç"; },
         "TAG:<ide> ID:B04/natOp(Descrição da Natureza da Operação) - Tamanho maior que o máximo permitido [" +
             std::string(50, 'A') + "çççççç]."},
        {"xNome_vazio", [](TNFe& n) { n.emit.xNome.clear(); },
         "TAG:<emit> ID:C03/xNome(Razão social ou Nome) - Nenhum valor informado."},
        {"cMunFG_invalido", [](TNFe& n) { n.ide.cMunFG = 3550307; },
         "TAG:<ide> ID:B12/cMunFG(Código do Município FG) - Conteúdo inválido."},
        {"UF_invalida", [](TNFe& n) { n.emit.enderEmit.UF = "XX"; },
         "TAG:<emit><enderEmit> ID:C12/UF(Sigla da UF) - Conteúdo inválido."},
        {"GTIN_digito_errado", [](TNFe& n) { n.det[0].prod.cEAN = "7891000100100"; },
         "TAG:<det nItem=\"1\"><prod> ID:I03/cEAN(Código de Barra do Item) - Código GTIN inválido.."},
        {"GTIN_tamanho", [](TNFe& n) { n.det[0].prod.cEANTrib = "78910001001"; },
         "TAG:<det nItem=\"1\"><prod> ID:I12/cEANTrib(Código de Barra do Item Tributação) - Código GTIN inválido, "
         "o código GTIN deve ter 8, 12, 13 ou 14 caracteres.."},
        {"NCM_sete_digitos", [](TNFe& n) { n.det[0].prod.NCM = "2202100"; },
         "TAG:<det nItem=\"1\"><prod> ID:I05/NCM(Código NCM) - Conteúdo inválido."},
        {"CPF_consumidor_invalido", [](TNFe& n) { n.dest.CNPJCPF = "12345678900"; },
         "TAG:<dest> ID:E03/CPF(CPF) - Conteúdo inválido."},
        {"CNPJ_resp_tecnico", [](TNFe& n) { n.infRespTec.CNPJ = "11222333000182"; },
         "TAG:<infRespTec> ID:#082/CNPJ(CNPJ(MF)) - Conteúdo inválido."},
        {"pagamentos_acima_do_limite",
         [](TNFe& n) {
             // The base document already has one payment, so 100 more make 101, one above the
             // limit.
             for (int i = 0; i < 100; ++i) {
                 n.pag.NovoItem().vPag = Money::FromInt(1);
             }
         },
         "TAG: ID:YA01/pag() - Número de ocorrências maior que o máximo permitido - Máximo 100."},
        {"xProd_vazio", [](TNFe& n) { n.det[0].prod.xProd = ""; },
         "TAG:<det nItem=\"1\"><prod> ID:I04/xProd(Descrição do Produto ou Serviço) - Nenhum valor informado."},
    };
}

class AlertasDeCampo : public ::testing::TestWithParam<CasoAlerta> {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_P(AlertasDeCampo, UmaLinhaPorRegraQuebrada) {
    TNFe nfe = NFCeBase();
    // The change is made on a new document, so cases do not affect each other.
    GetParam().quebra(nfe);
    ResultadoEscrita r = Escreve(nfe);
    if (GetParam().alerta.empty()) {
        EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
        EXPECT_TRUE(r.ok);
    } else {
        // ASSERT ends the test here if the count is wrong, before the first alert is read from a
        // list that may be empty.
        ASSERT_EQ(r.alertas.size(), 1u) << Juntar(r.alertas);
        EXPECT_EQ(r.alertas[0], GetParam().alerta);
        EXPECT_FALSE(r.ok);
    }
}

INSTANTIATE_TEST_SUITE_P(NFeW, AlertasDeCampo, ::testing::ValuesIn(CasosAlerta()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(NFeW, SemGTINEmBrancoA400) {
    TNFe nfe = NFCeBase();
    // A blank and an empty code are treated alike: both become SEM GTIN in the XML, and the item
    // keeps that text afterwards.
    nfe.det[0].prod.cEAN = " ";
    nfe.det[0].prod.cEANTrib.clear();
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    EXPECT_NE(r.xml.find("<cEAN>SEM GTIN</cEAN>"), std::string::npos);
    EXPECT_NE(r.xml.find("<cEANTrib>SEM GTIN</cEANTrib>"), std::string::npos);
    EXPECT_EQ(nfe.det[0].prod.cEAN, "SEM GTIN");
}

TEST_F(NFeW, NFCeNuncaTemIPI) {
    TNFe nfe = NFCeBase();
    // The tax is fully requested here, but the consumer document, model 65, has no such group, so
    // it is left out.
    nfe.det[0].imposto.IPI.CST = ipi50;
    nfe.det[0].imposto.IPI.vIPI = Money::FromInt(1);
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_EQ(r.xml.find("<IPI>"), std::string::npos);
}

TEST_F(NFeW, IPINaoTributadoEEnquadramentoPadrao) {
    TNFe nfe = NFeBase();
    // CST 53 is not taxed, so it goes into IPINT with nothing but the CST. The framing code was
    // not given: the writer uses 999 and stores it in the item.
    nfe.det[0].imposto.IPI.CST = ipi53;
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_NE(r.xml.find("<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"), std::string::npos);
    EXPECT_EQ(nfe.det[0].imposto.IPI.cEnq, "999");
    EXPECT_TRUE(ErrosSchemaNFe(r.xml).empty());
}

// ICMS sub-groups whose conditions depend on version and options.
struct CasoICMS {
    const char* nome;
    double versao;
    // Receives the whole document besides the ICMS group, since the choice between CST and CSOSN
    // depends on the emitter's tax regime.
    std::function<void(TNFe&, TICMS&)> ajusta;
    // For CST 60 without withheld values, fgtSempre writes the withheld fields as zeros, while
    // fgtNunca leaves just origin and CST.
    TForcarGeracaoTag forca938;
    std::string icms;  // the whole ICMS element
};

void PrintTo(const CasoICMS& c, std::ostream* os) { *os << c.nome; }

// Takes whole units: Mn(10) is written as 10.00.
Money Mn(std::int64_t unidades) { return Money::FromInt(unidades); }

std::vector<CasoICMS> CasosICMS() {
    return {
        {"rep60_em_310_usa_tag_icms60", 3.10,
         [](TNFe&, TICMS& i) {
             // In layout 3.10 this case goes under the ICMS60 tag; the next case uses the same
             // value in 4.00 and gets ICMSST. Both write CST 60, and the destination fields come
             // out as 0.00 although they were not set.
             i.CST = cstRep60;
             i.vBCSTRet = Mn(10);
             i.vICMSSTRet = Mn(1);
         },
         fgtNunca,
         "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.00</vICMSSTRet>"
         "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMS60></ICMS>"},
        {"rep60_em_400_usa_tag_icmsst", 4.00, [](TNFe&, TICMS& i) { i.CST = cstRep60; }, fgtNunca,
         "<ICMS><ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet>"
         "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>"},
        {"icms60_forcado_938", 4.00, [](TNFe&, TICMS& i) { i.CST = cst60; }, fgtSempre,
         "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
         "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>"},
        {"icms60_sem_retidos", 4.00, [](TNFe&, TICMS& i) { i.CST = cst60; }, fgtNunca,
         "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>"},
        {"icms90_mva_com_duas_casas", 4.00,
         [](TNFe&, TICMS& i) {
             // Just the substitution fields are filled, so the fields of the ordinary tax are left
             // out of ICMS90. The margin has two decimals, 40.00, while the rate has four,
             // 18.0000.
             i.CST = cst90;
             i.modBCST = dbisMargemValorAgregado;
             i.pMVAST = Mn(40);
             i.vBCST = Mn(14);
             i.pICMSST = Mn(18);
             i.vICMSST = Mn(1);
         },
         fgtNunca,
         "<ICMS><ICMS90><orig>0</orig><CST>90</CST><modBCST>4</modBCST><pMVAST>40.00</pMVAST>"
         "<vBCST>14.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>1.00</vICMSST></ICMS90></ICMS>"},
        {"icms40_em_300", 3.00,
         [](TNFe&, TICMS& i) {
             // In layout 3.00 the amount goes in vICMS together with the reason code, both inside
             // ICMS40.
             i.CST = cst40;
             i.vICMS = Mn(2);
             i.motDesICMS = mdiOutros;
         },
         fgtNunca,
         "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMS>2.00</vICMS><motDesICMS>9</motDesICMS></ICMS40></ICMS>"},
        {"csosn_com_regime_normal_usa_cst", 4.00,
         [](TNFe& n, TICMS& i) {
             // This regime is taxed by the normal rules, so CST wins although CSOSN is filled too.
             // CST 41 has no tag of its own and goes under ICMS40.
             n.emit.CRT = crtSimplesExcessoReceita;
             i.CST = cst41;
             i.CSOSN = csosn102;
         },
         fgtNunca, "<ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>"},
        {"cst_sem_subgrupo", 4.00, [](TNFe&, TICMS& i) { i.CST = cst45; }, fgtNunca,
         "<ICMS><ICMS><orig>0</orig><CST>45</CST></ICMS></ICMS>"},
    };
}

class ICMSCondicoes : public ::testing::TestWithParam<CasoICMS> {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_P(ICMSCondicoes, SubgrupoEsperado) {
    const CasoICMS& c = GetParam();
    TNFe nfe = NFCeBase();
    nfe.infNFe.Versao = c.versao;
    TICMS& icms = nfe.det[0].imposto.ICMS;
    // Clears what the base document put in the group, so the expected element depends on nothing
    // but the case.
    icms = TICMS{};
    c.ajusta(nfe, icms);
    AssinaturaFicticia assinatura;
    TNFeW w(nfe);
    w.GeradorAssinatura = &assinatura;
    w.Opcoes.ForcarGerarTagRejeicao938 = c.forca938;
    w.Opcoes.GerarTagAssinatura = taSempre;
    w.GeraXmlNFe();
    // Taking the text up to the PIS tag compares the whole element and shows that nothing stands
    // between the two. Stopping at the first closing ICMS tag would cut short the case in which an
    // ICMS element is nested in another.
    EXPECT_EQ(Entre(w.Gerador.ArquivoFormatoXML, "<ICMS>", "<PIS>"), c.icms + "<PIS>");
    // Cases of older layouts are not put to the schema check, nor are documents that already gave
    // an alert.
    if (w.Gerador.ListaDeAlertas.empty() && c.versao == 4.0) {
        EXPECT_EQ(Juntar(ErrosSchemaNFe(w.Gerador.ArquivoFormatoXML)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(NFeW, ICMSCondicoes, ::testing::ValuesIn(CasosICMS()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(NFeW, HashCSRTSomenteComIdEToken) {
    TNFe nfe = NFCeBase();
    AssinaturaFicticia assinatura;
    TNFeW w(nfe);
    w.GeradorAssinatura = &assinatura;
    w.Opcoes.GerarTagAssinatura = taSempre;
    // The token alone is not enough: with no id set, the hash is left out and the document must
    // still be valid.
    w.CSRT = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
    w.GeraXmlNFe();
    EXPECT_EQ(w.Gerador.ArquivoFormatoXML.find("<hashCSRT>"), std::string::npos);
    EXPECT_TRUE(ErrosSchemaNFe(w.Gerador.ArquivoFormatoXML).empty());
    // The id is written with two digits, 01. The same writer is used again, and the new output
    // takes the place of the earlier one.
    w.IdCSRT = 1;
    w.GeraXmlNFe();
    std::string hash = Entre(w.Gerador.ArquivoFormatoXML, "<idCSRT>", "</hashCSRT>");
    // Checks the length alone, since the hash depends on the key. A SHA-1 digest of 20 bytes takes
    // 28 characters in Base64, and the rest of the fragment is its tags and the id.
    EXPECT_EQ(hash.size(), std::string("<idCSRT>01</idCSRT><hashCSRT></hashCSRT>").size() + 28) << hash;
    EXPECT_TRUE(ErrosSchemaNFe(w.Gerador.ArquivoFormatoXML).empty());
}

TEST_F(NFeW, SemEscritorDeAssinaturaQuandoPrecisaEhErroDeUso) {
    TNFe nfe = NFCeBase();
    TNFeW w(nfe);
    w.Opcoes.GerarTagAssinatura = taSempre;
    // A signature that must be written but has no writer is a mistake of the calling code, so it
    // is thrown and not added to the alerts.
    EXPECT_THROW(w.GeraXmlNFe(), std::logic_error);
}

}  // namespace
}  // namespace pdv::teste

namespace pdv::teste {
namespace {

// Product and other-tax groups of one item, by their own conditions.
struct CasoItem {
    const char* nome;
    // 55 starts from the base NF-e; the other value in the table, 65, starts from the base NFC-e.
    int modelo;
    double versao;
    std::function<void(TDetCollectionItem&)> ajusta;
    std::vector<std::string> contem;
    std::vector<std::string> naoContem;
    // The number of alerts alone is compared; their texts are not.
    std::size_t alertas;
};

void PrintTo(const CasoItem& c, std::ostream* os) { *os << c.nome; }

// The cases show what opens a group. An import CFOP such as 3102 is enough for II, written with
// zeros, whereas a PISST that has just its final value, or an IPI 00 without values, gives no
// group and no alert.
std::vector<CasoItem> CasosItem() {
    // Takes hundredths. Raw amounts have four decimals, hence the factor of 100: M(165) is raw
    // 16500, that is 1.65.
    auto M = [](std::int64_t centesimos) { return Money::FromRaw(centesimos * 100); };
    return {
        {"ipi_unidade_e_aliquota_em_conflito",
         55,
         4.0,
         [M](TDetCollectionItem& i) {
             // Filled both by rate and by unit, which exclude each other. For IPI the unit form is
             // the one written, 5 units at 2.00 making 10.00, and the conflict gives one alert.
             TIPI& ipi = i.imposto.IPI;
             ipi.CST = ipi50;
             ipi.vBC = M(10000);
             ipi.pIPI = M(1000);
             ipi.qUnid = M(500);
             ipi.vUnid = M(200);
             ipi.vIPI = M(1000);
         },
         {"<IPITrib><CST>50</CST><qUnid>5.0000</qUnid><vUnid>2.0000</vUnid><vIPI>10.00</vIPI></IPITrib>"},
         {"<pIPI>"},
         1},
        {"ipi00_sem_valores_sem_grupo",
         55,
         4.0,
         [](TDetCollectionItem& i) { i.imposto.IPI.CST = ipi00; },
         {},
         {"<IPI>"},
         0},
        {"pisst_conflito_usa_aliquota",
         65,
         4.0,
         [M](TDetCollectionItem& i) {
             // The same conflict in PISST is settled the other way: the rate is kept, 1.65% of
             // 100.00 being 1.65, and the quantity fields are dropped, again with one alert.
             TPISST& p = i.imposto.PISST;
             p.vBC = M(10000);
             p.pPIS = M(165);
             p.qBCProd = M(500);
             p.vAliqProd = M(200);
             p.vPIS = M(165);
             p.indSomaPISST = ispPISSTCompoe;
         },
         {"<PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS><indSomaPISST>1</indSomaPISST></PISST>"},
         {},
         1},
        {"pisst_so_valor_nada",
         65,
         4.0,
         [M](TDetCollectionItem& i) { i.imposto.PISST.vPIS = M(100); },
         {},
         {"<PISST>"},
         0},
        {"ii_por_cfop_de_importacao",
         55,
         4.0,
         [](TDetCollectionItem& i) { i.prod.DefinirCFOP("3102"); },
         {"<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"},
         {},
         0},
        {"servico_em_400_tem_issqn_e_nao_icms",
         55,
         4.0,
         [](TDetCollectionItem& i) {
             // The service code turns the item into a service, so ISSQN takes the place of ICMS
             // and II. The amounts and the two indicators are not set here and come out with their
             // defaults.
             i.imposto.ISSQN.cListServ = "01.07";
             i.imposto.ISSQN.cMunFG = 3550308;
         },
         {"<ISSQN><vBC>0.00</vBC><vAliq>0.0000</vAliq><vISSQN>0.00</vISSQN><cMunFG>3550308</cMunFG>"
          "<cListServ>01.07</cListServ><indISS>1</indISS><indIncentivo>1</indIncentivo></ISSQN>"},
         {"<ICMS>", "<II>"},
         0},
        {"partilha_interestadual",
         55,
         4.0,
         [M](TDetCollectionItem& i) {
             // The rates are 18% at the destination and 12% between states. The difference of 6%
             // on 9.00 is 0.54, and with a share of 100% all of it goes to the destination,
             // leaving 0.00 for the sender.
             TICMSUFDest& u = i.imposto.ICMSUFDest;
             u.vBCUFDest = M(900);
             u.vBCFCPUFDest = M(900);
             u.pICMSUFDest = M(1800);
             u.pICMSInter = M(1200);
             u.pICMSInterPart = M(10000);
             u.vICMSUFDest = M(54);
         },
         {"<ICMSUFDest><vBCUFDest>9.00</vBCUFDest><vBCFCPUFDest>9.00</vBCFCPUFDest><pFCPUFDest>0.0000</pFCPUFDest>"
          "<pICMSUFDest>18.0000</pICMSUFDest><pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart>"
          "<vFCPUFDest>0.00</vFCPUFDest><vICMSUFDest>0.54</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet>"
          "</ICMSUFDest>"},
         {},
         0},
        {"devolucao",
         55,
         4.0,
         [M](TDetCollectionItem& i) {
             // The returned IPI is not part of the taxes: its group must follow the closing tag of
             // imposto.
             i.pDevol = M(10000);
             i.vIPIDevol = M(90);
         },
         {"</imposto><impostoDevol><pDevol>100.00</pDevol><IPI><vIPIDevol>0.90</vIPIDevol></IPI></impostoDevol>"},
         {},
         0},
        {"glp_cem_por_cento_com_duas_casas",
         65,
         4.0,
         [M](TDetCollectionItem& i) {
             TComb& c = i.prod.comb;
             c.cProdANP = 210203001;
             c.descANP = "GLP";
             // A share of exactly 100 is written with two decimals, 100.00, while 55.5 has four,
             // 55.5000. The share that was not set still appears, as 0.0000.
             c.pGLP = M(10000);
             c.pGNn = M(5550);
             c.vPart = M(1000);
             c.UFCons = "SP";
         },
         {"<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>100.00</pGLP><pGNn>55.5000</pGNn>"
          "<pGNi>0.0000</pGNi><vPart>10.00</vPart><UFCons>SP</UFCons></comb>"},
         {},
         0},
        {"veiculo_sem_chassi_e_combustivel_sem_codigo",
         65,
         4.0,
         [](TDetCollectionItem& i) {
             // A colour without a chassis and a fuel description without a product code do not
             // open their groups. Both are skipped without an alert.
             i.prod.veicProd.cCor = "1";
             i.prod.comb.descANP = "GASOLINA";
         },
         {},
         {"<veicProd>", "<comb>"},
         0},
        {"dois_med_em_400",
         55,
         4.0,
         [M](TDetCollectionItem& i) {
             // One medicine more than layout 4.00 takes in an item. Both are still written, as the
             // second opening tag in the fragment shows, and the excess gives one alert.
             for (int k = 0; k < 2; ++k) {
                 TmedCollectionItem& m = i.prod.med.NovoItem();
                 m.cProdANVISA = "1234567890123";
                 m.vPMC = M(1000);
             }
         },
         {"<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>10.00</vPMC></med><med>"},
         {},
         1},
    };
}

// Vehicle, medicine, arms, fuel and RECOPI are one choice of the layout: two
// of them in one item give an alert (and a document the schema refuses);
// each in an item of its own, none.
TEST(NFeWGruposEspecificos, DoisNoMesmoItemDaoAlerta) {
    // This is a plain TEST without a fixture, so it sets the time zone mode itself.
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    auto med = [](TProd& p) {
        TmedCollectionItem& m = p.med.NovoItem();
        m.cProdANVISA = "1234567890123";
        m.vPMC = Money::FromInt(10);
    };
    auto arma = [](TProd& p) {
        TarmaCollectionItem& a = p.arma.NovoItem();
        a.tpArma = taUsoPermitido;
        a.nSerie = "S1";
        a.nCano = "C1";
        a.descr = "DESCRICAO";
    };
    auto comb = [](TProd& p) {
        p.comb.cProdANP = 210203001;
        p.comb.descANP = "GLP";
        p.comb.pGLP = Money::FromInt(100);
        p.comb.UFCons = "SP";
    };
    using Grupo = std::function<void(TProd&)>;
    // The groups to put together, and their names as the alert must list them.
    struct Caso {
        std::vector<Grupo> grupos;
        std::string juntos;
    };
    const Caso casos[] = {
        {{med, arma}, "med, arma"},
        {{arma, comb}, "arma, comb"},
        {{med, comb}, "med, comb"},
        {{med, arma, comb}, "med, arma, comb"},
    };
    for (const Caso& c : casos) {
        TNFe nfe = NFeBase();
        for (const Grupo& g : c.grupos) {
            g(nfe.det[0].prod);
        }
        const ResultadoEscrita r = Escreve(nfe);
        // Three groups together give one alert that names them all, not one alert per pair.
        ASSERT_EQ(r.alertas.size(), 1u) << c.juntos << "\n" << Juntar(r.alertas);
        EXPECT_EQ(r.alertas[0],
                  "TAG:<det nItem=\"1\"><prod> ID:I01/prod(Detalhamento específico do produto) - Grupos que se "
                  "excluem no mesmo item: " +
                      c.juntos + ".");
        // The alert does not hold back the XML: the groups are written, and the schema must then
        // refuse the document.
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(ErrosSchemaNFe(r.xml).empty()) << c.juntos;

        TNFe separados = NFeBase();
        for (std::size_t k = 0; k < c.grupos.size(); ++k) {
            // The first group uses the item that the base already has; the others get new items
            // numbered 2 and 3. This shows that the rule applies to an item and not to the
            // document.
            TProd& p = k == 0 ? separados.det[0].prod : NovoItem(separados, static_cast<int>(k) + 1).prod;
            c.grupos[k](p);
        }
        const ResultadoEscrita s = Escreve(separados);  // checked against the schema there
        EXPECT_TRUE(s.alertas.empty()) << c.juntos << "\n" << Juntar(s.alertas);
    }
}

class GruposDoItem : public ::testing::TestWithParam<CasoItem> {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_P(GruposDoItem, EscritosPelasSuasCondicoes) {
    const CasoItem& c = GetParam();
    TNFe nfe = c.modelo == 55 ? NFeBase() : NFCeBase();
    // The version must be set before writing, because it decides which groups and fields the
    // layout has.
    nfe.infNFe.Versao = c.versao;
    c.ajusta(nfe.det[0]);
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_EQ(r.alertas.size(), c.alertas) << Juntar(r.alertas);
    for (const std::string& t : c.contem) {
        EXPECT_NE(r.xml.find(t), std::string::npos) << "missing: " << t;
    }
    for (const std::string& t : c.naoContem) {
        EXPECT_EQ(r.xml.find(t), std::string::npos) << "unexpected: " << t;
    }
    // A case that expects an alert may be one that the schema refuses, so it is not validated.
    // Fragments are compared in either case.
    if (c.alertas == 0 && c.versao == 4.0) {
        std::vector<std::string> erros = ErrosSchemaNFe(r.xml);
        EXPECT_TRUE(erros.empty()) << Juntar(erros);
    }
}

INSTANTIATE_TEST_SUITE_P(NFeW, GruposDoItem, ::testing::ValuesIn(CasosItem()),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace pdv::teste

namespace pdv::teste {
namespace {

// These tests write documents under layouts 3.00, 3.10 and 4.00, to show that the version set in
// the document selects the elements.
class NFeWVersoes : public ::testing::Test {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_F(NFeWVersoes, Layout310UmPagPorPagamentoSemTrocoNemResponsavel) {
    TNFe nfe = NFCeBase();
    nfe.infNFe.Versao = 3.10;
    // In 3.10 the payment indicator belongs to ide, between natOp and mod, where 0 stands for
    // payment in cash.
    nfe.ide.indPag = ipVista;
    // With two payments, 3.10 repeats the pag element itself, instead of having detPag entries
    // inside a single one.
    nfe.pag.NovoItem().vPag = Money::FromInt(2);
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_NE(r.xml.find("<infNFe versao=\"3.10\""), std::string::npos);
    EXPECT_NE(r.xml.find("<natOp>VENDA AO CONSUMIDOR</natOp><indPag>0</indPag><mod>65</mod>"), std::string::npos);
    EXPECT_NE(r.xml.find("<pag><tPag>01</tPag><vPag>10.00</vPag></pag><pag><tPag>01</tPag><vPag>2.00</vPag></pag>"),
              std::string::npos);
    // Elements that must not leak into a 3.10 document, even where the base document has data for
    // them.
    for (const char* ausente : {"<detPag>", "<vTroco>", "<infRespTec>", "<urlChave>", "<indIntermed>", "<vFCP>"}) {
        EXPECT_EQ(r.xml.find(ausente), std::string::npos) << ausente;
    }
    EXPECT_NE(r.xml.find("<vICMSDeson>0.00</vICMSDeson>"), std::string::npos);
}

TEST_F(NFeWVersoes, ExportacaoPelosCamposDaVersao) {
    TNFe nfe = NFeBase();
    // The document keeps the fields of both generations side by side, and the version decides
    // which pair is looked at. In 4.00 these two do not open the group.
    nfe.exporta.UFEmbarq = "SP";
    nfe.exporta.xLocEmbarq = "PORTO DE SANTOS";
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_EQ(r.xml.find("<exporta>"), std::string::npos);  // the pre-3.10 fields only
    nfe.exporta.UFSaidaPais = "SP";
    nfe.exporta.xLocExporta = "PORTO DE SANTOS";
    nfe.exporta.xLocDespacho = "RECINTO ALFANDEGADO";
    r = Escreve(nfe);
    EXPECT_NE(r.xml.find("<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>PORTO DE SANTOS</xLocExporta>"
                         "<xLocDespacho>RECINTO ALFANDEGADO</xLocDespacho></exporta>"),
              std::string::npos);
    EXPECT_TRUE(ErrosSchemaNFe(r.xml).empty());
    // The same document, with the newer fields still filled, now gives the old pair and nothing
    // else in the group.
    nfe.infNFe.Versao = 3.0;
    // An unknown state is reported but still written as given.
    nfe.exporta.UFEmbarq = "XX";
    r = Escreve(nfe);
    EXPECT_NE(r.xml.find("<exporta><UFEmbarq>XX</UFEmbarq><xLocEmbarq>PORTO DE SANTOS</xLocEmbarq></exporta>"),
              std::string::npos);
    ASSERT_EQ(r.alertas.size(), 1u) << Juntar(r.alertas);
    EXPECT_EQ(r.alertas[0],
              "TAG:<exporta> ID:ZA02/UFEmbarq(Sigla da UF onde ocorrerá o embarque dos produtos) - Conteúdo inválido.");
}

TEST_F(NFeWVersoes, DocumentosReferenciadosNoFimDoIde) {
    TNFe nfe = NFeBase();
    TNFrefCollectionItem& a = nfe.ide.NFref.NovoItem();
    // The key of another document, worked out without writing it. The reference is read again
    // after two more items are added, so the collection must keep its items in place when it
    // grows.
    a.refNFe = ChaveDe(NFCeBase());
    TNFrefCollectionItem& b = nfe.ide.NFref.NovoItem();
    b.refNF.cUF = 35;
    b.refNF.AAMM = "2402";
    // Given with punctuation, it must be written as digits alone: 11444777000161.
    b.refNF.CNPJ = "11.444.777/0001-61";
    b.refNF.mod = 1;
    b.refNF.serie = 2;
    b.refNF.nNF = 345;
    TNFrefCollectionItem& c = nfe.ide.NFref.NovoItem();
    c.refECF.mod = ECFModRef2D;
    // Numbers are padded with zeros on writing: the ECF number to three digits, 001, the COO to
    // six, 004567, and the model 1 of the paper document to 01.
    c.refECF.nECF = "1";
    c.refECF.nCOO = "4567";
    ResultadoEscrita r = Escreve(nfe);
    EXPECT_TRUE(r.alertas.empty()) << Juntar(r.alertas);
    // The references must close the ide group, right after verProc, in the order they were added
    // and each in its own NFref.
    EXPECT_NE(
        r.xml.find(
            "<verProc>PDV 1.0</verProc><NFref><refNFe>" + a.refNFe +
            "</refNFe></NFref><NFref><refNF><cUF>35</cUF><AAMM>2402</AAMM><CNPJ>11444777000161</CNPJ>"
            "<mod>01</mod><serie>2</serie><nNF>345</nNF></refNF></NFref><NFref><refECF><mod>2D</mod><nECF>001</nECF>"
            "<nCOO>004567</nCOO></refECF></NFref></ide>"),
        std::string::npos);
    std::vector<std::string> erros = ErrosSchemaNFe(r.xml);
    EXPECT_TRUE(erros.empty()) << Juntar(erros);
}

}  // namespace
}  // namespace pdv::teste
