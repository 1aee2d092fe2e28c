#pragma once
// Codes and printed descriptions of how goods travel and how they were
// imported: transport and cargo units, the international transport route and
// the form of import of an import declaration, the owner type, the units of
// measure of a cargo quantity, the modal of a transport document and the kind
// of navigation.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

enum TpcnUnidTransp : std::uint8_t { utRodoTracao, utRodoReboque, utNavio, utBalsa, utAeronave, utVagao, utOutros };
std::string UnidTranspToStr(TpcnUnidTransp valor);
TpcnUnidTransp StrToUnidTransp(bool& ok, std::string_view texto);

enum TpcnUnidCarga : std::uint8_t { ucContainer, ucULD, ucPallet, ucOutros };
std::string UnidCargaToStr(TpcnUnidCarga valor);
TpcnUnidCarga StrToUnidCarga(bool& ok, std::string_view texto);

// International transport route, tag tpViaTransp of an import declaration.
// The code has no leading zero; the description repeats it with two digits.
enum TpcnTipoViaTransp : std::uint8_t {
    tvMaritima,
    tvFluvial,
    tvLacustre,
    tvAerea,
    tvPostal,
    tvFerroviaria,
    tvRodoviaria,
    tvConduto,
    tvMeiosProprios,
    tvEntradaSaidaFicta,
    tvCourier,
    tvEmMaos,
    tvPorReboque
};
std::string TipoViaTranspToStr(TpcnTipoViaTransp valor);
TpcnTipoViaTransp StrToTipoViaTransp(bool& ok, std::string_view texto);
std::string TipoViaTranspToDescricao(TpcnTipoViaTransp valor);

// Form of import, tag tpIntermedio of an import declaration.
enum TpcnTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
std::string TipoIntermedioToStr(TpcnTipoIntermedio valor);
TpcnTipoIntermedio StrToTipoIntermedio(bool& ok, std::string_view texto);
std::string TipoIntermedioToDescricao(TpcnTipoIntermedio valor);

enum TpcteProp : std::uint8_t { tpTACAgregado, tpTACIndependente, tpOutros };
std::string PropToStr(TpcteProp valor);
TpcteProp StrToProp(bool& ok, std::string_view texto);

// Unit of measure of a cargo quantity (two-digit code).
enum TUnidMed : std::uint8_t { uM3, uKG, uTON, uUNIDADE, uLITROS, uMMBTU };
std::string UnidMedToStr(TUnidMed valor);
TUnidMed StrToUnidMed(bool& ok, std::string_view texto);
// Abbreviation of the unit; "NÃO DEFINIDO" for any value outside the six.
std::string UnidMedToSigla(TUnidMed valor);

// Modal of a transport document, tag modal (two-digit code).
enum TpcteModal : std::uint8_t { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
std::string ModalToStr(TpcteModal valor);
TpcteModal StrToModal(bool& ok, std::string_view texto);
std::string ModalToDescricao(TpcteModal valor);

enum TTipoNavegacao : std::uint8_t { tnInterior, tnCabotagem };
std::string TipoNavegacaoToStr(TTipoNavegacao valor);
TTipoNavegacao StrToTipoNavegacao(bool& ok, std::string_view texto);

}  // namespace pdv
