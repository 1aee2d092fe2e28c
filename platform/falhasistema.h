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

}  // namespace pdv
