/*
 * Builds the Portuguese texts that a full-page NF-e print-out shows for an item and for the whole
 * document. TextoInfAdProd joins the base text, the approximate taxes and the product details,
 * where each added piece is either empty or brings its own leading separator, so plain
 * concatenation is enough. TextoDadosAdicionais joins the document's pieces and turns ";" into
 * line breaks as its last step. The text methods read the document and the settings and change
 * neither. The tax percentage choice and the custom percentage depend on each other, and the
 * choice has to be set first.
 */
#include "printouts/danfeclass.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigospagamento.h"
#include "fiscal/codes/descricoesimpressao.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// Item indexes start at 0. The item texts return an empty string for an index outside the list
// instead of reading past its end.
bool ItemValido(const TNFe& nfe, int item) { return item >= 0 && item < nfe.det.Count(); }
// An unset date becomes an empty text, so a selected date member then prints its label with
// nothing after it.
std::string Data(DateTime d) { return d.IsZero() ? std::string() : d.Format("dd/mm/yyyy"); }
std::string Numero(Money v, int casas) { return FormatFloatBr(v.ToDouble(), FloatMask(casas)); }

// The detail lines of one selection: label, value and separator for each
// selected member, in member order.
class Detalhe {
public:
    // The separator closes each line. With ";" as separator, a batch A1 and a quantity of 2 are
    // held as "LOTE: A1;QTD: 2,000;" until Texto adds one more in front.
    Detalhe(std::uint32_t selecao, std::string separador) : selecao_(selecao), sep_(std::move(separador)) {}
    void Add(unsigned membro, const std::string& rotulo, const std::string& valor) {
        if (selecao_ & Bit(membro))
            texto_ += rotulo + valor + sep_;
    }
    // Goes in whatever the selection says, for lines that have no member of their own to switch
    // them off.
    void Linha(const std::string& texto) { texto_ += texto + sep_; }
    bool Vazio() const { return texto_.empty(); }
    // The leading separator detaches the details from the text they are appended to. Without any
    // line there is no separator either, so an empty detail leaves the item's text as it was.
    std::string Texto() const { return texto_.empty() ? texto_ : sep_ + texto_; }

private:
    std::uint32_t selecao_;
    std::string sep_;
    std::string texto_;
};

}  // namespace

void TVIRiNFeDANFEClass::SetTributosPercentual(TpcnPercentualTributos valor) {
    tributosPercentual_ = valor;
    // Leaving the custom choice drops its value, so a later return to ptPersonalizado starts from
    // 0 and not from an old percentage.
    if (valor != ptPersonalizado)
        tributosPersonalizado_ = 0;
}

void TVIRiNFeDANFEClass::SetTributosPercentualPersonalizado(double valor) {
    // The choice must already be ptPersonalizado: setting 12 first and the choice afterwards
    // leaves 0 stored, while the opposite order keeps 12.
    tributosPersonalizado_ = tributosPercentual_ == ptPersonalizado ? valor : 0;
}

std::string TVIRiNFeDANFEClass::TextoInfAdProd(const TNFe& nfe, int item) const {
    // The approximate taxes follow the base text whatever ImprimeDetalhamentoEspecifico says; that
    // setting governs only the product details. The calls below are virtual, so a derived
    // print-out can replace one detail and keep this order.
    std::string texto = TVIRiDFeDANFeReport::TextoInfAdProd(nfe, item) + TextoTributosAproximados(nfe, item);
    if (ImprimeDetalhamentoEspecifico)
        texto += TextoVeiculo(nfe, item) + TextoMedicamentos(nfe, item) + TextoRastros(nfe, item) +
                 TextoArmamentos(nfe, item) + TextoCombustivel(nfe, item);
    return texto;
}

