#pragma once

#include <string>
#include <string_view>

namespace pdv {

// The daily log file. Each call appends "[YYYY-MM-DD HH:NN:SS] message"
// and closes the file again, so other programs may read or move it between
// lines. Every physical line carries its own time stamp: a message holding
// line breaks gives one stamped line per line, so no text can pass for a
// line of its own. Nothing here ever fails its caller: a line that cannot
// be written is dropped.
class TLogWriter {
public:
    // "pdv05.log" for the 5th.
    static std::string NomeArquivo(int diaDoMes);

    // The file the lines go to; empty drops every line.
    void DefineArquivo(std::string caminho) { arquivo_ = std::move(caminho); }
    const std::string& Arquivo() const { return arquivo_; }

    void Grava(std::string_view mensagem) const noexcept;

private:
    std::string arquivo_;
};

}  // namespace pdv
