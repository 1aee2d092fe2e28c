#pragma once
// A password held in memory only scrambled, under a random key of its own,
// and the wiping of secret texts.

#include <string>

namespace pdv {

// The reversible keyed scramble of the original settings files: each
// character is XORed with the key's, except where both are equal.
std::string StrCrypt(const std::string& texto, const std::string& chave);

// Overwrites the text's bytes before emptying it.
void ApagarSegredo(std::string& texto);

class TSenhaProtegida {
public:
    // falhaChave: the message raised when no random key can be drawn.
    explicit TSenhaProtegida(const char* falhaChave) : falhaChave_(falhaChave) {}
    ~TSenhaProtegida();
    TSenhaProtegida(const TSenhaProtegida&) = delete;
    TSenhaProtegida& operator=(const TSenhaProtegida&) = delete;

    std::string Valor() const;
    // Holds the value scrambled under a new key, the old copy wiped; false,
    // changing nothing, when the value is the one held.
    bool Definir(const std::string& valor);

private:
    const char* falhaChave_;
    std::string protegida_, chave_;
};

}  // namespace pdv