std::string TVIRiNFeDANFEClass::TextoVeiculo(const TNFe& nfe, int item) const {
    // A filled chassis is what marks the item as a vehicle. Without it nothing is printed, even if
    // other vehicle members hold values.
    if (!ItemValido(nfe, item) || nfe.det[item].prod.veicProd.chassi.empty())
        return {};
    const TveicProd& v = nfe.det[item].prod.veicProd;
    Detalhe d(DetVeiculos, TextoSeparador());
    d.Add(dv_tpOp, "TIPO DA OPERAÇÃO: ", TipoOperacaoToDescricao(v.tpOp));
    d.Add(dv_chassi, "CHASSI: ", v.chassi);
    d.Add(dv_cCor, "CÓDIGO DA COR: ", v.cCor);
    d.Add(dv_xCor, "NOME DA COR: ", v.xCor);
    d.Add(dv_pot, "POTÊNCIA DO MOTOR: ", v.pot);
    d.Add(dv_cilin, "CILINDRADAS: ", v.cilin);
    d.Add(dv_pesoL, "PESO LÍQUIDO: ", v.pesoL);
    d.Add(dv_pesoB, "PESO BRUTO: ", v.pesoB);
    d.Add(dv_nSerie, "NÚMERO DE SÉRIE: ", v.nSerie);
    d.Add(dv_tpComb, "COMBUSTÍVEL: ", CombustivelToDescricao(v.tpComb));
    d.Add(dv_nMotor, "NÚMERO DO MOTOR: ", v.nMotor);
    d.Add(dv_CMT, "CAP. MÁX. TRAÇÃO: ", v.CMT);
    d.Add(dv_dist, "DISTÂNCIA ENTRE EIXOS: ", v.dist);
    d.Add(dv_anoMod, "ANO DO MODELO: ", std::to_string(v.anoMod));
    d.Add(dv_anoFab, "ANO DE FABRICAÇÃO: ", std::to_string(v.anoFab));
    d.Add(dv_tpPint, "TIPO DE PINTURA: ", v.tpPint);
    d.Add(dv_tpVeic, "TIPO DE VEÍCULO: ", TipoVeiculoToDescricao(v.tpVeic));
    d.Add(dv_espVeic, "ESPÉCIE DO VEÍCULO: ", EspecieVeiculoToDescricao(v.espVeic));
    d.Add(dv_VIN, "VIN (CHASSI): ", VINToDescricao(v.VIN));
    d.Add(dv_condVeic, "CONDIÇÃO DO VEÍCULO: ", CondicaoVeiculoToDescricao(v.condVeic));
    d.Add(dv_cMod, "CÓDIGO MARCA MODELO: ", v.cMod);
    d.Add(dv_cCorDENATRAN, "CÓDIGO COR DENATRAN: ", CorDENATRANToDescricao(v.cCorDENATRAN));
    d.Add(dv_lota, "CAPACIDADE MÁXIMA DE LOTAÇÃO: ", std::to_string(v.lota));
    d.Add(dv_tpRest, "RESTRIÇÃO: ", RestricaoVeiculoToDescricao(v.tpRest));
    return d.Texto();
}

std::string TVIRiNFeDANFEClass::TextoMedicamentos(const TNFe& nfe, int item) const {
    if (!ItemValido(nfe, item))
        return {};
    const TmedCollection& lista = nfe.det[item].prod.med;
    Detalhe d(DetMedicamentos, TextoSeparador());
    for (int i = 0; i < lista.Count(); ++i) {
        const TmedCollectionItem& m = lista[i];
        // From layout 4.0 on, a medicine prints its ANVISA code in place of batch, quantity and
        // dates. That line goes through Linha, so DetMedicamentos cannot hide it; batches then
        // come from TextoRastros.
        if (nfe.infNFe.Versao >= 4.0) {
            d.Linha("C.P. ANVISA " + m.cProdANVISA);
        } else {
            d.Add(dm_nLote, "LOTE: ", m.nLote);
            d.Add(dm_qLote, "QTD: ", Numero(m.qLote, 3));
            d.Add(dm_dFab, "FAB: ", Data(m.dFab));
            d.Add(dm_dVal, "VAL: ", Data(m.dVal));
        }
        // The maximum price applies to both layouts, and a zero price is left out even when
        // dm_vPMC is selected.
        if (m.vPMC.ToDouble() > 0)
            d.Add(dm_vPMC, "PMC: R$", Numero(m.vPMC, 2));
    }
    return d.Texto();
}

std::string TVIRiNFeDANFEClass::TextoArmamentos(const TNFe& nfe, int item) const {
    if (!ItemValido(nfe, item))
        return {};
    const TarmaCollection& lista = nfe.det[item].prod.arma;
    Detalhe d(DetArmamentos, TextoSeparador());
    for (int i = 0; i < lista.Count(); ++i) {
        d.Add(da_tpArma, "TIPO DE ARMA: ", TipoArmaToDescricao(lista[i].tpArma));
        d.Add(da_nSerie, "No. SÉRIE ARMA: ", lista[i].nSerie);
        d.Add(da_nCano, "No. SÉRIE CANO: ", lista[i].nCano);
        d.Add(da_descr, "DESCRIÇÃO ARMA: ", lista[i].descr);
    }
    return d.Texto();
}

