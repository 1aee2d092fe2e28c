// The full disk of the tests: write, pwrite and pwrite64 taken over.

#include "testsupport/discocheio.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>

namespace {

std::atomic<bool> g_cheio{false};
std::atomic<int> g_recusadas{0};
std::mutex g_trava;
// The full folders (ending in '/') and the refused files (with their
// companions or not).
std::vector<std::string> g_pastas;
std::vector<std::pair<std::string, bool>> g_arquivos;

template <typename F>
F Real(const char* nome) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nome));
}

// A write of fd has no room: the disk is full and fd a regular file under
// the full folder.
bool SemEspaco(int fd) {
    if (!g_cheio.load())
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char alvo[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), alvo, sizeof alvo - 1);
    if (n <= 0)
        return false;
    const std::string caminho(alvo, static_cast<std::size_t>(n));
    std::lock_guard<std::mutex> trava(g_trava);
    bool cheia = false;
    for (const std::string& pasta : g_pastas)
        cheia = cheia || caminho.rfind(pasta, 0) == 0;
    for (const auto& [arquivo, companheiros] : g_arquivos)
        cheia = cheia || caminho == arquivo ||
                (companheiros &&
                 (caminho == arquivo + "-wal" || caminho == arquivo + "-shm" || caminho == arquivo + "-journal"));
    if (!cheia)
        return false;
    ++g_recusadas;
    errno = ENOSPC;
    return true;
}

}  // namespace

extern "C" {
ssize_t write(int fd, const void* dados, size_t n) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    return SemEspaco(fd) ? -1 : real(fd, dados, n);
}
ssize_t pwrite(int fd, const void* dados, size_t n, off_t pos) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return SemEspaco(fd) ? -1 : real(fd, dados, n, pos);
}
ssize_t pwrite64(int fd, const void* dados, size_t n, off64_t pos) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return SemEspaco(fd) ? -1 : real(fd, dados, n, pos);
}
}

namespace pdv::testing {

namespace {

std::string Canonico(const std::string& caminho) {
    std::error_code erro;
    const std::string canonico = std::filesystem::weakly_canonical(caminho, erro).string();
    return erro ? caminho : canonico;
}

}  // namespace

void DiscoCheio::Enche(const std::string& pasta) {
    std::string canonica = Canonico(pasta);
    if (canonica.empty() || canonica.back() != '/')
        canonica += '/';
    {
        std::lock_guard<std::mutex> trava(g_trava);
        g_pastas.push_back(canonica);
    }
    g_cheio = true;
}

void DiscoCheio::EncheArquivo(const std::string& arquivo, bool companheiros) {
    {
        std::lock_guard<std::mutex> trava(g_trava);
        g_arquivos.emplace_back(Canonico(arquivo), companheiros);
    }
    g_cheio = true;
}

void DiscoCheio::Libera() {
    g_cheio = false;
    std::lock_guard<std::mutex> trava(g_trava);
    g_pastas.clear();
    g_arquivos.clear();
}

int DiscoCheio::Recusadas() { return g_recusadas.load(); }

}  // namespace pdv::testing
