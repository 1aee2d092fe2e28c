// The NF-e reader: documents written by other software, mended faults, the
// two attribute errors and the edge cases of its group rules.
#include "fiscal/nfe/nfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeteste.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/strutils.h"
#include "platform/timezone.h"

namespace pdv::teste {
namespace {

// A file that cannot be read gives an empty text, which the test reports as such before it tries
// to parse anything.
std::string Amostra(const std::string& nome) {
    return ReadFileText(PDV_SOURCE_DIR "/resources/nfe-samples/" + nome).value_or("");
}

// Two decimals whatever the scale of the field. Where a third one matters, as in the gross weight
// of the 2017 sample, the getter calls ToFixed itself.
std::string Txt(Money m) { return m.ToFixed(2, FormatSettings::Machine()); }
std::string Txt(std::int32_t i) { return std::to_string(i); }
// A field that holds only a date shows midnight, so a due date is expected as 2018-12-31 00:00:00.
std::string Txt(const DateTime& d) { return d.Format("yyyy-mm-dd hh:nn:ss"); }

// One expected field of a sample. The getter turns the field into text, so one list can hold
// numbers, dates, enumerations and strings alike.
struct Esperado {
    const char* campo;
    // For an enumeration the getter gives the code used in the file when the value is the expected
    // one and a question mark otherwise. A failure then says that the value is wrong, but not
    // which value was read.
    std::function<std::string(const TNFe&)> valor;
    std::string esperado;
};

// A sample file, the fields to compare after reading it and, where needed, the replacements that
// make it readable.
struct CasoAmostra {
    const char* arquivo;
    std::vector<Esperado> campos;
    // Texts of a file whose check digit is not current: the file is refused
    // as it is and read with them replaced (every occurrence).
    std::vector<std::pair<std::string, std::string>> correcoes = {};
};

// GoogleTest finds this overload through the argument's namespace and prints the file name for a
// parameter instead of the raw bytes of the struct.
void PrintTo(const CasoAmostra& c, std::ostream* os) { *os << c.arquivo; }

// Values copied by hand from the files.
std::vector<CasoAmostra> Amostras() {
    // Only the first sample needs corrections: its key ends in 9 where the right check digit is 8,
    // so the key and cDV are changed together. The expected Id, QR code and signature reference
    // therefore show the corrected key.
    return {
        {"nfce_com_qrcode.xml",
         {
             {"infNFe.ID", [](const TNFe& n) { return n.infNFe.ID; },
              "NFe29181033657677000156650010001654399001654398"},
             {"infNFe.Versao", [](const TNFe& n) { return Txt(Money::FromDouble(n.infNFe.Versao)); }, "4.00"},
             {"ide.cUF", [](const TNFe& n) { return Txt(n.ide.cUF); }, "29"},
             {"ide.cNF", [](const TNFe& n) { return Txt(n.ide.cNF); }, "165439"},
             {"ide.natOp", [](const TNFe& n) { return n.ide.natOp; },
              "VENDA DE MERC. ADQ. E/OU REC. DE TERCEIROS C/ REG. SUB.TRIB."},
             {"ide.mod", [](const TNFe& n) { return Txt(n.ide.mod); }, "65"},
             {"ide.nNF", [](const TNFe& n) { return Txt(n.ide.nNF); }, "165439"},
             {"ide.dEmi", [](const TNFe& n) { return Txt(n.ide.dEmi); }, "2018-10-01 07:28:14"},
             {"ide.tpImp", [](const TNFe& n) { return std::string(n.ide.tpImp == tiNFCe ? "NFC-e" : "?"); }, "NFC-e"},
             {"ide.tpEmis", [](const TNFe& n) { return std::string(n.ide.tpEmis == teOffLine ? "9" : "?"); }, "9"},
             {"ide.tpAmb", [](const TNFe& n) { return std::string(n.ide.tpAmb == taHomologacao ? "2" : "?"); }, "2"},
             {"ide.cDV", [](const TNFe& n) { return Txt(n.ide.cDV); }, "8"},
             {"ide.verProc", [](const TNFe& n) { return n.ide.verProc; }, "PEMAWEB 2.11.0"},
             {"ide.dhCont", [](const TNFe& n) { return Txt(n.ide.dhCont); }, "2018-10-01 14:54:34"},
             {"ide.xJust", [](const TNFe& n) { return n.ide.xJust; }, "PROBLEMAS TECNICOS"},
             {"emit.CNPJCPF", [](const TNFe& n) { return n.emit.CNPJCPF; }, "33657677000156"},
             {"emit.xFant", [](const TNFe& n) { return n.emit.xFant; }, "PMZ CENTRO NORTE S/A"},
             {"enderEmit.xLgr", [](const TNFe& n) { return n.emit.enderEmit.xLgr; }, "AV. DA FEB (LOT.PONTE NOVA)"},
             {"enderEmit.CEP", [](const TNFe& n) { return Txt(n.emit.enderEmit.CEP); }, "29115005"},
             {"enderEmit.fone", [](const TNFe& n) { return n.emit.enderEmit.fone; }, "02936882500"},
             {"emit.IE", [](const TNFe& n) { return n.emit.IE; }, "130796832"},
             {"emit.CNAE", [](const TNFe& n) { return n.emit.CNAE; }, "4530703"},
             {"emit.CRT", [](const TNFe& n) { return std::string(n.emit.CRT == crtRegimeNormal ? "3" : "?"); }, "3"},
             {"dest absent",
              [](const TNFe& n) { return std::string(n.dest.indIEDest == inNaoContribuinte ? "9" : "?"); }, "9"},
             {"det.Count", [](const TNFe& n) { return Txt(n.det.Count()); }, "2"},
             {"det[0].cEAN", [](const TNFe& n) { return n.det[0].prod.cEAN; }, "7893049207584"},
             {"det[0].xProd", [](const TNFe& n) { return n.det[0].prod.xProd; },
              "(153 - C2075) -CILINDRO MESTRE DUPLO UN"},
             {"det[0].CFOP", [](const TNFe& n) { return n.det[0].prod.CFOP; }, "5405"},
             {"det[0].vUnCom", [](const TNFe& n) { return Txt(Money::FromDouble(n.det[0].prod.vUnCom)); }, "96.22"},
             {"det[0].indTot",
              [](const TNFe& n) { return std::string(n.det[0].prod.indTot == itSomaTotalNFe ? "1" : "?"); }, "1"},
             {"det[0].ICMS.CST",
              [](const TNFe& n) { return std::string(n.det[0].imposto.ICMS.CST == cst60 ? "60" : "?"); }, "60"},
             {"det[0].vTotTrib", [](const TNFe& n) { return Txt(n.det[0].imposto.vTotTrib); }, "17.32"},
             {"det[0].PIS.CST",
              [](const TNFe& n) { return std::string(n.det[0].imposto.PIS.CST == pis04 ? "04" : "?"); }, "04"},
             {"det[0].infAdProd", [](const TNFe& n) { return n.det[0].infAdProd; },
              "Valor Aprox. dos Tributos : R$ 17.32"},
             {"det[1].nItem", [](const TNFe& n) { return Txt(n.det[1].prod.nItem); }, "2"},
             {"det[1].cEAN (self-closed)", [](const TNFe& n) { return n.det[1].prod.cEAN; }, ""},
             {"det[1].PIS.vBC", [](const TNFe& n) { return Txt(n.det[1].imposto.PIS.vBC); }, "53.78"},
             {"det[1].PIS.pPIS", [](const TNFe& n) { return Txt(n.det[1].imposto.PIS.pPIS); }, "1.65"},
             {"det[1].COFINS.vCOFINS", [](const TNFe& n) { return Txt(n.det[1].imposto.COFINS.vCOFINS); }, "4.09"},
             {"ICMSTot.vProd", [](const TNFe& n) { return Txt(n.total.ICMSTot.vProd); }, "150.00"},
             {"ICMSTot.vPIS", [](const TNFe& n) { return Txt(n.total.ICMSTot.vPIS); }, "0.89"},
             {"ICMSTot.vTotTrib", [](const TNFe& n) { return Txt(n.total.ICMSTot.vTotTrib); }, "35.75"},
             {"transp.modFrete", [](const TNFe& n) { return std::string(n.transp.modFrete == mfSemFrete ? "9" : "?"); },
              "9"},
             {"pag.Count", [](const TNFe& n) { return Txt(n.pag.Count()); }, "1"},
             {"pag[0].tPag", [](const TNFe& n) { return std::string(n.pag[0].tPag == fpCartaoDebito ? "04" : "?"); },
              "04"},
             {"pag[0].vPag", [](const TNFe& n) { return Txt(n.pag[0].vPag); }, "150.00"},
             {"pag.vTroco", [](const TNFe& n) { return Txt(n.pag.vTroco); }, "0.00"},
             {"infAdic.infCpl", [](const TNFe& n) { return n.infAdic.infCpl; },
              "11899318;422-JERK DIONNY;CLIENTE RECUSOU INFORMAR CPF/CNPJ NO CUPOM"},
             {"infNFeSupl.qrCode", [](const TNFe& n) { return n.infNFeSupl.qrCode; },
              "http://hnfe.sefaz.ba.gov.br/servicos/nfce/modulos/geral/NFCEC_consulta_chave_acesso.aspx?p="
              "29181033657677000156650010001654399001654398|2|2|01|150.00|"
              "6d395a7251544b4d7876374131426c6e662f6e6d4e4756582b4e383d|1|9C886E1A36ADC68CAFDF114F3424CD30E8371631"},
             {"infNFeSupl.urlChave", [](const TNFe& n) { return n.infNFeSupl.urlChave; },
              "http://hinternet.sefaz.ba.gov.br/nfce/consulta"},
             {"Signature.URI", [](const TNFe& n) { return n.Signature.URI; },
              "#NFe29181033657677000156650010001654399001654398"},
             {"Signature.DigestValue", [](const TNFe& n) { return n.Signature.DigestValue; },
              "m9ZrQTKMxv7A1Blnf/nmNGVX+N8="},
             {"Signature.SignatureValue ends",
              [](const TNFe& n) {
                  // The long base64 text is compared by its first 16 characters, its last 12 and
                  // its length, which is enough to notice a cut or shifted value. It needs at
                  // least 12 characters, since size() - 12 wraps round below that and substr
                  // throws.
                  const std::string& s = n.Signature.SignatureValue;
                  return s.substr(0, 16) + "..." + s.substr(s.size() - 12) + " " + Txt(static_cast<int>(s.size()));
              },
              "NCVDuApMC7Bjq9Uy...zHKLoDREKA== 344"},
             {"Signature.X509Certificate ends",
              [](const TNFe& n) {
                  // The same shortening for the certificate, whose length is checked too because a
                  // text cut in the middle could keep its beginning.
                  const std::string& s = n.Signature.X509Certificate;
                  return s.substr(0, 16) + "..." + s.substr(s.size() - 12) + " " + Txt(static_cast<int>(s.size()));
              },
              "MIIH8TCCBdmgAwIB...0Stmhm1IJRMQ 2716"},
             {"procNFe untouched", [](const TNFe& n) { return n.procNFe.nProt; }, ""},
         },
         {{"1654399001654399", "1654399001654398"}, {"<cDV>9</cDV>", "<cDV>8</cDV>"}}},
        {"nfe_layout4_com_prot.xml",
         {
             {"ide.cNF", [](const TNFe& n) { return Txt(n.ide.cNF); }, "1030"},
             {"ide.dSaiEnt", [](const TNFe& n) { return Txt(n.ide.dSaiEnt); }, "2018-09-25 15:14:00"},
             {"ide.idDest", [](const TNFe& n) { return std::string(n.ide.idDest == doInterestadual ? "2" : "?"); },
              "2"},
             {"ide.indFinal", [](const TNFe& n) { return std::string(n.ide.indFinal == cfNao ? "0" : "?"); }, "0"},
             {"emit.CRT", [](const TNFe& n) { return std::string(n.emit.CRT == crtSimplesNacional ? "1" : "?"); }, "1"},
             {"enderEmit.xCpl", [](const TNFe& n) { return n.emit.enderEmit.xCpl; }, "0"},
             {"emit.IE", [](const TNFe& n) { return n.emit.IE; }, "0018000762"},
             {"dest.CNPJCPF", [](const TNFe& n) { return n.dest.CNPJCPF; }, "58716523000119"},
             {"dest.indIEDest",
              [](const TNFe& n) { return std::string(n.dest.indIEDest == inContribuinte ? "1" : "?"); }, "1"},
             {"dest.IE", [](const TNFe& n) { return n.dest.IE; }, "112006603110"},
             {"enderDest.CEP", [](const TNFe& n) { return Txt(n.dest.enderDest.CEP); }, "4207040"},
             {"det[0].cEAN", [](const TNFe& n) { return n.det[0].prod.cEAN; }, "SEM GTIN"},
             {"det[0].CEST", [](const TNFe& n) { return n.det[0].prod.CEST; }, "1234567"},
             {"det[0].vUnCom", [](const TNFe& n) { return Txt(Money::FromDouble(n.det[0].prod.vUnCom)); }, "50.00"},
             {"det[0].qCom", [](const TNFe& n) { return Txt(n.det[0].prod.qCom); }, "10.00"},
             {"det[0].CSOSN",
              [](const TNFe& n) { return std::string(n.det[0].imposto.ICMS.CSOSN == csosn202 ? "202" : "?"); }, "202"},
             {"det[0].modBCST",
              [](const TNFe& n) {
                  return std::string(n.det[0].imposto.ICMS.modBCST == dbisMargemValorAgregado ? "4" : "?");
              },
              "4"},
             {"det[0].PIS.CST",
              [](const TNFe& n) { return std::string(n.det[0].imposto.PIS.CST == pis49 ? "49" : "?"); }, "49"},
             {"ICMSTot.vNF", [](const TNFe& n) { return Txt(n.total.ICMSTot.vNF); }, "500.00"},
             {"fat.nFat", [](const TNFe& n) { return n.cobr.fat.nFat; }, "173"},
             {"fat.vLiq", [](const TNFe& n) { return Txt(n.cobr.fat.vLiq); }, "1.00"},
             {"dup[0].nDup", [](const TNFe& n) { return n.cobr.dup[0].nDup; }, "001"},
             {"dup[0].dVenc", [](const TNFe& n) { return Txt(n.cobr.dup[0].dVenc); }, "2018-12-31 00:00:00"},
             {"pag[0].tPag", [](const TNFe& n) { return std::string(n.pag[0].tPag == fpDinheiro ? "01" : "?"); }, "01"},
             {"pag[0].vPag", [](const TNFe& n) { return Txt(n.pag[0].vPag); }, "500.00"},
             {"Signature.URI", [](const TNFe& n) { return n.Signature.URI; },
              "#NFe43180906929383000163550010000000261000010301"},
             {"Signature.DigestValue", [](const TNFe& n) { return n.Signature.DigestValue; },
              "Hwr3X8T6PR7EUzdSHZYeHpn14e4="},
             {"Signature.SignatureValue ends",
              [](const TNFe& n) {
                  // Here only the two ends are compared, without the length.
                  const std::string& s = n.Signature.SignatureValue;
                  return s.substr(0, 16) + "..." + s.substr(s.size() - 12);
              },
              "EK204hk3Mb13cgAH...PQGpiYBh4w=="},
             {"procNFe.tpAmb", [](const TNFe& n) { return std::string(n.procNFe.tpAmb == taHomologacao ? "2" : "?"); },
              "2"},
             {"procNFe.verAplic", [](const TNFe& n) { return n.procNFe.verAplic; }, "RS201809141107"},
             {"procNFe.chNFe", [](const TNFe& n) { return n.procNFe.chNFe; },
              "43180906929383000163550010000000261000010301"},
             {"procNFe.dhRecbto", [](const TNFe& n) { return Txt(n.procNFe.dhRecbto); }, "2018-09-25 16:21:05"},
             {"procNFe.nProt", [](const TNFe& n) { return n.procNFe.nProt; }, "143180006932433"},
             {"procNFe.digVal", [](const TNFe& n) { return n.procNFe.digVal; }, "Hwr3X8T6PR7EUzdSHZYeHpn14e4="},
             {"procNFe.cStat", [](const TNFe& n) { return Txt(n.procNFe.cStat); }, "100"},
             {"procNFe.xMotivo", [](const TNFe& n) { return n.procNFe.xMotivo; }, "Autorizado o uso da NF-e"},
         }},
        {"2017protocoled.xml",
         {
             {"infNFe.Versao", [](const TNFe& n) { return Txt(Money::FromDouble(n.infNFe.Versao)); }, "3.10"},
             {"ide.indPag", [](const TNFe& n) { return std::string(n.ide.indPag == ipPrazo ? "1" : "?"); }, "1"},
             {"ide.indPres", [](const TNFe& n) { return std::string(n.ide.indPres == pcOutros ? "9" : "?"); }, "9"},
             {"ide.dEmi", [](const TNFe& n) { return Txt(n.ide.dEmi); }, "2017-03-15 18:10:30"},
             {"emit.xFant", [](const TNFe& n) { return n.emit.xFant; }, "FIMATEC"},
             {"emit.IM", [](const TNFe& n) { return n.emit.IM; }, "95095870"},
             {"enderEmit.xMun", [](const TNFe& n) { return n.emit.enderEmit.xMun; }, "Sao Paulo"},
             {"dest.email", [](const TNFe& n) { return n.dest.email; }, "linux.rlm@gmail.com"},
             {"det[0].cProd", [](const TNFe& n) { return n.det[0].prod.cProd; }, "2517BCB01"},
             {"det[0].qCom", [](const TNFe& n) { return Txt(n.det[0].prod.qCom); }, "389.95"},
             {"det[0].vUnCom", [](const TNFe& n) { return Txt(Money::FromDouble(n.det[0].prod.vUnCom)); }, "49.92"},
             {"det[0].xPed", [](const TNFe& n) { return n.det[0].prod.xPed; }, "14972"},
             {"det[0].nItemPed", [](const TNFe& n) { return n.det[0].prod.nItemPed; }, "1"},
             {"det[0].ICMS.orig",
              [](const TNFe& n) {
                  return std::string(n.det[0].imposto.ICMS.orig == oeEstrangeiraImportacaoDireta ? "1" : "?");
              },
              "1"},
             {"det[0].ICMS.vICMS", [](const TNFe& n) { return Txt(n.det[0].imposto.ICMS.vICMS); }, "2335.96"},
             {"det[0].ICMS.pICMS", [](const TNFe& n) { return Txt(n.det[0].imposto.ICMS.pICMS); }, "12.00"},
             {"det[0].IPI.cEnq", [](const TNFe& n) { return n.det[0].imposto.IPI.cEnq; }, "122"},
             {"det[0].IPI.CST",
              [](const TNFe& n) { return std::string(n.det[0].imposto.IPI.CST == ipi55 ? "55" : "?"); }, "55"},
             {"det[0].COFINS.vCOFINS", [](const TNFe& n) { return Txt(n.det[0].imposto.COFINS.vCOFINS); }, "1479.44"},
             {"det[0].infAdProd", [](const TNFe& n) { return n.det[0].infAdProd; },
              "BRANCO_FIT F01516 ped. 14972 lote: 7755214/C,7772214/B,7772214/C"},
             {"transporta.xNome", [](const TNFe& n) { return n.transp.transporta.xNome; }, "retira"},
             {"vol[0].qVol", [](const TNFe& n) { return Txt(n.transp.vol[0].qVol); }, "24"},
             {"vol[0].pesoB", [](const TNFe& n) { return n.transp.vol[0].pesoB.ToFixed(3, FormatSettings::Machine()); },
              "399.550"},
             {"fat.nFat", [](const TNFe& n) { return n.cobr.fat.nFat; }, "000030"},
             {"dup[0].nDup", [](const TNFe& n) { return n.cobr.dup[0].nDup; }, "000030-1"},
             {"infAdic.infAdFisco", [](const TNFe& n) { return n.infAdic.infAdFisco; },
              "SAIDA COM SUSPENSAO DO IPI CONFORME ART 29 DA LEI 10.637"},
             {"Signature.X509Certificate ends",
              [](const TNFe& n) {
                  const std::string& s = n.Signature.X509Certificate;
                  return s.substr(0, 16) + "..." + s.substr(s.size() - 12);
              },
              "MIIINTCCBh2gAwIB...h87czMj4Er4="},
             {"procNFe.nProt", [](const TNFe& n) { return n.procNFe.nProt; }, "135170001136476"},
             {"procNFe.dhRecbto", [](const TNFe& n) { return Txt(n.procNFe.dhRecbto); }, "2017-03-16 15:50:02"},
             {"procNFe.digVal", [](const TNFe& n) { return n.procNFe.digVal; }, "EqYTTcw4JWqY8+nKOnqSvYh+LXA="},
         }},
    };
}

// No time zone mode is set because these tests only read. The dates expected are the wall-clock
// times that stand in the files.
class AmostrasDeOutrosProgramas : public ::testing::TestWithParam<CasoAmostra> {};

TEST_P(AmostrasDeOutrosProgramas, LeemOsValoresDoArquivo) {
    const CasoAmostra& caso = GetParam();
    std::string xml = Amostra(caso.arquivo);
    // Tells a sample that was not found apart from a document the reader fails on.
    ASSERT_FALSE(xml.empty()) << caso.arquivo;
    // The file has to be refused as it is before it is corrected. That shows both that the reader
    // checks the key and that the corrections are still needed.
    if (!caso.correcoes.empty()) {
        // The refused read gets a document of its own, since a read that throws can leave fields
        // filled behind it.
        TNFe recusada;
        EXPECT_THROW(recusada.CarregarXML(xml), EVIRiException) << caso.arquivo;
        for (const auto& [de, para] : caso.correcoes) {
            // A correction whose text is no longer in the file would otherwise do nothing, and the
            // failure would show up later as a refusal that is harder to explain.
            ASSERT_NE(xml.find(de), std::string::npos) << de;
            // The replacements build on each other: each one works on the text the one before it
            // left.
            xml = ReplaceAll(xml, de, para);
        }
    }
    TNFe nfe;
    // The test stops here when the read fails, because the getters below index into items,
    // payments and instalments that must exist.
    ASSERT_TRUE(nfe.CarregarXML(xml));
    for (const Esperado& e : caso.campos) {
        // The file and the field are named in the message because this one line serves the whole
        // list.
        EXPECT_EQ(e.valor(nfe), e.esperado) << caso.arquivo << ": " << e.campo;
    }
}

INSTANTIATE_TEST_SUITE_P(Arquivos, AmostrasDeOutrosProgramas, ::testing::ValuesIn(Amostras()), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, so nfce_com_qrcode.xml becomes
    // nfce_com_qrcode_xml.
    std::string nome = info.param.arquivo;
    for (char& c : nome) {
        // The cast matters because isalnum is undefined for a negative char, which a byte above
        // 127 can be.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return nome;
});

// A written document with one text replaced, read back.
class LeituraNFe : public ::testing::Test {
protected:
    // The tests of this fixture write their own documents before reading them, and the written
    // times carry an offset, so the mode must be set first.
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }

    // Replaces the first occurrence only and works on a copy, so one written document can serve
    // for many cases. When the text is not there it records a failure and returns the document
    // unchanged.
    static std::string Troca(std::string xml, const std::string& de, const std::string& para) {
        const auto p = xml.find(de);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_NE(p, std::string::npos) << de;
        if (p != std::string::npos) {
            xml.replace(p, de.size(), para);
        }
        return xml;
    }
    // Reads into a fresh document, so nothing from an earlier read can hide a field that was
    // skipped. A refusal leaves as an exception, which the caller either expects or lets fail the
    // test.
    static TNFe Le(const std::string& xml) {
        TNFe nfe;
        nfe.CarregarXML(xml);
        return nfe;
    }
    // The message of the reader's refusal; empty (and a failure) when it reads the text.
    static std::string Recusa(const std::string& xml) {
        // Only the reader's own exception counts as a refusal. Any other type passes through and
        // fails the test.
        try {
            TNFe nfe;
            nfe.CarregarXML(xml);
        } catch (const EVIRiException& e) {
            return e.what();
        }
        // Reached only when the document was read. The empty text returned then also differs from
        // the message the caller expects.
        ADD_FAILURE() << "read without an error";
        return {};
    }
};

TEST_F(LeituraNFe, InteiroNegativoMantemOSinal) {
    TNFe base = NFCeBase();
    const std::string xml = Escreve(base).xml;
    // The new element is put in front of the old value, which ends up behind an opening x tag. The
    // first cMunFG in the text is then the one with -12, without the test having to know the value
    // it displaces.
    TNFe lido = Le(Troca(xml, "<cMunFG>", "<cMunFG>-12</cMunFG><x>"));
    EXPECT_EQ(lido.ide.cMunFG, -12);
}

TEST_F(LeituraNFe, FracaoDeGasNaturalLidaDoSeuProprioCampo) {
    TNFe base = NFCeBase();
    // The group is inserted at the end of the first item's product. The neighbouring qMixGN holds
    // 99, so a reader that took the wrong field would give a clearly different number.
    const std::string xml = Troca(Escreve(base).xml, "</prod>",
                                  "<comb><cProdANP>210203001</cProdANP><pMixGN>12.5000</pMixGN>"
                                  "<qMixGN>99</qMixGN><UFCons>SP</UFCons></comb></prod>");
    // The raw value counts ten-thousandths, so 12.5000 is 125000.
    EXPECT_EQ(Le(xml).det[0].prod.comb.pMixGN, Money::FromRaw(125000));
}

TEST_F(LeituraNFe, VeiculoDoLayoutAntigoLeCilindradaETracao) {
    TNFe base = NFCeBase();
    // The older names CM3 and CMKG are written here, and the reader must deliver them in cilin and
    // CMT, the fields for the newer names. CMKG keeps its leading zeros because the field is text.
    const std::string xml = Troca(Escreve(base).xml, "</prod>",
                                  "<veicProd><tpOp>1</tpOp><CM3>1600</CM3><CMKG>000001500</CMKG></veicProd></prod>");
    const TNFe lido = Le(xml);
    EXPECT_EQ(lido.det[0].prod.veicProd.cilin, "1600");
    EXPECT_EQ(lido.det[0].prod.veicProd.CMT, "000001500");
}

TEST_F(LeituraNFe, CartaoSemBandeiraFicaSemBandeira) {
    TNFe base = NFCeBase();
    // The base document is paid in cash, so the payment is turned into a credit card one with the
    // not-integrated type and no brand.
    base.pag[0].tPag = fpCartaoCredito;
    base.pag[0].tpIntegra = tiPagNaoIntegrado;
    // The base document carries change of 1.00 for its cash payment, which is cleared here.
    base.pag.vTroco = Money();
    const ResultadoEscrita r = Escreve(base);
    // Confirms that the writer left the brand out, without which the reading below would prove
    // nothing.
    ASSERT_NE(r.xml.find("<card><tpIntegra>2</tpIntegra></card>"), std::string::npos);
    TNFe lido = Le(r.xml);
    // 255 marks a brand that was not in the document. If the reader put a real brand there, the
    // second write would add a tBand that the first text does not have.
    EXPECT_EQ(static_cast<int>(lido.pag[0].tBand), 255);
    EXPECT_EQ(Escreve(lido).xml, r.xml);
    // A brand written is read as that brand.
    lido = Le(Troca(r.xml, "</tpIntegra>", "</tpIntegra><tBand>01</tBand>"));
    EXPECT_EQ(lido.pag[0].tBand, bcVisa);
}

TEST_F(LeituraNFe, EntidadesDecodificadasUmaVez) {
    TNFe base = NFCeBase();
    // The name itself contains the characters of an entity. The writer escapes its ampersand, and
    // one decoding gives the same name back. Decoding a second time would turn the entity into an
    // angle bracket.
    base.emit.xNome = "A &lt; B & C";
    const ResultadoEscrita r = Escreve(base);
    ASSERT_NE(r.xml.find("<xNome>A &amp;lt; B &amp; C</xNome>"), std::string::npos);
    TNFe lido = Le(r.xml);
    EXPECT_EQ(lido.emit.xNome, "A &lt; B & C");
    EXPECT_EQ(Escreve(lido).xml, r.xml);
    // Attribute values likewise.
    base.infAdic.obsCont.NovoItem() = {};
    // The same trap in an attribute: decoded twice, the value would come back as a&b.
    base.infAdic.obsCont[0].xCampo = "a&amp;b";
    base.infAdic.obsCont[0].xTexto = "x";
    lido = Le(Escreve(base).xml);
    // The count must hold before the first entry is indexed.
    ASSERT_EQ(lido.infAdic.obsCont.Count(), 1);
    EXPECT_EQ(lido.infAdic.obsCont[0].xCampo, "a&amp;b");
}

TEST_F(LeituraNFe, SemIdOuVersaoRecusaComAMensagem) {
    TNFe base = NFCeBase();
    const std::string xml = Escreve(base).xml;
    const std::string chave = ChaveDe(base);
    // Each case replaces one text of the good document and names the exact message expected.
    struct Caso {
        std::string de, para, mensagem;
    };
    // An Id with the prefix but no digits is treated like an absent one, and so is a version that
    // is no number or is negative. The message is therefore the same within each group.
    const std::vector<Caso> casos = {
        {"Id=\"NFe" + chave + "\"", "Id=\"NFe\"", "Não encontrei o atributo: Id"},
        {"Id=\"NFe" + chave + "\"", "", "Não encontrei o atributo: Id"},
        {"versao=\"4.00\"", "versao=\"x\"", "Não encontrei o atributo: versao"},
        {"versao=\"4.00\"", "versao=\"-1\"", "Não encontrei o atributo: versao"},
        {"versao=\"4.00\"", "", "Não encontrei o atributo: versao"},
    };
    for (const Caso& c : casos) {
        // Each case starts again from the good text, because Troca changes only its copy.
        EXPECT_EQ(Recusa(Troca(xml, c.de, c.para)), c.mensagem) << c.para;
    }
    // The Id is already read when the version is refused.
    TNFe nfe;
    // Read into a document declared outside, so that its state after the exception can be looked
    // at. A load that throws leaves behind the fields it had already filled.
    EXPECT_THROW(nfe.CarregarXML(Troca(xml, "versao=\"4.00\"", "")), EVIRiException);
    EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
}

TEST_F(LeituraNFe, ChaveQueNaoConfereComOCabecalhoERecusada) {
    TNFe base = NFCeBase();
    const std::string xml = Escreve(base).xml;
    const std::string chave = ChaveDe(base);
    // The key with one digit changed, and its check digit made right again.
    auto comDigito = [&](std::size_t pos, char digito) {
        // Takes the 43 digits before the check digit, changes one and computes the check digit
        // anew. The resulting key is valid in itself, so a refusal can only come from comparing it
        // with the header.
        std::string k = chave.substr(0, 43);
        k[pos] = digito;
        int dv = 0;
        EXPECT_TRUE(CalcularDVChave(dv, k));
        return k + std::to_string(dv);
    };
    std::string dvErrado = chave;
    // The next digit, with 9 going round to 0, so the wrong check digit is still a single digit
    // and differs from the right one.
    dvErrado[43] = dvErrado[43] == '9' ? '0' : static_cast<char>(dvErrado[43] + 1);
    // Index 34 of the key holds the emission type, just before the eight digits of the numeric
    // code. It must be 1 here, or the cases with 7 and 9 below would not set the key against the
    // header as intended.
    ASSERT_EQ(chave[34], '1');
    const std::string tpEmis7 = comDigito(34, '7');
    // Index 43 is the last of the 44 digits, so both of these texts are one character long.
    const std::string dvCerto = chave.substr(43);
    const std::string dvOutro = dvErrado.substr(43);
    struct Caso {
        std::string de, para;
        std::string causa;  // what the message must name
    };
    // The disagreement is made from both sides: first by changing the key and leaving the header,
    // then by changing the header and leaving the key. Each case names the part of the message
    // that tells the reader of it which side and which digit is meant.
    const std::vector<Caso> casos = {
        // wrong check digit: the cause is named, not two identical keys
        {"NFe" + chave, "NFe" + dvErrado, "dígito verificador " + dvOutro + ", o certo é " + dvCerto},
        {"NFe" + chave, "NFe" + tpEmis7, ", que dá " + chave},  // the key says tpEmis 7, the header 1
        {"<tpEmis>1</tpEmis>", "<tpEmis>9</tpEmis>", ", que dá "},  // and the other way round
        {"<cDV>" + dvCerto + "</cDV>", "<cDV>" + dvOutro + "</cDV>",
         "cDV " + dvOutro + ", o dígito verificador da chave é " + dvCerto},
        {"<serie>", "<serie>-12</serie><x>", ""},  // a header no key can hold
    };
    for (const Caso& c : casos) {
        const std::string erro = Recusa(Troca(xml, c.de, c.para));
        // The refusals share this sentence, whatever the cause.
        EXPECT_NE(erro.find("do atributo Id não confere com o cabeçalho da nota"), std::string::npos)
            << c.para << ": " << erro;
        // The last case has an empty cause, which is found in any text, so for it only the shared
        // sentence above is checked.
        EXPECT_NE(erro.find(c.causa), std::string::npos) << c.para << ": " << erro;
        // A message never names one key twice.
        for (const std::string& k : {chave, dvErrado}) {
            // A key that is not in the message is fine. When it is there, the search goes on one
            // byte after its start and must find no second copy.
            if (const std::size_t a = erro.find(k); a != std::string::npos) {
                EXPECT_EQ(erro.find(k, a + 1), std::string::npos) << erro;
            }
        }
    }
    // A key that agrees is read and written again unchanged.
    TNFe lido = Le(xml);
    // The control for the cases above: the same document without a replacement passes the
    // comparison of key and header.
    EXPECT_EQ(lido.infNFe.ID, "NFe" + chave);
    EXPECT_EQ(Escreve(lido).xml, xml);
}

TEST_F(LeituraNFe, DocumentoGrandeDemaisOuComEntidadesERecusado) {
    TNFe base = NFCeBase();
    const std::string xml = Escreve(base).xml;
    // The whole element is used as the search text, so that the replacement hits the issuer's name
    // and not the same words elsewhere.
    const std::string nome = "<xNome>" + base.emit.xNome + "</xNome>";
    struct Caso {
        std::string texto, mensagem;
    };
    // The first case adds as many spaces as the limit allows bytes, so the text is over it however
    // long the document is, and the message must give the sum of both lengths. The declarations
    // are put in front of an otherwise good document, and the DOCTYPE is tried in lower case too.
    const std::vector<Caso> casos = {
        {xml + std::string(TNFeR::TamanhoMaximo, ' '),
         "Documento com " + std::to_string(xml.size() + TNFeR::TamanhoMaximo) + " bytes, acima do limite de " +
             std::to_string(TNFeR::TamanhoMaximo) + " bytes de uma NF-e"},
        {"<!DOCTYPE NFe [<!ENTITY nome \"Outra Empresa\">]>" + Troca(xml, nome, "<xNome>&nome;</xNome>"),
         "Documento com declaração DOCTYPE não é aceito"},
        {"<!doctype NFe>" + xml, "Documento com declaração DOCTYPE não é aceito"},
        {"<!ENTITY nome \"x\">" + xml, "Documento com declaração ENTITY não é aceito"},
        {Troca(xml, nome, "<xNome>&nome;</xNome>"), "Documento com referência à entidade não declarada &nome;"},
        // A field that is no XML text is refused, never taken as written.
        {Troca(xml, nome, "<xNome>R & D</xNome>"), "Texto que não se lê como XML: \"&\" ou \"<\" solto no texto"},
        {Troca(xml, nome, "<xNome>A&#0;</xNome>"),
         "Texto que não se lê como XML: referência a um caractere que o XML não admite"},
    };
    for (const Caso& c : casos) {
        // The whole message is compared, so a case refused for a different reason than the
        // intended one fails.
        EXPECT_EQ(Recusa(c.texto), c.mensagem);
    }
    // Character references and the five entities of XML are read as ever.
    TNFe lido;
    // The replacement mixes the five named entities with two numeric references, 39 for the
    // apostrophe and 67 for the letter C.
    EXPECT_NO_THROW(lido.CarregarXML(Troca(xml, nome, "<xNome>A &amp; B &#39;&lt;&gt;&quot;&apos;&#67;</xNome>")));
    // The first ten characters run from the A to the double quote, and each entity has become
    // exactly one character.
    EXPECT_EQ(lido.emit.xNome.substr(0, 10), "A & B '<>\"");
}

TEST_F(LeituraNFe, DataMalFormadaENumeroDeItemInvalidoSobem) {
    TNFe base = NFCeBase();
    const std::string xml = Escreve(base).xml;
    TNFe nfe;
    // A month with one digit does not fit the fixed layout of the date and is refused, not read as
    // March.
    EXPECT_THROW(nfe.CarregarXML(Troca(xml, "<dhEmi>2024-03-05T", "<dhEmi>2024-3-05T")), EVIRiException);
    // The document is declared outside Le so that it can still be examined after the exception.
    // The number comes before the emission date in the header and was already stored.
    EXPECT_EQ(nfe.ide.nNF, base.ide.nNF);  // filled up to the failing field
    // An item number with a letter in it refuses the whole document instead of skipping the item.
    EXPECT_THROW(Le(Troca(xml, "<det nItem=\"1\">", "<det nItem=\"x1\">")), EVIRiException);
}

TEST_F(LeituraNFe, SemTotalNaoLeItens) {
    TNFe base = NFCeBase();
    std::string xml = Escreve(base).xml;
    // The opening and the closing tag are renamed separately, as Troca replaces one occurrence of
    // an exact text. The items themselves stay in the document.
    xml = Troca(xml, "<total>", "<totais>");
    xml = Troca(xml, "</total>", "</totais>");
    // The target already has an item before the read. A count of 0 afterwards shows that the old
    // list was emptied as well as that no item was read.
    TNFe nfe = NFCeBase();
    nfe.CarregarXML(xml);
    EXPECT_EQ(nfe.det.Count(), 0);
}

TEST_F(LeituraNFe, NFCeSemDestinatarioENaoContribuinte) {
    TNFe base = NFCeBase();
    TNFe nfe;
    // Both fields are set beforehand, so that the test can tell what the reader overwrites from
    // what it leaves alone.
    nfe.dest.indIEDest = inContribuinte;
    nfe.dest.xNome = "ANTES";
    nfe.CarregarXML(Escreve(base).xml);
    // Without a recipient in the document, the reader still sets this field to non-contributor.
    EXPECT_EQ(nfe.dest.indIEDest, inNaoContribuinte);
    // The other recipient fields are not cleared. Reading into a document that was used before
    // therefore keeps its old recipient, so start from a fresh one where that matters.
    EXPECT_EQ(nfe.dest.xNome, "ANTES");
}

TEST_F(LeituraNFe, AspasSimplesNosAtributos) {
    TNFe base = NFCeBase();
    // A second item, so that the nItem attribute has to be read in single quotes more than once.
    NovoItem(base, 2);
    std::string xml = Escreve(base).xml;
    // Changes the quote after each equals sign and then the next double quote, which closes the
    // value. The search for the closing one starts at p + 2, so an empty value works too. The next
    // round may start from p again, because the text there no longer matches.
    for (std::size_t p = xml.find("=\""); p != std::string::npos; p = xml.find("=\"", p)) {
        xml[p + 1] = '\'';
        xml[xml.find('"', p + 2)] = '\'';
    }
    const TNFe lido = Le(xml);
    ASSERT_EQ(lido.det.Count(), 2);
    EXPECT_EQ(lido.det[1].prod.nItem, 2);
    EXPECT_EQ(lido.det[1].prod.cProd, base.det[1].prod.cProd);
    // The version is an attribute as well and must come through with the new quotes.
    EXPECT_EQ(lido.infNFe.Versao, 4.0);
}

TEST_F(LeituraNFe, ItemComZerosAEsquerdaLeSeuProprioTexto) {
    TNFe base = NFCeBase();
    NovoItem(base, 2);
    // A product code different from the first item's, to show whose text is read.
    base.det[1].prod.cProd = "SEGUNDO";
    // The number is still 2 but its text is now 02. A reader that looked for the item again by the
    // number it had parsed would not find this text.
    const std::string xml = Troca(Escreve(base).xml, "<det nItem=\"2\">", "<det nItem=\"02\">");
    const TNFe lido = Le(xml);
    ASSERT_EQ(lido.det.Count(), 2);
    EXPECT_EQ(lido.det[1].prod.nItem, 2);
    EXPECT_EQ(lido.det[1].prod.cProd, "SEGUNDO");
}

TEST_F(LeituraNFe, SubgrupoDoICMSDecideOCST) {
    // The same code means different values depending on the group around it: 41 is cst41 in ICMS40
    // but cstRep41 in ICMSST.
    struct Caso {
        const char* grupo;
        const char* cst;
        TpcnCSTIcms esperado;
    };
    const Caso casos[] = {
        {"ICMSST", "41", cstRep41},    {"ICMSST", "60", cstRep60}, {"ICMSPart", "90", cstPart90},
        {"ICMSPart", "10", cstPart10}, {"ICMS40", "41", cst41},    {"ICMS90", "90", cst90},
    };
    TNFe base = NFCeBase();
    const std::string xml = Escreve(base).xml;
    // Cuts out the whole ICMS element. The 7 is the length of its closing tag, which has to be
    // part of the text to be replaced.
    const std::string icms = xml.substr(xml.find("<ICMS>"), xml.find("</ICMS>") + 7 - xml.find("<ICMS>"));
    for (const Caso& c : casos) {
        const std::string g = c.grupo;
        // Each group holds only the origin and the code, so the result can come from nothing but
        // the group's name and that code.
        const TNFe lido =
            Le(Troca(xml, icms, "<ICMS><" + g + "><orig>0</orig><CST>" + c.cst + "</CST></" + g + "></ICMS>"));
        EXPECT_EQ(lido.det[0].imposto.ICMS.CST, c.esperado) << c.grupo << " " << c.cst;
    }
}

TEST_F(LeituraNFe, PagamentosNaVersao310SaoGruposPag) {
    TNFe base = NFCeBase();
    std::string xml = Escreve(base).xml;
    // The version is not part of the access key, so the document still agrees with its Id after
    // this change.
    xml = Troca(xml, "versao=\"4.00\"", "versao=\"3.10\"");
    // In 4.00 one pag group holds the detPag entries and the change, while in 3.10 each payment is
    // a pag group of its own. The search text must match the base document's cash payment of 10.00
    // with change of 1.00 exactly.
    xml = Troca(xml, "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag><vTroco>1.00</vTroco></pag>",
                "<pag><tPag>01</tPag><vPag>10.00</vPag></pag><pag><tPag>04</tPag><vPag>2.00</vPag></pag>");
    const TNFe lido = Le(xml);
    // Two payments are required before the second one is indexed.
    ASSERT_EQ(lido.pag.Count(), 2);
    EXPECT_EQ(lido.pag[1].tPag, fpCartaoDebito);
    EXPECT_EQ(lido.pag[1].vPag, Money::FromInt(2));
    // The replaced text had the only vTroco, so the change must be zero.
    EXPECT_TRUE(lido.pag.vTroco.IsZero());
}

TEST_F(LeituraNFe, ProtocoloDoNfeProcVaiParaProcNFeEVoltaIgual) {
    TNFe base = NFCeBase();
    // With the protocol filled in, the writer wraps the document in nfeProc, which the check on
    // the beginning of the text confirms.
    base.procNFe.tpAmb = taHomologacao;
    base.procNFe.verAplic = "SP_NFCE_1.0";
    // The protocol names the key of the document it belongs to, so the key is taken from the
    // document itself.
    base.procNFe.chNFe = ChaveDe(base);
    base.procNFe.dhRecbto = *DateTime::Encode(2024, 3, 5, 14, 7, 30);
    base.procNFe.nProt = "135240000000001";
    base.procNFe.digVal = "m9ZrQTKMxv7A1Blnf/nmNGVX+N8=";
    base.procNFe.cStat = 100;
    base.procNFe.xMotivo = "Autorizado o uso da NF-e";
    const std::string xml = Escreve(base).xml;
    // Position 0 means that the text begins with the declaration and the wrapper, with nothing in
    // front of them.
    ASSERT_EQ(xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc"), 0u);
    TNFe lido = Le(xml);
    EXPECT_EQ(lido.procNFe.nProt, "135240000000001");
    EXPECT_EQ(lido.procNFe.dhRecbto, base.procNFe.dhRecbto);
    EXPECT_EQ(lido.procNFe.cStat, 100);
    // The protocol was read into procNFe and the document into the other fields, and both together
    // must give the same bytes, wrapper included.
    EXPECT_EQ(Escreve(lido).xml, xml);
    // The wrapped text is checked against the schema of the processed document, which covers the
    // protocol as well as the note.
    EXPECT_TRUE(ErrosSchema(xml, "procNFe_v4.00.xsd").empty());
}

}  // namespace
}  // namespace pdv::teste
