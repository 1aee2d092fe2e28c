/*
 * Builds random NFe and NFCe documents whose codes, check digits and field lengths are drawn
 * within chosen ranges, while the amounts are independent draws that need not add up. One Sorteio
 * passes through the whole chain and supplies each choice. SorteiaDocumento fills the header and
 * issuer first, because the item helpers branch on the model and on the issuer's CRT. It then
 * draws items, totals, transport, billing and payments, and composes the QR code last, since that
 * text contains the access key derived from fields set before it. The small helpers at the top
 * produce registration numbers and barcodes with computed check digits.
 */
#include "nfeteste_aleatorio.h"

#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/codes/validadoresdfe.h"
#include "nfeteste.h"
#include "platform/formatsettings.h"
#include "platform/timezone.h"

namespace pdv::teste {
namespace {

// In each row cUF equals the first two digits of cMun (35 and 3550308), so a new row must keep
// that pairing. The list mixes states with different UTC offsets, for example Sao Paulo at -3,
// Manaus at -4 and Rio Branco at -5.
const Municipio kMunicipios[] = {
    {35, "SP", 3550308, "SAO PAULO"}, {33, "RJ", 3304557, "RIO DE JANEIRO"}, {31, "MG", 3106200, "BELO HORIZONTE"},
    {41, "PR", 4106902, "CURITIBA"},  {43, "RS", 4314902, "PORTO ALEGRE"},   {29, "BA", 2927408, "SALVADOR"},
    {53, "DF", 5300108, "BRASILIA"},  {13, "AM", 1302603, "MANAUS"},         {12, "AC", 1200401, "RIO BRANCO"},
    {51, "MT", 5103403, "CUIABA"},
};

// Weights run from the right, starting at 2 and going back to 2 after pesoMax. For base
// 112223330001 with pesoMax 9 the sum is 102, the remainder 3 and the digit 8; with that 8
// appended the sum is 120, the remainder 10 and the digit 1, which gives 11222333000181. The base
// must hold digits only, because each character is converted by subtracting '0'.
std::string DigitoMod11(const std::string& base, int pesoMax) {
    int soma = 0;
    int peso = 2;
    for (std::size_t i = base.size(); i-- > 0;) {
        soma += (base[i] - '0') * peso;
        peso = peso == pesoMax ? 2 : peso + 1;
    }
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    int r = soma % 11;
    return std::to_string(r < 2 ? 0 : 11 - r);
}

// Twelve base digits (1, seven drawn, 0001) plus two check digits make 14, without punctuation.
// The second call must come after the first, because its sum includes the first check digit.
// SorteiaDocumento relies on the length of 14 to tell a company from a person.
std::string CNPJ(Sorteio& s) {
    std::string b = "1" + s.Digitos(7) + "0001";
    b += DigitoMod11(b, 9);
    b += DigitoMod11(b, 9);
    return b;
}

// Nine base digits plus two check digits make 11. With pesoMax 11 the weights never wrap: the
// first pass uses 2 to 10 and the second 2 to 11.
std::string CPF(Sorteio& s) {
    std::string b = "1" + s.Digitos(8);
    b += DigitoMod11(b, 11);
    b += DigitoMod11(b, 11);
    return b;
}

// The drawn size counts the leading 7 and the check digit, hence the minus 2: for 13, one 7,
// eleven drawn digits and one check digit.
std::string GTIN(Sorteio& s) {
    static const int tamanhos[] = {8, 12, 13, 14};
    return ComDigitoGTIN("7" + s.Digitos(s.De(tamanhos) - 2));
}

// Fills the ICMS fields first and picks the tax code last, so the values do not depend on the code
// and an item can carry groups that its code has no use for. Reads nfe.emit.CRT, which must be set
// before the call.
void SorteiaICMS(Sorteio& s, TNFe& nfe, TICMS& i) {
    i.orig = static_cast<TpcnOrigemMercadoria>(s.Entre(0, 8));
    i.modBC = static_cast<TpcnDeterminacaoBaseIcms>(s.Entre(0, 3));
    i.modBCST = static_cast<TpcnDeterminacaoBaseIcmsST>(s.Entre(0, 6));
    i.motDesICMS = mdiOutros;
    i.motDesICMSST = mdiOutros;
    i.indDeduzDeson = static_cast<TIndicadorEx>(s.Entre(0, 2));
    // Values that the layout groups together are drawn together: all or none.
    auto v = [&s](bool sim) { return sim ? s.Valor(900) : Money(); };
    // Like v, returns a zero Money without drawing when the flag is false, so the number of draws
    // taken from s varies with the flags.
    auto p = [&s](bool sim) { return sim ? s.Percentual() : Money(); };
    bool proprio = s.Chance(90);
    i.vBC = v(proprio);
    i.pICMS = p(proprio);
    i.vICMS = v(proprio);
    i.pRedBC = p(proprio && s.Chance(70));
    bool fcp = proprio && s.Chance(30);  // FCP only beside the own ICMS
    i.vBCFCP = v(fcp);
    i.pFCP = p(fcp);
    i.vFCP = v(fcp);
    bool st = s.Chance(60);
    i.pMVAST = p(st && s.Chance(50));
    i.pRedBCST = p(st && s.Chance(30));
    i.vBCST = v(st);
    i.pICMSST = p(st);
    i.vICMSST = v(st);
    bool fcpST = st && s.Chance(30);  // FCP-ST only beside ST
    i.vBCFCPST = v(fcpST);
    i.pFCPST = p(fcpST);
    i.vFCPST = v(fcpST);
    i.vICMSDeson = v(s.Chance(20));
    i.vICMSSTDeson = v(s.Chance(20));
    bool dif = s.Chance(50);
    i.vICMSOp = v(dif);
    i.pDif = p(dif);
    i.vICMSDif = v(dif);
    bool fcpDif = s.Chance(20);
    i.pFCPDif = p(fcpDif);
    i.vFCPDif = v(fcpDif);
    i.vFCPEfet = v(fcpDif);
    bool retido = s.Chance(50);
    i.vBCSTRet = v(retido);
    i.pST = p(retido);
    i.vICMSSubstituto = v(retido);
    i.vICMSSTRet = v(retido);
    bool fcpRet = s.Chance(20);
    i.vBCFCPSTRet = v(fcpRet);
    i.pFCPSTRet = p(fcpRet);
    i.vFCPSTRet = v(fcpRet);
    bool efetivo = s.Chance(20);
    i.pRedBCEfet = p(efetivo);
    i.vBCEfet = v(efetivo);
    i.pICMSEfet = p(efetivo);
    i.vICMSEfet = v(efetivo);
    bool credito = s.Chance(70);
    i.pCredSN = p(credito);
    i.vCredICMSSN = v(credito);
    // The single-phase quantities may stay zero, while their rates and tax amounts are drawn
    // regardless, so a rate can appear without its quantity.
    i.qBCMono = v(s.Chance(70));
    i.adRemICMS = s.Valor(5);
    i.vICMSMono = v(true);
    i.qBCMonoReten = v(s.Chance(70));
    i.adRemICMSReten = s.Valor(5);
    i.vICMSMonoReten = v(true);
    // Raw Money counts ten-thousandths, so 1 to 9999 times 100 gives 0.01 to 99.99 in steps of
    // 0.01.
    i.pRedAdRem = s.Chance(30) ? Money::FromRaw(s.Entre(1, 9999) * 100LL) : Money();
    i.motRedAdRem = s.Chance(50) ? motTranspColetivo : motOutros;
    i.vICMSMonoOp = v(s.Chance(70));
    i.vICMSMonoDif = v(s.Chance(70));
    i.qBCMonoRet = v(s.Chance(70));
    i.adRemICMSRet = s.Valor(5);
    i.vICMSMonoRet = v(true);
    static const TpcnCSTIcms combustivel[] = {cst02, cst15, cst53, cst61};
    static const TpcnCSTIcms normal[] = {cst00, cst10, cst20, cst30, cst40, cst41, cst50, cst51, cst60, cst70, cst90};
    static const TpcnCSOSNIcms simples[] = {csosn101, csosn102, csosn103, csosn201, csosn202,
                                            csosn203, csosn300, csosn400, csosn500, csosn900};
    // About one item in ten takes a fuel code whatever the issuer's regime. The others follow the
    // regime: CSOSN for Simples Nacional, CST otherwise. Only one of the two fields is assigned
    // here; the other keeps its default.
    if (s.Chance(10)) {
        i.CST = s.De(combustivel);
    } else if (nfe.emit.CRT == crtSimplesNacional) {
        i.CSOSN = s.De(simples);
    } else {
        i.CST = s.De(normal);
    }
}

// One drawn ordinal is cast to both enums, so PIS and COFINS get matching codes only while the two
// enums list them in the same order. The code then decides between a quantity basis, a percentage
// basis or no values.
void SorteiaPISCOFINS(Sorteio& s, TImposto& imp) {
    int cst = s.Entre(0, 32);
    imp.PIS.CST = static_cast<TpcnCstPis>(cst);
    imp.COFINS.CST = static_cast<TpcnCstCofins>(cst);
    // Code 03 goes by quantity, and codes from 49 up do so half the time. The range comparisons
    // depend on the declaration order of the enum.
    bool quantidade = imp.PIS.CST == pis03 || (imp.PIS.CST >= pis49 && s.Chance(50));
    bool nt = imp.PIS.CST >= pis04 && imp.PIS.CST <= pis09;
    if (!nt && quantidade) {
        imp.PIS.qBCProd = s.Valor(100);
        imp.PIS.vAliqProd = s.Percentual();
        imp.COFINS.qBCProd = imp.PIS.qBCProd;
        imp.COFINS.vAliqProd = s.Percentual();
    } else if (!nt) {
        imp.PIS.vBC = s.Valor(900);
        imp.PIS.pPIS = s.Percentual();
        imp.COFINS.vBC = imp.PIS.vBC;
        imp.COFINS.pCOFINS = s.Percentual();
    }
    // Codes 04 to 09 skip both basis branches above and get no tax amount either.
    if (!nt) {
        imp.PIS.vPIS = s.Valor(50);
        imp.COFINS.vCOFINS = s.Valor(50);
    }
    // PISST takes the percentage form and COFINSST the quantity form, so one draw covers both
    // shapes.
    if (s.Chance(10)) {
        imp.PISST.vBC = s.Valor(100);
        imp.PISST.pPIS = s.Percentual();
        imp.PISST.vPIS = s.Valor(10);
        imp.PISST.indSomaPISST = static_cast<TIndSomaPISST>(s.Entre(0, 2));
        imp.COFINSST.qBCProd = s.Valor(100);
        imp.COFINSST.vAliqProd = s.Percentual();
        imp.COFINSST.vCOFINS = s.Valor(10);
        imp.COFINSST.indSomaCOFINSST = static_cast<TIndSomaCOFINSST>(s.Entre(0, 2));
    }
}

// Appends one item numbered n to nfe.det. The model and the issuer's CRT must already be set, as
// IPI is drawn for model 55 only and SorteiaICMS reads the CRT. vProd is drawn apart from quantity
// and unit price, so it is not their product.
void SorteiaItem(Sorteio& s, TNFe& nfe, int n) {
    TDetCollectionItem& item = nfe.det.NovoItem();
    TProd& p = item.prod;
    p.nItem = n;
    p.cProd = s.Texto(1, 60);
    static const char* const unidades[] = {"UN", "KG", "LT", "CX", "PCT"};
    // Gives a GTIN in 70% of items, and "SEM GTIN" or an empty text in about 15% each.
    p.cEAN = s.Chance(70) ? GTIN(s) : (s.Chance(50) ? "SEM GTIN" : "");
    p.cEANTrib = s.Chance(50) ? p.cEAN : GTIN(s);
    p.xProd = s.Texto(1, 120);
    p.NCM = s.Digitos(8);
    if (s.Chance(30)) {
        p.CEST = s.Digitos(2) + "." + s.Digitos(3) + "." + s.Digitos(2);
        p.indEscala = static_cast<TpcnIndEscala>(s.Entre(0, 2));
    }
    // One code is written with a dot, so DefinirCFOP receives both the plain and the punctuated
    // form.
    static const char* const cfops[] = {"5102", "5.405", "5656", "6102", "5949"};
    p.DefinirCFOP(s.De(cfops));
    p.uCom = s.De(unidades);
    // The raw range stands for 0.0001 to 9999.9999, which exercises all four decimals.
    p.qCom = Money::FromRaw(s.Entre(1, 99999999));
    p.vUnCom = s.Entre(1, 999999) / 100.0;
    p.vProd = s.Valor(5000);
    p.uTrib = p.uCom;
    p.qTrib = p.qCom;
    p.vUnTrib = p.vUnCom;
    p.vDesc = s.Chance(20) ? s.Valor(10) : Money();
    p.vOutro = s.Chance(10) ? s.Valor(10) : Money();
    p.indTot = itSomaTotalNFe;
    if (s.Chance(10)) {
        p.xPed = s.Texto(1, 15);
        p.nItemPed = s.Digitos(s.Entre(1, 6));
    }
    TImposto& imp = item.imposto;
    imp.vTotTrib = s.Chance(80) ? s.Valor(100) : Money();
    SorteiaICMS(s, nfe, imp.ICMS);
    if (nfe.ide.mod == 55) {
        static const TpcnCstIpi ipis[] = {ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03,
                                          ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55};
        imp.IPI.CST = s.De(ipis);
        imp.IPI.cEnq = s.Chance(50) ? s.Digitos(3) : "";
        // IPI gets either base and rate or quantity and unit value, never both; this choice does
        // not look at the CST drawn above.
        if (s.Chance(50)) {
            imp.IPI.vBC = s.Valor(900);
            imp.IPI.pIPI = s.Percentual();
        } else {
            imp.IPI.qUnid = s.Valor(90);
            imp.IPI.vUnid = s.Valor(9);
        }
        imp.IPI.vIPI = s.Valor(90);
    }
    SorteiaPISCOFINS(s, imp);
    if (s.Chance(10)) {
        item.infAdProd = s.Texto(1, 500);
    }
    if (s.Chance(10)) {
        item.obsCont.xCampo = s.Texto(1, 20);
        item.obsCont.xTexto = s.Texto(1, 60);
    }
    if (s.Chance(5)) {
        item.obsFisco.xCampo = s.Texto(1, 20);
        item.obsFisco.xTexto = s.Texto(1, 60);
    }
}

}  // namespace

// The span points at a static array, so it stays valid for the life of the program.
std::span<const Municipio> MunicipiosSorteio() { return kMunicipios; }

// Returns a complete unsigned document of layout 4.00, model 65 in about 70% of the draws and
// model 55 otherwise. The order of the blocks matters: later ones read the model, emission type,
// date, issuer and totals set by earlier ones. Adding or moving a draw also shifts what the
// following fields receive from s.
TNFe SorteiaDocumento(Sorteio& s) {
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    const Municipio& m = s.De(kMunicipios);
    TIde& ide = nfe.ide;
    ide.mod = s.Chance(70) ? 65 : 55;
    ide.cUF = m.cUF;
    ide.cNF = s.Entre(10000000, 99999998);
    ide.natOp = s.Texto(1, 60);
    ide.serie = s.Entre(0, 999);
    ide.nNF = s.Entre(1, 999999999);
    // Days stop at 28 so that the date exists in each month, February included; the result of
    // Encode is dereferenced without a check.
    ide.dEmi = *DateTime::Encode(s.Entre(2020, 2026), s.Entre(1, 12), s.Entre(1, 28), s.Entre(0, 23), s.Entre(0, 59),
                                 s.Entre(0, 59));
    if (ide.mod == 55 && s.Chance(50)) {
        ide.dSaiEnt = ide.dEmi.AddDays(1);
    }
    ide.tpNF = tnSaida;
    ide.idDest = doInterna;
    ide.cMunFG = m.cMun;
    ide.tpImp = ide.mod == 65 ? tiNFCe : tiRetrato;
    ide.tpEmis = ide.mod == 65 && s.Chance(10) ? teOffLine : teNormal;
    // Off-line issue needs the time and reason of the contingency. The fixed 24-character prefix
    // keeps the reason from being too short even when a single character is drawn after it.
    if (ide.tpEmis == teOffLine) {
        ide.dhCont = ide.dEmi;
        ide.xJust = "SEM CONEXAO COM A SEFAZ " + s.Texto(1, 200);
    }
    ide.tpAmb = s.Chance(50) ? taProducao : taHomologacao;
    ide.finNFe = fnNormal;
    ide.indFinal = ide.mod == 65 ? cfConsumidorFinal : static_cast<TpcnConsumidorFinal>(s.Entre(0, 1));
    ide.indPres = ide.mod == 65 ? pcPresencial : static_cast<TpcnPresencaComprador>(s.Entre(0, 5));
    ide.indIntermed = static_cast<TindIntermed>(s.Entre(0, 2));
    ide.procEmi = peAplicativoContribuinte;
    ide.verProc = s.Texto(1, 20);

    TEmit& e = nfe.emit;
    e.CNPJCPF = CNPJ(s);
    e.xNome = s.Texto(2, 60);
    if (s.Chance(50)) {
        e.xFant = s.Texto(1, 60);
    }
    e.enderEmit.xLgr = s.Texto(2, 60);
    e.enderEmit.nro = s.Chance(80) ? s.Digitos(s.Entre(1, 5)) : "S/N";
    e.enderEmit.xBairro = s.Texto(2, 60);
    e.enderEmit.cMun = m.cMun;
    e.enderEmit.xMun = m.xMun;
    e.enderEmit.UF = m.UF;
    e.enderEmit.CEP = s.Entre(1000000, 99999999);
    e.enderEmit.cPais = s.Chance(20) ? 0 : kCodigoPaisBrasil;
    if (s.Chance(50)) {
        e.enderEmit.fone = s.Digitos(s.Entre(10, 11));
    }
    e.IE = s.Chance(10) ? "ISENTO" : s.Digitos(s.Entre(2, 14));
    // Must be set before the items are drawn, because SorteiaICMS chooses between CST and CSOSN by
    // it.
    e.CRT = static_cast<TpcnCRT>(s.Entre(0, 2));

    // Model 55 gets a recipient with name and address in each document. Model 65 has one in about
    // 30% of them, and then name and address are each optional.
    bool comDest = ide.mod == 55 || s.Chance(30);
    if (comDest) {
        TDest& d = nfe.dest;
        d.CNPJCPF = s.Chance(50) ? CNPJ(s) : CPF(s);
        if (ide.mod == 55 || s.Chance(50)) {
            d.xNome = s.Texto(2, 60);
        }
        if (ide.mod == 55 || s.Chance(30)) {
            const Municipio& md = s.De(kMunicipios);
            d.enderDest.xLgr = s.Texto(2, 60);
            d.enderDest.nro = s.Digitos(3);
            d.enderDest.xBairro = s.Texto(1, 60);
            d.enderDest.cMun = md.cMun;
            d.enderDest.xMun = md.xMun;
            d.enderDest.UF = md.UF;
            d.enderDest.cPais = s.Chance(30) ? 0 : kCodigoPaisBrasil;
        }
        // Only a 14-digit CNPJ can become a contributor with an IE; an 11-digit CPF falls to the
        // other branch, where the exempt status is kept for model 55.
        if (ide.mod == 55 && d.CNPJCPF.size() == 14 && s.Chance(70)) {
            d.indIEDest = inContribuinte;
            d.IE = s.Digitos(s.Entre(2, 14));
        } else {
            d.indIEDest = s.Chance(20) && ide.mod == 55 ? inIsento : inNaoContribuinte;
        }
        if (s.Chance(30)) {
            d.email = "cliente" + s.Digitos(3) + "@exemplo.com.br";
        }
    }

    int itens = s.Entre(1, 8);
    for (int n = 1; n <= itens; ++n) {
        SorteiaItem(s, nfe, n);
    }

    // Totals are drawn, not summed from the items, so a check that adds up the items would not
    // match them.
    TICMSTot& t = nfe.total.ICMSTot;
    t.vBC = s.Valor(9000);
    t.vICMS = s.Valor(900);
    t.vProd = s.Valor(9000);
    t.vNF = s.Valor(9000);
    t.vPIS = s.Valor(100);
    t.vCOFINS = s.Valor(100);
    t.vTotTrib = s.Chance(80) ? s.Valor(500) : Money();
    t.vICMSMono = s.Chance(10) ? s.Valor(100) : Money();

    nfe.transp.modFrete = ide.mod == 65 ? mfSemFrete : static_cast<TpcnModalidadeFrete>(s.Entre(0, 5));
    if (ide.mod == 55 && s.Chance(50)) {
        nfe.transp.transporta.CNPJCPF = CNPJ(s);
        nfe.transp.transporta.xNome = s.Texto(1, 60);
        nfe.transp.transporta.UF = m.UF;
        int volumes = s.Entre(0, 3);
        for (int v = 0; v < volumes; ++v) {
            TVolCollectionItem& vol = nfe.transp.vol.NovoItem();
            vol.qVol = s.Entre(1, 99);
            vol.esp = s.Texto(1, 60);
            // Raw steps of 10 are thousandths, giving weights from 0.001 to 9999.999 with three
            // decimals.
            vol.pesoB = Money::FromRaw(s.Entre(1, 9999999) * 10LL);
            if (s.Chance(30)) {
                vol.lacres.NovoItem().nLacre = s.Texto(1, 60);
            }
        }
    }
    if (ide.mod == 55 && s.Chance(60)) {
        nfe.cobr.fat.nFat = s.Digitos(5);
        nfe.cobr.fat.vOrig = t.vNF;
        nfe.cobr.fat.vLiq = t.vNF;
        int parcelas = s.Entre(1, 4);
        for (int d = 1; d <= parcelas; ++d) {
            TDupCollectionItem& dup = nfe.cobr.dup.NovoItem();
            // The fixed "00" gives three digits (001 to 004) only because there are at most four
            // instalments; a tenth would become 0010.
            dup.nDup = "00" + std::to_string(d);
            // Instalments fall due 30, 60, 90 and 120 days after issue, with the time of day
            // dropped.
            dup.dVenc = ide.dEmi.AddDays(30.0 * d).DatePart();
            dup.vDup = s.Valor(1000);
        }
    }

    static const TpcnFormaPagamento formas[] = {fpDinheiro,      fpCheque,          fpCartaoCredito,
                                                fpCartaoDebito,  fpValeAlimentacao, fpPagamentoInstantaneo,
                                                fpBoletoBancario};
    int pagamentos = s.Entre(1, 3);
    for (int k = 0; k < pagamentos; ++k) {
        TpagCollectionItem& pg = nfe.pag.NovoItem();
        pg.tPag = s.De(formas);
        pg.vPag = s.Valor(3000);
        if (s.Chance(30)) {
            pg.indPag = static_cast<TpcnIndicadorPagamento>(s.Entre(0, 1));
        }
        // Integration data belongs to card and instant payments only; the institution's CNPJ,
        // brand and authorisation code are drawn together or left out together.
        if (pg.tPag == fpCartaoCredito || pg.tPag == fpCartaoDebito || pg.tPag == fpPagamentoInstantaneo) {
            pg.tpIntegra = s.Chance(50) ? tiPagIntegrado : tiPagNaoIntegrado;
            if (s.Chance(70)) {
                pg.CNPJ = CNPJ(s);
                pg.tBand = static_cast<TpcnBandeiraCartao>(s.Entre(0, 27));
                pg.cAut = s.Digitos(s.Entre(6, 20));
            }
        }
    }
    if (s.Chance(40)) {
        nfe.pag.vTroco = s.Valor(50);
    }
    if (s.Chance(30)) {
        nfe.infAdic.infCpl = s.Texto(1, 5000);
        int obs = s.Entre(0, 3);
        for (int k = 0; k < obs; ++k) {
            TobsContCollectionItem& o = nfe.infAdic.obsCont.NovoItem();
            o.xCampo = s.Texto(1, 20);
            o.xTexto = s.Texto(1, 60);
        }
    }
    nfe.infRespTec.CNPJ = CNPJ(s);
    nfe.infRespTec.xContato = s.Texto(2, 60);
    nfe.infRespTec.email = "suporte@exemplo.com.br";
    nfe.infRespTec.fone = s.Digitos(s.Entre(7, 12));
    // Comes last because ChaveDe reads the state, date, issuer, series, number, emission type, cNF
    // and model, and the off-line text also includes t.vNF. Changing any of these afterwards would
    // leave the QR code out of step with the document. The fillers match real lengths: a base64
    // SHA-1 digest has 28 characters, so 56 in hex, and a SHA-1 hash has 40 hex digits.
    if (ide.mod == 65 && ide.tpEmis == teOffLine) {
        // Off-line form: key, version, environment, day, vNF, digest in hex, token id, hash.
        nfe.infNFeSupl.qrCode = "https://www.fazenda.exemplo.gov.br/nfce/qrcode?p=" + ChaveDe(nfe) + "|2|" +
                                (ide.tpAmb == taHomologacao ? "2" : "1") + "|" + ide.dEmi.Format("dd") + "|" +
                                t.vNF.ToFixed(2, FormatSettings::Machine()) + "|" + std::string(56, 'A') + "|1|" +
                                std::string(40, 'F');
        nfe.infNFeSupl.urlChave = "https://www.fazenda.exemplo.gov.br/nfce/consulta";
    } else if (ide.mod == 65) {
        // The online form leaves out day, total and digest, and DefineQRCode builds it from the
        // same key. Model 55 matches neither branch and keeps infNFeSupl at its defaults.
        DefineQRCode(nfe);
        nfe.infNFeSupl.urlChave = "https://www.fazenda.exemplo.gov.br/nfce/consulta";
    }
    return nfe;
}

}  // namespace pdv::teste
