#pragma once

#include <string>

namespace pdv {

// Why a system call failed, for the operator, from its errno: a file's write
// or read, a printer's port, a socket, a program's start, a lock. A full disk
// (ENOSPC, EDQUOT) is said as such, with what to do; any other reason is
// named in Portuguese ("permissão negada", "conexão recusada"), never in the
// system's own (English) words, and one without words of its own by its
// number. The one text of a failed system call; a text for the operator puts
// it after what failed and before what to do.
std::string MotivoFalhaSistema(int erro);

// A failed call of the SQLite engine: its result code, primary or extended
// (SQLITE_BUSY, SQLITE_IOERR_WRITE), and the system's errno the engine kept
// for it (sqlite3_system_errno; 0: none).
struct FalhaSqlite {
    int codigo = 0;
    int erroSistema = 0;
};
// Why the engine failed, for the operator, in Portuguese and never in the
// engine's own (English) words: a reason the system shares (a full disk, a
// missing folder, a permission, the system's reason of an I/O error, memory)
// in the words above, the engine's own (a file in use, a damaged file, a
// read-only one, a repeated record) in words of their own, and a code
// without words by its number. Put after what failed and before what to do,
// as above (FalhaSql, platform/sqlconnection.h, does so).
std::string MotivoFalhaSistema(const FalhaSqlite& falha);

}  // namespace pdv
