// Documents written, read back and written again give the same bytes, save
// for the differences the reader is known to make (each named below).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/nfe/nfer.h"
#include "nfeteste.h"
#include "nfeteste_aleatorio.h"
#include "nfeteste_documentos.h"
#include "platform/formatsettings.h"
#include "platform/timezone.h"
#include "testsupport/artifacts.h"
#include "testsupport/clockoverride.h"

namespace pdv::teste {
namespace {

// The first write, its re-reading and the second write.
struct IdaVolta {
    // The text that origem gives before anything has been read.
    std::string primeira;
    std::string segunda;
    // Kept beside the two texts so that a test can also check single fields as the reader left
    // them.
    TNFe lido;
};

// The second text is written from lido alone, so a field the reader drops or alters shows as a
// difference between the texts. A field the writer leaves out of the first text cannot show here,
// because both texts then lack it; the tests that care look for the group or field by name.
IdaVolta FazIdaVolta(TNFe& origem) {
    IdaVolta r;
    r.primeira = Escreve(origem).xml;
    r.lido.CarregarXML(r.primeira);
    r.segunda = Escreve(r.lido).xml;
    return r;
}

// Where two texts first differ, with some context, for failure messages.
std::string Diferenca(const std::string& a, const std::string& b) {
    // The scan stops at the end of the shorter text, so when one text is the beginning of the
    // other, i is the shorter length and the context shows where the longer one goes on.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    // With the difference at byte 200, de is 120 and each excerpt covers bytes 120 to 319: 80
    // before the difference and 120 from it on. Near the start de is 0 instead of wrapping below
    // zero. As de never passes i, which is within both texts, substr cannot throw.
    const std::size_t de = i > 80 ? i - 80 : 0;
    return "at byte " + std::to_string(i) + "\nfirst:  ..." + a.substr(de, 200) + "\nsecond: ..." + b.substr(de, 200);
}

// One test per CasoDocumento. The parameter carries a function that builds the document and the
// name the test gets, so a new kind of document needs only a new entry in the table.
class IdaVoltaTabela : public ::testing::TestWithParam<CasoDocumento> {
protected:
    // Emission times are written with an offset, so the time zone mode is set before each document
    // is written and does not depend on what another test chose.
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_P(IdaVoltaTabela, MesmosBytes) {
    TNFe nfe = GetParam().monta();
    IdaVolta r = FazIdaVolta(nfe);
    EXPECT_EQ(r.primeira, r.segunda) << Diferenca(r.primeira, r.segunda);
    // Equal texts alone would not show an item lost in the first write, so the items read are also
    // counted against the document built in memory.
    EXPECT_EQ(r.lido.det.Count(), nfe.det.Count());
}

// The case's nome becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Documentos, IdaVoltaTabela, ::testing::ValuesIn(CasosDocumentos()),
                         [](const auto& info) { return info.param.nome; });

// The random documents' addresses may lack cPais; the reader makes that
// Brazil (1058), so the second write carries the code the first left out.
// This is the one difference a document of the writer shows.
std::string ComPaisBrasil(std::string xml) {
    // Both kinds of address get the same treatment, one closing tag after the other. The text is a
    // copy, so the caller can still compare it with the one it passed in.
    for (const char* grupo : {"</enderDest>", "</enderEmit>"}) {
        for (std::size_t fim = xml.find(grupo); fim != std::string::npos; fim = xml.find(grupo, fim + 1)) {
            // A closing tag starts with a slash after the bracket, so the inner search can only
            // stop at the opening tag of this address. The outer one finds the bracket at that
            // very position, which makes ini the start of the group.
            const std::size_t ini = xml.rfind('<', xml.rfind("<ender", fim));
            const std::string endereco = xml.substr(ini, fim - ini);
            // An address that already has its code stays as it is, and the search goes on behind
            // its closing tag.
            if (endereco.find("<cPais>") != std::string::npos) {
                continue;
            }
            // The code must stand where the writer puts it: before xPais, without xPais before
            // fone, and without either at the end of the address. The comparisons with fim reject
            // an xPais or fone that belongs to a later part of the document.
            const std::size_t xPais = xml.find("<xPais>", ini);
            const std::size_t antes = xPais != std::string::npos && xPais < fim ? xPais : xml.find("<fone>", ini);
            xml.insert(antes != std::string::npos && antes < fim ? antes : fim, "<cPais>1058</cPais>");
            // The insertion moved the closing tag 19 bytes on. Looking for it again from ini puts
            // fim back on it, so that the loop's next search starts after this address and does
            // not meet it a second time.
            fim = xml.find(grupo, ini);
        }
    }
    return xml;
}

TEST(IdaVoltaAleatoria, MilDocumentosDaoOsMesmosBytes) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    // One generator with a fixed argument serves the whole loop, so document n depends on the
    // draws made for those before it. To get one document again, run the loop up to its number.
    Sorteio s(20240305);
    int falhas = 0;
    int semPais = 0;
    // Five failures end the loop, so that a fault common to many documents does not fill the log
    // with a thousand excerpts.
    for (int n = 0; n < 1000 && falhas < 5; ++n) {
        TNFe nfe = SorteiaDocumento(s);
        IdaVolta r = FazIdaVolta(nfe);
        // The second text is compared with the adjusted first one. Comparing with r.primeira
        // itself would fail for each document that has an address without a country code.
        const std::string esperado = ComPaisBrasil(r.primeira);
        semPais += esperado != r.primeira ? 1 : 0;
        if (esperado != r.segunda) {
            ++falhas;
            ADD_FAILURE() << "document " << n << "\n" << Diferenca(esperado, r.segunda);
            // The artifact holds the first text unadjusted, which is the one to feed to the reader
            // when looking into the failure.
            testing::WriteArtifact("ida_volta_" + std::to_string(n) + ".xml", r.primeira);
        }
    }
    // The generator does draw addresses without a country.
    EXPECT_GT(semPais, 0);
}

TEST(IdaVoltaDiferencas, EnderecoSemPaisVoltaComBrasil) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    TNFe nfe = NFeBase();
    // A code of 0 and an empty name make the writer leave the country out of the address, which
    // the first check below confirms.
    nfe.dest.enderDest.cPais = 0;
    nfe.dest.enderDest.xPais.clear();
    IdaVolta r = FazIdaVolta(nfe);
    // The search starts at the recipient's address, since the issuer's address comes earlier and
    // has a country code of its own.
    EXPECT_EQ(r.primeira.find("<cPais>", r.primeira.find("<enderDest>")), std::string::npos);
    EXPECT_EQ(r.lido.dest.enderDest.cPais, 1058);
    EXPECT_EQ(r.lido.dest.enderDest.xPais, "BRASIL");
    // The second write carries both parts, the code directly before the name.
    EXPECT_NE(r.segunda.find("<cPais>1058</cPais><xPais>BRASIL</xPais>", r.segunda.find("<enderDest>")),
              std::string::npos);
}

