/*
 * Translates the codes of a fiscal document's identification fields to enum values and back. Each
 * constant table pairs a code text with an enumerator, and the macro after it turns that table
 * into the ToStr and StrTo functions the header declares, so changing a mapping means changing a
 * row. The tables are constant, so the functions can be called in any order. Row order still
 * counts on reading, because an unlisted text yields the first row's value.
 */
#include "fiscal/codes/codigosidentificacao.h"

namespace pdv {

constexpr EntradaCodigo kIndicadorEmissor[] = {{"0", ieTodos}, {"1", ieRaizCNPJDiferente}};
PDV_DEFINE_PAR_CODIGOS(IndicadorEmissor, TpcnIndicadorEmissor, kIndicadorEmissor)

constexpr EntradaCodigo kIndicadorContinuacao[] = {
    {"0", icNaoPossuiMaisDocumentos},
    {"1", icPossuiMaisDocumentos},
};
PDV_DEFINE_PAR_CODIGOS(IndicadorContinuacao, TpcnIndicadorContinuacao, kIndicadorContinuacao)

constexpr EntradaCodigo kSituacaoManifDest[] = {
    {"0", smdSemManifestacao},      {"1", smdConfirmada}, {"2", smdDesconhecida},
    {"3", smdOperacaoNaoRealizada}, {"4", smdCiencia},
};
PDV_DEFINE_PAR_CODIGOS(SituacaoManifDest, TpcnSituacaoManifDest, kSituacaoManifDest)

constexpr EntradaCodigo kDestinoOperacao[] = {
    {"1", doInterna},
    {"2", doInterestadual},
    {"3", doExterior},
};
// The codes start at "1" but the enumerators at 0: "1" is doInterna, whose number is 0. Convert
// through the table, not by casting the digit.
PDV_DEFINE_PAR_CODIGOS(DestinoOperacao, TpcnDestinoOperacao, kDestinoOperacao)

constexpr EntradaCodigo kConsumidorFinal[] = {{"0", cfNao}, {"1", cfConsumidorFinal}};
PDV_DEFINE_PAR_CODIGOS(ConsumidorFinal, TpcnConsumidorFinal, kConsumidorFinal)

constexpr EntradaCodigo kPresencaComprador[] = {
    {"0", pcNao},
    {"1", pcPresencial},
    {"2", pcInternet},
    {"3", pcTeleatendimento},
    {"4", pcEntregaDomicilio},
    {"5", pcPresencialForaEstabelecimento},
    {"9", pcOutros},
};
// The jump to "9" breaks the match between code and number: "5" is value 5, but "9" is pcOutros,
// value 6.
PDV_DEFINE_PAR_CODIGOS(PresencaComprador, TpcnPresencaComprador, kPresencaComprador)

constexpr EntradaCodigo kIndIEDest[] = {
    {"1", inContribuinte},
    {"2", inIsento},
    {"9", inNaoContribuinte},
};
PDV_DEFINE_PAR_CODIGOS(IndIEDest, TpcnindIEDest, kIndIEDest)

constexpr EntradaCodigo kTipoAutor[] = {
    {"1", taEmpresaEmitente}, {"2", taEmpresaDestinataria}, {"3", taEmpresa}, {"5", taFisco}, {"6", taRFB},
    {"9", taOutros},
};
// With "4" absent, "5" gives taFisco, value 3, and "9" gives taOutros, value 5.
PDV_DEFINE_PAR_CODIGOS(TipoAutor, TpcnTipoAutor, kTipoAutor)

constexpr EntradaCodigo kIndOperacao[] = {
    {"1", ioConsultaCSC},
    {"2", ioNovoCSC},
    {"3", ioRevogaCSC},
};
PDV_DEFINE_PAR_CODIGOS(IndOperacao, TpcnIndOperacao, kIndOperacao)

constexpr EntradaCodigo kSituacaoDFe[] = {
    {"1", snAutorizado},
    {"2", snDenegado},
    {"3", snCancelado},
    {"4", snEncerrado},
};
PDV_DEFINE_PAR_CODIGOS(SituacaoDFe, TSituacaoDFe, kSituacaoDFe)

constexpr EntradaCodigo kTipoNFe[] = {{"0", tnEntrada}, {"1", tnSaida}};
PDV_DEFINE_PAR_CODIGOS(TipoNFe, TpcnTipoNFe, kTipoNFe)

}  // namespace pdv
