#include "app/logwriter.h"

#include "platform/datetime.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

std::string TLogWriter::NomeArquivo(int diaDoMes) { return Format("pdv%.2d.log", diaDoMes); }

void TLogWriter::Grava(std::string_view mensagem) const noexcept {
    if (arquivo_.empty())
        return;
    try {
        const std::string carimbo = "[" + DateTime::Now().Format("yyyy-mm-dd hh:nn:ss") + "] ";
        auto linhas = SplitLines(mensagem);
        if (linhas.empty())
            linhas.emplace_back();
        std::string texto;
        for (const auto& linha : linhas)
            texto += carimbo + linha + "\n";
        AppendFileText(arquivo_, texto, 0600);  // the log is the station's private trace
    } catch (...) {
        // The log never fails the program: the line is lost.
    }
}

}  // namespace pdv
