// The item sections of the NF-e INI text: the product with its nested
// groups, and the item's taxes.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "fiscal/issuing/nfeinicampos.h"
#include "fiscal/issuing/nfeinisecoes.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

using Det = CamposINI<TDetCollectionItem>;
// The rows reach into prod, into imposto and into the item itself, which is why the table is over
// the list entry and not over TProd. The rows marked NaoLido are set by LerItem. The two EAN rows
// leave the model's value untouched when their keys hold nothing, while the other rows read
// overwrite it with their default.
const std::array kProduto{
    Det::Inteiro("nItem", PDV_INI_REF(prod.nItem)).NaoLido(),  // the section's number
    Det::Texto("infAdProd", PDV_INI_REF(infAdProd)),
    Det::Texto("cProd>Codigo", PDV_INI_REF(prod.cProd)),
    Det::Texto("cEAN>EAN", PDV_INI_REF(prod.cEAN)).SoNaoVazio(),
    Det::Texto("cBarra", PDV_INI_REF(prod.cBarra)),
    Det::Texto("xProd>Descricao", PDV_INI_REF(prod.xProd)),
    Det::Texto("NCM", PDV_INI_REF(prod.NCM)),
    Det::Texto("CEST", PDV_INI_REF(prod.CEST)),
    Det::Codigo("indEscala", PDV_INI_COD(prod.indEscala, IndEscala)),
    Det::Texto("CNPJFab", PDV_INI_REF(prod.CNPJFab)),
    Det::Texto("cBenef", PDV_INI_REF(prod.cBenef)),
    Det::Texto("EXTIPI", PDV_INI_REF(prod.EXTIPI)),
    Det::Texto("CFOP", PDV_INI_REF(prod.CFOP)),
    Det::Texto("uCom>Unidade", PDV_INI_REF(prod.uCom)),
    Det::Dinheiro("qCom>Quantidade", PDV_INI_REF(prod.qCom)),
    Det::Numero("vUnCom>ValorUnitario", PDV_INI_REF(prod.vUnCom)),
    Det::Dinheiro("vProd>ValorTotal", PDV_INI_REF(prod.vProd)),
    Det::Texto("cEANTrib", PDV_INI_REF(prod.cEANTrib)).SoNaoVazio(),
    Det::Texto("cBarraTrib", PDV_INI_REF(prod.cBarraTrib)),
    Det::Texto("uTrib", PDV_INI_REF(prod.uTrib)).NaoLido(),  // the next three default to the commercial unit
    Det::Dinheiro("qTrib", PDV_INI_REF(prod.qTrib)).NaoLido(),
    Det::Numero("vUnTrib", PDV_INI_REF(prod.vUnTrib)).NaoLido(),
    Det::Dinheiro("vFrete", PDV_INI_REF(prod.vFrete)),
    Det::Dinheiro("vSeg", PDV_INI_REF(prod.vSeg)),
    Det::Dinheiro("vDesc>ValorDesconto", PDV_INI_REF(prod.vDesc)),
    Det::Dinheiro("vOutro", PDV_INI_REF(prod.vOutro)),
    Det::Codigo("indTot", PDV_INI_COD(prod.indTot, IndicadorTotal), "1").Escrita("IndTot"),
    Det::Texto("xPed", PDV_INI_REF(prod.xPed)),
    Det::Texto("nItemPed", PDV_INI_REF(prod.nItemPed)),
    Det::Texto("nFCI", PDV_INI_REF(prod.nFCI)),
    Det::Texto("nRECOPI", PDV_INI_REF(prod.nRECOPI)),
    Det::Dinheiro("pDevol", PDV_INI_REF(pDevol)),
    Det::Dinheiro("vIPIDevol", PDV_INI_REF(vIPIDevol)),
    Det::Dinheiro("vTotTrib", PDV_INI_REF(imposto.vTotTrib)),
};

using GCred = CamposINI<TCredPresumidoCollectionItem>;
// Percentage and value are doubles here, unlike the fixed-point rows of most groups, so they are
// not limited to four decimals. This list's section number has a single digit, which allows nine
// entries per item.
const std::array kGCred{
    GCred::Texto("cCredPresumido", PDV_INI_REF(cCredPresumido)),
    GCred::Numero("pCredPresumido", PDV_INI_REF(pCredPresumido)),
    GCred::Numero("vCredPresumido", PDV_INI_REF(vCredPresumido)),
};

using Nve = CamposINI<TNVECollectionItem>;
const std::array kNVE{Nve::Texto("NVE", PDV_INI_REF(NVE))};

using Rastro = CamposINI<TRastroCollectionItem>;
const std::array kRastro{
    Rastro::Texto("nLote", PDV_INI_REF(nLote)),   Rastro::Dinheiro("qLote", PDV_INI_REF(qLote)),
    Rastro::DataHora("dFab", PDV_INI_REF(dFab)),  Rastro::DataHora("dVal", PDV_INI_REF(dVal)),
    Rastro::Texto("cAgreg", PDV_INI_REF(cAgreg)),
};

using DI = CamposINI<TDICollectionItem>;
// The conditions on these rows restrict writing alone. When reading, the rows not marked NaoLido
// are applied whatever the transport route or the kind of intermediation, with defaults for absent
// keys.
const std::array kDI{
    DI::Texto("nDi", PDV_INI_REF(nDI)).NaoLido(),  // the leading value, "NumeroDI" first
    DI::Data("dDi>DataRegistroDI", PDV_INI_REF(dDI)),
    DI::Texto("xLocDesemb>LocalDesembaraco", PDV_INI_REF(xLocDesemb)),
    DI::Texto("UFDesemb>UFDesembaraco", PDV_INI_REF(UFDesemb)),
    DI::Data("dDesemb>DataDesembaraco", PDV_INI_REF(dDesemb)),
    DI::Texto("cExportador>CodigoExportador", PDV_INI_REF(cExportador)),
    DI::Codigo("tpViaTransp", PDV_INI_COD(tpViaTransp, TipoViaTransp)).Se([](const TDICollectionItem& d) {
        // A route whose conversion gives empty text has no code to write, so the key is left out
        // instead of being written with an empty value.
        return !TipoViaTranspToStr(d.tpViaTransp).empty();
    }),
    DI::Dinheiro("vAFRMM", PDV_INI_REF(vAFRMM)).Se([](const TDICollectionItem& d) {
        // The test is on the written code and not on the enumerator: vAFRMM goes out when the
        // route's text is "1" and is left out for the other routes, even if the field holds a
        // value.
        return TipoViaTranspToStr(d.tpViaTransp) == "1";
    }),
    DI::Codigo("tpIntermedio", PDV_INI_COD(tpIntermedio, TipoIntermedio)).Se([](const TDICollectionItem& d) {
        return !TipoIntermedioToStr(d.tpIntermedio).empty();
    }),
    DI::Texto("CNPJ", PDV_INI_REF(CNPJCPF)).Se([](const TDICollectionItem& d) {
        // The third party's number, like its state in the next row, is written unless the import
        // is on the company's own account (tiContaPropria).
        return d.tpIntermedio != tiContaPropria;
    }),
    DI::Texto("UFTerceiro", PDV_INI_REF(UFTerceiro)).Se([](const TDICollectionItem& d) {
        return d.tpIntermedio != tiContaPropria;
    }),
};

