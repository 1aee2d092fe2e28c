#pragma once
// Codes of how and where a document is issued: payment indicator, print
// format, tax-percentage basis, emission type, environment, issuer situation,
// emission process, origin of a referenced process, the issuer's tax regime
// (CRT), the item-total indicator and the model of a referenced ECF coupon.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/conversao.h"
#include "fiscal/codes/codigosregime.h"

namespace pdv {

// Payment indicator, tag indPag. ipNenhum writes an empty indPag, and an empty
// or absent indPag reads back as ipNenhum.
enum TpcnIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };
std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento valor);
TpcnIndicadorPagamento StrToIndicadorPagamento(bool& ok, std::string_view texto);

// Print format of the auxiliary document, tag tpImp.
enum TpcnTipoImpressao : std::uint8_t { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
std::string TipoImpressaoToStr(TpcnTipoImpressao valor);
TpcnTipoImpressao StrToTipoImpressao(bool& ok, std::string_view texto);

// Basis of the approximate tax percentage (carried by no tag).
enum TpcnPercentualTributos : std::uint8_t { ptValorProdutos, ptValorNF, ptPersonalizado };
std::string PercentualTributosToStr(TpcnPercentualTributos valor);
TpcnPercentualTributos StrToPercentualTributos(bool& ok, std::string_view texto);

// Emission type, tag tpEmis, also the emission digit of the access key. The
// codes run one above the ordinals: there is no "0".
enum TpcnTipoEmissao : std::uint8_t {
    teNormal,
    teContingencia,
    teSCAN,
    teDPEC,
    teFSDA,
    teSVCAN,
    teSVCRS,
    teSVCSP,
    teOffLine
};
std::string TipoEmissaoToStr(TpcnTipoEmissao valor);
TpcnTipoEmissao StrToTipoEmissao(bool& ok, std::string_view texto);

// Environment, tag tpAmb of documents, requests and answers.
enum TpcnTipoAmbiente : std::uint8_t { taProducao, taHomologacao };
std::string TipoAmbienteToStr(TpcnTipoAmbiente valor);
TpcnTipoAmbiente StrToTipoAmbiente(bool& ok, std::string_view texto);

enum TpcnSituacaoEmissor : std::uint8_t { seHomologacao, seProducao };
std::string SituacaoEmissorToStr(TpcnSituacaoEmissor valor);
TpcnSituacaoEmissor StrToSituacaoEmissor(bool& ok, std::string_view texto);

// Emission process, tag procEmi.
enum TpcnProcessoEmissao : std::uint8_t {
    peAplicativoContribuinte,
    peAvulsaFisco,
    peAvulsaContribuinte,
    peContribuinteAplicativoFisco
};
std::string ProcessoEmissaoToStr(TpcnProcessoEmissao valor);
TpcnProcessoEmissao StrToProcessoEmissao(bool& ok, std::string_view texto);

// Origin of a referenced process, tag indProc. "9" follows "4".
enum TpcnIndicadorProcesso : std::uint8_t {
    ipSEFAZ,
    ipJusticaFederal,
    ipJusticaEstadual,
    ipSecexRFB,
    ipCONFAZ,
    ipOutros
};
std::string IndicadorProcessoToStr(TpcnIndicadorProcesso valor);
TpcnIndicadorProcesso StrToIndicadorProcesso(bool& ok, std::string_view texto);
std::string IndicadorProcessoToDescricao(TpcnIndicadorProcesso valor);

// Issuer's tax regime, tag CRT. The table starts with an extra entry mapping
// the empty text to crtRegimeNormal: writing gives "3" (the later entry),
// reading accepts "" and "3", and an unlisted text gives crtRegimeNormal.
enum TpcnCRT : std::uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
std::string CRTToStr(TpcnCRT valor);
TpcnCRT StrToCRT(bool& ok, std::string_view texto);

// Whether an item adds to the document total, tag indTot. The table lists "0"
// first, so an unlisted text gives itNaoSomaTotalNFe.
enum TpcnIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
std::string IndicadorTotalToStr(TpcnIndicadorTotal valor);
TpcnIndicadorTotal StrToIndicadorTotal(bool& ok, std::string_view texto);

// Model of a referenced ECF coupon, tag mod of refECF.
enum TpcnECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
std::string ECFModRefToStr(TpcnECFModRef valor);
TpcnECFModRef StrToECFModRef(bool& ok, std::string_view texto);

// Tax regime derived from the CRT: RTSimplesNacional for crtSimplesNacional,
// RTRegimeNormal for any other value.
TpcnRegTrib CRTToRegTrib(TpcnCRT valor);

}  // namespace pdv