TEST(IdaVoltaDiferencas, DataHoraVoltaComOFusoDoDocumento) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    TNFe nfe = NFCeBase();
    std::string xml = Escreve(nfe).xml;
    // A document written elsewhere with another offset: the wall-clock time
    // and its offset stay, never the issuer's state's (that would move the
    // emission by two hours).
    const std::string original = "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi>";
    const std::string outro = "<dhEmi>2024-03-05T14:07:09-05:00</dhEmi>";
    // Needed before the replacement, because replace throws when it is given the position of a
    // text that was not found.
    ASSERT_NE(xml.find(original), std::string::npos);
    xml.replace(xml.find(original), original.size(), outro);
    TNFe lido;
    lido.CarregarXML(xml);
    // At the offset -03:00 the same instant would be 16:07:09. The reader keeps 14:07:09 and holds
    // the offset apart in dhEmiFuso, from which the next write repeats it.
    EXPECT_EQ(lido.ide.dEmi, *DateTime::Encode(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(lido.ide.dhEmiFuso, "-05:00");
    EXPECT_NE(Escreve(lido).xml.find(outro), std::string::npos);
}

TEST(IdaVoltaDiferencas, CodigoNumericoZeroFicaZeroNaChave) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    TNFe nfe = NFCeBase();
    std::string xml = Escreve(nfe).xml;
    // The same document with the code 00000000 in ide and in its key.
    const std::string chave = ChaveDe(nfe);
    // The first 35 digits of the key are followed by the eight of the numeric code, which makes
    // 43. The 44th, the check digit, is left off because it changes with the code, so the search
    // at the end compares only the beginning of the Id.
    std::string chaveZero = chave.substr(0, 35) + "00000000";
    TNFe comZero = NFCeBase();
    // In cNF, -2 is the value that the writer turns into eight zeros, and the reader turns eight
    // zeros back into -2. A plain 0 after reading would lose that meaning for the second write.
    comZero.ide.cNF = -2;
    const std::string xmlZero = Escreve(comZero).xml;
    ASSERT_NE(xmlZero.find("<cNF>00000000</cNF>"), std::string::npos);
    TNFe lido;
    lido.CarregarXML(xmlZero);
    EXPECT_EQ(lido.ide.cNF, -2);
    const std::string segunda = Escreve(lido).xml;
    EXPECT_EQ(segunda, xmlZero);
    EXPECT_NE(segunda.find("Id=\"NFe" + chaveZero), std::string::npos);
}

}  // namespace
}  // namespace pdv::teste

