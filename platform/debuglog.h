#pragma once

#include <string>
#include <string_view>

namespace pdv {

// The debug output chosen on the command line (--debug-log=<file>), apart
// from the daily log: vendor-library traces and the like. Nothing is
// written while no file is set.
void DebugLog(std::string_view linha);
void SetDebugLogFile(std::string caminho);  // empty: no debug output

}  // namespace pdv
