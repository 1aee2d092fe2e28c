// NF-e writer: the product group of an item with its sub-groups, and the tax
// wrapper imposto.
#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/nfe/nfew.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// Takes the place of the product name in the XML when XProdDoXml finds a test invoice of the right
// model.
constexpr std::string_view kHomologacaoProd = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// Shared label that the list methods below hand to AlertaOcorrencias together with the limit that
// was passed.
constexpr std::string_view kDescricaoItem = "Numero do item";

// Returns a view into the argument, not a copy, so the string must live until the call that uses
// the view has finished.
std::string_view SV(const std::string& s) { return s; }

// The GTIN message of a code, empty when the code is valid.
std::string_view MensagemGTIN(std::string_view valor) {
    // Works on a copy without dots, slashes and hyphens, so "789-1000" is judged as the eight
    // characters 7891000 plus nothing else only if a further digit is present; the caller's value
    // keeps its punctuation.
    std::string s;
    for (char c : Aparado(valor)) {
        if (c != '.' && c != '/' && c != '-') {
            s.push_back(c);
        }
    }
    // A second trim is needed because dropping a separator at either end can expose blanks that
    // stood next to it, as in "- 123".
    s = std::string(Aparado(s));
    // Digits are tested before the length, so a code that breaks both rules gets only the message
    // about digits. With nothing left after the clean-up, this loop passes and the length test
    // answers.
    for (char c : s) {
        if (c < '0' || c > '9') {
            return "Código GTIN inválido, o código GTIN deve conter somente números.";
        }
    }
    if (s.size() != 8 && s.size() != 12 && s.size() != 13 && s.size() != 14) {
        return "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    }
    // Digits only and of a GTIN length: what is left is the GS1 check digit.
    if (!GTINValido(s)) {
        return "Código GTIN inválido.";
    }
    // Every result is an empty view or a view of a string literal, so none of them depends on the
    // local copy.
    return {};
}

}  // namespace

// Raises an alert when MensagemGTIN has something to say. An empty value and the literal "SEM
// GTIN" are accepted before that check, because the words would otherwise fail the digits test.
// The comparison is exact, so other spellings or surrounding blanks go on to the check.
void TNFeW::ChecaGTIN(std::string_view ID, std::string_view TAG, std::string_view Descricao, const std::string& valor) {
    if (valor.empty() || valor == "SEM GTIN") {
        return;
    }
    std::string_view msg = MensagemGTIN(valor);
    if (!msg.empty()) {
        Gerador.GravaAlerta(ID, TAG, Descricao, msg);
    }
}

