/*
 * Maps failure numbers to short Portuguese reasons through two overloads. The errno one is a flat
 * table. The SQLite one reduces the result code to its primary class, then hands an errno to the
 * first overload, wraps that overload's text in words about the file, or answers in words of its
 * own. The texts carry no final period, because callers and the second overload place them inside
 * longer sentences.
 */
#include "platform/falhasistema.h"

#include <cerrno>

#include <sqlite3.h>

namespace pdv {

// The number is a parameter, not read from errno here, so a caller can save it before clean-up
// calls overwrite it.
std::string MotivoFalhaSistema(int erro) {
    switch (erro) {
        case ENOSPC:
            return "Disco cheio: libere espaço no disco (apague arquivos antigos ou chame o suporte) e tente de novo";
        // A quota can run out while the disk itself still has room, so the text names the quota.
        case EDQUOT:
            return "Disco cheio (cota do usuário esgotada): libere espaço no disco (apague arquivos antigos ou chame o "
                   "suporte) e tente de novo";
        case EACCES:
        case EPERM:
            return "permissão negada";
        case EROFS:
            return "disco somente para leitura";
        case EIO:
            return "erro de leitura ou gravação no disco ou no dispositivo";
        case ENOENT:
            return "pasta ou arquivo não encontrado";
        case ENOTDIR:
            return "o caminho não é uma pasta";
        case EISDIR:
            return "o caminho é uma pasta";
        case EEXIST:
            return "o arquivo já existe";
        case EXDEV:
            return "origem e destino em discos diferentes";
        // EMFILE is the process's own limit and ENFILE the whole system's; the operator reads the
        // same words for both.
        case EMFILE:
        case ENFILE:
            return "arquivos abertos demais";
        case ENAMETOOLONG:
            return "nome de arquivo longo demais";
        case ELOOP:
            return "atalhos (links) demais no caminho";
        case EFBIG:
            return "arquivo grande demais";
        case EINVAL:
            return "operação inválida para este caminho";
        case EBUSY:
        case ETXTBSY:
            return "arquivo ou dispositivo em uso";
        case ENOMEM:
            return "memória insuficiente";
        // On Linux EWOULDBLOCK has this same value, so a separate case for it would not compile.
        case EAGAIN:
            return "recurso temporariamente indisponível";
        case EINTR:
            return "operação interrompida";
        case EBADF:
            return "arquivo ou conexão já fechado";
        case ENODEV:
        case ENXIO:
            return "dispositivo não encontrado ou desconectado";
        // Terminal calls such as tcgetattr fail this way on a descriptor that is not a terminal,
        // hence the serial port wording.
        case ENOTTY:
            return "o dispositivo não é uma porta serial";
        case ENOEXEC:
            return "o arquivo não é um programa executável";
        case E2BIG:
            return "argumentos longos demais";
        case ECONNREFUSED:
            return "conexão recusada";
        case ECONNRESET:
            return "conexão interrompida pelo outro lado";
        case ECONNABORTED:
            return "conexão abortada";
        // Seen only where SIGPIPE does not end the process before the write returns.
        case EPIPE:
            return "conexão encerrada pelo outro lado";
        case ENOTCONN:
            return "sem conexão";
        case ETIMEDOUT:
            return "tempo de conexão esgotado";
        case EHOSTUNREACH:
            return "endereço inalcançável pela rede";
        case EHOSTDOWN:
            return "equipamento desligado ou fora da rede";
        case ENETUNREACH:
            return "rede inalcançável";
        case ENETDOWN:
            return "rede desligada";
        case EADDRNOTAVAIL:
            return "endereço indisponível neste computador";
        case ENOBUFS:
            return "memória de rede insuficiente";
        // Zero means no errno was recorded. Without this case the default would report a system
        // error number 0.
        case 0:
            return "motivo desconhecido";
        default:
            // Named by its number, never in the system's English words.
            return "erro do sistema número " + std::to_string(erro);
    }
}

std::string MotivoFalhaSistema(const FalhaSqlite& falha) {
    const int codigo = falha.codigo;
    const int erro = falha.erroSistema;
    // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR. The tests inside the cases compare the whole codigo, since the
    // masked value has lost the detail.
    switch (codigo & 0xff) {
        // Reasons the system shares: said as the system's failure is.
        case SQLITE_FULL:
            // The engine has already said the disk is full; errno only chooses the quota wording,
            // and any other value, 0 included, reads as no space.
            return MotivoFalhaSistema(erro == EDQUOT ? EDQUOT : ENOSPC);
        case SQLITE_IOERR:
            // Checked ahead of errno, because the extended code already names memory as the cause.
            if (codigo == SQLITE_IOERR_NOMEM)
                return MotivoFalhaSistema(ENOMEM);
            // Falls back to EIO, as passing 0 on would give "motivo desconhecido" for what is
            // known to be an I/O error.
            return MotivoFalhaSistema(erro != 0 ? erro : EIO);
        case SQLITE_NOMEM:
            return MotivoFalhaSistema(ENOMEM);
        case SQLITE_PERM:
            return MotivoFalhaSistema(EACCES);
        case SQLITE_INTERRUPT:
            return MotivoFalhaSistema(EINTR);
        case SQLITE_NOLFS:
            // The engine needed large file support that the host lacks; for the operator that is a
            // file too big.
            return MotivoFalhaSistema(EFBIG);
        case SQLITE_CANTOPEN:
            // The two extended codes name the cause themselves, so they come before the errno,
            // which is only the next best source.
            if (codigo == SQLITE_CANTOPEN_ISDIR)
                return "arquivo não pôde ser aberto (" + MotivoFalhaSistema(EISDIR) + ")";
            if (codigo == SQLITE_CANTOPEN_SYMLINK)
                return "arquivo não pôde ser aberto (o caminho passa por um atalho)";
            // With ENOENT this reads "arquivo não pôde ser aberto (pasta ou arquivo não
            // encontrado)".
            if (erro != 0)
                return "arquivo não pôde ser aberto (" + MotivoFalhaSistema(erro) + ")";
            return "arquivo não pôde ser aberto";
        case SQLITE_READONLY:
            if (codigo == SQLITE_READONLY_DBMOVED)
                return "arquivo movido ou apagado enquanto aberto";
            // The folder matters even when the file is writable, because the engine has to create
            // its journal beside the database.
            if (codigo == SQLITE_READONLY_DIRECTORY)
                return "arquivo somente para leitura (" + MotivoFalhaSistema(EACCES) + " na pasta)";
            // Only these three values explain a read-only file; any other errno would put an
            // unrelated reason in the parentheses, so it gets the general text below.
            if (erro == EROFS || erro == EACCES || erro == EPERM)
                return "arquivo somente para leitura (" + MotivoFalhaSistema(erro) + ")";
            return "arquivo somente para leitura (sem permissão de gravação)";
        // The engine's own.
        case SQLITE_BUSY:
            if (codigo == SQLITE_BUSY_RECOVERY)
                return "arquivo em recuperação por outro programa";
            return "arquivo em uso por outro programa ou processo";
        // Unlike SQLITE_BUSY, this conflict lies within the same connection or a shared cache, so
        // the text blames no other program.
        case SQLITE_LOCKED:
            return "tabela bloqueada por outra operação em andamento";
        case SQLITE_PROTOCOL:
            return "falha no bloqueio do arquivo";
        case SQLITE_CORRUPT:
            return "arquivo corrompido ou cortado";
        case SQLITE_NOTADB:
            return "o arquivo não é um banco de dados";
        case SQLITE_SCHEMA:
            return "estrutura das tabelas mudou durante a operação";
        case SQLITE_TOOBIG:
            return "texto ou dado grande demais";
        case SQLITE_CONSTRAINT:
            // Switches on the whole code, so a bare SQLITE_CONSTRAINT lands in the inner default.
            // Every inner branch returns; one that did not would run on into the SQLITE_MISMATCH
            // case.
            switch (codigo) {
                case SQLITE_CONSTRAINT_UNIQUE:
                case SQLITE_CONSTRAINT_PRIMARYKEY:
                case SQLITE_CONSTRAINT_ROWID:
                    return "registro repetido";
                case SQLITE_CONSTRAINT_NOTNULL:
                    return "campo obrigatório vazio";
                case SQLITE_CONSTRAINT_FOREIGNKEY:
                    return "registro ligado a outro que não existe";
                default:
                    return "registro recusado por uma regra da tabela";
            }
        case SQLITE_MISMATCH:
            return "tipo de dado incompatível";
        case SQLITE_AUTH:
            return "acesso não autorizado";
        case SQLITE_ABORT:
            return "operação cancelada e desfeita";
        case SQLITE_RANGE:
            return "parâmetro fora da faixa (erro do programa)";
        case SQLITE_MISUSE:
            return "uso indevido do banco de dados (erro do programa)";
        // The engine's generic code, typically for SQL that could not be prepared, so the text
        // lists the likely causes.
        case SQLITE_ERROR:
            return "tabela ou coluna ausente ou comando inválido";
        case SQLITE_INTERNAL:
        case SQLITE_NOTFOUND:
        case SQLITE_FORMAT:
        case SQLITE_EMPTY:
            return "erro interno do banco de dados";
        // Prints the whole code and not its low byte, so the extended detail is kept: 283 shows as
        // 283, not 27.
        default:
            // Named by its number, never in the engine's English words.
            return "erro do banco de dados número " + std::to_string(codigo);
    }
}

}  // namespace pdv
