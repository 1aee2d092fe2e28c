#include "fiscal/codes/servicosschemas.h"

#include "fiscal/codes/conversao.h"
#include "platform/strutils.h"

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace pdv {

namespace {

constexpr EntradaCodigo kLayOut[] = {
    {"NfeRecepcao", LayNfeRecepcao},
    {"NfeRetRecepcao", LayNfeRetRecepcao},
    {"NfeCancelamento", LayNfeCancelamento},
    {"NfeInutilizacao", LayNfeInutilizacao},
    {"NfeConsultaProtocolo", LayNfeConsulta},
    {"NfeStatusServico", LayNfeStatusServico},
    {"NfeConsultaCadastro", LayNfeCadastro},
    {"RecepcaoEvento", LayNFeCCe},
    {"RecepcaoEvento", LayNFeEvento},
    {"RecepcaoEvento", LayNFeEventoAN},
    {"NfeConsultaDest", LayNFeConsNFeDest},
    {"NfeDownloadNF", LayNFeDownloadNFe},
    {"NfeAutorizacao", LayNfeAutorizacao},
    {"NfeRetAutorizacao", LayNfeRetAutorizacao},
    {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
    {"NFeDistribuicaoDFe", LayDistDFeInt},
    {"EventoEPEC", LayNFCeEPEC},
};

// Value names, by ordinal.
constexpr std::string_view kNomesSchemaNFe[] = {
    "schErro", "schNfe", "schcancNFe", "schInutNFe", "schEnvCCe", "schEnvEventoCancNFe",
    "schEnvConfRecebto", "schEnvEPEC", "schconsReciNFe", "schconsSitNFe", "schconsStatServ",
    "schconsCad", "schenvEvento", "schconsNFeDest", "schdownloadNFe", "schretEnviNFe",
    "schadmCscNFCe", "schdistDFeInt", "scheventoEPEC", "schCancSubst", "schPedProrrog1",
    "schPedProrrog2", "schCanPedProrrog1", "schCanPedProrrog2", "schManifDestConfirmacao",
    "schManifDestCiencia", "schManifDestDesconhecimento", "schManifDestOperNaoRealizada",
    "schCompEntrega", "schCancCompEntrega", "schAtorInteressadoNFe", "schInsucessoEntregaNFe",
    "schCancInsucessoEntregaNFe",
};

constexpr std::string_view kNomesSchemaDFe[] = {
    "schresNFe", "schresEvento", "schprocNFe", "schprocEventoNFe", "schresCTe", "schprocCTe",
    "schprocCTeOS", "schprocEventoCTe", "schresMDFe", "schprocMDFe", "schprocEventoMDFe",
    "schresBPe", "schprocBPe", "schprocEventoBPe", "schprocGTVe",
};

constexpr EntradaCodigo kSchemaEvento[] = {
    {"e110111", schcancNFe}, {"e110110", schEnvCCe}, {"e110140", schEnvEPEC},
    {"e110112", schCancSubst}, {"e111500", schPedProrrog1}, {"e111501", schPedProrrog2},
    {"e111502", schCanPedProrrog1}, {"e111503", schCanPedProrrog2},
    {"e210200", schManifDestConfirmacao}, {"e210210", schManifDestCiencia},
    {"e210220", schManifDestDesconhecimento}, {"e210240", schManifDestOperNaoRealizada},
    {"e110130", schCompEntrega}, {"e110131", schCancCompEntrega}, {"e110150", schAtorInteressadoNFe},
    {"e110192", schInsucessoEntregaNFe}, {"e110193", schCancInsucessoEntregaNFe},
};

constexpr EntradaCodigo kModeloDF[] = {{"55", moNFe}, {"65", moNFCe}};
constexpr EntradaCodigo kVersaoDF[] = {{"2.00", ve200}, {"3.00", ve300}, {"3.10", ve310}, {"4.00", ve400}};
constexpr EntradaCodigo kVersaoQrCode[] = {{"0", veqr000}, {"1", veqr100}, {"2", veqr200}};

template <std::size_t N>
std::string NomeSemPrefixo(std::size_t ordinal, const std::string_view (&nomes)[N]) {
  return ordinal < N ? std::string(nomes[ordinal].substr(3)) : std::string();
}

// Index of the schema named by a file or attribute text; throws when none.
template <std::size_t N>
std::size_t IndiceSchema(std::string_view texto, const std::string_view (&nomes)[N], const char* tipo) {
  std::string nome(texto.substr(0, texto.find('_')));
  if (!StartsWith(nome, "sch")) nome = "sch" + nome;
  for (std::size_t i = 0; i < N; ++i)
    if (SameText(nomes[i], nome)) return i;
  throw std::runtime_error("\"" + nome + "\" não é um valor " + tipo + " válido.");
}

}  // namespace

PDV_DEFINE_PAR_CODIGOS(LayOut, TLayOut, kLayOut)
PDV_DEFINE_PAR_CODIGOS(ModeloDF, TpcnModeloDF, kModeloDF)
PDV_DEFINE_PAR_CODIGOS(VersaoDF, TpcnVersaoDF, kVersaoDF)
PDV_DEFINE_PAR_CODIGOS(VersaoQrCode, TpcnVersaoQrCode, kVersaoQrCode)
PDV_DEFINE_TEXTO_DE_VALOR(SchemaEventoToStr, TSchemaNFe, kSchemaEvento)

TSchemaNFe LayOutToSchemaNFe(TLayOut valor) {
  return valor < std::size(kSchemasLayOut) ? kSchemasLayOut[valor] : schErro;
}

std::string SchemaNFeToStr(TSchemaNFe valor) { return NomeSemPrefixo(valor, kNomesSchemaNFe); }

std::string SchemaDFeToStr(TSchemaDFe valor) { return NomeSemPrefixo(valor, kNomesSchemaDFe); }

TSchemaNFe StrToSchemaNFe(std::string_view texto) {
  return static_cast<TSchemaNFe>(IndiceSchema(texto, kNomesSchemaNFe, "TSchemaNFe"));
}

TSchemaDFe StrToSchemaDFe(std::string_view texto) {
  return static_cast<TSchemaDFe>(IndiceSchema(texto, kNomesSchemaDFe, "TSchemaDFe"));
}

std::string ModeloDFToPrefixo(TpcnModeloDF valor) { return valor == moNFCe ? "NFCe" : "NFe"; }

double VersaoDFToDbl(TpcnVersaoDF valor) {
  switch (valor) {
    case ve200: return 2.0;
    case ve300: return 3.0;
    case ve310: return 3.1;
    case ve400: return 4.0;
  }
  return 0.0;
}

TpcnVersaoDF DblToVersaoDF(bool& ok, double numero) {
  ok = true;
  if (numero < 3.0) return ve200;
  if (numero < 3.1) return ve300;
  if (numero < 4.0) return ve310;
  if (numero >= 4.0) return ve400;
  ok = false;  // only NaN fails every comparison
  return ve310;
}

double VersaoQrCodeToDbl(TpcnVersaoQrCode valor) {
  switch (valor) {
    case veqr000: return 0.0;
    case veqr100: return 1.0;
    case veqr200: return 2.0;
  }
  return 0.0;
}

}  // namespace pdv