// Writes the prod group for the item at index i of NFe.det; i is not range-checked here. The order
// of the calls is the order of the elements in the XML, which the NF-e schema fixes as a sequence,
// so a new field must go in at its place and not at the end. The sub-group methods receive the
// index and look the item up again. Alerts come after the field they concern and do not hold back
// its writing.
void TNFeW::GeraProd(int i) {
    TGerador& g = Gerador;
    TProd& p = NFe.det[i].prod;
    g.GravaGrupo("prod", "I01");
    g.GravaCampo(tcStr, "I02", "cProd", 1, 60, 1, SV(p.cProd), "Código do produto ou serviço");
    // The replacement text goes into the invoice itself through the non-const reference, so code
    // that reads cEAN after this call sees "SEM GTIN" too. It must be set before the field is
    // written, and ChecaGTIN then skips it.
    if (V() >= 4.0 && Aparado(p.cEAN).empty()) {
        p.cEAN = "SEM GTIN";
    }
    g.GravaCampo(tcStr, "I03", "cEAN", 0, 14, 1, SV(p.cEAN), "Código de Barra do Item");
    ChecaGTIN("I03", "cEAN", "Código de Barra do Item", p.cEAN);
    g.GravaCampo(tcStr, "I03a", "cBarra", 3, 30, 0, SV(p.cBarra), "Código de Barras próprio ou de terceiros");
    g.GravaCampo(tcStr, "I04", "xProd", 1, 120, 1, XProdDoXml(NFe, p), "Descrição do Produto ou Serviço");
    g.GravaCampo(tcStr, "I05", "NCM", 2, 8, V() >= 2.0 ? 1 : 0, SV(p.NCM), "Código NCM");
    // The digits are counted apart from the text that was written, and just two lengths pass: 2 or
    // 8. A code with 7 digits, for example, draws the alert.
    std::size_t digitosNCM = OnlyNumber(p.NCM).size();
    if (digitosNCM != 2 && digitosNCM != 8) {
        g.GravaAlerta("I05", "NCM", "Código NCM", kMsgInvalido);
    }
    GeraNVE(i);
    std::string cest = OnlyNumber(p.CEST);
    // From 4.0 on, the CEST also controls indEscala and CNPJFab: without digits in it, all three
    // are left out, even if the other two are filled. cBenef and the gCred groups do not depend on
    // it. Older layouts take just the CEST, under another field id.
    if (V() >= 4.0) {
        if (!cest.empty()) {
            g.GravaCampo(tcStr, "I05c", "CEST", 7, 7, 1, SV(cest), "Código Identificador da Substitução Tributária");
            g.GravaCampo(tcStr, "I05d", "indEscala", 1, 1, 0, IndEscalaToStr(p.indEscala),
                         "Indicador de Escala de Produção");
            g.GravaCampo(tcStr, "I05e", "CNPJFab", 14, 14, 0, SV(p.CNPJFab), "CNPJ do Fabricante da Mercadoria");
        }
        g.GravaCampo(tcStr, "I05f", "cBenef", 8, 10, 0, SV(p.cBenef),
                     "Código de Benefício Fiscal na UF aplicado ao item");
        GeraCredPresumido(i);
    } else {
        g.GravaCampo(tcStr, "I05w", "CEST", 7, 7, 0, SV(cest), "Código Identificador da Substitução Tributária");
    }
    g.GravaCampo(tcStr, "I06", "EXTIPI", 2, 3, 0, SV(p.EXTIPI), "EX_TIPI");
    g.GravaCampo(tcEsp, "I08", "CFOP", 4, 4, 1, OnlyNumber(p.CFOP), "CFOP");
    g.GravaCampo(tcStr, "I09", "uCom", 1, 6, 1, SV(p.uCom), "Unidade Comercial");
    g.GravaCampo(tcDe4, "I10", "qCom", 0, 15, 1, p.qCom, "Quantidade Comercial");
    g.GravaCampo(TipoCampoValorUnitario, "I10a", "vUnCom", 0, 21, 1, p.vUnCom, "Valor Unitário de Comercialização");
    g.GravaCampo(tcDe2, "I11", "vProd", 0, 15, 1, p.vProd, "Valor Total Bruto dos Produtos ou Serviços");
    // Same write-back as for cEAN, done separately because the taxable unit has its own code; one
    // can be filled while the other becomes "SEM GTIN".
    if (V() >= 4.0 && Aparado(p.cEANTrib).empty()) {
        p.cEANTrib = "SEM GTIN";
    }
    g.GravaCampo(tcStr, "I12", "cEANTrib", 0, 14, 1, SV(p.cEANTrib), "Código de Barra do Item Tributação");
    ChecaGTIN("I12", "cEANTrib", "Código de Barra do Item Tributação", p.cEANTrib);
    g.GravaCampo(tcStr, "I12a", "cBarraTrib", 3, 30, 0, SV(p.cBarraTrib),
                 "Código de Barras próprio ou de terceiros (Tributação)");
    g.GravaCampo(tcStr, "I13", "uTrib", 1, 6, 1, SV(p.uTrib), "Unidade Tributável");
    g.GravaCampo(tcDe4, "I14", "qTrib", 0, 15, 1, p.qTrib, "Quantidade Tributável");
    g.GravaCampo(TipoCampoValorUnitario, "I14a", "vUnTrib", 0, 21, 1, p.vUnTrib, "Valor unitário de Tributação");
    g.GravaCampo(tcDe2, "I15", "vFrete", 0, 15, 0, p.vFrete, "Valor Total do Frete");
    g.GravaCampo(tcDe2, "I16", "vSeg", 0, 15, 0, p.vSeg, "Valor Total do Seguro");
    g.GravaCampo(tcDe2, "I17", "vDesc", 0, 15, 0, p.vDesc, "Valor do desconto");
    g.GravaCampo(tcDe2, "I17a", "vOutro", 0, 15, 0, p.vOutro, "Outras Despesas Acessórias");
    if (V() >= 2.0) {
        g.GravaCampo(tcStr, "I17b", "indTot", 1, 1, 1, IndicadorTotalToStr(p.indTot),
                     "Indicador de soma no total da NFe");
    }
    GeraDI(i);
    GeraDetExport(i);
    g.GravaCampo(tcStr, "I30", "xPed", 1, 15, 0, SV(p.xPed), "Pedido");
    g.GravaCampo(tcStr, "I31", "nItemPed", 1, 6, 0, OnlyNumber(p.nItemPed), "Item do Pedido de Compra da DI – adição");
    g.GravaCampo(tcStr, "I70", "nFCI", 36, 36, 0, SV(p.nFCI), "Número de Controle da FCI");
    // Lot tracking has its own group from 4.0 on. In earlier layouts the lot fields are written
    // inside med, by GeraMed.
    if (V() >= 4.0) {
        GeraRastro(i);
    }
    // These four calls run for every item; each method decides from its own data whether anything
    // is written, so an ordinary product passes through without output.
    GeraVeicProd(i);
    GeraMed(i);
    GeraArma(i);
    GeraComb(i);
    g.GravaCampo(tcStr, "L109", "nRECOPI", 20, 20, 0, SV(p.nRECOPI), "Número do RECOPI");
    // Blank means the item has no RECOPI number, so only a filled one is checked.
    if (!Aparado(p.nRECOPI).empty() && !NumeroRECOPIValido(p.nRECOPI)) {
        g.GravaAlerta("L109", "nRECOPI", "Número do RECOPI", kMsgInvalido);
    }
    // Vehicle, medicine, arms, fuel and RECOPI paper are one choice of the
    // layout: an item is at most one kind of specific product.
    const std::pair<bool, std::string_view> especificos[] = {{!Aparado(p.veicProd.chassi).empty(), "veicProd"},
                                                             {p.med.Count() > 0, "med"},
                                                             {p.arma.Count() > 0, "arma"},
                                                             {p.comb.cProdANP > 0, "comb"},
                                                             {!Aparado(p.nRECOPI).empty(), "nRECOPI"}};
    // The conditions in the table repeat the tests by which the methods above decide to write, so
    // a change to one of those tests must be made in the table as well. An item with a chassis
    // number and a cProdANP above zero gives escritos = 2 and the text "veicProd, comb".
    std::string grupos;
    int escritos = 0;
    for (const auto& [escrito, tag] : especificos) {
        if (escrito) {
            // The counter is read before it is raised, so the first tag gets no comma and each
            // later one does.
            grupos += (escritos++ > 0 ? ", " : "") + std::string(tag);
        }
    }
    // The check runs after the groups are written: it reports the clash and does not choose which
    // group stays.
    if (escritos > 1) {
        g.GravaAlerta("I01", "prod", "Detalhamento específico do produto",
                      "Grupos que se excluem no mesmo item: " + grupos);
    }
    g.GravaGrupo("/prod");
}

