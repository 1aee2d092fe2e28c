/*
 * Turns codes into the settings that apply to them by walking the caller's decoded records from
 * the front. The look-ups share one search helper, which yields a pointer to the matching record
 * or null, and null becomes the default. Only the tax class look-up changes the object, filling
 * ClasseFiscal for later readers.
 */
#include "backoffice/tlistasconfiguracao.h"

#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// The first element of the list that matches, or null.
template <class L, class P>
const typename L::value_type* Primeiro(const L& lista, P combina) {
    // Among duplicates the earliest wins. The pointer leads into the list itself, so it holds only
    // while the list is unchanged.
    for (const auto& item : lista)
        if (combina(item))
            return &item;
    return nullptr;
}

}  // namespace

// Only references are kept, so records changed in place are seen by the next look-up.
TListasConfiguracao::TListasConfiguracao(const TRetagBandeirasSitef& bandSitef, const TRetagBandeiras& bandeiras,
                                         const TRetagLayout& layout, const TRetagPlanos& planos,
                                         const TRetagClassesFiscais& classes, const TRetagMotivos& motivos,
                                         const TRetagPermissoes& permissoes)
    : bandSitef_(bandSitef),
      bandeiras_(bandeiras),
      layout_(layout),
      planos_(planos),
      classes_(classes),
      motivos_(motivos),
      permissoes_(permissoes) {}

std::int64_t TListasConfiguracao::BandeiraPorCodigoSitef(std::int64_t codigo) const {
    const auto* b = Primeiro(bandSitef_.bandsitef, [&](const TRetagBandSitef& x) { return x.codigo == codigo; });
    return b ? b->tband : 99;
}

std::string TListasConfiguracao::CnpjCredenciadora(std::int64_t tband) const {
    const auto* b = Primeiro(bandeiras_.bandeiras, [&](const TRetagBand& x) { return x.tband == tband; });
    return b ? b->cnpja : CnpjCredenciadoraPadrao;
}

std::string TListasConfiguracao::NomeBandeira(std::int64_t tband) const {
    const auto* b = Primeiro(bandeiras_.bandeiras, [&](const TRetagBand& x) { return x.tband == tband; });
    return b ? b->nome : "#";
}

std::string TListasConfiguracao::DescricaoTPag(std::int32_t tpag) const {
    const auto* f = Primeiro(layout_.formas, [&](const TRetagConfigPagamento& x) { return x.cod_tpag_fk == tpag; });
    return f ? f->rotulo : Format("TPAG=%d", tpag);
}

std::int32_t TListasConfiguracao::QuantMaxParcelas(std::int64_t idPlu, std::int32_t tpag) const {
    std::int64_t doPlu = 0, geral = 0;
    bool achouPlu = false, achouGeral = false;
    // The whole list is walked because a later row for idPlu replaces an earlier one, while the
    // general plan stays at its first row. With rows (id_plu 5, plan 1), (0, 2), (5, 3), idPlu 5
    // gets plan 3 and idPlu 7 gets plan 2.
    for (const TRetagPlanoParc& p : planos_.planos) {
        if (p.id_plu == idPlu) {
            doPlu = p.id_plano;
            achouPlu = true;
        }
        if (p.id_plu == 0 && !achouGeral) {
            geral = p.id_plano;
            achouGeral = true;
        }
    }
    // The flag decides, not the number, so a listed plan whose id is 0 still counts as found.
    const std::int64_t plano = achouPlu ? doPlu : geral;
    GravaLog("ID PLANO = " + std::to_string(plano));
    const auto* f =
        Primeiro(planos_.formas, [&](const TRetagPlanoForma& x) { return x.id_plano == plano && x.tpag == tpag; });
    // A chosen plan without this tpag gives 99; the general plan is not tried again.
    return f ? f->max_parcelas : 99;
}

bool TListasConfiguracao::LocalizaClasseFiscal(std::int32_t idClasse) {
    const auto* c = Primeiro(classes_.cfisc, [&](const TRetagClasse& x) { return x.id_classe == idClasse; });
    if (!c)
        return false;
    // Copied field by field: a field without a line here would keep the previous class's value.
    ClasseFiscal.id_classe = c->id_classe;
    ClasseFiscal.cst = c->cst;
    ClasseFiscal.cfop = c->cfop;
    ClasseFiscal.picms = c->picms;
    ClasseFiscal.modbc = c->modbc;
    ClasseFiscal.predbc = c->predbc;
    ClasseFiscal.csosn = c->csosn;
    ClasseFiscal.cst_pis = c->cst_pis;
    ClasseFiscal.cst_cofins = c->cst_cofins;
    return true;
}

std::int32_t TListasConfiguracao::Tipo_Motivo_Justif(std::int64_t codTrans) const {
    const auto* t = Primeiro(motivos_.tipos, [&](const TRetagMotivoTipo& x) { return x.cod_trans == codTrans; });
    return t ? t->tipo : -1;
}

std::string TListasConfiguracao::TextoJustificativa(std::int32_t tipo, std::int32_t codigo) const {
    const auto* m =
        Primeiro(motivos_.motivos, [&](const TRetagMotivoItem& x) { return x.tipo == tipo && x.codigo == codigo; });
    return m ? m->justif : std::string();
}

std::int32_t TListasConfiguracao::NivelPermissao(std::int32_t codTrans) const {
    const auto* p = Primeiro(permissoes_.perm, [&](const TRetagTrans& x) { return x.cod_trans == codTrans; });
    return p ? p->id_nivel : 999;
}

std::int32_t TListasConfiguracao::LimiteDesconto(std::int32_t codTrans, std::int64_t idUsuario) const {
    // Without a NivelUsuario callback the level is 0; calling an empty std::function would throw.
    const std::int32_t nivel = NivelUsuario ? NivelUsuario(idUsuario) : 0;
    GravaLog(Format("NivelUsuario(%lld) = %d", static_cast<long long>(idUsuario), nivel));
    // The level must be equal, not merely higher: a row for level 2 gives nothing to a user of
    // level 3.
    const auto* p = Primeiro(permissoes_.perm,
                             [&](const TRetagTrans& x) { return x.cod_trans == codTrans && x.id_nivel == nivel; });
    return p ? p->limite_desconto : 0;
}

}  // namespace pdv
