// The item sections of the NF-e INI text: the product and its nested groups,
// numbered with their own widths, and the item's taxes.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeiniteste.h"
#include "nfeteste.h"
#include "platform/timezone.h"

namespace pdv::teste {
namespace {

// Checks the item part of the INI text in both directions. The ItensLeitura and TributosLeitura
// tests feed small hand-written texts to LeINI, or to LerININFe where the document must be
// inspected after a failure, and look at the fields of det. The ItensINI tests fill items of
// NFCeBase, write them with GeraINI and compare pieces of the text, some of them reading it back.
// Expected amounts are mostly given as raw values with four decimals, so 25000 stands for 2.5.
Money M(std::int64_t raw) { return Money::FromRaw(raw); }

class ItensINI : public ::testing::Test {
protected:
    ModoFusoPCN fuso;
};

TEST(ItensLeitura, ItensPeloNomeDaSecaoAteOMarcadorDeFim) {
    EXPECT_EQ(LeINI("[Identificacao]\nnNF=1").det.Count(), 0);
    // Numbering must be without gaps: Produto002 is missing, so Produto003 is never reached.
    EXPECT_EQ(LeINI("[Produto001]\ncProd=A\n[Produto003]\ncProd=C").det.Count(), 1);
    // [Produto] and [det] name the same section and may be mixed. An empty Codigo does not end the
    // list, FIM does. The nItem=7 in the text is ignored, since the item's number is its position,
    // here 2.
    TNFe vazio = LeINI("[Produto001]\nCodigo=\nxProd=SEM CODIGO\n[det002]\ncProd=B\nnItem=7\n[Produto003]\nCodigo=FIM");
    ASSERT_EQ(vazio.det.Count(), 2);
    EXPECT_EQ(vazio.det[0].prod.cProd, "");
    EXPECT_EQ(vazio.det[0].prod.xProd, "SEM CODIGO");
    EXPECT_EQ(vazio.det[1].prod.cProd, "B");
    EXPECT_EQ(vazio.det[1].prod.nItem, 2);
    // "Codigo" leads the end test, "cProd" the field.
    TNFe ambos = LeINI("[Produto001]\ncProd=P\nCodigo=Q");
    EXPECT_EQ(ambos.det[0].prod.cProd, "P");
}

TEST(ItensLeitura, UnidadeQuantidadeEValorTributaveisPadrao) {
    // An empty qTrib takes the commercial quantity 2,5 and an unreadable vUnTrib the commercial
    // price 3,1. The unit differs: uTrib takes uCom only when its key is absent, and stays empty
    // when it is written empty, as the check further down shows.
    TNFe nfe = LeINI("[Produto001]\ncProd=1\nUnidade=KG\nQuantidade=2,5\nValorUnitario=3,1\nqTrib=\nvUnTrib=x");
    const TProd& p = nfe.det[0].prod;
    EXPECT_EQ(p.uCom, "KG");
    EXPECT_EQ(p.uTrib, "KG");
    EXPECT_EQ(p.qTrib, M(25000));
    EXPECT_DOUBLE_EQ(p.vUnTrib, 3.1);
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1\nuCom=UN\nuTrib=").det[0].prod.uTrib, "");
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1\nqCom=2\nqTrib=3").det[0].prod.qTrib, M(30000));
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1\nindTot=0").det[0].prod.indTot, itNaoSomaTotalNFe);
    // Without indTot the item counts in the document's total; only an explicit 0 takes it out.
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1").det[0].prod.indTot, itSomaTotalNFe);
}

TEST(ItensLeitura, GTINSoQuandoInformado) {
    TNFe nfe;
    LerININFe(nfe, "[Produto001]\ncProd=1\ncEAN=\nEAN=\ncEANTrib=", ConfINI());
    EXPECT_EQ(nfe.det[0].prod.cEAN, "");
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1\nEAN=7891000100103").det[0].prod.cEAN, "7891000100103");
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1\ncEANTrib=SEM GTIN").det[0].prod.cEANTrib, "SEM GTIN");
}

TEST(ItensLeitura, ListasAninhadasComSuasLarguras) {
    // The item number has three digits, but the nested number has its own width: one for gCred
    // (0011), two for origComb (00101), three for NVE and rastro (001001). A reader using a wrong
    // width would not find the section. NVE001003 is empty and ends its list, so NVE001004 is not
    // read and two remain.
    TNFe nfe = LeINI(
        "[Produto001]\ncProd=1\n"
        "[gCred0011]\ncCredPresumido=SP1\npCredPresumido=1,5\n[gCred0012]\ncCredPresumido=SP2\n"
        "[NVE001001]\nNVE=AA0001\n[NVE001002]\nNVE=AA0002\n[NVE001003]\nNVE=\n[NVE001004]\nNVE=AA0004\n"
        "[rastro001001]\nnLote=L1\ndFab=01/01/2024\n"
        "[Combustivel001]\ncProdANP=210203001\n[origComb00101]\ncUFOrig=35\n[origComb00102]\ncUFOrig=33\npOrig=40\n");
    const TProd& p = nfe.det[0].prod;
    ASSERT_EQ(p.gCred.Count(), 2);
    EXPECT_EQ(p.gCred[1].cCredPresumido, "SP2");
    EXPECT_DOUBLE_EQ(p.gCred[0].pCredPresumido, 1.5);
    ASSERT_EQ(p.NVE.Count(), 2);
    EXPECT_EQ(p.NVE[1].NVE, "AA0002");
    ASSERT_EQ(p.rastro.Count(), 1);
    EXPECT_EQ(p.rastro[0].dFab, *DateTime::Encode(2024, 1, 1));
    EXPECT_EQ(p.comb.cProdANP, 210203001);
    ASSERT_EQ(p.comb.origComb.Count(), 2);
    EXPECT_EQ(p.comb.origComb[1].cUFOrig, 33);
    EXPECT_EQ(p.comb.origComb[1].pOrig, M(400000));
}

TEST(ItensLeitura, DeclaracoesDeImportacaoEAdicoes) {
    // NumeroDI wins over nDi when both are present, hence 222. Additions are accepted under LADI
    // or adi, numbered by item, declaration and addition, and the two names may alternate within
    // one list.
    TNFe nfe = LeINI(
        "[Produto001]\ncProd=1\n"
        "[DI001001]\nnDi=111\nNumeroDI=222\nDataRegistroDI=02/01/2024\nUFDesembaraco=SP\n"
        "[LADI001001001]\nNumeroAdicao=1\nCodigoFabricante=F\n[adi001001002]\nnAdicao=2\nnSeqAdi=9\n"
        "[DI001002]\nnDi=333\n");
    const TProd& p = nfe.det[0].prod;
    ASSERT_EQ(p.DI.Count(), 2);
    EXPECT_EQ(p.DI[0].nDI, "222");
    EXPECT_EQ(p.DI[0].dDI, *DateTime::Encode(2024, 1, 2));
    EXPECT_EQ(p.DI[0].UFDesemb, "SP");
    // Neither the transport route nor the first addition's nSeqAdi is in the text, so these two
    // checks show defaults.
    EXPECT_EQ(p.DI[0].tpViaTransp, tvMaritima);
    ASSERT_EQ(p.DI[0].adi.Count(), 2);
    EXPECT_EQ(p.DI[0].adi[0].nSeqAdic, 1);
    EXPECT_EQ(p.DI[0].adi[0].cFabricante, "F");
    EXPECT_EQ(p.DI[0].adi[1].nAdicao, 2);
    EXPECT_EQ(p.DI[0].adi[1].nSeqAdic, 9);
    // A number of addition that is no number fails the reading, keeping what was read.
    TNFe falha;
    // LerININFe fills the caller's document as it goes, so the exception at "1a" leaves the first
    // product and its declaration in place, while Produto002 is never reached. That is why this
    // case does not use LeINI, whose result would be lost.
    EXPECT_THROW(LerININFe(falha,
                           "[Produto001]\ncProd=1\n[DI001001]\nnDi=1\n[LADI001001001]\nnAdicao=1a\n"
                           "[Produto002]\ncProd=2",
                           ConfINI()),
                 EVIRiDFeException);
    ASSERT_EQ(falha.det.Count(), 1);
    EXPECT_EQ(falha.det[0].prod.DI.Count(), 1);
}

// Export details after a gap in the numbering used to be lost.
TEST(ItensLeitura, DetalhesDeExportacaoDepoisDeUmaLacuna) {
    // Unlike the product list, this one goes on past a missing number and past an entry marked
    // FIM: 001, 003 and 005 are read, and 002 and 004 are skipped. The second item may even start
    // at 002.
    TNFe nfe = LeINI(
        "[Produto001]\ncProd=1\n[detExport001001]\nnDraw=1\n[detExport001003]\nnRE=3\n"
        "[detExport001004]\nnRE=FIM\n[detExport001005]\nchNFe=5\nqExport=2\n[Produto002]\ncProd=2\n"
        "[detExport002002]\nnDraw=22\n");
    ASSERT_EQ(nfe.det[0].prod.detExport.Count(), 3);
    EXPECT_EQ(nfe.det[0].prod.detExport[0].nDraw, "1");
    EXPECT_EQ(nfe.det[0].prod.detExport[1].nRE, "3");
    EXPECT_EQ(nfe.det[0].prod.detExport[2].chNFe, "5");
    EXPECT_EQ(nfe.det[0].prod.detExport[2].qExport, M(20000));
    ASSERT_EQ(nfe.det[1].prod.detExport.Count(), 1);
    EXPECT_EQ(nfe.det[1].prod.detExport[0].nDraw, "22");
}

// The second entry has no nDraw and gets no section, but the third keeps its number 003 and is not
// renumbered. The reader has to step over that gap, and the original third entry comes back at
// index 1.
TEST_F(ItensINI, DetalheDeExportacaoSemDrawbackNaoEEscritoMasOsSeguintesVoltam) {
    TNFe nfe = NFCeBase();
    TdetExportCollection& lista = nfe.det[0].prod.detExport;
    lista.NovoItem().nDraw = "11111111111";
    lista.NovoItem().nRE = "222222222222";
    TdetExportCollectionItem& terceiro = lista.NovoItem();
    terceiro.nDraw = "33333333333";
    terceiro.nRE = "333333333333";
    const std::string texto = GeraINI(nfe);
    EXPECT_NE(texto.find("[detExport001001]\nnDraw=11111111111\nnRe=\nchNFe=\nqExport=0\n"), std::string::npos);
    EXPECT_EQ(texto.find("[detExport001002]"), std::string::npos);
    EXPECT_NE(texto.find("[detExport001003]\nnDraw=33333333333\nnRe=333333333333\n"), std::string::npos);
    const TNFe lido = LeINI(texto);
    ASSERT_EQ(lido.det[0].prod.detExport.Count(), 2);
    EXPECT_EQ(lido.det[0].prod.detExport[1].nRE, "333333333333");
}

TEST(ItensLeitura, DevolucaoVeiculoMedicamentoArma) {
    // The impostoDevol section replaces the values given in the product, so pDevol ends as 50 and
    // not 1. CM3 and CMKG are other names for cilin and CMT. The second medicine has an empty
    // cProdANVISA and is not added.
    TNFe nfe = LeINI(
        "[Produto001]\ncProd=1\npDevol=1\nvIPIDevol=2\n[impostoDevol001]\npDevol=50\nvIPIDevol=3\n"
        "[veicProd001]\nChassi=9BW\nCM3=1600\nCMKG=2000\nanoMod=2024\n"
        "[med001001]\ncProdANVISA=123\nvPMC=9,99\n[Medicamento001002]\ncProdANVISA=\n"
        "[Arma001001]\nnSerie=S1\ntpArma=1\n");
    const TDetCollectionItem& d = nfe.det[0];
    EXPECT_EQ(d.pDevol, M(500000));
    EXPECT_EQ(d.vIPIDevol, M(30000));
    EXPECT_EQ(d.prod.veicProd.chassi, "9BW");
    EXPECT_EQ(d.prod.veicProd.cilin, "1600");
    EXPECT_EQ(d.prod.veicProd.CMT, "2000");
    EXPECT_EQ(d.prod.veicProd.anoMod, 2024);
    EXPECT_EQ(d.prod.veicProd.tpOp, toOutros);
    EXPECT_EQ(d.prod.veicProd.condVeic, cvAcabado);
    ASSERT_EQ(d.prod.med.Count(), 1);
    EXPECT_EQ(d.prod.med[0].vPMC, M(99900));
    ASSERT_EQ(d.prod.arma.Count(), 1);
    EXPECT_EQ(d.prod.arma[0].tpArma, taUsoRestrito);
    // With an empty pDevol the whole impostoDevol section is passed over, its vIPIDevol included,
    // and the product's own pDevol of 1 stays.
    TNFe semDevol = LeINI("[Produto001]\ncProd=1\npDevol=1\n[impostoDevol001]\npDevol=\nvIPIDevol=3");
    EXPECT_EQ(semDevol.det[0].pDevol, M(10000));
}

TEST(ItensLeitura, CombustivelSemCodigoANPIgnoraSeusGrupos) {
    // Three ways of having no ANP code: no fuel section, an empty code, and a section without the
    // key. In each of them the fuel's subgroups are ignored although their sections are present
    // and filled.
    for (const char* combustivel : {"", "[Combustivel001]\ncProdANP=\n", "[comb001]\ndescANP=X\n"}) {
        TNFe nfe = LeINI(std::string("[Produto001]\ncProd=1\n") + combustivel +
                         "[origComb00101]\ncUFOrig=35\n[CIDE001]\nvCIDE=1\n[encerrante001]\nnBico=2\n"
                         "[ICMSInter001]\nvBCICMSSTDest=5\n[ICMSCons001]\nvBCICMSSTCons=6\n");
        const TComb& c = nfe.det[0].prod.comb;
        EXPECT_EQ(c.origComb.Count(), 0) << combustivel;
        EXPECT_EQ(c.CIDE.vCIDE, Money()) << combustivel;
        EXPECT_EQ(c.encerrante.nBico, 0) << combustivel;
        EXPECT_EQ(c.ICMSInter.vBCICMSSTDest, Money()) << combustivel;
    }
    TNFe nfe = LeINI(
        "[Produto001]\ncProd=1\n[comb001]\ncProdANP=320102001\n[CIDE001]\nqBCprod=10\n"
        "[ICMSInter001]\nvBCICMSSTDest=\nvICMSSTDest=1\n[ICMSCons001]\nvBCICMSSTCons=6\nUFCons=RJ\n");
    const TComb& c = nfe.det[0].prod.comb;
    EXPECT_EQ(c.cProdANP, 320102001);
    EXPECT_EQ(c.CIDE.qBCProd, M(100000));
    EXPECT_EQ(c.ICMSInter.vICMSSTDest, Money());
    EXPECT_EQ(c.ICMSCons.UFCons, "RJ");
}

TEST(ItensLeitura, ObservacoesDoItem) {
    TNFe nfe = LeINI("[Produto001]\ncProd=1\n[obsContItem001]\nxCampo=C\nxTexto=T\n");
    EXPECT_EQ(nfe.det[0].obsCont.xTexto, "T");
    EXPECT_EQ(nfe.det[0].obsFisco.xTexto, "");
}

TEST(TributosLeitura, ICMSPorCSTOuCSOSN) {
    // With CSOSN given, CST stays at its first value, cst00, so CST alone does not tell which of
    // the two the text carried.
    TNFe csosn = LeINI("[Produto001]\ncProd=1\n[ICMS001]\nCSOSN=102\nOrigem=2");
    EXPECT_EQ(csosn.det[0].imposto.ICMS.CSOSN, csosn102);
    EXPECT_EQ(csosn.det[0].imposto.ICMS.CST, cst00);
    EXPECT_EQ(csosn.det[0].imposto.ICMS.orig, oeEstrangeiraAdquiridaBrasil);
    EXPECT_EQ(csosn.det[0].imposto.ICMS.motDesICMS, mdiTaxi);
    EXPECT_EQ(csosn.det[0].imposto.ICMS.motRedAdRem, motTranspColetivo);
    // The section needs a code: with an empty CST and no CSOSN its vBC=9 is not read.
    TNFe vazio = LeINI("[Produto001]\ncProd=1\n[ICMS001]\nCST=\nvBC=9");
    EXPECT_EQ(vazio.det[0].imposto.ICMS.vBC, Money());
    TNFe valores = LeINI(
        "[Produto001]\ncProd=1\n[ICMS001]\nCST=60\nValorBase=9\nvBCSTRet=8\nmotDesICMS=\n"
        "Modalidade=3\nModalidadeST=4");
    const TICMS& i = valores.det[0].imposto.ICMS;
    EXPECT_EQ(i.CST, cst60);
    EXPECT_EQ(i.vBC, M(90000));
    EXPECT_EQ(i.vBCSTRet, M(80000));
    // An empty motDesICMS becomes kNaoInformado, whereas the absent key in the first text gave
    // mdiTaxi. Code that tests for a missing reason must allow for both.
    EXPECT_EQ(i.motDesICMS, static_cast<TpcnMotivoDesoneracaoICMS>(kNaoInformado));
    EXPECT_EQ(i.modBC, dbiValorOperacao);
    EXPECT_EQ(i.modBCST, dbisMargemValorAgregado);
}

TEST(TributosLeitura, IPIPISECOFINSComCSTConhecido) {
    // COFINS has the unknown CST XX, so its whole section is ignored: the CST stays cof01 and the
    // base zero. The same holds for IPI with 77 below, where not even cEnq is taken.
    TNFe nfe = LeINI(
        "[Produto001]\ncProd=1\n[IPI001]\nCST=50\nCodigoEnquadramento=999\nAliquota=10\n"
        "[PIS001]\nCST=07\nvBC=9\npPIS=1\nvPIS=2\n[COFINS001]\nCST=XX\nvBC=9\n");
    const TImposto& imp = nfe.det[0].imposto;
    EXPECT_EQ(imp.IPI.CST, ipi50);
    EXPECT_EQ(imp.IPI.cEnq, "999");
    EXPECT_EQ(imp.IPI.pIPI, M(100000));
    EXPECT_EQ(imp.PIS.CST, pis07);
    EXPECT_EQ(imp.PIS.vPIS, M(20000));
    EXPECT_EQ(imp.COFINS.CST, cof01);
    EXPECT_EQ(imp.COFINS.vBC, Money());
    TNFe ipi = LeINI("[Produto001]\ncProd=1\n[IPI001]\nCST=77\ncEnq=999");
    EXPECT_EQ(ipi.det[0].imposto.IPI.CST, ipi00);
    EXPECT_EQ(ipi.det[0].imposto.IPI.cEnq, "");
}

TEST(TributosLeitura, PISSTECOFINSSTPelasChavesJuntas) {
    // The section is read or skipped according to the quantity and base keys taken together. Both
    // present and empty skip it, yet ValorBase= alone, also empty, lets it be read. The
    // odd-looking row is part of the expected behaviour and must survive a change to that test.
    const struct {
        const char* secao;
        bool lida;
    } casos[] = {
        {"qBCProd=10", true}, {"vBC=\nqBCProd=", false}, {"ValorBase=", true}, {"Quantidade=\nValorBase=", false},
        {"outra=1", false},   {"vBC=5", true},
    };
    for (const auto& c : casos) {
        TNFe nfe = LeINI(std::string("[Produto001]\ncProd=1\n[PISST001]\n") + c.secao + "\nvPIS=7\n[COFINSST001]\n" +
                         c.secao + "\nvCOFINS=7");
        // Comparing the match with c.lida checks both directions at once: the 7 must arrive when
        // the section is read and must not when it is skipped.
        EXPECT_EQ(nfe.det[0].imposto.PISST.vPIS == M(70000), c.lida) << c.secao;
        EXPECT_EQ(nfe.det[0].imposto.COFINSST.vCOFINS == M(70000), c.lida) << c.secao;
    }
}

TEST(TributosLeitura, ISSQNComBasePositivaEMunicipioObrigatorio) {
    // ValorBase wins over vBC, so the base is 10 and not 20. The country is not in the text and
    // falls back to 1058.
    TNFe base = LeINI("[Produto001]\ncProd=1\n[ISSQN001]\nValorBase=10\nvBC=20\ncMunFG=3550308");
    EXPECT_EQ(base.det[0].imposto.ISSQN.vBC, M(100000));
    EXPECT_EQ(base.det[0].imposto.ISSQN.cPais, 1058);
    EXPECT_EQ(base.det[0].imposto.ISSQN.cMunFG, 3550308);
    // A base that is zero, negative, empty or absent skips the section, and cMunFG stays 0 even
    // though the text gives 1.
    for (const char* secao : {"vBC=0\ncMunFG=1", "vBC=-5\ncMunFG=1", "vBC=\ncMunFG=1", "cMunFG=1"}) {
        EXPECT_EQ(LeINI(std::string("[Produto001]\ncProd=1\n[ISSQN001]\n") + secao).det[0].imposto.ISSQN.cMunFG, 0)
            << secao;
    }
    TNFe falha;
    // Only a section with a positive base demands the municipality. Its absence then throws, and
    // the product fields read before it, such as xProd, remain in the caller's document.
    EXPECT_THROW(LerININFe(falha, "[Produto001]\ncProd=1\nxProd=LIDO\n[ISSQN001]\nvBC=10\n", ConfINI()),
                 EVIRiDFeException);
    ASSERT_EQ(falha.det.Count(), 1);
    EXPECT_EQ(falha.det[0].prod.xProd, "LIDO");
    EXPECT_EQ(LeINI("[Produto001]\ncProd=1\n[ISSQN001]\nvBC=10\nMunicipioFatoGerador=5").det[0].imposto.ISSQN.cMunFG,
              5);
}

TEST_F(ItensINI, EscritaDasSecoesDoItem) {
    TNFe nfe = NFCeBase();
    TDetCollectionItem& item = nfe.det[0];
    item.prod.NVE.NovoItem().NVE = "AA0001";
    // An entry with no NVE ends the written list: AA0003 is not written either, as the check that
    // Rastro comes right after NVE001001 shows.
    item.prod.NVE.NovoItem();
    item.prod.NVE.NovoItem().NVE = "AA0003";
    item.prod.rastro.NovoItem().nLote = "L1";
    item.prod.gCred.NovoItem().cCredPresumido = "SP1";
    item.prod.comb.cProdANP = 210203001;
    item.prod.comb.origComb.NovoItem().cUFOrig = 35;
    item.imposto.PIS.CST = pis07;
    item.imposto.COFINS.CST = cof03;
    item.obsFisco.xTexto = "OBS";
    const std::string texto = GeraINI(nfe);
    EXPECT_NE(texto.find("\nIndTot=1\n"), std::string::npos);
    EXPECT_NE(texto.find("[NVE001001]\nNVE=AA0001\n[Rastro001001]\nnLote=L1\n"), std::string::npos);
    EXPECT_EQ(texto.find("NVE001002"), std::string::npos);
    EXPECT_NE(texto.find("[Combustivel001]\ncProdANP=210203001\n"), std::string::npos);
    // Once the fuel has an ANP code, CIDE and encerrante are written even when empty, while
    // ICMSInter without a base is left out.
    EXPECT_NE(texto.find("[origComb00101]\nindImport=0\ncUFOrig=35\npOrig=0\n[CIDE001]"), std::string::npos);
    EXPECT_NE(texto.find("[encerrante001]\nnBico=0\n"), std::string::npos);
    EXPECT_EQ(texto.find("[ICMSInter001]"), std::string::npos);
    EXPECT_NE(texto.find("[gCred0011]\ncCredPresumido=SP1\n"), std::string::npos);
    // The credits belong to the product but are written after the fuel groups and just ahead of
    // the taxes, so their place in the text is fixed here.
    EXPECT_LT(texto.find("[ICMSComb001]"), texto.find("[gCred0011]"));
    EXPECT_LT(texto.find("[gCred0011]"), texto.find("[ICMS001]"));
    // The CST decides which keys follow: 07 is written alone, 03 with quantity, rate per unit and
    // value but without vBC or a percentage.
    EXPECT_NE(texto.find("[PIS001]\nCST=07\n[COFINS001]\nCST=03\nqBCProd=0\nvAliqProd=0\nvCOFINS=0.68\n"),
              std::string::npos);
    EXPECT_NE(texto.find("[obsFiscoItem001]\nxCampo=\nxTexto=OBS\n[Total]"), std::string::npos);
    EXPECT_EQ(texto.find("[obsContItem001]"), std::string::npos);
    // Counting line ends from [ICMS001] up to the next section gives its size. The keys are
    // written whatever the CST, so a key added to or taken from that table changes this number.
    const std::size_t icms = texto.find("[ICMS001]\n");
    const std::size_t ufDest = texto.find("[ICMSUFDEST001]\n");
    ASSERT_NE(icms, std::string::npos);
    ASSERT_NE(ufDest, std::string::npos);
    EXPECT_EQ(std::count(texto.begin() + static_cast<std::ptrdiff_t>(icms),
                         texto.begin() + static_cast<std::ptrdiff_t>(ufDest), '\n'),
              63);  // the section line and all 62 keys
}

// PIS and COFINS of the "other operations" CSTs (49 to 98) carry their
// values; they used to be written with the CST alone.
TEST_F(ItensINI, PISECOFINSDeOutrasOperacoesLevamOsValores) {
    TNFe nfe = NFCeBase();
    TImposto& imp = nfe.det[0].imposto;
    imp.PIS.CST = pis50;
    imp.COFINS.CST = cof70;
    imp.COFINS.qBCProd = Money::FromInt(2);
    // Raw 5000 is 0.50 per unit, so 2 units give the vCOFINS of 1. The base is cleared so that
    // only the quantity form is left, and the rate must survive the trip back.
    imp.COFINS.vAliqProd = Money::FromRaw(5000);
    imp.COFINS.vCOFINS = Money::FromInt(1);
    imp.COFINS.vBC = Money();
    const std::string texto = GeraINI(nfe);
    // The base values agree with each other: 1.65% of 9 is 0.1485, written as 0.15. The quantity
    // keys are written too, as zero.
    EXPECT_NE(texto.find("[PIS001]\nCST=50\nvBC=9\npPIS=1.65\nqBCProd=0\nvAliqProd=0\nvPIS=0.15\n"), std::string::npos);
    const TNFe lido = LeINI(texto);
    EXPECT_EQ(lido.det[0].imposto.PIS.vBC, Money::FromInt(9));
    EXPECT_EQ(lido.det[0].imposto.COFINS.vAliqProd, Money::FromRaw(5000));
}

TEST_F(ItensINI, MedicamentosPelaVersao) {
    TNFe nfe = NFCeBase();
    TmedCollectionItem& m = nfe.det[0].prod.med.NovoItem();
    m.cProdANVISA = "1234567890123";
    m.nLote = "L";
    m.vPMC = Money::FromInt(5);
    EXPECT_NE(GeraINI(nfe).find("[Medicamento001001]\ncProdANVISA=1234567890123\nxMotivoIsencao=\nvPMC=5\n"),
              std::string::npos);
    // The version alone changes the layout: the same medicine is now written with lot and dates
    // and without cProdANVISA. Reading that text gives no medicine, so this form goes one way
    // only.
    nfe.infNFe.Versao = 3.1;
    const std::string antigo = GeraINI(nfe);
    EXPECT_NE(antigo.find("[Medicamento001001]\nnLote=L\nqLote=0\ndFab=30/12/1899\ndVal=30/12/1899\nvPMC=5\n"),
              std::string::npos);
    EXPECT_EQ(LeINI(antigo).det[0].prod.med.Count(), 0);
}

TEST_F(ItensINI, DIComViaEIntermedio) {
    TNFe nfe = NFCeBase();
    TDICollectionItem& di = nfe.det[0].prod.DI.NovoItem();
    di.nDI = "123";
    // For the road route the vAFRMM of 3 is not written, and for import on own account neither is
    // CNPJCPF: in the expected text tpIntermedio follows tpViaTransp directly, and the addition
    // follows cleanly after that.
    di.tpViaTransp = tvRodoviaria;
    di.vAFRMM = Money::FromInt(3);
    di.tpIntermedio = tiContaPropria;
    di.CNPJCPF = "NAO ESCRITO";
    di.adi.NovoItem().nAdicao = 1;
    nfe.det[0].prod.DI.NovoItem();  // an empty number ends the written list
    const std::string texto = GeraINI(nfe);
    EXPECT_NE(texto.find("[DI001001]\nnDi=123\ndDi=30/12/1899\nxLocDesemb=\nUFDesemb=\ndDesemb=30/12/1899\n"
                         "cExportador=\ntpViaTransp=7\ntpIntermedio=1\n[LADI001001001]\nnAdicao=1\nnSeqAdi=0\n"),
              std::string::npos);
    EXPECT_EQ(texto.find("[DI001002]"), std::string::npos);
}

}  // namespace
}  // namespace pdv::teste