// Writes one bare NVE element per entry, with no group around them, and checks each code by
// itself. The count is tested after the loop, so a ninth entry is still written and then reported.
void TNFeW::GeraNVE(int i) {
    const TNVECollection& lista = NFe.det[i].prod.NVE;
    for (const TNVECollectionItem& n : lista) {
        Gerador.GravaCampo(tcStr, "I05a", "NVE", 6, 6, 0, SV(n.NVE), "Nomenclatura de Valor Aduaneiro e Estatística");
        if (!CodigoNVEValido(n.NVE)) {
            Gerador.GravaAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística", kMsgInvalido);
        }
    }
    if (lista.Count() > 8) {
        AlertaOcorrencias("I05a", "NVE", kDescricaoItem, 8);
    }
}

// Writes one gCred group per entry and reports more than four. GeraProd calls it only from version
// 4.0 on; the method does not test the version itself.
void TNFeW::GeraCredPresumido(int i) {
    const TCredPresumidoCollection& lista = NFe.det[i].prod.gCred;
    for (const TCredPresumidoCollectionItem& c : lista) {
        Gerador.GravaGrupo("gCred", "I05g");
        Gerador.GravaCampo(tcStr, "I05h", "cCredPresumido", 8, 10, 1, SV(c.cCredPresumido),
                           "Código de Benefício Fiscal de Crédito Presumido na UF aplicado ao item");
        Gerador.GravaCampo(TipoCampoPercentual, "I05i", "pCredPresumido", 1, MaxPercentual, 1, c.pCredPresumido,
                           "Percentual do Crédito Presumido");
        Gerador.GravaCampo(tcDe2, "I05j", "vCredPresumido", 1, 15, 1, c.vCredPresumido, "Valor do Crédito Presumido");
        Gerador.GravaGrupo("/gCred");
    }
    if (lista.Count() > 4) {
        AlertaOcorrencias("I05g", "gCred", kDescricaoItem, 4);
    }
}

// Writes one DI group per import document, each holding its own additions. The version 3.0 fields
// stand between the customs clearance date and the exporter, so they cannot be moved to the end of
// the group.
void TNFeW::GeraDI(int i) {
    TGerador& g = Gerador;
    const TDICollection& lista = NFe.det[i].prod.DI;
    // The loop needs the position j as well as the entry, because GeraAdi finds the additions
    // through both indices.
    for (int j = 0; j < lista.Count(); ++j) {
        const TDICollectionItem& d = lista[j];
        g.GravaGrupo("DI", "I18");
        g.GravaCampo(tcStr, "I19", "nDI", 1, 15, 1, SV(d.nDI), "Numero do Documento de Importação DI/DSI/DA");
        g.GravaCampo(tcDat, "I20", "dDI", 10, 10, 1, d.dDI, "Data de registro da DI/DSI/DA");
        g.GravaCampo(tcStr, "I21", "xLocDesemb", 1, 60, 1, SV(d.xLocDesemb), "Local de Desembaraço");
        g.GravaCampo(tcStr, "I22", "UFDesemb", 2, 2, 1, SV(d.UFDesemb),
                     "Sigla da UF onde ocorreu o Desembaraço Aduaneiro");
        if (!SiglaUFValida(d.UFDesemb)) {
            g.GravaAlerta("I22", "UFDesemb", "Sigla da UF onde ocorreu o Desembaraço Aduaneiro", kMsgInvalido);
        }
        g.GravaCampo(tcDat, "I23", "dDesemb", 10, 10, 1, d.dDesemb, "Data do Desembaraço Aduaneiro");
        if (V() >= 3.0) {
            g.GravaCampo(tcStr, "I23a", "tpViaTransp", 1, 2, 1, TipoViaTranspToStr(d.tpViaTransp),
                         "Via de Transporte Internacional");
            // The required flag follows the transport route: it is 1 for tvMaritima and 0 for the
            // other routes, where the amount is optional.
            g.GravaCampo(tcDe2, "I23b", "vAFRMM", 0, 15, d.tpViaTransp == tvMaritima ? 1 : 0, d.vAFRMM,
                         "Valor da AFRMM");
            g.GravaCampo(tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioToStr(d.tpIntermedio),
                         "Forma de Importação");
            g.GravaCampoCNPJCPF("I23d", "I23d1", d.CNPJCPF, false, true);
            g.GravaCampo(tcStr, "I23e", "UFTerceiro", 2, 2, 0, SV(d.UFTerceiro), "Sigla da UF");
            // The third party's state is optional, so an empty one is not checked, unlike UFDesemb
            // above, which is checked in every case.
            if (!d.UFTerceiro.empty() && !SiglaUFValida(d.UFTerceiro)) {
                g.GravaAlerta("I23e", "UFTerceiro", "Sigla da UF", kMsgInvalido);
            }
        }
        g.GravaCampo(tcStr, "I24", "cExportador", 1, 60, 1, SV(d.cExportador), "Código do exportador");
        // Has to run before the closing tag, since the additions are children of this DI.
        GeraAdi(i, j);
        g.GravaGrupo("/DI");
    }
    if (lista.Count() > 100) {
        AlertaOcorrencias("I18", "DI", kDescricaoItem, 100);
    }
}

