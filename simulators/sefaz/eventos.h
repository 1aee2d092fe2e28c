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
};

}  // namespace pdv::sim
