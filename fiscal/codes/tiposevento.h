#pragma once
// Event types of the fiscal documents (tpEvento): the six-digit codes of
// every document family, the short names of the events, the parser of the
// NF-e family's codes and a registry of parsers by document family.

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

enum TpcnTpEvento : std::uint8_t {
    teNaoMapeado,
    teCCe,
    teCancelamento,
    teManifDestConfirmacao,
    teManifDestCiencia,
    teManifDestDesconhecimento,
    teManifDestOperNaoRealizada,
    teEncerramento,
    teEPEC,
    teInclusaoCondutor,
    teMultiModal,
    teRegistroPassagem,
    teRegistroPassagemBRId,
    teEPECNFe,
    teRegistroCTe,
    teRegistroPassagemNFeCancelado,
    teRegistroPassagemNFeRFID,
    teCTeCancelado,
    teMDFeCancelado,
    teVistoriaSuframa,
    tePedProrrog1,
    tePedProrrog2,
    teCanPedProrrog1,
    teCanPedProrrog2,
    teEventoFiscoPP1,
    teEventoFiscoPP2,
    teEventoFiscoCPP1,
    teEventoFiscoCPP2,
    teRegistroPassagemNFe,
    teConfInternalizacao,
    teCTeAutorizado,
    teMDFeAutorizado,
    tePrestDesacordo,
    teGTV,
    teMDFeAutorizado2,
    teNaoEmbarque,
    teMDFeCancelado2,
    teMDFeAutorizadoComCTe,
    teRegPasNfeProMDFe,
    teRegPasNfeProMDFeCte,
    teRegPasAutMDFeComCte,
    teCancelamentoMDFeAutComCTe,
    teAverbacaoExportacao,
    teAutCteComplementar,
    teCancCteComplementar,
    teCTeSubstituicao,
    teCTeAnulacao,
    teLiberacaoEPEC,
    teLiberacaoPrazoCanc,
    teAutorizadoRedespacho,
    teautorizadoRedespIntermed,
    teAutorizadoSubcontratacao,
    teautorizadoServMultimodal,
    teCancSubst,
    teAlteracaoPoltrona,
    teComprEntrega,
    teCancComprEntrega,
    teInclusaoDFe,
    teAutorizadoSubstituicao,
    teAutorizadoAjuste,
    teLiberacaoPrazoCancelado,
    tePagamentoOperacao,
    teExcessoBagagem,
    teEncerramentoFisco,
    teComprEntregaNFe,
    teCancComprEntregaNFe,
    teAtorInteressadoNFe,
    teComprEntregaCTe,
    teCancComprEntregaCTe,
    teConfirmaServMDFe,
    teAlteracaoPagtoServMDFe,
    teCancPrestDesacordo,
    teInsucessoEntregaCTe,
    teCancInsucessoEntregaCTe,
    teInsucessoEntregaNFe,
    teCancInsucessoEntregaNFe
};

// A parser of event codes of one document family.
using TStrToTpEvento = TpcnTpEvento (*)(bool& ok, std::string_view texto);

struct TStrToTpEventoDFe {
    TStrToTpEvento parser;
    std::string familia;  // upper case, such as "NFE"
};

// The code of a value; a code shared by two values is given for both.
std::string TpEventoToStr(TpcnTpEvento valor);
// Over every family's codes; where a code stands twice the lower ordinal wins.
TpcnTpEvento StrToTpEvento(bool& ok, std::string_view texto);
// The short name ("Cancelamento"); empty for the values that have none.
std::string TpEventoToNome(TpcnTpEvento valor);
// The NF-e family's codes only; "110112" gives teCancSubst.
TpcnTpEvento StrToTpEventoNFe(bool& ok, std::string_view texto);

// Adds a parser under a family name (upper-cased); the first parser of a
// family stays. The NF-e parser is registered as "NFE" before any lookup.
void RegistrarStrToTpEventoDFe(TStrToTpEvento parser, std::string_view familia);
// The event type by the parser registered for the family (any letter case);
// teNaoMapeado with ok false when no parser is registered for it.
TpcnTpEvento StrToTpEventoDFe(bool& ok, std::string_view texto, std::string_view familia);

}  // namespace pdv
