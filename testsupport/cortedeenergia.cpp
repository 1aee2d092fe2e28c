#include "testsupport/cortedeenergia.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace pdv::testing {
namespace {

namespace fs = std::filesystem;

// The armed state of this process (a child's, after Arma).
struct Estado {
    std::mutex m;
    bool armado = false;
    std::string raiz;  // the watched folder, without a trailing "/"
    std::string imagens;  // with a trailing "/"
    int corte = 0;
    int contagem = 0;
    ModeloDeDisco modelo = ModeloDeDisco::Ordenado;
};

Estado& Global() {
    static Estado e;
    return e;
}

std::string SemBarraFinal(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Inode and birth time: a number the system hands out again is another file.
std::string Chave(const struct statx& s) {
    return std::to_string(s.stx_ino) + "-" + std::to_string(s.stx_btime.tv_sec) + "." +
           std::to_string(s.stx_btime.tv_nsec);
}

bool ChaveDe(int dirfd, const char* nome, int flags, std::string& chave, bool& pasta) {
    struct statx s {};
    if (::statx(dirfd, nome, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_BTIME, &s) != 0)
        return false;
    chave = Chave(s);
    pasta = S_ISDIR(s.stx_mode);
    return S_ISDIR(s.stx_mode) || S_ISREG(s.stx_mode);
}

void GravaTexto(const std::string& arquivo, const std::string& texto) {
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    f.write(texto.data(), static_cast<std::streamsize>(texto.size()));
}

std::string LeTexto(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A file's whole content as it stands; false when it could not be read.
bool LeConteudo(int fd, std::string& texto) {
    texto.clear();
    char buf[65536];
    for (off_t pos = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        texto.append(buf, static_cast<std::size_t>(n));
        pos += n;
    }
}

// The content of the file open at fd, whatever the descriptor's mode: a
// sync through a descriptor open for writing only (an append) puts the
// file's data on the disk all the same, so the file is opened again for
// reading. False when it could not be read.
bool ConteudoDe(int fd, std::string& texto) {
    if (LeConteudo(fd, texto))
        return true;
    if (errno != EBADF)
        return false;
    const int leitura = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (leitura < 0)
        return false;
    const bool lido = LeConteudo(leitura, texto);
    ::close(leitura);
    return lido;
}

// A folder's entries, one a line: "d" or "f", the entry's key, its name.
std::string EntradasDe(const std::string& pasta) {
    std::string lista;
    DIR* d = ::opendir(pasta.c_str());
    if (!d)
        return lista;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string nome = e->d_name;
        if (nome == "." || nome == "..")
            continue;
        std::string chave;
        bool ehPasta = false;
        if (ChaveDe(dfd, nome.c_str(), 0, chave, ehPasta))
            lista += std::string(ehPasta ? "d" : "f") + "\t" + chave + "\t" + nome + "\n";
    }
    ::closedir(d);
    return lista;
}

// The image of what a sync of fd (at caminho) makes durable.
void Registra(const Estado& e, int fd, const std::string& caminho) {
    std::string chave;
    bool pasta = false;
    if (!ChaveDe(fd, "", AT_EMPTY_PATH, chave, pasta))
        return;
    if (pasta) {
        GravaTexto(e.imagens + "pastas/" + chave, EntradasDe(caminho));
        return;
    }
    // A synced file whose content cannot be taken would come back empty:
    // the restore refuses instead (a fault of the drill, not of the disk).
    std::string texto;
    if (ConteudoDe(fd, texto))
        GravaTexto(e.imagens + "arquivos/" + chave, texto);
    else
        GravaTexto(e.imagens + "ilegiveis", LeTexto(e.imagens + "ilegiveis") + caminho + "\n");
}

// The image of the folder tree as it stands: every folder's entries, and
// with arquivos every file's content.
void RegistraArvore(const std::string& imagens, const fs::path& pasta, bool arquivos);

int Sincroniza(int fd, bool dados) {
    Estado& e = Global();
    const auto real = [&] { return static_cast<int>(::syscall(dados ? SYS_fdatasync : SYS_fsync, fd)); };
    if (!e.armado)
        return real();
    char alvo[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), alvo, sizeof alvo - 1);
    if (n <= 0)
        return real();
    const std::string caminho(alvo, static_cast<std::size_t>(n));
    if (caminho != e.raiz && caminho.compare(0, e.raiz.size() + 1, e.raiz + "/") != 0)
        return real();
    std::lock_guard<std::mutex> trava(e.m);
    ++e.contagem;
    GravaTexto(e.imagens + "contagem", std::to_string(e.contagem));
    // The cut: nothing of this sync, nor of anything after it, reaches the
    // disk. Held under the lock, so no other thread's sync slips past.
    if (e.contagem == e.corte) {
        // Every name as it stands now may be on the disk already.
        if (e.modelo == ModeloDeDisco::RenomeiaAntesDosDados)
            RegistraArvore(e.imagens, e.raiz, false);
        ::kill(::getpid(), SIGKILL);
    }
    Registra(e, fd, caminho);
    return real();
}

void RegistraArvore(const std::string& imagens, const fs::path& pasta, bool arquivos) {
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string chave;
    bool ehPasta = false;
    if (ChaveDe(fd, "", AT_EMPTY_PATH, chave, ehPasta))
        GravaTexto(imagens + "pastas/" + chave, EntradasDe(pasta.string()));
    ::close(fd);
    std::error_code erro;
    for (const fs::directory_entry& entrada : fs::directory_iterator(pasta, erro)) {
        std::error_code e;
        if (entrada.is_symlink(e))
            continue;
        if (entrada.is_directory(e)) {
            RegistraArvore(imagens, entrada.path(), arquivos);
        } else if (arquivos && entrada.is_regular_file(e)) {
            const int f = ::open(entrada.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (f < 0)
                continue;
            std::string texto;
            if (ChaveDe(f, "", AT_EMPTY_PATH, chave, ehPasta) && ConteudoDe(f, texto))
                GravaTexto(imagens + "arquivos/" + chave, texto);
            ::close(f);
        }
    }
}

bool Monta(const std::string& imagens, const fs::path& pasta, const std::string& chave, std::string& falha) {
    std::istringstream linhas(LeTexto(imagens + "pastas/" + chave));
    for (std::string linha; std::getline(linhas, linha);) {
        const std::size_t t1 = linha.find('\t');
        const std::size_t t2 = t1 == std::string::npos ? t1 : linha.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            continue;
        const std::string chaveEntrada = linha.substr(t1 + 1, t2 - t1 - 1);
        const fs::path caminho = pasta / linha.substr(t2 + 1);
        std::error_code erro;
        if (linha[0] == 'd') {
            if (!fs::create_directory(caminho, erro) && erro) {
                falha = caminho.string() + ": " + erro.message();
                return false;
            }
            if (!Monta(imagens, caminho, chaveEntrada, falha))
                return false;
        } else {
            // Never synced: its content did not reach the disk.
            const std::string imagem = imagens + "arquivos/" + chaveEntrada;
            GravaTexto(caminho.string(), fs::exists(imagem, erro) ? LeTexto(imagem) : std::string());
        }
    }
    return true;
}

}  // namespace

CorteDeEnergia::CorteDeEnergia(std::string pasta, std::string imagens)
    : pasta_(SemBarraFinal(std::move(pasta))), imagens_(SemBarraFinal(std::move(imagens)) + "/") {}

void CorteDeEnergia::MarcaDuravel() {
    std::error_code erro;
    fs::remove_all(imagens_, erro);
    fs::create_directories(imagens_ + "pastas", erro);
    fs::create_directories(imagens_ + "arquivos", erro);
    const fs::path raiz = fs::canonical(pasta_, erro);
    std::string chave;
    bool ehPasta = false;
    const int fd = ::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ChaveDe(fd, "", AT_EMPTY_PATH, chave, ehPasta))
        GravaTexto(imagens_ + "raiz", chave);
    if (fd >= 0)
        ::close(fd);
    GravaTexto(imagens_ + "contagem", "0");
    RegistraArvore(imagens_, raiz, true);
}

