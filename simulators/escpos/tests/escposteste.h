#pragma once
// What the tests of the virtual printer (and of what prints on it) share:
// bytes written as numbers, the dots of a part of the page and the wait for
// the printer to finish a receipt.

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

#include "simulators/escpos/escposrender.h"
#include "simulators/escpos/escpossim.h"

namespace pdvsim::teste {

inline std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

inline int DotsIn(const EscPosPage& p, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += p.At(x, y);
    return n;
}

// Waits (at most a minute, for a loaded machine) until the printer has made
// that many cuts.
inline void EsperarCortes(EscPosSimulator& sim, int cortes) {
    for (int i = 0; i < 6000; ++i) {
        bool pronto = false;
        sim.WithPrinter([&](EscPosPrinter& p) { pronto = p.Cuts() >= cortes; });
        if (pronto)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace pdvsim::teste
