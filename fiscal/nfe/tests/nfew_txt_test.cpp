// The TXT form of the layout, written beside the XML from the version's
// table of records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/nfe/layouttxt.h"
#include "fiscal/nfe/nfew.h"
#include "nfeteste.h"
#include "platform/strutils.h"
#include "platform/timezone.h"
#include "testsupport/zonadosistema.h"

namespace pdv::teste {
namespace {

// Splits a layout table at its line ends, which are LF CR, not CR LF: "a\n\rb\n\r" gives "a" and
// "b" and leaves de at 6, the table's size. Text after the last line end is not returned, but then
// the check on de fails. An empty table gives no lines.
std::vector<std::string> Linhas(const std::string& tabela) {
    std::vector<std::string> r;
    std::size_t de = 0;
    for (std::size_t p = tabela.find("\n\r"); p != std::string::npos; p = tabela.find("\n\r", de)) {
        r.push_back(tabela.substr(de, p - de));
        de = p + 2;
    }
    EXPECT_EQ(de, tabela.size()) << "every line ends with LF CR";
    return r;
}

// The version text is matched exactly, so "4.0" is not taken for "4.00". A version without a table
// gives empty text, not the nearest table.
TEST(TabelaTXT, TamanhosPorVersaoETextoDesconhecidoVazio) {
    EXPECT_EQ(Linhas(ObtemLayoutTXT("4.00")).size(), 130u);
    EXPECT_EQ(Linhas(ObtemLayoutTXT("3.10")).size(), 118u);
    EXPECT_EQ(Linhas(ObtemLayoutTXT("2.00")).size(), 105u);
    EXPECT_EQ(Linhas(ObtemLayoutTXT("1.10")).size(), 87u);
    EXPECT_EQ(ObtemLayoutTXT("4.0"), "");
    EXPECT_EQ(ObtemLayoutTXT("3.00"), "");
    EXPECT_EQ(ObtemLayoutTXT(""), "");
}

TEST(TabelaTXT, LinhasDaVersao400) {
    const std::string t = ObtemLayoutTXT("4.00");
    // The table is all upper case, so the lines below, written in the records' mixed case, go
    // through UpperCase before they are compared.
    EXPECT_EQ(t, UpperCase(t));
    const std::string f(1, '\xA8');
    const std::vector<std::string> linhas = Linhas(t);
    const std::vector<std::string> esperadas = {
        "<B01>     A|4.00|^id^",
        "<B01>     B|cUF" + f + "|cNF" + f + "|NatOp" + f + "|mod" + f + "|serie" + f + "|nNF" + f + "|dhEmi" + f +
            "|dhSaiEnt" + f + "|tpNF" + f + "|idDest" + f + "|cMunFG" + f + "|tpImp" + f + "|tpEmis" + f + "|CDV" + f +
            "|tpAmb" + f + "|finNFe" + f + "|indFinal" + f + "|indPres" + f + "|procEmi" + f + "|verProc" + f +
            "|dhCont" + f + "|xJust" + f,
        "<C01>   C02|CNPJ" + f,
        "<C01>  C02a|CPF" + f,
        "<H01>     H|NItem" + f + "|InfAdProd" + f,
        "<N01>     N|",
        "<N02>   N02|Orig" + f + "|CST" + f + "|ModBC" + f + "|VBC" + f + "|PICMS" + f + "|VICMS" + f + "|pFCP" + f +
            "|vFCP" + f,
        "<YA01a>YA01|indPag" + f + "|tPag" + f + "|xPag" + f + "|vPag" + f,
        "<I01>  I05c|CEST" + f + "|indEscala" + f + "|CNPJFab" + f,
        "<YA09> YA09|vTroco" + f,
        "<ZC>     ZB|Safra" + f + "|Ref" + f + "|QTotMes" + f + "|QTotAnt" + f + "|QTotGer" + f + "|VFor" + f +
            "|VTotDed" + f + "|VLiqFor" + f,
    };
    // Whole lines are compared, padding and field order included, but they may stand anywhere in
    // the table. Only the first and last lines are held to their place.
    for (const std::string& e : esperadas) {
        EXPECT_NE(std::find(linhas.begin(), linhas.end(), UpperCase(e)), linhas.end()) << e;
    }
    EXPECT_EQ(linhas.front(), "<B>NOTA FISCAL|1");
    EXPECT_EQ(linhas.back().substr(0, 11), "<ZD07> ZD07");
}

TEST(TabelaTXT, VersoesAnterioresDiferemComoOLayout) {
    const std::vector<std::string> v310 = Linhas(ObtemLayoutTXT("3.10"));
    const std::vector<std::string> v200 = Linhas(ObtemLayoutTXT("2.00"));
    const std::vector<std::string> v110 = Linhas(ObtemLayoutTXT("1.10"));
    // rfind from position 0 can match only at the start, so a line that merely contains the text
    // does not count.
    auto tem = [](const std::vector<std::string>& t, const std::string& inicio) {
        return std::any_of(t.begin(), t.end(), [&](const std::string& l) { return l.rfind(inicio, 0) == 0; });
    };
    EXPECT_TRUE(tem(v310, "<UA>     UA|"));
    EXPECT_TRUE(tem(v310, "<YA>     YA|"));
    EXPECT_FALSE(tem(v310, "<ZD01>"));
    EXPECT_TRUE(tem(v310, "<B01>     A|3.10|^ID^"));
    EXPECT_TRUE(tem(v200, "<B01>NOTA FISCAL|1"));
    EXPECT_TRUE(tem(v200, "<B12A>  B13|"));
    EXPECT_TRUE(tem(v200, "<L00>     L|"));
    EXPECT_TRUE(tem(v200, "<L117> L117|"));
    EXPECT_TRUE(tem(v200, "<X33>   X33|"));
    EXPECT_FALSE(tem(v200, "<E01>  E03A|"));
    EXPECT_TRUE(tem(v200, "<F01>   F02|"));
    EXPECT_FALSE(tem(v110, "<F01>   F02|"));
    EXPECT_FALSE(tem(v110, "<N10H>"));
    EXPECT_TRUE(tem(v110, "<B01>     A|1.10|^ID^"));
}

class EscritaTXT : public ::testing::Test {
protected:
    // The detection mode outlives a test, and the last test of this fixture switches it to
    // tzSistema. Setting it here keeps the expected -03:00 offsets independent of the machine and
    // of the order of the tests.
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }

    // Returns the TXT that GeraXmlNFe leaves in Gerador beside the XML. With escritor, the
    // document written is the one that writer was built on, not nfe, and the caller can look at
    // its Gerador afterwards; without it a local writer does the work.
    static std::string EscreveTXT(TNFe& nfe, TNFeW* escritor = nullptr) {
        AssinaturaFicticia assinatura;
        TNFeW proprio(nfe);
        TNFeW& w = escritor != nullptr ? *escritor : proprio;
        w.GeradorAssinatura = &assinatura;
        w.Opcoes.GerarTXTSimultaneamente = true;
        w.GeraXmlNFe();
        return w.Gerador.ArquivoFormatoTXT;
    }
};

// The NFC-e of nfeteste.h (golden/nfce.xml) in the 4.00 records, written by hand.
TEST_F(EscritaTXT, NFCeInteiraNoLayout400) {
    TNFe nfe = NFCeBase();
    // The values follow from one another: 2 x 4.50 = 9.00; 18% of it is 1.62; 1.65% is 0.1485,
    // shown as 0.15; 7.6% is 0.684, shown as 0.68; 10.00 paid leaves 1.00 change. An empty field
    // keeps its bar, as dhSaiEnt does after dhEmi in B, because a field is known only by its
    // position.
    const std::string esperado =
        "A|4.00|NFe" + ChaveDe(nfe) +
        "\n"
        "B|35|12345678|VENDA AO CONSUMIDOR|65|1|100|2024-03-05T14:07:09-03:00||1|1|3550308|4|1|6|1|1|1|1|0|PDV 1.0||\n"
        "C|MERCADO EXEMPLO LTDA|MERCADO EXEMPLO|111222333444||||3\n"
        "C02|11222333000181\n"
        "C05|RUA DAS FLORES|100||CENTRO|3550308|SAO PAULO|SP|01001000|1058|BRASIL|1133334444\n"
        "H|1|\n"
        "I|P1|7891000100103||REFRIGERANTE LATA 350ML|22021000|||5102|UN|2.0000|4.5000000000|9.00|7891000100103||UN|"
        "2.0000|4.5000000000|||||1|||\n"
        "M|\n"
        "N|\n"
        "N02|0|00|3|9.00|18.0000|1.62||\n"
        "Q\n"
        "Q02|01|9.00|1.6500|0.15\n"
        "S\n"
        "S02|01|9.00|7.6000|0.68\n"
        "W\n"
        "W02|9.00|1.62|0.00|0.00|0.00|0.00|0.00|0.00|||||||9.00|0.00|0.00|0.00|0.00|0.00|0.00|0.15|0.68|0.00|9.00|\n"
        "X|9\n"
        "YA|\n"
        "YA01||01||10.00\n"
        "YA09|1.00\n";
    EXPECT_EQ(EscreveTXT(nfe), esperado);
}

// What a sale carries besides the plain item: an ICMS90 item with CEST,
// the label of another payment and the change, each in its record.
TEST_F(EscritaTXT, ICMS90CESTDescricaoDoPagamentoETroco) {
    TNFe nfe = NFCeBase();
    TDetCollectionItem& det = nfe.det[0];
    det.prod.CEST = "0300700";
    TICMS& icms = det.imposto.ICMS;
    icms.CST = cst90;
    icms.modBC = dbiValorOperacao;
    icms.vBC = Money::FromInt(9);
    icms.pICMS = Money::FromInt(18);
    // Raw money counts ten-thousandths: 16200 is 1.62, which is 18% of 9.00.
    icms.vICMS = Money::FromRaw(16200);
    nfe.pag[0].vPag = Money::FromInt(5);
    TpagCollectionItem& outro = nfe.pag.NovoItem();
    outro.tPag = fpOutro;
    outro.xPag = "TICKET";
    outro.vPag = Money::FromInt(7);
    // Payments of 5.00 and 7.00 make 12.00 against a total of 9.00, hence 3.00. The change belongs
    // to the list, not to a payment.
    nfe.pag.vTroco = Money::FromInt(3);
    const std::string txt = EscreveTXT(nfe);
    EXPECT_NE(txt.find("\nI05c|0300700||\n"), std::string::npos) << txt;
    EXPECT_NE(txt.find("\nN10|0|90|3|9.00||18.0000|1.62|"), std::string::npos) << txt;
    EXPECT_NE(txt.find("\nYA01||01||5.00\n"), std::string::npos) << txt;
    EXPECT_NE(txt.find("\nYA01||99|TICKET|7.00\n"), std::string::npos) << txt;
    EXPECT_NE(txt.find("\nYA09|3.00\n"), std::string::npos) << txt;
}

// One field, emit.CNPJCPF, feeds both records: these 11 digits go to C02a, the base document's 14
// digits to C02. The bar in the second search keeps it from matching C02a.
TEST_F(EscritaTXT, EmitenteComCPFGeraC02aENaoC02) {
    TNFe nfe = NFCeBase();
    nfe.emit.CNPJCPF = "12345678909";
    const std::string txt = EscreveTXT(nfe);
    EXPECT_NE(txt.find("\nC02a|12345678909\n"), std::string::npos);
    EXPECT_EQ(txt.find("\nC02|"), std::string::npos);
}

TEST_F(EscritaTXT, CadaItemTemSeusRegistrosSemHerdarDoSeguinte) {
    TNFe nfe = NFCeBase();
    NovoItem(nfe, 2).infAdProd = "SO DO SEGUNDO";
    const std::string txt = EscreveTXT(nfe);
    EXPECT_NE(txt.find("\nH|1|\n"), std::string::npos);
    EXPECT_NE(txt.find("\nH|2|SO DO SEGUNDO\n"), std::string::npos);
    // The full NFC-e above has 20 records, nine of them for its item (H to S02). A second item
    // makes 29, and the empty text after the last line feed is the 30th part.
    EXPECT_EQ(Split(txt, '\n').size(), 30u);
}

TEST_F(EscritaTXT, ValorComBarraEntraComoEstaEDeslocaOsCampos) {
    TNFe nfe = NFCeBase();
    nfe.emit.xFant = "LOJA|CENTRO";
    // The bar is neither escaped nor dropped, so the name fills two places and 111222333444 moves
    // from the third field after C to the fourth.
    EXPECT_NE(EscreveTXT(nfe).find("\nC|MERCADO EXEMPLO LTDA|LOJA|CENTRO|111222333444||||3\n"), std::string::npos);
}

TEST_F(EscritaTXT, SimplesNacionalNomeDoRegistroComMinuscula) {
    TNFe nfe = NFCeBase();
    nfe.emit.CRT = crtSimplesNacional;
    nfe.det[0].imposto.ICMS.CSOSN = csosn102;
    EXPECT_NE(EscreveTXT(nfe).find("\nN10d|0|102\n"), std::string::npos);
}

TEST_F(EscritaTXT, SemAOpcaoNaoHaTXTNemRestoDaEscritaAnterior) {
    TNFe nfe = NFCeBase();
    TNFeW w(nfe);
    // There must be text here first, or the empty results below would prove nothing about
    // clearing.
    ASSERT_FALSE(EscreveTXT(nfe, &w).empty());
    w.Opcoes.GerarTXTSimultaneamente = false;
    w.GeraXmlNFe();
    EXPECT_EQ(w.Gerador.ArquivoFormatoTXT, "");
    EXPECT_TRUE(w.Gerador.LayoutArquivoTXT.empty());
    // The XML is the same with and without the TXT.
    const std::string xml = w.Gerador.ArquivoFormatoXML;
    EscreveTXT(nfe, &w);
    EXPECT_EQ(w.Gerador.ArquivoFormatoXML, xml);
}

// The 2.00 table has its heading line under <B01>, the tag that also brings the A and B records;
// the 4.00 table has it under <B>, and the 4.00 text above starts straight at A.
TEST_F(EscritaTXT, Versao200TrazOCabecalhoNotaFiscal) {
    TNFe nfe = NFeBase();
    nfe.infNFe.Versao = 2.0;
    const std::vector<std::string> linhas = Split(EscreveTXT(nfe), '\n');
    ASSERT_GE(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "NOTA FISCAL|1");
    EXPECT_EQ(linhas[1], "A|2.00|NFe" + ChaveDe(nfe));
    EXPECT_EQ(linhas[2].substr(0, 24), "B|35|12345678|VENDA DE M");
}

// A document read on a machine outside its zone (the offsets by the
// machine's) is written back with its own offsets of dhEmi and dhCont.
TEST_F(EscritaTXT, DocumentoLidoGuardaSeusFusos) {
    TNFe nfe = NFCeBase();
    nfe.ide.tpEmis = teOffLine;
    nfe.ide.dhCont = nfe.ide.dEmi;
    nfe.ide.xJust = "Falha de Internet";
    const std::string xml = Escreve(nfe).xml;
    ASSERT_NE(xml.find("<dhEmi>2024-03-05T14:07:09-03:00</dhEmi>"), std::string::npos) << xml;
    ASSERT_NE(xml.find("<dhCont>2024-03-05T14:07:09-03:00</dhCont>"), std::string::npos) << xml;

    testing::ZonaDoSistema toquio("Asia/Tokyo");
    // The machine's offset would now be +09:00, so a -03:00 in the text can come only from what
    // CarregarXML kept of the document.
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzSistema);
    TNFe lido;
    lido.CarregarXML(xml);
    const std::string txt = EscreveTXT(lido);
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    EXPECT_NE(txt.find("|2024-03-05T14:07:09-03:00||"), std::string::npos) << txt;
    // xJust is the record's last field: no separator after it.
    EXPECT_NE(txt.find("|2024-03-05T14:07:09-03:00|Falha de Internet\n"), std::string::npos) << txt;
    EXPECT_EQ(txt.find("+09:00"), std::string::npos) << txt;
}

}  // namespace
}  // namespace pdv::teste