std::string TVIRiNFeDANFEClass::TextoCombustivel(const TNFe& nfe, int item) const {
    // An ANP product code above 0 marks the item as a fuel; the other fuel members are not looked
    // at without it.
    if (!ItemValido(nfe, item) || nfe.det[item].prod.comb.cProdANP <= 0)
        return {};
    const TComb& c = nfe.det[item].prod.comb;
    Detalhe d(DetCombustiveis, TextoSeparador());
    d.Add(dc_cProdANP, "CÓD. PRODUTO ANP: ", std::to_string(c.cProdANP));
    if (!c.CODIF.empty())
        d.Add(dc_CODIF, "AUTORIZAÇÃO/CODIF: ", c.CODIF);
    if (c.qTemp.ToDouble() > 0)
        d.Add(dc_qTemp, "QTD. FATURADA TEMP. AMBIENTE: ", Numero(c.qTemp, 4));
    d.Add(dc_UFCons, "UF DE CONSUMO: ", c.UFCons);
    // dc_CIDE switches the whole group and each amount still needs its own bit. With dc_CIDE
    // cleared nothing of the group prints, and with only dc_CIDE set nothing does either.
    if ((DetCombustiveis & Bit(dc_CIDE)) && c.CIDE.qBCProd.ToDouble() > 0) {
        d.Add(dc_qBCProd, "BASE DE CÁLCULO CIDE: ", Numero(c.CIDE.qBCProd, 4));
        d.Add(dc_vAliqProd, "ALÍQUOTA CIDE: ", Numero(c.CIDE.vAliqProd, 4));
        d.Add(dc_vCIDE, "VALOR CIDE: ", Numero(c.CIDE.vCIDE, 2));
    }
    const Tencerrante& e = c.encerrante;
    // The pump readings depend on a nozzle number above 0 and not on DetCombustiveis. The pump
    // number is optional, so its line appears only when it is filled.
    if (e.nBico > 0) {
        d.Linha("ENCERRANTE");
        d.Linha("BICO: " + std::to_string(e.nBico));
        if (e.nBomba > 0)
            d.Linha("BOMBA: " + std::to_string(e.nBomba));
        d.Linha("TANQUE: " + std::to_string(e.nTanque));
        d.Linha("NO INÍCIO: " + Numero(e.vEncIni, 3));
        d.Linha("NO FINAL: " + Numero(e.vEncFin, 3));
    }
    return d.Texto();
}

std::string TVIRiNFeDANFEClass::TextoRastros(const TNFe& nfe, int item) const {
    // With no member selected every Add below would be ignored, so the batches need not be walked
    // at all.
    if (!ItemValido(nfe, item) || DetRastros == 0)
        return {};
    const TRastroCollection& lista = nfe.det[item].prod.rastro;
    Detalhe d(DetRastros, TextoSeparador());
    for (int i = 0; i < lista.Count(); ++i) {
        const TRastroCollectionItem& r = lista[i];
        d.Add(dr_nLote, "LOTE: ", r.nLote);
        d.Add(dr_qLote, "QTD: ", Numero(r.qLote, 3));
        d.Add(dr_dFab, "FAB: ", Data(r.dFab));
        d.Add(dr_dVal, "VAL: ", Data(r.dVal));
        if (!r.cAgreg.empty())
            d.Add(dr_cAgreg, "C.AGREGAÇÃO: ", r.cAgreg);
    }
    return d.Texto();
}

double TVIRiNFeDANFEClass::ValorDescontoExibido(double desconto, double quantidade, double valorUnitario) const {
    // The amount passes through unchanged unless the print-out asks for percentages.
    if (!ImprimeDescPorPercentual)
        return desconto;
    // The percentage is taken on the gross value: a discount of 5 on 2 units at 25 gives 5 * 100 /
    // 50 = 10. The three tests also keep a zero quantity or price out of the division, and the
    // result is then 0.
    if (desconto > 0 && quantidade > 0 && valorUnitario > 0)
        return desconto * 100 / (quantidade * valorUnitario);
    return 0;
}

std::string TVIRiNFeDANFEClass::TextoTipoReferencia(const std::string& chave) {
    // In the 44-digit access key the document model is digits 21 and 22, hence offset 20.
    // Non-digits are removed first so that a prefix or blanks do not shift it. A key with fewer
    // than 22 digits has no readable model and falls to the NFe label.
    const std::string d = OnlyNumber(chave);
    const std::string modelo = d.size() >= 22 ? d.substr(20, 2) : std::string();
    if (modelo == "59")
        return "CFe-SAT Ref.:";
    if (modelo == "65")
        return "NFCe Ref.:";
    return "NFe Ref.:";
}

