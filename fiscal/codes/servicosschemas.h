#pragma once
// Names by which the fiscal stack finds its web services and schema files:
// the SEFAZ services (keys of the service list), the schemas of requests,
// documents and event details, the schemas of documents carried in
// distribution answers, the document model with its service-list prefix,
// the layout version and the version of the NFC-e QR code.

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

enum TLayOut : std::uint8_t {
  LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
  LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest,
  LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt,
  LayNFCeEPEC, LayNFeURLQRCode, LayURLConsultaNFe, LayURLConsultaNFCe
};

enum TSchemaNFe : std::uint8_t {
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto,
  schEnvEPEC, schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento,
  schconsNFeDest, schdownloadNFe, schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC,
  schCancSubst, schPedProrrog1, schPedProrrog2, schCanPedProrrog1, schCanPedProrrog2,
  schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
  schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega, schAtorInteressadoNFe,
  schInsucessoEntregaNFe, schCancInsucessoEntregaNFe
};

enum TSchemaDFe : std::uint8_t {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS,
  schprocEventoCTe, schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe,
  schprocEventoBPe, schprocGTVe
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

}  // namespace pdv
