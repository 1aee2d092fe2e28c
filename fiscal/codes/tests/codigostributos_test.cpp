// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigostributos.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;
using teste::Descricoes;

// Lists the expected tax situation codes for IPI, PIS, COFINS and ISSQN, with vehicle and invoice
// model codes, and passes them to the shared table tests. The IPI pairs are not in numeric order:
// 00, 49, 50 and 99 come first, matching the ordinals asserted further down. PIS and COFINS have
// the same 33 codes, but only PIS has its descriptions written out; a later test walks both enums
// side by side and so extends that check to COFINS. The remaining tests cover missing zeros, gaps
// and letters.
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(CstIpi, 14, ipi00,
                      {{ipi00, "00"},
                       {ipi49, "49"},
                       {ipi50, "50"},
                       {ipi99, "99"},
                       {ipi01, "01"},
                       {ipi02, "02"},
                       {ipi03, "03"},
                       {ipi04, "04"},
                       {ipi05, "05"},
                       {ipi51, "51"},
                       {ipi52, "52"},
                       {ipi53, "53"},
                       {ipi54, "54"},
                       {ipi55, "55"}}),
        PDV_CONVERSAO(
            CstPis, 33, pis01,
            {{pis01, "01"}, {pis02, "02"}, {pis03, "03"}, {pis04, "04"}, {pis05, "05"}, {pis06, "06"}, {pis07, "07"},
             {pis08, "08"}, {pis09, "09"}, {pis49, "49"}, {pis50, "50"}, {pis51, "51"}, {pis52, "52"}, {pis53, "53"},
             {pis54, "54"}, {pis55, "55"}, {pis56, "56"}, {pis60, "60"}, {pis61, "61"}, {pis62, "62"}, {pis63, "63"},
             {pis64, "64"}, {pis65, "65"}, {pis66, "66"}, {pis67, "67"}, {pis70, "70"}, {pis71, "71"}, {pis72, "72"},
             {pis73, "73"}, {pis74, "74"}, {pis75, "75"}, {pis98, "98"}, {pis99, "99"}}),
        PDV_CONVERSAO(
            CstCofins, 33, cof01,
            {{cof01, "01"}, {cof02, "02"}, {cof03, "03"}, {cof04, "04"}, {cof05, "05"}, {cof06, "06"}, {cof07, "07"},
             {cof08, "08"}, {cof09, "09"}, {cof49, "49"}, {cof50, "50"}, {cof51, "51"}, {cof52, "52"}, {cof53, "53"},
             {cof54, "54"}, {cof55, "55"}, {cof56, "56"}, {cof60, "60"}, {cof61, "61"}, {cof62, "62"}, {cof63, "63"},
             {cof64, "64"}, {cof65, "65"}, {cof66, "66"}, {cof67, "67"}, {cof70, "70"}, {cof71, "71"}, {cof72, "72"},
             {cof73, "73"}, {cof74, "74"}, {cof75, "75"}, {cof98, "98"}, {cof99, "99"}}),
        PDV_CONVERSAO(ISSQNcSitTrib, 5, ISSQNcSitTribVazio,
                      {{ISSQNcSitTribVazio, ""},
                       {ISSQNcSitTribNORMAL, "N"},
                       {ISSQNcSitTribRETIDA, "R"},
                       {ISSQNcSitTribSUBSTITUTA, "S"},
                       {ISSQNcSitTribISENTA, "I"}}),
        PDV_CONVERSAO(TipoRodado, 7, trNaoAplicavel,
                      {{trNaoAplicavel, "00"},
                       {trTruck, "01"},
                       {trToco, "02"},
                       {trCavaloMecanico, "03"},
                       {trVAN, "04"},
                       {trUtilitario, "05"},
                       {trOutros, "06"}}),
        PDV_CONVERSAO(TipoCarroceria, 6, tcNaoAplicavel,
                      {{tcNaoAplicavel, "00"},
                       {tcAberta, "01"},
                       {tcFechada, "02"},
                       {tcGraneleira, "03"},
                       {tcPortaContainer, "04"},
                       {tcSider, "05"}}),
        PDV_CONVERSAO(ModeloNF, 2, moNF011AAvulsa, {{moNF011AAvulsa, "01"}, {moNFProdutor, "04"}}),
    };
}

PDV_TESTES_DE_CODIGOS(CodigosTributos, Conversoes());