namespace pdv::teste {
namespace {

// The result of Parse is dereferenced at once, so texto must be a valid number with a decimal
// point, as in the literals below.
Money Valor(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

// An NF-e with the groups the checkout's documents never carry: references,
// import and export, traceability, vehicle, medicine, arms, fuel, IPI, II,
// the interstate share, returned goods, item notes, places, transport,
// billing, notes of the tax office, export, purchase and sugar cane. The
// fields the reader reads with another type (DI codes, CSOSN, indTot, ECF
// numbers, raw CNPJ and IE) come back as the same text.
TNFe NFeCompleta() {
    TNFe nfe = NFeBase();
    // Four references, each of a different kind: an access key, a paper invoice, a producer's
    // invoice and a fiscal printer coupon. Each fills only its own part of the item.
    TNFrefCollectionItem& r1 = nfe.ide.NFref.NovoItem();
    r1.refNFe = "35240311222333000181550010000000991123456780";
    TNFrefCollectionItem& r2 = nfe.ide.NFref.NovoItem();
    r2.refNF.cUF = 35;
    r2.refNF.AAMM = "2403";
    r2.refNF.CNPJ = "11222333000181";
    r2.refNF.mod = 1;
    r2.refNF.serie = 2;
    r2.refNF.nNF = 345;
    TNFrefCollectionItem& r3 = nfe.ide.NFref.NovoItem();
    r3.refNFP.cUF = 35;
    r3.refNFP.AAMM = "2402";
    r3.refNFP.CNPJCPF = "12345678909";
    r3.refNFP.IE = "123456789012";
    r3.refNFP.mod = "04";
    r3.refNFP.serie = 0;
    r3.refNFP.nNF = 77;
    TNFrefCollectionItem& r4 = nfe.ide.NFref.NovoItem();
    r4.refECF.mod = ECFModRef2D;
    r4.refECF.nECF = "001";
    r4.refECF.nCOO = "000123";

    nfe.retirada.CNPJCPF = "11444777000161";
    nfe.retirada.xLgr = "RUA DO DEPOSITO";
    nfe.retirada.nro = "5";
    nfe.retirada.xBairro = "CENTRO";
    nfe.retirada.cMun = 3550308;
    nfe.retirada.xMun = "SAO PAULO";
    nfe.retirada.UF = "SP";
    // Begins with an empty group, so that nothing the base document may have there mixes with the
    // fields set below.
    nfe.entrega = TEntrega{};
    nfe.entrega.CNPJCPF = "12345678909";
    // The ampersand here, and the angle brackets in infAdProd further down, make the text pass
    // through escaping on writing and decoding on reading.
    nfe.entrega.xNome = "JOSE & FILHOS";
    nfe.entrega.xLgr = "RUA DA ENTREGA";
    nfe.entrega.nro = "10";
    nfe.entrega.xBairro = "BAIRRO";
    nfe.entrega.cMun = 3304557;
    nfe.entrega.xMun = "RIO DE JANEIRO";
    nfe.entrega.UF = "RJ";
    nfe.autXML.NovoItem().CNPJCPF = "11222333000181";
    nfe.autXML.NovoItem().CNPJCPF = "12345678909";

    // These references are used again after items 2 and 3 are added, so the collection has to keep
    // its items in place as it grows.
    TDetCollectionItem& it = nfe.det[0];
    TProd& p = it.prod;
    p.NVE.NovoItem().NVE = "AA0001";
    p.NVE.NovoItem().NVE = "AB0002";
    TDICollectionItem& di = p.DI.NovoItem();
    di.nDI = "DI123";
    di.dDI = *DateTime::Encode(2024, 2, 1);
    di.xLocDesemb = "SANTOS";
    di.UFDesemb = "SP";
    di.dDesemb = *DateTime::Encode(2024, 2, 3);
    di.tpViaTransp = tvMaritima;
    di.vAFRMM = Valor("12.34");
    di.tpIntermedio = tiContaPropria;
    di.cExportador = "EXP1";
    TAdiCollectionItem& adi = di.adi.NovoItem();
    adi.nAdicao = 1;
    adi.nSeqAdic = 1;
    adi.cFabricante = "FAB";
    adi.vDescDI = Valor("1.00");
    TdetExportCollectionItem& ex = p.detExport.NovoItem();
    // The drawback and export numbers begin with 24, for 2024, and must agree with the year of the
    // clock that the test sets.
    ex.nDraw = "240000013";
    ex.nRE = "240000001001";
    ex.chNFe = "35240311222333000181550010000000991123456780";
    ex.qExport = Valor("2");
    TRastroCollectionItem& ra = p.rastro.NovoItem();
    ra.nLote = "L1";
    ra.qLote = Valor("2");
    ra.dFab = *DateTime::Encode(2024, 1, 2);
    ra.dVal = *DateTime::Encode(2025, 1, 2);
    p.comb.cProdANP = 210203001;
    p.comb.descANP = "GLP";
    // The three shares of the gas add up to 100: 60, 30 and 10.
    p.comb.pGLP = Valor("60");
    p.comb.pGNn = Valor("30");
    p.comb.pGNi = Valor("10");
    p.comb.vPart = Valor("5.00");
    p.comb.UFCons = "SP";
    p.comb.CIDE.qBCProd = Valor("1");
    p.comb.CIDE.vAliqProd = Valor("0.1");
    p.comb.CIDE.vCIDE = Valor("0.10");
    p.comb.encerrante.nBico = 1;
    p.comb.encerrante.nTanque = 2;
    p.comb.encerrante.vEncIni = Valor("100");
    p.comb.encerrante.vEncFin = Valor("102");
    TorigCombCollectionItem& oc = p.comb.origComb.NovoItem();
    oc.indImport = iiNacional;
    oc.cUFOrig = 35;
    oc.pOrig = Valor("100");
    p.xPed = "PED1";
    p.nItemPed = "1";
    // Medicine and arms exclude fuel and each other: each has an item of its own.
    TmedCollectionItem& md = NovoItem(nfe, 2).prod.med.NovoItem();
    md.cProdANVISA = "1234567890123";
    md.vPMC = Valor("10.00");
    TarmaCollectionItem& ar = NovoItem(nfe, 3).prod.arma.NovoItem();
    ar.tpArma = taUsoPermitido;
    ar.nSerie = "S1";
    ar.nCano = "C1";
    ar.descr = "DESCRICAO";

    TImposto& imp = it.imposto;
    imp.IPI.cEnq = "999";
    imp.IPI.CST = ipi50;
    // The amounts agree with each other: 10% of 9.00 is the IPI of 0.90, the interstate share is
    // 9.00 times 18% less 12%, which gives 0.54, and the returned IPI is 10% of 0.90, so 0.09.
    imp.IPI.vBC = Valor("9.00");
    imp.IPI.pIPI = Valor("10");
    imp.IPI.vIPI = Valor("0.90");
    imp.ICMSUFDest.vBCUFDest = Valor("9.00");
    imp.ICMSUFDest.pICMSUFDest = Valor("18");
    imp.ICMSUFDest.pICMSInter = Valor("12");
    imp.ICMSUFDest.pICMSInterPart = Valor("100");
    imp.ICMSUFDest.vICMSUFDest = Valor("0.54");
    it.pDevol = Valor("10");
    it.vIPIDevol = Valor("0.09");
    it.infAdProd = "NOTA <DO> ITEM";
    it.obsCont.xCampo = "CAMPO";
    it.obsCont.xTexto = "TEXTO";

    nfe.transp.modFrete = mfContaDestinatario;
    nfe.transp.transporta.CNPJCPF = "11444777000161";
    nfe.transp.transporta.xNome = "TRANSPORTES";
    nfe.transp.retTransp.vServ = Valor("10");
    nfe.transp.retTransp.vBCRet = Valor("10");
    nfe.transp.retTransp.pICMSRet = Valor("12");
    nfe.transp.retTransp.vICMSRet = Valor("1.20");
    nfe.transp.retTransp.CFOP = "5353";
    nfe.transp.retTransp.cMunFG = 3550308;
    nfe.transp.veicTransp.placa = "ABC1234";
    nfe.transp.veicTransp.UF = "SP";
    TreboqueCollectionItem& rb = nfe.transp.reboque.NovoItem();
    rb.placa = "XYZ9876";
    rb.UF = "SP";
    TVolCollectionItem& vol = nfe.transp.vol.NovoItem();
    vol.qVol = 2;
    vol.esp = "CAIXA";
    vol.pesoL = Valor("1.5");
    vol.lacres.NovoItem().nLacre = "L1";
    vol.lacres.NovoItem().nLacre = "L2";
    nfe.infIntermed.CNPJ = "11222333000181";
    nfe.infIntermed.idCadIntTran = "LOJA1";
    nfe.infAdic.infAdFisco = "FISCO";
    nfe.infAdic.infCpl = "COMPLEMENTAR & MAIS";
    TobsFiscoCollectionItem& of = nfe.infAdic.obsFisco.NovoItem();
    of.xCampo = "F";
    of.xTexto = "FT";
    TprocRefCollectionItem& pr = nfe.infAdic.procRef.NovoItem();
    pr.nProc = "PROC1";
    pr.indProc = ipSEFAZ;
    pr.tpAto = taTermoAcordo;
    nfe.exporta.UFSaidaPais = "SP";
    nfe.exporta.xLocExporta = "SANTOS";
    nfe.compra.xPed = "P1";
    nfe.cana.safra = "2023/2024";
    nfe.cana.ref = "03/2024";
    TForDiaCollectionItem& fd = nfe.cana.forDia.NovoItem();
    fd.dia = 5;
    fd.qtde = Valor("1.5");
    // The totals follow from the parts: 1.5 for the month and 2 from before make 3.5, and 10 less
    // a deduction of 1 leaves 9.
    nfe.cana.qTotMes = 1.5;
    nfe.cana.qTotAnt = 2;
    nfe.cana.qTotGer = 3.5;
    TDeducCollectionItem& de = nfe.cana.deduc.NovoItem();
    de.xDed = "DED";
    de.vDed = Valor("1");
    nfe.cana.vFor = Valor("10");
    nfe.cana.vTotDed = Valor("1");
    nfe.cana.vLiqFor = Valor("9");
    nfe.infRespTec.CNPJ = "11222333000181";
    nfe.infRespTec.xContato = "SUPORTE";
    nfe.infRespTec.email = "suporte@exemplo.com.br";
    nfe.infRespTec.fone = "1133334444";
    return nfe;
}

TEST(IdaVoltaGrupos, NFeComTodosOsGruposDaOsMesmosBytes) {
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    // Written on its day of issue: the drawback and export numbers carry its year.
    const testing::ClockOverride relogio(DataEmissao());
    TNFe nfe = NFeCompleta();
    const ResultadoEscrita r = Escreve(nfe);
    // Saved before the checks, so the document can be inspected when one of them fails.
    testing::WriteArtifact("nfe_completa.xml", r.xml);
    // Alerts and schema errors are joined into one text and compared with an empty one, so that a
    // failure prints what they say.
    EXPECT_EQ(Juntar(r.alertas), "");
    EXPECT_EQ(Juntar(ErrosSchemaNFe(r.xml)), "");
    // A group the writer silently left out would be absent from both texts and the byte comparison
    // would still pass. Each group is therefore looked for by name first.
    for (const char* trecho : {"<NFref>",
                               "<refNFP>",
                               "<refECF>",
                               "<DI>",
                               "<adi>",
                               "<detExport>",
                               "<exportInd>",
                               "<rastro>",
                               "<med>",
                               "<arma>",
                               "<comb>",
                               "<encerrante>",
                               "<origComb>",
                               "<IPITrib>",
                               "<ICMSUFDest>",
                               "<impostoDevol>",
                               "<obsItem>",
                               "<retirada>",
                               "<entrega>",
                               "<autXML>",
                               "<retTransp>",
                               "<reboque>",
                               "<lacres>",
                               "<infIntermed>",
                               "<procRef>",
                               "<exporta>",
                               "<compra>",
                               "<cana>",
                               "<forDia dia=\"5\">",
                               "<deduc>",
                               "<infRespTec>"}) {
        EXPECT_NE(r.xml.find(trecho), std::string::npos) << trecho;
    }
    TNFe lido;
    lido.CarregarXML(r.xml);
    // The clock is still held at the day of issue here, so the second write sees the same year as
    // the first.
    const std::string segunda = Escreve(lido).xml;
    EXPECT_EQ(segunda, r.xml) << Diferenca(r.xml, segunda);
    // A few fields are also checked by value, among them the model with its leading zero, which a
    // number would lose.
    EXPECT_EQ(lido.ide.NFref[2].refNFP.mod, "04");
    EXPECT_EQ(lido.det[0].prod.DI[0].tpViaTransp, tvMaritima);
    EXPECT_EQ(lido.cana.forDia[0].dia, 5);
    EXPECT_EQ(lido.transp.vol[0].lacres.Count(), 2);
}

}  // namespace
}  // namespace pdv::teste
