/*
 * Answers questions about a state by scanning one of two constant tables of 27 rows, one for the
 * IBGE codes and one for the NFC-e contingency. Siglas and codes are unique, so the first match is
 * the only one and row order does not affect the single-state lookups.
 */
#include "fiscal/codes/codigosuf.h"

#include <array>

namespace pdv {

namespace {

struct EstadoIBGE {
    std::string_view sigla;
    std::int32_t codigo;
};

// The size is fixed at 27: with a row removed and the size kept, the array would be padded with an
// empty sigla and code 0.
constexpr std::array<EstadoIBGE, 27> kEstados{{
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
    {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
    {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
}};

// Every state takes the NFC-e in off-line contingency, São Paulo included.
constexpr std::array<TModosContingenciaUF, 27> kContingencia{{
    {"AC", true}, {"AL", true}, {"AP", true}, {"AM", true}, {"BA", true}, {"CE", true}, {"DF", true},
    {"ES", true}, {"GO", true}, {"MA", true}, {"MT", true}, {"MS", true}, {"MG", true}, {"PA", true},
    {"PB", true}, {"PR", true}, {"PE", true}, {"PI", true}, {"RJ", true}, {"RN", true}, {"RS", true},
    {"RO", true}, {"RR", true}, {"SC", true}, {"SP", true}, {"SE", true}, {"TO", true},
}};

}  // namespace

TModosContingenciaUF ModosContingenciaUF(std::string_view sigla) {
    for (const TModosContingenciaUF& m : kContingencia)
        if (m.sigla == sigla)
            return m;
    // The returned view still points at the caller's text here, so that text must outlive the
    // result.
    return {sigla, true};
}

std::vector<std::string> UFsSemContingenciaOffLineNFCe() {
    std::vector<std::string> ufs;
    for (const TModosContingenciaUF& m : kContingencia)
        if (!m.offLineNFCe)
            ufs.emplace_back(m.sigla);
    return ufs;
}

std::int32_t UFToCodigoUF(std::string_view sigla) {
    for (const EstadoIBGE& e : kEstados)
        if (e.sigla == sigla)
            return e.codigo;
    return -1;
}

std::string CodigoUFToUF(std::int32_t codigo) {
    for (const EstadoIBGE& e : kEstados)
        if (e.codigo == codigo)
            return std::string(e.sigla);
    return {};
}

}  // namespace pdv
