/*
 * Converts event types to codes and names and back by table lookup. The full code table is indexed
 * by the enum's ordinal, while the NF-e table and the name table pair each text with its value.
 * The full table holds seven codes twice, so a code alone does not always settle the event; the
 * NF-e table gives each of its codes one meaning. StrToTpEventoDFe finds a parser by family name
 * in a mutex-guarded registry that starts with the NF-e parser, and RegistrarStrToTpEventoDFe adds
 * further families to it.
 */
#include "fiscal/codes/tiposevento.h"

#include "fiscal/codes/conversao.h"
#include "platform/strutils.h"

#include <mutex>
#include <vector>

namespace pdv {

namespace {

// Code of each value, by ordinal.
constexpr std::string_view kCodigosEvento[] = {
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114", "110160",
    "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900", "111500", "111501",
    "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910", "000000", "610610", "610110",
    "110170", "310610", "110115", "310611", "610614", "610510", "610514", "610554", "610615", "790700", "240130",
    "240131", "240140", "240150", "240160", "240170", "440130", "440140", "440150", "440160", "110112", "110116",
    "110180", "110181", "110115", "240140", "240150", "240170", "110116", "110117", "310112", "110130", "110131",
    "110150", "610130", "610131", "110117", "110118", "610111", "110190", "110191", "110192", "110193",
};
// Catches a value added to the enum without its code. It cannot notice two codes in the wrong
// order, so a new value and its code must take the same position. The check names the last
// enumerator and has to change when one is appended.
static_assert(std::size(kCodigosEvento) == teCancInsucessoEntregaNFe + 1);

constexpr EntradaCodigo kNomesEvento[] = {
    {"NaoMapeado", teNaoMapeado},
    {"CCe", teCCe},
    {"Cancelamento", teCancelamento},
    {"ManifDestConfirmacao", teManifDestConfirmacao},
    {"ManifDestCiencia", teManifDestCiencia},
    {"ManifDestDesconhecimento", teManifDestDesconhecimento},
    {"ManifDestOperNaoRealizada", teManifDestOperNaoRealizada},
    {"Encerramento", teEncerramento},
    {"EPEC", teEPEC},
    {"InclusaoCondutor", teInclusaoCondutor},
    {"MultiModal", teMultiModal},
    {"RegistroPassagem", teRegistroPassagem},
    {"RegistroPassagemBRId", teRegistroPassagemBRId},
    {"EPECNFe", teEPECNFe},
    {"RegistroCTe", teRegistroCTe},
    {"RegistroPassagemNFeCancelado", teRegistroPassagemNFeCancelado},
    {"RegistroPassagemNFeRFID", teRegistroPassagemNFeRFID},
    {"CTeCancelado", teCTeCancelado},
    {"MDFeCancelado", teMDFeCancelado},
    {"VistoriaSuframa", teVistoriaSuframa},
    {"PedProrrog1", tePedProrrog1},
    {"PedProrrog2", tePedProrrog2},
    {"CanPedProrrog1", teCanPedProrrog1},
    {"CanPedProrrog2", teCanPedProrrog2},
    {"EventoFiscoPP1", teEventoFiscoPP1},
    {"EventoFiscoPP2", teEventoFiscoPP2},
    {"EventoFiscoCPP1", teEventoFiscoCPP1},
    {"EventoFiscoCPP2", teEventoFiscoCPP2},
    {"RegistroPassagemNFe", teRegistroPassagemNFe},
    {"ConfInternalizacao", teConfInternalizacao},
    {"CTeAutorizado", teCTeAutorizado},
    {"MDFeAutorizado", teMDFeAutorizado},
    {"PrestDesacordo", tePrestDesacordo},
    {"GTV", teGTV},
    {"MDFeAutorizado2", teMDFeAutorizado2},
    {"NaoEmbarque", teNaoEmbarque},
    {"MDFeCancelado2", teMDFeCancelado2},
    {"MDFeAutorizadoComCTe", teMDFeAutorizadoComCTe},
    {"RegPasNfeProMDFe", teRegPasNfeProMDFe},
    {"RegPasNfeProMDFeCte", teRegPasNfeProMDFeCte},
    {"RegPasAutMDFeComCte", teRegPasAutMDFeComCte},
    {"CancelamentoMDFeAutComCTe", teCancelamentoMDFeAutComCTe},
    {"AverbacaoExportacao", teAverbacaoExportacao},
    {"AutCteComplementar", teAutCteComplementar},
    {"CancCteComplementar", teCancCteComplementar},
    {"CTeSubstituicao", teCTeSubstituicao},
    {"CTeAnulacao", teCTeAnulacao},
    {"LiberacaoEPEC", teLiberacaoEPEC},
    {"LiberacaoPrazoCanc", teLiberacaoPrazoCanc},
    {"AutorizadoRedespacho", teAutorizadoRedespacho},
    {"AutorizadoRedespIntermed", teautorizadoRedespIntermed},
    {"AutorizadoSubcontratacao", teAutorizadoSubcontratacao},
    {"AutorizadoServMultimodal", teautorizadoServMultimodal},
    {"CancelamentoPorSubstituicao", teCancSubst},
    {"AlteracaoPoltrona", teAlteracaoPoltrona},
    {"ExcessoBagagem", teExcessoBagagem},
    {"EncerramentoFisco", teEncerramentoFisco},
    {"ComprEntregaNFe", teComprEntregaNFe},
    {"CancComprEntregaNFe", teCancComprEntregaNFe},
    {"AtorInteressadoNFe", teAtorInteressadoNFe},
    {"ComprEntregaCTe", teComprEntregaCTe},
    {"CancComprEntregaCTe", teCancComprEntregaCTe},
    {"CancPrestDesacordo", teCancPrestDesacordo},
    {"InsucessoEntregaCTe", teInsucessoEntregaCTe},
    {"CancInsucessoEntregaCTe", teCancInsucessoEntregaCTe},
};
// The enum has 76 values, so 11 have no short name, among them teComprEntrega and
// teInsucessoEntregaNFe; TpEventoToNome gives an empty string for those.
static_assert(std::size(kNomesEvento) == 65);

// Each code stands once, so the order of the rows has no effect. Only "110112" gives another value
// here than in the full table: teCancSubst instead of teEncerramento. A code left out, such as
// "110113", is reported as unknown even though the full table has it.
constexpr EntradaCodigo kEventosNFe[] = {
    {"-99999", teNaoMapeado},
    {"110110", teCCe},
    {"110111", teCancelamento},
    {"110112", teCancSubst},
    {"110140", teEPECNFe},
    {"111500", tePedProrrog1},
    {"111501", tePedProrrog2},
    {"111502", teCanPedProrrog1},
    {"111503", teCanPedProrrog2},
    {"210200", teManifDestConfirmacao},
    {"210210", teManifDestCiencia},
    {"210220", teManifDestDesconhecimento},
    {"210240", teManifDestOperNaoRealizada},
    {"610600", teRegistroCTe},
    {"610614", teMDFeAutorizadoComCTe},
    {"790700", teAverbacaoExportacao},
    {"990900", teVistoriaSuframa},
    {"990910", teConfInternalizacao},
    {"110180", teComprEntrega},
    {"610554", teRegPasAutMDFeComCte},
    {"610510", teRegPasNfeProMDFe},
    {"610615", teCancelamentoMDFeAutComCTe},
    {"610610", teMDFeAutorizado},
    {"110130", teComprEntregaNFe},
    {"110131", teCancComprEntregaNFe},
    {"110150", teAtorInteressadoNFe},
    {"610130", teComprEntregaCTe},
    {"610131", teCancComprEntregaCTe},
    {"610601", teCTeCancelado},
    {"110192", teInsucessoEntregaNFe},
    {"110193", teCancInsucessoEntregaNFe},
};
static_assert(std::size(kEventosNFe) == 31);

// The registry of parsers by family, created on first use with the NF-e
// family in it. Registrations are rare; a lock keeps them safe anyway.
struct Registro {
    std::mutex mutex;
    // Family names are held in upper case and at most once each; the two functions that use the
    // list upper-case their argument and then compare exactly.
    std::vector<TStrToTpEventoDFe> entradas{{StrToTpEventoNFe, "NFE"}};
};

// A local static is built on the first call, so a registration made while other globals are being
// initialised already finds the NF-e entry.
Registro& RegistroDeParsers() {
    static Registro registro;
    return registro;
}

}  // namespace

// The ordinal is the index, so teEncerramento (7) and teCancSubst (53) both give "110112".
std::string TpEventoToStr(TpcnTpEvento valor) { return IndiceEnumeradoToStr(valor, kCodigosEvento); }

TpcnTpEvento StrToTpEvento(bool& ok, std::string_view texto) {
    // The position of the match becomes the value: "110112" stands at 7 and at 53 and gives 7,
    // teEncerramento.
    return StrToIndiceEnumerado<TpcnTpEvento>(ok, texto, kCodigosEvento);
}

PDV_DEFINE_TEXTO_DE_VALOR(TpEventoToNome, TpcnTpEvento, kNomesEvento)

TpcnTpEvento StrToTpEventoNFe(bool& ok, std::string_view texto) {
    return CodigoParaEnum<TpcnTpEvento>(ok, texto, kEventosNFe);
}

void RegistrarStrToTpEventoDFe(TStrToTpEvento parser, std::string_view familia) {
    Registro& registro = RegistroDeParsers();
    const std::string nome = UpperCase(familia);
    // Search and insertion share one lock, so two threads cannot both find a family missing and
    // add it twice.
    std::lock_guard<std::mutex> trava(registro.mutex);
    for (const TStrToTpEventoDFe& e : registro.entradas)
        if (e.familia == nome)
            return;
    registro.entradas.push_back({parser, nome});
}

TpcnTpEvento StrToTpEventoDFe(bool& ok, std::string_view texto, std::string_view familia) {
    Registro& registro = RegistroDeParsers();
    const std::string nome = UpperCase(familia);
    TStrToTpEvento parser = nullptr;
    {
        std::lock_guard<std::mutex> trava(registro.mutex);
        // No early exit is needed, since registration keeps at most one entry per family.
        for (const TStrToTpEventoDFe& e : registro.entradas)
            if (e.familia == nome)
                parser = e.parser;
    }
    // Covers the case without a parser. The parser runs after the lock is released, so it may use
    // the registry itself without blocking on the mutex, which is not recursive.
    ok = false;
    return parser ? parser(ok, texto) : teNaoMapeado;
}

}  // namespace pdv