using Adi = CamposINI<TAdiCollectionItem>;
// nAdicao is strict, so a text such as "1A" fails the whole reading. LerDI stops at an absent,
// empty or "FIM" number beforehand, and it also fills nSeqAdic, which has no default a constant
// table could express.
const std::array kAdicao{
    Adi::Estrito("nAdicao>NumeroAdicao", PDV_INI_REF(nAdicao)),
    Adi::Inteiro("nSeqAdi", PDV_INI_REF(nSeqAdic)).NaoLido(),  // defaults to the section's number
    Adi::Texto("cFabricante>CodigoFabricante", PDV_INI_REF(cFabricante)),
    Adi::Dinheiro("vDescDI>DescontoADI", PDV_INI_REF(vDescDI)),
    Adi::Texto("nDraw", PDV_INI_REF(nDraw)),
};

using Exp = CamposINI<TdetExportCollectionItem>;
const std::array kDetExport{
    Exp::Texto("nDraw", PDV_INI_REF(nDraw)),
    Exp::Texto("nRE", PDV_INI_REF(nRE)).Escrita("nRe"),
    Exp::Texto("chNFe", PDV_INI_REF(chNFe)),
    Exp::Dinheiro("qExport", PDV_INI_REF(qExport)),
};

// The same two fields also have rows in kProduto. LerItem applies this table later, so when the
// impostoDevol section is taken its values replace those of the product section.
const std::array kImpostoDevol{
    Det::Dinheiro("pDevol", PDV_INI_REF(pDevol)),
    Det::Dinheiro("vIPIDevol", PDV_INI_REF(vIPIDevol)),
};

using Veic = CamposINI<TveicProd>;
// Weights, power and similar data are kept as text exactly as given, while the years and type
// numbers are integers that fall back to 0 when they cannot be read. An absent tpOP is converted
// from "0" and an absent condVeic from "1".
const std::array kVeiculo{
    Veic::Codigo("tpOP", PDV_INI_COD(tpOp, TipoOperacao), "0"),
    Veic::Texto("Chassi", PDV_INI_REF(chassi)),
    Veic::Texto("cCor", PDV_INI_REF(cCor)),
    Veic::Texto("xCor", PDV_INI_REF(xCor)),
    Veic::Texto("pot", PDV_INI_REF(pot)),
    Veic::Texto("Cilin>CM3", PDV_INI_REF(cilin)),
    Veic::Texto("pesoL", PDV_INI_REF(pesoL)),
    Veic::Texto("pesoB", PDV_INI_REF(pesoB)),
    Veic::Texto("nSerie", PDV_INI_REF(nSerie)),
    Veic::Texto("tpComb", PDV_INI_REF(tpComb)),
    Veic::Texto("nMotor", PDV_INI_REF(nMotor)),
    Veic::Texto("CMT>CMKG", PDV_INI_REF(CMT)),
    Veic::Texto("dist", PDV_INI_REF(dist)),
    Veic::Inteiro("anoMod", PDV_INI_REF(anoMod)),
    Veic::Inteiro("anoFab", PDV_INI_REF(anoFab)),
    Veic::Texto("tpPint", PDV_INI_REF(tpPint)),
    Veic::Inteiro("tpVeic", PDV_INI_REF(tpVeic)),
    Veic::Inteiro("espVeic", PDV_INI_REF(espVeic)),
    Veic::Texto("VIN", PDV_INI_REF(VIN)),
    Veic::Codigo("condVeic", PDV_INI_COD(condVeic, CondicaoVeiculo), "1"),
    Veic::Texto("cMod", PDV_INI_REF(cMod)),
    Veic::Texto("cCorDENATRAN", PDV_INI_REF(cCorDENATRAN)),
    Veic::Inteiro("lota", PDV_INI_REF(lota)),
    Veic::Inteiro("tpRest", PDV_INI_REF(tpRest)),
};

// Medicines: the first two rows are written from layout 4.00 on, the next
// four before it, the price always.
using Med = CamposINI<TmedCollectionItem>;
// The order of the rows is part of the contract: EscreverItem cuts this table by position, rows 0
// to 1, rows 2 to 5 and from 6 on. A row inserted in the middle shifts those cuts and must be
// matched there. Reading applies all the rows regardless of the layout version.
const std::array kMedicamento{
    Med::Texto("cProdANVISA", PDV_INI_REF(cProdANVISA)),
    Med::Texto("xMotivoIsencao", PDV_INI_REF(xMotivoIsencao)),
    Med::Texto("nLote", PDV_INI_REF(nLote)),
    Med::Dinheiro("qLote", PDV_INI_REF(qLote)),
    Med::Data("dFab", PDV_INI_REF(dFab)),
    Med::Data("dVal", PDV_INI_REF(dVal)),
    Med::Dinheiro("vPMC", PDV_INI_REF(vPMC)),
};

using Arma = CamposINI<TarmaCollectionItem>;
const std::array kArma{
    Arma::Codigo("tpArma", PDV_INI_COD(tpArma, TipoArma), "0"),
    Arma::Texto("nSerie", PDV_INI_REF(nSerie)),
    Arma::Texto("nCano", PDV_INI_REF(nCano)),
    Arma::Texto("descr", PDV_INI_REF(descr)),
};

using Comb = CamposINI<TComb>;
const std::array kCombustivel{
    Comb::Inteiro("cProdANP", PDV_INI_REF(cProdANP)), Comb::Dinheiro("pMixGN", PDV_INI_REF(pMixGN)),
    Comb::Texto("descANP", PDV_INI_REF(descANP)),     Comb::Dinheiro("pGLP", PDV_INI_REF(pGLP)),
    Comb::Dinheiro("pGNn", PDV_INI_REF(pGNn)),        Comb::Dinheiro("pGNi", PDV_INI_REF(pGNi)),
    Comb::Dinheiro("vPart", PDV_INI_REF(vPart)),      Comb::Texto("CODIF", PDV_INI_REF(CODIF)),
    Comb::Dinheiro("qTemp", PDV_INI_REF(qTemp)),      Comb::Texto("UFCons", PDV_INI_REF(UFCons)),
    Comb::Dinheiro("pBio", PDV_INI_REF(pBio)),
};

using Orig = CamposINI<TorigCombCollectionItem>;
const std::array kOrigComb{
    Orig::Codigo("indImport", PDV_INI_COD(indImport, IndImport), "0"),
    Orig::Inteiro("cUFOrig", PDV_INI_REF(cUFOrig)),
    Orig::Dinheiro("pOrig", PDV_INI_REF(pOrig)),
};

// This and the next tables are over TComb and reach into its subgroups, so the same comb object is
// passed for each of them although every subgroup has a section of its own.
const std::array kCIDE{
    Comb::Dinheiro("qBCprod", PDV_INI_REF(CIDE.qBCProd)),
    Comb::Dinheiro("vAliqProd", PDV_INI_REF(CIDE.vAliqProd)),
    Comb::Dinheiro("vCIDE", PDV_INI_REF(CIDE.vCIDE)),
};

