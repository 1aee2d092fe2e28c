// The closing sections of the NF-e INI text: totals, transport, billing,
// payments, additional information, export, purchase, sugar cane, the
// technical responsible and the authorisation protocol.
#include <array>

#include "fiscal/issuing/nfeinicampos.h"
#include "fiscal/issuing/nfeinisecoes.h"

namespace pdv {

namespace {

using Tot = CamposINI<TICMSTot>;
// A row's first key is both the one tried first and the one written; the name after ">" is an
// alternative for reading. A section holding just BaseICMS=100 therefore fills vBC and is exported
// as vBC=100. Since presence decides and not content, an empty vBC hides a filled BaseICMS. A key
// missing under both names reads as "0", so the field is overwritten with zero instead of keeping
// what the model held.
const std::array kTotal{
    Tot::Dinheiro("vBC>BaseICMS", PDV_INI_REF(vBC)),
    Tot::Dinheiro("vICMS>ValorICMS", PDV_INI_REF(vICMS)),
    Tot::Dinheiro("vICMSDeson", PDV_INI_REF(vICMSDeson)),
    Tot::Dinheiro("vFCP>ValorFCP", PDV_INI_REF(vFCP)),
    Tot::Dinheiro("vICMSUFDest", PDV_INI_REF(vICMSUFDest)),
    Tot::Dinheiro("vICMSUFRemet", PDV_INI_REF(vICMSUFRemet)),
    Tot::Dinheiro("vFCPUFDest", PDV_INI_REF(vFCPUFDest)),
    Tot::Dinheiro("vBCST>BaseICMSSubstituicao", PDV_INI_REF(vBCST)),
    Tot::Dinheiro("vST>ValorICMSSubstituicao", PDV_INI_REF(vST)),
    Tot::Dinheiro("vFCPST>ValorFCPST", PDV_INI_REF(vFCPST)),
    Tot::Dinheiro("vFCPSTRet>ValorFCPSTRet", PDV_INI_REF(vFCPSTRet)),
    Tot::Dinheiro("qBCMono", PDV_INI_REF(qBCMono)),
    Tot::Dinheiro("vICMSMono", PDV_INI_REF(vICMSMono)),
    Tot::Dinheiro("qBCMonoReten", PDV_INI_REF(qBCMonoReten)),
    Tot::Dinheiro("vICMSMonoReten", PDV_INI_REF(vICMSMonoReten)),
    Tot::Dinheiro("qBCMonoRet", PDV_INI_REF(qBCMonoRet)),
    Tot::Dinheiro("vICMSMonoRet", PDV_INI_REF(vICMSMonoRet)),
    Tot::Dinheiro("vProd>ValorProduto", PDV_INI_REF(vProd)),
    Tot::Dinheiro("vFrete>ValorFrete", PDV_INI_REF(vFrete)),
    Tot::Dinheiro("vSeg>ValorSeguro", PDV_INI_REF(vSeg)),
    Tot::Dinheiro("vDesc>ValorDesconto", PDV_INI_REF(vDesc)),
    Tot::Dinheiro("vII>ValorII", PDV_INI_REF(vII)),
    Tot::Dinheiro("vIPI>ValorIPI", PDV_INI_REF(vIPI)),
    Tot::Dinheiro("vIPIDevol>ValorIPIDevol", PDV_INI_REF(vIPIDevol)),
    Tot::Dinheiro("vPIS>ValorPIS", PDV_INI_REF(vPIS)),
    Tot::Dinheiro("vCOFINS>ValorCOFINS", PDV_INI_REF(vCOFINS)),
    Tot::Dinheiro("vOutro>ValorOutrasDespesas", PDV_INI_REF(vOutro)),
    Tot::Dinheiro("vNF>ValorNota", PDV_INI_REF(vNF)),
    Tot::Dinheiro("vTotTrib", PDV_INI_REF(vTotTrib)),
};

using Iss = CamposINI<TISSQNtot>;
// dCompet is a date-time row without an offset accessor: midnight is written as the date alone and
// no UTC offset is kept. A cRegTrib that is absent is converted from "0", and the conversion's ok
// flag is dropped, so an unknown code leaves whatever StrToRegTribISSQN returns instead of failing
// the reading.
const std::array kISSQNtot{
    Iss::Dinheiro("vServ>ValorServicos", PDV_INI_REF(vServ)),
    Iss::Dinheiro("vBC>ValorBaseISS", PDV_INI_REF(vBC)),
    Iss::Dinheiro("vISS>ValorISSQN", PDV_INI_REF(vISS)),
    Iss::Dinheiro("vPIS>ValorPISISS", PDV_INI_REF(vPIS)),
    Iss::Dinheiro("vCOFINS>ValorCONFINSISS", PDV_INI_REF(vCOFINS)),
    Iss::DataHora("dCompet", PDV_INI_REF(dCompet)),
    Iss::Dinheiro("vDeducao", PDV_INI_REF(vDeducao)),
    Iss::Dinheiro("vOutro", PDV_INI_REF(vOutro)),
    Iss::Dinheiro("vDescIncond", PDV_INI_REF(vDescIncond)),
    Iss::Dinheiro("vDescCond", PDV_INI_REF(vDescCond)),
    Iss::Dinheiro("vISSRet", PDV_INI_REF(vISSRet)),
    Iss::Codigo("cRegTrib", PDV_INI_COD(cRegTrib, RegTribISSQN), "0"),
};

using Ret = CamposINI<TretTrib>;
const std::array kRetTrib{
    Ret::Dinheiro("vRetPIS", PDV_INI_REF(vRetPIS)),   Ret::Dinheiro("vRetCOFINS", PDV_INI_REF(vRetCOFINS)),
    Ret::Dinheiro("vRetCSLL", PDV_INI_REF(vRetCSLL)), Ret::Dinheiro("vBCIRRF", PDV_INI_REF(vBCIRRF)),
    Ret::Dinheiro("vIRRF", PDV_INI_REF(vIRRF)),       Ret::Dinheiro("vBCRetPrev", PDV_INI_REF(vBCRetPrev)),
    Ret::Dinheiro("vRetPrev", PDV_INI_REF(vRetPrev)),
};

using Transp = CamposINI<TTransp>;
// One flat section fills four places of TTransp: the carrier (transporta), the withheld tax
// (retTransp), the vehicle (veicTransp) and the group's own fields. Keys must stay distinct across
// them, which is why the vehicle's state is UFPlaca while UF is the carrier's. The trailers,
// volumes and seals are lists and have sections of their own.
const std::array kTransportador{
    Transp::Codigo("modFrete>FretePorConta", PDV_INI_COD(modFrete, ModalidadeFrete), "0"),
    Transp::Texto("CNPJCPF", PDV_INI_REF(transporta.CNPJCPF)),
    Transp::Texto("xNome>NomeRazao", PDV_INI_REF(transporta.xNome)),
    Transp::Texto("IE", PDV_INI_REF(transporta.IE)),
    Transp::Texto("xEnder>Endereco", PDV_INI_REF(transporta.xEnder)),
    Transp::Texto("xMun>Cidade", PDV_INI_REF(transporta.xMun)),
    Transp::Texto("UF", PDV_INI_REF(transporta.UF)),
    Transp::Dinheiro("vServ>ValorServico", PDV_INI_REF(retTransp.vServ)),
    Transp::Dinheiro("vBCRet>ValorBase", PDV_INI_REF(retTransp.vBCRet)),
    Transp::Dinheiro("pICMSRet>Aliquota", PDV_INI_REF(retTransp.pICMSRet)),
    Transp::Dinheiro("vICMSRet>Valor", PDV_INI_REF(retTransp.vICMSRet)),
    Transp::Texto("CFOP", PDV_INI_REF(retTransp.CFOP)),
    Transp::Inteiro("cMunFG>CidadeCod", PDV_INI_REF(retTransp.cMunFG)),
    Transp::Texto("Placa", PDV_INI_REF(veicTransp.placa)),
    Transp::Texto("UFPlaca", PDV_INI_REF(veicTransp.UF)),
    Transp::Texto("RNTC", PDV_INI_REF(veicTransp.RNTC)),
    Transp::Texto("vagao", PDV_INI_REF(vagao)),
    Transp::Texto("balsa", PDV_INI_REF(balsa)),
};

using Reboque = CamposINI<TVeiculoNFe>;
const std::array kReboque{
    Reboque::Texto("placa", PDV_INI_REF(placa)),
    Reboque::Texto("UF", PDV_INI_REF(UF)),
    Reboque::Texto("RNTC", PDV_INI_REF(RNTC)),
};

using Vol = CamposINI<TVolCollectionItem>;
// These rows do double duty. LerVolumes also walks them to decide whether a volume exists, so a
// row added here becomes one more key that can keep the volume list going. The brand is looked up
// as "Marca" and written as "marca".
const std::array kVolume{
    Vol::Inteiro("qVol>Quantidade", PDV_INI_REF(qVol)),       Vol::Texto("esp>Especie", PDV_INI_REF(esp)),
    Vol::Texto("Marca", PDV_INI_REF(marca)).Escrita("marca"), Vol::Texto("nVol>Numeracao", PDV_INI_REF(nVol)),
    Vol::Dinheiro("pesoL>PesoLiquido", PDV_INI_REF(pesoL)),   Vol::Dinheiro("pesoB>PesoBruto", PDV_INI_REF(pesoB)),
};

using Lacre = CamposINI<TLacresCollectionItem>;
const std::array kLacre{Lacre::Texto("nLacre", PDV_INI_REF(nLacre))};

using Fat = CamposINI<TFat>;
const std::array kFatura{
    Fat::Texto("nFat>Numero", PDV_INI_REF(nFat)),
    Fat::Dinheiro("vOrig>ValorOriginal", PDV_INI_REF(vOrig)),
    Fat::Dinheiro("vDesc>ValorDesconto", PDV_INI_REF(vDesc)),
    Fat::Dinheiro("vLiq>ValorLiquido", PDV_INI_REF(vLiq)),
};

using Dup = CamposINI<TDupCollectionItem>;
// The due date is a date row, so a time of day in dVenc is not written. Text that is no date
// raises and stops the whole reading, whereas a bad vDup just becomes zero.
const std::array kDuplicata{
    Dup::Texto("nDup>Numero", PDV_INI_REF(nDup)),
    Dup::Data("dVenc>DataVencimento", PDV_INI_REF(dVenc)),
    Dup::Dinheiro("vDup>Valor", PDV_INI_REF(vDup)),
};

using Pag = CamposINI<TpagCollectionItem>;
// vTroco has no row because the change belongs to the payment collection and not to one payment;
// LerPagamentos and EscreverFechamentoINI handle it by hand. The code rows have no default, so an
// absent indPag, tpIntegra or tBand passes empty text to its conversion, and the result of that is
// stored.
const std::array kPagamento{
    Pag::Codigo("tPag", PDV_INI_COD(tPag, FormaPagamento)),
    Pag::Texto("xPag", PDV_INI_REF(xPag)),
    Pag::Dinheiro("vPag", PDV_INI_REF(vPag)),
    Pag::Data("dPag", PDV_INI_REF(dPag)),
    Pag::Texto("CNPJPag", PDV_INI_REF(CNPJPag)),
    Pag::Texto("UFPag", PDV_INI_REF(UFPag)),
    Pag::Codigo("indPag", PDV_INI_COD(indPag, IndicadorPagamento)),
    Pag::Codigo("tpIntegra", PDV_INI_COD(tpIntegra, TpIntegra)),
    Pag::Texto("CNPJ", PDV_INI_REF(CNPJ)),
    Pag::Codigo("tBand", PDV_INI_COD(tBand, BandeiraCartao)),
    Pag::Texto("cAut", PDV_INI_REF(cAut)),
    Pag::Texto("CNPJReceb", PDV_INI_REF(CNPJReceb)),
    Pag::Texto("idTermPag", PDV_INI_REF(idTermPag)),
};

using Intermed = CamposINI<TinfIntermed>;
const std::array kInfIntermed{
    Intermed::Texto("CNPJ", PDV_INI_REF(CNPJ)),
    Intermed::Texto("idCadIntTran", PDV_INI_REF(idCadIntTran)),
};

using Adic = CamposINI<TInfAdic>;
const std::array kDadosAdicionais{
    Adic::Texto("infAdFisco>Fisco", PDV_INI_REF(infAdFisco)),
    Adic::Texto("infCpl>Complemento", PDV_INI_REF(infCpl)),
};

using Obs = CamposINI<TObservacaoNFe>;
const std::array kObservacao{
    Obs::Texto("xCampo>Campo", PDV_INI_REF(xCampo)),
    Obs::Texto("xTexto>Texto", PDV_INI_REF(xTexto)),
};

using Proc = CamposINI<TprocRefCollectionItem>;
const std::array kProcRef{
    Proc::Texto("nProc", PDV_INI_REF(nProc)),
    Proc::Codigo("indProc", PDV_INI_COD(indProc, IndicadorProcesso), "0"),
    Proc::Codigo("tpAto", PDV_INI_COD(tpAto, TpAto)),
};

using Exporta = CamposINI<TExporta>;
const std::array kExporta{
    // Written only when it holds something: present and empty, it would keep
    // the reader from taking the section of a document that has only the
    // country-exit state of the later layouts.
    Exporta::Texto("UFembarq", PDV_INI_REF(UFEmbarq)).Se([](const TExporta& e) { return !e.UFEmbarq.empty(); }),
    Exporta::Texto("xLocEmbarq", PDV_INI_REF(xLocEmbarq)),
    Exporta::Texto("UFSaidaPais", PDV_INI_REF(UFSaidaPais)),
    Exporta::Texto("xLocExporta", PDV_INI_REF(xLocExporta)),
    Exporta::Texto("xLocDespacho", PDV_INI_REF(xLocDespacho)),
};

using Compra = CamposINI<TCompra>;
const std::array kCompra{
    Compra::Texto("xNEmp", PDV_INI_REF(xNEmp)),
    Compra::Texto("xPed", PDV_INI_REF(xPed)),
    Compra::Texto("xCont", PDV_INI_REF(xCont)),
};

using Cana = CamposINI<TCana>;
const std::array kCana{
    Cana::Texto("safra", PDV_INI_REF(safra)),        Cana::Texto("ref", PDV_INI_REF(ref)),
    Cana::Numero("qTotMes", PDV_INI_REF(qTotMes)),   Cana::Numero("qTotAnt", PDV_INI_REF(qTotAnt)),
    Cana::Numero("qTotGer", PDV_INI_REF(qTotGer)),   Cana::Dinheiro("vFor", PDV_INI_REF(vFor)),
    Cana::Dinheiro("vTotDed", PDV_INI_REF(vTotDed)), Cana::Dinheiro("vLiqFor", PDV_INI_REF(vLiqFor)),
};

using ForDia = CamposINI<TForDiaCollectionItem>;
// The day is strict: a value such as "5a" raises instead of turning into zero. LerCana ends the
// list at an absent, empty or "FIM" day before this row is reached, so the strict conversion does
// not meet those cases.
const std::array kForDia{
    ForDia::Estrito("dia", PDV_INI_REF(dia)),
    ForDia::Dinheiro("qtde", PDV_INI_REF(qtde)),
};

using Deduc = CamposINI<TDeducCollectionItem>;
const std::array kDeduc{
    Deduc::Texto("xDed", PDV_INI_REF(xDed)),
    Deduc::Dinheiro("vDed", PDV_INI_REF(vDed)),
};

using RespTec = CamposINI<TinfRespTec>;
const std::array kInfRespTec{
    RespTec::Texto("CNPJ", PDV_INI_REF(CNPJ)),
    RespTec::Texto("xContato", PDV_INI_REF(xContato)),
    RespTec::Texto("email", PDV_INI_REF(email)),
    RespTec::Texto("fone", PDV_INI_REF(fone)),
};

using ProcNFe = CamposINI<TProcNFe>;
const std::array kProcNFe{
    ProcNFe::Codigo("tpAmb", PDV_INI_COD(tpAmb, TipoAmbiente)),
    ProcNFe::Texto("verAplic", PDV_INI_REF(verAplic)),
    ProcNFe::Texto("chNFe", PDV_INI_REF(chNFe)),
    ProcNFe::DataHora("dhRecbto", PDV_INI_REF(dhRecbto)),
    ProcNFe::Texto("nProt", PDV_INI_REF(nProt)),
    ProcNFe::Texto("digVal", PDV_INI_REF(digVal)),
    ProcNFe::Inteiro("cStat", PDV_INI_REF(cStat)),
    ProcNFe::Texto("xMotivo", PDV_INI_REF(xMotivo)),
};

// The width of 3 goes with the limit of 999 in the reading loops and with the 3 passed to
// ConfereContagemINI. Entry 7 of "pag" is looked up and written under the number 007. Changing the
// width means changing all of these together.
std::string Secao(std::string_view prefixo, int n) { return SecaoNumerada(prefixo, n, 3); }

// A numbered list whose leading key ends it with "FIM" (absent) or an empty
// value; sections spelled two ways are chosen per entry.
template <class G, class L, std::size_t K>
void LerLista(const TextoININFe& ini, std::string_view nome, std::string_view alternativo, std::string_view lider,
              const std::array<CampoINI<G>, K>& campos, L& lista) {
    // The numbers must be contiguous from 1. With sections 001, 002 and 004, the loop stops at the
    // missing 003 and the fourth is not read.
    for (int n = 1; n <= 999; ++n) {
        // The spelling is chosen anew for each number, so a text may hold Duplicata001 next to
        // dup002 and both are read into the same list. Lists without a second spelling pass an
        // empty alternativo.
        const std::string secao =
            alternativo.empty() ? Secao(nome, n) : SecaoOuAlternativa(ini, Secao(nome, n), Secao(alternativo, n));
        // lider may name several keys, as in "nDup>Numero". The first one present decides, so an
        // empty nDup ends the list even when Numero is filled. The test comes before NovoItem,
        // which keeps a blank entry out of the model.
        if (!ContinuaLista(ini.PrimeiroPresente(secao, lider)))
            break;
        LerCampos<G>(ini, secao, campos, lista.NovoItem());
    }
}

template <class G, class L, std::size_t K>
void EscreverLista(TextoININFe& ini, std::string_view nome, const std::array<CampoINI<G>, K>& campos, const L& lista) {
    // The count is checked before the first section is written: a list of 1000 entries does not
    // fit three digits and raises here, instead of producing numbers the reader would not look
    // for.
    ConfereContagemINI(static_cast<std::size_t>(lista.Count()), 3, nome);
    int n = 0;
    for (const G& entrada : lista)
        EscreverCampos<G>(ini, Secao(nome, ++n), campos, entrada);
}

// A volume has no leading key, so its presence is judged over the whole of kVolume, and its seals
// are read inside the same pass because their section names carry the volume's number.
void LerVolumes(const TextoININFe& ini, TTransp& transp) {
    for (int i = 1; i <= 999; ++i) {
        const std::string secao = SecaoOuAlternativa(ini, Secao("Volume", i), Secao("vol", i));
        bool algum = false;
        // One non-empty value in one row is enough, so a section with just PesoBruto=10 counts as
        // a volume. "FIM" has no special meaning here; the list ends at the first number whose
        // keys are all absent or empty.
        for (const CampoINI<TVolCollectionItem>& c : kVolume) {
            const auto v = ini.PrimeiroPresente(secao, c.chaves);
            algum = algum || (v && !v->empty());
        }
        if (!algum)
            break;
        TVolCollectionItem& vol = transp.vol.NovoItem();
        LerCampos<TVolCollectionItem>(ini, secao, kVolume, vol);
        // Seal sections carry two numbers, the volume's and then the seal's: the first seal of
        // volume 2 ends in 002001. Seals restart at 1 for each volume and stop at the first gap,
        // without ending the list of volumes.
        for (int j = 1; j <= 999; ++j) {
            const std::string lacre =
                SecaoOuAlternativa(ini, SecaoNumerada("lacres", i, 3, j, 3), SecaoNumerada("Lacre", i, 3, j, 3));
            if (!ContinuaLista(ini.Valor(lacre, "nLacre")))
                break;
            LerCampos<TLacresCollectionItem>(ini, lacre, kLacre, vol.lacres.NovoItem());
        }
    }
}

void LerPagamentos(const TextoININFe& ini, TpagCollection& pag) {
    for (int n = 1; n <= 999; ++n) {
        const std::string secao = Secao("pag", n);
        if (!ContinuaLista(ini.Valor(secao, "tPag")))
            break;
        LerCampos<TpagCollectionItem>(ini, secao, kPagamento, pag.NovoItem());
        // The change may stand in whichever payment section holds it. A value above zero replaces
        // the one kept so far, and an absent, unreadable or zero value leaves it alone. With
        // vTroco=5 in pag001 and none in pag002, the collection keeps 5.
        const Money troco = LerDinheiroINI(ini.Ler(secao, "vTroco", "")).value_or(Money());
        if (troco > Money())
            pag.vTroco = troco;
    }
}

void LerCana(const TextoININFe& ini, TCana& cana) {
    // There is no test for the section, so a text without "cana" sets the group's texts to empty
    // and its numbers to zero. The two lists below are read even then, as they depend on their own
    // sections.
    LerCampos<TCana>(ini, "cana", kCana, cana);
    for (int n = 1; n <= 999; ++n) {
        const std::string secao = Secao("forDia", n);
        if (!ContinuaLista(ini.Valor(secao, "dia")))
            break;
        LerCampos<TForDiaCollectionItem>(ini, secao, kForDia, cana.forDia.NovoItem());
    }
    LerLista(ini, "deduc", "", "xDed", kDeduc, cana.deduc);
}

}  // namespace

// Groups read without a guard are reset to their defaults when their section is absent; lists gain
// entries instead. The guarded groups (exporta, compra, infRespTec) keep the model's values when
// their test fails. An invalid date or strict integer raises from within, and the groups read
// before it stay filled.
void LerFechamentoINI(const TextoININFe& ini, TNFe& nfe) {
    LerCampos<TICMSTot>(ini, "Total", kTotal, nfe.total.ICMSTot);
    LerCampos<TISSQNtot>(ini, "ISSQNtot", kISSQNtot, nfe.total.ISSQNtot);
    LerCampos<TretTrib>(ini, "retTrib", kRetTrib, nfe.total.retTrib);
    LerCampos<TTransp>(ini, SecaoOuAlternativa(ini, "Transportador", "transp"), kTransportador, nfe.transp);
    LerLista(ini, "Reboque", "", "placa", kReboque, nfe.transp.reboque);
    LerVolumes(ini, nfe.transp);
    LerCampos<TFat>(ini, SecaoOuAlternativa(ini, "Fatura", "fat"), kFatura, nfe.cobr.fat);
    LerLista(ini, "Duplicata", "dup", "nDup>Numero", kDuplicata, nfe.cobr.dup);
    LerPagamentos(ini, nfe.pag);
    LerCampos<TinfIntermed>(ini, "infIntermed", kInfIntermed, nfe.infIntermed);
    LerCampos<TInfAdic>(ini, SecaoOuAlternativa(ini, "DadosAdicionais", "infAdic"), kDadosAdicionais, nfe.infAdic);
    // The numbered "InfAdic" sections hold the observations and are distinct from the unnumbered
    // "infAdic" read just above. The writer uses this second spelling for the list.
    LerLista(ini, "obsCont", "InfAdic", "xCampo>Campo", kObservacao, nfe.infAdic.obsCont);
    LerLista(ini, "obsFisco", "", "xCampo>Campo", kObservacao, nfe.infAdic.obsFisco);
    LerLista(ini, "procRef", "", "nProc", kProcRef, nfe.infAdic.procRef);
    // The first of the two keys that is present decides, so a present but empty UFembarq rejects
    // the section even if UFSaidaPais is filled. A section with just the place names is not read
    // either.
    if (ContinuaLista(ini.PrimeiroPresente("exporta", "UFembarq>UFSaidaPais")))
        LerCampos<TExporta>(ini, "exporta", kExporta, nfe.exporta);
    bool compra = false;
    // One filled key out of the three is enough to take the section. The keys are joined with
    // "or", so an order number without a commitment note still counts.
    for (std::string_view chave : {"xNEmp", "xPed", "xCont"})
        compra = compra || !ini.Ler("compra", chave, "").empty();
    if (compra)
        LerCampos<TCompra>(ini, "compra", kCompra, nfe.compra);
    LerCana(ini, nfe.cana);
    if (ini.SecaoComChaves("infRespTec"))
        LerCampos<TinfRespTec>(ini, "infRespTec", kInfRespTec, nfe.infRespTec);
}

// These four groups are written without a test, so a document with nothing to transport still gets
// a Transportador section with zeros and empty keys. The trailers and volumes of the same group
// are left to EscreverFechamentoINI.
void EscreverTotaisINI(TextoININFe& ini, const TNFe& nfe) {
    EscreverCampos<TICMSTot>(ini, "Total", kTotal, nfe.total.ICMSTot);
    EscreverCampos<TISSQNtot>(ini, "ISSQNtot", kISSQNtot, nfe.total.ISSQNtot);
    EscreverCampos<TretTrib>(ini, "retTrib", kRetTrib, nfe.total.retTrib);
    EscreverCampos<TTransp>(ini, "Transportador", kTransportador, nfe.transp);
}

void EscreverFechamentoINI(TextoININFe& ini, const TNFe& nfe) {
    EscreverLista(ini, "Reboque", kReboque, nfe.transp.reboque);
    // Volumes are not written through EscreverLista, because their seals need the volume's number,
    // so the count check is repeated here and again for the seals of each volume.
    ConfereContagemINI(static_cast<std::size_t>(nfe.transp.vol.Count()), 3, "vol");
    int i = 0;
    for (const TVolCollectionItem& vol : nfe.transp.vol) {
        // i is advanced inside this call and the seal sections below reuse it, so the volume must
        // be written before its seals. The first volume goes out as number 1 and its seals as 001
        // followed by their own number.
        EscreverCampos<TVolCollectionItem>(ini, Secao("Volume", ++i), kVolume, vol);
        ConfereContagemINI(static_cast<std::size_t>(vol.lacres.Count()), 3, "lacres");
        int j = 0;
        for (const TLacresCollectionItem& lacre : vol.lacres)
            EscreverCampos<TLacresCollectionItem>(ini, SecaoNumerada("Lacre", i, 3, ++j, 3), kLacre, lacre);
    }
    EscreverCampos<TFat>(ini, "Fatura", kFatura, nfe.cobr.fat);
    EscreverLista(ini, "Duplicata", kDuplicata, nfe.cobr.dup);
    EscreverLista(ini, "pag", kPagamento, nfe.pag);
    // The change goes into the section of the last payment: with three payments, vTroco is added
    // to number 003. Without payments there is no section to carry it, and the test avoids
    // creating one numbered 000. Reading accepts it in whichever payment section it stands.
    if (nfe.pag.Count() > 0)
        ini.Escrever(Secao("pag", nfe.pag.Count()), "vTroco", EscreverDinheiroINI(nfe.pag.vTroco));
    EscreverCampos<TinfIntermed>(ini, "infIntermed", kInfIntermed, nfe.infIntermed);
    EscreverCampos<TInfAdic>(ini, "DadosAdicionais", kDadosAdicionais, nfe.infAdic);
    EscreverLista(ini, "InfAdic", kObservacao, nfe.infAdic.obsCont);
    EscreverLista(ini, "ObsFisco", kObservacao, nfe.infAdic.obsFisco);
    EscreverLista(ini, "procRef", kProcRef, nfe.infAdic.procRef);
    // This is the counterpart of the reader's test on the same two states. A group with just the
    // place names filled is not written, since the section would not be taken back.
    if (!nfe.exporta.UFEmbarq.empty() || !nfe.exporta.UFSaidaPais.empty())
        EscreverCampos<TExporta>(ini, "Exporta", kExporta, nfe.exporta);
    // The purchase section goes whenever it holds something (not only with a
    // commitment note), as the reader takes it.
    const TCompra& compra = nfe.compra;
    if (!compra.xNEmp.empty() || !compra.xPed.empty() || !compra.xCont.empty())
        EscreverCampos<TCompra>(ini, "Compra", kCompra, compra);
    EscreverCampos<TCana>(ini, "cana", kCana, nfe.cana);
    EscreverLista(ini, "forDia", kForDia, nfe.cana.forDia);
    EscreverLista(ini, "deduc", kDeduc, nfe.cana.deduc);
    EscreverCampos<TinfRespTec>(ini, "infRespTec", kInfRespTec, nfe.infRespTec);
    EscreverCampos<TProcNFe>(ini, "procNFe", kProcNFe, nfe.procNFe);
}

}  // namespace pdv