// Writes the additions of document j of item i. Both indices must be valid; GeraDI supplies them
// from its own loop and has the DI group open at this point.
void TNFeW::GeraAdi(int i, int j) {
    TGerador& g = Gerador;
    const TAdiCollection& lista = NFe.det[i].prod.DI[j].adi;
    for (const TAdiCollectionItem& a : lista) {
        g.GravaGrupo("adi", "I25");
        // The braces make the conversion to 64 bits refuse narrowing, so a change of the member to
        // a type that might not fit would stop the build.
        g.GravaCampo(tcInt, "I26", "nAdicao", 1, 3, 0, std::int64_t{a.nAdicao}, "Numero da Adição");
        g.GravaCampo(tcInt, "I27", "nSeqAdic", 1, 5, 1, std::int64_t{a.nSeqAdic},
                     "Numero seqüencial do item dentro da adição");
        g.GravaCampo(tcStr, "I28", "cFabricante", 1, 60, 1, SV(a.cFabricante), "Fabricante");
        g.GravaCampo(tcDe2, "I29", "vDescDI", 0, 15, 0, a.vDescDI, "Valor do desconto do item da DI – adição");
        g.GravaCampo(tcStr, "I29a", "nDraw", 1, 20, 0, SV(a.nDraw), "Número do Drawback");
        if (!Aparado(a.nDraw).empty() && !NumeroDrawbackValido(a.nDraw)) {
            g.GravaAlerta("I29a", "nDraw", "Número do Drawback", kMsgInvalido);
        }
        g.GravaGrupo("/adi");
    }
    // Same boundary as "more than 999": 999 additions pass, and the 1000th brings the alert with
    // the limit 999.
    if (lista.Count() >= 1000) {
        AlertaOcorrencias("I25", "adi", kDescricaoItem, 999);
    }
}

// Writes one detExport group per entry. The drawback number stands directly in it, while the
// export registration, the invoice key and the quantity go together into the nested exportInd.
void TNFeW::GeraDetExport(int i) {
    TGerador& g = Gerador;
    const TdetExportCollection& lista = NFe.det[i].prod.detExport;
    for (const TdetExportCollectionItem& d : lista) {
        g.GravaGrupo("detExport", "I50");
        g.GravaCampo(tcStr, "I51", "nDraw", 1, 20, 0, SV(d.nDraw), "Número do Drawback");
        if (!Aparado(d.nDraw).empty() && !NumeroDrawbackValido(d.nDraw)) {
            g.GravaAlerta("I51", "nDraw", "Número do Drawback", kMsgInvalido);
        }
        // Either value is enough to open exportInd. From there the fields are treated as a set:
        // nRE, chNFe and qExport are all written as required, and the first two are both checked,
        // whichever of them opened the group.
        if (!d.nRE.empty() || !d.chNFe.empty()) {
            g.GravaGrupo("exportInd", "I52");
            g.GravaCampo(tcStr, "I53", "nRE", 0, 12, 1, SV(d.nRE), "Número do Registro de Exportação");
            if (!NumeroREValido(d.nRE)) {
                g.GravaAlerta("I53", "nRE", "Número do Registro de Exportação", kMsgInvalido);
            }
            g.GravaCampo(tcEsp, "I54", "chNFe", 44, 44, 1, OnlyNumber(d.chNFe),
                         "Chave de acesso das NF-e referenciadas");
            if (!ChaveAcessoValida(d.chNFe)) {
                g.GravaAlerta("I54", "chNFe", "Chave de acesso das NF-e referenciadas", kMsgInvalido);
            }
            g.GravaCampo(tcDe4, "I55", "qExport", 0, 15, 1, d.qExport, "Qtde Exportada");
            g.GravaGrupo("/exportInd");
        }
        g.GravaGrupo("/detExport");
    }
    if (lista.Count() > 500) {
        AlertaOcorrencias("I50", "detExport", kDescricaoItem, 500);
    }
}

// Writes one rastro group per lot, with quantity and both dates. It has no version test of its own
// and relies on GeraProd to call it from 4.0 on.
void TNFeW::GeraRastro(int i) {
    TGerador& g = Gerador;
    const TRastroCollection& lista = NFe.det[i].prod.rastro;
    for (const TRastroCollectionItem& r : lista) {
        g.GravaGrupo("rastro", "I80");
        g.GravaCampo(tcStr, "I81", "nLote", 1, 20, 1, SV(r.nLote), "Número do Lote do medicamento");
        g.GravaCampo(tcDe3, "I82", "qLote", 0, 11, 1, r.qLote, "Quantidade de produto no Lote do medicamento");
        g.GravaCampo(tcDat, "I83", "dFab", 10, 10, 1, r.dFab, "Data de fabricação");
        g.GravaCampo(tcDat, "I84", "dVal", 10, 10, 1, r.dVal, "Data de validade");
        g.GravaCampo(tcStr, "I85", "cAgreg", 1, 20, 0, SV(r.cAgreg), "Código de Agregação");
        g.GravaGrupo("/rastro");
    }
    if (lista.Count() > 500) {
        AlertaOcorrencias("I80", "rastro", kDescricaoItem, 500);
    }
}

