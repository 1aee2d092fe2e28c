#pragma once
// Codes of the document and its parties: direction, destination of the
// operation, final-consumer and buyer-presence indicators, the recipient's
// state-registration indicator, the author type of events, the operation of
// the CSC administration service and the indicators and situations of the
// document-distribution and recipient-manifestation services. Each table is
// an exact two-way mapping; the gaps in the code ranges belong to the layout.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"

namespace pdv {

enum TpcnIndicadorEmissor : std::uint8_t { ieTodos, ieRaizCNPJDiferente };
std::string IndicadorEmissorToStr(TpcnIndicadorEmissor valor);
TpcnIndicadorEmissor StrToIndicadorEmissor(bool& ok, std::string_view texto);

enum TpcnIndicadorContinuacao : std::uint8_t { icNaoPossuiMaisDocumentos, icPossuiMaisDocumentos };
std::string IndicadorContinuacaoToStr(TpcnIndicadorContinuacao valor);
TpcnIndicadorContinuacao StrToIndicadorContinuacao(bool& ok, std::string_view texto);

enum TpcnSituacaoManifDest : std::uint8_t {
    smdSemManifestacao,
    smdConfirmada,
    smdDesconhecida,
    smdOperacaoNaoRealizada,
    smdCiencia
};
std::string SituacaoManifDestToStr(TpcnSituacaoManifDest valor);
TpcnSituacaoManifDest StrToSituacaoManifDest(bool& ok, std::string_view texto);

// Destination of the operation, tag idDest.
enum TpcnDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };
std::string DestinoOperacaoToStr(TpcnDestinoOperacao valor);
TpcnDestinoOperacao StrToDestinoOperacao(bool& ok, std::string_view texto);

// Final-consumer indicator, tag indFinal.
enum TpcnConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };
std::string ConsumidorFinalToStr(TpcnConsumidorFinal valor);
TpcnConsumidorFinal StrToConsumidorFinal(bool& ok, std::string_view texto);

// Buyer presence, tag indPres (no "6" to "8").
enum TpcnPresencaComprador : std::uint8_t {
    pcNao,
    pcPresencial,
    pcInternet,
    pcTeleatendimento,
    pcEntregaDomicilio,
    pcPresencialForaEstabelecimento,
    pcOutros
};
std::string PresencaCompradorToStr(TpcnPresencaComprador valor);
TpcnPresencaComprador StrToPresencaComprador(bool& ok, std::string_view texto);

// State-registration indicator of the recipient, tag indIEDest.
enum TpcnindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };
std::string IndIEDestToStr(TpcnindIEDest valor);
TpcnindIEDest StrToIndIEDest(bool& ok, std::string_view texto);

// Author type of an event, tag tpAutor (no "4", "7" or "8").
enum TpcnTipoAutor : std::uint8_t { taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros };
std::string TipoAutorToStr(TpcnTipoAutor valor);
TpcnTipoAutor StrToTipoAutor(bool& ok, std::string_view texto);

// Operation on the NFC-e security code (CSC), tag indOp.
enum TpcnIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
std::string IndOperacaoToStr(TpcnIndOperacao valor);
TpcnIndOperacao StrToIndOperacao(bool& ok, std::string_view texto);

// Situation of a distributed document summary, tag cSitNFe.
enum TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
std::string SituacaoDFeToStr(TSituacaoDFe valor);
TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view texto);

// Direction of the document, tag tpNF.
enum TpcnTipoNFe : std::uint8_t { tnEntrada, tnSaida };
std::string TipoNFeToStr(TpcnTipoNFe valor);
TpcnTipoNFe StrToTipoNFe(bool& ok, std::string_view texto);

}  // namespace pdv
