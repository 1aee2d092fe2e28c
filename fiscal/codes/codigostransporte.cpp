/*
 * Converts transport codes to enum values and back: cargo and transport units, import route and
 * intermediation, carrier type, measuring unit, modal and navigation type. Some enums also have a
 * second table, read by value only, that supplies printed text. That text may contain a number,
 * but it is not a code and the readers do not look it up.
 */
#include "fiscal/codes/codigostransporte.h"

namespace pdv {

constexpr EntradaCodigo kUnidTransp[] = {
    {"1", utRodoTracao}, {"2", utRodoReboque}, {"3", utNavio},  {"4", utBalsa},
    {"5", utAeronave},   {"6", utVagao},       {"7", utOutros},
};
PDV_DEFINE_PAR_CODIGOS(UnidTransp, TpcnUnidTransp, kUnidTransp)

constexpr EntradaCodigo kUnidCarga[] = {
    {"1", ucContainer},
    {"2", ucULD},
    {"3", ucPallet},
    {"4", ucOutros},
};
PDV_DEFINE_PAR_CODIGOS(UnidCarga, TpcnUnidCarga, kUnidCarga)

constexpr EntradaCodigo kTipoViaTransp[] = {
    {"1", tvMaritima},      {"2", tvFluvial},
    {"3", tvLacustre},      {"4", tvAerea},
    {"5", tvPostal},        {"6", tvFerroviaria},
    {"7", tvRodoviaria},    {"8", tvConduto},
    {"9", tvMeiosProprios}, {"10", tvEntradaSaidaFicta},
    {"11", tvCourier},      {"12", tvEmMaos},
    {"13", tvPorReboque},
};
// These codes carry no leading zero: "1" is tvMaritima, while "01" is not listed. The first row is
// tvMaritima, so an unlisted text gives that value and ok has to be consulted.
PDV_DEFINE_PAR_CODIGOS(TipoViaTransp, TpcnTipoViaTransp, kTipoViaTransp)
constexpr EntradaCodigo kTipoViaTranspDescricao[] = {
    {"01 - Marítima", tvMaritima},
    {"02 - Fluvial", tvFluvial},
    {"03 - Lacustre", tvLacustre},
    {"04 - Aérea", tvAerea},
    {"05 - Postal", tvPostal},
    {"06 - Ferroviária", tvFerroviaria},
    {"07 - Rodoviária", tvRodoviaria},
    {"08 - Conduto / Rede Transmissão", tvConduto},
    {"09 - Meios Próprios", tvMeiosProprios},
    {"10 - Entrada / Saída ficta", tvEntradaSaidaFicta},
    {"11 - Courier", tvCourier},
    {"12 - Em mãos", tvEmMaos},
    {"13 - Por reboque", tvPorReboque},
};
// The number is part of the printed text and is padded, so code "1" prints as "01 - Marítima". A
// renumbered code has to be changed in both tables.
PDV_DEFINE_TEXTO_DE_VALOR(TipoViaTranspToDescricao, TpcnTipoViaTransp, kTipoViaTranspDescricao)

constexpr EntradaCodigo kTipoIntermedio[] = {
    {"1", tiContaPropria},
    {"2", tiContaOrdem},
    {"3", tiEncomenda},
};
PDV_DEFINE_PAR_CODIGOS(TipoIntermedio, TpcnTipoIntermedio, kTipoIntermedio)
constexpr EntradaCodigo kTipoIntermedioDescricao[] = {
    {"1 - Importação por conta própria", tiContaPropria},
    {"2 - Importação por conta e ordem", tiContaOrdem},
    {"3 - Importação por encomenda", tiEncomenda},
};
// The digit in each text repeats the code by hand; nothing ties the two tables together.
PDV_DEFINE_TEXTO_DE_VALOR(TipoIntermedioToDescricao, TpcnTipoIntermedio, kTipoIntermedioDescricao)

constexpr EntradaCodigo kProp[] = {{"0", tpTACAgregado}, {"1", tpTACIndependente}, {"2", tpOutros}};
PDV_DEFINE_PAR_CODIGOS(Prop, TpcteProp, kProp)

constexpr EntradaCodigo kUnidMed[] = {
    {"00", uM3}, {"01", uKG}, {"02", uTON}, {"03", uUNIDADE}, {"04", uLITROS}, {"05", uMMBTU},
};
// Unlike the route codes above, these keep two digits and start at "00", so "0" is not listed.
PDV_DEFINE_PAR_CODIGOS(UnidMed, TUnidMed, kUnidMed)

constexpr EntradaCodigo kUnidMedSigla[] = {
    {"M3", uM3}, {"KG", uKG}, {"TON", uTON}, {"UND", uUNIDADE}, {"LT", uLITROS}, {"MMBTU", uMMBTU},
};
// Hand-written to replace the empty result of a failed lookup with a visible text.
std::string UnidMedToSigla(TUnidMed valor) {
    std::string sigla = EnumParaCodigo(valor, kUnidMedSigla);
    // Empty text means the value has no row, as no abbreviation in the table is empty. uKG gives
    // "KG"; a number outside the table gives the fallback.
    return sigla.empty() ? "NÃO DEFINIDO" : sigla;
}

constexpr EntradaCodigo kModal[] = {
    {"01", mdRodoviario},  {"02", mdAereo},      {"03", mdAquaviario},
    {"04", mdFerroviario}, {"05", mdDutoviario}, {"06", mdMultimodal},
};
PDV_DEFINE_PAR_CODIGOS(Modal, TpcteModal, kModal)
constexpr EntradaCodigo kModalDescricao[] = {
    {"RODOVIÁRIO", mdRodoviario},   {"AÉREO", mdAereo},           {"AQUAVIÁRIO", mdAquaviario},
    {"FERROVIÁRIO", mdFerroviario}, {"DUTOVIÁRIO", mdDutoviario}, {"MULTIMODAL", mdMultimodal},
};
// A modal missing from this table would print as empty text, since there is no fallback as in
// UnidMedToSigla.
PDV_DEFINE_TEXTO_DE_VALOR(ModalToDescricao, TpcteModal, kModalDescricao)

constexpr EntradaCodigo kTipoNavegacao[] = {{"0", tnInterior}, {"1", tnCabotagem}};
// tnInterior is the first row, so an unlisted text reads as inland navigation.
PDV_DEFINE_PAR_CODIGOS(TipoNavegacao, TTipoNavegacao, kTipoNavegacao)

}  // namespace pdv