void TNFeW::GeraVeicProd(int i) {
    TGerador& g = Gerador;
    const TveicProd& v = NFe.det[i].prod.veicProd;
    // The chassis number alone decides whether the item is a vehicle. If it is blank, nothing is
    // written, even when other vehicle data is filled.
    if (Aparado(v.chassi).empty()) {
        return;
    }
    g.GravaGrupo("veicProd", "J01");
    g.GravaCampo(tcStr, "J02", "tpOp", 1, 1, 1, TipoOperacaoToStr(v.tpOp), "Tipo da operação");
    g.GravaCampo(tcStr, "J03", "chassi", 17, 17, 1, SV(v.chassi), "Número do chassi");
    g.GravaCampo(tcStr, "J04", "cCor", 1, 4, 1, SV(v.cCor), "Cor do Veículo");
    g.GravaCampo(tcStr, "J05", "xCor", 1, 40, 1, SV(v.xCor), "Descrição da Cor");
    g.GravaCampo(tcStr, "J06", "pot", 1, 4, 1, SV(v.pot), "Potência Motor");
    // The member cilin feeds two tags: cilin with 1 to 4 characters from 2.0 on, CM3 with exactly
    // 4 before that. The value is not padded here. CMT and CMKG below follow the same pattern,
    // with a fixed width of 9 in the older form.
    if (V() >= 2.0) {
        g.GravaCampo(tcStr, "J07", "cilin", 1, 4, 1, SV(v.cilin), "Cilindradas");
    } else {
        g.GravaCampo(tcStr, "J07", "CM3", 4, 4, 1, SV(v.cilin), "Cilindradas");
    }
    g.GravaCampo(tcStr, "J08", "pesoL", 0, 9, 1, SV(v.pesoL), "Peso Líquido (em kg)");
    g.GravaCampo(tcStr, "J09", "pesoB", 0, 9, 1, SV(v.pesoB), "Peso Bruto (em kg)");
    g.GravaCampo(tcStr, "J10", "nSerie", 0, 9, 1, SV(v.nSerie), "Número de série");
    g.GravaCampo(tcStr, "J11", "tpComb", 1, 2, 1, SV(v.tpComb), "Tipo de combustível");
    g.GravaCampo(tcStr, "J12", "nMotor", 0, 21, 1, SV(v.nMotor), "Número de Motor");
    if (V() >= 2.0) {
        g.GravaCampo(tcStr, "J13", "CMT", 1, 9, 1, SV(v.CMT), "Capacidade Máxima de Tração");
    } else {
        g.GravaCampo(tcStr, "J13", "CMKG", 9, 9, 1, SV(v.CMT), "Capacidade Máxima de Tração");
    }
    g.GravaCampo(tcStr, "J14", "dist", 0, 4, 1, SV(v.dist), "Distância entre os eixos");
    g.GravaCampo(tcInt, "J16", "anoMod", 0, 4, 1, std::int64_t{v.anoMod}, "Ano do Modelo de Fabricação");
    g.GravaCampo(tcInt, "J17", "anoFab", 0, 4, 1, std::int64_t{v.anoFab}, "Ano de Fabricação");
    g.GravaCampo(tcStr, "J18", "tpPint", 0, 1, 1, SV(v.tpPint), "Tipo de Pintura");
    g.GravaCampo(tcInt, "J19", "tpVeic", 0, 2, 1, std::int64_t{v.tpVeic}, "Tipo de Veículo");
    g.GravaCampo(tcInt, "J20", "espVeic", 0, 1, 1, std::int64_t{v.espVeic}, "Espécie de veículo");
    g.GravaCampo(tcStr, "J21", "VIN", 0, 1, 1, SV(v.VIN), "Condição do VIN");
    g.GravaCampo(tcStr, "J22", "condVeic", 0, 1, 1, CondicaoVeiculoToStr(v.condVeic), "Condições do Veículo");
    g.GravaCampo(tcStr, "J23", "cMod", 0, 6, 1, SV(v.cMod), "Modelo do Veículo");
    // The older layout has no counterpart for these three fields, so below 2.0 the group ends with
    // cMod.
    if (V() >= 2.0) {
        g.GravaCampo(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, SV(v.cCorDENATRAN), "Código da Cor DENATRAN");
        g.GravaCampo(tcInt, "J25", "lota", 1, 3, 1, std::int64_t{v.lota}, "Indicador de lotação");
        g.GravaCampo(tcInt, "J26", "tpRest", 1, 1, 1, std::int64_t{v.tpRest}, "Restrição");
    }
    g.GravaGrupo("/veicProd");
}

