// Code tables: every entry both ways, the entries one direction only gives
// back, the empty code where nothing else writes, and unlisted texts.

#include "fiscal/codes/codigosidentificacao.h"

#include <gtest/gtest.h>

#include "fiscal/codes/tests/tabelaconversao.h"

namespace pdv {
namespace {

using teste::ConfereLeitura;

// Builds the expected enum and text pairs for the identification codes, which the shared macros
// turn into tests, and then checks by hand some texts that are no code. Each row gives a name
// stem, the number of values, the value returned for unlisted texts, and the pairs. The
// hand-written tests call the StrTo readers of the same stems and expect that fall-back value
// together with false. A new enum value therefore needs both a pair and a higher count in its row.
std::vector<teste::ConversaoEsperada> Conversoes() {
    return {
        PDV_CONVERSAO(IndicadorEmissor, 2, ieTodos, {{ieTodos, "0"}, {ieRaizCNPJDiferente, "1"}}),
        PDV_CONVERSAO(IndicadorContinuacao, 2, icNaoPossuiMaisDocumentos,
                      {{icNaoPossuiMaisDocumentos, "0"}, {icPossuiMaisDocumentos, "1"}}),
        PDV_CONVERSAO(SituacaoManifDest, 5, smdSemManifestacao,
                      {{smdSemManifestacao, "0"},
                       {smdConfirmada, "1"},
                       {smdDesconhecida, "2"},
                       {smdOperacaoNaoRealizada, "3"},
                       {smdCiencia, "4"}}),
        PDV_CONVERSAO(DestinoOperacao, 3, doInterna, {{doInterna, "1"}, {doInterestadual, "2"}, {doExterior, "3"}}),
        PDV_CONVERSAO(ConsumidorFinal, 2, cfNao, {{cfNao, "0"}, {cfConsumidorFinal, "1"}}),
        PDV_CONVERSAO(PresencaComprador, 7, pcNao,
                      {{pcNao, "0"},
                       {pcPresencial, "1"},
                       {pcInternet, "2"},
                       {pcTeleatendimento, "3"},
                       {pcEntregaDomicilio, "4"},
                       {pcPresencialForaEstabelecimento, "5"},
                       {pcOutros, "9"}}),
        PDV_CONVERSAO(IndIEDest, 3, inContribuinte, {{inContribuinte, "1"}, {inIsento, "2"}, {inNaoContribuinte, "9"}}),
        PDV_CONVERSAO(TipoAutor, 6, taEmpresaEmitente,
                      {{taEmpresaEmitente, "1"},
                       {taEmpresaDestinataria, "2"},
                       {taEmpresa, "3"},
                       {taFisco, "5"},
                       {taRFB, "6"},
                       {taOutros, "9"}}),
        PDV_CONVERSAO(IndOperacao, 3, ioConsultaCSC, {{ioConsultaCSC, "1"}, {ioNovoCSC, "2"}, {ioRevogaCSC, "3"}}),
        PDV_CONVERSAO(SituacaoDFe, 4, snAutorizado,
                      {{snAutorizado, "1"}, {snDenegado, "2"}, {snCancelado, "3"}, {snEncerrado, "4"}}),
        PDV_CONVERSAO(TipoNFe, 2, tnEntrada, {{tnEntrada, "0"}, {tnSaida, "1"}}),
    };
}

// The sibling test files define a Conversoes of the same signature in pdv too; the unnamed
// namespace keeps them apart when they are linked together.
PDV_TESTES_DE_CODIGOS(CodigosIdentificacao, Conversoes());

TEST(CodigosIdentificacao, GapsAndLeadingZerosAreNoCodes) {
    ConfereLeitura(StrToPresencaComprador, "6", pcNao, false);
    // Read as a number, "01" would be 1 and give tnSaida. Expecting tnEntrada with false pins that
    // the text itself is compared.
    ConfereLeitura(StrToTipoNFe, "01", tnEntrada, false);
    // No row lists an empty text for this type. The value equals that of a real "0", so only the
    // false tells them apart.
    ConfereLeitura(StrToTipoNFe, "", tnEntrada, false);
    // Author codes jump from "3" to "5", so "4" must not slide to a neighbouring entry.
    ConfereLeitura(StrToTipoAutor, "4", taEmpresaEmitente, false);
    ConfereLeitura(StrToIndIEDest, "3", inContribuinte, false);
}

}  // namespace
}  // namespace pdv
