/*
 * Supplies the INI round-trip tests with a fixed configuration, read and write helpers, a random
 * filler and a list of known losses. CompletaDocumento extends an already drawn document and
 * passes its items to CompletaItem; GeraINI then writes the XML to obtain the key and returns the
 * text, which LeINI reads into a new document. AplicaPerdasINI reduces the original to what the
 * text can preserve, so that the two can be compared. The fillers take their random values from
 * the Sorteio handed down to them. Apart from this, a listener installed at start-up watches the
 * process-wide time-zone mode around each test and reports through a global environment.
 */
#include "nfeiniteste.h"

#include "fiscal/codes/codigosuf.h"
#include "nfeteste.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

namespace pdv::teste {

namespace {

// Every test of this program must give the process-wide time-zone mode back
// as it found it: the tests that leave it changed are named once the run
// ends (also when ctest runs one test per process).
class VigiaModoFuso : public ::testing::EmptyTestEventListener {
public:
    // The listener is called before the fixture is created, so a change made in a fixture's SetUp
    // is also measured against this value.
    void OnTestStart(const ::testing::TestInfo&) override { inicio_ = pcnAuxiliar::TimeZoneConf().ModoDeteccao(); }
    void OnTestEnd(const ::testing::TestInfo& t) override {
        if (pcnAuxiliar::TimeZoneConf().ModoDeteccao() == inicio_)
            return;
        // Names are collected as Suite.test, one to a line, and the failure is raised later by
        // AmbienteModoFuso.
        culpados += std::string(t.test_suite_name()) + "." + t.name() + "\n";
        // Putting the mode back keeps one leaking test from affecting the next, which would
        // otherwise take the changed mode as its own starting point.
        pcnAuxiliar::TimeZoneConf().SetModoDeteccao(inicio_);
    }
    std::string culpados;

private:
    // Only a starting value: OnTestStart replaces it before OnTestEnd compares against it.
    TTimeZoneModoDeteccao inicio_ = tzSistema;
};

// Turns the collected names into a test failure. Global environments are torn down after the last
// test has ended, so the list is complete by then.
class AmbienteModoFuso : public ::testing::Environment {
public:
    explicit AmbienteModoFuso(VigiaModoFuso* vigia) : vigia_(vigia) {}
    void TearDown() override {
        EXPECT_TRUE(vigia_->culpados.empty()) << "time-zone mode left changed by:\n" << vigia_->culpados;
    }

private:
    // Not owned: the listener belongs to gtest's listener list, so this class must not delete it.
    VigiaModoFuso* vigia_;
};

// The constant exists only for its initializer, which registers the listener and the environment
// before the tests run. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kVigiaInstalada = [] {
    auto* vigia = new VigiaModoFuso;  // owned by gtest's listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(vigia);
    ::testing::AddGlobalTestEnvironment(new AmbienteModoFuso(vigia));
    return true;
}();

}  // namespace

// Reading and writing share this one configuration, so a difference after a round trip can't come
// from differing settings. The model is fixed to moNFCe even though the fillers also handle
// documents of model 55.
ConfiguracaoININFe ConfINI() {
    ConfiguracaoININFe conf;
    conf.VersaoDF = ve400;
    conf.FormaEmissaoCodigo = 1;
    conf.Ambiente = taHomologacao;
    conf.ModeloDF = moNFCe;
    return conf;
}

// Starts from a default document, so whatever differs from the defaults afterwards came from the
// text or from ConfINI. Exceptions from the reader pass through to the caller.
TNFe LeINI(const std::string& texto) {
    TNFe nfe;
    LerININFe(nfe, texto, ConfINI());
    return nfe;
}

// Takes the document by non-const reference because writing the XML changes it: after the call the
// caller's document holds the key fields too.
std::string GeraINI(TNFe& nfe) {
    // The writer fills the key fields; the INI cases need not be valid
    // documents, so its output is not checked against the schema here.
    AssinaturaFicticia assinatura;
    TNFeW w(nfe);
    // The writer is given the address of a local object, so the signer is declared first and
    // outlives the writer.
    w.GeradorAssinatura = &assinatura;
    w.Opcoes.GerarTagAssinatura = taSempre;
    // Must come before GerarININFe, which needs the key that this step fills in.
    w.GeraXmlNFe();
    return GerarININFe(nfe, ConfINI());
}