// Writes one med group per entry in one of two forms. From 4.0 on it identifies the product by its
// ANVISA code and the lot data goes through GeraRastro; before that, the lot, quantity and dates
// are part of med. The maximum consumer price closes both forms.
void TNFeW::GeraMed(int i) {
    TGerador& g = Gerador;
    const TmedCollection& lista = NFe.det[i].prod.med;
    for (const TmedCollectionItem& m : lista) {
        g.GravaGrupo("med", "K01");
        if (V() >= 4.0) {
            g.GravaCampo(tcStr, "K01a", "cProdANVISA", 6, 13, 1, SV(m.cProdANVISA), "Código de Produto da ANVISA");
            // The minimum length of 6 leaves room for the word ISENTO. Any other text of six
            // characters, such as "123456", fits the length range and therefore needs this
            // separate test.
            if (m.cProdANVISA.size() == 6 && m.cProdANVISA != "ISENTO") {
                g.GravaAlerta("K01a", "cProdANVISA", "Código de Produto da ANVISA", "Valor inválido.");
            }
            g.GravaCampo(tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, SV(m.xMotivoIsencao),
                         "Código de Produto da ANVISA");
        } else {
            g.GravaCampo(tcStr, "K02", "nLote", 1, 20, 1, SV(m.nLote), "Número do Lote do medicamento");
            g.GravaCampo(tcDe3, "K03", "qLote", 0, 11, 1, m.qLote, "Quantidade de produto no Lote do medicamento");
            g.GravaCampo(tcDat, "K04", "dFab", 10, 10, 1, m.dFab, "Data de fabricação");
            g.GravaCampo(tcDat, "K05", "dVal", 10, 10, 1, m.dVal, "Data de validade");
        }
        g.GravaCampo(tcDe2, "K06", "vPMC", 0, 15, 1, m.vPMC, "Preço Máximo ao Consumidor");
        g.GravaGrupo("/med");
    }
    // The limit depends on the layout: one med group per item from 4.0 on, 500 before. Two entries
    // therefore pass at 3.0 and are reported at 4.0.
    int maximo = V() >= 4.0 ? 1 : 500;
    if (lista.Count() > maximo) {
        AlertaOcorrencias("K01", "med", kDescricaoItem, maximo);
    }
}

// Writes one arma group per weapon, since each has its own serial and barrel numbers. An empty
// list writes nothing, which is also how GeraProd tells that the item is not a weapon.
void TNFeW::GeraArma(int i) {
    TGerador& g = Gerador;
    const TarmaCollection& lista = NFe.det[i].prod.arma;
    for (const TarmaCollectionItem& a : lista) {
        g.GravaGrupo("arma", "L01");
        g.GravaCampo(tcStr, "L02", "tpArma", 1, 1, 1, TipoArmaToStr(a.tpArma), "Indicador do tipo de arma de fogo");
        g.GravaCampo(tcStr, "L03", "nSerie", 1, 15, 1, SV(a.nSerie), "Número de série");
        g.GravaCampo(tcStr, "L04", "nCano", 1, 15, 1, SV(a.nCano), "Numero de série do cano");
        g.GravaCampo(tcStr, "L05", "descr", 1, 256, 1, SV(a.descr), "Descrição completa");
        g.GravaGrupo("/arma");
    }
    if (lista.Count() > 500) {
        AlertaOcorrencias("L01", "arma", kDescricaoItem, 500);
    }
}

