#pragma once
// The injected clock: DateTime::Now() answers from the given clock for as
// long as the object lives, and the real clock is back whatever way the test
// ends.
#include <functional>
#include <utility>

#include "platform/datetime.h"

namespace pdv::testing {

class ClockOverride {
public:
    explicit ClockOverride(DateTime fixo) : ClockOverride([fixo] { return fixo; }) {}
    explicit ClockOverride(std::function<DateTime()> relogio) { DateTime::SetClockForTesting(std::move(relogio)); }
    ~ClockOverride() { DateTime::SetClockForTesting({}); }
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;
};

}  // namespace pdv::testing
