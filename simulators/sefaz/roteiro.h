#pragma once
// A script of the authoriser's answers: each authorisation request (enviNFe)
// takes the next step, in order; once the script is used up the standing
// scenario (autorizacao.h) answers again. A step is a scenario name of
// autorizacao.h ("100", "204", "539", "656", "704", "999", "atraso:MS",
// "cortar", "http500", ...) or one of these, as the real authoriser answers
// them:
//   150        the documents checked; those that pass are authorised out of
//              time (150, "Autorizado o uso da NF-e, autorizacao fora de prazo")
//   206        the documents checked; those that pass are refused with 206
//              (the number was voided)
//   539:KEY    the documents checked; those that pass are refused as a
//              duplicate of KEY ("[chNFe:KEY]")
//   105        the batch taken for later processing (103 with a receipt);
//              the documents are authorised, but every receipt query still
//              answers 105 (the situation query of a key confirms them)
//   105x       the same, but the documents are never processed: the
//              situation query of their keys answers 217
//   perdida    the documents processed as on 100, and the answer to this
//              request lost (the connection cut); the requests after it
//              are answered
// Documents of an off-line contingency (tpEmis other than 1) without their
// justification and entry time are refused with 557 on every road.
//
//   Roteiro(sim).Definir({"704", "100"});

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulators/sefaz/autorizacao.h"

namespace pdv::sim {

class SefazSim;

struct PassoRoteiro {
    std::string texto;  // as given
    CenarioAutorizacao cenario = CenarioAutorizacao::Normal;
    int atrasoMs = 0;
    // Status given to a document that passed the checks (0: authorised, 100).
    int cStatDocumento = 0;
    std::string chaveDuplicada;  // for 539
    // The batch stays in processing for the receipt queries.
    bool emProcessamento = false;
    bool processar = true;  // false: its documents are never authorised
    bool respostaPerdida = false;  // this request's connection cut, the next ones answered
};

// The step a text names; false when unknown.
bool LerPassoRoteiro(std::string_view texto, PassoRoteiro& passo);

class SefazRoteiro {
public:
    // Replaces the script; false (script unchanged) when a step is unknown.
    bool Definir(const std::vector<std::string>& passos);
    // The step of this request, taken off the script; nullopt when used up.
    std::optional<PassoRoteiro> Proximo();
    std::size_t Restantes() const;

private:
    mutable std::mutex mutex_;
    std::deque<PassoRoteiro> passos_;
};

// The script of this simulator (made on first use).
SefazRoteiro& Roteiro(SefazSim& sim);

// A document that passed the checks, under the step: its status and text
// become the step's.
void AplicarPassoRoteiro(const PassoRoteiro& passo, int& cStat, std::string& xMotivo);

// The rule of contingency documents: tpEmis other than 1 needs xJust and
// dhCont. nullopt when the document keeps it.
struct SefazRejeicao;
std::optional<SefazRejeicao> ConferirContingencia(std::string_view tpEmis, std::string_view xJust,
                                                  std::string_view dhCont);

}  // namespace pdv::sim
