/*
 * Keeps a map from access key to a document's authorisation and cancellation, reached through the
 * simulator's Estado. AnotarAutorizacao and AnotarCancelamento write entries, NotaDaChave and
 * NumeroUsado read them, and all four hold the map's one mutex meanwhile, so threads may mix the
 * calls.
 */
#include "simulators/sefaz/notasconhecidas.h"

#include "simulators/sefaz/sefazsim.h"

#include <map>
#include <mutex>

namespace pdv::sim {

namespace {

struct Nota {
    NotaConhecida nota;
    std::string procEventoCancelamento;
};

struct Notas {
    std::mutex mutex;
    std::map<std::string, Nota> porChave;
};

}  // namespace

std::optional<NotaConhecida> NotaDaChave(SefazSim& sim, const std::string& chave) {
    Notas& n = sim.Estado<Notas>();
    std::lock_guard<std::mutex> trava(n.mutex);
    const auto it = n.porChave.find(chave);
    if (it == n.porChave.end())
        return std::nullopt;
    return it->second.nota;
}

void AnotarCancelamento(SefazSim& sim, const std::string& chave, const std::string& procEventoNFe) {
    Notas& n = sim.Estado<Notas>();
    std::lock_guard<std::mutex> trava(n.mutex);
    // An unknown key gets a new entry here: cancelled, with an empty nProt and autorizadaEm 0.
    Nota& nota = n.porChave[chave];
    nota.nota.cancelada = true;
    nota.procEventoCancelamento = procEventoNFe;
}

bool NumeroUsado(SefazSim& sim, const std::string& cnpj, int modelo, int serie, int nIni, int nFin) {
    Notas& n = sim.Estado<Notas>();
    std::lock_guard<std::mutex> trava(n.mutex);
    // The size test comes first so that the substr positions exist. Number digits 000000123 give
    // 123, a hit for 100 to 200. Cancelled documents count too.
    for (const auto& [chave, nota] : n.porChave) {
        // cUF(2) AAMM(4) CNPJ(14) mod(2) serie(3) nNF(9) ...
        if (chave.size() != 44 || chave.substr(6, 14) != cnpj || std::stoi(chave.substr(20, 2)) != modelo ||
            std::stoi(chave.substr(22, 3)) != serie)
            continue;
        const int numero = std::stoi(chave.substr(25, 9));
        if (numero >= nIni && numero <= nFin)
            return true;
    }
    return false;
}

void AnotarAutorizacao(SefazSim& sim, const std::string& chave, const std::string& nProt, std::time_t quando) {
    Notas& n = sim.Estado<Notas>();
    std::lock_guard<std::mutex> trava(n.mutex);
    n.porChave[chave].nota = NotaConhecida{nProt, quando, false};
}

}  // namespace pdv::sim
