#pragma once

#include <string_view>

namespace pdv {

// The back office's "resp" key holds "OK" when it accepted the request and
// its message for the operator otherwise: the one test of that protocol value.
inline bool RespostaAceita(std::string_view resp) { return resp == "OK"; }

}  // namespace pdv