namespace {

// Builds a 14-digit CNPJ with correct check digits: "2", seven random digits and "0001" make the
// first twelve, and each pass appends one check digit. The second pass also covers the digit added
// by the first, because the sum runs over the whole string. Example: 200000000001 sums to 12,
// remainder 1, digit 0; then 2000000000010 sums to 15, remainder 4, digit 7, giving
// 20000000000107.
std::string CNPJValido(Sorteio& s) {
    std::string cnpj = "2" + s.Digitos(7) + "0001";
    for (int vez = 0; vez < 2; ++vez) {
        int soma = 0;
        int peso = 2;
        // The index is unsigned, so it is tested before being decremented; the loop still visits
        // position 0 and stops without wrapping around.
        for (std::size_t i = cnpj.size(); i-- > 0;) {
            soma += (cnpj[i] - '0') * peso;
            // Weights grow from the right, 2 to 9, and then start again at 2.
            peso = peso == 9 ? 2 : peso + 1;
        }
        // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
        cnpj += std::to_string(soma % 11 < 2 ? 0 : 11 - soma % 11);
    }
    return cnpj;
}

// An amount using all four decimals, from 0.0001 to 9999.9999. It is never zero, so a field filled
// with it can't be mistaken for an absent one.
Money Quatro(Sorteio& s) { return Money::FromRaw(s.Entre(1, 99999999)); }
// Days stop at 28 so that each drawn year and month forms a real date; the result of Encode is
// dereferenced without a check and relies on this.
DateTime Dia(Sorteio& s) { return *DateTime::Encode(s.Entre(2020, 2026), s.Entre(1, 12), s.Entre(1, 28)); }
// Same day limit as Dia, with a time of day in whole seconds.
DateTime Momento(Sorteio& s) {
    return *DateTime::Encode(s.Entre(2020, 2026), s.Entre(1, 12), s.Entre(1, 28), s.Entre(0, 23), s.Entre(0, 59),
                             s.Entre(0, 59));
}
// Texts with what the text form must carry unharmed: line breaks, tabs,
// blanks at the ends, backslashes, escapes, "=" and brackets.
std::string TextoDificil(Sorteio& s) {
    // The piece "\\x41" is a backslash followed by the characters x41, not the letter A. It shows
    // whether a text that already looks like an escape comes back unchanged.
    static const char* const pecas[] = {"a", "Ç", " ", "\n", "\r\n", "\t", "\\", "\\x41", "=", "[x]", ";", "é", "FIM"};
    // The leading letter keeps the text from being empty, even when no piece is drawn.
    std::string t = "V";
    for (int i = s.Entre(0, 12); i > 0; --i) {
        t += s.De(pecas);
    }
    // Blanks go on both ends; with no pieces drawn the result is "  V ".
    if (s.Chance(30)) {
        t = "  " + t + " ";
    }
    return t;
}

// Adds optional groups to an item that has already been drawn. Each group has its own chance, so
// items with few groups and items with many both occur. An absent field is left as an empty
// string, a zero or a zero Money. The document is needed only for its model, which decides whether
// IPI may be filled.
void CompletaItem(Sorteio& s, TNFe& nfe, TDetCollectionItem& item, int n) {
    TProd& p = item.prod;
    p.cBarra = s.Chance(30) ? s.Digitos(13) : "";
    p.CNPJFab = s.Chance(20) ? s.Digitos(14) : "";
    p.cBenef = s.Chance(20) ? "SP" + s.Digitos(6) : "";
    p.EXTIPI = s.Chance(20) ? s.Digitos(2) : "";
    p.vFrete = s.Chance(30) ? s.Valor(50) : Money();
    p.vSeg = s.Chance(30) ? s.Valor(50) : Money();
    p.nFCI = s.Chance(10) ? "12232531-74B2-4FDD-87A6-CF0AD3E55386" : "";
    p.nRECOPI = s.Chance(10) ? s.Digitos(20) : "";
    for (int j = s.Entre(0, 3); j > 0; --j) {
        TCredPresumidoCollectionItem& c = p.gCred.NovoItem();
        c.cCredPresumido = "SP" + s.Digitos(6);
        // Drawn as an integer and divided, so the floating-point value has at most two decimals:
        // 1234 becomes 12.34.
        c.pCredPresumido = s.Entre(1, 9999) / 100.0;
        c.vCredPresumido = s.Entre(1, 99999) / 100.0;
    }
    for (int j = s.Entre(0, 2); j > 0; --j) {
        p.NVE.NovoItem().NVE = "AA" + s.Digitos(4);
    }
    for (int j = s.Entre(0, 2); j > 0; --j) {
        TRastroCollectionItem& r = p.rastro.NovoItem();
        r.nLote = s.Texto(1, 20);
        r.qLote = Quatro(s);
        r.dFab = Dia(s);
        r.dVal = Dia(s);
        r.cAgreg = s.Chance(50) ? s.Digitos(10) : "";
    }
    for (int j = s.Entre(0, 2); j > 0; --j) {
        TDICollectionItem& di = p.DI.NovoItem();
        di.nDI = s.Digitos(10);
        di.dDI = Dia(s);
        di.xLocDesemb = s.Texto(1, 60);
        di.UFDesemb = "SP";
        di.dDesemb = Dia(s);
        di.tpViaTransp = static_cast<TpcnTipoViaTransp>(s.Entre(0, 6));
        // The amount is drawn only for sea transport; for the other routes it stays zero.
        di.vAFRMM = di.tpViaTransp == tvMaritima ? s.Valor(100) : Money();
        di.tpIntermedio = static_cast<TpcnTipoIntermedio>(s.Entre(0, 2));
        // A third party is named only when the import is not on the company's own account.
        if (di.tpIntermedio != tiContaPropria) {
            di.CNPJCPF = s.Digitos(14);
            di.UFTerceiro = "RJ";
        }
        di.cExportador = s.Texto(1, 60);
        // Two counters: k holds how many additions are left, seq numbers them from 1. A draw of 3
        // gives sequences 1, 2, 3.
        for (int k = s.Entre(1, 3), seq = 1; k > 0; --k, ++seq) {
            TAdiCollectionItem& a = di.adi.NovoItem();
            a.nAdicao = s.Entre(1, 999);
            a.nSeqAdic = seq;
            a.cFabricante = s.Texto(1, 60);
            a.vDescDI = s.Chance(50) ? s.Valor(10) : Money();
            a.nDraw = s.Chance(30) ? s.Digitos(11) : "";
        }
    }
    for (int j = s.Entre(0, 2); j > 0; --j) {
        TdetExportCollectionItem& e = p.detExport.NovoItem();
        // Filled in each entry, because an export detail without nDraw is not written to the text.
        // The three fields below are drawn together or not at all.
        e.nDraw = s.Digitos(11);
        if (s.Chance(50)) {
            e.nRE = s.Digitos(12);
            e.chNFe = s.Digitos(44);
            e.qExport = Quatro(s);
        }
    }
    if (s.Chance(10)) {
        // Raw 1 to 1000000 is 0.0001 to 100.0000, so the percentage never passes 100.
        item.pDevol = Money::FromRaw(s.Entre(1, 1000000));
        item.vIPIDevol = s.Valor(100);
    }
    if (s.Chance(10)) {
        TveicProd& v = p.veicProd;
        v.tpOp = static_cast<TpcnTipoOperacao>(s.Entre(0, 3));
        // The prefix and fourteen digits make the 17 characters of a chassis number.
        v.chassi = "9BW" + s.Digitos(14);
        v.cCor = s.Digitos(4);
        v.xCor = s.Texto(1, 40);
        v.pot = s.Digitos(4);
        v.cilin = s.Digitos(4);
        v.pesoL = s.Digitos(5);
        v.pesoB = s.Digitos(5);
        v.nSerie = s.Digitos(9);
        v.tpComb = s.Digitos(2);
        v.nMotor = s.Digitos(21);
        v.CMT = s.Digitos(9);
        v.dist = s.Digitos(4);
        v.anoMod = s.Entre(2000, 2026);
        v.anoFab = s.Entre(2000, 2026);
        v.tpPint = "S";
        v.tpVeic = s.Entre(1, 26);
        v.espVeic = s.Entre(1, 6);
        v.VIN = s.Chance(50) ? "R" : "N";
        v.condVeic = static_cast<TpcnCondicaoVeiculo>(s.Entre(0, 2));
        v.cMod = s.Digitos(6);
        v.cCorDENATRAN = s.Digitos(2);
        v.lota = s.Entre(1, 999);
        v.tpRest = s.Entre(0, 9);
    }
    for (int j = s.Entre(0, 2); j > 0; --j) {
        TmedCollectionItem& m = p.med.NovoItem();
        m.cProdANVISA = s.Digitos(13);
        m.xMotivoIsencao = s.Chance(30) ? s.Texto(1, 255) : "";
        m.vPMC = s.Valor(500);
    }
    for (int j = s.Entre(0, 1); j > 0; --j) {
        TarmaCollectionItem& a = p.arma.NovoItem();
        a.tpArma = static_cast<TpcnTipoArma>(s.Entre(0, 1));
        a.nSerie = s.Texto(1, 15);
        a.nCano = s.Texto(1, 15);
        a.descr = s.Texto(1, 256);
    }
    if (s.Chance(15)) {
        TComb& c = p.comb;
        // The lower limit keeps the code at nine digits; an integer could not hold a leading zero.
        c.cProdANP = s.Entre(100000000, 999999999);
        c.descANP = s.Texto(1, 95);
        c.pGLP = s.Chance(50) ? Quatro(s) : Money();
        c.pGNn = s.Chance(50) ? Quatro(s) : Money();
        c.pGNi = s.Chance(50) ? Quatro(s) : Money();
        c.vPart = s.Chance(50) ? s.Valor(100) : Money();
        c.pMixGN = s.Chance(30) ? Quatro(s) : Money();
        c.CODIF = s.Chance(30) ? s.Digitos(9) : "";
        c.qTemp = s.Chance(30) ? Quatro(s) : Money();
        c.UFCons = "SP";
        c.pBio = s.Chance(30) ? Quatro(s) : Money();
        // The subgroups of fuel are drawn independently, so the text is tried with each of them
        // present or missing while the others vary.
        if (s.Chance(50)) {
            c.CIDE.qBCProd = Quatro(s);
            c.CIDE.vAliqProd = Quatro(s);
            c.CIDE.vCIDE = s.Valor(10);
        }
        if (s.Chance(50)) {
            c.encerrante.nBico = s.Entre(1, 99);
            // The pump may be 0, while nozzle and tank start at 1, so a zero pump number also
            // passes through the text.
            c.encerrante.nBomba = s.Entre(0, 99);
            c.encerrante.nTanque = s.Entre(1, 99);
            c.encerrante.vEncIni = Quatro(s);
            c.encerrante.vEncFin = Quatro(s);
        }
        if (s.Chance(50)) {
            c.ICMSComb.vBCICMS = s.Valor(100);
            c.ICMSComb.vICMS = s.Valor(10);
            c.ICMSComb.vBCICMSST = s.Valor(100);
            c.ICMSComb.vICMSST = s.Valor(10);
        }
        if (s.Chance(50)) {
            c.ICMSInter.vBCICMSSTDest = s.Valor(100);
            c.ICMSInter.vICMSSTDest = s.Valor(10);
        }
        if (s.Chance(50)) {
            c.ICMSCons.vBCICMSSTCons = s.Valor(100);
            c.ICMSCons.vICMSSTCons = s.Valor(10);
            c.ICMSCons.UFCons = "RJ";
        }
        for (int j = s.Entre(0, 3); j > 0; --j) {
            TorigCombCollectionItem& o = c.origComb.NovoItem();
            o.indImport = static_cast<TindImport>(s.Entre(0, 1));
            // Picks among the first ten entries of the table, which must therefore have at least
            // that many.
            o.cUFOrig = MunicipiosSorteio()[static_cast<std::size_t>(s.Entre(0, 9))].cUF;
            o.pOrig = Quatro(s);
        }
    }
    TImposto& imp = item.imposto;
    if (s.Chance(30)) {
        TICMSUFDest& u = imp.ICMSUFDest;
        u.vBCUFDest = s.Valor(900);
        u.vBCFCPUFDest = s.Valor(900);
        u.pFCPUFDest = s.Percentual();
        u.pICMSUFDest = s.Percentual();
        u.pICMSInter = Money::FromInt(12);
        // At 100 percent the whole share belongs to the destination state, which is why
        // vICMSUFRemet is zero below.
        u.pICMSInterPart = Money::FromInt(100);
        u.vFCPUFDest = s.Valor(10);
        u.vICMSUFDest = s.Valor(100);
        u.vICMSUFRemet = Money();
    }
    // Restricted to model 55. Inside the block cEnq is filled without a further draw, because an
    // IPI group without it is dropped from the text.
    if (nfe.ide.mod == 55 && s.Chance(50)) {
        imp.IPI.cEnq = s.Digitos(3);
        imp.IPI.clEnq = s.Chance(30) ? s.Digitos(5) : "";
        imp.IPI.CNPJProd = s.Chance(30) ? s.Digitos(14) : "";
        imp.IPI.cSelo = s.Chance(30) ? s.Texto(1, 60) : "";
        imp.IPI.qSelo = s.Chance(30) ? s.Entre(1, 999) : 0;
    }
    if (s.Chance(15)) {
        // The text keeps this group only when its base is above zero; the same holds for PIS-ST,
        // COFINS-ST and ISSQN below.
        imp.II.vBC = s.Valor(900);
        imp.II.vDespAdu = s.Valor(90);
        imp.II.vII = s.Valor(90);
        imp.II.vIOF = s.Valor(90);
    }
    if (s.Chance(15)) {
        imp.PISST.vBC = s.Valor(100);
        imp.PISST.qBCProd = s.Chance(50) ? Quatro(s) : Money();
        imp.COFINSST.vBC = s.Valor(100);
        imp.COFINSST.pCOFINS = s.Percentual();
    }
    if (s.Chance(15)) {
        // Added on top of the taxes the item already has. The combination need not be a valid
        // document, as GeraINI does not check the schema.
        TISSQN& i = imp.ISSQN;
        i.vBC = s.Valor(900);
        i.vAliq = s.Percentual();
        i.vISSQN = s.Valor(90);
        i.cMunFG = 3550308;
        i.cListServ = "01.01";
        i.cSitTrib = static_cast<TpcnISSQNcSitTrib>(s.Entre(0, 4));
        i.vDeducao = s.Chance(30) ? s.Valor(10) : Money();
        i.vOutro = s.Chance(30) ? s.Valor(10) : Money();
        i.vDescIncond = s.Chance(30) ? s.Valor(10) : Money();
        i.vDescCond = s.Chance(30) ? s.Valor(10) : Money();
        i.vISSRet = s.Chance(30) ? s.Valor(10) : Money();
        i.indISS = static_cast<TpcnindISS>(s.Entre(0, 6));
        i.cServico = s.Chance(30) ? s.Digitos(5) : "";
        i.cMun = s.Chance(50) ? 3550308 : 0;
        i.cPais = s.Chance(50) ? kCodigoPaisBrasil : 0;
        i.nProcesso = s.Chance(30) ? s.Texto(1, 30) : "";
        i.indIncentivo = static_cast<TpcnindIncentivo>(s.Entre(0, 1));
    }
    if (s.Chance(20)) {
        item.infAdProd = TextoDificil(s);
    }
    (void)n;
}

}  // namespace

