// NF-e writer: the item taxes other than ICMS (IPI, II, PIS, COFINS and their
// substitution groups, ISSQN, ICMSUFDest), the returned-goods group and the
// item observations.
#include <cstdlib>

#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigosregime.h"
#include "fiscal/codes/codigostributos.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/nfe/nfew.h"

namespace pdv {

namespace {

// Writes the tax groups of one item, chosen by the index i into NFe.det, and its return and
// observation groups. The PIS and COFINS methods only gather values and pass them, with a constant
// table of tags and IDs, to two shared functions, one for the normal and one for the substitution
// group. Where a tax can be based on a rate or on a quantity, the amounts decide which pair is
// written, and filling both raises an alert. GeraIPI also changes the document, as it stores a
// default code in the item.
constexpr std::string_view kConflitoPIS =
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>";
constexpr std::string_view kConflitoCOFINS =
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>";

std::string_view SV(const std::string& s) { return s; }
// Many tests below apply this to the sum of two amounts, as a short way to ask whether at least
// one of the pair was filled.
bool Positivo(Money m) { return m.raw() > 0; }

}  // namespace

// IPI is written for model 55 only. The situation code then selects IPITrib, with amounts, or
// IPINT, with nothing but the code.
void TNFeW::GeraIPI(int i) {
    if (NFe.ide.mod != 55) {
        return;
    }
    // Not const, because a missing cEnq is filled in below and stays in the document after this
    // call.
    TIPI& ipi = NFe.det[i].imposto.IPI;
    // Codes 00, 49, 50 and 99 carry amounts. Any other code is treated as not taxed and is written
    // only when the option asks for it.
    bool tributado = ipi.CST == ipi00 || ipi.CST == ipi49 || ipi.CST == ipi50 || ipi.CST == ipi99;
    if (!tributado && !Opcoes.GerarTagIPIparaNaoTributado()) {
        return;
    }
    // Code 00 with no cEnq and all amounts at zero is taken as a record nobody filled in. To write
    // a genuine zero-value IPI with code 00, cEnq has to be set.
    if (ipi.cEnq.empty() && ipi.CST == ipi00 && ipi.vBC.IsZero() && ipi.qUnid.IsZero() && ipi.vUnid.IsZero() &&
        ipi.pIPI.IsZero() && ipi.vIPI.IsZero()) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("IPI", "O01");
    if (V() < 4.0) {
        g.GravaCampo(tcStr, "O02", "clEnq", 1, 5, 0, SV(ipi.clEnq),
                     "Classe de enquadramento do IPI para Cigarros e Bebidas");
    }
    g.GravaCampo(tcStr, "O03", "CNPJProd", 14, 14, 0, SV(ipi.CNPJProd),
                 "CNPJ do produtor da mercadoria, quando diferente do emitente");
    g.GravaCampo(tcStr, "O04", "cSelo", 1, 60, 0, SV(ipi.cSelo), "Código do selo");
    g.GravaCampo(tcInt, "O05", "qSelo", 1, 12, 0, std::int64_t{ipi.qSelo}, "Quantidade de selo de controle");
    // The default has to come after the test for an unfilled record, which relies on cEnq still
    // being empty. Setting it earlier would give every item an IPI group.
    if (ipi.cEnq.empty()) {
        ipi.cEnq = "999";
    }
    g.GravaCampo(tcStr, "O06", "cEnq", 3, 3, 1, SV(ipi.cEnq), "Código de Enquadramento Legal do IPI");
    if (tributado) {
        // Decides between taxation by unit and by rate. With neither pair filled, the rate pair is
        // written with zeros.
        bool unidade = Positivo(ipi.qUnid + ipi.vUnid);
        // If both pairs are filled, the unit pair wins. With vBC 100, pIPI 5, qUnid 10 and vUnid
        // 0.50, the alert is raised, qUnid and vUnid are written, and vBC and pIPI are left out.
        if (Positivo(ipi.vBC + ipi.pIPI) && unidade) {
            g.GravaAlerta("O07", "IPITrib", "IPI Tributável",
                          "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
        }
        g.GravaGrupo("IPITrib", "O07");
        g.GravaCampo(tcStr, "O09", "CST", 2, 2, 1, CstIpiToStr(ipi.CST), "Código da situação tributária ");
        if (unidade) {
            g.GravaCampo(tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
                         "Quantidade total na unidade padrão para tributação (somente para os produtos tributados "
                         "por unidade)");
            g.GravaCampo(tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável");
        } else {
            g.GravaCampo(tcDe2, "O10", "vBC", 1, 15, 1, ipi.vBC, "Valor da BC do ICMS");
            // Type and size of the percentage come from the writer's own settings, so rates are
            // passed with these two members, not with fixed numbers as the amounts are.
            g.GravaCampo(TipoCampoPercentual, "O13", "pIPI", 1, MaxPercentual, 1, ipi.pIPI, "Alíquota do IPI");
        }
        g.GravaCampo(tcDe2, "O14", "vIPI", 1, 15, 1, ipi.vIPI, "Valor do Imposto sobre Produtos Industrializados");
        g.GravaGrupo("/IPITrib");
    } else {
        g.GravaGrupo("IPINT", "O08");
        g.GravaCampo(tcStr, "O09", "CST", 2, 2, 1, CstIpiToStr(ipi.CST), "Código da situação tributária ");
        g.GravaGrupo("/IPINT");
    }
    g.GravaGrupo("/IPI");
}

// The group is needed for any positive amount and also for every import, even with no tax due. An
// item with CFOP 3102 and zero amounts gets II with four zeros; the same item with CFOP 1102 gets
// nothing.
void TNFeW::GeraII(int i) {
    const TDetCollectionItem& item = NFe.det[i];
    const TII& ii = item.imposto.II;
    // A CFOP that starts with 3 is an entry from abroad. The empty() test must come first, as
    // front() is undefined on an empty string.
    bool importacao = !item.prod.CFOP.empty() && item.prod.CFOP.front() == '3';
    if (!Positivo(ii.vBC) && !Positivo(ii.vDespAdu) && !Positivo(ii.vII) && !Positivo(ii.vIOF) && !importacao) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("II", "P01");
    g.GravaCampo(tcDe2, "P02", "vBC", 1, 15, 1, ii.vBC, "Valor da BC do ICMS");
    g.GravaCampo(tcDe2, "P03", "vDespAdu", 1, 15, 1, ii.vDespAdu, "Valor das despesas aduaneiras");
    g.GravaCampo(tcDe2, "P04", "vII", 1, 15, 1, ii.vII, "Valor do Imposto de Importação");
    g.GravaCampo(tcDe2, "P04", "vIOF", 1, 15, 1, ii.vIOF, "Valor do Imposto sobre operações Financeiras");
    g.GravaGrupo("/II");
}

namespace {

// PIS and COFINS share one layout: their groups differ only in names, IDs
// and texts, held here.
struct Contribuicao {
    // Every member is a string_view, and the tables below fill them by position. Two swapped
    // entries would still compile and just write wrong tags or IDs, so a new member must be added
    // at the same place in both tables.
    std::string_view grupo, idGrupo;  // PIS, Q01
    std::string_view aliq, idAliq, qtde, idQtde, nt, idNT, outr, idOutr;
    std::string_view idCST, idVBC, idP, idQBC, idVAliq, idV;
    std::string_view tagP, descP, tagV, descV;
    std::string_view descOutr, conflito;
};

// The ID of the value, Q09, comes last among the IDs, after Q10 and Q11 for quantity and unit
// rate. This follows the member order and is not a slip; in the COFINS table the same three run
// S09, S10, S11.
constexpr Contribuicao kPIS = {"PIS",       "Q01",          "PISAliq",
                               "Q02",       "PISQtde",      "Q03",
                               "PISNT",     "Q04",          "PISOutr",
                               "Q05",       "Q06",          "Q07",
                               "Q08",       "Q10",          "Q11",
                               "Q09",       "pPIS",         "Alíquota do PIS (em percentual)",
                               "vPIS",      "Valor do PIS", "Grupo PIS outras operações",
                               kConflitoPIS};
constexpr Contribuicao kCOFINS = {"COFINS",
                                  "S01",
                                  "COFINSAliq",
                                  "S02",
                                  "COFINSQtde",
                                  "S03",
                                  "COFINSNT",
                                  "S04",
                                  "COFINSOutr",
                                  "S05",
                                  "S06",
                                  "S07",
                                  "S08",
                                  "S09",
                                  "S10",
                                  "S11",
                                  "pCOFINS",
                                  "Alíquota da COFINS (em percentual)",
                                  "vCOFINS",
                                  "Valor do COFINS",
                                  "Grupo PIS outras operações",
                                  kConflitoCOFINS};

struct ContribuicaoST {
    // Differs from Contribuicao in having no subgroups and no CST, and in adding the indicator
    // that tells whether the substitution tax is part of the document total. It is also filled by
    // position.
    std::string_view grupo, id, idVBC, idP, idQBC, idVAliq, idV, idInd;
    std::string_view tagP, descP, tagV, descV, tagInd, descInd;
    std::string_view descAlerta, conflito;
};

constexpr ContribuicaoST kPISST = {"PISST",
                                   "R01",
                                   "R02",
                                   "R03",
                                   "R04",
                                   "R05",
                                   "R06",
                                   "R07",
                                   "pPIS",
                                   "Alíquota do PIS (em percentual)",
                                   "vPIS",
                                   "Valor do PIS",
                                   "indSomaPISST",
                                   "Indica se o valor do PIS ST compõe o valor total da NF-e",
                                   "Grupo PIS outras operações",
                                   kConflitoPIS};
constexpr ContribuicaoST kCOFINSST = {"COFINSST",
                                      "T01",
                                      "T02",
                                      "T03",
                                      "T04",
                                      "T05",
                                      "T06",
                                      "T07",
                                      "pCOFINS",
                                      "Alíquota da COFINS (em percentual)",
                                      "vCOFINS",
                                      "Valor do COFINS",
                                      "indSomaCOFINSST",
                                      "Indica se o valor da COFINS ST compõe o valor total da NF-e",
                                      "Grupo de COFINS Substituição Tributária",
                                      kConflitoCOFINS};

// The values of one PIS or COFINS record. The CSTs of both taxes share their
// ordinals: 01 and 02 rate, 03 quantity, 04 to 09 not taxed, the rest other.
struct ValoresContribuicao {
    // Held as int so that the codes of either tax fit; the comparisons further down use the pis
    // constants for both.
    int cst;
    std::string cstTexto;
    // The tax value comes third here but last in ValoresContribuicaoST. Both structs are filled by
    // position with amounts of one type, so the compiler would not notice a list written in the
    // other order.
    Money vBC, p, v, qBCProd, vAliqProd;
};

struct ValoresContribuicaoST {
    Money vBC, p, qBCProd, vAliqProd, v;
    // Empty when there is no indicator to write; GravaContribuicaoST tests for that.
    std::string ind;
};

// Chooses one of four subgroups by CST and writes it inside the tax group. Rate and quantity
// subgroups have a fixed pair of fields, the not-taxed one has only the CST, and the "other" one
// takes its pair from the amounts.
void GravaContribuicao(TGerador& g, const Contribuicao& d, const ValoresContribuicao& c, int mod,
                       TpcnTipoCampo percentual, int maxPercentual) {
    // Wider than the not-taxed subgroup: 49 and 99 count here too, although they are written as
    // "other" below. It only serves the test that follows.
    bool naoTributado = (c.cst >= pis04 && c.cst <= pis09) || c.cst == pis49 || c.cst == pis99;
    // Model 55 always gets the group. Other models drop it when all amounts are zero, unless the
    // code alone carries meaning: CST 01 with zeros is omitted, while CST 07 with zeros still
    // writes its not-taxed subgroup.
    if (mod != 55 && c.vBC.IsZero() && c.p.IsZero() && c.v.IsZero() && c.qBCProd.IsZero() && c.vAliqProd.IsZero() &&
        !naoTributado) {
        return;
    }
    g.GravaGrupo(d.grupo, d.idGrupo);
    // "Other" is the starting value, so any CST outside 01 to 09 ends there without being listed.
    std::string_view sub = d.outr;
    std::string_view id = d.idOutr;
    if (c.cst == pis01 || c.cst == pis02) {
        sub = d.aliq;
        id = d.idAliq;
    } else if (c.cst == pis03) {
        sub = d.qtde;
        id = d.idQtde;
    } else if (c.cst >= pis04 && c.cst <= pis09) {
        sub = d.nt;
        id = d.idNT;
    }
    bool quantidade = sub == d.qtde;
    bool aliquota = sub == d.aliq;
    if (sub == d.outr) {
        // Only the "other" subgroup can use either pair. Quantity wins if both are filled, after
        // an alert; if neither is, the rate pair goes out with zeros. With vBC 200 and qBCProd 3,
        // only qBCProd and vAliqProd are written.
        bool somaQtde = Positivo(c.qBCProd + c.vAliqProd);
        if (Positivo(c.vBC + c.p) && somaQtde) {
            g.GravaAlerta(d.idOutr, d.outr, d.descOutr, d.conflito);
        }
        quantidade = somaQtde;
        aliquota = !somaQtde;
    }
    g.GravaGrupo(sub, id);
    g.GravaCampo(tcStr, d.idCST, "CST", 2, 2, 1, c.cstTexto, "Código da situação tributária ");
    if (aliquota) {
        g.GravaCampo(tcDe2, d.idVBC, "vBC", 1, 15, 1, c.vBC, "Valor da BC do ICMS");
        g.GravaCampo(percentual, d.idP, d.tagP, 1, maxPercentual, 1, c.p, d.descP);
    }
    if (quantidade) {
        g.GravaCampo(tcDe4, d.idQBC, "qBCProd", 1, 16, 1, c.qBCProd, "BC da CIDE");
        g.GravaCampo(tcDe4, d.idVAliq, "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
    }
    // The not-taxed subgroup ends after the CST; the other three close with the tax value.
    if (sub != d.nt) {
        g.GravaCampo(tcDe2, d.idV, d.tagV, 1, 15, 1, c.v, d.descV);
    }
    // The views are copied into a std::string because the closing name has to be joined to the
    // slash.
    g.GravaGrupo("/" + std::string(sub));
    g.GravaGrupo("/" + std::string(d.grupo));
}

// Writes a single flat group with the rate pair or the quantity pair, then the value. The group is
// optional for every model, so zero amounts write nothing.
void GravaContribuicaoST(TGerador& g, const ContribuicaoST& d, const ValoresContribuicaoST& c, bool v4,
                         TpcnTipoCampo percentual, int maxPercentual) {
    if (!Positivo(c.vBC) && !Positivo(c.p) && !Positivo(c.qBCProd) && !Positivo(c.vAliqProd) && !Positivo(c.v)) {
        return;
    }
    bool aliquota = Positivo(c.vBC + c.p);
    bool quantidade = Positivo(c.qBCProd + c.vAliqProd);
    if (aliquota && quantidade) {
        g.GravaAlerta(d.id, d.grupo, d.descAlerta, d.conflito);
    }
    // Reached when only the tax value is positive: without a rate or a quantity base there is no
    // pair to write, so the group is left out.
    if (!aliquota && !quantidade) {
        return;
    }
    g.GravaGrupo(d.grupo, d.id);
    // If both pairs are filled, the rate pair wins here, after the alert, whereas
    // GravaContribuicao and GeraIPI prefer the quantity pair.
    if (aliquota) {
        g.GravaCampo(tcDe2, d.idVBC, "vBC", 1, 15, 1, c.vBC, "Valor da BC do ICMS");
        g.GravaCampo(percentual, d.idP, d.tagP, 1, maxPercentual, 1, c.p, d.descP);
    } else {
        g.GravaCampo(tcDe4, d.idQBC, "qBCProd", 1, 16, 1, c.qBCProd, "BC da CIDE");
        g.GravaCampo(tcDe4, d.idVAliq, "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
    }
    g.GravaCampo(tcDe2, d.idV, d.tagV, 1, 15, 1, c.v, d.descV);
    // The indicator exists from layout 4.0 only, and it is required once there is text for it.
    if (v4 && !c.ind.empty()) {
        g.GravaCampo(tcStr, d.idInd, d.tagInd, 1, 1, 1, c.ind, d.descInd);
    }
    g.GravaGrupo("/" + std::string(d.grupo));
}

}  // namespace

// The brace list fills ValoresContribuicao in order, with vPIS before the quantity pair. The model
// is passed along because it decides whether an empty group may be dropped.
void TNFeW::GeraPIS(int i) {
    const TPIS& p = NFe.det[i].imposto.PIS;
    GravaContribuicao(Gerador, kPIS, {p.CST, CstPisToStr(p.CST), p.vBC, p.pPIS, p.vPIS, p.qBCProd, p.vAliqProd},
                      NFe.ide.mod, TipoCampoPercentual, MaxPercentual);
}

// Here vPIS comes after the quantity pair, as ValoresContribuicaoST expects. The version test is
// done here, since the shared function has no access to V().
void TNFeW::GeraPISST(int i) {
    const TPISST& p = NFe.det[i].imposto.PISST;
    GravaContribuicaoST(Gerador, kPISST,
                        {p.vBC, p.pPIS, p.qBCProd, p.vAliqProd, p.vPIS, IndSomaPISSTToStr(p.indSomaPISST)}, V() >= 4.0,
                        TipoCampoPercentual, MaxPercentual);
}

// The COFINS code is passed as a plain number and compared with the PIS constants, which works
// because the codes of both taxes have the same ordinals.
void TNFeW::GeraCOFINS(int i) {
    const TCOFINS& c = NFe.det[i].imposto.COFINS;
    GravaContribuicao(Gerador, kCOFINS,
                      {c.CST, CstCofinsToStr(c.CST), c.vBC, c.pCOFINS, c.vCOFINS, c.qBCProd, c.vAliqProd}, NFe.ide.mod,
                      TipoCampoPercentual, MaxPercentual);
}

// Same flow as GeraPISST, with the table and indicator of COFINS.
void TNFeW::GeraCOFINSST(int i) {
    const TCOFINSST& c = NFe.det[i].imposto.COFINSST;
    GravaContribuicaoST(Gerador, kCOFINSST,
                        {c.vBC, c.pCOFINS, c.qBCProd, c.vAliqProd, c.vCOFINS, IndSomaCOFINSSTToStr(c.indSomaCOFINSST)},
                        V() >= 4.0, TipoCampoPercentual, MaxPercentual);
}

// A positive base, rate or value, a municipality code above zero or a service code opens the
// group. The fields up to U06 are common to all versions; what follows depends on the layout.
void TNFeW::GeraISSQN(int i) {
    const TISSQN& s = NFe.det[i].imposto.ISSQN;
    if (!Positivo(s.vBC) && !Positivo(s.vAliq) && !Positivo(s.vISSQN) && s.cMunFG <= 0 && s.cListServ.empty()) {
        return;
    }
    TGerador& g = Gerador;
    const bool v310 = V() >= 3.1;
    g.GravaGrupo("ISSQN", "U01");
    g.GravaCampo(tcDe2, "U02", "vBC", 1, 15, 1, s.vBC, "Valor da Base de Cálculo do ISSQN");
    g.GravaCampo(TipoCampoPercentual, "U03", "vAliq", 1, MaxPercentual, 1, s.vAliq, "Alíquota");
    g.GravaCampo(tcDe2, "U04", "vISSQN", 1, 15, 1, s.vISSQN, "Valor do Imposto sobre Serviço de Qualquer Natureza");
    g.GravaCampo(tcInt, "U05", "cMunFG", 7, 7, 1, std::int64_t{s.cMunFG}, "Código do Município FG");
    // Checked even when cMunFG is zero, which happens if another field opened the group, since the
    // field is required.
    if (!CodigoMunicipioValido(s.cMunFG)) {
        g.GravaAlerta("U05", "cMunFG", "Código do Município FG", kMsgInvalido);
    }
    if (v310) {
        // From 3.1 the service code has exactly 5 characters, with a separator in the third
        // position, as in 14.01. Earlier layouts take 3 or 4 characters without it.
        g.GravaCampo(tcStr, "U06", "cListServ", 5, 5, 1, SV(s.cListServ), "Lista Prestação de Serviços");
    } else {
        g.GravaCampo(tcStr, "U06", "cListServ", 3, 4, 1, SV(s.cListServ), "Lista Prestação de Serviços");
    }
    if (Opcoes.ValidarListaServicos() && !s.cListServ.empty()) {
        std::string codigo = s.cListServ;
        if (v310) {
            // Drops the separator by joining characters 1 to 2 with 4 to 5: 14.01 becomes 1401.
            // The size test is needed because substr(3, 2) throws when the text has fewer than 3
            // characters; a shorter code keeps only its first two.
            codigo = s.cListServ.substr(0, 2) + (s.cListServ.size() > 3 ? s.cListServ.substr(3, 2) : "");
        }
        // The lookup works on a number, so leading zeros vanish: 01.05 gives 0105 and then 105.
        // Text that does not start with a number becomes 0.
        if (!CodigoServicoValido(std::atoi(codigo.c_str()))) {
            g.GravaAlerta("U06", "cListServ", "Lista Prestação de Serviços", kMsgInvalido);
        }
    }
    // cSitTrib and the later vDeducao share the ID U07, but the version ranges do not overlap, so
    // one document has at most one of them. Layout 3.0 has neither.
    if (V() >= 2.0 && V() < 3.0) {
        g.GravaCampo(tcStr, "U07", "cSitTrib", 1, 1, 1, ISSQNcSitTribToStr(s.cSitTrib),
                     "Código de Tributação do ISSQN");
    }
    if (v310) {
        g.GravaCampo(tcDe2, "U07", "vDeducao", 1, 15, 0, s.vDeducao, "Valor da Dedução");
        g.GravaCampo(tcDe2, "U08", "vOutro", 1, 15, 0, s.vOutro, "Valor Outras Deduções");
        g.GravaCampo(tcDe2, "U09", "vDescIncond", 1, 15, 0, s.vDescIncond, "Valor Desconto Incondicionado");
        g.GravaCampo(tcDe2, "U10", "vDescCond", 1, 15, 0, s.vDescCond, "Valor Desconto Condicionado");
        g.GravaCampo(tcDe2, "U12", "vISSRet", 1, 15, 0, s.vISSRet, "Valor Retenção ISS");
        // Along with indIncentivo, one of the two required fields among those added from 3.1; the
        // rest are optional.
        g.GravaCampo(tcStr, "U13", "indISS", 1, 1, 1, IndISSToStr(s.indISS), "Indicador da Exigibilidade do ISS");
        g.GravaCampo(tcStr, "U14", "cServico", 1, 20, 0, SV(s.cServico), "Código do Serviço");
        g.GravaCampo(tcInt, "U15", "cMun", 1, 7, 0, std::int64_t{s.cMun}, "Código IBGE do município");
        g.GravaCampo(tcInt, "U16", "cPais", 1, 4, 0, std::int64_t{s.cPais}, "Código do País");
        g.GravaCampo(tcStr, "U17", "nProcesso", 1, 30, 0, SV(s.nProcesso), "Número do Processo");
        g.GravaCampo(tcStr, "U18", "indIncentivo", 1, 1, 1, IndIncentivoToStr(s.indIncentivo),
                     "Indicador de Incentivo Fiscal");
    }
    g.GravaGrupo("/ISSQN");
}

// Has no test for empty data: each call writes the whole group with all its fields required, zeros
// included. The caller has to decide whether the item needs it.
void TNFeW::GeraICMSUFDest(int i) {
    const TICMSUFDest& u = NFe.det[i].imposto.ICMSUFDest;
    TGerador& g = Gerador;
    g.GravaGrupo("ICMSUFDest", "NA01");
    g.GravaCampo(tcDe2, "NA03", "vBCUFDest", 1, 15, 1, u.vBCUFDest, "Valor da BC do ICMS na UF do destinatário");
    if (V() >= 4.0) {
        g.GravaCampo(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, u.vBCFCPUFDest,
                     "Valor da BC do ICMS na UF do destinatário");
    }
    g.GravaCampo(TipoCampoPercentual, "NA05", "pFCPUFDest", 1, MaxPercentual, 1, u.pFCPUFDest,
                 "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza");
    g.GravaCampo(TipoCampoPercentual, "NA07", "pICMSUFDest", 1, MaxPercentual, 1, u.pICMSUFDest,
                 "Alíquota interna da UF do destinatário");
    // The interstate rate keeps two decimals and size 5 whatever the percentage settings are; the
    // other three percentages of the group follow them.
    g.GravaCampo(tcDe2, "NA09", "pICMSInter", 1, 5, 1, u.pICMSInter, "Alíquota interestadual das UF envolvidas");
    g.GravaCampo(TipoCampoPercentual, "NA11", "pICMSInterPart", 1, MaxPercentual, 1, u.pICMSInterPart,
                 "Percentual provisório de partilha entre os Estados");
    g.GravaCampo(tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, u.vFCPUFDest,
                 "Valor do ICMS realtivo ao Fundo de Combate à Pobreza");
    g.GravaCampo(tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, u.vICMSUFDest,
                 "Valor do ICMS de partilha para a UF do destinatário");
    g.GravaCampo(tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, u.vICMSUFRemet,
                 "Valor do ICMS de partilha para a UF do remetente");
    g.GravaGrupo("/ICMSUFDest");
}

// Like GeraICMSUFDest, it writes on every call, so the caller must choose the items. Both values
// sit on the item itself, not under its taxes.
void TNFeW::GeraImpostoDevol(int i) {
    const TDetCollectionItem& item = NFe.det[i];
    TGerador& g = Gerador;
    g.GravaGrupo("impostoDevol", "U50");
    g.GravaCampo(tcDe2, "U51", "pDevol", 1, 5, 1, item.pDevol, "Percentual da Mercadoria Devolvida");
    // This IPI group holds only the returned value. It is separate from the one GeraIPI writes and
    // shares nothing with it but the tag.
    g.GravaGrupo("IPI", "U60");
    g.GravaCampo(tcDe2, "U61", "vIPIDevol", 1, 15, 1, item.vIPIDevol, "Valor do IPI Devolvido");
    g.GravaGrupo("/IPI");
    g.GravaGrupo("/impostoDevol");
}

// One observation (obsCont or obsFisco) of an item or of the document: the
// field name goes into the xCampo attribute, escaped.
void TNFeW::GeraObsItemGrupo(std::string_view grupo, std::string_view idGrupo, std::string_view idAlerta,
                             std::string_view idTexto, std::string_view xCampo, const std::string& xTexto) {
    TGerador& g = Gerador;
    // The name goes out as received. The checks below run on a trimmed copy, so outer spaces do
    // not count towards the limit even if they are in the attribute.
    GravaGrupoComAtributo(grupo, "xCampo", xCampo, idGrupo);
    std::string_view nome = Aparado(xCampo);
    // An overlong or missing name raises an alert and the observation is still written in full.
    // The size is counted in bytes, so in UTF-8 an accented letter takes two of the 20.
    if (nome.size() > 20) {
        g.GravaAlerta(idAlerta, "xCampo", "Identificação do Campo", kMsgMaior);
    } else if (nome.empty()) {
        g.GravaAlerta(idAlerta, "xCampo", "Identificação do Campo", kMsgVazio);
    }
    g.GravaCampo(tcStr, idTexto, "xTexto", 1, 60, 1, SV(xTexto), "Conteúdo do Campo");
    g.GravaGrupo("/" + std::string(grupo));
}

// The text decides, not the field name: an observation with a name but no text is skipped. The
// outer test keeps obsItem from being opened with nothing in it.
void TNFeW::GeraObsItem(int i) {
    const TDetCollectionItem& item = NFe.det[i];
    if (item.obsCont.xTexto.empty() && item.obsFisco.xTexto.empty()) {
        return;
    }
    Gerador.GravaGrupo("obsItem", "VA01");
    // Each half is tested again because the group may be open for the other one alone. An item has
    // at most one observation of each kind, while the document-level methods work through lists.
    if (!item.obsCont.xTexto.empty()) {
        GeraObsItemGrupo("obsCont", "VA02", "VA03", "VA04", item.obsCont.xCampo, item.obsCont.xTexto);
    }
    if (!item.obsFisco.xTexto.empty()) {
        GeraObsItemGrupo("obsFisco", "VA05", "VA06", "VA07", item.obsFisco.xCampo, item.obsFisco.xTexto);
    }
    Gerador.GravaGrupo("/obsItem");
}

}  // namespace pdv
