#pragma once
// A bounded wait on a condition, for tests: what another thread or process
// will do is waited for by asking it again every few milliseconds, never by
// a sleep of a guessed length, and never longer than the limit (a loaded
// machine gets a minute by default).
#include <chrono>
#include <functional>
#include <thread>

namespace pdv::testing {

// True once pronto() holds; false when the limit passed first.
inline bool EsperaAte(const std::function<bool()>& pronto,
                      std::chrono::milliseconds limite = std::chrono::seconds(60)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!pronto()) {
        if (std::chrono::steady_clock::now() >= fim)
            return pronto();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace pdv::testing
