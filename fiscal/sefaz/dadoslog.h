#pragma once
// What the fiscal component tells its log hook beside each text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pdv {

// What kind of error the log hook is being told of; Nenhum for a plain log
// line.
enum class TErroEmCurso : std::uint8_t { Nenhum, Geral, Gravacao };

// A code the logged text carries: the SEFAZ status of an answer, the
// internal error of a failed request, or a send that timed out (code 0).
struct TVIRiCodigoLog {
    enum class TTipo : std::uint8_t { TimeOut, StatusSefaz, ErroInterno };
    TTipo tipo = TTipo::StatusSefaz;
    std::int32_t codigo = 0;
    std::size_t linha = 0;  // the line of the text that tells it, counted from 0
};

// Given to the log hook beside the text, so that it decides on the kind
// of error and the codes, and writes the text only to the log.
struct TVIRiDadosLog {
    TErroEmCurso erro = TErroEmCurso::Nenhum;
    std::vector<TVIRiCodigoLog> codigos;  // in the order of the text
};

using TVIRiDFeGravarLog = std::function<void(const std::string& linha, const TVIRiDadosLog& dados, bool& tratado)>;

}  // namespace pdv
