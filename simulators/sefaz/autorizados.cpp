#include "simulators/sefaz/autorizados.h"

#include "simulators/sefaz/sefazsim.h"

#include <cstdio>
#include <ctime>

namespace pdv::sim {

std::optional<SefazNotaAutorizada> SefazAutorizados::Buscar(const std::string& chave) const {
    std::lock_guard<std::mutex> trava(mutex_);
    auto it = porChave_.find(chave);
    if (it == porChave_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> SefazAutorizados::ChaveDoNumero(const std::string& cnpj, int modelo, int serie,
                                                           int nNF) const {
    std::lock_guard<std::mutex> trava(mutex_);
    auto it = porNumero_.find({cnpj, modelo, serie, nNF});
    if (it == porNumero_.end())
        return std::nullopt;
    return it->second;
}

bool SefazAutorizados::Registrar(SefazNotaAutorizada nota) {
    std::lock_guard<std::mutex> trava(mutex_);
    if (porChave_.count(nota.chave))
        return false;
    porNumero_[{nota.cnpj, nota.modelo, nota.serie, nota.nNF}] = nota.chave;
    const std::string chave = nota.chave;
    porChave_.emplace(chave, std::move(nota));
    return true;
}

std::string SefazAutorizados::NovoProtocolo(int cUF) {
    std::lock_guard<std::mutex> trava(mutex_);
    const std::time_t agora = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&agora, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "1%02d%02d%010lld", cUF % 100, tm.tm_year % 100, ++sequencia_);
    return buf;
}

bool SefazAutorizados::Cancelar(const std::string& chave, const std::string& procEventoNFe, int cStat) {
    std::lock_guard<std::mutex> trava(mutex_);
    auto it = porChave_.find(chave);
    if (it == porChave_.end() || it->second.cStat != 100)
        return false;
    it->second.cStat = cStat;
    it->second.eventos.push_back(procEventoNFe);
    return true;
}

bool SefazAutorizados::CancelarPorSubstituicao(const std::string& chave, const std::string& procEventoNFe,
                                               const std::string& substituta) {
    std::lock_guard<std::mutex> trava(mutex_);
    auto it = porChave_.find(chave);
    if (it == porChave_.end() || it->second.cStat != 100)
        return false;
    it->second.cStat = 101;
    it->second.substituta = substituta;
    it->second.eventos.push_back(procEventoNFe);
    return true;
}

bool SefazAutorizados::RegistrarEvento(const std::string& chave, const std::string& procEventoNFe) {
    std::lock_guard<std::mutex> trava(mutex_);
    auto it = porChave_.find(chave);
    if (it == porChave_.end())
        return false;
    it->second.eventos.push_back(procEventoNFe);
    return true;
}

std::size_t SefazAutorizados::Quantidade() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return porChave_.size();
}

SefazAutorizados& Autorizados(SefazSim& sim) { return sim.Estado<SefazAutorizados>(); }

}  // namespace pdv::sim