// Holds the PIS descriptions alone, in the order of the code pairs above. COFINS needs no list of
// its own, since CofinsHasThePisCodesAndDescriptions compares its texts with these. Each text
// starts with its own two-digit code, so a changed code has to be changed here as well as in the
// pair table.
std::vector<teste::DescricoesEsperadas> TodasDescricoes() {
    return {
        Descricoes(
            "CstPis", CstPisToDescricao,
            {"01 - Operação Tributável com Alíquota Básica",
             "02 - Operação Tributável com Alíquota Diferenciada",
             "03 - Operação Tributável com Alíquota por Unidade de Medida de Produto",
             "04 - Operação Tributável Monofásica - Revenda a Alíquota Zero",
             "05 - Operação Tributável por Substituição Tributária",
             "06 - Operação Tributável a Alíquota Zero",
             "07 - Operação Isenta da Contribuição",
             "08 - Operação sem Incidência da Contribuição",
             "09 - Operação com Suspensão da Contribuição",
             "49 - Outras Operações de Saída",
             "50 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
             "51 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno",
             "52 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação",
             "53 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno",
             "54 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação",
             "55 - Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação",
             "56 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação",
             "60 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
             "61 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno",
             "62 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação",
             "63 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno",
             "64 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação",
             "65 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação",
             "66 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação",
             "67 - Crédito Presumido - Outras Operações",
             "70 - Operação de Aquisição sem Direito a Crédito",
             "71 - Operação de Aquisição com Isenção",
             "72 - Operação de Aquisição com Suspensão",
             "73 - Operação de Aquisição a Alíquota Zero",
             "74 - Operação de Aquisição sem Incidência da Contribuição",
             "75 - Operação de Aquisição por Substituição Tributária",
             "98 - Outras Operações de Entrada",
             "99 - Outras Operações"}),
    };
}

PDV_TESTES_DE_DESCRICOES(CodigosTributos, TodasDescricoes());

// The IPI writer puts the values of ordinal below 4 in the taxed group.
static_assert(ipi00 == 0 && ipi49 == 1 && ipi50 == 2 && ipi99 == 3 && ipi01 == 4);

// Ties the two enums together by ordinal, code and text. An entry added to one of them must be
// added to the other at the same position, or this test or its assertion fails.
TEST(CodigosTributos, CofinsHasThePisCodesAndDescriptions) {
    // The unary plus turns each enumerator into an integer, so two different enum types are
    // compared as plain numbers. The first, a middle and the last entry are matched, and pis99 ==
    // 32 fixes the number of values at 33, counted from 0.
    static_assert(+cof01 == +pis01 && +cof56 == +pis56 && +cof99 == +pis99 && pis99 == 32);
    // The bound is inclusive because pis99 is the last value and not a count; with < the entry
    // "99" would be skipped.
    for (int v = 0; v <= pis99; ++v) {
        // The same ordinal is cast to both enums. At v = 32 these are cof99 and pis99, and both
        // must be written "99".
        EXPECT_EQ(CstCofinsToStr(static_cast<TpcnCstCofins>(v)), CstPisToStr(static_cast<TpcnCstPis>(v)));
        // The PIS texts are checked against the literal list above, so equality here covers the
        // COFINS texts too. Wording that should differ between the two would have to leave this
        // loop.
        EXPECT_EQ(CstCofinsToDescricao(static_cast<TpcnCstCofins>(v)), CstPisToDescricao(static_cast<TpcnCstPis>(v)));
    }
}

// All these types use two-digit codes, so a number that lost its zero on the way must be refused
// and not guessed. The other cases are two-digit texts that fall in a gap of their table.
TEST(CodigosTributos, CodesKeepTheirLeadingZero) {
    // "09" is pis09. The bare "9" gives pis01 with false, and pis01 is a real taxed situation, so
    // the flag must be looked at before the value is used.
    ConfereLeitura(StrToCstPis, "9", pis01, false);
    // The width is right here, but the PIS codes jump from "09" to "49".
    ConfereLeitura(StrToCstPis, "10", pis01, false);
    ConfereLeitura(StrToCstCofins, "1", cof01, false);
    // Even zero needs both digits: "00" is ipi00 with true, while "0" gives the same value with
    // false.
    ConfereLeitura(StrToCstIpi, "0", ipi00, false);
    // "06" is trOutros. The bare "6" is refused, although 6 is also the position of trOutros when
    // the pairs are counted from 0.
    ConfereLeitura(StrToTipoRodado, "6", trNaoAplicavel, false);
    // Only "01" and "04" are listed, so a text between them must not be taken for either.
    ConfereLeitura(StrToModeloNF, "02", moNF011AAvulsa, false);
}

TEST(CodigosTributos, IssqnSituationLetters) {
    // The table lists the capital "R"; a small letter is accepted as the same code and gives true.
    ConfereLeitura(StrToISSQNcSitTrib, "r", ISSQNcSitTribRETIDA, true);
    // An unknown letter gives the same value as the empty text, which is a listed code. Only the
    // false separates a bad letter from a field left blank.
    ConfereLeitura(StrToISSQNcSitTrib, "X", ISSQNcSitTribVazio, false);
}

}  // namespace
}  // namespace pdv
