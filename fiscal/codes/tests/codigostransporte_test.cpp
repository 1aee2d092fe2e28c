// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigostransporte.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;
using teste::Descricoes;

// Supplies the expected codes for transport units, routes, import forms, measures and modes to the
// shared table tests, and the matching display texts to the description tests. Some of these types
// use bare numbers and others two digits padded with a zero, and the display text does not always
// show the same width as the code. The tests at the end therefore check codes of the wrong width,
// and also the text given for a measure outside the enum.
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(UnidTransp, 7, utRodoTracao,
                      {{utRodoTracao, "1"},
                       {utRodoReboque, "2"},
                       {utNavio, "3"},
                       {utBalsa, "4"},
                       {utAeronave, "5"},
                       {utVagao, "6"},
                       {utOutros, "7"}}),
        PDV_CONVERSAO(UnidCarga, 4, ucContainer, {{ucContainer, "1"}, {ucULD, "2"}, {ucPallet, "3"}, {ucOutros, "4"}}),
        PDV_CONVERSAO(TipoViaTransp, 13, tvMaritima,
                      {{tvMaritima, "1"},
                       {tvFluvial, "2"},
                       {tvLacustre, "3"},
                       {tvAerea, "4"},
                       {tvPostal, "5"},
                       {tvFerroviaria, "6"},
                       {tvRodoviaria, "7"},
                       {tvConduto, "8"},
                       {tvMeiosProprios, "9"},
                       {tvEntradaSaidaFicta, "10"},
                       {tvCourier, "11"},
                       {tvEmMaos, "12"},
                       {tvPorReboque, "13"}}),
        PDV_CONVERSAO(TipoIntermedio, 3, tiContaPropria,
                      {{tiContaPropria, "1"}, {tiContaOrdem, "2"}, {tiEncomenda, "3"}}),
        PDV_CONVERSAO(Prop, 3, tpTACAgregado, {{tpTACAgregado, "0"}, {tpTACIndependente, "1"}, {tpOutros, "2"}}),
        PDV_CONVERSAO(UnidMed, 6, uM3,
                      {{uM3, "00"}, {uKG, "01"}, {uTON, "02"}, {uUNIDADE, "03"}, {uLITROS, "04"}, {uMMBTU, "05"}}),
        PDV_CONVERSAO(Modal, 6, mdRodoviario,
                      {{mdRodoviario, "01"},
                       {mdAereo, "02"},
                       {mdAquaviario, "03"},
                       {mdFerroviario, "04"},
                       {mdDutoviario, "05"},
                       {mdMultimodal, "06"}}),
        PDV_CONVERSAO(TipoNavegacao, 2, tnInterior, {{tnInterior, "0"}, {tnCabotagem, "1"}}),
    };
}

PDV_TESTES_DE_CODIGOS(CodigosTransporte, Conversoes());

// The texts follow the order of the code pairs above. Those of TipoViaTransp begin with a
// two-digit number although the code has no padding: tvMaritima is written "1" but described as
// "01 - Marítima", so a code can't be cut out of its description. The measures are tested through
// UnidMedToSigla, and their short forms are not the enum names: uUNIDADE gives "UND" and uLITROS
// gives "LT".
std::vector<teste::DescricoesEsperadas> TodasDescricoes() {
    return {
        Descricoes("TipoViaTransp", TipoViaTranspToDescricao,
                   {"01 - Marítima", "02 - Fluvial", "03 - Lacustre", "04 - Aérea", "05 - Postal", "06 - Ferroviária",
                    "07 - Rodoviária", "08 - Conduto / Rede Transmissão", "09 - Meios Próprios",
                    "10 - Entrada / Saída ficta", "11 - Courier", "12 - Em mãos", "13 - Por reboque"}),
        Descricoes(
            "TipoIntermedio", TipoIntermedioToDescricao,
            {"1 - Importação por conta própria", "2 - Importação por conta e ordem", "3 - Importação por encomenda"}),
        Descricoes("Modal", ModalToDescricao,
                   {"RODOVIÁRIO", "AÉREO", "AQUAVIÁRIO", "FERROVIÁRIO", "DUTOVIÁRIO", "MULTIMODAL"}),
        Descricoes("UnidMedSigla", UnidMedToSigla, {"M3", "KG", "TON", "UND", "LT", "MMBTU"}),
    };
}

PDV_TESTES_DE_DESCRICOES(CodigosTransporte, TodasDescricoes());

TEST(CodigosTransporte, CodeWidthMatters) {
    // "01" is how the description of tvMaritima starts, but the code is "1", so the padded form is
    // refused.
    ConfereLeitura(StrToTipoViaTransp, "01", tvMaritima, false);
    // The reverse of the case above: Modal codes are padded, and "1" is refused where "01" is
    // accepted.
    ConfereLeitura(StrToModal, "1", mdRodoviario, false);
    // "05" is uMMBTU. Without the zero the reader falls back to uM3, a real unit, so ignoring the
    // flag would silently change the measure.
    ConfereLeitura(StrToUnidMed, "5", uM3, false);
    // Names are not accepted in place of codes; ucOutros is reached only through "4".
    ConfereLeitura(StrToUnidCarga, "Outros", ucContainer, false);
}

// Values past the enum get a fixed placeholder text, not an empty one, so the result can't be
// tested for emptiness to detect them.
TEST(CodigosTransporte, UnitAbbreviationOutsideTheValues) {
    // The six units take 0 to 5, which makes 6 the first value out of range.
    EXPECT_EQ(UnidMedToSigla(static_cast<TUnidMed>(6)), "NÃO DEFINIDO");
    EXPECT_EQ(UnidMedToSigla(static_cast<TUnidMed>(255)), "NÃO DEFINIDO");
}

}  // namespace
}  // namespace pdv
