#pragma once
// The 27 Brazilian states (UF) with their two-digit IBGE codes. The codes 90
// and 91 of the fiscal authorities and the sigla "EX" (abroad) are not states
// and are not in this table.

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

// IBGE code of a state sigla, compared exactly (letter case counts: "sp" is
// not found); -1 when the sigla is not a state.
std::int32_t UFToCodigoUF(std::string_view sigla);

// Sigla of an IBGE state code; an empty text when the code is not a state.
std::string CodigoUFToUF(std::int32_t codigo);

}  // namespace pdv
