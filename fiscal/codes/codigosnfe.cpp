/*
 * Holds the code tables of the NF-e layout fields and generates from each one a writer and a
 * reader. A field's value goes out as the text of its row and comes back by looking that text up.
 * Tables with an empty code let an absent field make the round trip as a value of its own. Where
 * that empty row stands matters, since the first row also serves as the result for an unlisted
 * text.
 */
#include "fiscal/codes/codigosnfe.h"

namespace pdv {

constexpr EntradaCodigo kFinalidadeNFe[] = {
    {"1", fnNormal},
    {"2", fnComplementar},
    {"3", fnAjuste},
    {"4", fnDevolucao},
};
PDV_DEFINE_PAR_CODIGOS(FinalidadeNFe, TpcnFinalidadeNFe, kFinalidadeNFe)

constexpr EntradaCodigo kIndicadorNFe[] = {
    {"0", inTodas},
    {"1", inSemManifestacaoComCiencia},
    {"2", inSemManifestacaoSemCiencia},
};
PDV_DEFINE_PAR_CODIGOS(IndicadorNFe, TpcnIndicadorNFe, kIndicadorNFe)

constexpr EntradaCodigo kTipoOperacao[] = {
    {"1", toVendaConcessionaria},
    {"2", toFaturamentoDireto},
    {"3", toVendaDireta},
    {"0", toOutros},
};
// The row for "0" stands last, so an unlisted text gives toVendaConcessionaria, not toOutros.
// Numbers and codes differ too: "1" is value 0 and "0" is value 3.
PDV_DEFINE_PAR_CODIGOS(TipoOperacao, TpcnTipoOperacao, kTipoOperacao)

constexpr EntradaCodigo kCondicaoVeiculo[] = {
    {"1", cvAcabado},
    {"2", cvInacabado},
    {"3", cvSemiAcabado},
};
PDV_DEFINE_PAR_CODIGOS(CondicaoVeiculo, TpcnCondicaoVeiculo, kCondicaoVeiculo)

constexpr EntradaCodigo kTipoArma[] = {{"0", taUsoPermitido}, {"1", taUsoRestrito}};
PDV_DEFINE_PAR_CODIGOS(TipoArma, TpcnTipoArma, kTipoArma)

constexpr EntradaCodigo kIndEscala[] = {{"S", ieRelevante}, {"N", ieNaoRelevante}, {"", ieNenhum}};
// The empty row is last, so empty text gives ieNenhum while an unlisted one such as "X" gives
// ieRelevante. A zero-initialised field is ieRelevante and writes "S"; set ieNenhum explicitly for
// an absent field.
PDV_DEFINE_PAR_CODIGOS(IndEscala, TpcnIndEscala, kIndEscala)

constexpr EntradaCodigo kModalidadeFrete[] = {
    {"0", mfContaEmitente},    {"1", mfContaDestinatario},   {"2", mfContaTerceiros},
    {"3", mfProprioRemetente}, {"4", mfProprioDestinatario}, {"9", mfSemFrete},
};
PDV_DEFINE_PAR_CODIGOS(ModalidadeFrete, TpcnModalidadeFrete, kModalidadeFrete)

constexpr EntradaCodigo kAutorizacao[] = {{"0", taNaoPermite}, {"1", taPermite}};
PDV_DEFINE_PAR_CODIGOS(Autorizacao, TAutorizacao, kAutorizacao)

constexpr EntradaCodigo kIndIntermed[] = {
    {"", iiSemOperacao},
    {"0", iiOperacaoSemIntermediador},
    {"1", iiOperacaoComIntermediador},
};
// Here the absent value is 0 and its row comes first, so a zero-initialised field writes empty
// text.
PDV_DEFINE_PAR_CODIGOS(IndIntermed, TindIntermed, kIndIntermed)

constexpr EntradaCodigo kTpAto[] = {
    {"", taNenhum},        {"08", taTermoAcordo},  {"10", taRegimeEspecial}, {"12", taAutorizacaoEspecifica},
    {"14", taAjusteSNIEF}, {"15", taConvenioICMS},
};
// Codes are text, so "08" is listed and "8" is not; the latter ends up at the first row, taNenhum.
PDV_DEFINE_PAR_CODIGOS(TpAto, TtpAto, kTpAto)

constexpr EntradaCodigo kIndImport[] = {{"0", iiNacional}, {"1", iiImportado}};
PDV_DEFINE_PAR_CODIGOS(IndImport, TindImport, kIndImport)

constexpr EntradaCodigo kMotRedAdRem[] = {{"1", motTranspColetivo}, {"9", motOutros}};
PDV_DEFINE_PAR_CODIGOS(MotRedAdRem, TmotRedAdRem, kMotRedAdRem)

constexpr EntradaCodigo kTpMotivo[] = {
    {"1", tmNaoEncontrado},
    {"2", tmRecusa},
    {"3", tmInexistente},
    {"4", tmOutro},
};
PDV_DEFINE_PAR_CODIGOS(TpMotivo, TtpMotivo, kTpMotivo)

constexpr EntradaCodigo kIndSomaPISST[] = {
    {"", ispNenhum},
    {"0", ispPISSTNaoCompoe},
    {"1", ispPISSTCompoe},
};
// The empty code shifts the numbers by one: "0" is value 1 and "1" is value 2.
PDV_DEFINE_PAR_CODIGOS(IndSomaPISST, TIndSomaPISST, kIndSomaPISST)

constexpr EntradaCodigo kIndSomaCOFINSST[] = {
    {"", iscNenhum},
    {"0", iscCOFINSSTNaoCompoe},
    {"1", iscCOFINSSTCompoe},
};
PDV_DEFINE_PAR_CODIGOS(IndSomaCOFINSST, TIndSomaCOFINSST, kIndSomaCOFINSST)

}  // namespace pdv
