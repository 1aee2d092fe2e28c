#include "fiscal/sefaz/senhaprotegida.h"

#include "fiscal/codes/dfeexception.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace pdv {

std::string StrCrypt(const std::string& texto, const std::string& chave) {
    if (texto.empty() || chave.empty())
        return texto;
    std::string r = texto;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const char k = chave[i % chave.size()];
        if (r[i] != k)
            r[i] = static_cast<char>(r[i] ^ k);
    }
    return r;
}

void ApagarSegredo(std::string& texto) {
    if (!texto.empty())
        OPENSSL_cleanse(texto.data(), texto.size());
    texto.clear();
}

TSenhaProtegida::~TSenhaProtegida() {
    ApagarSegredo(protegida_);
    ApagarSegredo(chave_);
}

std::string TSenhaProtegida::Valor() const { return StrCrypt(protegida_, chave_); }

bool TSenhaProtegida::Definir(const std::string& valor) {
    if (!chave_.empty()) {
        std::string atual = Valor();
        const bool igual = atual == valor;
        ApagarSegredo(atual);
        if (igual)
            return false;
    }
    // The key is random rather than the time of day, so the scrambled form
    // gives nothing away by itself.
    ApagarSegredo(protegida_);
    ApagarSegredo(chave_);
    chave_.resize(32);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(chave_.data()), static_cast<int>(chave_.size())) != 1) {
        chave_.clear();
        throw EVIRiDFeException::Create(falhaChave_);
    }
    for (char& c : chave_)
        if (c == '\0')
            c = '\x5A';  // StrCrypt leaves a character equal to the key's alone; no zero keys
    protegida_ = StrCrypt(valor, chave_);
    return true;
}

}  // namespace pdv
