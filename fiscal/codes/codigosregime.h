#pragma once
// Codes of the tax regimes, of the indicators of an item's municipal service
// tax (ISSQN) group and of the generic yes/no indicators. Two conventions
// stand side by side: the ISSQN indicators say "1" yes and "2" no, the
// generic indicators "1" yes and "0" no.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

// Tax regime. Writing gives "1" and "3"; reading also accepts "0" for
// RTRegimeNormal, which is also what an unlisted text gives.
enum TpcnRegTrib : std::uint8_t { RTSimplesNacional, RTRegimeNormal };
std::string RegTribToStr(TpcnRegTrib valor);
TpcnRegTrib StrToRegTrib(bool& ok, std::string_view texto);

// Special ISSQN tax regime, tag cRegTrib. "0" (RTISSNenhum) comes first in the
// table, so an unlisted text gives RTISSNenhum; the writer omits the tag for it.
enum TpcnRegTribISSQN : std::uint8_t {
    RTISSMicroempresaMunicipal,
    RTISSEstimativa,
    RTISSSociedadeProfissionais,
    RTISSCooperativa,
    RTISSMEI,
    RTISSMEEPP,
    RTISSNenhum
};
std::string RegTribISSQNToStr(TpcnRegTribISSQN valor);
TpcnRegTribISSQN StrToRegTribISSQN(bool& ok, std::string_view texto);

enum TpcnindRatISSQN : std::uint8_t { irSim, irNao };
std::string IndRatISSQNToStr(TpcnindRatISSQN valor);
TpcnindRatISSQN StrToIndRatISSQN(bool& ok, std::string_view texto);

enum TpcnindRegra : std::uint8_t { irArredondamento, irTruncamento };
std::string IndRegraToStr(TpcnindRegra valor);
TpcnindRegra StrToIndRegra(bool& ok, std::string_view texto);

enum TpcnindISSRet : std::uint8_t { iirSim, iirNao };
std::string IndISSRetToStr(TpcnindISSRet valor);
TpcnindISSRet StrToIndISSRet(bool& ok, std::string_view texto);

// ISSQN exigibility, tag indISS.
enum TpcnindISS : std::uint8_t {
    iiExigivel,
    iiNaoIncidencia,
    iiIsencao,
    iiExportacao,
    iiImunidade,
    iiExigSuspDecisaoJudicial,
    iiExigSuspProcessoAdm
};
std::string IndISSToStr(TpcnindISS valor);
TpcnindISS StrToIndISS(bool& ok, std::string_view texto);

// Tax incentive of a service item, tag indIncentivo.
enum TpcnindIncentivo : std::uint8_t { iiSim, iiNao };
std::string IndIncentivoToStr(TpcnindIncentivo valor);
TpcnindIncentivo StrToIndIncentivo(bool& ok, std::string_view texto);

enum TIndicador : std::uint8_t { tiSim, tiNao };
std::string IndicadorToStr(TIndicador valor);
TIndicador StrToIndicador(bool& ok, std::string_view texto);

// Yes/no that may be absent (empty code), tag indDeduzDeson of the ICMS groups
// that carry a relieved amount.
enum TIndicadorEx : std::uint8_t { tieNenhum, tieSim, tieNao };
std::string IndicadorExToStr(TIndicadorEx valor);
TIndicadorEx StrToIndicadorEx(bool& ok, std::string_view texto);

}  // namespace pdv
