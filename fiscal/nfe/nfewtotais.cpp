// NF-e writer: the groups after the items (totals, transport, billing,
// payments, intermediary, additional information, export, purchase, sugar
// cane and the technical responsible).
#include "fiscal/codes/assinatura.h"
#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigospagamento.h"
#include "fiscal/codes/codigosregime.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/nfe/nfew.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// Writes the closing sections of the document by walking NFe and sending groups and fields to the
// shared Gerador, where a name starting with "/" closes the group opened before. Parent methods
// such as GeraTotal, GeraTransp and GeraCobr call their children between opening and closing, so
// the order of calls is the order and nesting of the output. Methods for optional groups first
// test their data and return before opening anything. V() gives the layout version, which selects
// fields, names and whether some fields are required. Alerts for bad values or too many items are
// raised alongside the output and do not stop it.
std::string_view SV(const std::string& s) { return s; }
// Zero and negative amounts both count as not filled. In the group guards below, an amount of
// -5.00 on its own therefore does not open a group.
bool Positivo(Money m) { return m.raw() > 0; }
// Text that holds only spaces counts as blank here, while a plain empty() test, also used below,
// takes it as filled.
bool Branco(const std::string& s) { return Aparado(s).empty(); }

}  // namespace

// ICMSTot goes out on every call, zeros included, while GeraISSQNtot and GeraRetTrib decide for
// themselves whether to add their group. All three have to run before the closing call to be
// nested inside total.
void TNFeW::GeraTotal() {
    Gerador.GravaGrupo("total", "W01");
    GeraICMSTot();
    GeraISSQNtot();
    GeraRetTrib();
    Gerador.GravaGrupo("/total");
}

