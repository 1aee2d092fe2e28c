#pragma once
// What the tests of the virtual printer (and of what prints on it) share:
// bytes written as numbers and the dots of a part of the page.

#include <initializer_list>
#include <string>

#include "simulators/escpos/escposrender.h"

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

}  // namespace pdvsim::teste
