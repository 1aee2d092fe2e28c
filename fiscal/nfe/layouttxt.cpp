/*
 * Builds the TXT layout table of one NF-e version as text for CarregaLayoutTXT, which cuts it back
 * into records. Only the 4.00 table is written out in full; 3.10 is made by editing 4.00, 2.00 by
 * editing 3.10 and 1.10 by editing 2.00. A change to a newer table therefore flows into the older
 * ones unless a later step removes or rewrites that record. The edits work on the mixed-case table
 * in memory and depend on their order, because they find records by the marker and name held at
 * that moment. ObtemLayoutTXT picks the table, renders it line by line and upper-cases the result.
 */
#include "fiscal/nfe/layouttxt.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/strutils.h"

namespace pdv {

namespace {

// A record: the marker (writer group ID), the record name with its field
// tags separated by "|", and whether the parts after the name are fixed text.
struct Linha {
    // Several lines may share a marker. When the writer enters that group, GravaIDNivelTXT starts
    // one record for each of them, in table order.
    std::string marcador;
    // The part before the first "|" is the record's name, which the edits below use as a key
    // together with the marker. The spelling is case-sensitive until the final upper-casing.
    std::string registro;
    // Decides when a record is written. One with field tags is dropped by GeraArquivoTXT if none
    // of them got a value, while a fixed one has no fields to wait for and goes out whenever its
    // group was entered.
    bool fixo = false;
};

// Version 4.00, in the layout's order.
std::vector<Linha> Tabela400() {
    // Alternatives are separate lines under one marker: entering C01 starts C, C02 and C02a, and
    // if only CNPJ is given a value, C02a is left out of the text. Lines of one marker need not be
    // adjacent, since the loader's table is scanned whole for each group; their relative order
    // here is the order in which they are written.
    return {
        {"B", "NOTA FISCAL|1", true},
        {"B01", "A|4.00|^id^", true},
        {"B01",
         "B|cUF|cNF|NatOp|mod|serie|nNF|dhEmi|dhSaiEnt|tpNF|idDest|cMunFG|tpImp|tpEmis|CDV|tpAmb|finNFe|"
         "indFinal|indPres|procEmi|verProc|dhCont|xJust"},
        {"BA", "BA02|refNFe"},
        {"BA03", "BA03|cUF|AAMM|CNPJ|mod|serie|nNF"},
        {"BA10", "BA10|cUF|AAMM|IE|mod|serie|nNF|refCTe"},
        {"BA13", "BA13|CNPJ"},
        {"BA14", "BA14|CPF"},
        {"BA20", "BA20|mod|nECF|nCOO"},
        {"C01", "C|xNome|xFant|IE|IEST|IM|CNAE|CRT"},
        {"C01", "C02|CNPJ"},
        {"C01", "C02a|CPF"},
        {"C05", "C05|xLgr|nro|xCpl|xBairro|cMun|xMun|UF|CEP|cPais|xPais|fone"},
        {"D01", "D|CNPJ|xOrgao|matr|xAgente|fone|UF|nDAR|dEmi|vDAR|repEmi|dPag"},
        {"E01", "E|xNome|indIEDest|IE|ISUF|IM|email"},
        {"E01", "E02|CNPJ"},
        {"E01", "E03|CPF"},
        {"E01", "E03a|idEstrangeiro"},
        {"E05", "E05|xLgr|nro|xCpl|xBairro|cMun|xMun|UF|CEP|cPais|xPais|fone"},
        {"F01", "F|xLgr|nro|xCpl|xBairro|cMun|xMun|UF|CEP|cPais|xPais|fone|email|IE"},
        {"F01", "F02|CNPJ"},
        {"F01", "F02a|CPF"},
        {"F01", "F02b|xNome"},
        {"G01", "G|xLgr|nro|xCpl|xBairro|cMun|xMun|UF|CEP|cPais|xPais|fone|email|IE"},
        {"G01", "G02|CNPJ"},
        {"G01", "G02a|CPF"},
        {"G01", "G02b|xNome"},
        // The writer's authorised-reader group is G50.
        {"G50", "GA02|CNPJ"},
        {"G50", "GA03|CPF"},
        {"H01", "H|NItem|InfAdProd"},
        {"I01",
         "I|cProd|cEAN|cBarra|xProd|NCM|cBenef|EXTIPI|CFOP|uCom|qCom|vUnCom|vProd|cEANTrib|cBarraTrib|uTrib|"
         "qTrib|vUnTrib|vFrete|vSeg|vDesc|vOutro|indTot|xPed|nItemPed|nFCI"},
        {"I05A", "I05a|NVE"},
        // CEST and its fields are written inside the product group.
        {"I01", "I05c|CEST|indEscala|CNPJFab"},
        {"I18", "I18|nDI|dDI|xLocDesemb|UFDesemb|dDesemb|tpViaTransp|vAFRMM|tpIntermedio|CNPJ|UFTerceiro|cExportador"},
        {"I25", "I25|nAdicao|nSeqAdic|cFabricante|vDescDI|nDraw"},
        {"I50", "I50|nDraw"},
        {"I52", "I52|nRE|chNFe|qExport"},
        {"I80", "I80|nLote|qLote|dFab|dVal|cAgreg"},
        {"J01",
         "JA|tpOp|chassi|cCor|xCor|pot|cilin|pesoL|pesoB|nSerie|tpComb|nMotor|CMT|dist|anoMod|anoFab|tpPint|"
         "tpVeic|espVeic|VIN|condVeic|cMod|cCorDENATRAN|lota|tpRest"},
        {"K01", "K|cProdANVISA|xMotivoIsencao|nLote|qLote|dFab|dVal|vPMC"},
        {"L01", "L|tpArma|nSerie|nCano|descr"},
        {"LA", "LA|cProdANP|descANP|pGLP|pGNn|pGNi|vPart|CODIF|qTemp|UFCons|pBio"},
        {"LA07", "LA07|qBCProd|vAliqProd|vCIDE"},
        {"LA11", "LA11|nBico|nBomba|nTanque|vEncIni|vEncFin"},
        {"LB", "LB|nRECOPI"},
        {"M01", "M|vTotTrib"},
        {"N01", "N|", true},
        {"N02", "N02|Orig|CST|ModBC|VBC|PICMS|VICMS|pFCP|vFCP"},
        {"N03",
         "N03|orig|CST|modBC|vBC|pICMS|vICMS|vBCFCP|pFCP|vFCP|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|"
         "vBCFCPST|pFCPST|vFCPST|vICMSSTDeson|motDesICMSST"},
        {"N04", "N04|orig|CST|modBC|pRedBC|vBC|pICMS|vICMS|vBCFCP|pFCP|vFCP|vICMSDeson|motDesICMS|indDeduzDeson"},
        {"N05",
         "N05|orig|CST|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|vBCFCPST|pFCPST|vFCPST|vICMSDeson|"
         "motDesICMS|indDeduzDeson"},
        {"N06", "N06|orig|CST|vICMSDeson|motDesICMS|indDeduzDeson"},
        {"N07",
         "N07|orig|CST|modBC|pRedBC|cBenefRBC|vBC|pICMS|vICMSOp|pDif|vICMSDif|vICMS|vBCFCP|pFCP|vFCP|pFCPDif|"
         "vFCPDif|vFCPEfet"},
        {"N08",
         "N08|orig|CST|vBCSTRet|pST|vICMSSubstituto|vICMSSTRet|vBCFCPSTRet|pFCPSTRet|vFCPSTRet|pRedBCEfet|"
         "vBCEfet|pICMSEfet|vICMSEfet"},
        {"N09",
         "N09|orig|CST|modBC|pRedBC|vBC|pICMS|vICMS|vBCFCP|pFCP|vFCP|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|"
         "vICMSST|vBCFCPST|pFCPST|vFCPST|vICMSDeson|motDesICMS|indDeduzDeson|vICMSSTDeson|motDesICMSST"},
        // ICMS90: the writer's group ID of CST 90 is N12.
        {"N12",
         "N10|orig|CST|modBC|vBC|pRedBC|pICMS|vICMS|vBCFCP|pFCP|vFCP|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|"
         "vICMSST|vBCFCPST|pFCPST|vFCPST|vICMSDeson|motDesICMS|indDeduzDeson|vICMSSTDeson|motDesICMSST"},
        {"N10a",
         "N10a|orig|CST|modBC|vBC|pRedBC|pICMS|vICMS|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|vBCFCPST|"
         "pFCPST|vFCPST|pBCOp|UFST"},
        {"N10b",
         "N10b|orig|CST|vBCSTRet|pST|vICMSSubstituto|vICMSSTRet|vBCFCPSTRet|pFCPSTRet|vFCPSTRet|vBCSTDest|"
         "vICMSSTDest|pRedBCEfet|vBCEfet|pICMSEfet|vICMSEfet"},
        {"N10c", "N10c|orig|CSOSN|pCredSN|vCredICMSSN"},
        {"N10d", "N10d|orig|CSOSN"},
        {"N10e",
         "N10e|orig|CSOSN|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|vBCFCPST|pFCPST|vFCPST|pCredSN|"
         "vCredICMSSN"},
        {"N10f", "N10f|orig|CSOSN|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|vBCFCPST|pFCPST|vFCPST"},
        {"N10g",
         "N10g|orig|CSOSN|vBCSTRet|pST|vICMSSubstituto|vICMSSTRet|vBCFCPSTRet|pFCPSTRet|vFCPSTRet|"
         "pRedBCEfet|vBCEfet|pICMSEfet|vICMSEfet"},
        {"N10h",
         "N10h|orig|CSOSN|modBC|vBC|pRedBC|pICMS|vICMS|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|"
         "vBCFCPST|pFCPST|vFCPST|pCredSN|vCredICMSSN"},
        {"NA",
         "NA|vBCUFDest|vBCFCPUFDest|pFCPUFDest|pICMSUFDest|pICMSInter|pICMSInterPart|vFCPUFDest|vICMSUFDest|"
         "vICMSUFRemet"},
        {"O01", "O|clEnq|CNPJProd|cSelo|qSelo|cEnq"},
        {"O07", "O07|CST|vIPI"},
        {"O07", "O10|vBC|pIPI"},
        {"O07", "O11|qUnid|vUnid"},
        {"O08", "O08|CST"},
        {"P01", "P|vBC|vDespAdu|vII|vIOF"},
        {"Q01", "Q", true},
        {"Q02", "Q02|CST|vBC|pPIS|vPIS"},
        {"Q03", "Q03|CST|qBCProd|vAliqProd|vPIS"},
        {"Q04", "Q04|CST"},
        {"Q05", "Q05|CST|vPIS"},
        {"Q05", "Q07|vBC|pPIS"},
        {"Q05", "Q10|qBCProd|vAliqProd"},
        {"R01", "R|vPIS|indSomaPISST"},
        {"R01", "R02|vBC|pPIS"},
        {"R01", "R04|qBCProd|vAliqProd"},
        {"S01", "S", true},
        {"S02", "S02|CST|vBC|pCOFINS|vCOFINS"},
        {"S03", "S03|CST|qBCProd|vAliqProd|vCOFINS"},
        {"S04", "S04|CST"},
        {"S05", "S05|CST|vCOFINS"},
        {"S05", "S07|vBC|pCOFINS"},
        {"S05", "S09|qBCProd|vAliqProd"},
        {"T01", "T|vCOFINS|indSomaCOFINSST"},
        {"T01", "T02|vBC|pCOFINS"},
        {"T01", "T04|qBCProd|vAliqProd"},
        {"U01",
         "U|vBC|vAliq|vISSQN|cMunFG|cListServ|vDeducao|vOutro|vDescIncond|vDescCond|vISSRet|indISS|cServico|"
         "cMun|cPais|nProcesso|indIncentivo"},
        {"U50", "UA|pDevol"},
        {"U60", "UA3|vIPIDevol"},
        {"W01", "W", true},
        {"W02",
         "W02|vBC|vICMS|vICMSDeson|vFCP|vBCST|vST|vFCPST|vFCPSTRet|qBCMono|vICMSMono|qBCMonoReten|"
         "vICMSMonoReten|qBCMonoRet|vICMSMonoRet|vProd|vFrete|vSeg|vDesc|vII|vIPI|vIPIDevol|vPIS|vCOFINS|vOutro|"
         "vNF|vTotTrib"},
        {"W04c", "W04c|vFCPUFDest"},
        {"W04e", "W04e|vICMSUFDest"},
        {"W04g", "W04g|vICMSUFRemet"},
        {"W17", "W17|vServ|vBC|vISS|vPIS|vCOFINS|dCompet|vDeducao|vOutro|vDescIncond|vDescCond|vISSRet|cRegTrib"},
        {"W23", "W23|vRetPIS|vRetCOFINS|vRetCSLL|vBCIRRF|vIRRF|vBCRetPrev|vRetPrev"},
        {"X01", "X|modFrete"},
        {"X03", "X03|xNome|IE|xEnder|xMun|UF"},
        {"X03", "X04|CNPJ"},
        {"X03", "X05|CPF"},
        {"X11", "X11|vServ|vBCRet|pICMSRet|vICMSRet|CFOP|cMunFG"},
        {"X18", "X18|placa|UF|RNTC"},
        {"X22", "X22|placa|UF|RNTC"},
        {"X25a", "X25a|vagao"},
        {"X25b", "X25b|balsa"},
        {"X26", "X26|qVol|esp|marca|nVol|pesoL|pesoB"},
        {"X26", "X33|nLacre"},
        {"Y01", "Y", true},
        {"Y02", "Y02|nFat|vOrig|vDesc|vLiq"},
        {"Y07", "Y07|nDup|dVenc|vDup"},
        {"YA01", "YA|", true},
        {"YA01a", "YA01|indPag|tPag|xPag|vPag"},
        {"YA04", "YA04|tpIntegra|CNPJ|tBand|cAut"},
        {"YA09", "YA09|vTroco"},
        {"Z01", "Z|infAdFisco|infCpl"},
        {"Z04", "Z04|xCampo|xTexto"},
        {"Z07", "Z07|xCampo|xTexto"},
        {"Z10", "Z10|nProc|indProc|tpAto"},
        {"ZA", "ZA|UFSaidaPais|xLocExporta|xLocDespacho"},
        {"ZB", "ZB|xNEmp|xPed|xCont"},
        {"ZC", "ZB|Safra|Ref|QTotMes|QTotAnt|QTotGer|VFor|VTotDed|VLiqFor"},
        {"ZC04", "ZC04|dia|qtde"},
        {"ZC10", "ZC10|xDed|vDed"},
        {"ZD01", "ZD01|CNPJ|xContato|email|fone"},
        {"ZD07", "ZD07|idCSRT|hashCSRT"},
    };
}

// Without a "|" find gives npos and substr returns the whole text, so the record "Q" is its own
// name.
std::string Nome(const Linha& l) { return l.registro.substr(0, l.registro.find('|')); }

// Matches the whole record name under whatever marker it stands, so "F02" does not take "F02a"
// along. Names that are not in the table are passed over silently.
void Remove(std::vector<Linha>& t, const std::set<std::string>& nomes) {
    std::erase_if(t, [&](const Linha& l) { return nomes.contains(Nome(l)); });
}

// Returns the first match, or null. The callers use the result without a test, so the pair must
// exist at that step, after the renames and removals made before it. The pointer goes into the
// vector and must not be kept across a Remove or Troca.
Linha* Acha(std::vector<Linha>& t, const std::string& marcador, const std::string& nome) {
    for (Linha& l : t) {
        if (l.marcador == marcador && Nome(l) == nome) {
            return &l;
        }
    }
    // Reached also when the name exists but under another marker.
    return nullptr;
}

// Fields that only layout 4.00 carries, taken out of the older records.
void TiraCampos(std::vector<Linha>& t, const std::set<std::string>& campos) {
    for (Linha& l : t) {
        // The parts of a fixed line are literal text such as "4.00", not tags, so they are kept
        // whatever the set holds.
        if (l.fixo) {
            continue;
        }
        // Rebuilds the record from its name and the surviving tags, keeping their order. With pFCP
        // and vFCP in the set, "N02|Orig|CST|ModBC|VBC|PICMS|VICMS|pFCP|vFCP" ends at VICMS. The
        // comparison is exact, so a tag must be spelled in the set as in the table.
        std::vector<std::string> partes = Split(l.registro, '|');
        std::string r = partes[0];
        for (std::size_t i = 1; i < partes.size(); ++i) {
            if (!campos.contains(partes[i])) {
                r += "|" + partes[i];
            }
        }
        l.registro = r;
    }
}

// Replaces the record named `nome` (under `marcador`) by the given lines.
void Troca(std::vector<Linha>& t, const std::string& marcador, const std::string& nome, std::vector<Linha> novas) {
    auto it =
        std::find_if(t.begin(), t.end(), [&](const Linha& l) { return l.marcador == marcador && Nome(l) == nome; });
    // When the record is absent the new lines are not added either.
    if (it == t.end()) {
        return;
    }
    // erase returns the position after the removed line, so the insertion puts the new lines, in
    // their given order, exactly where the old one stood, even at the end of the table.
    it = t.erase(it);
    t.insert(it, novas.begin(), novas.end());
}

std::vector<Linha> Tabela310() {
    // A record or field added to the 4.00 table shows up here too. If 3.10 does not have it, its
    // name belongs in the Remove list or its tag in the TiraCampos list below.
    std::vector<Linha> t = Tabela400();
    // These are record names, not markers: "YA01" takes out the line under marker YA01a, while the
    // line under marker YA01, named YA, stays and is reshaped below.
    Remove(t, {"F02b", "G02b", "I80", "LA11", "UA3", "X25a", "X25b", "YA01", "YA04", "YA09", "ZD01", "ZD07"});
    Acha(t, "B01", "A")->registro = "A|3.10|^id^";
    // Written out again in full because indPag has to stand between NatOp and mod, and the
    // position of a field in the record is its position in the TXT line.
    Acha(t, "B01", "B")->registro =
        "B|cUF|cNF|NatOp|indPag|mod|serie|nNF|dhEmi|dhSaiEnt|tpNF|idDest|cMunFG|tpImp|tpEmis|CDV|tpAmb|finNFe|"
        "indFinal|indPres|procEmi|verProc|dhCont|xJust";
    Acha(t, "U50", "UA")->marcador = "UA";
    // In 4.00 YA is only a fixed heading and the payments have records of their own; here it
    // carries the payment itself. The fixed flag must be cleared, or "tPag" and "vPag" would be
    // printed as literal text instead of receiving values.
    Linha* ya = Acha(t, "YA01", "YA");
    ya->marcador = "YA";
    ya->registro = "YA|tPag|vPag";
    ya->fixo = false;
    // Rewritten rather than trimmed, because pMixGN is not in the 4.00 record and TiraCampos can
    // only take tags out.
    Acha(t, "LA", "LA")->registro = "LA|cProdANP|pMixGN|CODIF|qTemp|UFCons";
    Acha(t, "K01", "K")->registro = "K|nLote|qLote|dFab|dVal|vPMC";
    Acha(t, "I01", "I05c")->registro = "I05c|CEST";
    // Applies to the non-fixed records of the whole table, so a tag listed here disappears from
    // each group that uses it, not just from one.
    TiraCampos(t, {"cBarra",
                   "cBenef",
                   "cBarraTrib",
                   "vBCFCP",
                   "pFCP",
                   "vFCP",
                   "vBCFCPST",
                   "pFCPST",
                   "vFCPST",
                   "vBCFCPSTRet",
                   "pFCPSTRet",
                   "vFCPSTRet",
                   "pST",
                   "vICMSSubstituto",
                   "pRedBCEfet",
                   "vBCEfet",
                   "pICMSEfet",
                   "vICMSEfet",
                   "vICMSSTDeson",
                   "motDesICMSST",
                   "indDeduzDeson",
                   "pFCPDif",
                   "vFCPDif",
                   "vFCPEfet",
                   "cBenefRBC",
                   "vBCFCPUFDest",
                   "vFCPSTRet",
                   "qBCMono",
                   "vICMSMono",
                   "qBCMonoReten",
                   "vICMSMonoReten",
                   "qBCMonoRet",
                   "vICMSMonoRet",
                   "vIPIDevol",
                   "indSomaPISST",
                   "indSomaCOFINSST",
                   "cAgreg",
                   "cProdANVISA",
                   "xMotivoIsencao",
                   "descANP",
                   "pGLP",
                   "pGNn",
                   "pGNi",
                   "vPart",
                   "pBio"});
    return t;
}

std::vector<Linha> Tabela200() {
    std::vector<Linha> t = Tabela310();
    // Puts the heading under the same marker as A and B, so entering B01 alone starts all three
    // records, in that order.
    Acha(t, "B", "NOTA FISCAL")->marcador = "B01";
    Acha(t, "B01", "A")->registro = "A|2.00|^id^";
    Acha(t, "B01", "B")->registro =
        "B|cUF|cNF|NatOp|indPag|mod|serie|nNF|dEmi|dSaiEnt|hSaiEnt|tpNF|cMunFG|tpImp|tpEmis|CDV|tpAmb|finNFe|"
        "procEmi|verProc|dhCont|xJust";
    Remove(t, {"BA03", "BA10", "BA13", "BA14", "BA20"});
    // The references get other markers and names in 2.00. B13 and B20i share the marker B12a
    // although other lines stand between them; the one whose tag, refNFe or refCTe, receives a
    // value is the one written.
    Troca(t, "BA", "BA02",
          {{"B12a", "B13|refNFe"},
           {"B14", "B14|cUF|AAMM|CNPJ|mod|serie|nNF"},
           {"B20a", "B20a|cUF|AAMM|IE|mod|serie|nNF"},
           {"B20a", "B20d|CNPJ"},
           {"B20a", "B20e|CPF"},
           {"B12a", "B20i|refCTe"},
           {"B20j", "B20j|mod|nECF|nCOO"}});
    // Replaces only the two characters of the name, turning "JA|tpOp" into "J|tpOp"; the marker
    // stays J01 and the fields are untouched.
    Acha(t, "J01", "JA")->registro.replace(0, 2, "J");
    // L01 becomes the marker of the fuel record inserted below. Left there, the L record would be
    // started along with it each time that group is entered.
    Acha(t, "L01", "L")->marcador = "L00";
    Remove(t, {"LA07", "LB"});
    Troca(t, "LA", "LA",
          {{"L01", "L01|cProdANP|CODIF|qTemp"},
           {"L105", "L105|qBCProd|vAliqProd|vCIDE"},
           {"L109", "L109|vBCICMS|vICMS|vBCICMSST|vICMSST"},
           {"L114", "L114|vBCICMSSTDest|vICMSSTDest"},
           {"L117", "L117|vBCICMSSTCons|vICMSSTCons|UFCons"}});
    Acha(t, "X26", "X33")->marcador = "X33";
    Acha(t, "ZA", "ZA")->marcador = "ZA01";
    // Has to look under ZA01, the marker set just above; a search under "ZA" would now find
    // nothing.
    Acha(t, "ZA01", "ZA")->registro = "ZA|UFEmbarq|xLocEmbarq";
    Acha(t, "ZB", "ZB")->marcador = "ZB01";
    Remove(t, {"E03a", "GA02", "GA03", "I05a", "I05c", "I50", "I52", "NA", "UA", "W04c", "W04e", "W04g", "YA", "ZC04",
               "ZC10"});
    // Removed by marker because this line's record name is ZB: passing that name to Remove would
    // also delete the record just moved to ZB01.
    std::erase_if(t, [](const Linha& l) { return l.marcador == "ZC"; });
    Acha(t, "E01", "E")->registro = "E|xNome|IE|ISUF|email";
    // Compared with the trimmed 3.10 record, vICMSDeson and vTotTrib are gone.
    Acha(t, "W02", "W02")->registro =
        "W02|vBC|vICMS|vBCST|vST|vProd|vFrete|vSeg|vDesc|vII|vIPI|vPIS|vCOFINS|vOutro|vNF";
    return t;
}

std::vector<Linha> Tabela110() {
    std::vector<Linha> t = Tabela200();
    Acha(t, "B01", "A")->registro = "A|1.10|^id^";
    // Names are matched exactly, so N10 itself, the record under marker N12, survives the removal
    // of N10a to N10h. Of the reference records, B13 and B14 remain.
    Remove(t, {"B20a", "B20d", "B20e", "B20i", "B20j", "F02", "F02a", "G02", "G02a", "N10a", "N10b", "N10c", "N10d",
               "N10e", "N10f", "N10g", "N10h", "Z07"});
    // The 2.00 record without its last field, CRT.
    Acha(t, "C01", "C")->registro = "C|xNome|xFant|IE|IEST|IM|CNAE";
    return t;
}

}  // namespace

// The version must match to the character: "4.0" gives an empty text, with which CarregaLayoutTXT
// loads no records and the TXT hooks write nothing.
std::string ObtemLayoutTXT(std::string_view Versao) {
    std::vector<Linha> t;
    if (Versao == "4.00") {
        t = Tabela400();
    } else if (Versao == "3.10") {
        t = Tabela310();
    } else if (Versao == "2.00") {
        t = Tabela200();
    } else if (Versao == "1.10") {
        t = Tabela110();
    } else {
        return {};
    }
    std::string texto;
    // An estimate per line that only spares reallocations; a longer table still grows normally.
    texto.reserve(t.size() * 96);
    for (const Linha& l : t) {
        std::string linha = "<" + l.marcador + ">";
        const std::string nome = Nome(l);
        // Blanks make the name end at column 11: "<B01>" and "A" take 6 characters, so 5 blanks go
        // between them. The test also protects the unsigned subtraction, since "<B>" with "NOTA
        // FISCAL" already takes 14 and would wrap around to a huge count. The loader trims these
        // blanks.
        if (linha.size() + nome.size() < 11) {
            linha.append(11 - linha.size() - nome.size(), ' ');
        }
        if (l.fixo) {
            // Copied without end bytes, which is how the loader tells literal parts from fields.
            linha += l.registro;
        } else {
            std::vector<std::string> partes = Split(l.registro, '|');
            linha += partes[0];
            for (std::size_t i = 1; i < partes.size(); ++i) {
                // The end byte marks the part as a field; the loader strips it and keeps the tag
                // for matching.
                linha += "|" + partes[i] + kFimCampoTXT;
            }
        }
        texto += linha;
        // The loader splits at the LF and erases the CR, which otherwise would stand before the
        // next line's "<" and make that line be skipped.
        texto += "\n\r";
    }
    // Also turns "^id^" into the "^ID^" that GeraArquivoTXT searches for. Names lose their case
    // here, and GeraArquivoTXT lowers a final letter again in names longer than two characters, so
    // "C02A" is written as "C02a".
    return UpperCase(texto);
}

}  // namespace pdv
