#pragma once
// Tax-situation codes (CST) of the federal taxes IPI, PIS and COFINS of an
// item, with the printed descriptions of the PIS and COFINS situations, the
// situation of the municipal service tax (ISSQN), and three code tables of
// the transport document (CT-e). Two-digit codes keep their leading zero: a
// code without it ("1" for "01") is an unlisted text.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

// IPI tax situation, tag CST. The declaration order is not numeric: the four
// values of the taxed group (IPITrib) come first, and writers test ordinal < 4.
enum TpcnCstIpi : std::uint8_t {
    ipi00,
    ipi49,
    ipi50,
    ipi99,
    ipi01,
    ipi02,
    ipi03,
    ipi04,
    ipi05,
    ipi51,
    ipi52,
    ipi53,
    ipi54,
    ipi55
};
std::string CstIpiToStr(TpcnCstIpi valor);
TpcnCstIpi StrToCstIpi(bool& ok, std::string_view texto);

// PIS tax situation, tag CST of the PIS subgroups.
enum TpcnCstPis : std::uint8_t {
    pis01,
    pis02,
    pis03,
    pis04,
    pis05,
    pis06,
    pis07,
    pis08,
    pis09,
    pis49,
    pis50,
    pis51,
    pis52,
    pis53,
    pis54,
    pis55,
    pis56,
    pis60,
    pis61,
    pis62,
    pis63,
    pis64,
    pis65,
    pis66,
    pis67,
    pis70,
    pis71,
    pis72,
    pis73,
    pis74,
    pis75,
    pis98,
    pis99
};
std::string CstPisToStr(TpcnCstPis valor);
TpcnCstPis StrToCstPis(bool& ok, std::string_view texto);
std::string CstPisToDescricao(TpcnCstPis valor);

// COFINS tax situation, tag CST of the COFINS subgroups: the same codes and
// descriptions as the PIS situations, value for value and ordinal for ordinal.
enum TpcnCstCofins : std::uint8_t {
    cof01,
    cof02,
    cof03,
    cof04,
    cof05,
    cof06,
    cof07,
    cof08,
    cof09,
    cof49,
    cof50,
    cof51,
    cof52,
    cof53,
    cof54,
    cof55,
    cof56,
    cof60,
    cof61,
    cof62,
    cof63,
    cof64,
    cof65,
    cof66,
    cof67,
    cof70,
    cof71,
    cof72,
    cof73,
    cof74,
    cof75,
    cof98,
    cof99
};
std::string CstCofinsToStr(TpcnCstCofins valor);
TpcnCstCofins StrToCstCofins(bool& ok, std::string_view texto);
std::string CstCofinsToDescricao(TpcnCstCofins valor);

// ISSQN tax situation, tag cSitTrib. The printed descriptions are with the
// print-out descriptions.
enum TpcnISSQNcSitTrib : std::uint8_t {
    ISSQNcSitTribVazio,
    ISSQNcSitTribNORMAL,
    ISSQNcSitTribRETIDA,
    ISSQNcSitTribSUBSTITUTA,
    ISSQNcSitTribISENTA
};
std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib valor);
TpcnISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, std::string_view texto);

enum TpcteTipoRodado : std::uint8_t {
    trNaoAplicavel,
    trTruck,
    trToco,
    trCavaloMecanico,
    trVAN,
    trUtilitario,
    trOutros
};
std::string TipoRodadoToStr(TpcteTipoRodado valor);
TpcteTipoRodado StrToTipoRodado(bool& ok, std::string_view texto);

enum TpcteTipoCarroceria : std::uint8_t {
    tcNaoAplicavel,
    tcAberta,
    tcFechada,
    tcGraneleira,
    tcPortaContainer,
    tcSider
};
std::string TipoCarroceriaToStr(TpcteTipoCarroceria valor);
TpcteTipoCarroceria StrToTipoCarroceria(bool& ok, std::string_view texto);

enum TpcteModeloNF : std::uint8_t { moNF011AAvulsa, moNFProdutor };
std::string ModeloNFToStr(TpcteModeloNF valor);
TpcteModeloNF StrToModeloNF(bool& ok, std::string_view texto);

}  // namespace pdv
