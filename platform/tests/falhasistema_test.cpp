#include "platform/falhasistema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

// Every code of the SQLite engine, primary or extended, reads in
// Portuguese; a reason the system shares reads as the system's failure does
// (one text for a full disk, a permission, an I/O error's reason).
TEST(MotivoFalhaSistema, EverySqliteCodeInPortuguese) {
    for (int primario = 1; primario <= 28; ++primario) {
        for (int extensao = 0; extensao <= 40; ++extensao) {
            const int codigo = primario | (extensao << 8);
            const std::string motivo = MotivoFalhaSistema(FalhaSqlite{codigo, 0});
            EXPECT_FALSE(motivo.empty()) << codigo;
            EXPECT_EQ(motivo.find(sqlite3_errstr(codigo)), std::string::npos) << codigo << ": " << motivo;
            EXPECT_EQ(motivo.find("error"), std::string::npos) << codigo << ": " << motivo;
            EXPECT_EQ(motivo.find("database"), std::string::npos) << codigo << ": " << motivo;
        }
    }
    const struct {
        FalhaSqlite falha;
        std::string motivo;
    } casos[] = {
        {{SQLITE_FULL, 0}, MotivoFalhaSistema(ENOSPC)},
        {{SQLITE_FULL, EDQUOT}, MotivoFalhaSistema(EDQUOT)},
        {{SQLITE_IOERR_WRITE, ENOSPC}, MotivoFalhaSistema(ENOSPC)},
        {{SQLITE_IOERR_FSYNC, EIO}, MotivoFalhaSistema(EIO)},
        {{SQLITE_IOERR_READ, 0}, MotivoFalhaSistema(EIO)},
        {{SQLITE_IOERR_NOMEM, 0}, MotivoFalhaSistema(ENOMEM)},
        {{SQLITE_NOMEM, 0}, MotivoFalhaSistema(ENOMEM)},
        {{SQLITE_PERM, 0}, MotivoFalhaSistema(EACCES)},
        {{SQLITE_INTERRUPT, 0}, MotivoFalhaSistema(EINTR)},
        {{SQLITE_CANTOPEN, ENOENT}, "arquivo não pôde ser aberto (" + MotivoFalhaSistema(ENOENT) + ")"},
        {{SQLITE_CANTOPEN, EACCES}, "arquivo não pôde ser aberto (" + MotivoFalhaSistema(EACCES) + ")"},
        {{SQLITE_CANTOPEN_ISDIR, 0}, "arquivo não pôde ser aberto (" + MotivoFalhaSistema(EISDIR) + ")"},
        {{SQLITE_READONLY, EROFS}, "arquivo somente para leitura (" + MotivoFalhaSistema(EROFS) + ")"},
        {{SQLITE_READONLY_DBMOVED, 0}, "arquivo movido ou apagado enquanto aberto"},
        {{SQLITE_BUSY_TIMEOUT, 0}, "arquivo em uso por outro programa ou processo"},
        {{SQLITE_LOCKED_SHAREDCACHE, 0}, "tabela bloqueada por outra operação em andamento"},
        {{SQLITE_CORRUPT_INDEX, 0}, "arquivo corrompido ou cortado"},
        {{SQLITE_NOTADB, 0}, "o arquivo não é um banco de dados"},
        {{SQLITE_CONSTRAINT_PRIMARYKEY, 0}, "registro repetido"},
        {{SQLITE_CONSTRAINT_FOREIGNKEY, 0}, "registro ligado a outro que não existe"},
        {{SQLITE_CONSTRAINT_CHECK, 0}, "registro recusado por uma regra da tabela"},
        {{99, 0}, "erro do banco de dados número 99"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MotivoFalhaSistema(c.falha), c.motivo) << c.falha.codigo << " " << c.falha.erroSistema;
}

}  // namespace
}  // namespace pdv