// Call it on a document whose items, volumes and payments are already drawn, since those lists are
// only walked and completed here, and before GeraINI, so that the additions reach the text. Totals
// are drawn on their own and don't add up from the items, so they serve to test transport through
// the text, not arithmetic.
void CompletaDocumento(Sorteio& s, TNFe& nfe) {
    TIde& ide = nfe.ide;
    // Maps 910 to 969 onto 10 to 69; for example, 915 becomes 15. Other series stay as they are.
    if (ide.serie >= 910 && ide.serie <= 969) {
        ide.serie -= 900;  // series of issuers by CPF: the key would not hold the CNPJ
    }
    for (int j = s.Entre(0, 6); j > 0; --j) {
        TNFrefCollectionItem& r = ide.NFref.NovoItem();
        // Each reference gets exactly one kind; the default branch takes the remaining draw, 4.
        switch (s.Entre(0, 4)) {
            case 0:
                r.refNFe = s.Digitos(44);
                break;
            case 1:
                r.refNF.cUF = 35;
                r.refNF.AAMM = "2401";
                r.refNF.CNPJ = s.Digitos(14);
                r.refNF.mod = 1;
                r.refNF.serie = s.Entre(0, 999);
                r.refNF.nNF = s.Entre(1, 999999);
                break;
            case 2:
                r.refNFP.cUF = 33;
                r.refNFP.AAMM = "2312";
                r.refNFP.CNPJCPF = s.Digitos(11);
                r.refNFP.IE = s.Digitos(9);
                // Here the model is text with a leading zero, unlike the integer model of refNF
                // above.
                r.refNFP.mod = s.Chance(50) ? "04" : "01";
                r.refNFP.serie = s.Entre(0, 999);
                r.refNFP.nNF = s.Entre(1, 999999);
                break;
            case 3:
                r.refCTe = s.Digitos(44);
                break;
            default:
                // The draw starts at 1, so the enumerator with value 0 is not used for a coupon
                // reference.
                r.refECF.mod = static_cast<TpcnECFModRef>(s.Entre(1, 3));
                r.refECF.nECF = s.Digitos(3);
                r.refECF.nCOO = s.Digitos(6);
                break;
        }
    }
    // This field is lost in the text; PerdasINI clears it before the comparison.
    ide.hSaiEnt = s.Chance(20) ? Momento(s).TimePart() : DateTime();
    ide.natOp = s.Chance(30) ? TextoDificil(s) : ide.natOp;
    nfe.emit.IEST = s.Chance(20) ? s.Digitos(10) : "";
    nfe.emit.IM = s.Chance(20) ? s.Digitos(8) : "";
    nfe.emit.CNAE = s.Chance(20) ? s.Digitos(7) : "";
    nfe.emit.enderEmit.xCpl = s.Chance(30) ? s.Texto(1, 60) : "";
    if (s.Chance(15)) {
        TAvulsa& a = nfe.avulsa;
        a.CNPJ = CNPJValido(s);  // the issuer of the key
        a.xOrgao = s.Texto(1, 60);
        a.matr = s.Digitos(8);
        a.xAgente = s.Texto(1, 60);
        a.fone = s.Digitos(10);
        a.UF = "SP";
        a.nDAR = s.Digitos(10);
        a.dEmi = Dia(s);
        a.vDAR = s.Valor(500);
        a.repEmi = s.Texto(1, 60);
        a.dPag = Dia(s);
    }
    if (s.Chance(20)) {
        nfe.dest.idEstrangeiro = s.Digitos(10);
        nfe.dest.ISUF = s.Chance(50) ? s.Digitos(9) : "";
        nfe.dest.IM = s.Chance(50) ? s.Digitos(8) : "";
        nfe.dest.enderDest.xCpl = s.Texto(1, 60);
        nfe.dest.enderDest.fone = s.Digitos(10);
    }
    // The casts give both list elements the same pointer type, without which the element type of
    // the braced list could not be deduced.
    for (TLocalNFe* local : {static_cast<TLocalNFe*>(&nfe.retirada), static_cast<TLocalNFe*>(&nfe.entrega)}) {
        if (s.Chance(20)) {
            // Fourteen digits for a CNPJ or eleven for a CPF. PerdasINI uses this field to tell
            // whether the place is filled, so it is set whenever the block runs.
            local->CNPJCPF = s.Chance(50) ? s.Digitos(14) : s.Digitos(11);
            local->xNome = s.Texto(1, 60);
            local->xLgr = s.Texto(1, 60);
            local->nro = s.Digitos(3);
            local->xCpl = s.Chance(50) ? s.Texto(1, 60) : "";
            local->xBairro = s.Texto(1, 60);
            local->cMun = 3304557;
            local->xMun = "RIO DE JANEIRO";
            local->UF = "RJ";
            // Values below 10000000 have seven digits, so they need a leading zero to make an
            // eight-digit postal code.
            local->CEP = s.Entre(1000000, 99999999);
            local->fone = s.Digitos(10);
            local->email = "local@exemplo.com.br";
            local->IE = s.Digitos(9);
        }
    }
    for (int j = s.Entre(0, 3); j > 0; --j) {
        nfe.autXML.NovoItem().CNPJCPF = s.Chance(50) ? s.Digitos(14) : s.Digitos(11);
    }
    int n = 0;
    // Items are completed in place; none is added here, so a document without items stays without
    // them.
    for (TDetCollectionItem& item : nfe.det) {
        CompletaItem(s, nfe, item, ++n);
    }
    TICMSTot& t = nfe.total.ICMSTot;
    t.vICMSDeson = s.Chance(20) ? s.Valor(10) : Money();
    t.vFCP = s.Chance(20) ? s.Valor(10) : Money();
    t.vBCST = s.Chance(20) ? s.Valor(100) : Money();
    t.vST = s.Chance(20) ? s.Valor(10) : Money();
    t.vFrete = s.Chance(20) ? s.Valor(10) : Money();
    t.vOutro = s.Chance(20) ? s.Valor(10) : Money();
    if (s.Chance(15)) {
        TISSQNtot& i = nfe.total.ISSQNtot;
        i.vServ = s.Valor(900);
        i.vBC = s.Valor(900);
        i.vISS = s.Valor(90);
        i.dCompet = Dia(s);
        i.cRegTrib = static_cast<TpcnRegTribISSQN>(s.Entre(0, 5));
    }
    if (s.Chance(15)) {
        TretTrib& r = nfe.total.retTrib;
        r.vRetPIS = s.Valor(10);
        r.vBCIRRF = s.Valor(100);
        r.vIRRF = s.Valor(10);
    }
    if (nfe.ide.mod == 55 && s.Chance(40)) {
        TTransp& tr = nfe.transp;
        tr.retTransp.vServ = s.Valor(100);
        tr.retTransp.vBCRet = s.Valor(100);
        tr.retTransp.pICMSRet = s.Percentual();
        tr.retTransp.vICMSRet = s.Valor(10);
        tr.retTransp.CFOP = "5352";
        tr.retTransp.cMunFG = 3550308;
        tr.veicTransp.placa = "ABC1D23";
        tr.veicTransp.UF = "SP";
        tr.veicTransp.RNTC = s.Digitos(8);
        for (int j = s.Entre(0, 2); j > 0; --j) {
            TreboqueCollectionItem& r = tr.reboque.NovoItem();
            r.placa = "XYZ" + s.Digitos(4);
            r.UF = "PR";
            r.RNTC = s.Chance(50) ? s.Digitos(8) : "";
        }
        // Volumes are not created here, only completed if the drawn document has them.
        for (TVolCollectionItem& vol : tr.vol) {
            vol.marca = s.Chance(50) ? s.Texto(1, 60) : "";
            vol.nVol = s.Chance(50) ? s.Digitos(5) : "";
            // The factor ten clears the fourth decimal, leaving weights with three: a draw of
            // 1234567 becomes raw 12345670, which is 1234.567.
            vol.pesoL = s.Chance(50) ? Money::FromRaw(s.Entre(1, 9999999) * 10LL) : Money();
        }
    }
    for (TpagCollectionItem& pag : nfe.pag) {
        if (s.Chance(20)) {
            pag.xPag = s.Texto(1, 60);
            pag.dPag = Dia(s);
            pag.CNPJPag = s.Digitos(14);
            pag.UFPag = "SP";
            pag.CNPJReceb = s.Digitos(14);
            pag.idTermPag = s.Texto(1, 40);
        }
    }
    if (s.Chance(20)) {
        nfe.infIntermed.CNPJ = s.Digitos(14);
        nfe.infIntermed.idCadIntTran = s.Texto(1, 60);
    }
    if (s.Chance(30)) {
        nfe.infAdic.infAdFisco = TextoDificil(s);
        // At least one observation is added, so the list is never empty when the block runs.
        for (int j = s.Entre(1, 2); j > 0; --j) {
            TobsFiscoCollectionItem& o = nfe.infAdic.obsFisco.NovoItem();
            o.xCampo = s.Texto(1, 20);
            o.xTexto = TextoDificil(s);
        }
        TprocRefCollectionItem& p = nfe.infAdic.procRef.NovoItem();
        p.nProc = s.Digitos(10);
        p.indProc = static_cast<TpcnIndicadorProcesso>(s.Entre(0, 3));
        p.tpAto = static_cast<TtpAto>(s.Entre(0, 5));
    }
    if (s.Chance(15)) {
        nfe.exporta.UFSaidaPais = "SP";
        nfe.exporta.xLocExporta = s.Texto(1, 60);
        nfe.exporta.xLocDespacho = s.Chance(50) ? s.Texto(1, 60) : "";
    }
    if (s.Chance(20)) {
        nfe.compra.xNEmp = s.Chance(50) ? s.Texto(1, 22) : "";
        nfe.compra.xPed = s.Texto(1, 60);
        nfe.compra.xCont = s.Chance(50) ? s.Texto(1, 60) : "";
    }
    if (s.Chance(10)) {
        TCana& c = nfe.cana;
        c.safra = "2023/2024";
        c.ref = "01/2024";
        // The limit is drawn again before each pass. The first pass runs whatever the draw, since
        // the lowest limit is 1, and a fourth is impossible, so one to three days result, numbered
        // from 1.
        for (int d = 1; d <= s.Entre(1, 3); ++d) {
            TForDiaCollectionItem& f = c.forDia.NovoItem();
            f.dia = d;
            f.qtde = Quatro(s);
        }
        // Thousandths: a draw of 12345 gives 12.345. The general total below is the sum of both
        // quantities.
        c.qTotMes = s.Entre(1, 99999999) / 1000.0;
        c.qTotAnt = s.Entre(1, 99999999) / 1000.0;
        c.qTotGer = c.qTotMes + c.qTotAnt;
        TDeducCollectionItem& d = c.deduc.NovoItem();
        d.xDed = s.Texto(1, 60);
        d.vDed = s.Valor(100);
        c.vFor = s.Valor(9000);
        // There is a single deduction, so the total equals it; the net value below is drawn
        // separately.
        c.vTotDed = d.vDed;
        c.vLiqFor = s.Valor(9000);
    }
}

