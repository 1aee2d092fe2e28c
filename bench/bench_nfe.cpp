// Writing an NFC-e of 30 items: our writer (TNFeW over TGerador, with every
// field check and alert rule) beside a libxml2 xmlTextWriter that writes the
// same document from the same model (the reference, here only).
// BM_Razao times both on the same document and reports ours over the
// reference as the counter "razao".

#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosicms.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigospagamento.h"
#include "fiscal/codes/codigostributos.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/nfe/nfew.h"
#include "platform/timezone.h"

namespace pdv {
namespace {

// Takes hundredths and scales them to the four decimal places Money keeps in its raw value: M(450)
// gives raw 45000, which is 4.50.
Money M(std::int64_t centavos) { return Money::FromRaw(centavos * 100); }

// Builds the one document that both writers are timed on. Nothing in it is random or read from the
// clock, so runs can be compared. The totals and the payment are typed in by hand, not summed, so
// a change to the item loop has to be carried over to them.
TNFe NFCe30Itens() {
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    TIde& ide = nfe.ide;
    ide.cUF = 35;
    ide.cNF = 12345678;
    ide.natOp = "VENDA AO CONSUMIDOR";
    ide.mod = 65;
    ide.serie = 1;
    ide.nNF = 100;
    // A fixed moment keeps the text the same from run to run. The result is dereferenced at once,
    // so the parts must stay a valid date.
    ide.dEmi = *DateTime::Encode(2024, 3, 5, 14, 7, 9);
    ide.tpNF = tnSaida;
    ide.idDest = doInterna;
    ide.cMunFG = 3550308;
    ide.tpImp = tiNFCe;
    ide.tpAmb = taProducao;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    ide.verProc = "PDV 1.0";
    nfe.emit.CNPJCPF = "11222333000181";
    nfe.emit.xNome = "MERCADO EXEMPLO LTDA";
    nfe.emit.xFant = "MERCADO EXEMPLO";
    TenderEmit& e = nfe.emit.enderEmit;
    e.xLgr = "RUA DAS FLORES";
    e.nro = "100";
    e.xBairro = "CENTRO";
    e.cMun = 3550308;
    e.xMun = "SAO PAULO";
    e.UF = "SP";
    e.CEP = 1001000;
    e.fone = "1133334444";
    nfe.emit.IE = "111222333444";
    // Quantities go 2, 3, 4, 1 and repeat, so line values and tax amounts differ between
    // neighbouring items. Over 30 items they add up to 75 units: seven full rounds of 10, then 2
    // and 3.
    for (int i = 1; i <= 30; ++i) {
        TDetCollectionItem& item = nfe.det.NovoItem();
        TProd& p = item.prod;
        p.nItem = i;
        p.cProd = std::to_string(1000 + i);
        p.cEAN = "SEM GTIN";
        // Every third name carries accented letters and an ampersand, so both writers also have to
        // escape text and handle characters of more than one byte.
        p.xProd = i % 3 == 0 ? "PÃO FRANCÊS & CIA" : "REFRIGERANTE LATA 350ML";
        p.NCM = "22021000";
        p.CFOP = "5102";
        p.uCom = "UN";
        p.qCom = Money::FromInt(i % 4 + 1);
        // Unit prices are doubles, unlike the Money amounts around them, which is why the
        // reference writes them through Ref::F and not Ref::D.
        p.vUnCom = 4.5;
        p.vProd = M(450 * (i % 4 + 1));
        p.cEANTrib = "SEM GTIN";
        p.uTrib = "UN";
        p.qTrib = p.qCom;
        p.vUnTrib = 4.5;
        TICMS& icms = item.imposto.ICMS;
        icms.CST = cst00;
        icms.modBC = dbiValorOperacao;
        icms.vBC = p.vProd;
        icms.pICMS = Money::FromInt(18);
        // 18% of the 4.50 unit price is 0.81, times the quantity: an item of 3 units has a base of
        // 13.50 and a tax of 2.43.
        icms.vICMS = M(81 * (i % 4 + 1));
        item.imposto.vTotTrib = M(120);
        item.imposto.PIS.CST = pis01;
        item.imposto.PIS.vBC = p.vProd;
        item.imposto.PIS.pPIS = Money::FromRaw(16500);
        item.imposto.PIS.vPIS = M(7);
        item.imposto.COFINS.CST = cof01;
        item.imposto.COFINS.vBC = p.vProd;
        item.imposto.COFINS.pCOFINS = Money::FromRaw(76000);
        item.imposto.COFINS.vCOFINS = M(34);
    }
    // The sums of the loop above: 75 units at 4.50 are 337.50, and 75 times 0.81 is 60.75.
    nfe.total.ICMSTot.vBC = M(33750);
    nfe.total.ICMSTot.vICMS = M(6075);
    nfe.total.ICMSTot.vProd = M(33750);
    nfe.total.ICMSTot.vNF = M(33750);
    nfe.transp.modFrete = mfSemFrete;
    TpagCollectionItem& pag = nfe.pag.NovoItem();
    pag.tPag = fpDinheiro;
    // 350.00 handed over for a sale of 337.50 leaves the 12.50 of change set below.
    pag.vPag = M(35000);
    nfe.pag.vTroco = M(1250);
    nfe.infRespTec.CNPJ = "11222333000181";
    nfe.infRespTec.xContato = "SUPORTE PDV";
    nfe.infRespTec.email = "suporte@exemplo.com.br";
    nfe.infRespTec.fone = "1133334444";
    nfe.infNFeSupl.qrCode =
        "https://www.nfce.fazenda.sp.gov.br/qrcode?p=352403112223330001816500100000010011234567"
        "8|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567";
    nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
    return nfe;
}

// ---- reference: the same elements through xmlTextWriter -------------------------

struct Ref {
    // Borrowed, not owned: EscreveReferencia creates the writer and frees it, and this struct must
    // not be used after that.
    xmlTextWriterPtr w;
    void E(const char* tag, const std::string& v) { xmlTextWriterWriteElement(w, BAD_CAST tag, BAD_CAST v.c_str()); }
    // Formats from the raw integer without going through floating point. With casas 2 the digits
    // past the hundredths are cut, not rounded: raw 45000 gives "4.50" and raw 12345 gives "1.23".
    // Any other casas gives four places, so raw 16500 becomes "1.6500".
    void D(const char* tag, Money m, int casas) {
        char buf[48];
        std::int64_t r = m.raw();
        if (casas == 2) {
            std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(r / 10000),
                          static_cast<long long>((r % 10000) / 100));
        } else {
            std::snprintf(buf, sizeof buf, "%lld.%04lld", static_cast<long long>(r / 10000),
                          static_cast<long long>(r % 10000));
        }
        xmlTextWriterWriteElement(w, BAD_CAST tag, BAD_CAST buf);
    }
    // Ten fixed decimals, so 4.5 is written as "4.5000000000".
    void F(const char* tag, double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10f", v);
        xmlTextWriterWriteElement(w, BAD_CAST tag, BAD_CAST buf);
    }
    void I(const char* tag, long long v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", v);
        xmlTextWriterWriteElement(w, BAD_CAST tag, BAD_CAST buf);
    }
    // S opens an element and X closes the one opened last, so calls must pair up and nest; the
    // other helpers open and close their own element. A forgotten X gives no malformed text,
    // because ending the document closes what is still open, but the elements after it land inside
    // the wrong parent.
    void S(const char* tag) { xmlTextWriterStartElement(w, BAD_CAST tag); }
    void X() { xmlTextWriterEndElement(w); }
};

// Writes the elements in document order straight from the model, with no field checks and no
// indentation. It leaves nfe untouched and expects chave as the bare 44-digit key, without the
// "NFe" prefix. The set of elements is fixed to suit NFCe30Itens, so a field added there has to be
// added here too, or the two writers stop doing the same work.
std::string EscreveReferencia(const TNFe& nfe, const std::string& chave) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buf, 0);
    Ref r{w};
    xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr);
    r.S("NFe");
    xmlTextWriterWriteAttribute(w, BAD_CAST "xmlns", BAD_CAST "http://www.portalfiscal.inf.br/nfe");
    r.S("infNFe");
    xmlTextWriterWriteAttribute(w, BAD_CAST "versao", BAD_CAST "4.00");
    xmlTextWriterWriteAttribute(w, BAD_CAST "Id", BAD_CAST("NFe" + chave).c_str());
    const TIde& ide = nfe.ide;
    r.S("ide");
    r.I("cUF", ide.cUF);
    // Repeats as text the cNF set in NFCe30Itens; the two must be changed together.
    r.E("cNF", "12345678");
    r.E("natOp", ide.natOp);
    r.I("mod", ide.mod);
    r.I("serie", ide.serie);
    r.I("nNF", ide.nNF);
    r.E("dhEmi", pcnAuxiliar::DateTimeWithTimeZone(ide.dEmi, ide.cUF));
    r.E("tpNF", TipoNFeToStr(ide.tpNF));
    r.E("idDest", DestinoOperacaoToStr(ide.idDest));
    r.I("cMunFG", ide.cMunFG);
    r.E("tpImp", TipoImpressaoToStr(ide.tpImp));
    r.E("tpEmis", TipoEmissaoToStr(ide.tpEmis));
    // The check digit is the 44th and last digit of the key, at index 43. A key shorter than 43
    // characters would make substr throw.
    r.E("cDV", chave.substr(43));
    r.E("tpAmb", TipoAmbienteToStr(ide.tpAmb));
    r.E("finNFe", FinalidadeNFeToStr(ide.finNFe));
    r.E("indFinal", ConsumidorFinalToStr(ide.indFinal));
    r.E("indPres", PresencaCompradorToStr(ide.indPres));
    r.E("procEmi", ProcessoEmissaoToStr(ide.procEmi));
    r.E("verProc", ide.verProc);
    r.X();
    const TEmit& emit = nfe.emit;
    r.S("emit");
    r.E("CNPJ", emit.CNPJCPF);
    r.E("xNome", emit.xNome);
    r.E("xFant", emit.xFant);
    r.S("enderEmit");
    r.E("xLgr", emit.enderEmit.xLgr);
    r.E("nro", emit.enderEmit.nro);
    r.E("xBairro", emit.enderEmit.xBairro);
    r.I("cMun", emit.enderEmit.cMun);
    r.E("xMun", emit.enderEmit.xMun);
    r.E("UF", emit.enderEmit.UF);
    char cep[16];
    // Pads with zeros on the left, since the number has lost them: 1001000 is written as
    // "01001000".
    std::snprintf(cep, sizeof cep, "%08d", emit.enderEmit.CEP);
    r.E("CEP", cep);
    r.I("cPais", 1058);
    r.E("xPais", emit.enderEmit.xPais);
    r.E("fone", emit.enderEmit.fone);
    r.X();
    r.E("IE", emit.IE);
    r.E("CRT", CRTToStr(emit.CRT));
    r.X();
    for (const TDetCollectionItem& item : nfe.det) {
        const TProd& p = item.prod;
        r.S("det");
        xmlTextWriterWriteAttribute(w, BAD_CAST "nItem", BAD_CAST std::to_string(p.nItem).c_str());
        r.S("prod");
        r.E("cProd", p.cProd);
        r.E("cEAN", p.cEAN);
        r.E("xProd", p.xProd);
        r.E("NCM", p.NCM);
        r.E("CFOP", p.CFOP);
        r.E("uCom", p.uCom);
        r.D("qCom", p.qCom, 4);
        r.F("vUnCom", p.vUnCom);
        r.D("vProd", p.vProd, 2);
        r.E("cEANTrib", p.cEANTrib);
        r.E("uTrib", p.uTrib);
        r.D("qTrib", p.qTrib, 4);
        r.F("vUnTrib", p.vUnTrib);
        r.E("indTot", IndicadorTotalToStr(p.indTot));
        r.X();
        const TImposto& imp = item.imposto;
        r.S("imposto");
        r.D("vTotTrib", imp.vTotTrib, 2);
        r.S("ICMS");
        // The group name is fixed, not chosen from the CST, so it fits only items with cst00, as
        // the model has. The PISAliq and COFINSAliq groups below are tied to pis01 and cof01 in
        // the same way.
        r.S("ICMS00");
        r.E("orig", OrigemMercadoriaToStr(imp.ICMS.orig));
        r.E("CST", CSTIcmsToStr(imp.ICMS.CST));
        r.E("modBC", DeterminacaoBaseIcmsToStr(imp.ICMS.modBC));
        r.D("vBC", imp.ICMS.vBC, 2);
        r.D("pICMS", imp.ICMS.pICMS, 4);
        r.D("vICMS", imp.ICMS.vICMS, 2);
        r.X();
        r.X();
        r.S("PIS");
        r.S("PISAliq");
        r.E("CST", CstPisToStr(imp.PIS.CST));
        r.D("vBC", imp.PIS.vBC, 2);
        r.D("pPIS", imp.PIS.pPIS, 4);
        r.D("vPIS", imp.PIS.vPIS, 2);
        r.X();
        r.X();
        r.S("COFINS");
        r.S("COFINSAliq");
        r.E("CST", CstCofinsToStr(imp.COFINS.CST));
        r.D("vBC", imp.COFINS.vBC, 2);
        r.D("pCOFINS", imp.COFINS.pCOFINS, 4);
        r.D("vCOFINS", imp.COFINS.vCOFINS, 2);
        r.X();
        r.X();
        r.X();
        r.X();
    }
    const TICMSTot& t = nfe.total.ICMSTot;
    r.S("total");
    r.S("ICMSTot");
    // The list order is the order of output. The first entry spells out std::pair so that the
    // element type can be deduced; the others convert to it. Totals the model never sets are
    // written as well.
    for (auto [tag, valor] : {std::pair{"vBC", t.vBC},
                              {"vICMS", t.vICMS},
                              {"vICMSDeson", t.vICMSDeson},
                              {"vFCP", t.vFCP},
                              {"vBCST", t.vBCST},
                              {"vST", t.vST},
                              {"vFCPST", t.vFCPST},
                              {"vFCPSTRet", t.vFCPSTRet},
                              {"vProd", t.vProd},
                              {"vFrete", t.vFrete},
                              {"vSeg", t.vSeg},
                              {"vDesc", t.vDesc},
                              {"vII", t.vII},
                              {"vIPI", t.vIPI},
                              {"vIPIDevol", t.vIPIDevol},
                              {"vPIS", t.vPIS},
                              {"vCOFINS", t.vCOFINS},
                              {"vOutro", t.vOutro},
                              {"vNF", t.vNF}}) {
        r.D(tag, valor, 2);
    }
    r.X();
    r.X();
    r.S("transp");
    r.E("modFrete", ModalidadeFreteToStr(nfe.transp.modFrete));
    r.X();
    r.S("pag");
    for (const TpagCollectionItem& p : nfe.pag) {
        r.S("detPag");
        r.E("tPag", FormaPagamentoToStr(p.tPag));
        r.D("vPag", p.vPag, 2);
        r.X();
    }
    r.D("vTroco", nfe.pag.vTroco, 2);
    r.X();
    r.S("infRespTec");
    r.E("CNPJ", nfe.infRespTec.CNPJ);
    r.E("xContato", nfe.infRespTec.xContato);
    r.E("email", nfe.infRespTec.email);
    r.E("fone", nfe.infRespTec.fone);
    r.X();
    r.X();
    r.S("infNFeSupl");
    r.E("qrCode", nfe.infNFeSupl.qrCode);
    r.E("urlChave", nfe.infNFeSupl.urlChave);
    r.X();
    r.X();
    xmlTextWriterEndDocument(w);
    // Freeing the writer flushes whatever it still holds into buf, so it comes before the buffer
    // is read. The writer does not own buf, which is freed apart, after its content has been
    // copied into the string.
    xmlFreeTextWriter(w);
    std::string xml(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                    static_cast<std::size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return xml;
}

