#pragma once
// The 27 Brazilian states (UF) with their two-digit IBGE codes. The codes 90
// and 91 of the fiscal authorities and the sigla "EX" (abroad) are not states
// and are not in this table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

// IBGE code of a state sigla, compared exactly (letter case counts: "sp" is
// not found); -1 when the sigla is not a state.
std::int32_t UFToCodigoUF(std::string_view sigla);

// Sigla of an IBGE state code; an empty text when the code is not a state.
std::string CodigoUFToUF(std::int32_t codigo);

// The contingency modes of the NFC-e in each state: one table read by the
// issuing (may it go off line?) and by the local check of SEFAZ's rules
// (rule 712), so the two never disagree.
struct TModosContingenciaUF {
    std::string_view sigla;
    bool offLineNFCe;  // off-line contingency (tpEmis 9)
};
// The state's row; a sigla outside the table has every mode.
TModosContingenciaUF ModosContingenciaUF(std::string_view sigla);
// The states whose NFC-e may not go off line.
std::vector<std::string> UFsSemContingenciaOffLineNFCe();

}  // namespace pdv
