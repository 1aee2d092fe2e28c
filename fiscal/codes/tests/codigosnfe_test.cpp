// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigosnfe.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;

// Lists the expected pairs for the NF-e item, freight and operation codes, runs them through the
// shared table tests, and adds checks of ordinals and of rejected texts. Several types have a
// "none" value whose code is the empty text, so for them an empty field is a listed code and not
// an error. The static assertions hold ordinals at compile time, apart from the texts, because the
// two often differ. The last test covers case, missing zeros and gaps between codes.
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(FinalidadeNFe, 4, fnNormal,
                      {{fnNormal, "1"}, {fnComplementar, "2"}, {fnAjuste, "3"}, {fnDevolucao, "4"}}),
        PDV_CONVERSAO(IndicadorNFe, 3, inTodas,
                      {{inTodas, "0"}, {inSemManifestacaoComCiencia, "1"}, {inSemManifestacaoSemCiencia, "2"}}),
        PDV_CONVERSAO(
            TipoOperacao, 4, toVendaConcessionaria,
            {{toVendaConcessionaria, "1"}, {toFaturamentoDireto, "2"}, {toVendaDireta, "3"}, {toOutros, "0"}}),
        PDV_CONVERSAO(CondicaoVeiculo, 3, cvAcabado, {{cvAcabado, "1"}, {cvInacabado, "2"}, {cvSemiAcabado, "3"}}),
        PDV_CONVERSAO(TipoArma, 2, taUsoPermitido, {{taUsoPermitido, "0"}, {taUsoRestrito, "1"}}),
        PDV_CONVERSAO(IndEscala, 3, ieRelevante, {{ieRelevante, "S"}, {ieNaoRelevante, "N"}, {ieNenhum, ""}}),
        PDV_CONVERSAO(ModalidadeFrete, 6, mfContaEmitente,
                      {{mfContaEmitente, "0"},
                       {mfContaDestinatario, "1"},
                       {mfContaTerceiros, "2"},
                       {mfProprioRemetente, "3"},
                       {mfProprioDestinatario, "4"},
                       {mfSemFrete, "9"}}),
        PDV_CONVERSAO(Autorizacao, 2, taNaoPermite, {{taNaoPermite, "0"}, {taPermite, "1"}}),
        PDV_CONVERSAO(IndIntermed, 3, iiSemOperacao,
                      {{iiSemOperacao, ""}, {iiOperacaoSemIntermediador, "0"}, {iiOperacaoComIntermediador, "1"}}),
        PDV_CONVERSAO(TpAto, 6, taNenhum,
                      {{taNenhum, ""},
                       {taTermoAcordo, "08"},
                       {taRegimeEspecial, "10"},
                       {taAutorizacaoEspecifica, "12"},
                       {taAjusteSNIEF, "14"},
                       {taConvenioICMS, "15"}}),
        PDV_CONVERSAO(IndImport, 2, iiNacional, {{iiNacional, "0"}, {iiImportado, "1"}}),
        PDV_CONVERSAO(MotRedAdRem, 2, motTranspColetivo, {{motTranspColetivo, "1"}, {motOutros, "9"}}),
        PDV_CONVERSAO(TpMotivo, 4, tmNaoEncontrado,
                      {{tmNaoEncontrado, "1"}, {tmRecusa, "2"}, {tmInexistente, "3"}, {tmOutro, "4"}}),
        PDV_CONVERSAO(IndSomaPISST, 3, ispNenhum, {{ispNenhum, ""}, {ispPISSTNaoCompoe, "0"}, {ispPISSTCompoe, "1"}}),
        PDV_CONVERSAO(IndSomaCOFINSST, 3, iscNenhum,
                      {{iscNenhum, ""}, {iscCOFINSSTNaoCompoe, "0"}, {iscCOFINSSTCompoe, "1"}}),
    };
}

PDV_TESTES_DE_CODIGOS(CodigosNFe, Conversoes());

// Ordinals are not codes: toOutros is 3 but is written "0", and mfSemFrete is 5 but is written
// "9". With iiSemOperacao and taNenhum at 0, a zero-initialised field means "none" and has the
// empty code.
static_assert(toOutros == 3 && mfSemFrete == 5 && iiSemOperacao == 0 && taNenhum == 0);
// These two enums have no row in the table above, so only their ordinals are held here. Inserting
// a value before stEnvioWebService or eipQuadro stops the build.
static_assert(stIdle == 0 && stEnvioWebService == 16 && eipNunca == 0 && eipQuadro == 2);

TEST(CodigosNFe, TextsThatAreNoCode) {
    // The table lists only the capital "S", so this shows that the reader ignores case.
    ConfereLeitura(StrToIndEscala, "s", ieRelevante, true);
    // The value is the same as for "S"; a caller that ignores the flag would take an unknown
    // letter for ieRelevante.
    ConfereLeitura(StrToIndEscala, "X", ieRelevante, false);
    ConfereLeitura(StrToIndIntermed, "2", iiSemOperacao, false);
    // The listed code is "08". Without its zero the text is unknown and gives taNenhum, not
    // taTermoAcordo.
    ConfereLeitura(StrToTpAto, "8", taNenhum, false);
    // 5 is the ordinal of mfSemFrete, whose code is "9". A reader that cast the number to the enum
    // would wrongly accept this text.
    ConfereLeitura(StrToModalidadeFrete, "5", mfContaEmitente, false);
    ConfereLeitura(StrToMotRedAdRem, "2", motTranspColetivo, false);
    // The codes run from "0" to "3" although there are four values, so the count itself is no
    // code.
    ConfereLeitura(StrToTipoOperacao, "4", toVendaConcessionaria, false);
}

}  // namespace
}  // namespace pdv
