// The closing sections of the NF-e INI text: totals, transport, billing,
// payments and change, additional information, export, purchase, cane and
// the technical responsible.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeiniteste.h"
#include "nfeteste.h"
#include "platform/timezone.h"

namespace pdv::teste {
namespace {

// Shortens the expected amounts. The raw value counts ten-thousandths, so 150,00 is M(1500000) and
// 2.5 is M(25000).
Money M(std::int64_t raw) { return Money::FromRaw(raw); }

// Base of the tests that write a text; those that only read use plain TEST. The two groups need
// different suite names because GoogleTest does not allow TEST and TEST_F in one suite.
class FechamentoINI : public ::testing::Test {
protected:
    // As a member it is built before each test body and lives until that body ends, so it covers
    // the GeraINI calls in it.
    ModoFusoPCN fuso;
};

TEST(FechamentoLeitura, TotaisPorAliasEPorChavePresente) {
    EXPECT_EQ(LeINI("[Total]\nValorNota=150,00").total.ICMSTot.vNF, M(1500000));
    // The empty vNF is present, so it hides ValorNota and the total is zero.
    EXPECT_EQ(LeINI("[Total]\nvNF=\nValorNota=150,00").total.ICMSTot.vNF, M(0));
    // The alias is matched as spelled here, with CONFINS. ValorCOFINSISS in the next case is not
    // recognised and leaves zero, so changing the spelling changes which texts are read.
    EXPECT_EQ(LeINI("[ISSQNtot]\nValorCONFINSISS=2.5").total.ISSQNtot.vCOFINS, M(25000));
    EXPECT_EQ(LeINI("[ISSQNtot]\nValorCOFINSISS=2.5").total.ISSQNtot.vCOFINS, M(0));
    EXPECT_EQ(LeINI("[ISSQNtot]\ndCompet=05/03/2024").total.ISSQNtot.dCompet, *DateTime::Encode(2024, 3, 5));
    EXPECT_THROW(LeINI("[ISSQNtot]\ndCompet=2024-03-05"), EVIRiDFeException);
    EXPECT_EQ(LeINI("[transp]\nFretePorConta=9\nNomeRazao=T").transp.transporta.xNome, "T");
}

TEST(FechamentoLeitura, VolumesELacres) {
    // A seal's number is the volume's three digits followed by its own three. Lacre001002 is
    // missing, so reading stops there and L3 is not taken.
    TNFe nfe = LeINI("[Volume001]\npesoB=12,5\n[Lacre001001]\nnLacre=L1\n[Lacre001003]\nnLacre=L3");
    ASSERT_EQ(nfe.transp.vol.Count(), 1);
    EXPECT_EQ(nfe.transp.vol[0].pesoB, M(125000));
    EXPECT_EQ(nfe.transp.vol[0].qVol, 0);
    ASSERT_EQ(nfe.transp.vol[0].lacres.Count(), 1);
    EXPECT_EQ(nfe.transp.vol[0].lacres[0].nLacre, "L1");
    // A volume whose only key is empty is not added, and a seal numbered for it does not bring it
    // back.
    EXPECT_EQ(LeINI("[Volume001]\nesp=\n[Lacre001001]\nnLacre=L1").transp.vol.Count(), 0);
    // vol001 only when Volume001 is missing or holds no key; lacres before Lacre.
    EXPECT_EQ(LeINI("[Volume001]\n[vol001]\nEspecie=CX").transp.vol[0].esp, "CX");
    EXPECT_EQ(LeINI("[Volume001]\nesp=A\n[vol001]\nesp=B").transp.vol[0].esp, "A");
    // The choice between lacres and Lacre is made for each number: 001001 exists under both names
    // and gives S, while 001002 exists only as Lacre and gives L2.
    TNFe selos = LeINI(
        "[Volume001]\nqVol=1\n[Lacre001001]\nnLacre=L\n[lacres001001]\nnLacre=S\n[Lacre001002]\n"
        "nLacre=L2");
    ASSERT_EQ(selos.transp.vol[0].lacres.Count(), 2);
    EXPECT_EQ(selos.transp.vol[0].lacres[0].nLacre, "S");
    // Seals must start at 001; with only 002 present none is read.
    EXPECT_EQ(LeINI("[Volume001]\nqVol=1\n[Lacre001002]\nnLacre=L2").transp.vol[0].lacres.Count(), 0);
}

TEST(FechamentoLeitura, PagamentosETroco) {
    // The empty tPag of pag003 ends the list at two payments. Change belongs to the list and not
    // to an item, so the 5.00 of the second section ends up in pag.vTroco.
    TNFe nfe = LeINI("[pag001]\ntPag=01\nvPag=10\nvTroco=0\n[pag002]\ntPag=03\nvPag=5\nvTroco=5.00\n[pag003]\ntPag=");
    ASSERT_EQ(nfe.pag.Count(), 2);
    EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
    EXPECT_EQ(nfe.pag[1].tPag, fpCartaoCredito);
    EXPECT_EQ(nfe.pag.vTroco, M(50000));
    EXPECT_EQ(nfe.pag[0].tBand, static_cast<TpcnBandeiraCartao>(kNaoInformado));
    EXPECT_EQ(nfe.pag[0].tpIntegra, tiNaoInformado);
    // An amount does not make a payment by itself: without tPag the section is dropped even though
    // vPag is filled.
    EXPECT_EQ(LeINI("[pag001]\ntPag=\nvPag=10").pag.Count(), 0);
    // Negative change is ignored: -3 has no effect on the 2 of the next section, where a sum would
    // give -1.
    EXPECT_EQ(LeINI("[pag001]\ntPag=01\nvTroco=-3\n[pag002]\ntPag=01\nvTroco=2").pag.vTroco, M(20000));
    EXPECT_THROW(LeINI("[pag001]\ntPag=01\ndPag=1/2/3/4"), EVIRiDFeException);
}

TEST(FechamentoLeitura, ExportaCompraECana) {
    // UFembarq present but empty makes the reader pass over the whole section, losing UFSaidaPais.
    // With the key absent, as in the next case, the section is read.
    EXPECT_TRUE(LeINI("[exporta]\nUFembarq=\nUFSaidaPais=SP").exporta.UFSaidaPais.empty());
    EXPECT_EQ(LeINI("[exporta]\nUFSaidaPais=SP\nxLocExporta=PORTO").exporta.xLocExporta, "PORTO");
    EXPECT_EQ(LeINI("[compra]\nxPed=P1").compra.xPed, "P1");
    EXPECT_TRUE(LeINI("[compra]\nxNEmp=\nxPed=\nxCont=").compra.xNEmp.empty());
    // The quantity uses a grouping dot and a decimal comma, giving 1234.567. An empty dia ends the
    // daily list, so day 3 is not reached and one item remains.
    TNFe cana = LeINI(
        "[cana]\nsafra=2024\nqTotMes=1.234,567\n[forDia001]\ndia=1\nqtde=2,5\n[forDia002]\ndia=\n"
        "[forDia003]\ndia=3\n[deduc001]\nxDed=FRETE\nvDed=1");
    EXPECT_EQ(cana.cana.safra, "2024");
    EXPECT_DOUBLE_EQ(cana.cana.qTotMes, 1234.567);
    ASSERT_EQ(cana.cana.forDia.Count(), 1);
    EXPECT_EQ(cana.cana.forDia[0].qtde, M(25000));
    EXPECT_EQ(cana.cana.deduc.Count(), 1);
    TNFe falha;
    // A dia that is filled but not a whole number throws, while an empty one just ends the list.
    // The daily sections are read even without a [cana] section.
    EXPECT_THROW(LerININFe(falha, "[forDia001]\ndia=1a", ConfINI()), EVIRiDFeException);
}

TEST(FechamentoLeitura, ResponsavelTecnicoEObservacoes) {
    TNFe nfe;
    nfe.infRespTec.CNPJ = "ANTES";
    // A section holding only a comment counts as absent, so the value set beforehand survives.
    LerININFe(nfe, "[infRespTec]\n; sem chaves\n[Total]\nvNF=1", ConfINI());
    EXPECT_EQ(nfe.infRespTec.CNPJ, "ANTES");
    EXPECT_EQ(LeINI("[infRespTec]\nxContato=X").infRespTec.CNPJ, "");
    // The unnumbered infAdic gives the complementary text, while the numbered InfAdic001 is a
    // taxpayer note in obsCont, with Campo and Texto as aliases.
    TNFe obs = LeINI(
        "[infAdic]\nComplemento=C\n[InfAdic001]\nCampo=A\nTexto=1\n[obsFisco001]\nxCampo=F\n"
        "[procRef001]\nnProc=9\nindProc=1");
    EXPECT_EQ(obs.infAdic.infCpl, "C");
    ASSERT_EQ(obs.infAdic.obsCont.Count(), 1);
    EXPECT_EQ(obs.infAdic.obsCont[0].xTexto, "1");
    EXPECT_EQ(obs.infAdic.obsFisco.Count(), 1);
    EXPECT_EQ(obs.infAdic.procRef[0].indProc, ipJusticaFederal);
    // When both names carry the same number, obsCont wins over InfAdic.
    EXPECT_EQ(LeINI("[obsCont001]\nxCampo=PRIMEIRO\n[InfAdic001]\nxCampo=SEGUNDO").infAdic.obsCont[0].xCampo,
              "PRIMEIRO");
}

TEST_F(FechamentoINI, TrocoNaUltimaSecaoDePagamento) {
    TNFe nfe = NFCeBase();
    nfe.pag.NovoItem().tPag = fpCartaoDebito;
    nfe.pag.vTroco = Money::FromInt(5);
    std::string texto = GeraINI(nfe);
    const std::size_t pag2 = texto.find("[pag002]");
    ASSERT_NE(pag2, std::string::npos);
    // Equal positions mean that the first vTroco in the text is also the one closing the last
    // payment section, so no earlier payment carries it.
    EXPECT_EQ(texto.find("vTroco"), texto.find("vTroco=5\n[infIntermed]"));
    EXPECT_GT(texto.find("vTroco"), pag2);
    // With no payment left there is no section to carry the change, and the text has no vTroco at
    // all.
    nfe.pag.Clear();
    EXPECT_EQ(GeraINI(nfe).find("vTroco"), std::string::npos);
}

TEST_F(FechamentoINI, SecoesSempreEscritas) {
    TNFe nfe = NFCeBase();
    // Emptied to show that the section is written even with nothing in it.
    nfe.infRespTec = TinfRespTec{};
    const std::string texto = GeraINI(nfe);
    // Neighbouring literals join into one entry, so the commas decide where each expected text
    // ends. An unset receipt date goes out as 30/12/1899, not as an empty value.
    for (const char* secao : {"[Total]", "[ISSQNtot]", "[retTrib]", "[Transportador]", "[Fatura]", "[infIntermed]",
                              "[DadosAdicionais]", "[cana]", "[infRespTec]\nCNPJ=\nxContato=\nemail=\nfone=\n[procNFe]",
                              "[procNFe]\ntpAmb=1\nverAplic=\nchNFe=\ndhRecbto=30/12/1899\nnProt=\ndigVal=\ncStat=0\n"
                              "xMotivo=\n"}) {
        EXPECT_NE(texto.find(secao), std::string::npos) << secao;
    }
    // These sections appear only when they have content. The names left open match any number.
    for (const char* secao : {"[Exporta]", "[Compra]", "[Volume", "[Duplicata", "[Reboque", "[InfAdic", "[ObsFisco"}) {
        EXPECT_EQ(texto.find(secao), std::string::npos) << secao;
    }
}

// A purchase without a commitment note used to lose its order and contract.
TEST_F(FechamentoINI, CompraSemNotaDeEmpenhoTambemEEscrita) {
    TNFe nfe = NFCeBase();
    nfe.compra.xPed = "PEDIDO 7";
    nfe.compra.xCont = "CONTRATO 9";
    const std::string texto = GeraINI(nfe);
    // The empty xNEmp is written as well. Unlike an empty UFembarq it does not make the reader
    // pass over the section, so the order and contract come back.
    EXPECT_NE(texto.find("[Compra]\nxNEmp=\nxPed=PEDIDO 7\nxCont=CONTRATO 9\n"), std::string::npos);
    TNFe lido = LeINI(texto);
    EXPECT_EQ(lido.compra.xPed, "PEDIDO 7");
    EXPECT_EQ(lido.compra.xCont, "CONTRATO 9");
}

// Only the exit state of the later layouts: the empty UFembarq is left out,
// so that the reader takes the section.
TEST_F(FechamentoINI, ExportacaoSoComEstadoDeSaida) {
    TNFe nfe = NFCeBase();
    nfe.exporta.UFSaidaPais = "SP";
    nfe.exporta.xLocExporta = "PORTO DE SANTOS";
    const std::string texto = GeraINI(nfe);
    EXPECT_NE(texto.find("[Exporta]\nxLocEmbarq=\nUFSaidaPais=SP\nxLocExporta=PORTO DE SANTOS\nxLocDespacho=\n"),
              std::string::npos);
    EXPECT_EQ(LeINI(texto).exporta.xLocExporta, "PORTO DE SANTOS");
    // Once filled, UFembarq is written again, as the first key of the section.
    nfe.exporta.UFEmbarq = "RJ";
    EXPECT_NE(GeraINI(nfe).find("[Exporta]\nUFembarq=RJ\nxLocEmbarq=\n"), std::string::npos);
}

TEST_F(FechamentoINI, VolumesComLacresEDuplicatas) {
    TNFe nfe = NFeBase();
    // Must stay a reference: a copy would take the values below without changing the note that is
    // written.
    TVolCollectionItem& vol = nfe.transp.vol.NovoItem();
    vol.qVol = 2;
    vol.marca = "M";
    vol.lacres.NovoItem().nLacre = "A";
    vol.lacres.NovoItem().nLacre = "B";
    TDupCollectionItem& dup = nfe.cobr.dup.NovoItem();
    dup.nDup = "001";
    dup.dVenc = *DateTime::Encode(2024, 4, 5);
    dup.vDup = Money::FromInt(9);
    const std::string texto = GeraINI(nfe);
    // Each volume is followed directly by its seals, numbered from 001 within it. Empty text is
    // written as nothing, while zero weights are written as 0.
    EXPECT_NE(texto.find("[Volume001]\nqVol=2\nesp=\nmarca=M\nnVol=\npesoL=0\npesoB=0\n[Lacre001001]\nnLacre=A\n"
                         "[Lacre001002]\nnLacre=B\n"),
              std::string::npos);
    EXPECT_NE(texto.find("[Duplicata001]\nnDup=001\ndVenc=05/04/2024\nvDup=9\n"), std::string::npos);
    TNFe lido = LeINI(texto);
    EXPECT_EQ(lido.transp.vol[0].lacres.Count(), 2);
    // The date goes out day first, 05/04/2024, and must return as 5 April, not 4 May.
    EXPECT_EQ(lido.cobr.dup[0].dVenc, dup.dVenc);
}

}  // namespace
}  // namespace pdv::teste