// Takes the document by non-const reference because writing it also fills in infNFe.ID, which the
// other benchmarks read for the key.
std::string EscreveNosso(TNFe& nfe) {
    TNFeW w(nfe);
    // The reference writes no signature element, so ours is told to leave it out too.
    w.Opcoes.GerarTagAssinatura = taNunca;
    w.GeraXmlNFe();
    // The string is a member of a local object, which a plain return would copy; the move keeps
    // that copy out of the measured time.
    return std::move(w.Gerador.ArquivoFormatoXML);
}

// Sets the detection mode on the shared time zone configuration. Each benchmark calls it for
// itself, as a filter may run any one of them alone.
void Prepara() { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }

// The document is built once, outside the loop; each pass pays for setting up the writer,
// generating the text and tearing both down.
void BM_TNFeW(benchmark::State& state) {
    Prepara();
    TNFe nfe = NFCe30Itens();
    for (auto _ : state) {
        std::string xml = EscreveNosso(nfe);
        benchmark::DoNotOptimize(xml);
    }
}
BENCHMARK(BM_TNFeW);

void BM_XmlTextWriter(benchmark::State& state) {
    Prepara();
    TNFe nfe = NFCe30Itens();
    EscreveNosso(nfe);  // the key
    // Drops the three letters "NFe" in front of the key, which EscreveReferencia puts back for the
    // Id attribute.
    std::string chave = nfe.infNFe.ID.substr(3);
    for (auto _ : state) {
        std::string xml = EscreveReferencia(nfe, chave);
        benchmark::DoNotOptimize(xml);
    }
}
BENCHMARK(BM_XmlTextWriter);

