#pragma once
// The NFC-e security codes (CSC) the simulator keeps per CNPJ root, in its
// memory (base.h): at most two active codes, as the authorities keep them.
// The test issuer's code (autorizacao.h: kCnpjEmissorTeste, id 1) is put in
// a memory once, when the store is first used on it, so the CSC query lists
// it and the QR-code hash of its NFC-e checks against it.

#include <optional>
#include <string>
#include <vector>

namespace pdv::sim {

class SefazSim;
class SefazBase;

class SefazCscs {
public:
    struct Csc {
        int id = 0;
        std::string codigo;
    };

    explicit SefazCscs(SefazSim& sim);

    // Adds the code under the id, or replaces the code of an active id.
    void Registrar(const std::string& raizCnpj, int id, const std::string& codigo);
    std::vector<Csc> Ativos(const std::string& raizCnpj) const;
    // The active code of the id; nullopt when the root has none under it.
    std::optional<std::string> Codigo(const std::string& raizCnpj, int id) const;
    // A new code; the oldest of two active ones is dropped.
    Csc Novo(const std::string& raizCnpj, const std::string& codigo);
    bool Revogar(const std::string& raizCnpj, int id, const std::string& codigo);

private:
    SefazBase& base_;
};

// The CSC store of this simulator.
SefazCscs& Cscs(SefazSim& sim);

}  // namespace pdv::sim
