/*
 * Builds a table of named fiscal documents, each paired with XML fragments expected in the written
 * text and, for many of them, fragments that must be absent. A case holds a function that builds
 * its document, so the document is made only when that function is called. The builders start from
 * a complete NFC-e or NF-e base and overwrite just the fields under study, so anything they leave
 * alone still carries the base's values. Amounts are typed in as finished figures, and the ones
 * that depend on each other have to be kept consistent by hand. The fragments spell out
 * neighbouring elements in full, which pins their order and number of decimals as well as their
 * values.
 */
#include "nfeteste_documentos.h"

#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeteste.h"
#include "platform/formatsettings.h"
#include "platform/timezone.h"

namespace pdv::teste {

// Hook that GoogleTest finds by argument-dependent lookup, so it has to stay in the namespace of
// CasoDocumento. With it a failing parameterized test shows the case name instead of a dump of the
// object.
void PrintTo(const CasoDocumento& caso, std::ostream* os) { *os << caso.nome; }

namespace {

// Returns the NFC-e base with the ICMS of its first item replaced by one of the given CST. The
// callback fills in the fields that this CST needs; without one, the group has just its origin and
// code. Nothing outside that item is touched, so the totals stay those of the base.
TNFe ComItemICMS(TpcnCSTIcms cst, const std::function<void(TICMS&)>& ajusta = {}) {
    TNFe nfe = NFCeBase();
    TICMS& icms = nfe.det[0].imposto.ICMS;
    // Clears what the base put there, a 9.00 base at 18% giving 1.62. Without the reset those
    // amounts would remain in any field the callback does not set.
    icms = TICMS{};
    icms.orig = oeNacional;
    icms.CST = cst;
    // The default argument is an empty std::function, and calling an empty one throws
    // std::bad_function_call.
    if (ajusta) {
        ajusta(icms);
    }
    return nfe;
}

// Counterpart of ComItemICMS for issuers under the Simples Nacional, whose items carry a CSOSN in
// place of a CST. The document comes in by value as the last parameter, so a case that needs
// another model can pass its own base and the rest get a fresh NFC-e.
TNFe ComItemCSOSN(TpcnCSOSNIcms csosn, const std::function<void(TICMS&)>& ajusta = {}, TNFe nfe = NFCeBase()) {
    // The issuer's regime has to agree with the item's code, because CSOSN belongs to the Simples
    // Nacional. It shows up as CRT 1 in the expected text of the CSOSN 101 case.
    nfe.emit.CRT = crtSimplesNacional;
    TICMS& icms = nfe.det[0].imposto.ICMS;
    icms = TICMS{};
    icms.orig = oeNacional;
    icms.CSOSN = csosn;
    if (ajusta) {
        ajusta(icms);
    }
    return nfe;
}

// Turns a literal with a decimal point, such as "33.33", into Money under the machine format, so
// the regional settings of the computer play no part. The parse result is dereferenced without a
// check, so the text must be a well-formed number.
Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

}  // namespace

// Returns the NFC-e base with its items replaced by n new ones, numbered from 1 to n. Totals and
// payment stay those of the base and do not grow with n. With n of zero or less the item list is
// left empty.
TNFe ComItens(int n) {
    TNFe nfe = NFCeBase();
    // The base already has an item; without the clear the list would hold n + 1 items, two of them
    // made as number 1.
    nfe.det.Clear();
    for (int i = 1; i <= n; ++i) {
        NovoItem(nfe, i);
    }
    return nfe;
}

// Returns the cases in a fixed order. The fields of a case are its name, its builder, the
// fragments expected and the fragments that must be absent, optionally followed by the number of
// alerts and whether the schema accepts the document. The builders capture nothing, so they stay
// valid after this function returns and each call gives an independent document.
std::vector<CasoDocumento> CasosDocumentos() {
    std::vector<CasoDocumento> c;
    // The untouched base: 2 units at 4.50 give 9.00, ICMS at 18% gives 1.62, and 10.00 in cash
    // leaves 1.00 of change. The absent fragments show that groups with no content are left out
    // and not written empty.
    c.push_back({"nfce_dinheiro_troco",
                 [] { return NFCeBase(); },
                 {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">",
                  "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag><vTroco>1.00</vTroco></pag>",
                  "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>9.00</vBC><pICMS>18.0000</pICMS>"
                  "<vICMS>1.62</vICMS></ICMS00></ICMS>",
                  "<qCom>2.0000</qCom><vUnCom>4.5000000000</vUnCom><vProd>9.00</vProd>",
                  "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi>"},
                 {"<dest>", "<indPag>", "<IPI>", "<cobr>"}});
    // The CPF is given with punctuation and expected as bare digits. A consumer known only by CPF
    // gets neither an address nor a name, and in particular not the fixed name that the
    // homologation case expects.
    c.push_back({"nfce_cpf_consumidor",
                 [] {
                     TNFe n = NFCeBase();
                     n.dest.CNPJCPF = "123.456.789-09";
                     n.dest.indIEDest = inNaoContribuinte;
                     return n;
                 },
                 {"<dest><CPF>12345678909</CPF><indIEDest>9</indIEDest></dest>"},
                 {"<enderDest>", "<xNome>NF-E"}});
    c.push_back({"nfce_cartao",
                 [] {
                     TNFe n = NFCeBase();
                     TpagCollectionItem& p = n.pag[0];
                     p.tPag = fpCartaoCredito;
                     p.vPag = M("9.00");
                     p.tpIntegra = tiPagIntegrado;
                     p.CNPJ = "01027058000191";
                     p.tBand = bcMasterCard;
                     p.cAut = "A1B2C3";
                     // The base pays 10.00 in cash and has 1.00 of change. The card pays exactly
                     // the 9.00 due, so the change goes back to zero, and the expected text then
                     // closes the payment group right after the detPag.
                     n.pag.vTroco = Money();
                     return n;
                 },
                 {"<detPag><tPag>03</tPag><vPag>9.00</vPag><card><tpIntegra>1</tpIntegra><CNPJ>01027058000191</CNPJ>"
                  "<tBand>02</tBand><cAut>A1B2C3</cAut></card></detPag></pag>"},
                 {"<vTroco>"}});
    // A card payment that names its brand but not its integration (a
    // payment read from an INI text without tpIntegra): the brand stays in
    // the document, in a group declared not integrated.
    c.push_back({"nfce_cartao_sem_integracao",
                 [] {
                     TNFe n = NFCeBase();
                     TpagCollectionItem& p = n.pag[0];
                     p.tPag = fpCartaoDebito;
                     p.vPag = M("9.00");
                     // tpIntegra is not set here, yet the expected card group opens with tpIntegra
                     // 2, ahead of the brand. No authorization code is given, so none may appear.
                     p.tBand = bcVisa;
                     n.pag.vTroco = Money();
                     return n;
                 },
                 {"<detPag><tPag>04</tPag><vPag>9.00</vPag><card><tpIntegra>2</tpIntegra><tBand>01</tBand></card>"
                  "</detPag></pag>"},
                 {"<cAut>", "<CNPJ>0"}});
    // An instant payment also gets a card group, here holding nothing but the integration type,
    // since no brand or authorization is set.
    c.push_back({"nfce_pix",
                 [] {
                     TNFe n = NFCeBase();
                     TpagCollectionItem& p = n.pag[0];
                     p.tPag = fpPagamentoInstantaneo;
                     p.vPag = M("9.00");
                     p.tpIntegra = tiPagNaoIntegrado;
                     n.pag.vTroco = Money();
                     return n;
                 },
                 {"<detPag><tPag>17</tPag><vPag>9.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag>"},
                 {"<tBand>"}});
    // The reduced base comes from the item's 9.00: less 33.33% it is 6.0003, rounded to 6.00, and
    // 18% of that is 1.08. The rates are expected with four decimals and the amounts with two.
    c.push_back({"nfce_icms20",
                 [] {
                     return ComItemICMS(cst20, [](TICMS& i) {
                         i.modBC = dbiValorOperacao;
                         i.pRedBC = M("33.33");
                         i.vBC = M("6.00");
                         i.pICMS = M("18");
                         i.vICMS = M("1.08");
                     });
                 },
                 {"<ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>33.3300</pRedBC><vBC>6.00</vBC>"
                  "<pICMS>18.0000</pICMS><vICMS>1.08</vICMS></ICMS20>"}});
    // No callback, so the relief amount and its reason stay unset and the group is expected with
    // just the origin and the code.
    c.push_back({"nfce_icms40",
                 [] { return ComItemICMS(cst40); },
                 {"<ICMS><ICMS40><orig>0</orig><CST>40</CST></ICMS40></ICMS>"}});
    // CST 41 is written inside the ICMS40 group, which serves both codes; the CST element tells
    // them apart. The relief amount and its reason appear together here, while indDeduzDeson,
    // which is not set, must stay out.
    c.push_back({"nfce_icms41_desonerado",
                 [] {
                     return ComItemICMS(cst41, [](TICMS& i) {
                         i.vICMSDeson = M("10");
                         i.motDesICMS = mdiOutros;
                     });
                 },
                 {"<ICMS40><orig>0</orig><CST>41</CST><vICMSDeson>10.00</vICMSDeson><motDesICMS>9</motDesICMS>"
                  "</ICMS40>"},
                 {"<indDeduzDeson>"}});
    // Tax withheld earlier in the chain: 18% of the 8.00 base is 1.44. The substitute's own 0.50
    // goes between the rate and the withheld amount, an order the expected text pins.
    c.push_back({"nfce_icms60",
                 [] {
                     return ComItemICMS(cst60, [](TICMS& i) {
                         i.vBCSTRet = M("8.00");
                         i.pST = M("18");
                         i.vICMSSubstituto = M("0.50");
                         i.vICMSSTRet = M("1.44");
                     });
                 },
                 {"<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>8.00</vBCSTRet><pST>18.0000</pST>"
                  "<vICMSSubstituto>0.50</vICMSSubstituto><vICMSSTRet>1.44</vICMSSTRet></ICMS60>"}});
    // Taxed at 12% on the full 9.00, which gives 1.08. The reduction and substitution fields stay
    // unset, so the group is expected to go straight from modBC to vBC and to end at vICMS.
    c.push_back({"nfce_icms90",
                 [] {
                     return ComItemICMS(cst90, [](TICMS& i) {
                         i.modBC = dbiValorOperacao;
                         i.vBC = M("9");
                         i.pICMS = M("12");
                         i.vICMS = M("1.08");
                     });
                 },
                 {"<ICMS90><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>9.00</vBC><pICMS>12.0000</pICMS>"
                  "<vICMS>1.08</vICMS></ICMS90>"}});
    // An NFC-e item may not carry CSOSN 101 (the credit goes to a taxpayer):
    // its group is written on an NF-e.
    c.push_back({"nfe_csosn101",
                 [] {
                     return ComItemCSOSN(
                         csosn101,
                         [](TICMS& i) {
                             // 1.25% of the 9.00 item is 0.1125, rounded to a credit of 0.11.
                             i.pCredSN = M("1.25");
                             i.vCredICMSSN = M("0.11");
                         },
                         NFeBase());
                 },
                 {"<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN>"
                  "<vCredICMSSN>0.11</vCredICMSSN></ICMSSN101>",
                  "<CRT>1</CRT>"}});
    c.push_back({"nfce_csosn102",
                 [] { return ComItemCSOSN(csosn102); },
                 {"<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>"}});
    // The same withheld figures as the CST 60 case, 18% of 8.00 giving 1.44, but with no
    // vICMSSubstituto, so the expected text goes straight from pST to vICMSSTRet.
    c.push_back({"nfce_csosn500",
                 [] {
                     return ComItemCSOSN(csosn500, [](TICMS& i) {
                         i.vBCSTRet = M("8");
                         i.pST = M("18");
                         i.vICMSSTRet = M("1.44");
                     });
                 },
                 {"<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>8.00</vBCSTRet><pST>18.0000</pST>"
                  "<vICMSSTRet>1.44</vICMSSTRet></ICMSSN500>"}});
    // 7% of 9.00 is 0.63. As with CST 90, only the issuer's own tax is filled in and the optional
    // parts are left out.
    c.push_back({"nfce_csosn900",
                 [] {
                     return ComItemCSOSN(csosn900, [](TICMS& i) {
                         i.modBC = dbiValorOperacao;
                         i.vBC = M("9");
                         i.pICMS = M("7");
                         i.vICMS = M("0.63");
                     });
                 },
                 {"<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>9.00</vBC>"
                  "<pICMS>7.0000</pICMS><vICMS>0.63</vICMS></ICMSSN900>"}});
    // Single-phase fuel tax is an amount per unit, not a percentage: 40 units at 1.2571 make
    // 50.284, rounded to 50.28. Quantity and unit rate are expected with four decimals.
    c.push_back({"nfce_icms02_combustivel",
                 [] {
                     return ComItemICMS(cst02, [](TICMS& i) {
                         i.qBCMono = M("40");
                         i.adRemICMS = M("1.2571");
                         i.vICMSMono = M("50.28");
                     });
                 },
                 {"<ICMS02><orig>0</orig><CST>02</CST><qBCMono>40.0000</qBCMono><adRemICMS>1.2571</adRemICMS>"
                  "<vICMSMono>50.28</vICMSMono></ICMS02>"}});
    c.push_back({"nfce_icms15_combustivel",
                 [] {
                     // The result is kept in a variable because the issuer's regime is changed
                     // afterwards. Own and withheld tax use the same figures, 10 units at 1.2571
                     // giving 12.571, rounded to 12.57. The reduction pRedAdRem is expected with
                     // two decimals, 5.00, unlike the unit rates around it.
                     TNFe n = ComItemICMS(cst15, [](TICMS& i) {
                         i.qBCMono = M("10");
                         i.adRemICMS = M("1.2571");
                         i.vICMSMono = M("12.57");
                         i.qBCMonoReten = M("10");
                         i.adRemICMSReten = M("1.2571");
                         i.vICMSMonoReten = M("12.57");
                         i.pRedAdRem = M("5");
                         i.motRedAdRem = motOutros;
                     });
                     n.emit.CRT = crtSimplesNacional;  // single-phase fuel CSTs whatever the regime
                     return n;
                 },
                 {"<ICMS15><orig>0</orig><CST>15</CST><qBCMono>10.0000</qBCMono><adRemICMS>1.2571</adRemICMS>"
                  "<vICMSMono>12.57</vICMSMono><qBCMonoReten>10.0000</qBCMonoReten>"
                  "<adRemICMSReten>1.2571</adRemICMSReten><vICMSMonoReten>12.57</vICMSMonoReten>"
                  "<pRedAdRem>5.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15>"}});
    c.push_back({"nfce_icms53_combustivel",
                 [] {
                     return ComItemICMS(cst53, [](TICMS& i) {
                         i.qBCMono = M("10");
                         i.adRemICMS = M("1.2571");
                         i.vICMSMonoOp = M("12.57");
                         // Half of 12.57 is 6.285. The deferred part is rounded up to 6.29 and the
                         // tax due is the remainder, 6.28, so the two still add up to 12.57;
                         // rounding both halves up would give 12.58.
                         i.pDif = M("50");
                         i.vICMSMonoDif = M("6.29");
                         i.vICMSMono = M("6.28");
                     });
                 },
                 {"<ICMS53><orig>0</orig><CST>53</CST><qBCMono>10.0000</qBCMono><adRemICMS>1.2571</adRemICMS>"
                  "<vICMSMonoOp>12.57</vICMSMonoOp><pDif>50.0000</pDif><vICMSMonoDif>6.29</vICMSMonoDif>"
                  "<vICMSMono>6.28</vICMSMono></ICMS53>"}});
    // Fuel whose tax was collected earlier uses its own set of fields, those ending in Ret. 10
    // units at 1.2571 give 12.57 as before.
    c.push_back({"nfce_icms61_combustivel",
                 [] {
                     return ComItemICMS(cst61, [](TICMS& i) {
                         i.qBCMonoRet = M("10");
                         i.adRemICMSRet = M("1.2571");
                         i.vICMSMonoRet = M("12.57");
                     });
                 },
                 {"<ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>10.0000</qBCMonoRet>"
                  "<adRemICMSRet>1.2571</adRemICMSRet><vICMSMonoRet>12.57</vICMSMonoRet></ICMS61>"}});
    c.push_back({"nfce_pis_cofins_quantidade",
                 [] {
                     TNFe n = NFCeBase();
                     TImposto& imp = n.det[0].imposto;
                     // The base's PIS is charged by percentage, so it is cleared before the
                     // quantity fields are filled; otherwise both forms would be present in the
                     // same item. Here 2 units at 0.1234 make 0.2468, rounded to 0.25.
                     imp.PIS = TPIS{};
                     imp.PIS.CST = pis03;
                     imp.PIS.qBCProd = M("2");
                     imp.PIS.vAliqProd = M("0.1234");
                     imp.PIS.vPIS = M("0.25");
                     imp.COFINS = TCOFINS{};
                     imp.COFINS.CST = cof03;
                     imp.COFINS.qBCProd = M("2");
                     imp.COFINS.vAliqProd = M("0.5");
                     imp.COFINS.vCOFINS = M("1.00");
                     return n;
                 },
                 {"<PIS><PISQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.1234</vAliqProd>"
                  "<vPIS>0.25</vPIS></PISQtde></PIS>",
                  "<COFINS><COFINSQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
                  "<vCOFINS>1.00</vCOFINS></COFINSQtde></COFINS>"}});
    // CST 07 means no tax is charged, so both groups are expected to hold the code alone. Clearing
    // the two structures first removes the base's amounts.
    c.push_back({"nfce_pis_cofins_nao_tributado",
                 [] {
                     TNFe n = NFCeBase();
                     TImposto& imp = n.det[0].imposto;
                     imp.PIS = TPIS{};
                     imp.PIS.CST = pis07;
                     imp.COFINS = TCOFINS{};
                     imp.COFINS.CST = cof07;
                     return n;
                 },
                 {"<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"}});
    c.push_back({"nfce_pis_cofins_outras",
                 [] {
                     TNFe n = NFCeBase();
                     TImposto& imp = n.det[0].imposto;
                     // Only the code changes, so the base's percentage figures stay: 1.65% of 9.00
                     // is 0.1485, rounded to 0.15. COFINS is cleared and filled by quantity
                     // instead, so one document covers both forms that the "Outr" groups can take.
                     imp.PIS.CST = pis99;
                     imp.COFINS = TCOFINS{};
                     imp.COFINS.CST = cof49;
                     imp.COFINS.qBCProd = M("2");
                     imp.COFINS.vAliqProd = M("0.5");
                     imp.COFINS.vCOFINS = M("1.00");
                     return n;
                 },
                 {"<PISOutr><CST>99</CST><vBC>9.00</vBC><pPIS>1.6500</pPIS><vPIS>0.15</vPIS></PISOutr>",
                  "<COFINSOutr><CST>49</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
                  "<vCOFINS>1.00</vCOFINS></COFINSOutr>"}});
    // With both taxes reset to their defaults their groups vanish, and the expected text has the
    // end of ICMS followed directly by the end of imposto.
    c.push_back({"nfce_sem_pis_cofins",
                 [] {
                     TNFe n = NFCeBase();
                     n.det[0].imposto.PIS = TPIS{};
                     n.det[0].imposto.COFINS = TCOFINS{};
                     return n;
                 },
                 {"</ICMS></imposto>"},
                 {"<PIS>", "<COFINS>"}});
    c.push_back(
        {"nfe_ipi_ie_transporte_cobranca",
         [] {
             TNFe n = NFeBase();
             TIPI& ipi = n.det[0].imposto.IPI;
             // CST 50 selects the taxed form of the group, IPITrib. 10% of the 9.00 base is 0.90,
             // an amount that is repeated in the totals below.
             ipi.CST = ipi50;
             ipi.vBC = M("9");
             ipi.pIPI = M("10");
             ipi.vIPI = M("0.90");
             // An alias for the same document, not a copy: what is set through d is in the n
             // returned at the end.
             TNFe& d = n;
             // Carried by the store's vehicle to a taxpayer of its own state:
             // an interstate NF-e may not name the vehicle.
             d.ide.idDest = doInterna;
             // A CFOP beginning with 5 is an operation within the state, so it has to go with
             // idDest 1. The recipient's address, city code, UF and state registration are all
             // moved to SP for the same reason and must change together.
             d.det[0].prod.DefinirCFOP("5102");
             d.dest.enderDest.xLgr = "AVENIDA PAULISTA";
             d.dest.enderDest.xBairro = "BELA VISTA";
             d.dest.enderDest.cMun = 3550308;
             d.dest.enderDest.xMun = "SAO PAULO";
             d.dest.enderDest.UF = "SP";
             // The postal code is held as a number, so its leading zero is lost here; the expected
             // text has it padded back to eight digits, 01310100.
             d.dest.enderDest.CEP = 1310100;
             d.dest.IE = "110042490114";
             d.total.ICMSTot.vIPI = M("0.90");
             // 9.00 of goods plus 0.90 of IPI. The invoice, the sum of the two instalments and the
             // payment below repeat this 9.90, so a change here must be carried to them.
             d.total.ICMSTot.vNF = M("9.90");
             d.transp.modFrete = mfContaDestinatario;
             d.transp.transporta.CNPJCPF = "11444777000161";
             d.transp.transporta.xNome = "TRANSPORTES RAPIDOS LTDA";
             // An exempt carrier has this word in place of a registration number, and it is
             // expected to reach the XML unchanged.
             d.transp.transporta.IE = "ISENTO";
             d.transp.transporta.xEnder = "RODOVIA BR 116 KM 10";
             d.transp.transporta.xMun = "SAO PAULO";
             d.transp.transporta.UF = "SP";
             d.transp.veicTransp.placa = "ABC1D23";
             d.transp.veicTransp.UF = "SP";
             TVolCollectionItem& vol = d.transp.vol.NovoItem();
             vol.qVol = 3;
             vol.esp = "CAIXA";
             vol.marca = "EXEMPLO";
             vol.pesoL = M("12.5");
             vol.pesoB = M("13.25");
             // Seals form a list inside the volume, expected after its weights. The first volume
             // is completed before the second is added, so the reference to it is not used after
             // the list grows.
             vol.lacres.NovoItem().nLacre = "L-0001";
             // A volume with nothing but a quantity: its unset texts and weights must leave no
             // elements behind.
             d.transp.vol.NovoItem().qVol = 1;
             d.cobr.fat.nFat = "100";
             // No discount is set, yet the expected text has vDesc written as 0.00 between the
             // original and the net amount, so here a zero is not omitted.
             d.cobr.fat.vOrig = M("9.90");
             d.cobr.fat.vLiq = M("9.90");
             for (int i = 1; i <= 2; ++i) {
                 TDupCollectionItem& dup = d.cobr.dup.NovoItem();
                 dup.nDup = "00" + std::to_string(i);
                 // The instalments fall due one and two months after the issue in March: i = 1
                 // gives 2024-04-05 and i = 2 gives 2024-05-05. The result of Encode is
                 // dereferenced unchecked, so the month must stay within 1 to 12.
                 dup.dVenc = *DateTime::Encode(2024, 3 + i, 5);
                 dup.vDup = M("4.95");
             }
             // Raised to the new total, IPI included. Payment and total are then equal, and no
             // vTroco may appear.
             d.pag[0].vPag = M("9.90");
             return n;
         },
         {"<mod>55</mod>", "<dhSaiEnt>2024-03-05T16:00:00-03:00</dhSaiEnt>",
          "<dest><CNPJ>11444777000161</CNPJ><xNome>COMERCIO DESTINO LTDA</xNome><enderDest>",
          "<UF>SP</UF><CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest><indIEDest>1</indIEDest>"
          "<IE>110042490114</IE></dest>",
          "<idDest>1</idDest>", "<CFOP>5102</CFOP>",
          "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>9.00</vBC><pIPI>10.0000</pIPI><vIPI>0.90</vIPI>"
          "</IPITrib></IPI>",
          "<transp><modFrete>1</modFrete><transporta><CNPJ>11444777000161</CNPJ>", "<IE>ISENTO</IE>",
          "<veicTransp><placa>ABC1D23</placa><UF>SP</UF></veicTransp>",
          "<vol><qVol>3</qVol><esp>CAIXA</esp><marca>EXEMPLO</marca><pesoL>12.500</pesoL>"
          "<pesoB>13.250</pesoB><lacres><nLacre>L-0001</nLacre></lacres></vol><vol><qVol>1</qVol></vol>",
          "<cobr><fat><nFat>100</nFat><vOrig>9.90</vOrig><vDesc>0.00</vDesc><vLiq>9.90</vLiq></fat>"
          "<dup><nDup>001</nDup><dVenc>2024-04-05</dVenc><vDup>4.95</vDup></dup>",
          "<detPag><tPag>15</tPag><vPag>9.90</vPag></detPag></pag>"},
         {"<infNFeSupl>", "<vTroco>"}});
    c.push_back({"nfce_homologacao",
                 [] {
                     TNFe n = NFCeBase();
                     // In the homologation environment the recipient's name and the description of
                     // the first item are expected to give way to fixed notices. The real texts
                     // are therefore listed among the fragments that must be absent.
                     n.ide.tpAmb = taHomologacao;
                     n.dest.CNPJCPF = "12345678909";
                     n.dest.xNome = "MARIA DA SILVA";
                     n.dest.indIEDest = inNaoContribuinte;
                     // A second item shows that the notice replaces only the first description,
                     // since this one must come out as given. It also doubles the totals set
                     // below: 18.00 of goods, 3.24 of ICMS at 18%, and 20.00 paid with 2.00 of
                     // change.
                     NovoItem(n, 2).prod.xProd = "SEGUNDO ITEM";
                     n.total.ICMSTot.vProd = M("18");
                     n.total.ICMSTot.vNF = M("18");
                     n.total.ICMSTot.vBC = M("18");
                     n.total.ICMSTot.vICMS = M("3.24");
                     n.pag[0].vPag = M("20");
                     n.pag.vTroco = M("2");
                     // Called after the other changes, so that whatever it takes from the document
                     // is already in its final state, environment and totals included.
                     DefineQRCode(n);
                     return n;
                 },
                 {"<tpAmb>2</tpAmb>", "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>",
                  "<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>",
                  "<xProd>SEGUNDO ITEM</xProd>"},
                 {"MARIA DA SILVA", "REFRIGERANTE"}});
    // The largest item count that the schema takes, as the next case shows by going one over. The
    // alert count and the schema result are left at their defaults here; only the 991-item case
    // sets them.
    c.push_back({"nfce_990_itens", [] { return ComItens(990); }, {"<det nItem=\"990\">"}, {"<det nItem=\"991\">"}});
    // 991 items: all written, one alert; the schema refuses the 991st det.
    c.push_back({"nfce_991_itens", [] { return ComItens(991); }, {"<det nItem=\"991\">"}, {}, 1, false});
    return c;
}

}  // namespace pdv::teste
