/*
 * Converts tax-regime codes, service-tax indicators and yes/no flags between text and enum values,
 * one table per field. Similar-looking indicators use different codes, so each text has to go to
 * the reader of its own field. Where a text is not listed, the first row decides the result.
 */
#include "fiscal/codes/codigosregime.h"

namespace pdv {

// Two rows share RTRegimeNormal, so the mapping is not reversible: "0" is read as RTRegimeNormal
// and written back as "3". Keep "0" first, as it also sets the fallback.
constexpr EntradaCodigo kRegTrib[] = {
    {"0", RTRegimeNormal},
    {"1", RTSimplesNacional},
    {"3", RTRegimeNormal},
};
PDV_DEFINE_PAR_CODIGOS(RegTrib, TpcnRegTrib, kRegTrib)

constexpr EntradaCodigo kRegTribISSQN[] = {
    {"0", RTISSNenhum},      {"1", RTISSMicroempresaMunicipal},
    {"2", RTISSEstimativa},  {"3", RTISSSociedadeProfissionais},
    {"4", RTISSCooperativa}, {"5", RTISSMEI},
    {"6", RTISSMEEPP},
};
// RTISSNenhum is the last enumerator, value 6, although its code is "0"; code "6" is RTISSMEEPP,
// value 5.
PDV_DEFINE_PAR_CODIGOS(RegTribISSQN, TpcnRegTribISSQN, kRegTribISSQN)

constexpr EntradaCodigo kIndRatISSQN[] = {{"S", irSim}, {"N", irNao}};
PDV_DEFINE_PAR_CODIGOS(IndRatISSQN, TpcnindRatISSQN, kIndRatISSQN)

constexpr EntradaCodigo kIndRegra[] = {{"A", irArredondamento}, {"T", irTruncamento}};
PDV_DEFINE_PAR_CODIGOS(IndRegra, TpcnindRegra, kIndRegra)

constexpr EntradaCodigo kIndISSRet[] = {{"1", iirSim}, {"2", iirNao}};
PDV_DEFINE_PAR_CODIGOS(IndISSRet, TpcnindISSRet, kIndISSRet)

constexpr EntradaCodigo kIndISS[] = {
    {"1", iiExigivel},
    {"2", iiNaoIncidencia},
    {"3", iiIsencao},
    {"4", iiExportacao},
    {"5", iiImunidade},
    {"6", iiExigSuspDecisaoJudicial},
    {"7", iiExigSuspProcessoAdm},
};
PDV_DEFINE_PAR_CODIGOS(IndISS, TpcnindISS, kIndISS)

constexpr EntradaCodigo kIndIncentivo[] = {{"1", iiSim}, {"2", iiNao}};
// A generic "0" is not listed here and would give iiSim, the first row.
PDV_DEFINE_PAR_CODIGOS(IndIncentivo, TpcnindIncentivo, kIndIncentivo)

constexpr EntradaCodigo kIndicador[] = {{"1", tiSim}, {"0", tiNao}};
PDV_DEFINE_PAR_CODIGOS(Indicador, TIndicador, kIndicador)

constexpr EntradaCodigo kIndicadorEx[] = {{"", tieNenhum}, {"1", tieSim}, {"0", tieNao}};
PDV_DEFINE_PAR_CODIGOS(IndicadorEx, TIndicadorEx, kIndicadorEx)

}  // namespace pdv
