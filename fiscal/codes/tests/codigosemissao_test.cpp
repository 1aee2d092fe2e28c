// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigosemissao.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;
using teste::Descricoes;

// The number after each name is how many values the type has, and the value after it is what
// reading returns for a text that is not listed. The first list holds in both directions. CRT has
// two more lists: the first, empty here, is for codes that are only written, and the second for
// texts that are only read, so an empty text is read as crtRegimeNormal although that value is
// written as "3".
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(IndicadorPagamento, 4, ipVista,
                      {{ipVista, "0"}, {ipPrazo, "1"}, {ipOutras, "2"}, {ipNenhum, ""}}),
        PDV_CONVERSAO(TipoImpressao, 6, tiSemGeracao,
                      {{tiSemGeracao, "0"},
                       {tiRetrato, "1"},
                       {tiPaisagem, "2"},
                       {tiSimplificado, "3"},
                       {tiNFCe, "4"},
                       {tiMsgEletronica, "5"}}),
        PDV_CONVERSAO(PercentualTributos, 3, ptValorProdutos,
                      {{ptValorProdutos, "0"}, {ptValorNF, "1"}, {ptPersonalizado, "2"}}),
        PDV_CONVERSAO(TipoEmissao, 9, teNormal,
                      {{teNormal, "1"},
                       {teContingencia, "2"},
                       {teSCAN, "3"},
                       {teDPEC, "4"},
                       {teFSDA, "5"},
                       {teSVCAN, "6"},
                       {teSVCRS, "7"},
                       {teSVCSP, "8"},
                       {teOffLine, "9"}}),
        PDV_CONVERSAO(TipoAmbiente, 2, taProducao, {{taProducao, "1"}, {taHomologacao, "2"}}),
        PDV_CONVERSAO(SituacaoEmissor, 2, seHomologacao, {{seHomologacao, "0"}, {seProducao, "1"}}),
        PDV_CONVERSAO(ProcessoEmissao, 4, peAplicativoContribuinte,
                      {{peAplicativoContribuinte, "0"},
                       {peAvulsaFisco, "1"},
                       {peAvulsaContribuinte, "2"},
                       {peContribuinteAplicativoFisco, "3"}}),
        PDV_CONVERSAO(IndicadorProcesso, 6, ipSEFAZ,
                      {{ipSEFAZ, "0"},
                       {ipJusticaFederal, "1"},
                       {ipJusticaEstadual, "2"},
                       {ipSecexRFB, "3"},
                       {ipCONFAZ, "4"},
                       {ipOutros, "9"}}),
        PDV_CONVERSAO(CRT, 3, crtRegimeNormal,
                      {{crtSimplesNacional, "1"}, {crtSimplesExcessoReceita, "2"}, {crtRegimeNormal, "3"}}, {},
                      {{crtRegimeNormal, ""}}),
        PDV_CONVERSAO(IndicadorTotal, 2, itNaoSomaTotalNFe, {{itNaoSomaTotalNFe, "0"}, {itSomaTotalNFe, "1"}}),
        PDV_CONVERSAO(ECFModRef, 4, ECFModRefVazio,
                      {{ECFModRefVazio, ""}, {ECFModRef2B, "2B"}, {ECFModRef2C, "2C"}, {ECFModRef2D, "2D"}}),
    };
}

PDV_TESTES_DE_CODIGOS(CodigosEmissao, Conversoes());

// The texts stand in the order of the enum values, not of the codes: OUTROS is the sixth text, for
// the value with ordinal 5, although its code is "9".
std::vector<teste::DescricoesEsperadas> TodasDescricoes() {
    return {
        Descricoes("IndicadorProcesso", IndicadorProcessoToDescricao,
                   {"SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "CONFAZ", "OUTROS"}),
    };
}

PDV_TESTES_DE_DESCRICOES(CodigosEmissao, TodasDescricoes());

// Reading compares the whole text and trims nothing, so a blank on either side makes it unknown.
// The returned value is then the fallback, which is also a legitimate value, so only the flag
// tells the two cases apart: "0" gives taProducao just as "1" does, but with false.
TEST(CodigosEmissao, TextsThatAreNoCode) {
    ConfereLeitura(StrToTipoAmbiente, "2", taHomologacao, true);
    ConfereLeitura(StrToTipoAmbiente, " 2", taProducao, false);
    ConfereLeitura(StrToTipoAmbiente, "2 ", taProducao, false);
    ConfereLeitura(StrToTipoAmbiente, "", taProducao, false);
    ConfereLeitura(StrToTipoAmbiente, "0", taProducao, false);
    ConfereLeitura(StrToTipoEmissao, "0", teNormal, false);
    ConfereLeitura(StrToTipoEmissao, "10", teNormal, false);
    ConfereLeitura(StrToIndicadorPagamento, "3", ipVista, false);
    // "5" lies in the gap between "4" and "9" and must not be taken for the ordinal of ipOutros.
    ConfereLeitura(StrToIndicadorProcesso, "5", ipSEFAZ, false);
    // Letter case is ignored, but a code cut short, as in the next check, does not match.
    ConfereLeitura(StrToECFModRef, "2b", ECFModRef2B, true);
    ConfereLeitura(StrToECFModRef, "2", ECFModRefVazio, false);
}

TEST(CodigosEmissao, CrtWritesThreeAndReadsEmptyAsRegimeNormal) {
    EXPECT_EQ(CRTToStr(crtRegimeNormal), "3");
    ConfereLeitura(StrToCRT, "", crtRegimeNormal, true);
    // An unlisted text gives the same value as the empty one; only the flag differs.
    ConfereLeitura(StrToCRT, "4", crtRegimeNormal, false);
    ConfereLeitura(StrToCRT, "0", crtRegimeNormal, false);
}

TEST(CodigosEmissao, UnlistedItemTotalIsNotSummed) {
    // Ordinals and codes run in opposite directions here: itSomaTotalNFe is 0 but is written "1".
    // Casting a code to the enum would invert its meaning, and the fallback is not the value with
    // ordinal 0.
    static_assert(itSomaTotalNFe == 0 && itNaoSomaTotalNFe == 1);
    ConfereLeitura(StrToIndicadorTotal, "2", itNaoSomaTotalNFe, false);
}

TEST(CodigosEmissao, CrtToRegTrib) {
    EXPECT_EQ(CRTToRegTrib(crtSimplesNacional), RTSimplesNacional);
    // Code 2 leaves the Simples group in this mapping, so it is not enough to test for the two
    // Simples names.
    EXPECT_EQ(CRTToRegTrib(crtSimplesExcessoReceita), RTRegimeNormal);
    EXPECT_EQ(CRTToRegTrib(crtRegimeNormal), RTRegimeNormal);
}

TEST(CodigosEmissao, ProcessOriginDescriptionOutsideTheValues) {
    // The six values have ordinals 0 to 5, so 6 is the first one outside; it must give an empty
    // text and not read past the table.
    EXPECT_EQ(IndicadorProcessoToDescricao(static_cast<TpcnIndicadorProcesso>(6)), "");
}

}  // namespace
}  // namespace pdv