const std::array kEncerrante{
    Comb::Inteiro("nBico", PDV_INI_REF(encerrante.nBico)),
    Comb::Inteiro("nBomba", PDV_INI_REF(encerrante.nBomba)),
    Comb::Inteiro("nTanque", PDV_INI_REF(encerrante.nTanque)),
    Comb::Dinheiro("vEncIni", PDV_INI_REF(encerrante.vEncIni)),
    Comb::Dinheiro("vEncFin", PDV_INI_REF(encerrante.vEncFin)),
};

const std::array kICMSComb{
    Comb::Dinheiro("vBCICMS", PDV_INI_REF(ICMSComb.vBCICMS)),
    Comb::Dinheiro("vICMS", PDV_INI_REF(ICMSComb.vICMS)),
    Comb::Dinheiro("vBCICMSST", PDV_INI_REF(ICMSComb.vBCICMSST)),
    Comb::Dinheiro("vICMSST", PDV_INI_REF(ICMSComb.vICMSST)),
};

const std::array kICMSInter{
    Comb::Dinheiro("vBCICMSSTDest", PDV_INI_REF(ICMSInter.vBCICMSSTDest)),
    Comb::Dinheiro("vICMSSTDest", PDV_INI_REF(ICMSInter.vICMSSTDest)),
};

// UFCons here belongs to the ICMSCons subgroup. kCombustivel has a key of the same name for the
// fuel group's own field; the separate sections keep the two apart.
const std::array kICMSCons{
    Comb::Dinheiro("vBCICMSSTCons", PDV_INI_REF(ICMSCons.vBCICMSSTCons)),
    Comb::Dinheiro("vICMSSTCons", PDV_INI_REF(ICMSCons.vICMSSTCons)),
    Comb::Texto("UFCons", PDV_INI_REF(ICMSCons.UFCons)),
};

using Obs = CamposINI<TobsItem>;
const std::array kObsItem{
    Obs::Texto("xCampo", PDV_INI_REF(xCampo)),
    Obs::Texto("xTexto", PDV_INI_REF(xTexto)),
};

// ---- taxes -----------------------------------------------------------------------

using Icms = CamposINI<TICMS>;
// One table serves both tax regimes, and writing puts out all of its rows whatever the code is.
// When a section gives just the CSOSN, the CST is still set, from its default "00". Code rows drop
// the conversion's ok flag, so an unknown code does not stop the rest of the section from being
// read.
const std::array kICMS{
    Icms::Codigo("orig>Origem", PDV_INI_COD(orig, OrigemMercadoria), "0"),
    Icms::Codigo("CST", PDV_INI_COD(CST, CSTIcms), "00"),
    Icms::Codigo("CSOSN", PDV_INI_COD(CSOSN, CSOSNIcms)),
    Icms::Codigo("modBC>Modalidade", PDV_INI_COD(modBC, DeterminacaoBaseIcms), "0"),
    Icms::Dinheiro("pRedBC>PercentualReducao", PDV_INI_REF(pRedBC)),
    Icms::Texto("cBenefRBC", PDV_INI_REF(cBenefRBC)),
    Icms::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)),
    Icms::Dinheiro("pICMS>Aliquota", PDV_INI_REF(pICMS)),
    Icms::Dinheiro("vICMS>Valor", PDV_INI_REF(vICMS)),
    Icms::Dinheiro("vBCFCP>ValorBaseFCP", PDV_INI_REF(vBCFCP)),
    Icms::Dinheiro("pFCP>PercentualFCP", PDV_INI_REF(pFCP)),
    Icms::Dinheiro("vFCP>ValorFCP", PDV_INI_REF(vFCP)),
    Icms::Codigo("modBCST>ModalidadeST", PDV_INI_COD(modBCST, DeterminacaoBaseIcmsST), "0"),
    Icms::Dinheiro("pMVAST>PercentualMargemST", PDV_INI_REF(pMVAST)),
    Icms::Dinheiro("pRedBCST>PercentualReducaoST", PDV_INI_REF(pRedBCST)),
    Icms::Dinheiro("vBCST>ValorBaseST", PDV_INI_REF(vBCST)),
    Icms::Dinheiro("pICMSST>AliquotaST", PDV_INI_REF(pICMSST)),
    Icms::Dinheiro("vICMSST>ValorST", PDV_INI_REF(vICMSST)),
    Icms::Dinheiro("vBCFCPST>ValorBaseFCPST", PDV_INI_REF(vBCFCPST)),
    Icms::Dinheiro("pFCPST>PercentualFCPST", PDV_INI_REF(pFCPST)),
    Icms::Dinheiro("vFCPST>ValorFCPST", PDV_INI_REF(vFCPST)),
    Icms::Texto("UFST", PDV_INI_REF(UFST)),
    Icms::Dinheiro("pBCOp", PDV_INI_REF(pBCOp)),
    Icms::Dinheiro("vBCSTRet", PDV_INI_REF(vBCSTRet)),
    Icms::Dinheiro("pST", PDV_INI_REF(pST)),
    Icms::Dinheiro("vICMSSTRet", PDV_INI_REF(vICMSSTRet)),
    Icms::Dinheiro("vBCFCPSTRet>ValorBaseFCPSTRes", PDV_INI_REF(vBCFCPSTRet)),
    Icms::Dinheiro("pFCPSTRet>PercentualFCPSTRet", PDV_INI_REF(pFCPSTRet)),
    Icms::Dinheiro("vFCPSTRet>ValorFCPSTRet", PDV_INI_REF(vFCPSTRet)),
    Icms::Codigo("motDesICMS", PDV_INI_COD(motDesICMS, MotivoDesoneracaoICMS), "0"),
    Icms::Dinheiro("pCredSN", PDV_INI_REF(pCredSN)),
    Icms::Dinheiro("vCredICMSSN", PDV_INI_REF(vCredICMSSN)),
    Icms::Dinheiro("vBCSTDest", PDV_INI_REF(vBCSTDest)),
    Icms::Dinheiro("vICMSSTDest", PDV_INI_REF(vICMSSTDest)),
    Icms::Dinheiro("vICMSDeson", PDV_INI_REF(vICMSDeson)),
    Icms::Dinheiro("vICMSOp", PDV_INI_REF(vICMSOp)),
    Icms::Dinheiro("pDif", PDV_INI_REF(pDif)),
    Icms::Dinheiro("vICMSDif", PDV_INI_REF(vICMSDif)),
    Icms::Dinheiro("pRedBCEfet", PDV_INI_REF(pRedBCEfet)),
    Icms::Dinheiro("vBCEfet", PDV_INI_REF(vBCEfet)),
    Icms::Dinheiro("pICMSEfet", PDV_INI_REF(pICMSEfet)),
    Icms::Dinheiro("vICMSEfet", PDV_INI_REF(vICMSEfet)),
    Icms::Dinheiro("vICMSSubstituto", PDV_INI_REF(vICMSSubstituto)),
    Icms::Dinheiro("vICMSSTDeson", PDV_INI_REF(vICMSSTDeson)),
    Icms::Codigo("motDesICMSST", PDV_INI_COD(motDesICMSST, MotivoDesoneracaoICMS), "0"),
    Icms::Dinheiro("pFCPDif", PDV_INI_REF(pFCPDif)),
    Icms::Dinheiro("vFCPDif", PDV_INI_REF(vFCPDif)),
    Icms::Dinheiro("vFCPEfet", PDV_INI_REF(vFCPEfet)),
    Icms::Dinheiro("adRemICMS", PDV_INI_REF(adRemICMS)),
    Icms::Dinheiro("vICMSMono", PDV_INI_REF(vICMSMono)),
    Icms::Dinheiro("adRemICMSReten", PDV_INI_REF(adRemICMSReten)),
    Icms::Dinheiro("vICMSMonoReten", PDV_INI_REF(vICMSMonoReten)),
    Icms::Dinheiro("vICMSMonoDif", PDV_INI_REF(vICMSMonoDif)),
    Icms::Dinheiro("adRemICMSRet", PDV_INI_REF(adRemICMSRet)),
    Icms::Dinheiro("vICMSMonoRet", PDV_INI_REF(vICMSMonoRet)),
    Icms::Dinheiro("qBCMono", PDV_INI_REF(qBCMono)),
    Icms::Dinheiro("qBCMonoReten", PDV_INI_REF(qBCMonoReten)),
    Icms::Dinheiro("pRedAdRem", PDV_INI_REF(pRedAdRem)),
    Icms::Codigo("motRedAdRem", PDV_INI_COD(motRedAdRem, MotRedAdRem), "0"),
    Icms::Dinheiro("qBCMonoRet", PDV_INI_REF(qBCMonoRet)),
    Icms::Dinheiro("vICMSMonoOp", PDV_INI_REF(vICMSMonoOp)),
    Icms::Codigo("indDeduzDeson", PDV_INI_COD(indDeduzDeson, IndicadorEx)),
};

