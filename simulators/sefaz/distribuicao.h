#pragma once
// The documents the national distribution hands each interested party (by
// CNPJ or CPF), numbered by an NSU of their own.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pdv::sim {

class SefazDistribuicao {
public:
    struct Documento {
        std::int64_t nsu = 0;
        std::string schema;  // "resNFe_v1.01.xsd", "procNFe_v4.00.xsd", ...
        std::string chave;  // the access key it concerns
        std::string xml;
    };

    // Adds a document for the party and returns its NSU.
    std::int64_t Adicionar(const std::string& cnpjCpf, std::string schema, std::string chave, std::string xml) {
        std::lock_guard<std::mutex> trava(mutex_);
        auto& lista = porParte_[cnpjCpf];
        std::int64_t nsu = static_cast<std::int64_t>(lista.size()) + 1;
        lista.push_back({nsu, std::move(schema), std::move(chave), std::move(xml)});
        return nsu;
    }
    std::vector<Documento> Documentos(const std::string& cnpjCpf) const {
        std::lock_guard<std::mutex> trava(mutex_);
        auto it = porParte_.find(cnpjCpf);
        return it == porParte_.end() ? std::vector<Documento>{} : it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Documento>> porParte_;
};

}  // namespace pdv::sim
