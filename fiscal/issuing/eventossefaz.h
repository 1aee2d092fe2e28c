#pragma once
// SEFAZ's events of an NF-e as the station reads and builds them: the row
// of a registration answer, the cancellation a procEventoNFe holds, a new
// event of a key, the name of its file. Used by the events of a sale
// (eventosnfce.h) and by the settlement of substitutions
// (substituicaonfce.h).

#include "fiscal/codes/tiposevento.h"
#include "fiscal/issuing/virinfe.h"
#include "store/teventosefaz.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdv {

class TNFeConsulta;

// A cancellation (110111, or 110112 by substitution) as SEFAZ registered
// it: the row built from the event's answer, the digits of the event's Id
// (its file's name) and the procEventoNFe text as SEFAZ holds it.
struct TCancelamentoSefaz {
    TEventoSefaz linha;
    std::string id;
    std::string cnpj;  // the author's, for the event folder
    std::int32_t ambiente = 2;  // 1 production, 2 homologation
    TpcnTpEvento tipo = teCancelamento;
    std::string xml;
};

// The event row of a registration answer.
TEventoSefaz EventoDaResposta(const TRetInfEvento& r);

// The cancellation a procEventoNFe text holds, when its answer registered
// it (135 or 155); none for another event, a refused one or a text that
// does not read.
std::optional<TCancelamentoSefaz> CancelamentoDoEvento(const std::string& procEventoNFe);

// A new event of the NF-e chave, alone in the component's event set, with
// its header filled from the key (issuer, state), the clock, the component's
// environment and the document's protocol; the caller adds the detail.
TInfEvento& NovoEventoDaNota(TVIRiNFe& nfe, const std::string& chave, TpcnTpEvento tipo, const std::string& protocolo);
// The cancellations registered among the events of a situation query's
// answer.
std::vector<TCancelamentoSefaz> CancelamentosDaConsulta(const TNFeConsulta& consulta);
// The name of a cancellation's procEventoNFe file: the digits of the
// event's Id (type, key, two-digit sequence).
std::string NomeArquivoEvento(std::int64_t tipo, const std::string& chave, std::int64_t sequencia);
// A SEFAZ code that will not change by asking again (not a paralysed
// service, excessive use or SEFAZ's own unexpected error).
bool RecusaDefinitiva(std::int32_t cStat);

}  // namespace pdv
