#pragma once
// Look-ups in the settings lists that the synchronisation decoded: card
// brands, TEF card codes, payment methods, instalment plans, tax classes,
// reasons and permissions. Each scans one list in its order and answers a
// fixed default when nothing matches.
#include <cstdint>
#include <functional>
#include <string>

#include "records/retag_bandeiras.h"
#include "records/retag_bandsitef.h"
#include "records/retag_classesfiscais.h"
#include "records/retag_layout.h"
#include "records/retag_motivos.h"
#include "records/retag_permissoes.h"
#include "records/retag_planos.h"

namespace pdv {

class TListasConfiguracao {
public:
    // The records are the caller's and must outlive this object.
    TListasConfiguracao(const TRetagBandeirasSitef& bandSitef, const TRetagBandeiras& bandeiras,
                        const TRetagLayout& layout, const TRetagPlanos& planos, const TRetagClassesFiscais& classes,
                        const TRetagMotivos& motivos, const TRetagPermissoes& permissoes);

    // The acquirer CNPJ (14 digits) of a brand that names none: a station
    // setting, with no built-in value.
    std::string CnpjCredenciadoraPadrao;
    // The level of a user in the local users table.
    std::function<std::int32_t(std::int64_t idUsuario)> NivelUsuario;
    // The current tax class, read by the fiscal document builder.
    TRetagClasse ClasseFiscal;

    const TRetagBandeiras& Bandeiras() const { return bandeiras_; }
    std::int64_t BandeiraPorCodigoSitef(std::int64_t codigo) const;  // 99 when absent
    std::string CnpjCredenciadora(std::int64_t tband) const;  // CnpjCredenciadoraPadrao when absent
    std::string NomeBandeira(std::int64_t tband) const;  // "#" when absent
    std::string DescricaoTPag(std::int32_t tpag) const;  // "TPAG=%d" when absent
    // The plan of the price list (the last one listed), else the general
    // plan (the first with id_plu 0), else 0; then the maximum instalments
    // of that plan and payment type, 99 when absent.
    std::int32_t QuantMaxParcelas(std::int64_t idPlu, std::int32_t tpag) const;
    // Copies the class into ClasseFiscal; false, changing nothing, when absent.
    bool LocalizaClasseFiscal(std::int32_t idClasse);
    std::int32_t Tipo_Motivo_Justif(std::int64_t codTrans) const;  // -1 when absent
    std::string TextoJustificativa(std::int32_t tipo, std::int32_t codigo) const;  // empty when absent
    std::int32_t NivelPermissao(std::int32_t codTrans) const;  // 999 when absent
    // The limit of the user's level for the transaction; 0 when absent.
    std::int32_t LimiteDesconto(std::int32_t codTrans, std::int64_t idUsuario) const;

private:
    const TRetagBandeirasSitef& bandSitef_;
    const TRetagBandeiras& bandeiras_;
    const TRetagLayout& layout_;
    const TRetagPlanos& planos_;
    const TRetagClassesFiscais& classes_;
    const TRetagMotivos& motivos_;
    const TRetagPermissoes& permissoes_;
};

}  // namespace pdv
