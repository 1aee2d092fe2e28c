#pragma once
// The taxpayer register the simulator answers consultaCadastro from. Empty
// until a test or the desk program adds registrations.

#include <mutex>
#include <string>
#include <vector>

namespace pdv::sim {

struct SefazContribuinte {
    std::string uf = "SP";
    std::string ie, cnpj, cpf;
    std::string xNome, xFant;
    int cSit = 1;  // 1 enabled, 0 disabled
    int indCredNFe = 1, indCredCTe = 4;
    std::string xRegApur = "NORMAL - REGIME PERIODICO DE APURACAO";
    std::string cnae = "4711302";
    std::string dIniAtiv = "2010-01-04";
    std::string xLgr = "RUA DAS FLORES", nro = "100", xBairro = "CENTRO", xMun = "SAO PAULO";
    std::string cMun = "3550308", cep = "01001000";
};

class SefazCadastro {
public:
    void Adicionar(SefazContribuinte c) {
        std::lock_guard<std::mutex> trava(mutex_);
        contribuintes_.push_back(std::move(c));
    }
    // Every registration of the state with that IE, CNPJ or CPF (the first
    // non-empty of the three).
    std::vector<SefazContribuinte> Buscar(const std::string& uf, const std::string& ie, const std::string& cnpj,
                                          const std::string& cpf) const {
        std::lock_guard<std::mutex> trava(mutex_);
        std::vector<SefazContribuinte> r;
        for (const SefazContribuinte& c : contribuintes_) {
            bool igual = !ie.empty() ? c.ie == ie : !cnpj.empty() ? c.cnpj == cnpj : c.cpf == cpf;
            if (c.uf == uf && igual)
                r.push_back(c);
        }
        return r;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SefazContribuinte> contribuintes_;
};

}  // namespace pdv::sim
