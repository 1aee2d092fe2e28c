#pragma once

#include <functional>
#include <string_view>

namespace pdv {

// The program's one log: every subsystem writes its steps through GravaLog.
// The main window installs the sink (the daily log file); before that, and
// in library tests, lines go nowhere unless a test installs its own sink.
void GravaLog(std::string_view message);
void SetLogSink(std::function<void(std::string_view)> sink);  // empty removes it

} // namespace pdv