// The list is built on the first call and shared by reference afterwards. No step reads a field
// that another step changes, so their order does not matter, and applying them twice gives the
// same document as applying them once. A new step should keep to that.
const std::vector<PerdaINI>& PerdasINI() {
    static const std::vector<PerdaINI> perdas = {
        {"o estado do emitente dá o cUF",
         [](TNFe& n) {
             // A negative result means that the state is unknown, and the code then becomes 0.
             const std::int32_t uf = UFToCodigoUF(n.emit.enderEmit.UF);
             n.ide.cUF = uf < 0 ? 0 : uf;
         }},
        {"hSaiEnt não é escrito", [](TNFe& n) { n.ide.hSaiEnt = DateTime(); }},
        {"refNFeSig ao lado de refNFe não é escrito",
         [](TNFe& n) {
             for (TNFrefCollectionItem& r : n.ide.NFref) {
                 // A key made only of blanks counts as missing, and refNFeSig is then kept.
                 if (!Trim(r.refNFe).empty()) {
                     r.refNFeSig.clear();
                 }
             }
         }},
        {"retirada e entrega só levam parte dos campos",
         [](TNFe& n) {
             for (TLocalNFe* l : {static_cast<TLocalNFe*>(&n.retirada), static_cast<TLocalNFe*>(&n.entrega)}) {
                 // A place without CNPJCPF is left untouched, including any other fields it holds.
                 if (!l->CNPJCPF.empty()) {
                     l->xNome.clear();
                     l->CEP = 0;
                     // The country is set to Brazil instead of being cleared, whatever the
                     // original had.
                     l->cPais = kCodigoPaisBrasil;
                     l->xPais = "BRASIL";
                     l->fone.clear();
                     l->email.clear();
                     l->IE.clear();
                 }
             }
         }},
        {"IPI sem cEnq não é escrito",
         [](TNFe& n) {
             for (TDetCollectionItem& d : n.det) {
                 // Without cEnq the whole group is reset, even if seal, producer or tax values
                 // were filled.
                 if (d.imposto.IPI.cEnq.empty()) {
                     d.imposto.IPI = TIPI{};
                 }
             }
         }},
        {"II, PIS-ST, COFINS-ST e ISSQN sem base não são escritos",
         [](TNFe& n) {
             for (TDetCollectionItem& d : n.det) {
                 TImposto& i = d.imposto;
                 // Each of the four groups is judged by its own vBC alone. A PIS-ST with only a
                 // quantity in qBCProd, for instance, is reset as well.
                 if (i.II.vBC <= Money()) {
                     i.II = TII{};
                 }
                 if (i.PISST.vBC <= Money()) {
                     i.PISST = TPISST{};
                 }
                 if (i.COFINSST.vBC <= Money()) {
                     i.COFINSST = TCOFINSST{};
                 }
                 if (i.ISSQN.vBC <= Money()) {
                     i.ISSQN = TISSQN{};
                 }
             }
         }},
        {"detExport sem nDraw não é escrito",
         [](TNFe& n) {
             for (TDetCollectionItem& d : n.det) {
                 // Runs from the last entry to the first because Delete shifts the later ones
                 // down. With entries 1 and 2 of three empty, a forward walk would delete 1, move
                 // 2 into its place and step past it.
                 for (int j = d.prod.detExport.Count() - 1; j >= 0; --j) {
                     if (d.prod.detExport[j].nDraw.empty()) {
                         d.prod.detExport.Delete(j);
                     }
                 }
             }
         }},
        {"medicamentos antes da versão 4.00 não voltam",
         [](TNFe& n) {
             // Version 4.00 itself keeps its medicines; only lower versions have the list emptied.
             if (n.infNFe.Versao < 4.0) {
                 for (TDetCollectionItem& d : n.det) {
                     d.prod.med.Clear();
                 }
             }
         }},
        {"o protocolo de autorização só é escrito", [](TNFe& n) { n.procNFe = TProcNFe{}; }},
    };
    return perdas;
}

// Changes the document in place, so pass a copy if the full one is still needed. Apply it after
// the text has been made: a document reduced beforehand would write a text with nothing left to
// lose.
void AplicaPerdasINI(TNFe& nfe) {
    for (const PerdaINI& p : PerdasINI()) {
        p.aplica(nfe);
    }
}

}  // namespace pdv::teste