void TVIRiNFeDANFEClass::AgruparReferencia(std::string& texto, bool presente, const std::string& rotulo,
                                           const std::string& valor) {
    // The caller has already built the value by now, also for an absent reference, so the
    // arguments must be expressions that can be evaluated on empty members.
    if (!presente)
        return;
    // The label already in the text is what tells a further value from the first one: two CTe keys
    // in a row read "CTe Ref.:(key1), (key2)", and another kind then starts with ", " and its own
    // label.
    if (texto.find(rotulo) != std::string::npos)
        texto += ", ";
    else
        texto += (texto.empty() ? "" : ", ") + rotulo;
    texto += "(" + valor + ")";
}

void TVIRiNFeDANFEClass::AgruparTexto(std::string& texto, const std::string& rotulo, const std::string& valor) {
    // Unlike AgruparReferencia this adds no parentheses, and a new label gets no comma in front.
    // TextoPagamentos relies on both, as its label carries the opening parenthesis.
    if (texto.find(rotulo) == std::string::npos)
        texto += rotulo;
    else
        texto += ", ";
    texto += valor;
}

std::string TVIRiNFeDANFEClass::TextoDocumentosReferenciados(const TNFe& nfe) const {
    const TNFrefCollection& lista = nfe.ide.NFref;
    if (!ExibeDadosDocReferenciados || lista.Count() == 0)
        return {};
    std::string texto;
    // Each entry is tried as every kind of reference, and only the kinds whose identifying member
    // is filled add text. The kinds are told apart by key, ECF model, issuer CNPJ or a number
    // above 0.
    for (int i = 0; i < lista.Count(); ++i) {
        const TNFrefCollectionItem& r = lista[i];
        AgruparReferencia(texto, !r.refNFe.empty(), TextoTipoReferencia(r.refNFe), FormatarChaveEmBlocos(r.refNFe));
        AgruparReferencia(texto, !r.refCTe.empty(), "CTe Ref.:", FormatarChaveEmBlocos(r.refCTe));
        AgruparReferencia(
            texto, r.refECF.mod != ECFModRefVazio, "ECF Ref.:",
            "modelo: " + ECFModRefToStr(r.refECF.mod) + " ECF: " + r.refECF.nECF + " COO: " + r.refECF.nCOO);
        AgruparReferencia(texto, !r.refNF.CNPJ.empty(), "NF Ref.:",
                          "série: " + std::to_string(r.refNF.serie) + " número: " + std::to_string(r.refNF.nNF) +
                              " emit: " + FormatarCNPJouCPF(r.refNF.CNPJ) + " modelo: " + std::to_string(r.refNF.mod));
        AgruparReferencia(texto, r.refNFP.nNF > 0, "NFP Ref.:",
                          "série: " + std::to_string(r.refNFP.serie) + " número: " + std::to_string(r.refNFP.nNF) +
                              " modelo: " + r.refNFP.mod + " emit: " + FormatarCNPJouCPF(r.refNFP.CNPJCPF) +
                              " IE: " + r.refNFP.IE + " UF: " + CodigoUFparaUF(r.refNFP.cUF));
    }
    return texto + TextoSeparador();
}

std::string TVIRiNFeDANFEClass::TextoContingencia(const TNFe& nfe) const {
    // Normal emission needs no notice, DPEC prints its start and reason, and every other emission
    // type gets the general sentence at the end. The semicolons in these texts become line breaks
    // in TextoDadosAdicionais.
    if (nfe.ide.tpEmis == teNormal)
        return {};
    if (nfe.ide.tpEmis == teDPEC)
        return "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;"
               "DATA/HORA INÍCIO: " +
               (nfe.ide.dhCont.IsZero() ? std::string(" ") : nfe.ide.dhCont.Format("dd/mm/yyyy hh:nn:ss")) +
               ";MOTIVO CONTINGÊNCIA: " + (nfe.ide.xJust.empty() ? std::string(" ") : nfe.ide.xJust) + ";";
    return "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;";
}

double TVIRiNFeDANFEClass::ValorPercentualTributos(double tributos, double baseProdutos, double baseDocumento) const {
    // A base of 0 or less gives 0 instead of a division by it. The custom choice ignores both
    // bases and the tax amount and returns the stored percentage.
    switch (tributosPercentual_) {
        case ptValorProdutos:
            return baseProdutos > 0 ? tributos * 100 / baseProdutos : 0;
        case ptValorNF:
            return baseDocumento > 0 ? tributos * 100 / baseDocumento : 0;
        case ptPersonalizado:
            return tributosPersonalizado_;
    }
    return 0;
}