using UFDest = CamposINI<TICMSUFDest>;
const std::array kICMSUFDest{
    UFDest::Dinheiro("vBCUFDest", PDV_INI_REF(vBCUFDest)),
    UFDest::Dinheiro("vBCFCPUFDest", PDV_INI_REF(vBCFCPUFDest)),
    UFDest::Dinheiro("pICMSUFDest", PDV_INI_REF(pICMSUFDest)),
    UFDest::Dinheiro("pICMSInter", PDV_INI_REF(pICMSInter)),
    UFDest::Dinheiro("pICMSInterPart", PDV_INI_REF(pICMSInterPart)),
    UFDest::Dinheiro("vICMSUFDest", PDV_INI_REF(vICMSUFDest)),
    UFDest::Dinheiro("vICMSUFRemet", PDV_INI_REF(vICMSUFRemet)),
    UFDest::Dinheiro("pFCPUFDest", PDV_INI_REF(pFCPUFDest)),
    UFDest::Dinheiro("vFCPUFDest", PDV_INI_REF(vFCPUFDest)),
};

using Ipi = CamposINI<TIPI>;
// The CST row is there for writing. LerComCST sets the CST itself and walks this table just when
// the code is known, so the row must stay NaoLido or the code would be converted twice.
const std::array kIPI{
    Ipi::Codigo("CST", PDV_INI_COD(CST, CstIpi)).NaoLido(),  // read first, by hand
    Ipi::Texto("cEnq>CodigoEnquadramento", PDV_INI_REF(cEnq)),
    Ipi::Texto("clEnq>ClasseEnquadramento", PDV_INI_REF(clEnq)),
    Ipi::Texto("CNPJProd>CNPJProdutor", PDV_INI_REF(CNPJProd)),
    Ipi::Texto("cSelo>CodigoSeloIPI", PDV_INI_REF(cSelo)),
    Ipi::Inteiro("qSelo>QuantidadeSelos", PDV_INI_REF(qSelo)),
    Ipi::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)),
    Ipi::Dinheiro("qUnid>Quantidade", PDV_INI_REF(qUnid)),
    Ipi::Dinheiro("vUnid>ValorUnidade", PDV_INI_REF(vUnid)),
    Ipi::Dinheiro("pIPI>Aliquota", PDV_INI_REF(pIPI)),
    Ipi::Dinheiro("vIPI>Valor", PDV_INI_REF(vIPI)),
};

using II = CamposINI<TII>;
const std::array kII{
    II::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)).Escrita("vBc"),
    II::Dinheiro("vDespAdu>ValorDespAduaneiras", PDV_INI_REF(vDespAdu)),
    II::Dinheiro("vII>ValorII", PDV_INI_REF(vII)),
    II::Dinheiro("vIOF>ValorIOF", PDV_INI_REF(vIOF)),
};

// PIS and COFINS write their values by the CST: a rate for 01 and 02, a
// quantity for 03, none for 04 to 09 (not taxed), both for the others (the
// "other operations" group of the layout, which carries either).
template <class C>
bool PorAliquota(const C& c) {
    // CST is compared by its position in the enumeration and not by its code: positions 0 and 1
    // are codes 01 and 02, position 2 is 03, positions 3 to 8 are 04 to 09 and the others follow
    // from 9. Reordering the enumerators would change which values are written.
    return c.CST <= 1 || c.CST >= 9;
}
template <class C>
bool PorQuantidade(const C& c) {
    // Position 2 is code 03. From position 9 on this and PorAliquota are both true, so those codes
    // get the rate keys and the quantity keys together.
    return c.CST == 2 || c.CST >= 9;
}
template <class C>
bool ComValor(const C& c) {
    // This is the union of the two tests above: the amount is written whenever a rate or a
    // quantity is. For positions 3 to 8 all three are false, which leaves a section with just the
    // CST.
    return c.CST <= 2 || c.CST >= 9;
}

using Pis = CamposINI<TPIS>;
// The conditions act on writing alone. When reading, both the rate keys and the quantity keys are
// looked up whatever the CST, and those absent become zero. The same holds for kCOFINS.
const std::array kPIS{
    Pis::Codigo("CST", PDV_INI_COD(CST, CstPis)).NaoLido(),
    Pis::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)).Se(PorAliquota<TPIS>),
    Pis::Dinheiro("pPIS>Aliquota", PDV_INI_REF(pPIS)).Se(PorAliquota<TPIS>),
    Pis::Dinheiro("qBCProd>Quantidade", PDV_INI_REF(qBCProd)).Se(PorQuantidade<TPIS>),
    Pis::Dinheiro("vAliqProd>ValorAliquota", PDV_INI_REF(vAliqProd)).Se(PorQuantidade<TPIS>),
    Pis::Dinheiro("vPIS>Valor", PDV_INI_REF(vPIS)).Se(ComValor<TPIS>),
};

using PisST = CamposINI<TPISST>;
const std::array kPISST{
    PisST::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)).Escrita("vBc"),
    PisST::Dinheiro("pPis>AliquotaPerc", PDV_INI_REF(pPIS)),
    PisST::Dinheiro("qBCProd>Quantidade", PDV_INI_REF(qBCProd)),
    PisST::Dinheiro("vAliqProd>AliquotaValor", PDV_INI_REF(vAliqProd)),
    PisST::Dinheiro("vPIS>ValorPISST", PDV_INI_REF(vPIS)),
    PisST::Codigo("indSomaPISST", PDV_INI_COD(indSomaPISST, IndSomaPISST)),
};