void CorteDeEnergia::Arma(int corte, ModeloDeDisco modelo) {
    Estado& e = Global();
    std::lock_guard<std::mutex> trava(e.m);
    std::error_code erro;
    e.raiz = fs::canonical(pasta_, erro).string();
    e.imagens = imagens_;
    e.corte = corte;
    e.modelo = modelo;
    e.contagem = 0;
    e.armado = true;
}

int CorteDeEnergia::Sincronizacoes() const {
    try {
        return std::stoi(LeTexto(imagens_ + "contagem"));
    } catch (const std::exception&) {
        return 0;
    }
}

bool CorteDeEnergia::Restaura(std::string& falha) {
    const std::string raiz = LeTexto(imagens_ + "raiz");
    if (raiz.empty()) {
        falha = "sem imagem da pasta " + pasta_;
        return false;
    }
    if (const std::string ilegiveis = LeTexto(imagens_ + "ilegiveis"); !ilegiveis.empty()) {
        falha = "arquivos sincronizados cujo conteúdo não foi lido: " + ilegiveis;
        return false;
    }
    std::error_code erro;
    for (const fs::directory_entry& entrada : fs::directory_iterator(pasta_, erro))
        fs::remove_all(entrada.path(), erro);
    if (erro) {
        falha = pasta_ + ": " + erro.message();
        return false;
    }
    return Monta(imagens_, fs::path(pasta_), raiz, falha);
}

}  // namespace pdv::testing

// The program's syncs, SQLite's among them, come through here.
extern "C" int fsync(int fd) { return pdv::testing::Sincroniza(fd, false); }
extern "C" int fdatasync(int fd) { return pdv::testing::Sincroniza(fd, true); }
