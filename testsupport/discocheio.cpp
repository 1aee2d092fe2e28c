// The full disk of the tests: write, pwrite and pwrite64 taken over.

#include "testsupport/discocheio.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> g_cheio{false};
std::atomic<int> g_recusadas{0};
std::mutex g_trava;
// The full folders (ending in '/') and the refused files (with their
// companions or not).
std::vector<std::string> g_pastas;
std::vector<std::pair<std::string, bool>> g_arquivos;
// The files left a few bytes, with what is left of them.
std::vector<std::pair<std::string, std::int64_t>> g_restam;

template <typename F>
F Real(const char* nome) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nome));
}

// The file itself or one of SQLite's companions of it.
bool DoArquivo(const std::string& caminho, const std::string& arquivo) {
    return caminho == arquivo || caminho == arquivo + "-wal" || caminho == arquivo + "-shm" ||
           caminho == arquivo + "-journal";
}

// A write of n bytes at pos (-1: at the file's offset) to fd has no room:
// the disk is full and fd a regular file under a full folder, a refused
// file, or one left fewer bytes than the write would grow it by.
bool SemEspaco(int fd, off64_t pos, std::size_t n) {
    if (!g_cheio.load())
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char alvo[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t lido = ::readlink(link.c_str(), alvo, sizeof alvo - 1);
    if (lido <= 0)
        return false;
    const std::string caminho(alvo, static_cast<std::size_t>(lido));
    std::lock_guard<std::mutex> trava(g_trava);
    bool cheia = false;
    for (const std::string& pasta : g_pastas)
        cheia = cheia || caminho.rfind(pasta, 0) == 0;
    for (const auto& [arquivo, companheiros] : g_arquivos)
        cheia = cheia || (companheiros ? DoArquivo(caminho, arquivo) : caminho == arquivo);
    for (auto& [arquivo, restam] : g_restam) {
        if (cheia || !DoArquivo(caminho, arquivo))
            continue;
        if (pos < 0)
            pos = (::fcntl(fd, F_GETFL) & O_APPEND) != 0 ? st.st_size : ::lseek64(fd, 0, SEEK_CUR);
        const std::int64_t cresce = std::max<std::int64_t>(0, pos + static_cast<std::int64_t>(n) - st.st_size);
        cheia = cresce > restam;
        if (!cheia)
            restam -= cresce;
    }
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
    return SemEspaco(fd, -1, n) ? -1 : real(fd, dados, n);
}
ssize_t pwrite(int fd, const void* dados, size_t n, off_t pos) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return SemEspaco(fd, pos, n) ? -1 : real(fd, dados, n, pos);
}
ssize_t pwrite64(int fd, const void* dados, size_t n, off64_t pos) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return SemEspaco(fd, pos, n) ? -1 : real(fd, dados, n, pos);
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

void DiscoCheio::Restam(const std::string& arquivo, std::int64_t bytes) {
    {
        std::lock_guard<std::mutex> trava(g_trava);
        g_restam.emplace_back(Canonico(arquivo), bytes);
    }
    g_cheio = true;
}

void DiscoCheio::Libera() {
    g_cheio = false;
    std::lock_guard<std::mutex> trava(g_trava);
    g_pastas.clear();
    g_arquivos.clear();
    g_restam.clear();
}

int DiscoCheio::Recusadas() { return g_recusadas.load(); }

}  // namespace pdv::testing
