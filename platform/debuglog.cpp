/*
 * Appends lines to a debug file, holding one mutex across both the path check and the write, so a
 * change of path cannot fall between them; an empty path drops the line.
 */
#include "platform/debuglog.h"

#include <mutex>

#include "platform/fileutils.h"

namespace pdv {

namespace {

std::mutex& Trava() {
    static std::mutex m;
    return m;
}

std::string& Arquivo() {
    static std::string caminho;
    return caminho;
}

}  // namespace

void DebugLog(std::string_view linha) {
    std::lock_guard<std::mutex> l(Trava());
    if (Arquivo().empty())
        return;
    std::string texto(linha);
    texto += '\n';
    AppendFileText(Arquivo(), texto, 0600);  // debug output never fails its caller
}

void SetDebugLogFile(std::string caminho) {
    std::lock_guard<std::mutex> l(Trava());
    Arquivo() = std::move(caminho);
}

}  // namespace pdv
