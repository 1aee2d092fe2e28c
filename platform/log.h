#pragma once

#include <functional>
#include <string_view>

namespace pdv {

// The program's one log: every subsystem writes its steps through GravaLog.
// The main window installs the sink (the daily log file); before that, and
// in library tests, lines go nowhere unless a test installs its own sink.
void GravaLog(std::string_view message);
// The sink is called under a lock (one line at a time, from any thread) and
// must not call GravaLog itself; an exception it throws is swallowed.
void SetLogSink(std::function<void(std::string_view)> sink);  // empty removes it

}  // namespace pdv
