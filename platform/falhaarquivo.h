#pragma once

#include <string>

namespace pdv {

// What the operator reads of a file the program could not write (nor make,
// move or force to the disk): what failed, naming the kind of file, and its
// cause, e.g. "Não foi possível gravar o XML da NFC-e: Disco cheio: libere
// espaço …" (oQue "gravar o XML da NFC-e", motivo from MotivoFalhaSistema or
// SqlError::Motivo). One short line that fits the till's status line: the file's
// whole path goes to the log only, written there with the same words. The
// one text of such a failure.
std::string FalhaDeArquivo(const std::string& oQue, const std::string& caminho, const std::string& motivo);

}  // namespace pdv
