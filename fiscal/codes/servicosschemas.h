#pragma once
// Names by which the fiscal stack finds its web services and schema files:
// the SEFAZ services (keys of the service list), the schemas of requests,
// documents and event details, the schemas of documents carried in
// distribution answers, the document model with its service-list prefix,
// the layout version and the version of the NFC-e QR code.

#include "fiscal/codes/codigosnfe.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

enum TLayOut : std::uint8_t {
    LayNfeRecepcao,
    LayNfeRetRecepcao,
    LayNfeCancelamento,
    LayNfeInutilizacao,
    LayNfeConsulta,
    LayNfeStatusServico,
    LayNfeCadastro,
    LayNFeCCe,
    LayNFeEvento,
    LayNFeEventoAN,
    LayNFeConsNFeDest,
    LayNFeDownloadNFe,
    LayNfeAutorizacao,
    LayNfeRetAutorizacao,
    LayAdministrarCSCNFCe,
    LayDistDFeInt,
    LayNFCeEPEC,
    LayNFeURLQRCode,
    LayURLConsultaNFe,
    LayURLConsultaNFCe
};

enum TSchemaNFe : std::uint8_t {
    schErro,
    schNfe,
    schcancNFe,
    schInutNFe,
    schEnvCCe,
    schEnvEventoCancNFe,
    schEnvConfRecebto,
    schEnvEPEC,
    schconsReciNFe,
    schconsSitNFe,
    schconsStatServ,
    schconsCad,
    schenvEvento,
    schconsNFeDest,
    schdownloadNFe,
    schretEnviNFe,
    schadmCscNFCe,
    schdistDFeInt,
    scheventoEPEC,
    schCancSubst,
    schPedProrrog1,
    schPedProrrog2,
    schCanPedProrrog1,
    schCanPedProrrog2,
    schManifDestConfirmacao,
    schManifDestCiencia,
    schManifDestDesconhecimento,
    schManifDestOperNaoRealizada,
    schCompEntrega,
    schCancCompEntrega,
    schAtorInteressadoNFe,
    schInsucessoEntregaNFe,
    schCancInsucessoEntregaNFe
};

enum TSchemaDFe : std::uint8_t {
    schresNFe,
    schresEvento,
    schprocNFe,
    schprocEventoNFe,
    schresCTe,
    schprocCTe,
    schprocCTeOS,
    schprocEventoCTe,
    schresMDFe,
    schprocMDFe,
    schprocEventoMDFe,
    schresBPe,
    schprocBPe,
    schprocEventoBPe,
    schprocGTVe
};

enum TpcnModeloDF : std::uint8_t { moNFe, moNFCe };
enum TpcnVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };
enum TpcnVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200 };

// Service name of a layout; "RecepcaoEvento" stands for three layouts (it
// reads back as LayNFeEventoAN) and the three URL layouts have no name.
std::string LayOutToStr(TLayOut valor);
TLayOut StrToLayOut(bool& ok, std::string_view texto);
TSchemaNFe LayOutToSchemaNFe(TLayOut valor);

// Schema base names: the value's name without "sch".
std::string SchemaNFeToStr(TSchemaNFe valor);
std::string SchemaDFeToStr(TSchemaDFe valor);
// The schema of a name such as "resNFe_v1.01.xsd": the part before the first
// "_", with "sch" put in front unless it starts with it, compared with the
// value names without regard to letter case. An unknown name throws
// std::runtime_error with "\"<name>\" não é um valor TSchemaNFe válido." (or
// TSchemaDFe).
TSchemaNFe StrToSchemaNFe(std::string_view texto);
TSchemaDFe StrToSchemaDFe(std::string_view texto);
// "e" + event code of the event whose detail the schema describes; empty for
// the other schemas.
std::string SchemaEventoToStr(TSchemaNFe valor);

std::string ModeloDFToStr(TpcnModeloDF valor);
TpcnModeloDF StrToModeloDF(bool& ok, std::string_view texto);
std::string ModeloDFToPrefixo(TpcnModeloDF valor);  // "NFCe" for moNFCe, else "NFe"

std::string VersaoDFToStr(TpcnVersaoDF valor);
TpcnVersaoDF StrToVersaoDF(bool& ok, std::string_view texto);
double VersaoDFToDbl(TpcnVersaoDF valor);
// Below 3 ve200, below 3.1 ve300, below 4 ve310, else ve400; NaN gives ve310 with ok false.
TpcnVersaoDF DblToVersaoDF(bool& ok, double numero);

std::string VersaoQrCodeToStr(TpcnVersaoQrCode valor);
TpcnVersaoQrCode StrToVersaoQrCode(bool& ok, std::string_view texto);
double VersaoQrCodeToDbl(TpcnVersaoQrCode valor);

// The code tables of the NF-e layout as constant arrays indexed by their
// enumeration, for code that walks a whole table. The conversions above read
// their own arrays here, with two differences: the three URL layouts have
// names here but none in LayOutToStr, and the two failed-delivery schemas
// are named here without the "NFe" ending that SchemaNFeToStr gives. The
// arrays of the other units' enumerations (finality onwards) repeat their
// units' tables. Each holds one entry per value of its enumeration, sized by
// its last value.

