#pragma once
// Local check of an NF-e/NFC-e against the tax authority's rejection rules,
// before it is sent. Each rule is one row of a table (the rejection code it
// anticipates, the group it belongs to, its condition and its message); one
// engine walks the tables in the authority's order and collects the message
// of every rule that fails. A failed rule never raises and never stops the
// run.

#include <string>
#include <vector>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosuf.h"
#include "fiscal/nfe/pcnnfe.h"
#include "platform/datetime.h"

namespace pdv {

// What the check reads besides the document: the fiscal component's settings
// and the current date-time in the configured time zone.
struct TContextoRegrasNegocio {
    int ufCodigo = 0;  // IBGE code of the state whose services are used
    TpcnTipoAmbiente ambiente = taHomologacao;
    TpcnTipoEmissao formaEmissao = teNormal;  // the emission form configured for sending
    DateTime agora;  // read once, at the start of the run
    // States without off-line contingency for the NFC-e (rule 712): those of
    // the states' table, which the issuing reads too.
    std::vector<std::string> ufsSemContingenciaOffLine = UFsSemContingenciaOffLineNFCe();
    // States that refuse NFC-e home delivery (rule 785). No state is known to
    // refuse it today, so the list starts empty; the rule applies to every
    // state put in it.
    std::vector<std::string> ufsSemEntregaDomicilio;
};

// The groups of rules, in the order they run.
enum class TGrupoRegra {
    Todos,  // A: every document
    NFe,  // B: model 55
    NFCe,  // C: model 65
    AutXML,  // D: every authorised downloader
    Item,  // E: every item
    Totais,  // F: the totals
    Pagamentos  // G: the payments
};

// The messages of every failed rule, each followed by a line feed, in the
// order the rules ran; empty when every rule passed.
std::string ConferirRegrasNegocio(const TNFe& nfe, const TContextoRegrasNegocio& contexto);

// The business-rule text a document keeps: empty when `erros` is empty,
// otherwise "Erro(s) nas Regras de negócios da nota: " + nNF + LF + erros.
std::string TextoErroRegras(const TNFe& nfe, const std::string& erros);

// One row of the rule tables, as the tests and the documentation list them.
struct TDescricaoRegra {
    int codigo;
    TGrupoRegra grupo;
    std::string mensagem;
};
std::vector<TDescricaoRegra> RegrasNegocio();

}  // namespace pdv
