#pragma once
// Codes of the enumerated fields of the NF-e layout proper: purpose,
// operation type, condition and weapon type of the vehicle and weapon groups,
// production scale, freight modality, intermediary, concession act of an
// export, import indicator of a fuel item, reason for a reduced specific
// rate, whether the substitution PIS and COFINS enter the total, and the two
// enumerated fields of event details. Where a table has the empty code, the
// empty text is the code of the value that marks an absent field.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

// Purpose of the document, tag finNFe.
enum TpcnFinalidadeNFe : std::uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
std::string FinalidadeNFeToStr(TpcnFinalidadeNFe valor);
TpcnFinalidadeNFe StrToFinalidadeNFe(bool& ok, std::string_view texto);

enum TpcnIndicadorNFe : std::uint8_t { inTodas, inSemManifestacaoComCiencia, inSemManifestacaoSemCiencia };
std::string IndicadorNFeToStr(TpcnIndicadorNFe valor);
TpcnIndicadorNFe StrToIndicadorNFe(bool& ok, std::string_view texto);

// Operation type of the new-vehicle group, tag tpOp. "0" is the last value.
enum TpcnTipoOperacao : std::uint8_t { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
std::string TipoOperacaoToStr(TpcnTipoOperacao valor);
TpcnTipoOperacao StrToTipoOperacao(bool& ok, std::string_view texto);

// Vehicle condition, tag condVeic.
enum TpcnCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
std::string CondicaoVeiculoToStr(TpcnCondicaoVeiculo valor);
TpcnCondicaoVeiculo StrToCondicaoVeiculo(bool& ok, std::string_view texto);

// Weapon type, tag tpArma.
enum TpcnTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };
std::string TipoArmaToStr(TpcnTipoArma valor);
TpcnTipoArma StrToTipoArma(bool& ok, std::string_view texto);

// Production-scale indicator, tag indEscala.
enum TpcnIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
std::string IndEscalaToStr(TpcnIndEscala valor);
TpcnIndEscala StrToIndEscala(bool& ok, std::string_view texto);

// Freight modality, tag modFrete.
enum TpcnModalidadeFrete : std::uint8_t {
    mfContaEmitente,
    mfContaDestinatario,
    mfContaTerceiros,
    mfProprioRemetente,
    mfProprioDestinatario,
    mfSemFrete
};
std::string ModalidadeFreteToStr(TpcnModalidadeFrete valor);
TpcnModalidadeFrete StrToModalidadeFrete(bool& ok, std::string_view texto);

// Permission of an interested party, tag tpAutorizacao of the event detail.
enum TAutorizacao : std::uint8_t { taNaoPermite, taPermite };
std::string AutorizacaoToStr(TAutorizacao valor);
TAutorizacao StrToAutorizacao(bool& ok, std::string_view texto);

// Intermediary indicator, tag indIntermed.
enum TindIntermed : std::uint8_t { iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador };
std::string IndIntermedToStr(TindIntermed valor);
TindIntermed StrToIndIntermed(bool& ok, std::string_view texto);

// Type of concession act, tag tpAto (codes keep their leading zero).
enum TtpAto : std::uint8_t {
    taNenhum,
    taTermoAcordo,
    taRegimeEspecial,
    taAutorizacaoEspecifica,
    taAjusteSNIEF,
    taConvenioICMS
};
std::string TpAtoToStr(TtpAto valor);
TtpAto StrToTpAto(bool& ok, std::string_view texto);

// Import indicator of a fuel item, tag indImport.
enum TindImport : std::uint8_t { iiNacional, iiImportado };
std::string IndImportToStr(TindImport valor);
TindImport StrToIndImport(bool& ok, std::string_view texto);

// Reason for a reduced specific rate, tag motRedAdRem.
enum TmotRedAdRem : std::uint8_t { motTranspColetivo, motOutros };
std::string MotRedAdRemToStr(TmotRedAdRem valor);
TmotRedAdRem StrToMotRedAdRem(bool& ok, std::string_view texto);

// Reason of a failed delivery, tag tpMotivo of the event detail.
enum TtpMotivo : std::uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };
std::string TpMotivoToStr(TtpMotivo valor);
TtpMotivo StrToTpMotivo(bool& ok, std::string_view texto);

// Whether the substitution PIS enters the total, tag indSomaPISST.
enum TIndSomaPISST : std::uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };
std::string IndSomaPISSTToStr(TIndSomaPISST valor);
TIndSomaPISST StrToIndSomaPISST(bool& ok, std::string_view texto);

// Whether the substitution COFINS enters the total, tag indSomaCOFINSST.
enum TIndSomaCOFINSST : std::uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };
std::string IndSomaCOFINSSTToStr(TIndSomaCOFINSST valor);
TIndSomaCOFINSST StrToIndSomaCOFINSST(bool& ok, std::string_view texto);

// What the fiscal component is busy with (no code table).
enum TStatusVIRiNFe : std::uint8_t {
    stIdle,
    stNFeStatusServico,
    stNFeRecepcao,
    stNFeRetRecepcao,
    stNFeConsulta,
    stNFeCancelamento,
    stNFeInutilizacao,
    stNFeRecibo,
    stNFeCadastro,
    stNFeEmail,
    stNFeCCe,
    stNFeEvento,
    stConsNFeDest,
    stDownloadNFe,
    stAdmCSCNFCe,
    stDistDFeInt,
    stEnvioWebService
};

// Where a printed document shows its payment information (no code table).
enum TpcnInformacoesDePagamento : std::uint8_t { eipNunca, eipAdicionais, eipQuadro };

}  // namespace pdv
