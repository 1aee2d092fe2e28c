#pragma once
// Settings of the simulated event service that a test or the desk may
// switch (per simulator, through SefazSim::Estado<SefazPrazosEventos>()).

#include <atomic>

namespace pdv::sim {

// A cancellation within minutosNoPrazo of the authorisation is registered
// (135); later, up to horasForaDoPrazo, it is registered out of time (155);
// after that it is refused (501).
struct SefazPrazosEventos {
    std::atomic<int> minutosNoPrazo{30};
    std::atomic<int> horasForaDoPrazo{24};
    // A cancellation by substitution (110112) is registered up to this many
    // hours after the substituted NFC-e's authorisation (the national rule's
    // 168; a state may cut it), refused after (501).
    std::atomic<int> horasSubstituicao{168};
    // Test hook: the process ends (std::_Exit, kSaidaMorteNoEvento) once an
    // event's protocol is written and before its transaction commits, as a
    // kill between the writes of an event would end it.
    std::atomic<bool> morrerAntesDeConfirmar{false};
};

// The exit status of the process ended by that hook.
inline constexpr int kSaidaMorteNoEvento = 86;

// The time a substitute (off-line NFC-e) may be issued from the document it
// substitutes, either side, in seconds: two hours.
inline constexpr long kSegundosEmissaoSubstituta = 2 * 3600;

}  // namespace pdv::sim