// Both writers run in turn within each pass, so a slow spell of the machine weighs on both sides
// of the ratio. The time the library reports for this row covers the two together; only the
// counter tells them apart.
void BM_Razao(benchmark::State& state) {
    Prepara();
    TNFe nfe = NFCe30Itens();
    EscreveNosso(nfe);
    std::string chave = nfe.infNFe.ID.substr(3);
    using Relogio = std::chrono::steady_clock;
    Relogio::duration nosso{}, referencia{};
    for (auto _ : state) {
        auto t0 = Relogio::now();
        std::string a = EscreveNosso(nfe);
        auto t1 = Relogio::now();
        std::string b = EscreveReferencia(nfe, chave);
        auto t2 = Relogio::now();
        // Kept after the last clock reading so that it counts for neither side; the two strings
        // are likewise released only at the end of the pass.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        nosso += t1 - t0;
        referencia += t2 - t1;
    }
    // A ratio of summed times, not a mean of ratios per pass: 300 ms of ours over 200 ms of the
    // reference gives 1.5, and above 1 ours is the slower.
    state.counters["razao"] =
        std::chrono::duration<double>(nosso).count() / std::chrono::duration<double>(referencia).count();
}
BENCHMARK(BM_Razao);

}  // namespace
}  // namespace pdv