std::string TVIRiNFeDANFEClass::TextoTributosAproximados(const TNFe& nfe, int item) const {
    if (!ExibeTotalTributosItem || !ItemValido(nfe, item))
        return {};
    const TDetCollectionItem& det = nfe.det[item];
    const double tributos = det.imposto.vTotTrib.ToDouble();
    if (tributos == 0)
        return {};
    const TProd& p = det.prod;
    // The products' value is the base unless the choice is the document's value, where freight,
    // insurance, other costs, IPI and ICMS-ST are added. Taxes of 18 on products of 100 give
    // 18,00%; with 20 of freight and ptValorNF they give 18 * 100 / 120 = 15,00%.
    double base = p.vProd.ToDouble();
    if (tributosPercentual_ == ptValorNF)
        base = (p.vProd + p.vFrete + p.vSeg + p.vOutro + det.imposto.IPI.vIPI + det.imposto.ICMS.vICMSST).ToDouble();
    std::string texto = TextoSeparador() + "Val Aprox Tributos: " + FormatFloatBr(tributos, FloatMask(2));
    // The one base is passed for both parameters, so whichever of them the choice reads is the one
    // picked above. With a custom percentage the base only decides whether the parentheses appear.
    if (base != 0)
        texto += " (" + FormatFloatBr(ValorPercentualTributos(tributos, base, base), FloatMask(2)) + "%)";
    return texto;
}

std::string TVIRiNFeDANFEClass::TextoProtocolo(const TNFe& nfe) const {
    // Only these two contingency types print the protocol here, and only with status 100, the NF-e
    // status of an authorised document.
    if ((nfe.ide.tpEmis == teContingencia || nfe.ide.tpEmis == teFSDA) && nfe.procNFe.cStat == 100)
        return "PROTOCOLO DE AUTORIZAÇÃO DE USO: " + nfe.procNFe.nProt + " " +
               nfe.procNFe.dhRecbto.Format("dd/mm/yyyy hh:nn:ss") + ";";
    return {};
}

std::string TVIRiNFeDANFEClass::TextoSuframa(const TNFe& nfe) const {
    if (nfe.dest.ISUF.empty() || !ExibeDadosInscricaoSuframa)
        return {};
    return "INSCRIÇÃO SUFRAMA: " + nfe.dest.ISUF + ";";
}

std::string TVIRiNFeDANFEClass::TextoPagamentos(const TNFe& nfe) const {
    // Returning early on an empty list also matters for the end of the method, which closes a
    // parenthesis that only the first payment opens.
    if (ExibeCampoDePagamento != eipAdicionais || nfe.pag.Count() == 0)
        return {};
    std::string texto;
    for (int i = 0; i < nfe.pag.Count(); ++i)
        AgruparTexto(texto, "Pagamento(s): (",
                     FormaPagamentoToDescricao(nfe.pag[i].tPag, nfe.pag[i].xPag) + " R$" +
                         FormatFloatBr(nfe.pag[i].vPag.ToDouble(), FloatMask(2)));
    // The parenthesis opened by the label is closed once, after the last payment, as in
    // "Pagamento(s): (Dinheiro R$10,00, Cheque R$5,00)".
    return texto + ")" + TextoSeparador();
}

std::string TVIRiNFeDANFEClass::TextoDadosAdicionais(const TNFe& nfe) const {
    // The order of these calls is the order on paper. Each piece is empty when its setting or data
    // is missing.
    const std::string texto = TextoProtocolo(nfe) + TextoSuframa(nfe) + TextoPagamentos(nfe) +
                              TextoDocumentosReferenciados(nfe) + TextoInfAdFisco(nfe) + TextoObsFisco(nfe) +
                              TextoProcessosReferenciados(nfe) + TextoObsContribuinte(nfe) + TextoInfCpl(nfe) +
                              TextoContingencia(nfe);
    // Replacing at the end treats the semicolons typed in the document's own texts as line breaks
    // too, not just those added by the methods above.
    return ReplaceAll(texto, ";", "\n");
}

bool TVIRiNFeDANFEClass::ExibirDescontoAcrescimo(double valor) const {
    switch (ImprimeDescAcrescItem) {
        case idaiSempre:
            return true;
        case idaiNunca:
            return false;
        case idaiComValor:
            return valor > 0;
    }
    // Reached only with a value outside the enumeration, which then counts as idaiSempre.
    return true;
}

}  // namespace pdv