// The version only switches fields on; their position comes from the order of the calls. Layouts
// before 3.1 get just the lines outside the conditions, 3.1 adds W04a to W04g, and 4.0 also adds
// the FCP, Mono and vIPIDevol fields. A new field belongs at its place in the W sequence, which is
// why the 4.0 fields are spread over several blocks.
void TNFeW::GeraICMSTot() {
    TGerador& g = Gerador;
    const TICMSTot& t = NFe.total.ICMSTot;
    const bool v310 = V() >= 3.1;
    const bool v4 = V() >= 4.0;
    g.GravaGrupo("ICMSTot", "W02");
    // The three numbers are the smallest size, the largest size and the minimum occurrence.
    // Occurrence 1 marks a required field and 0 an optional one; GeraFat and GeraDup switch this
    // last number by version.
    g.GravaCampo(tcDe2, "W03", "vBC", 1, 15, 1, t.vBC, "Valor da BC do ICMS");
    g.GravaCampo(tcDe2, "W04", "vICMS", 1, 15, 1, t.vICMS, "Valor do ICMS");
    if (v310) {
        g.GravaCampo(tcDe2, "W04a", "vICMSDeson", 1, 15, 1, t.vICMSDeson, "Valor do ICMS Desoneração");
        // Unlike vICMSDeson, these three are optional, since they matter only when the ICMS is
        // shared between the states of recipient and sender.
        g.GravaCampo(tcDe2, "W04c", "vFCPUFDest", 1, 15, 0, t.vFCPUFDest, "Valor do ICMS");
        g.GravaCampo(tcDe2, "W04e", "vICMSUFDest", 1, 15, 0, t.vICMSUFDest, "Valor do ICMS");
        g.GravaCampo(tcDe2, "W04g", "vICMSUFRemet", 1, 15, 0, t.vICMSUFRemet, "Valor do ICMS");
    }
    if (v4) {
        g.GravaCampo(tcDe2, "W04h", "vFCP", 1, 15, 1, t.vFCP,
                     "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
    }
    g.GravaCampo(tcDe2, "W05", "vBCST", 1, 15, 1, t.vBCST, "Valor da BC do ICMS ST");
    g.GravaCampo(tcDe2, "W06", "vST", 1, 15, 1, t.vST, "Valor TOTAL Icms substituição Tributária");
    if (v4) {
        g.GravaCampo(tcDe2, "W06a", "vFCPST", 1, 15, 1, t.vFCPST, "Valor do FCP retido por Substituição Tributária");
        g.GravaCampo(tcDe2, "W06b", "vFCPSTRet", 1, 15, 1, t.vFCPSTRet,
                     "Valor do FCP retido por Substituição Tributária");
        // The Mono fields come in pairs, a quantity followed by its ICMS value: qBCMono with
        // vICMSMono, qBCMonoReten with vICMSMonoReten, qBCMonoRet with vICMSMonoRet. All six are
        // optional, while the FCP totals just above are required.
        g.GravaCampo(tcDe2, "W06b1", "qBCMono", 1, 15, 0, t.qBCMono, "Quantidade tributada");
        g.GravaCampo(tcDe2, "W06c", "vICMSMono", 1, 15, 0, t.vICMSMono, "Valor do ICMS próprio");
        g.GravaCampo(tcDe2, "W06c1", "qBCMonoReten", 1, 15, 0, t.qBCMonoReten,
                     "Quantidade tributada sujeita a retenção");
        g.GravaCampo(tcDe2, "W06d", "vICMSMonoReten", 1, 15, 0, t.vICMSMonoReten, "Valor do ICMS com retenção");
        g.GravaCampo(tcDe2, "W06d1", "qBCMonoRet", 1, 15, 0, t.qBCMonoRet, "Quantidade tributada retida anteriormente");
        g.GravaCampo(tcDe2, "W06e", "vICMSMonoRet", 1, 15, 0, t.vICMSMonoRet, "Valor do ICMS retido anteriormente");
    }
    g.GravaCampo(tcDe2, "W07", "vProd", 1, 15, 1, t.vProd, "Valor Total Bruto dos Produtos ou Serviços");
    g.GravaCampo(tcDe2, "W08", "vFrete", 1, 15, 1, t.vFrete, "Valor Total do Frete");
    g.GravaCampo(tcDe2, "W09", "vSeg", 1, 15, 1, t.vSeg, "Valor Total do Seguro");
    g.GravaCampo(tcDe2, "W10", "vDesc", 1, 15, 1, t.vDesc, "Valor do desconto");
    g.GravaCampo(tcDe2, "W11", "vII", 1, 15, 1, t.vII, "Valor do Imposto de Importação");
    g.GravaCampo(tcDe2, "W12", "vIPI", 1, 15, 1, t.vIPI, "Valor do Imposto sobre Produtos Industrializados");
    if (v4) {
        g.GravaCampo(tcDe2, "W12a", "vIPIDevol", 1, 15, 1, t.vIPIDevol, "Valor do IPI Devolvido");
    }
    g.GravaCampo(tcDe2, "W13", "vPIS", 1, 15, 1, t.vPIS, "Valor do PIS");
    g.GravaCampo(tcDe2, "W14", "vCOFINS", 1, 15, 1, t.vCOFINS, "Valor do COFINS");
    g.GravaCampo(tcDe2, "W15", "vOutro", 1, 15, 1, t.vOutro, "Outras Despesas Acessórias");
    g.GravaCampo(tcDe2, "W16", "vNF", 1, 15, 1, t.vNF, "Valor Total do DF-e");
    g.GravaCampo(tcDe2, "W16a", "vTotTrib", 1, 15, 0, t.vTotTrib, "Valor Aproximado Total de Tributos");
    g.GravaGrupo("/ICMSTot");
}

// Only the five amounts tested here open the group. The fields added from 3.1, such as vDeducao or
// vISSRet, are written when one of the five is positive but do not open the group on their own.
void TNFeW::GeraISSQNtot() {
    const TISSQNtot& t = NFe.total.ISSQNtot;
    if (!Positivo(t.vServ) && !Positivo(t.vBC) && !Positivo(t.vISS) && !Positivo(t.vPIS) && !Positivo(t.vCOFINS)) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("ISSQNtot", "W17");
    g.GravaCampo(tcDe2, "W18", "vServ", 1, 15, 0, t.vServ,
                 "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
    g.GravaCampo(tcDe2, "W19", "vBC", 1, 15, 0, t.vBC, "Valor da BC do ICMS");
    g.GravaCampo(tcDe2, "W20", "vISS", 1, 15, 0, t.vISS, "Valor do Imposto sobre Serviço");
    g.GravaCampo(tcDe2, "W21", "vPIS", 1, 15, 0, t.vPIS, "Valor do PIS");
    g.GravaCampo(tcDe2, "W22", "vCOFINS", 1, 15, 0, t.vCOFINS, "Valor do COFINS");
    if (V() >= 3.1) {
        // The one required field of this group: once a 3.1 or later document has service totals,
        // it also needs the date of the service.
        g.GravaCampo(tcDat, "W22a", "dCompet", 10, 10, 1, t.dCompet, "Data da Prestação do Serviço");
        g.GravaCampo(tcDe2, "W22b", "vDeducao", 1, 15, 0, t.vDeducao, "Valor da Dedução");
        g.GravaCampo(tcDe2, "W22c", "vOutro", 1, 15, 0, t.vOutro, "Valor Outras Deduções");
        g.GravaCampo(tcDe2, "W22d", "vDescIncond", 1, 15, 0, t.vDescIncond, "Valor Desconto Incondicionado");
        g.GravaCampo(tcDe2, "W22e", "vDescCond", 1, 15, 0, t.vDescCond, "Valor Desconto Condicionado");
        g.GravaCampo(tcDe2, "W22f", "vISSRet", 1, 15, 0, t.vISSRet, "Valor Retenção ISS");
        // RTISSNenhum means there is no regime to report, so the field is left out instead of
        // converting that value to a code.
        if (t.cRegTrib != RTISSNenhum) {
            g.GravaCampo(tcStr, "W22g", "cRegTrib", 1, 1, 0, RegTribISSQNToStr(t.cRegTrib),
                         "Código do Regime Especial de Tributação");
        }
    }
    g.GravaGrupo("/ISSQNtot");
}

// The guard covers all seven fields of the group, so one positive amount is enough to open it.
// With vIRRF at 15.00 and the rest at zero, retTrib is opened and the other six go out as optional
// fields.
void TNFeW::GeraRetTrib() {
    const TretTrib& r = NFe.total.retTrib;
    if (!Positivo(r.vRetPIS) && !Positivo(r.vRetCOFINS) && !Positivo(r.vRetCSLL) && !Positivo(r.vBCIRRF) &&
        !Positivo(r.vIRRF) && !Positivo(r.vBCRetPrev) && !Positivo(r.vRetPrev)) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("retTrib", "W23");
    g.GravaCampo(tcDe2, "W24", "vRetPIS", 1, 15, 0, r.vRetPIS, "Valor Retido do PIS");
    g.GravaCampo(tcDe2, "W25", "vRetCOFINS", 1, 15, 0, r.vRetCOFINS, "Valor Retido do COFINS");
    g.GravaCampo(tcDe2, "W26", "vRetCSLL", 1, 15, 0, r.vRetCSLL,
                 "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO");
    g.GravaCampo(tcDe2, "W27", "vBCIRRF", 1, 15, 0, r.vBCIRRF, "Base de Cálculo do IRRF");
    g.GravaCampo(tcDe2, "W28", "vIRRF", 1, 15, 0, r.vIRRF, "Valor do Imposto de Renda Retido na Fonte");
    g.GravaCampo(tcDe2, "W29", "vBCRetPrev", 1, 15, 0, r.vBCRetPrev,
                 "Base de Cálculo da Retenção da Previdência Social");
    g.GravaCampo(tcDe2, "W30", "vRetPrev", 1, 15, 0, r.vRetPrev, "Valor da Retenção da Previdência Social");
    g.GravaGrupo("/retTrib");
}

// The group and modFrete are written for every document, even without carrier, vehicle or volumes,
// because freight mode is required. Each child method decides whether its own group appears. The
// vagao and balsa fields sit between the trailers and the volumes to keep the X sequence.
void TNFeW::GeraTransp() {
    TGerador& g = Gerador;
    const TTransp& t = NFe.transp;
    g.GravaGrupo("transp", "X01");
    g.GravaCampo(tcStr, "X02", "modFrete", 1, 1, 1, ModalidadeFreteToStr(t.modFrete), "Modalidade do Frete");
    GeraTransporta();
    GeraRetTransp();
    GeraVeicTransp();
    GeraReboque();
    g.GravaCampo(tcStr, "X25a", "vagao", 1, 20, 0, SV(t.vagao), "Identificação do vagão");
    g.GravaCampo(tcStr, "X25b", "balsa", 1, 20, 0, SV(t.balsa), "Identificação da balsa");
    GeraVol();
    g.GravaGrupo("/transp");
}

// Any one non-blank field opens the group, and from there every field is optional. A carrier known
// only by name is therefore a valid case.
void TNFeW::GeraTransporta() {
    const TTransporta& t = NFe.transp.transporta;
    if (Branco(t.CNPJCPF) && Branco(t.xNome) && Branco(t.IE) && Branco(t.xEnder) && Branco(t.xMun) && Branco(t.UF)) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("transporta", "X03");
    // The group may have been opened by a name or an address alone, so the document number is
    // tested again. The two IDs are for the CNPJ and the CPF, of which a carrier has one.
    if (!Branco(t.CNPJCPF)) {
        g.GravaCampoCNPJCPF("X04", "X05", t.CNPJCPF, true, true);
    }
    g.GravaCampo(tcStr, "X06", "xNome", 1, 60, 0, SV(t.xNome), "Razão social ou Nome");
    // The word ISENTO has to bypass OnlyNumber, which is meant for numeric registrations. The
    // comparison ignores spaces around the word but not its case, and the literal is written in
    // place of the field, so those spaces do not reach the output.
    if (Aparado(t.IE) == "ISENTO") {
        g.GravaCampo(tcStr, "X07", "IE", 2, 14, 0, std::string_view("ISENTO"), "Inscrição Estadual");
    } else {
        g.GravaCampo(tcStr, "X07", "IE", 2, 14, 0, OnlyNumber(t.IE), "Inscrição Estadual");
        // The check is optional and receives the registration as typed, not the OnlyNumber result
        // written above. It also needs the UF, because each state has its own rule for the number.
        if (Opcoes.ValidarInscricoes() && !t.IE.empty() && !IEValida(t.IE, t.UF)) {
            g.GravaAlerta("X07", "IE", "Inscrição Estadual", kMsgInvalido);
        }
    }
    g.GravaCampo(tcStr, "X08", "xEnder", 1, 60, 0, SV(t.xEnder), "Endereço Completo");
    g.GravaCampo(tcStr, "X09", "xMun", 1, 60, 0, SV(t.xMun), "Nome do município");
    // A blank UF skips both the field and the check, so a missing state raises no alert here.
    if (!Branco(t.UF)) {
        g.GravaCampo(tcStr, "X10", "UF", 1, 2, 0, SV(t.UF), "Sigla da UF");
        if (!SiglaUFValida(t.UF)) {
            g.GravaAlerta("X10", "UF", "Sigla da UF", kMsgInvalido);
        }
    }
    g.GravaGrupo("/transporta");
}

// Any positive amount, a CFOP or a municipality code above zero opens the group. Once open, all
// six fields are required, so those without a value are passed on as zero or empty.
void TNFeW::GeraRetTransp() {
    const TretTransp& r = NFe.transp.retTransp;
    if (!Positivo(r.vServ) && !Positivo(r.vBCRet) && !Positivo(r.pICMSRet) && !Positivo(r.vICMSRet) && Branco(r.CFOP) &&
        r.cMunFG <= 0) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("retTransp", "X11");
    g.GravaCampo(tcDe2, "X12", "vServ", 1, 15, 1, r.vServ,
                 "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
    g.GravaCampo(tcDe2, "X13", "vBCRet", 1, 15, 1, r.vBCRet, "BC da Retenção do ICMS");
    g.GravaCampo(tcDe2, "X14", "pICMSRet", 1, 5, 1, r.pICMSRet, "Alíquota da Retenção");
    g.GravaCampo(tcDe2, "X15", "vICMSRet", 1, 15, 1, r.vICMSRet, "Valor do ICMS Retido");
    g.GravaCampo(tcEsp, "X16", "CFOP", 4, 4, 1, OnlyNumber(r.CFOP), "CFOP");
    g.GravaCampo(tcStr, "X17", "cMunFG", 7, 7, 1, std::to_string(r.cMunFG), "Código do Município FG");
    // The group can be opened by an amount alone, which leaves cMunFG at zero or below, so the
    // code is checked without first asking whether it was filled in.
    if (!CodigoMunicipioValido(r.cMunFG)) {
        g.GravaAlerta("X17", "cMunFG", "Código do Município FG", kMsgInvalido);
    }
    g.GravaGrupo("/retTransp");
}

namespace {

// Shared by the towing vehicle and the trailers. It is a template because the two are different
// types that have only the member names placa, UF and RNTC in common. The IDs come from the
// caller, as the same fields are X19 to X21 for the vehicle and X23 to X25 for a trailer. The
// caller opens and closes the group.
template <class Veiculo>
void GravaVeiculo(TGerador& g, const Veiculo& v, std::string_view idPlaca, std::string_view idUF,
                  std::string_view idRNTC) {
    g.GravaCampo(tcStr, idPlaca, "placa", 6, 7, 1, SV(v.placa), "Placa do Veículo");
    g.GravaCampo(tcStr, idUF, "UF", 2, 2, 0, SV(v.UF), "Sigla da UF");
    // UF is optional, so only a value that is present is checked.
    if (!v.UF.empty() && !SiglaUFValida(v.UF)) {
        g.GravaAlerta(idUF, "UF", "Sigla da UF", kMsgInvalido);
    }
    g.GravaCampo(tcStr, idRNTC, "RNTC", 1, 20, 0, SV(v.RNTC), "Registro Nacional de Transportador de Carga (ANTT)");
}

}  // namespace

// A UF or an RNTC without a plate still opens the group, and GravaVeiculo then passes the empty
// plate as a required field.
void TNFeW::GeraVeicTransp() {
    const TveicTransp& v = NFe.transp.veicTransp;
    if (Branco(v.placa) && Branco(v.UF) && Branco(v.RNTC)) {
        return;
    }
    Gerador.GravaGrupo("veicTransp", "X18");
    GravaVeiculo(Gerador, v, "X19", "X20", "X21");
    Gerador.GravaGrupo("/veicTransp");
}

void TNFeW::GeraReboque() {
    const TreboqueCollection& lista = NFe.transp.reboque;
    // The limit of 5 only raises an alert. With 6 trailers there is one alert, and all 6 groups
    // are still written.
    if (lista.Count() > 5) {
        AlertaOcorrencias("X22", "reboque", "Reboque", 5);
    }
    for (const TreboqueCollectionItem& r : lista) {
        Gerador.GravaGrupo("reboque", "X22");
        GravaVeiculo(Gerador, r, "X23", "X24", "X25");
        Gerador.GravaGrupo("/reboque");
    }
}

// Walks the volumes by index instead of by element because GeraLacres finds its seals through that
// index. The call has to stay before the closing of vol so that the seals end up inside their own
// volume.
void TNFeW::GeraVol() {
    TGerador& g = Gerador;
    const TVolCollection& lista = NFe.transp.vol;
    for (int i = 0; i < lista.Count(); ++i) {
        const TVolCollectionItem& v = lista[i];
        g.GravaGrupo("vol", "X26");
        g.GravaCampo(tcInt, "X27", "qVol", 1, 15, 1, std::int64_t{v.qVol}, "Quantidade de volumes transportados");
        g.GravaCampo(tcStr, "X28", "esp", 1, 60, 0, SV(v.esp), "Espécie dos volumes transportados");
        g.GravaCampo(tcStr, "X29", "marca", 1, 60, 0, SV(v.marca), "Marca dos volumes transportados");
        g.GravaCampo(tcStr, "X30", "nVol", 1, 60, 0, SV(v.nVol), "Numeração dos volumes transportados");
        g.GravaCampo(tcDe3, "X31", "pesoL", 1, 15, 0, v.pesoL, "Peso Líquido (em kg)");
        g.GravaCampo(tcDe3, "X32", "pesoB", 1, 15, 0, v.pesoB, "Peso Bruto (em kg)");
        GeraLacres(i);
        g.GravaGrupo("/vol");
    }
}

// The index must be a valid position in NFe.transp.vol, which the loop in GeraVol guarantees. Each
// seal gets a lacres group of its own, and a volume without seals writes nothing.
void TNFeW::GeraLacres(int i) {
    for (const TLacresCollectionItem& l : NFe.transp.vol[i].lacres) {
        Gerador.GravaGrupo("lacres", "X33");
        Gerador.GravaCampo(tcStr, "X34", "nLacre", 1, 60, 1, SV(l.nLacre), "Número dos Lacres");
        Gerador.GravaGrupo("/lacres");
    }
}

// The group exists if there is invoice data or at least one instalment. This test repeats the one
// in GeraFat and adds the dup list, so a new field in fat has to be added to both guards.
void TNFeW::GeraCobr() {
    const TCobr& c = NFe.cobr;
    if (Branco(c.fat.nFat) && !Positivo(c.fat.vOrig) && !Positivo(c.fat.vDesc) && !Positivo(c.fat.vLiq) &&
        c.dup.empty()) {
        return;
    }
    Gerador.GravaGrupo("cobr", "Y01");
    GeraFat();
    GeraDup();
    Gerador.GravaGrupo("/cobr");
}

void TNFeW::GeraFat() {
    const TFat& f = NFe.cobr.fat;
    // Tested again because cobr may be open for its instalments alone, in which case no empty fat
    // group must appear.
    if (Branco(f.nFat) && !Positivo(f.vOrig) && !Positivo(f.vDesc) && !Positivo(f.vLiq)) {
        return;
    }
    TGerador& g = Gerador;
    // The four invoice fields become required only when the option is on and the layout is 4.0 or
    // later. With the option on and version 3.1, they stay optional.
    int occ = Opcoes.CamposFatObrigatorios && V() >= 4.0 ? 1 : 0;
    g.GravaGrupo("fat", "Y02");
    g.GravaCampo(tcStr, "Y03", "nFat", 1, 60, occ, SV(f.nFat), "Número da fatura");
    g.GravaCampo(tcDe2, "Y04", "vOrig", 1, 15, occ, f.vOrig, "Valor Original da Fatura");
    g.GravaCampo(tcDe2, "Y05", "vDesc", 1, 15, occ, f.vDesc, "Valor do desconto");
    g.GravaCampo(tcDe2, "Y06", "vLiq", 1, 15, occ, f.vLiq, "Valor Líquido da Fatura");
    g.GravaGrupo("/fat");
}

void TNFeW::GeraDup() {
    TGerador& g = Gerador;
    const TDupCollection& lista = NFe.cobr.dup;
    // From 4.0 the number and due date of an instalment are required as well; the amount is
    // required in all versions.
    int occ = V() >= 4.0 ? 1 : 0;
    for (const TDupCollectionItem& d : lista) {
        g.GravaGrupo("dup", "Y07");
        g.GravaCampo(tcStr, "Y08", "nDup", 1, 60, occ, SV(d.nDup), "Número da duplicata");
        g.GravaCampo(tcDat, "Y09", "dVenc", 10, 10, occ, d.dVenc, "Data de vencimento");
        g.GravaCampo(tcDe2, "Y10", "vDup", 1, 15, 1, d.vDup, "Valor da duplicata");
        g.GravaGrupo("/dup");
    }
    // Counted after the loop, so the alert for more than 120 instalments follows any alerts of the
    // instalments themselves. None of them is dropped.
    if (lista.Count() > 120) {
        AlertaOcorrencias("Y07", "dup", "Numero do item", 120);
    }
}

// The nesting depends on the version. From 4.0 a single pag group encloses one detPag for each
// payment and then the change; before that, each payment is a pag group of its own. Two payments
// thus give one pag with two detPag in 4.0, but two pag groups in 3.1.
void TNFeW::GeraPag() {
    TGerador& g = Gerador;
    const TpagCollection& lista = NFe.pag;
    const bool v4 = V() >= 4.0;
    // Opened even when the list is empty, in which case pag holds nothing but the vTroco call. The
    // matching close is in the second v4 block, after the loop.
    if (v4) {
        g.GravaGrupo("pag", "YA01");
    }
    for (const TpagCollectionItem& p : lista) {
        g.GravaGrupo(v4 ? "detPag" : "pag", v4 ? "YA01a" : "YA01");
        if (v4) {
            g.GravaCampo(tcStr, "YA01b", "indPag", 1, 1, 0, IndicadorPagamentoToStr(p.indPag),
                         "Indicador da forma de pagamento");
        }
        g.GravaCampo(tcStr, "YA02", "tPag", 2, 2, 1, FormaPagamentoToStr(p.tPag), "Forma de Pagamento");
        g.GravaCampo(tcStr, "YA02a", "xPag", 2, 60, 0, SV(p.xPag), "Descrição da forma de Pagamento");
        g.GravaCampo(tcDe2, "YA03", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento");
        g.GravaCampo(tcDat, "YA03a", "dPag", 10, 10, 0, p.dPag, "Data de pagamento do Documento de Arrecadação");
        // The two fields belong together: filling either one makes both required, so a CNPJ
        // without its UF is passed on as a required empty field.
        if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
            g.GravaCampo(tcStr, "YA03c", "CNPJPag", 14, 14, 1, SV(p.CNPJPag), "CNPJ Transacional do Pagamento");
            g.GravaCampo(tcStr, "YA03d", "UFPag", 2, 2, 1, SV(p.UFPag),
                         "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido");
        }
        // A payment that names its card (brand, acquirer, authorisation,
        // recipient or terminal) keeps it in the document even when it does
        // not say how it was integrated: the group then declares it not
        // integrated (2), the group's required type, so the receipt printed
        // again from the document shows what the first one showed.
        const bool dadosCartao = p.tBand != static_cast<TpcnBandeiraCartao>(kNaoInformado) || !p.CNPJ.empty() ||
                                 !p.cAut.empty() || !p.CNPJReceb.empty() || !p.idTermPag.empty();
        if (p.tpIntegra != tiNaoInformado || dadosCartao) {
            // A type that was informed is kept as it is; only the missing one is replaced, and
            // only in the output, as the payment record is not changed.
            const TtpIntegra tpIntegra = p.tpIntegra != tiNaoInformado ? p.tpIntegra : tiPagNaoIntegrado;
            g.GravaGrupo("card", "YA04");
            g.GravaCampo(tcStr, "YA04a", "tpIntegra", 1, 1, 1, TpIntegraToStr(tpIntegra),
                         "Tipo de Integração para pagamento");
            g.GravaCampo(tcStr, "YA05", "CNPJ", 14, 14, 0, SV(p.CNPJ), "CNPJ(MF)");
            g.GravaCampo(tcStr, "YA06", "tBand", 2, 2, 0, BandeiraCartaoToStr(p.tBand),
                         "Bandeira da Operadora de Cartão");
            g.GravaCampo(tcStr, "YA07", "cAut", 1, 128, 0, SV(p.cAut), "Número da Autorização");
            g.GravaCampo(tcStr, "YA07a", "CNPJReceb", 14, 14, 0, SV(p.CNPJReceb), "CNPJ do beneficiário do pagamento");
            g.GravaCampo(tcStr, "YA07b", "idTermPag", 0, 40, 0, SV(p.idTermPag),
                         "Identificador do terminal de pagamento");
            g.GravaGrupo("/card");
        }
        // Has to use the same version test as the opening call, or the tags would not match.
        g.GravaGrupo(v4 ? "/detPag" : "/pag");
    }
    if (v4) {
        // Outside every detPag: the change has a TXT record of its own.
        g.GravaIDNivelTXT("YA09");
        // The change is stored on the payment list itself, not on one payment, because it belongs
        // to the sale as a whole.
        g.GravaCampo(tcDe2, "YA09", "vTroco", 1, 15, 0, lista.vTroco, "Valor do Pagamento");
        g.GravaGrupo("/pag");
    }
    if (lista.Count() > 100) {
        AlertaOcorrencias("YA01", "pag", "", 100);
    }
}

// Either field opens the group, and then both are required.
void TNFeW::GeraInfIntermed() {
    const TinfIntermed& i = NFe.infIntermed;
    if (Branco(i.CNPJ) && Branco(i.idCadIntTran)) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("infIntermed", "YB01");
    g.GravaCampo(tcStr, "YB02", "CNPJ", 14, 14, 1, SV(i.CNPJ), "CNPJ do Intermediador da Transação");
    g.GravaCampo(tcStr, "YB03", "idCadIntTran", 2, 60, 1, SV(i.idCadIntTran),
                 "Nome do usuário ou identificação do perfil do vendedor no site do intermediador");
    g.GravaGrupo("/infIntermed");
}

// The group opens for either text or for any entry in the three lists. The lists are tested with
// empty() alone: an entry counts even if its own texts are blank.
void TNFeW::GeraInfAdic() {
    const TInfAdic& a = NFe.infAdic;
    if (Branco(a.infAdFisco) && Branco(a.infCpl) && a.obsCont.empty() && a.obsFisco.empty() && a.procRef.empty()) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("infAdic", "Z01");
    g.GravaCampo(tcStr, "Z02", "infAdFisco", 1, 2000, 0, SV(a.infAdFisco),
                 "Informações adicionais de interesse do Fisco");
    g.GravaCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, SV(a.infCpl),
                 "Informações complementares de interesse do Contribuinte");
    GeraObsCont();
    GeraObsFisco();
    GeraProcRef();
    g.GravaGrupo("/infAdic");
}

// Writes the document-level observations through GeraObsItemGrupo, the same method that
// GeraObsItem uses for those of an item; only the IDs differ. The limit of 10 raises an alert and
// cuts nothing.
void TNFeW::GeraObsCont() {
    const TobsContCollection& lista = NFe.infAdic.obsCont;
    if (lista.Count() > 10) {
        AlertaOcorrencias("Z04", "obsCont", "Observações de interesse do Contribuite", 10);
    }
    for (const TobsContCollectionItem& o : lista) {
        GeraObsItemGrupo("obsCont", "Z04", "Z05", "Z06", o.xCampo, o.xTexto);
    }
}

void TNFeW::GeraObsFisco() {
    const TobsFiscoCollection& lista = NFe.infAdic.obsFisco;
    if (lista.Count() > 10) {
        AlertaOcorrencias("Z07", "obsFisco", "Observações de interesse do Fisco", 10);
    }
    for (const TobsFiscoCollectionItem& o : lista) {
        // The field name is trimmed before it is passed on, so the xCampo attribute carries no
        // outer spaces. GeraObsCont passes its name as stored.
        GeraObsItemGrupo("obsFisco", "Z07", "Z08", "Z09", Aparado(o.xCampo), o.xTexto);
    }
}

// Every referenced process is written, and the count is checked afterwards, with an alert from the
// 101st on.
void TNFeW::GeraProcRef() {
    TGerador& g = Gerador;
    const TprocRefCollection& lista = NFe.infAdic.procRef;
    for (const TprocRefCollectionItem& p : lista) {
        g.GravaGrupo("procRef", "Z10");
        g.GravaCampo(tcStr, "Z11", "nProc", 1, 60, 1, SV(p.nProc), "Identificador do processo ou ato concessório");
        g.GravaCampo(tcStr, "Z12", "indProc", 1, 1, 1, IndicadorProcessoToStr(p.indProc),
                     "Indicador da origem do processo");
        // The type of act applies only to a process of SEFAZ origin; for any other origin it is
        // left out, whatever tpAto holds.
        if (p.indProc == ipSEFAZ) {
            g.GravaCampo(tcStr, "Z13", "tpAto", 2, 2, 0, TpAtoToStr(p.tpAto), "Tipo do Ato Concessório");
        }
        g.GravaGrupo("/procRef");
    }
    if (lista.Count() > 100) {
        AlertaOcorrencias("Z10", "procRef", "", 100);
    }
}

// The version picks which pair of source fields is read, not just the tag names. Data stored only
// in UFEmbarq and xLocEmbarq is ignored from 3.1, and the newer pair is ignored before that.
void TNFeW::GeraExporta() {
    const TExporta& e = NFe.exporta;
    // From 3.10 the same two fields are UFSaidaPais and xLocExporta.
    const bool v310 = V() >= 3.1;
    // Both branches are strings of the same type inside NFe, so the references bind to them
    // directly and nothing is copied.
    const std::string& uf = v310 ? e.UFSaidaPais : e.UFEmbarq;
    const std::string& local = v310 ? e.xLocExporta : e.xLocEmbarq;
    std::string_view tagUF = v310 ? "UFSaidaPais" : "UFEmbarq";
    if (Branco(uf) && Branco(local)) {
        return;
    }
    TGerador& g = Gerador;
    constexpr std::string_view descUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
    g.GravaGrupo("exporta", "ZA01");
    g.GravaCampo(tcStr, "ZA02", tagUF, 2, 2, 1, SV(uf), descUF);
    // UF is required here, so it is checked even when blank, which happens if the place alone
    // opened the group. The carrier and vehicle groups skip this check for a missing UF.
    if (!SiglaUFValida(uf)) {
        g.GravaAlerta("ZA02", tagUF, descUF, kMsgInvalido);
    }
    g.GravaCampo(tcStr, "ZA03", v310 ? "xLocExporta" : "xLocEmbarq", 1, 60, 1, SV(local),
                 "Local onde ocorrerá o embarque dos produtos");
    // The dispatch place exists only from 3.1 and does not open the group on its own.
    if (v310) {
        g.GravaCampo(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, SV(e.xLocDespacho), "Local de Despacho");
    }
    g.GravaGrupo("/exporta");
}

// Any of the three references opens the group, and each one is optional, so an order number alone
// is enough.
void TNFeW::GeraCompra() {
    const TCompra& c = NFe.compra;
    if (Branco(c.xNEmp) && Branco(c.xPed) && Branco(c.xCont)) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("compra", "ZB01");
    g.GravaCampo(tcStr, "ZB02", "xNEmp", 1, 22, 0, SV(c.xNEmp), "Nota de Empenho");
    g.GravaCampo(tcStr, "ZB03", "xPed", 1, 60, 0, SV(c.xPed), "Pedido");
    g.GravaCampo(tcStr, "ZB04", "xCont", 1, 60, 0, SV(c.xCont), "Contrato");
    g.GravaGrupo("/compra");
}

// The harvest, the reference month, a daily supply or a deduction opens the group; the totals do
// not. Once it is open, the quantities and amounts are required and go out even at zero.
void TNFeW::GeraCana() {
    const TCana& c = NFe.cana;
    if (Branco(c.safra) && Branco(c.ref) && c.forDia.empty() && c.deduc.empty()) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("cana", "ZC01");
    g.GravaCampo(tcStr, "ZC02", "safra", 4, 9, 0, SV(c.safra), "Identificação da safra");
    g.GravaCampo(tcStr, "ZC03", "ref", 4, 9, 0, SV(c.ref), "Mês e ano de referência");
    // The daily supplies come between the reference and the quantity totals, and the deductions
    // between those totals and the amounts. Moving either call would break the ZC sequence.
    GeraForDia();
    g.GravaCampo(tcDe10, "ZC07", "qTotMes", 1, 21, 1, c.qTotMes, "Quantidade Total do Mês");
    g.GravaCampo(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, c.qTotAnt, "Quantidade Total Anterior");
    g.GravaCampo(tcDe10, "ZC09", "qTotGer", 1, 21, 1, c.qTotGer, "Quantidade Total Geral");
    GeraDeduc();
    g.GravaCampo(tcDe2, "ZC13", "vFor", 1, 15, 1, c.vFor, "Valor dos Fornecimentos");
    g.GravaCampo(tcDe2, "ZC14", "vTotDed", 1, 15, 1, c.vTotDed, "Valor Total da Dedução");
    g.GravaCampo(tcDe2, "ZC15", "vLiqFor", 1, 15, 1, c.vLiqFor, "Valor Líquido dos Fornecimentos");
    g.GravaGrupo("/cana");
}

// One group per entry of the list, not per calendar day: repeated days are written as they come.
// The limit of 31 matches the longest month and only raises an alert.
void TNFeW::GeraForDia() {
    const TForDiaCollection& lista = NFe.cana.forDia;
    if (lista.Count() > 31) {
        AlertaOcorrencias("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
    }
    for (const TForDiaCollectionItem& f : lista) {
        // The day is an attribute, so it is built into the opening name: day 5 gives forDia
        // dia="5". The closing call uses the bare name. A number needs no escaping, while the free
        // text of the observations goes through GravaGrupoComAtributo.
        Gerador.GravaGrupo("forDia dia=\"" + std::to_string(f.dia) + "\"", "ZC04");
        Gerador.GravaCampo(tcDe10, "ZC06", "qtde", 11, 21, 1, f.qtde, "Quantidade");
        Gerador.GravaGrupo("/forDia");
    }
}

// Both fields of a deduction are required. More than 10 entries raise one alert before the groups,
// and all are written.
void TNFeW::GeraDeduc() {
    const TDeducCollection& lista = NFe.cana.deduc;
    if (lista.Count() > 10) {
        AlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
    }
    for (const TDeducCollectionItem& d : lista) {
        Gerador.GravaGrupo("deduc", "ZC10");
        Gerador.GravaCampo(tcStr, "ZC11", "xDed", 1, 60, 1, SV(d.xDed), "Descrição da Dedução");
        Gerador.GravaCampo(tcDe2, "ZC12", "vDed", 1, 15, 1, d.vDed, "Valor da Dedução");
        Gerador.GravaGrupo("/deduc");
    }
}

// The CNPJ alone decides whether the group exists; contact, e-mail and phone without it are
// ignored. With it, all three are required.
void TNFeW::GeraInfRespTec() {
    const TinfRespTec& r = NFe.infRespTec;
    if (r.CNPJ.empty()) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("infRespTec", "#081");
    g.GravaCampoCNPJ("#082", r.CNPJ, kCodigoPaisBrasil, true);
    g.GravaCampo(tcStr, "#083", "xContato", 2, 60, 1, SV(r.xContato), "Nome da pessoa a ser contatada");
    g.GravaCampo(tcStr, "#084", "email", 6, 60, 1, SV(r.email), "Endereço de E-mail");
    g.GravaCampo(tcStr, "#085", "fone", 7, 12, 1, SV(r.fone), "Telefone");
    // The identifier and the token are useful only together, so the pair is written when IdCSRT is
    // not zero and CSRT is filled, and otherwise left out as a whole.
    if (IdCSRT != 0 && !CSRT.empty()) {
        g.GravaCampo(tcInt, "#086", "idCSRT", 2, 2, 1, std::int64_t{IdCSRT},
                     "Identificador do código de segurança do responsável técnico");
        // The hash binds the token to this document's access key, so ChaveAcesso must hold its
        // final value before this method runs. Only the hash goes out here, not the token.
        g.GravaCampo(tcStr, "#087", "hashCSRT", 28, 28, 1, CalcularHashCSRT(CSRT, ChaveAcesso),
                     "Hash do token do código de segurança do responsável técnico");
    }
    g.GravaGrupo("/infRespTec");
}

}  // namespace pdv