using Cofins = CamposINI<TCOFINS>;
const std::array kCOFINS{
    Cofins::Codigo("CST", PDV_INI_COD(CST, CstCofins)).NaoLido(),
    Cofins::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)).Se(PorAliquota<TCOFINS>),
    Cofins::Dinheiro("pCOFINS>Aliquota", PDV_INI_REF(pCOFINS)).Se(PorAliquota<TCOFINS>),
    Cofins::Dinheiro("qBCProd>Quantidade", PDV_INI_REF(qBCProd)).Se(PorQuantidade<TCOFINS>),
    Cofins::Dinheiro("vAliqProd>ValorAliquota", PDV_INI_REF(vAliqProd)).Se(PorQuantidade<TCOFINS>),
    Cofins::Dinheiro("vCOFINS>Valor", PDV_INI_REF(vCOFINS)).Se(ComValor<TCOFINS>),
};

using CofinsST = CamposINI<TCOFINSST>;
const std::array kCOFINSST{
    CofinsST::Dinheiro("vBC>ValorBase", PDV_INI_REF(vBC)),
    CofinsST::Dinheiro("pCOFINS>AliquotaPerc", PDV_INI_REF(pCOFINS)),
    CofinsST::Dinheiro("qBCProd>Quantidade", PDV_INI_REF(qBCProd)),
    CofinsST::Dinheiro("vAliqProd>AliquotaValor", PDV_INI_REF(vAliqProd)),
    CofinsST::Dinheiro("vCOFINS>ValorCOFINSST", PDV_INI_REF(vCOFINS)),
    CofinsST::Codigo("indSomaCOFINSST", PDV_INI_COD(indSomaCOFINSST, IndSomaCOFINSST)),
};

using Issqn = CamposINI<TISSQN>;
// cMunFG is strict, so once LerTributos takes the section an absent or non-numeric municipality
// raises and ends the reading. cPais takes 1058 when it is absent or not an integer. vBC is
// assigned by LerTributos, which has already parsed it for its test.
const std::array kISSQN{
    Issqn::Dinheiro("vBC", PDV_INI_REF(vBC)).NaoLido(),  // the base of the section test
    Issqn::Dinheiro("vAliq>Aliquota", PDV_INI_REF(vAliq)),
    Issqn::Dinheiro("vISSQN>ValorISSQN", PDV_INI_REF(vISSQN)),
    Issqn::Estrito("cMunFG>MunicipioFatoGerador", PDV_INI_REF(cMunFG)),
    Issqn::Texto("cListServ>CodigoServico", PDV_INI_REF(cListServ)),
    Issqn::Codigo("cSitTrib", PDV_INI_COD(cSitTrib, ISSQNcSitTrib)),
    Issqn::Dinheiro("vDeducao>ValorDeducao", PDV_INI_REF(vDeducao)),
    Issqn::Dinheiro("vOutro>ValorOutro", PDV_INI_REF(vOutro)),
    Issqn::Dinheiro("vDescIncond>ValorDescontoIncondicional", PDV_INI_REF(vDescIncond)),
    Issqn::Dinheiro("vDescCond>vDescontoCondicional", PDV_INI_REF(vDescCond)),
    Issqn::Dinheiro("vISSRet>ValorISSRetido", PDV_INI_REF(vISSRet)),
    Issqn::Codigo("indISS", PDV_INI_COD(indISS, IndISS)),
    Issqn::Texto("cServico", PDV_INI_REF(cServico)),
    Issqn::Inteiro("cMun", PDV_INI_REF(cMun)),
    Issqn::Inteiro("cPais", PDV_INI_REF(cPais), "1058"),
    Issqn::Texto("nProcesso", PDV_INI_REF(nProcesso)),
    Issqn::Codigo("indIncentivo", PDV_INI_COD(indIncentivo, IndIncentivo)),
};

std::string Secao(std::string_view prefixo, int n) { return SecaoNumerada(prefixo, n, 3); }
// largura is the width of the second number alone; the first keeps three digits. For item 2 and
// entry 5 the digits are 002005 by default, 00205 with width 2 and 0025 with width 1. Reader and
// writer must pass the same width for a list, or they would look for different sections.
std::string Secao(std::string_view prefixo, int n, int j, int largura = 3) {
    return SecaoNumerada(prefixo, n, 3, j, largura);
}

// The first name (with the same numbers) when that section exists, else the second.
std::string SecaoExistente(const TextoININFe& ini, std::string primeira, std::string segunda) {
    // The test is on the section itself, where SecaoOuAlternativa asks whether it holds a key.
    // Both names must be built with the same numbers by the caller, since nothing here relates one
    // to the other.
    return ini.SecaoExiste(primeira) ? primeira : segunda;
}

// Entries of a list whose leading key must be non-empty, j from 1 to the
// largest number of the width.
template <class L, class G, std::size_t K>
void LerListaItem(const TextoININFe& ini, std::string_view prefixo, int n, int largura, std::string_view lider,
                  const std::array<CampoINI<G>, K>& campos, L& lista) {
    // The limit is the largest number that fits the width: 9, 99 or 999. Going beyond it would
    // build a longer name that no longer follows the fixed-width pattern.
    const int maximo = largura == 1 ? 9 : largura == 2 ? 99 : 999;
    for (int j = 1; j <= maximo; ++j) {
        const std::string secao = Secao(prefixo, n, j, largura);
        // An absent and an empty leading key both end the list. Unlike ContinuaLista, this test
        // gives "FIM" no special meaning, so that text would be read as an entry.
        if (ini.Ler(secao, lider, "").empty())
            break;
        LerCampos<G>(ini, secao, campos, lista.NovoItem());
    }
}

