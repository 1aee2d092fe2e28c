// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigosregime.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;

// Checks the codes of tax regimes and of the ISS and yes/no indicators through the shared table
// tests, then pins the cases where a table is irregular. RegTrib has an extra list for a text that
// is only read: "0" gives RTRegimeNormal, which is written as "3". The hand-written tests repeat
// that case openly and cover ordinals that differ from the codes, letters in either case, and the
// differing codes for "no".
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(RegTrib, 2, RTRegimeNormal, {{RTSimplesNacional, "1"}, {RTRegimeNormal, "3"}}, {},
                      {{RTRegimeNormal, "0"}}),
        PDV_CONVERSAO(RegTribISSQN, 7, RTISSNenhum,
                      {{RTISSNenhum, "0"},
                       {RTISSMicroempresaMunicipal, "1"},
                       {RTISSEstimativa, "2"},
                       {RTISSSociedadeProfissionais, "3"},
                       {RTISSCooperativa, "4"},
                       {RTISSMEI, "5"},
                       {RTISSMEEPP, "6"}}),
        PDV_CONVERSAO(IndRatISSQN, 2, irSim, {{irSim, "S"}, {irNao, "N"}}),
        PDV_CONVERSAO(IndRegra, 2, irArredondamento, {{irArredondamento, "A"}, {irTruncamento, "T"}}),
        PDV_CONVERSAO(IndISSRet, 2, iirSim, {{iirSim, "1"}, {iirNao, "2"}}),
        PDV_CONVERSAO(IndISS, 7, iiExigivel,
                      {{iiExigivel, "1"},
                       {iiNaoIncidencia, "2"},
                       {iiIsencao, "3"},
                       {iiExportacao, "4"},
                       {iiImunidade, "5"},
                       {iiExigSuspDecisaoJudicial, "6"},
                       {iiExigSuspProcessoAdm, "7"}}),
        PDV_CONVERSAO(IndIncentivo, 2, iiSim, {{iiSim, "1"}, {iiNao, "2"}}),
        PDV_CONVERSAO(Indicador, 2, tiSim, {{tiSim, "1"}, {tiNao, "0"}}),
        PDV_CONVERSAO(IndicadorEx, 3, tieNenhum, {{tieNenhum, ""}, {tieSim, "1"}, {tieNao, "0"}}),
    };
}

PDV_TESTES_DE_CODIGOS(CodigosRegime, Conversoes());

TEST(CodigosRegime, TaxRegimeTableOrderIsNotTheDeclarationOrder) {
    static_assert(RTSimplesNacional == 0 && RTRegimeNormal == 1);
    // RTISSNenhum opens the table with code "0" but is the last ordinal, 6. A zero-initialised
    // field therefore means RTISSMicroempresaMunicipal, code "1", and not "none".
    static_assert(RTISSMicroempresaMunicipal == 0 && RTISSNenhum == 6);
    EXPECT_EQ(RegTribToStr(RTRegimeNormal), "3");
    // Reading "0" and writing the result gives "3", so this code does not survive a round trip.
    ConfereLeitura(StrToRegTrib, "0", RTRegimeNormal, true);
    // Same value as for "0", but with false: "2" is not an accepted alias.
    ConfereLeitura(StrToRegTrib, "2", RTRegimeNormal, false);
    ConfereLeitura(StrToRegTribISSQN, "7", RTISSNenhum, false);
    EXPECT_EQ(RegTribISSQNToStr(RTISSNenhum), "0");
}

TEST(CodigosRegime, LettersIgnoreCaseAndYesNoConventions) {
    ConfereLeitura(StrToIndRatISSQN, "s", irSim, true);
    ConfereLeitura(StrToIndRatISSQN, "n", irNao, true);
    ConfereLeitura(StrToIndRatISSQN, "X", irSim, false);
    ConfereLeitura(StrToIndRegra, "t", irTruncamento, true);
    // "No" is "0" for Indicador but "2" for IndIncentivo and IndISSRet, so the writers can't be
    // swapped although all three write "1" for "yes".
    EXPECT_EQ(IndicadorToStr(tiNao), "0");
    EXPECT_EQ(IndIncentivoToStr(iiNao), "2");
    EXPECT_EQ(IndISSRetToStr(iirNao), "2");
    ConfereLeitura(StrToIndicadorEx, "2", tieNenhum, false);
    // The empty text is a listed code here, so it gives true, while "2" above gives the same
    // tieNenhum with false.
    ConfereLeitura(StrToIndicadorEx, "", tieNenhum, true);
}

}  // namespace
}  // namespace pdv
