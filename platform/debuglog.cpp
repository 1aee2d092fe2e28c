#include "platform/debuglog.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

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
    const int fd = ::open(Arquivo().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::string texto(linha);
    texto += '\n';
    const ssize_t escrito = ::write(fd, texto.data(), texto.size());
    (void)escrito;  // debug output never fails its caller
    ::close(fd);
}

void SetDebugLogFile(std::string caminho) {
    std::lock_guard<std::mutex> l(Trava());
    Arquivo() = std::move(caminho);
}

}  // namespace pdv