// The numbers of the export-detail sections of each item, so that every one
// is read even after a gap.
std::map<int, std::vector<int>> SecoesDetExport(const TextoININFe& ini) {
    // The numbers are gathered from the section names instead of being counted up from 1, because
    // EscreverItem leaves gaps in this list. The map goes from the item number to the entry
    // numbers found for it.
    std::map<int, std::vector<int>> numeros;
    constexpr std::string_view kPrefixo = "detexport";
    for (const std::string& nome : ini.Secoes()) {
        // The exact length leaves room for two numbers of three digits after the prefix. Names
        // with fewer or more characters are passed over, not treated as errors.
        if (nome.size() != kPrefixo.size() + 6 || !StartsText(kPrefixo, nome))
            continue;
        const std::string_view digitos = std::string_view(nome).substr(kPrefixo.size());
        // This must come before std::stoi, which throws when no digit starts the text and would
        // silently accept "12a" as 12.
        if (digitos.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        // The six digits are split in the middle: 002015 gives item 2 and entry 15. At most three
        // digits each, so neither conversion can overflow.
        const int n = std::stoi(std::string(digitos.substr(0, 3)));
        const int j = std::stoi(std::string(digitos.substr(3)));
        // Entries are numbered from 1, so a number 000 is dropped. An item number of 0 would be
        // kept in the map, but LerItensINI starts its lookup at 1.
        if (j > 0)
            numeros[n].push_back(j);
    }
    for (auto& [n, js] : numeros) {
        // Section names come in the order of the text. Sorting makes the list follow the entry
        // numbers, and it is also what lets std::unique remove repeats, since that compares
        // neighbours alone; a repeat would add the same entry twice.
        std::sort(js.begin(), js.end());
        js.erase(std::unique(js.begin(), js.end()), js.end());
    }
    return numeros;
}

void LerDI(const TextoININFe& ini, int n, TProd& prod) {
    for (int j = 1; j <= 999; ++j) {
        const std::string secao = Secao("DI", n, j);
        // The long name comes first here, while the writer uses "nDi". The value is both the test
        // that ends the list and the field itself, which is why its row in kDI is not read and the
        // number is assigned by hand.
        const std::string nDI = ini.Ler(secao, "NumeroDI>nDi", "");
        if (nDI.empty())
            break;
        TDICollectionItem& di = prod.DI.NovoItem();
        di.nDI = nDI;
        LerCampos<TDICollectionItem>(ini, secao, kDI, di);
        for (int k = 1; k <= 999; ++k) {
            // Three numbers identify an addition: item, declaration and addition. SecaoNumerada
            // takes two, so the third is appended; item 1, declaration 2, addition 3 gives
            // LADI001002003. Both spellings need the same three digits, and the writer uses LADI.
            const std::string adicao = SecaoExistente(ini, SecaoNumerada("LADI", n, 3, j, 3) + Format("%03d", k),
                                                      SecaoNumerada("adi", n, 3, j, 3) + Format("%03d", k));
            if (!ContinuaLista(ini.PrimeiroPresente(adicao, "nAdicao>NumeroAdicao")))
                break;
            TAdiCollectionItem& adi = di.adi.NovoItem();
            LerCampos<TAdiCollectionItem>(ini, adicao, kAdicao, adi);
            // Without a readable nSeqAdi the sequence is the section's own number, so the third
            // addition gets 3.
            adi.nSeqAdic = ini.PrimeiroInteiro(adicao, "nSeqAdi").value_or(k);
        }
    }
}

void LerCombustivel(const TextoININFe& ini, int n, TComb& comb) {
    const std::string secao = SecaoExistente(ini, Secao("Combustivel", n), Secao("comb", n));
    // The product code decides for the whole fuel group: without it, none of the subgroup sections
    // below is looked at and the model's fuel data stays as it was.
    if (!ContinuaLista(ini.Valor(secao, "cProdANP")))
        return;
    LerCampos<TComb>(ini, secao, kCombustivel, comb);
    // The origin sections number their entries with two digits, hence 99 where the other loops of
    // this file mostly go to 999. cUFOrig is the leading key although it is the second row of
    // kOrigComb.
    for (int j = 1; j <= 99; ++j) {
        const std::string origem = Secao("origComb", n, j, 2);
        if (!ContinuaLista(ini.Valor(origem, "cUFOrig")))
            break;
        LerCampos<TorigCombCollectionItem>(ini, origem, kOrigComb, comb.origComb.NovoItem());
    }
    // The next three subgroups are read without a test, so an absent section sets their values to
    // zero. The two after them are read just when their base is given, and otherwise keep what the
    // model holds.
    LerCampos<TComb>(ini, Secao("CIDE", n), kCIDE, comb);
    LerCampos<TComb>(ini, Secao("encerrante", n), kEncerrante, comb);
    LerCampos<TComb>(ini, Secao("ICMSComb", n), kICMSComb, comb);
    if (ContinuaLista(ini.Valor(Secao("ICMSInter", n), "vBCICMSSTDest")))
        LerCampos<TComb>(ini, Secao("ICMSInter", n), kICMSInter, comb);
    if (ContinuaLista(ini.Valor(Secao("ICMSCons", n), "vBCICMSSTCons")))
        LerCampos<TComb>(ini, Secao("ICMSCons", n), kICMSCons, comb);
}

// The PIS-ST and COFINS-ST test: "ValorBase" and "Quantidade" joined, or
// "vBC" and "qBCProd" when both of those are absent.
bool SecaoSTTomada(const TextoININFe& ini, const std::string& secao) {
    // The two defaults are halves of the end marker, so "FIM" appears when both keys are absent.
    // With ValorBase=10 and no Quantidade the text is "10IM" and the section is taken. With
    // neither, the same joining is tried on vBC and qBCProd. If both keys are present but empty
    // the text is empty, and the section is refused.
    std::string junto = ini.Ler(secao, "ValorBase", "F") + ini.Ler(secao, "Quantidade", "IM");
    if (junto == "FIM")
        junto = ini.Ler(secao, "vBC", "F") + ini.Ler(secao, "qBCProd", "IM");
    return junto != "FIM" && !junto.empty();
}

// IPI, PIS and COFINS: the CST is read first; an unknown code keeps the
// conversion's fallback and the rest of the section is not read.
template <class G, std::size_t K, class E>
void LerComCST(const TextoININFe& ini, const std::string& secao, const std::array<CampoINI<G>, K>& campos, G& grupo,
               E (*conversao)(bool&, std::string_view)) {
    if (!ContinuaLista(ini.Valor(secao, "CST")))
        return;
    bool ok = false;
    // The code is stored before ok is looked at, so for an unknown CST the group changes to the
    // conversion's fallback while its values stay untouched. An absent, empty or "FIM" CST
    // returned earlier and leaves the group as it was.
    grupo.CST = conversao(ok, ini.Ler(secao, "CST", ""));
    if (ok)
        LerCampos<G>(ini, secao, campos, grupo);
}

void LerTributos(const TextoININFe& ini, int n, TImposto& imposto) {
    const std::string icms = Secao("ICMS", n);
    // Either code opens the section, as an item carries a CST or a CSOSN according to the tax
    // regime. Values alone, without one of the two, are not read.
    if (ContinuaLista(ini.Valor(icms, "CST")) || ContinuaLista(ini.Valor(icms, "CSOSN")))
        LerCampos<TICMS>(ini, icms, kICMS, imposto.ICMS);
    const std::string ufDest = Secao("ICMSUFDest", n);
    if (ContinuaLista(ini.Valor(ufDest, "vBCUFDest")))
        LerCampos<TICMSUFDest>(ini, ufDest, kICMSUFDest, imposto.ICMSUFDest);
    LerComCST(ini, Secao("IPI", n), kIPI, imposto.IPI, StrToCstIpi);
    const std::string ii = Secao("II", n);
    if (ContinuaLista(ini.PrimeiroPresente(ii, "vBC>ValorBase")))
        LerCampos<TII>(ini, ii, kII, imposto.II);
    LerComCST(ini, Secao("PIS", n), kPIS, imposto.PIS, StrToCstPis);
    if (SecaoSTTomada(ini, Secao("PISST", n)))
        LerCampos<TPISST>(ini, Secao("PISST", n), kPISST, imposto.PISST);
    LerComCST(ini, Secao("COFINS", n), kCOFINS, imposto.COFINS, StrToCstCofins);
    if (SecaoSTTomada(ini, Secao("COFINSST", n)))
        LerCampos<TCOFINSST>(ini, Secao("COFINSST", n), kCOFINSST, imposto.COFINSST);
    const std::string issqn = Secao("ISSQN", n);
    // "FIM" stands in for an absent base, so it can be told from a present one. The base must then
    // be above zero: a section with ValorBase=0 is ignored as a whole, even if it has other
    // values, and its strict municipality key is not checked.
    const std::string base = ini.Ler(issqn, "ValorBase>vBC", "FIM");
    const Money vBC = LerDinheiroINI(base).value_or(Money());
    if (base != "FIM" && !base.empty() && vBC > Money()) {
        // The row for vBC in kISSQN is not read, so the base parsed for the test has to be
        // assigned here.
        imposto.ISSQN.vBC = vBC;
        LerCampos<TISSQN>(ini, issqn, kISSQN, imposto.ISSQN);
    }
}

void LerItem(const TextoININFe& ini, const std::string& secao, int n, TDetCollectionItem& item,
             const std::vector<int>& detExport) {
    TProd& prod = item.prod;
    // The number comes from the section name. An nItem key inside the section is written for
    // information and ignored when reading, so items end up numbered 1, 2, 3 in reading order.
    prod.nItem = n;
    LerCampos<TDetCollectionItem>(ini, secao, kProduto, item);
    const auto uTrib = ini.Valor(secao, "uTrib");
    // These three assignments must follow LerCampos, as they copy from the commercial fields it
    // fills. With uCom=CX, qCom=2 and vUnCom=12 and no tax unit keys, the tax unit becomes CX, 2
    // and 12. An uTrib that is present but empty is kept empty; the default is for an absent key.
    prod.uTrib = uTrib ? *uTrib : prod.uCom;
    prod.qTrib = LerDinheiroINI(ini.Ler(secao, "qTrib", "")).value_or(prod.qCom);
    prod.vUnTrib = LerNumeroINI(ini.Ler(secao, "vUnTrib", "")).value_or(prod.vUnCom);

    LerListaItem(ini, "gCred", n, 1, "cCredPresumido", kGCred, prod.gCred);
    LerListaItem(ini, "NVE", n, 3, "NVE", kNVE, prod.NVE);
    LerListaItem(ini, "rastro", n, 3, "nLote", kRastro, prod.rastro);
    LerDI(ini, n, prod);
    for (int j : detExport) {
        const std::string exporta = Secao("detExport", n, j);
        // One of the three keys is enough. A section that has none of them is passed over without
        // ending the loop, because the numbers were collected beforehand and do not have to be
        // contiguous.
        if (ContinuaLista(ini.Valor(exporta, "nRE")) || ContinuaLista(ini.Valor(exporta, "chNFe")) ||
            ContinuaLista(ini.Valor(exporta, "nDraw")))
            LerCampos<TdetExportCollectionItem>(ini, exporta, kDetExport, prod.detExport.NovoItem());
    }
    // This runs after the product section, whose rows already set pDevol and vIPIDevol, possibly
    // to zero. With a pDevol given here, both fields are replaced, and a missing vIPIDevol becomes
    // zero again.
    if (ContinuaLista(ini.Valor(Secao("impostoDevol", n), "pDevol")))
        LerCampos<TDetCollectionItem>(ini, Secao("impostoDevol", n), kImpostoDevol, item);
    const std::string veiculo = SecaoExistente(ini, Secao("Veiculo", n), Secao("veicProd", n));
    if (ContinuaLista(ini.Valor(veiculo, "Chassi")))
        LerCampos<TveicProd>(ini, veiculo, kVeiculo, prod.veicProd);
    for (int j = 1; j <= 999; ++j) {
        const std::string med = SecaoExistente(ini, Secao("Medicamento", n, j), Secao("med", n, j));
        if (!ContinuaLista(ini.Valor(med, "cProdANVISA")))
            break;
        LerCampos<TmedCollectionItem>(ini, med, kMedicamento, prod.med.NovoItem());
    }
    for (int j = 1; j <= 999; ++j) {
        const std::string arma = Secao("Arma", n, j);
        // The serial number leads the list although the type is the table's first row; a weapon
        // section without nSerie ends the list.
        if (!ContinuaLista(ini.Valor(arma, "nSerie")))
            break;
        LerCampos<TarmaCollectionItem>(ini, arma, kArma, prod.arma.NovoItem());
    }
    LerCombustivel(ini, n, prod.comb);
    LerTributos(ini, n, item.imposto);
    LerCampos<TobsItem>(ini, Secao("obsContItem", n), kObsItem, item.obsCont);
    LerCampos<TobsItem>(ini, Secao("obsFiscoItem", n), kObsItem, item.obsFisco);
}

// ---- writing ----------------------------------------------------------------------

template <class L, class G, std::size_t K>
void EscreverListaItem(TextoININFe& ini, std::string_view prefixo, int n, int largura,
                       const std::array<CampoINI<G>, K>& campos, const L& lista,
                       bool (*paraAntes)(const G&) = nullptr) {
    int j = 0;
    for (const G& entrada : lista) {
        // The whole list stops at the first entry the test names; it is not skipped. For the lists
        // that pass a test, the entry has an empty leading key, at which the reader would stop
        // anyway, so later entries could not be read back.
        if (paraAntes && paraAntes(entrada))
            break;
        // The number is checked entry by entry and not by the list's length, as the list may stop
        // early. With width 1 the tenth entry raises, after the first nine have been written to
        // the text in memory.
        ConfereContagemINI(static_cast<std::size_t>(j + 1), largura, prefixo);
        EscreverCampos<G>(ini, Secao(prefixo, n, ++j, largura), campos, entrada);
    }
}

void EscreverTributos(TextoININFe& ini, int n, const TImposto& imposto) {
    // ICMS, ICMSUFDest, PIS and COFINS are written for every item, even with zero values. The
    // other taxes depend on a test of their own: IPI on its framing code cEnq, and the rest on a
    // base above zero.
    EscreverCampos<TICMS>(ini, Secao("ICMS", n), kICMS, imposto.ICMS);
    EscreverCampos<TICMSUFDest>(ini, Secao("ICMSUFDEST", n), kICMSUFDest, imposto.ICMSUFDest);
    if (!imposto.IPI.cEnq.empty())
        EscreverCampos<TIPI>(ini, Secao("IPI", n), kIPI, imposto.IPI);
    if (imposto.II.vBC > Money())
        EscreverCampos<TII>(ini, Secao("II", n), kII, imposto.II);
    EscreverCampos<TPIS>(ini, Secao("PIS", n), kPIS, imposto.PIS);
    if (imposto.PISST.vBC > Money())
        EscreverCampos<TPISST>(ini, Secao("PISST", n), kPISST, imposto.PISST);
    EscreverCampos<TCOFINS>(ini, Secao("COFINS", n), kCOFINS, imposto.COFINS);
    if (imposto.COFINSST.vBC > Money())
        EscreverCampos<TCOFINSST>(ini, Secao("COFINSST", n), kCOFINSST, imposto.COFINSST);
    // The same test as the reader's: a section with a zero base would be ignored when read, so it
    // is not written.
    if (imposto.ISSQN.vBC > Money())
        EscreverCampos<TISSQN>(ini, Secao("ISSQN", n), kISSQN, imposto.ISSQN);
}

// versao matters for the medicine rows alone. Sections are named with n, the item's position,
// which the caller counts from 1.
void EscreverItem(TextoININFe& ini, int n, const TDetCollectionItem& item, double versao) {
    const TProd& prod = item.prod;
    EscreverCampos<TDetCollectionItem>(ini, Secao("Produto", n), kProduto, item);
    // The plus sign turns the lambda into a plain function pointer. The template deduces G from
    // that parameter too, and deduction does not convert a lambda by itself, so the call would not
    // compile without it.
    EscreverListaItem(
        ini, "NVE", n, 3, kNVE, prod.NVE, +[](const TNVECollectionItem& e) { return e.NVE.empty(); });
    EscreverListaItem(
        ini, "Rastro", n, 3, kRastro, prod.rastro, +[](const TRastroCollectionItem& e) { return e.nLote.empty(); });
    int j = 0;
    for (const TDICollectionItem& di : prod.DI) {
        if (di.nDI.empty())
            break;
        // j is advanced inside this check, and the section name and the names of the additions
        // below depend on the new value, so the call cannot be moved after them or dropped.
        ConfereContagemINI(static_cast<std::size_t>(++j), 3, "DI");
        const std::string secao = Secao("DI", n, j);
        EscreverCampos<TDICollectionItem>(ini, secao, kDI, di);
        ConfereContagemINI(static_cast<std::size_t>(di.adi.Count()), 3, "adi");
        int k = 0;
        for (const TAdiCollectionItem& adi : di.adi)
            EscreverCampos<TAdiCollectionItem>(ini, SecaoNumerada("LADI", n, 3, j, 3) + Format("%03d", ++k), kAdicao,
                                               adi);
    }
    // The full count is checked, including entries that will not be written, because each entry
    // keeps its position as its number.
    ConfereContagemINI(static_cast<std::size_t>(prod.detExport.Count()), 3, "detExport");
    j = 0;
    for (const TdetExportCollectionItem& e : prod.detExport) {
        // j advances for skipped entries as well. If the second of three has no nDraw, the text
        // holds sections 001 and 003. SecoesDetExport looks the numbers up by name, so the third
        // is still found after the gap.
        ++j;
        if (!e.nDraw.empty())
            EscreverCampos<TdetExportCollectionItem>(ini, Secao("detExport", n, j), kDetExport, e);
    }
    if (item.pDevol > Money())
        EscreverCampos<TDetCollectionItem>(ini, Secao("impostoDevol", n), kImpostoDevol, item);
    if (!prod.veicProd.chassi.empty())
        EscreverCampos<TveicProd>(ini, Secao("Veiculo", n), kVeiculo, prod.veicProd);
    const std::span<const CampoINI<TmedCollectionItem>> med(kMedicamento);
    ConfereContagemINI(static_cast<std::size_t>(prod.med.Count()), 3, "med");
    j = 0;
    for (const TmedCollectionItem& m : prod.med) {
        const std::string secao = Secao("Medicamento", n, ++j);
        // From 4.00 on, rows 0 and 1 are written (the ANVISA code and the exemption reason);
        // before it, rows 2 to 5 (lot, quantity and the two dates). The second call adds the price
        // from row 6 to the same section. The offsets depend on the order of kMedicamento.
        EscreverCampos<TmedCollectionItem>(ini, secao, versao >= 4.0 ? med.subspan(0, 2) : med.subspan(2, 4), m);
        EscreverCampos<TmedCollectionItem>(ini, secao, med.subspan(6), m);
    }
    EscreverListaItem(ini, "Arma", n, 3, kArma, prod.arma);
    // A product code above zero opens the whole fuel group, including the origins and the
    // subgroups. CIDE, encerrante and ICMSComb are then written even with zeros, while ICMSInter
    // and ICMSCons need a base above zero.
    if (prod.comb.cProdANP > 0) {
        const TComb& comb = prod.comb;
        EscreverCampos<TComb>(ini, Secao("Combustivel", n), kCombustivel, comb);
        EscreverListaItem(ini, "origComb", n, 2, kOrigComb, comb.origComb);
        EscreverCampos<TComb>(ini, Secao("CIDE", n), kCIDE, comb);
        EscreverCampos<TComb>(ini, Secao("encerrante", n), kEncerrante, comb);
        EscreverCampos<TComb>(ini, Secao("ICMSComb", n), kICMSComb, comb);
        if (comb.ICMSInter.vBCICMSSTDest > Money())
            EscreverCampos<TComb>(ini, Secao("ICMSInter", n), kICMSInter, comb);
        if (comb.ICMSCons.vBCICMSSTCons > Money())
            EscreverCampos<TComb>(ini, Secao("ICMSCons", n), kICMSCons, comb);
    }
    // With one digit for the entry, a tenth presumed credit raises an error from the count check
    // instead of being left out.
    EscreverListaItem(ini, "gCred", n, 1, kGCred, prod.gCred);
    EscreverTributos(ini, n, item.imposto);
    // The observation is written for its text; one with a field name alone is left out. Reading
    // has no such test and sets both parts from the section, empty when it is absent.
    if (!item.obsCont.xTexto.empty())
        EscreverCampos<TobsItem>(ini, Secao("obsContItem", n), kObsItem, item.obsCont);
    if (!item.obsFisco.xTexto.empty())
        EscreverCampos<TobsItem>(ini, Secao("obsFiscoItem", n), kObsItem, item.obsFisco);
}

}  // namespace

