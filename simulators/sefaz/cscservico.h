#pragma once
// The NFC-e security codes (CSC) the simulator keeps per CNPJ root: at most
// two active codes, as the authorities keep them.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pdv::sim {

class SefazCscs {
public:
    struct Csc {
        int id = 0;
        std::string codigo;
    };

    void Registrar(const std::string& raizCnpj, int id, const std::string& codigo) {
        std::lock_guard<std::mutex> trava(mutex_);
        auto& lista = porRaiz_[raizCnpj];
        lista.push_back({id, codigo});
        proximoId_ = std::max(proximoId_, id + 1);
    }
    std::vector<Csc> Ativos(const std::string& raizCnpj) const {
        std::lock_guard<std::mutex> trava(mutex_);
        auto it = porRaiz_.find(raizCnpj);
        return it == porRaiz_.end() ? std::vector<Csc>{} : it->second;
    }
    // A new code; the oldest of two active ones is dropped.
    Csc Novo(const std::string& raizCnpj, const std::string& codigo) {
        std::lock_guard<std::mutex> trava(mutex_);
        auto& lista = porRaiz_[raizCnpj];
        if (lista.size() >= 2)
            lista.erase(lista.begin());
        lista.push_back({proximoId_++, codigo});
        return lista.back();
    }
    bool Revogar(const std::string& raizCnpj, int id, const std::string& codigo) {
        std::lock_guard<std::mutex> trava(mutex_);
        auto& lista = porRaiz_[raizCnpj];
        for (auto it = lista.begin(); it != lista.end(); ++it) {
            if (it->id == id && it->codigo == codigo) {
                lista.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Csc>> porRaiz_;
    int proximoId_ = 1;
};

}  // namespace pdv::sim