void TNFeW::GeraComb(int i) {
    TGerador& g = Gerador;
    const TComb& c = NFe.det[i].prod.comb;
    // A positive ANP code is what makes the item a fuel; GeraProd uses the same test when it looks
    // for groups that exclude each other.
    if (c.cProdANP <= 0) {
        return;
    }
    g.GravaGrupo("comb", "L01");
    g.GravaCampo(tcInt, "L102", "cProdANP", 9, 9, 1, std::int64_t{c.cProdANP}, "Código do produto ANP");
    if (V() < 4.0) {
        g.GravaCampo(tcDe4, "L102a", "pMixGN", 0, 6, 0, c.pMixGN, "Percentual de Gás Natural");
    } else {
        g.GravaCampo(tcStr, "LA03", "descANP", 2, 95, 1, SV(c.descANP), "Descrição do produto conforme ANP");
        // The three shares and vPart are written for this ANP code alone; for other products they
        // are skipped, even if filled.
        if (c.cProdANP == 210203001) {
            // A share of exactly 100 is written with two decimals.
            auto percentual = [&](const char* id, const char* tag, Money valor, const char* descricao) {
                // A share of 33.3333 goes out as tcDe4 with the required flag 1; exactly 100 goes
                // out as tcDe2 with the flag 0. With four decimals, 100 would take eight
                // characters (100.0000), while 99.9999 takes seven and 100.00 takes six.
                bool cem = valor == Money::FromInt(100);
                g.GravaCampo(cem ? tcDe2 : tcDe4, id, tag, 1, 7, cem ? 0 : 1, valor, descricao);
            };
            percentual("LA03a", "pGLP", c.pGLP, "Percentual do GLP derivado do petróleo no produto GLP");
            percentual("LA03b", "pGNn", c.pGNn, "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
            percentual("LA03c", "pGNi", c.pGNi, "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
            g.GravaCampo(tcDe2, "LA03d", "vPart", 1, 15, 1, c.vPart, "Valor de partida");
        }
    }
    // The field is marked as required, so the blank case has to be kept away from it here. The
    // zero test for qTemp below does the same job.
    if (!Aparado(c.CODIF).empty()) {
        g.GravaCampo(tcEsp, "L103", "CODIF", 0, 21, 1, SV(c.CODIF), "Código de autorização / registro do CODIF");
    }
    if (!c.qTemp.IsZero()) {
        g.GravaCampo(tcDe4, "L104", "qTemp", 1, 16, 1, c.qTemp,
                     "Quantidade de combustível faturada à temperatura ambiente.");
    }
    // The old form needs both a version below 2.0 and at least one positive ICMS amount. Below 2.0
    // with vICMS = 18.00 it is chosen; with all eight amounts at zero, the other branch runs
    // despite the version. The CIDE values play no part in the choice.
    bool layoutAntigo = V() < 2.0 && (c.ICMSComb.vBCICMS.raw() > 0 || c.ICMSComb.vICMS.raw() > 0 ||
                                      c.ICMSComb.vBCICMSST.raw() > 0 || c.ICMSComb.vICMSST.raw() > 0 ||
                                      c.ICMSInter.vBCICMSSTDest.raw() > 0 || c.ICMSInter.vICMSSTDest.raw() > 0 ||
                                      c.ICMSCons.vBCICMSSTCons.raw() > 0 || c.ICMSCons.vICMSSTCons.raw() > 0);
    if (layoutAntigo) {
        GeraCIDE(i);
        // ICMSComb has no test of its own, so in the old form it is written even when the positive
        // amount belongs to one of the other two groups. Those two check their own values and may
        // stay out.
        GeraICMSComb(i);
        GeraICMSInter(i);
        GeraICMSCons(i);
    } else {
        // Here the state of consumption is a direct child of comb. In the old form GeraICMSCons
        // writes it inside its own group.
        g.GravaCampo(tcStr, "L120", "UFCons", 2, 2, 1, SV(c.UFCons), "Sigla da UF de consumo");
        if (!SiglaUFValida(c.UFCons)) {
            g.GravaAlerta("L120", "UFcons", "Sigla da UF de consumo", kMsgInvalido);
        }
        GeraCIDE(i);
        // The test must stay at the call, because GeraEncerrante writes its group without looking
        // at the data.
        if (c.encerrante.nBico > 0) {
            GeraEncerrante(i);
        }
        g.GravaCampo(tcDe4, "LA17", "pBio", 1, 7, 0, c.pBio, "Percentual do índice de mistura do Biodiesel");
        if (!c.origComb.empty()) {
            GeraOrigComb(i);
        }
    }
    g.GravaGrupo("/comb");
}

// Serves both forms of comb. The group is left out only when none of the three values is positive;
// a single positive one brings all three fields, zeros included.
void TNFeW::GeraCIDE(int i) {
    const TCIDE& c = NFe.det[i].prod.comb.CIDE;
    if (c.qBCProd.raw() <= 0 && c.vAliqProd.raw() <= 0 && c.vCIDE.raw() <= 0) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("CIDE", "L105");
    g.GravaCampo(tcDe4, "L106", "qBCProd", 1, 16, 1, c.qBCProd, "BC da CIDE");
    g.GravaCampo(tcDe4, "L107", "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)");
    g.GravaCampo(tcDe2, "L108", "vCIDE", 1, 15, 1, c.vCIDE, "Valor da CIDE");
    g.GravaGrupo("/CIDE");
}

// Writes the pump meter readings at the start and end of the fuelling. The caller must have made
// sure that a nozzle number is present.
void TNFeW::GeraEncerrante(int i) {
    TGerador& g = Gerador;
    const Tencerrante& e = NFe.det[i].prod.comb.encerrante;
    g.GravaGrupo("encerrante", "LA11");
    g.GravaCampo(tcInt, "LA12", "nBico", 1, 3, 1, std::int64_t{e.nBico}, "Número de identificação do bico");
    g.GravaCampo(tcInt, "LA13", "nBomba", 1, 3, 0, std::int64_t{e.nBomba}, "Número de identificação da bomba");
    g.GravaCampo(tcInt, "LA14", "nTanque", 1, 3, 1, std::int64_t{e.nTanque}, "Número de identificação do tanque");
    g.GravaCampo(tcDe3, "LA15", "vEncIni", 1, 15, 1, e.vEncIni, "Valor do Encerrante no início do abastecimento");
    g.GravaCampo(tcDe3, "LA16", "vEncFin", 1, 15, 1, e.vEncFin, "Valor do Encerrante no final do abastecimento");
    g.GravaGrupo("/encerrante");
}

// Writes one origComb group per origin, each with its state and percentage. The percentages are
// written as they are; their sum is not checked here.
void TNFeW::GeraOrigComb(int i) {
    TGerador& g = Gerador;
    const TorigCombCollection& lista = NFe.det[i].prod.comb.origComb;
    for (const TorigCombCollectionItem& o : lista) {
        g.GravaGrupo("origComb", "LA18");
        g.GravaCampo(tcStr, "LA19", "indImport", 1, 1, 1, IndImportToStr(o.indImport), "indicador de importação");
        g.GravaCampo(tcInt, "LA20", "cUFOrig", 2, 2, 1, std::int64_t{o.cUFOrig}, "Código IBGE da UF");
        g.GravaCampo(tcDe4, "LA21", "pOrig", 1, 7, 1, o.pOrig, "Percentual originário para a UF");
        g.GravaGrupo("/origComb");
    }
    if (lista.Count() > 30) {
        AlertaOcorrencias("LA18", "origComb", kDescricaoItem, 30);
    }
}

// Opens the ICMS part of the old fuel layout. It expects GeraComb to have chosen that layout and
// to have the comb group open.
void TNFeW::GeraICMSComb(int i) {
    TGerador& g = Gerador;
    const TICMSComb& c = NFe.det[i].prod.comb.ICMSComb;
    g.GravaGrupo("ICMSComb", "L109");
    g.GravaCampo(tcDe2, "L110", "vBCICMS", 1, 15, 1, c.vBCICMS, "BC do ICMS");
    g.GravaCampo(tcDe2, "L111", "vICMS", 1, 15, 1, c.vICMS, "Valor do ICMS");
    g.GravaCampo(tcDe2, "L112", "vBCICMSST", 1, 15, 1, c.vBCICMSST, "BC do ICMS ST retido");
    g.GravaCampo(tcDe2, "L113", "vICMSST", 1, 15, 1, c.vICMSST, "Valor do ICMS Substituição Tributaria");
    g.GravaGrupo("/ICMSComb");
}

void TNFeW::GeraICMSInter(int i) {
    const TICMSInter& c = NFe.det[i].prod.comb.ICMSInter;
    // The group is written when either amount is positive, and then both fields appear.
    if (c.vBCICMSSTDest.raw() <= 0 && c.vICMSSTDest.raw() <= 0) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("ICMSInter", "L114");
    g.GravaCampo(tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, c.vBCICMSSTDest, "BC do ICMS ST da UF de destino");
    g.GravaCampo(tcDe2, "L116", "vICMSSTDest", 1, 15, 1, c.vICMSSTDest,
                 "Valor do ICMS Substituição Tributaria da UF de Destino");
    g.GravaGrupo("/ICMSInter");
}

void TNFeW::GeraICMSCons(int i) {
    const TICMSCons& c = NFe.det[i].prod.comb.ICMSCons;
    // Unlike ICMSInter, this group has a third trigger: a filled UFCons is enough to write it,
    // with both amounts at zero.
    if (c.vBCICMSSTCons.raw() <= 0 && c.vICMSSTCons.raw() <= 0 && Aparado(c.UFCons).empty()) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("ICMSCons", "L117");
    g.GravaCampo(tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, c.vBCICMSSTCons, "Valor do ICMS ST da UF de consumo");
    g.GravaCampo(tcDe2, "L119", "vICMSSTCons", 1, 15, 1, c.vICMSSTCons,
                 "Valor do ICMS Substituição Tributaria da UF de Consumo");
    g.GravaCampo(tcStr, "L120", "UFCons", 2, 2, 1, SV(c.UFCons), "Sigla da UF de consumo");
    if (!SiglaUFValida(c.UFCons)) {
        g.GravaAlerta("L120", "UFcons", "Sigla da UF de consumo", kMsgInvalido);
    }
    g.GravaGrupo("/ICMSCons");
}

// Writes the imposto wrapper and picks the taxes inside it. Goods get ICMS, IPI and II; services
// get ISSQN in place of ICMS and II. The PIS and COFINS methods are called for both kinds. As in
// GeraProd, the order of the calls sets the order of the elements.
void TNFeW::GeraImposto(int i) {
    TGerador& g = Gerador;
    const TImposto& imp = NFe.det[i].imposto;
    g.GravaGrupo("imposto", "M01");
    g.GravaCampo(tcDe2, "M02", "vTotTrib", 1, 15, 0, imp.vTotTrib, "Valor Aproximado Total de Tributos");
    // An item is a service if its ISSQN situation is set or, above version 3.0, if it merely has a
    // service list code. The second test is strict, so at exactly 3.0 the code alone does not
    // count.
    bool servico = imp.ISSQN.cSitTrib != ISSQNcSitTribVazio || (V() > 3.0 && !imp.ISSQN.cListServ.empty());
    if (servico) {
        // From 3.0 on, a service may carry IPI together with ISSQN, and IPI has to come first.
        // Before that, the IPI method is not called for services.
        if (V() >= 3.0) {
            GeraIPI(i);
        }
        GeraISSQN(i);
    } else {
        GeraICMS(i);
        GeraIPI(i);
        GeraII(i);
    }
    GeraPIS(i);
    GeraPISST(i);
    GeraCOFINS(i);
    GeraCOFINSST(i);
    // The sharing percentage acts as the switch: at zero the destination state group is skipped,
    // whatever its other values are.
    if (imp.ICMSUFDest.pICMSInterPart.raw() > 0) {
        GeraICMSUFDest(i);
    }
    g.GravaGrupo("/imposto");
}

// Chooses the product name for the XML without changing the item. The fixed text needs three
// things at once: item number 1, the test environment and model 65. Item 2 of the same invoice
// keeps its own name. The test reads nItem, not the position in the list, so the number must be
// assigned beforehand. Otherwise the result is a view into prod, which must outlive it.
std::string_view XProdDoXml(const TNFe& nfe, const TProd& prod) {
    const bool homologacao = prod.nItem == 1 && nfe.ide.tpAmb == taHomologacao && nfe.ide.mod == 65;
    return homologacao ? kHomologacaoProd : std::string_view(prod.xProd);
}

}  // namespace pdv
