#pragma once
// What the event and number-voiding services know of the documents the
// simulated authoriser has seen: the authorised keys with their protocol
// and time, the cancellation registered for a key, and the numbers used by
// an issuer's model and series.

#include <ctime>
#include <optional>
#include <string>

namespace pdv::sim {

class SefazSim;

struct NotaConhecida {
    std::string nProt;  // authorisation protocol
    std::time_t autorizadaEm = 0;
    bool cancelada = false;
};

std::optional<NotaConhecida> NotaDaChave(SefazSim& sim, const std::string& chave);
// The key is cancelled from now on; procEventoNFe is the registered event.
void AnotarCancelamento(SefazSim& sim, const std::string& chave, const std::string& procEventoNFe);
// Whether a number from nIni to nFin of the issuer's model and series was
// used by a document the authoriser knows.
bool NumeroUsado(SefazSim& sim, const std::string& cnpj, int modelo, int serie, int nIni, int nFin);
// A key known as authorised, for a desk or a test without the authorisation
// service.
void AnotarAutorizacao(SefazSim& sim, const std::string& chave, const std::string& nProt, std::time_t quando);

}  // namespace pdv::sim
