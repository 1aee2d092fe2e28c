#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pdv {

// The program's one log: every subsystem writes its steps through GravaLog.
// The main window installs the sink (the daily log file); before that, and
// in library tests, lines go nowhere unless a test installs its own sink.
void GravaLog(std::string_view message);
// The sink is called under a lock (one line at a time, from any thread) and
// must not call GravaLog itself; an exception it throws is swallowed.
void SetLogSink(std::function<void(std::string_view)> sink);  // empty removes it
// Whether a sink is installed: a line that costs work to build (the
// statement text of a look-up) is built only when it goes somewhere.
bool LogAtivo();

// What a log line may show of a text from outside (an answer's body): at
// most maxBytes bytes of it, never a cut character, with every control
// character but the line feed and the tab written as "\xHH" (C1 controls
// as "\u00HH") and invalid UTF-8 bytes as "\xHH", so no terminal escape
// reaches a reader of the log. A longer text ends with "... (N bytes)".
std::string LogExcerpt(std::string_view text, std::size_t maxBytes = 2048);

}  // namespace pdv
