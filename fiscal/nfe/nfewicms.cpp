// NF-e writer: the ICMS group of an item, one sub-group chosen by CST or
// CSOSN from a catalogue of fields.
#include <array>

#include "fiscal/codes/codigosicms.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigosregime.h"
#include "fiscal/nfe/nfew.h"

namespace pdv {

namespace {

// Negative so that it cannot be mistaken for a field type from the generator. EscritorICMS swaps
// it for the type and maximum length held by the writer for the current run, so the table stays
// valid when the percentage format changes with the layout.
constexpr int kPercentual = -1;  // type: the writer's percentage type and length

// Selects the TICMS member that Texto turns into a string. It is used for codes and plain text,
// which a pointer to a Money member cannot describe. An entry that has such a pointer carries
// txNenhum here.
enum TextoICMS : std::uint8_t {
    txNenhum,
    txOrig,
    txCST,
    txCSOSN,
    txModBC,
    txModBCST,
    txMotDes,
    txMotDesST,
    txIndDeduz,
    txMotRedAdRem,
    txUFST,
    txCBenefRBC
};

// One field as the generator needs it: tag, id, type, length limits and description, plus where
// its value comes from. Exactly one source is set per entry: valor for amounts and rates, or texto
// for codes, with valor null. The tipo member is an int rather than the enum so that it can also
// hold kPercentual.
struct CampoICMS {
    std::string_view tag;
    std::string_view id;
    int tipo;
    int min;
    int max;
    std::string_view descricao;
    Money TICMS::*valor;
    TextoICMS texto;
};

// Each macro fills the last two members of an entry, so a row names either an amount or a text
// source and the other is set to its neutral value. M(vBC) gives &TICMS::vBC, txNenhum; T(txCST)
// gives nullptr, txCST. Both are undefined after the table so that such short names do not rewrite
// later code.
#define M(campo) &TICMS::campo, txNenhum
#define T(texto) nullptr, texto

// The default form of each field, shared by the sub-groups; a sub-group that differs passes a
// Desvio instead of adding a second row. Tags must stay unique because they are the lookup key.
// Ids may repeat, as N15 does for vBC and qBCMono. Row order has no effect on the XML, whose order
// comes from the calls in GeraICMS. Percentage rows hold 0, 0 as limits because the real ones are
// filled in when the field is written.
constexpr CampoICMS kCatalogo[] = {
    {"orig", "N11", tcStr, 1, 1, "Origem da mercadoria", T(txOrig)},
    {"CST", "N12", tcStr, 2, 2, "Código da situação tributária ", T(txCST)},
    {"CSOSN", "N12a", tcStr, 3, 3, "Código de Situação da Operação – Simples Nacional", T(txCSOSN)},
    {"modBC", "N13", tcStr, 1, 1, "Modalidade de determinação da BC do ICMS", T(txModBC)},
    {"pRedBC", "N14", kPercentual, 0, 0, "Percentual da Redução de BC", M(pRedBC)},
    {"cBenefRBC", "N14a", tcStr, 8, 10, "Código de Benefício Fiscal na UF aplicado ao item quando houver RBC.",
     T(txCBenefRBC)},
    {"vBC", "N15", tcDe2, 1, 15, "Valor da BC do ICMS", M(vBC)},
    {"pICMS", "N16", kPercentual, 0, 0, "Alíquota do imposto", M(pICMS)},
    {"vICMSOp", "N16a", tcDe2, 1, 15, "Valor do ICMS", M(vICMSOp)},
    {"pDif", "N16b", kPercentual, 0, 0, "Percentual do diferimento", M(pDif)},
    {"vICMSDif", "N16c", tcDe2, 1, 15, "Valor do ICMS", M(vICMSDif)},
    {"vICMS", "N17", tcDe2, 1, 15, "Valor do ICMS", M(vICMS)},
    {"vBCFCP", "N17a", tcDe2, 1, 15, "Valor da Base de Cálculo do FCP", M(vBCFCP)},
    {"pFCP", "N17b", kPercentual, 0, 0, "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", M(pFCP)},
    {"vFCP", "N17c", tcDe2, 1, 15, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", M(vFCP)},
    {"pFCPDif", "N17d", kPercentual, 0, 0,
     "Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", M(pFCPDif)},
    {"vFCPDif", "N17e", tcDe2, 1, 15, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) diferido",
     M(vFCPDif)},
    {"vFCPEfet", "N17f", tcDe2, 1, 15, "Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
     M(vFCPEfet)},
    {"modBCST", "N18", tcStr, 1, 1, "Modalidade de determinação da BC do ICMS ST", T(txModBCST)},
    {"pMVAST", "N19", kPercentual, 0, 0, "Percentual da margem de valor Adicionado do ICMS ST", M(pMVAST)},
    {"pRedBCST", "N20", kPercentual, 0, 0, "Percentual da Redução de BC do ICMS ST", M(pRedBCST)},
    {"vBCST", "N21", tcDe2, 1, 15, "Valor da BC do ICMS ST", M(vBCST)},
    {"pICMSST", "N22", kPercentual, 0, 0, "Alíquota do imposto do ICMS ST", M(pICMSST)},
    {"vICMSST", "N23", tcDe2, 1, 15, "Valor do ICMS Substituição Tributaria", M(vICMSST)},
    {"vBCFCPST", "N23a", tcDe2, 1, 15, "Valor da Base de Cálculo do FCP por Substituição Tributária", M(vBCFCPST)},
    {"pFCPST", "N23b", kPercentual, 0, 0, "Percentual do FCP retido por Substituição Tributária", M(pFCPST)},
    {"vFCPST", "N23d", tcDe2, 1, 15, "Valor do FCP retido por Substituição Tributária", M(vFCPST)},
    {"UFST", "N24", tcStr, 2, 2, "UF para qual é devido o ICMS ST", T(txUFST)},
    {"pBCOp", "N25", kPercentual, 0, 0, "Percentual da BC operação própria", M(pBCOp)},
    {"vBCSTRet", "N26", tcDe2, 1, 15, "Valor da BC do ICMS ST Retido", M(vBCSTRet)},
    {"pST", "N26a", kPercentual, 0, 0, "Alíquota suportada pelo Consumidor Final", M(pST)},
    {"vICMSSubstituto", "N26b", tcDe2, 1, 15, "Valor do ICMS Substituto", M(vICMSSubstituto)},
    {"vICMSSTRet", "N27", tcDe2, 1, 15, "Valor do ICMS Substituição Tributaria Retido", M(vICMSSTRet)},
    {"vBCFCPSTRet", "N27a", tcDe2, 1, 15, "Valor da Base de Cálculo do FCP por Substituição Tributária",
     M(vBCFCPSTRet)},
    {"pFCPSTRet", "N27b", kPercentual, 0, 0, "Percentual do FCP retido anteriormente por Substituição Tributária",
     M(pFCPSTRet)},
    {"vFCPSTRet", "N27d", tcDe2, 1, 15, "Valor do FCP retido por Substituição Tributária", M(vFCPSTRet)},
    {"vICMSDeson", "N27a", tcDe2, 1, 15, "Valor do ICMS Desoneração", M(vICMSDeson)},
    {"motDesICMS", "N28", tcStr, 1, 2, "Motivo da desoneração do ICMS", T(txMotDes)},
    {"indDeduzDeson", "N28b", tcStr, 1, 1, "", T(txIndDeduz)},
    {"pCredSN", "N29", kPercentual, 0, 0, "Alíquota aplicável de cálculo do crédito (Simples Nacional).", M(pCredSN)},
    {"vCredICMSSN", "N30", tcDe2, 1, 15,
     "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)",
     M(vCredICMSSN)},
    {"vBCSTDest", "N31", tcDe2, 1, 15, "BC do ICMS ST da UF de destino", M(vBCSTDest)},
    {"vICMSSTDest", "N32", tcDe2, 1, 15, "BC do ICMS ST da UF de destino", M(vICMSSTDest)},
    {"vICMSSTDeson", "N33a", tcDe2, 1, 15, "Valor do ICMS- ST desonerado", M(vICMSSTDeson)},
    {"motDesICMSST", "N33b", tcStr, 1, 2, "Motivo da desoneração do ICMS- ST", T(txMotDesST)},
    {"pRedBCEfet", "N34", kPercentual, 0, 0, "Percentual de redução da base de cálculo efetiva", M(pRedBCEfet)},
    {"vBCEfet", "N35", tcDe2, 1, 15, "Valor da base de cálculo efetiva", M(vBCEfet)},
    {"pICMSEfet", "N36", kPercentual, 0, 0, "Alíquota do ICMS efetiva", M(pICMSEfet)},
    {"vICMSEfet", "N37", tcDe2, 1, 15, "Valor do ICMS efetivo", M(vICMSEfet)},
    {"qBCMono", "N15", tcDe4, 1, 15, "Quantidade tributada", M(qBCMono)},
    {"adRemICMS", "N15", tcDe4, 1, 5, "Alíquota ad rem do imposto", M(adRemICMS)},
    {"vICMSMono", "N17", tcDe2, 1, 15, "Valor do ICMS próprio", M(vICMSMono)},
    {"qBCMonoReten", "N15", tcDe4, 1, 15, "Quantidade tributada sujeita a retenção", M(qBCMonoReten)},
    {"adRemICMSReten", "N15", tcDe4, 1, 5, "Alíquota ad rem do imposto com retenção ", M(adRemICMSReten)},
    {"vICMSMonoReten", "N17", tcDe2, 1, 15, "Valor do ICMS com retenção", M(vICMSMonoReten)},
    {"pRedAdRem", "N17", tcDe2, 1, 5, "Percentual de redução do valor da alíquota adrem do ICMS", M(pRedAdRem)},
    {"motRedAdRem", "N33b", tcStr, 1, 1, "Motivo da redução do adrem", T(txMotRedAdRem)},
    {"vICMSMonoOp", "N17", tcDe2, 1, 15, "Valor do ICMS da operação", M(vICMSMonoOp)},
    {"vICMSMonoDif", "N17", tcDe2, 1, 15, "Valor do ICMS diferido", M(vICMSMonoDif)},
    {"qBCMonoRet", "N15", tcDe4, 1, 15, "Quantidade tributada retida anteriormente", M(qBCMonoRet)},
    {"adRemICMSRet", "N15", tcDe4, 1, 5, "Alíquota ad rem do imposto retido anteriormente", M(adRemICMSRet)},
    {"vICMSMonoRet", "N17", tcDe2, 1, 15, "Valor do ICMS retido anteriormente", M(vICMSMonoRet)},
};

#undef M
#undef T

// Linear search by exact, case-sensitive tag. The returned reference points into the static table,
// so it stays valid after the call.
const CampoICMS& Catalogo(std::string_view tag) {
    for (const CampoICMS& c : kCatalogo) {
        if (c.tag == tag) {
            return c;
        }
    }
    // A missing tag is a mistake in the calling code and not in the document's contents, so it
    // throws instead of adding an alert. It surfaces only when the branch using that tag runs, so
    // a new tag in GeraICMS needs its row in the table first.
    throw std::logic_error("ICMS field outside the catalogue");
}

// Converts the model's enum to the code written in the XML; UFST and cBenefRBC are already text
// and are copied. A new TextoICMS value needs its case here, otherwise the field gets an empty
// string.
std::string Texto(const TICMS& icms, TextoICMS t) {
    switch (t) {
        case txOrig:
            return OrigemMercadoriaToStr(icms.orig);
        case txCST:
            return CSTIcmsToStr(icms.CST);
        case txCSOSN:
            return CSOSNIcmsToStr(icms.CSOSN);
        case txModBC:
            return DeterminacaoBaseIcmsToStr(icms.modBC);
        case txModBCST:
            return DeterminacaoBaseIcmsSTToStr(icms.modBCST);
        case txMotDes:
            return MotivoDesoneracaoICMSToStr(icms.motDesICMS);
        case txMotDesST:
            return MotivoDesoneracaoICMSToStr(icms.motDesICMSST);
        case txIndDeduz:
            return IndicadorExToStr(icms.indDeduzDeson);
        case txMotRedAdRem:
            return MotRedAdRemToStr(icms.motRedAdRem);
        case txUFST:
            return icms.UFST;
        case txCBenefRBC:
            return icms.cBenefRBC;
        case txNenhum:
            break;
    }
    return {};
}

// Tests the stored integer, so the smallest positive fraction counts while zero and negative
// amounts do not. The group conditions built on it therefore treat a negative amount as not filled
// in.
bool Positivo(Money m) { return m.raw() > 0; }

// Writes catalogue fields of one ICMS sub-group with the departures of its table.
class EscritorICMS {
public:
    // Keeps references to the generator and to the item's ICMS data, so an instance must not
    // outlive either. GeraICMS builds one on its stack for each item.
    EscritorICMS(TGerador& g, const TICMS& icms, TpcnTipoCampo percentual, int maxPercentual)
        : g_(g), icms_(icms), percentual_(percentual), maxPercentual_(maxPercentual) {}

