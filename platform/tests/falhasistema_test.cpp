#include "platform/falhasistema.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pdv {
namespace {

// Whatever the system's reason, a failed write, port, connection or
// program start reads in Portuguese: never in the system's own (English)
// words.
TEST(MotivoFalhaSistema, EveryReasonInPortuguese) {
    for (int erro = 0; erro < 134; ++erro) {
        const std::string motivo = MotivoFalhaSistema(erro);
        EXPECT_FALSE(motivo.empty()) << erro;
        if (erro != 0)
            EXPECT_EQ(motivo.find(std::strerror(erro)), std::string::npos) << erro << ": " << motivo;
    }
    const struct {
        int erro;
        std::string motivo;
    } casos[] = {
        {EINVAL, "operação inválida para este caminho"},
        {ECONNREFUSED, "conexão recusada"},
        {ETIMEDOUT, "tempo de conexão esgotado"},
        {EHOSTUNREACH, "endereço inalcançável pela rede"},
        {ECONNRESET, "conexão interrompida pelo outro lado"},
        {EPIPE, "conexão encerrada pelo outro lado"},
        {ENODEV, "dispositivo não encontrado ou desconectado"},
        {EBUSY, "arquivo ou dispositivo em uso"},
        {ENOTTY, "o dispositivo não é uma porta serial"},
        {ENOEXEC, "o arquivo não é um programa executável"},
        {EWOULDBLOCK, "recurso temporariamente indisponível"},
        {0, "motivo desconhecido"},
        {ENOMSG, "erro do sistema número " + std::to_string(ENOMSG)},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MotivoFalhaSistema(c.erro), c.motivo) << c.erro;
}

}  // namespace
}  // namespace pdv