inline constexpr std::string_view kTextosLayOut[LayURLConsultaNFCe + 1] = {
    "NfeRecepcao",        "NfeRetRecepcao",      "NfeCancelamento", "NfeInutilizacao",   "NfeConsultaProtocolo",
    "NfeStatusServico",   "NfeConsultaCadastro", "RecepcaoEvento",  "RecepcaoEvento",    "RecepcaoEvento",
    "NfeConsultaDest",    "NfeDownloadNF",       "NfeAutorizacao",  "NfeRetAutorizacao", "AdministrarCSCNFCe",
    "NFeDistribuicaoDFe", "EventoEPEC",          "URL-QRCode",      "URL-ConsultaNFe",   "URL-ConsultaNFCe",
};
inline constexpr TSchemaNFe kSchemasLayOut[LayURLConsultaNFCe + 1] = {
    schNfe,        schconsReciNFe, schcancNFe,    schInutNFe,     schconsSitNFe,  schconsStatServ, schconsCad,
    schenvEvento,  schenvEvento,   schenvEvento,  schconsNFeDest, schdownloadNFe, schNfe,          schretEnviNFe,
    schadmCscNFCe, schdistDFeInt,  scheventoEPEC, schErro,        schErro,        schErro,
};
inline constexpr std::string_view kTextosSchemaNFe[schCancInsucessoEntregaNFe + 1] = {
    "Erro",
    "Nfe",
    "cancNFe",
    "InutNFe",
    "EnvCCe",
    "EnvEventoCancNFe",
    "EnvConfRecebto",
    "EnvEPEC",
    "consReciNFe",
    "consSitNFe",
    "consStatServ",
    "consCad",
    "envEvento",
    "consNFeDest",
    "downloadNFe",
    "retEnviNFe",
    "admCscNFCe",
    "distDFeInt",
    "eventoEPEC",
    "CancSubst",
    "PedProrrog1",
    "PedProrrog2",
    "CanPedProrrog1",
    "CanPedProrrog2",
    "ManifDestConfirmacao",
    "ManifDestCiencia",
    "ManifDestDesconhecimento",
    "ManifDestOperNaoRealizada",
    "CompEntrega",
    "CancCompEntrega",
    "AtorInteressadoNFe",
    "InsucessoEntrega",
    "CancInsucessoEntrega",
};
inline constexpr std::string_view kTextosSchemaEvento[schCancInsucessoEntregaNFe + 1] = {
    "",        "",        "e110111", "",        "e110110", "",        "",        "e110140", "",
    "",        "",        "",        "",        "",        "",        "",        "",        "",
    "",        "e110112", "e111500", "e111501", "e111502", "e111503", "e210200", "e210210", "e210220",
    "e210240", "e110130", "e110131", "e110150", "e110192", "e110193",
};
inline constexpr std::string_view kTextosSchemaDFe[schprocGTVe + 1] = {
    "resNFe",  "resEvento", "procNFe",        "procEventoNFe", "resCTe",  "procCTe",       "procCTeOS", "procEventoCTe",
    "resMDFe", "procMDFe",  "procEventoMDFe", "resBPe",        "procBPe", "procEventoBPe", "procGTVe",
};
inline constexpr std::string_view kTextosModeloDF[moNFCe + 1] = {"55", "65"};
inline constexpr std::string_view kTextosVersaoDF[ve400 + 1] = {"2.00", "3.00", "3.10", "4.00"};
inline constexpr double kNumerosVersaoDF[ve400 + 1] = {2.0, 3.0, 3.1, 4.0};
inline constexpr std::string_view kTextosVersaoQrCode[veqr200 + 1] = {"0", "1", "2"};
inline constexpr double kNumerosVersaoQrCode[veqr200 + 1] = {0.0, 1.0, 2.0};

inline constexpr std::string_view kTextosFinalidadeNFe[fnDevolucao + 1] = {"1", "2", "3", "4"};
inline constexpr std::string_view kTextosIndicadorNFe[inSemManifestacaoSemCiencia + 1] = {"0", "1", "2"};
inline constexpr std::string_view kTextosTipoOperacao[toOutros + 1] = {"1", "2", "3", "0"};
inline constexpr std::string_view kTextosCondicaoVeiculo[cvSemiAcabado + 1] = {"1", "2", "3"};
inline constexpr std::string_view kTextosTipoArma[taUsoRestrito + 1] = {"0", "1"};
inline constexpr std::string_view kTextosIndEscala[ieNenhum + 1] = {"S", "N", ""};
inline constexpr std::string_view kTextosModalidadeFrete[mfSemFrete + 1] = {"0", "1", "2", "3", "4", "9"};
inline constexpr std::string_view kTextosAutorizacao[taPermite + 1] = {"0", "1"};
inline constexpr std::string_view kTextosIndIntermed[iiOperacaoComIntermediador + 1] = {"", "0", "1"};
inline constexpr std::string_view kTextosTpAto[taConvenioICMS + 1] = {"", "08", "10", "12", "14", "15"};
inline constexpr std::string_view kTextosIndImport[iiImportado + 1] = {"0", "1"};
inline constexpr std::string_view kTextosMotRedAdRem[motOutros + 1] = {"1", "9"};
inline constexpr std::string_view kTextosTpMotivo[tmOutro + 1] = {"1", "2", "3", "4"};

// Print-out descriptions, code and hyphen first.
inline constexpr std::string_view kDescricoesTipoOperacao[toOutros + 1] = {
    "1-VENDA CONCESSIONÁRIA",
    "2-FAT. DIRETO CONS. FINAL",
    "3-VENDA DIRETA",
    "0-OUTROS",
};
inline constexpr std::string_view kDescricoesCondicaoVeiculo[cvSemiAcabado + 1] = {"1-ACABADO", "2-INACABADO",
                                                                                   "3-SEMI-ACABADO"};
inline constexpr std::string_view kDescricoesTipoArma[taUsoRestrito + 1] = {"0-USO PERMITIDO", "1-USO RESTRITO"};

}  // namespace pdv