void LerItensINI(const TextoININFe& ini, TNFe& nfe) {
    // The section names are scanned once for the whole document, not once per item, and the result
    // is shared by all the calls to LerItem.
    const std::map<int, std::vector<int>> detExport = SecoesDetExport(ini);
    // An item without export details needs a vector to refer to. The static empty one gives both
    // branches of the conditional below the same const type, so the found vector is passed by
    // reference and not copied.
    static const std::vector<int> kNenhum;
    for (int n = 1; n <= 999; ++n) {
        const std::string secao = SecaoExistente(ini, Secao("Produto", n), Secao("det", n));
        // "FIM" is the default, so an absent code and a literal FIM end the items alike. An empty
        // code does not: the item is still read. Items must be numbered without gaps, as a missing
        // number 3 would hide number 4 and those after it.
        if (ini.Ler(secao, "Codigo>cProd", "FIM") == "FIM")
            break;
        const auto exporta = detExport.find(n);
        LerItem(ini, secao, n, nfe.det.NovoItem(), exporta == detExport.end() ? kNenhum : exporta->second);
    }
}

void EscreverItensINI(TextoININFe& ini, const TNFe& nfe) {
    // A document of more than 999 items raises before the first item is written. The sections are
    // numbered by position in the list, whatever prod.nItem holds.
    ConfereContagemINI(static_cast<std::size_t>(nfe.det.Count()), 3, "det");
    int n = 0;
    for (const TDetCollectionItem& item : nfe.det)
        EscreverItem(ini, ++n, item, nfe.infNFe.Versao);
}

}  // namespace pdv