    // What one sub-group changes in a catalogue row; members left at their defaults keep the row's
    // value. The default type is -2 because -1 is already kPercentual, and the limits use -1 so
    // that 0 can be given as a real limit. The id is a view, so its text must live through the
    // call, as the literals used here do.
    struct Desvio {
        std::string_view id;
        int tipo = -2;
        int min = -1;
        int max = -1;
        const char* descricao = nullptr;
    };

    // Merges the catalogue row with the deviation and hands the field to the generator.
    // ocorrencias is passed on unchanged: 1 asks for the field to be written, while 0 marks it as
    // optional.
    void operator()(std::string_view tag, int ocorrencias, const Desvio& d) const {
        const CampoICMS& c = Catalogo(tag);
        int tipo = d.tipo != -2 ? d.tipo : c.tipo;
        int min = c.min;
        int max = c.max;
        // Runs on the type after the deviation, and before the limits are overridden. For pICMS
        // with the writer's initial settings, -1 becomes tcDe2 with limits 1 and 5. A deviation
        // that gives a percentage field a concrete type skips this step, so it must bring its own
        // min and max or the row's 0, 0 would go through; pDif under cst53 passes tcDe4, 1, 15 for
        // that reason.
        if (tipo == kPercentual) {
            tipo = percentual_;
            min = 1;
            max = maxPercentual_;
        }
        if (d.min >= 0) {
            min = d.min;
        }
        if (d.max >= 0) {
            max = d.max;
        }
        std::string_view id = d.id.empty() ? c.id : d.id;
        std::string_view descricao = d.descricao != nullptr ? std::string_view(d.descricao) : c.descricao;
        // The pointer to member is applied to this item's data, so one table serves every item
        // without holding any values itself.
        if (c.valor != nullptr) {
            g_.GravaCampo(static_cast<TpcnTipoCampo>(tipo), id, c.tag, min, max, ocorrencias, icms_.*(c.valor),
                          descricao);
        } else {
            // Held in a local so that the view passed to the generator refers to a string that is
            // still alive during the call.
            std::string texto = Texto(icms_, c.texto);
            g_.GravaCampo(static_cast<TpcnTipoCampo>(tipo), id, c.tag, min, max, ocorrencias, std::string_view(texto),
                          descricao);
        }
    }
    void operator()(std::string_view tag, int ocorrencias) const { (*this)(tag, ocorrencias, Desvio{}); }

private:
    TGerador& g_;
    const TICMS& icms_;
    TpcnTipoCampo percentual_;
    int maxPercentual_;
};

// Whether the option forces the fields out in the document's environment.
bool ForcaNoAmbiente(TForcarGeracaoTag opcao, TpcnTipoAmbiente tpAmb) {
    // Both environment options are exclusive: fgtSomenteProducao gives false in homologation and
    // the other way round. fgtNunca leaves the switch and ends in false.
    switch (opcao) {
        case fgtSempre:
            return true;
        case fgtSomenteProducao:
            return tpAmb == taProducao;
        case fgtSomenteHomologacao:
            return tpAmb == taHomologacao;
        case fgtNunca:
            break;
    }
    return false;
}

}  // namespace

// The environment is the one in the document, NFe.ide.tpAmb, and not the writer's own tpAmb
// member.
bool TNFeW::ForcarTagRejeicao938() const { return ForcaNoAmbiente(Opcoes.ForcarGerarTagRejeicao938, NFe.ide.tpAmb); }

// Forcing applies only when the document is for a final consumer. With any other indFinal the
// option has no effect, even as fgtSempre.
bool TNFeW::ForcarTagRejeicao906() const {
    return NFe.ide.indFinal == cfConsumidorFinal && ForcaNoAmbiente(Opcoes.ForcarGerarTagRejeicao906, NFe.ide.tpAmb);
}

// Gives the end of the sub-group's tag, which GeraICMS appends to "ICMS". Several codes can share
// a group: cst41 and cst50 give "40", so their tag is ICMS40 while the CST field inside still
// carries the item's own code. An empty result means the code has no group, which GeraICMS reports
// as an alert.
std::string TNFeW::SufixoGrupoICMS(TpcnCSTIcms CST) const {
    switch (CST) {
        case cst00:
            return "00";
        case cst10:
            return "10";
        case cst20:
            return "20";
        case cst30:
            return "30";
        case cst40:
        case cst41:
        case cst50:
            return "40";
        case cst51:
            return "51";
        case cst60:
            return "60";
        case cst70:
            return "70";
        case cst80:
            return "80";
        case cst81:
            return "81";
        case cst90:
            return "90";
        case cstPart10:
        case cstPart90:
            return "Part";
        case cstRep41:
            return "ST";
        case cstRep60:
            // The one suffix that depends on the layout version: ICMSST from 4.00 on, ICMS60
            // before it.
            return V() >= 4.0 ? "ST" : "60";
        case cst02:
            return "02";
        case cst15:
            return "15";
        case cst53:
            return "53";
        case cst61:
            return "61";
        default:
            return "";
    }
}

// Writes the ICMS element of item i, which must exist in NFe.det. It works out which optional
// blocks have data, picks the CSOSN or the CST family, opens one sub-group, writes its fields and
// closes both elements. The layout fixes the sequence of elements, so the order of the calls in
// each case is part of the format and must not be rearranged.
void TNFeW::GeraICMS(int i) {
    TGerador& g = Gerador;
    const TICMS& icms = NFe.det[i].imposto.ICMS;
    using D = EscritorICMS::Desvio;
    EscritorICMS campo(g, icms, TipoCampoPercentual, MaxPercentual);
    // Version gates for blocks added by later layouts. With Versao 3.10, v310 is true and v4
    // false: cst20 can then carry the relief fields, but neither the FCP block nor indDeduzDeson.
    const bool v4 = V() >= 4.0;
    const bool v310 = V() >= 3.1;
    // An int because it also serves directly as the occurrence count of the fields it forces: 1
    // forces them out, 0 leaves them optional.
    const int forca938 = ForcarTagRejeicao938() ? 1 : 0;
    const bool forca906 = ForcarTagRejeicao906();

    // One positive member is enough to bring out the whole block. With pFCP at 2 and the other two
    // at zero, cst20 in layout 4.00 still asks for vBCFCP, pFCP and vFCP together.
    const bool testeFCP = Positivo(icms.vBCFCP) || Positivo(icms.pFCP) || Positivo(icms.vFCP);
    const bool testeFCPST = Positivo(icms.vBCFCPST) || Positivo(icms.pFCPST) || Positivo(icms.vFCPST);
    const bool testeFCPRet = Positivo(icms.vBCFCPSTRet) || Positivo(icms.pFCPSTRet) || Positivo(icms.vFCPSTRet);
    // The forcing option counts as data here, so the effective-rate fields are requested even when
    // all four amounts are zero.
    const bool testeEfet = Positivo(icms.pRedBCEfet) || Positivo(icms.vBCEfet) || Positivo(icms.pICMSEfet) ||
                           Positivo(icms.vICMSEfet) || forca906;
    // Includes the forcing option so that the withheld ST block opens with zero amounts too;
    // otherwise vICMSSubstituto, which sits inside that block, could not be forced.
    const bool testeRetST = Positivo(icms.vBCSTRet) || Positivo(icms.pST) || Positivo(icms.vICMSSubstituto) ||
                            Positivo(icms.vICMSSTRet) || forca938 == 1;

    auto fcp = [&](int occ) {
        campo("vBCFCP", occ);
        campo("pFCP", occ);
        campo("vFCP", occ);
    };
    auto fcpST = [&](int occ) {
        campo("vBCFCPST", occ);
        campo("pFCPST", occ);
        campo("vFCPST", occ);
    };
    // Relief value and reason go out together, and only for a positive value, so a reason without
    // a value is dropped. The optional ids replace those of the catalogue; left empty, they make
    // the deviation fall back to the row's own id.
    auto deson = [&](bool desde, std::string_view idV = {}, std::string_view idM = {}, std::string_view idI = {}) {
        if (desde && Positivo(icms.vICMSDeson)) {
            campo("vICMSDeson", 1, D{idV});
            campo("motDesICMS", 1, D{idM});
            if (v4) {
                campo("indDeduzDeson", 0, D{idI});
            }
        }
    };
    // The ST counterpart of deson. It checks the layout version itself, so callers need no gate of
    // their own.
    auto desonST = [&]() {
        if (v4 && Positivo(icms.vICMSSTDeson)) {
            campo("vICMSSTDeson", 1);
            campo("motDesICMSST", 1);
        }
    };
    // occ governs the mandatory ST fields, while the margin and the base reduction stay optional
    // whatever it is. pMVA lets a caller change the format of the margin alone, as cst90 does.
    auto st = [&](int occ, D pMVA = D{}) {
        campo("modBCST", occ);
        campo("pMVAST", 0, pMVA);
        campo("pRedBCST", 0);
        campo("vBCST", occ);
        campo("pICMSST", occ);
        campo("vICMSST", occ);
    };
    auto efetivos = [&]() {
        campo("pRedBCEfet", 1);
        campo("vBCEfet", 1);
        campo("pICMSEfet", 1);
        campo("vICMSEfet", 1);
    };

    g.GravaGrupo("ICMS", "N01");
    TpcnCSTIcms cst = icms.CST;
    // These four codes are written by CST for every tax regime. Without this test, an issuer under
    // Simples Nacional would be sent to the CSOSN branch and the single-phase fields would be left
    // out.
    bool monofasico = cst == cst02 || cst == cst15 || cst == cst53 || cst == cst61;
    bool porCSOSN = !monofasico && NFe.emit.CRT == crtSimplesNacional;
    // Kept outside both branches because the closing tag at the end is built from the same text as
    // the opening one.
    std::string grupo;
    if (porCSOSN) {
        grupo = "ICMSSN" + CSOSNIcmsToGrupo(icms.CSOSN);
        g.GravaGrupo(grupo, "N" + CSOSNIcmsToIdGrupo(icms.CSOSN));
        campo("orig", 1);
        campo("CSOSN", 1);
        switch (icms.CSOSN) {
            case csosn101:
                campo("pCredSN", 1);
                campo("vCredICMSSN", 1);
                break;
            // The three codes share the ST layout, but the credit pair belongs to csosn201 alone.
            case csosn201:
            case csosn202:
            case csosn203:
                st(1);
                if (v4 && testeFCPST) {
                    fcpST(1);
                }
                if (icms.CSOSN == csosn201) {
                    campo("pCredSN", 1);
                    campo("vCredICMSSN", 1);
                }
                break;
            case csosn500:
                if (testeRetST) {
                    campo("vBCSTRet", 1);
                    if (v4) {
                        // Only the id differs from the catalogue, N26.1 in place of N26a; type,
                        // limits and description are kept.
                        campo("pST", 1, D{"N26.1"});
                        campo("vICMSSubstituto", forca938);
                    }
                    campo("vICMSSTRet", 1);
                }
                if (v4 && testeFCPRet) {
                    campo("vBCFCPSTRet", 1);
                    campo("pFCPSTRet", 1);
                    campo("vFCPSTRet", 1);
                }
                if (v4 && testeEfet) {
                    efetivos();
                }
                break;
            // Each block stands on its own test, so the group may hold only orig and CSOSN. The
            // own-tax block needs a positive base or value, so a rate alone does not open it. The
            // credit pair depends on pCredSN, and a credit value without a rate is not written.
            case csosn900:
                if (Positivo(icms.vBC) || Positivo(icms.vICMS)) {
                    campo("modBC", 1);
                    campo("vBC", 1);
                    campo("pRedBC", 0);
                    campo("pICMS", 1);
                    campo("vICMS", 1);
                }
                if (Positivo(icms.vBCST) || Positivo(icms.vICMSST)) {
                    st(1);
                }
                if (v4 && testeFCPST) {
                    fcpST(1);
                }
                if (Positivo(icms.pCredSN)) {
                    campo("pCredSN", 1);
                    campo("vCredICMSSN", 1);
                }
                break;
            // The remaining codes carry nothing beyond orig and CSOSN, which are already written.
            default:
                break;
        }
    } else {
        grupo = "ICMS" + SufixoGrupoICMS(cst);
        g.GravaGrupo(grupo, "N" + CSTIcmsToIdGrupo(cst));
        campo("orig", 1);
        campo("CST", 1);
        if (grupo == "ICMS") {
            // A CST with no group of its own in this layout.
            g.GravaAlerta("N12", "CST", "Tributação do ICMS", kMsgInvalido);
        }
        switch (cst) {
            case cst02:
                campo("qBCMono", 0);
                campo("adRemICMS", 1);
                campo("vICMSMono", 1);
                break;
            case cst15:
                campo("qBCMono", 0);
                campo("adRemICMS", 1);
                campo("vICMSMono", 1);
                campo("qBCMonoReten", 0);
                campo("adRemICMSReten", 1);
                campo("vICMSMonoReten", 1);
                // The reduction and its reason are a pair: a non-zero percentage asks for both,
                // and a reason given with a zero percentage is left out.
                if (!icms.pRedAdRem.IsZero()) {
                    campo("pRedAdRem", 1);
                    campo("motRedAdRem", 1);
                }
                break;
            case cst53:
                campo("qBCMono", 0);
                campo("adRemICMS", 0);
                campo("vICMSMonoOp", 0);
                // Under this code the deferral percentage takes four decimals and a length of up
                // to 15, in place of the writer's percentage format used by cst51.
                campo("pDif", 0, D{"N17", tcDe4, 1, 15});
                campo("vICMSMonoDif", 0);
                campo("vICMSMono", 0);
                break;
            case cst61:
                campo("qBCMonoRet", 0);
                campo("adRemICMSRet", 1);
                campo("vICMSMonoRet", 1);
                break;
            case cst00:
                campo("modBC", 1);
                campo("vBC", 1);
                campo("pICMS", 1);
                campo("vICMS", 1);
                // This group has no vBCFCP field, so the test leaves the base out instead of using
                // testeFCP. A document with only vBCFCP filled in writes no FCP fields here,
                // whereas cst20 would open its block.
                if (v4 && (Positivo(icms.pFCP) || Positivo(icms.vFCP))) {
                    campo("pFCP", 1);
                    campo("vFCP", 1);
                }
                break;
            case cst10:
            // The partition variant shares the sequence but not all of its blocks. It adds the
            // base reduction and the pBCOp and UFST pair, and leaves out the own-operation FCP and
            // the ST relief.
            case cstPart10: {
                bool part = cst == cstPart10;
                campo("modBC", 1);
                campo("vBC", 1);
                if (part) {
                    campo("pRedBC", 0, D{{}, tcDe2, 1, 5});
                }
                campo("pICMS", 1);
                campo("vICMS", 1);
                if (!part && v4 && testeFCP) {
                    fcp(1);
                }
                st(1);
                if (v4 && testeFCPST) {
                    fcpST(1);
                }
                // Either value brings out both fields, since they are requested as a pair. With
                // UFST filled in and pBCOp at zero, pBCOp is still requested.
                if (part && (!icms.UFST.empty() || !icms.pBCOp.IsZero())) {
                    campo("pBCOp", 1);
                    campo("UFST", 1);
                }
                if (!part) {
                    desonST();
                }
                break;
            }
            case cst20:
                campo("modBC", 1);
                campo("pRedBC", 1);
                campo("vBC", 1);
                campo("pICMS", 1);
                campo("vICMS", 1);
                if (v4 && testeFCP) {
                    fcp(1);
                }
                deson(v310);
                break;
            case cst30:
                st(1);
                if (v4 && testeFCPST) {
                    fcpST(1);
                }
                deson(v310);
                break;
            case cst40:
            case cst41:
            case cst50:
                // From 3.10 on, the relief has its own value field, numbered under N13 in this
                // group. Earlier layouts carry the amount in vICMS, and the reason goes with it
                // only when that amount is positive, limited to one character instead of two.
                if (v310) {
                    deson(true, "N13a", "N13b", "N13c");
                } else {
                    campo("vICMS", 0);
                    if (Positivo(icms.vICMS)) {
                        campo("motDesICMS", 0, D{{}, -2, 1, 1});
                    }
                }
                break;
            case cst51:
                // The base mode is optional in this group, so dbiNenhum leaves the tag out instead
                // of writing a code for it.
                if (icms.modBC != dbiNenhum) {
                    campo("modBC", 1);
                }
                campo("pRedBC", 1);
                campo("cBenefRBC", 0);
                campo("vBC", 1);
                campo("pICMS", 1);
                // vICMSOp, vICMSDif and vICMS are separate model values and none is calculated
                // here. Whoever fills the model must make the operation tax, the deferred part and
                // the tax due agree.
                campo("vICMSOp", 1);
                campo("pDif", 1);
                campo("vICMSDif", 1);
                campo("vICMS", 1);
                if (v4 && testeFCP) {
                    fcp(1);
                }
                if (v4 && (Positivo(icms.pFCPDif) || Positivo(icms.vFCPDif) || Positivo(icms.vFCPEfet))) {
                    campo("pFCPDif", 1);
                    campo("vFCPDif", 1);
                    campo("vFCPEfet", 0);
                }
                break;
            case cst60:
                // Layouts before 2.00 use the plain ST tags for the withheld amounts. The break
                // leaves the switch and not the method, so the closing tags are still written.
                if (V() < 2.0) {
                    campo("vBCST", 1);
                    campo("vICMSST", 1);
                    break;
                }
                if (testeRetST) {
                    campo("vBCSTRet", 1);
                    if (v4) {
                        campo("pST", 1);
                        campo("vICMSSubstituto", forca938);
                    }
                    campo("vICMSSTRet", 1);
                }
                if (v4 && testeFCPRet) {
                    // Deviates from the row only in the id; the tag, type and limits are still
                    // those of the catalogue.
                    campo("vBCFCPSTRet", 1, D{"N23a"});
                    campo("pFCPSTRet", 1);
                    campo("vFCPSTRet", 1);
                }
                if (v4 && testeEfet) {
                    efetivos();
                }
                break;
            // Combines the reduced own-tax block of cst20 with the ST block of cst10, each
            // followed by its FCP fields, and puts both kinds of relief at the end.
            case cst70:
                campo("modBC", 1);
                campo("pRedBC", 1);
                campo("vBC", 1);
                campo("pICMS", 1);
                campo("vICMS", 1);
                if (v4 && testeFCP) {
                    fcp(1);
                }
                st(1);
                if (v4 && testeFCPST) {
                    fcpST(1);
                }
                deson(V() >= 3.0);
                desonST();
                break;
            case cst90:
            case cstPart90: {
                bool part = cst == cstPart90;
                if (Positivo(icms.vBC) || Positivo(icms.vICMS)) {
                    campo("modBC", 1);
                    campo("vBC", 1);
                    campo("pRedBC", 0);
                    campo("pICMS", 1);
                    campo("vICMS", 1);
                }
                if (!part && v4 && testeFCP) {
                    // FCP is optional here, unlike in cst20 or cst70, and is tested outside the
                    // own-tax condition. It can therefore be passed to the generator even when
                    // modBC, vBC and the rate are left out.
                    fcp(0);
                }
                if (Positivo(icms.vBCST) || Positivo(icms.vICMSST)) {
                    // The margin is fixed at two decimals and a length of 5 for this group,
                    // whatever percentage format the writer uses. The other ST percentages keep
                    // the writer's format.
                    st(1, D{{}, tcDe2, 1, 5});
                }
                if (v4 && testeFCPST) {
                    fcpST(0);
                }
                if (!part) {
                    deson(v310);
                }
                if (part && (!icms.UFST.empty() || !icms.pBCOp.IsZero())) {
                    campo("pBCOp", 1);
                    campo("UFST", 1);
                }
                if (!part) {
                    desonST();
                }
                break;
            }
            case cstRep41:
            case cstRep60:
                // The -2 and -1 values mean no change, so this deviation replaces the description
                // and nothing else.
                campo("vBCSTRet", 1, D{{}, -2, -1, -1, "BC do ICMS ST retido"});
                if (v4) {
                    campo("pST", forca938);
                    campo("vICMSSubstituto", forca938);
                }
                campo("vICMSSTRet", 1);
                if (testeFCPRet) {
                    campo("vBCFCPSTRet", 0, D{{}, -2, -1, -1, "Valor da Base de Cálculo do FCP"});
                    campo("pFCPSTRet", 0,
                          D{{}, -2, -1, -1, "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"});
                    campo("vFCPSTRet", 0,
                          D{"N27c", -2, -1, -1, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"});
                }
                // The destination state's amounts go out with occurrence 1 and no test on their
                // values, so zero amounts do not suppress them.
                campo("vBCSTDest", 1);
                campo("vICMSSTDest", 1);
                if (testeEfet) {
                    efetivos();
                }
                break;
            default:
                break;
        }
    }
    // Closes the inner element before the outer one, using the name that was opened. Every case
    // must reach this point, so a case may leave the switch early but must not return.
    g.GravaGrupo("/" + grupo);
    g.GravaGrupo("/ICMS");
}

}  // namespace pdv
