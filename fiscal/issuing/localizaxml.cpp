#include "fiscal/issuing/localizaxml.h"

#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace pdv {

namespace {

// A folder modified this close to its reading may change again within the
// same tick of the file system's clock: it is read again next time.
constexpr std::int64_t kMargemNs = 2'000'000'000;

std::string Junta(const std::string& raiz, const std::string& relativo) {
    return relativo.empty() ? raiz : raiz + relativo;
}

bool EhXML(const char* nome) {
    const std::size_t n = std::strlen(nome);
    return n > 4 && strcasecmp(nome + n - 4, ".xml") == 0;
}

// Names the index cannot carry (sub-folders are kept tab-separated).
bool NomeSeguro(const std::string& nome) { return nome.find_first_of("\t\r\n") == std::string::npos; }

// The sorted list holding the item or not, as presente says; true when
// that changed it.
template <class T>
bool Acerta(std::vector<T>& lista, const T& item, bool presente) {
    const auto it = std::lower_bound(lista.begin(), lista.end(), item);
    const bool listado = it != lista.end() && *it == item;
    if (presente && !listado)
        lista.insert(it, item);
    else if (!presente && listado)
        lista.erase(it);
    return presente != listado;
}

std::int64_t Agora() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool Diretorio(const std::string& caminho, std::int64_t& mtime) {
    struct stat st {};
    if (lstat(caminho.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return true;
}

// The sub-folders and XML files of a folder (symbolic links are not
// followed, so a link cannot make the walk loop).
template <class Pasta, class Arquivo>
bool LePasta(const std::string& caminho, Pasta pasta, Arquivo arquivo) {
    DIR* d = opendir(caminho.c_str());
    if (!d)
        return false;
    while (const dirent* e = readdir(d)) {
        const char* nome = e->d_name;
        if (std::strcmp(nome, ".") == 0 || std::strcmp(nome, "..") == 0)
            continue;
        unsigned char tipo = e->d_type;
        if (tipo == DT_UNKNOWN) {
            struct stat st {};
            if (lstat((caminho + nome).c_str(), &st) != 0)
                continue;
            tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (tipo == DT_DIR)
            pasta(std::string(nome));
        else if (tipo == DT_REG && EhXML(nome))
            arquivo(std::string(nome));
    }
    closedir(d);
    return true;
}

bool Casa(const std::string& mascara, const std::string& nome) {
    return fnmatch(mascara.c_str(), nome.c_str(), 0) == 0;
}

void Varre(const std::string& pasta, const std::string& mascara, int numero, std::vector<std::string>& achados) {
    std::vector<std::string> subpastas;
    LePasta(
        pasta, [&](std::string nome) { subpastas.push_back(std::move(nome)); },
        [&](const std::string& nome) {
            if (Casa(mascara, nome) && NumeroDoArquivoXML(nome) == numero)
                achados.push_back(pasta + nome);
        });
    for (const std::string& s : subpastas)
        Varre(pasta + s + "/", mascara, numero, achados);
}

int Conta(std::vector<std::string> achados, std::string& arquivo) {
    std::sort(achados.begin(), achados.end());
    for (const std::string& a : achados) {
        GravaLog("  ==> " + a);
        arquivo = a;
    }
    return static_cast<int>(achados.size());
}

}  // namespace

int NumeroDoArquivoXML(const std::string& nome) {
    std::string base = nome;
    const std::size_t ponto = base.rfind('.');
    if (ponto != std::string::npos && base.find('/', ponto) == std::string::npos)
        base.erase(ponto);
    base = base.substr(0, 44);
    if (base.size() < 26)
        return 0;
    const std::string numero = base.substr(25, 9);
    if (numero.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(numero);
}

namespace {

// A stored XML file under raiz as the index keeps it: its folder relative
// to raiz (ending with "/", or empty), its name and its number; nothing for
// a path outside raiz, a name that is not a numbered XML, or one the index
// cannot hold.
struct ArquivoDaArvore {
    std::string relativo;
    std::string nome;
    int numero = 0;
};

std::optional<ArquivoDaArvore> ArquivoIndexavel(const std::string& raiz, const std::string& caminho) {
    if (!StartsWith(caminho, raiz))
        return std::nullopt;
    const std::string relativoENome = caminho.substr(raiz.size());
    const std::size_t barra = relativoENome.rfind('/');
    ArquivoDaArvore a;
    a.relativo = barra == std::string::npos ? std::string() : relativoENome.substr(0, barra + 1);
    a.nome = barra == std::string::npos ? relativoENome : relativoENome.substr(barra + 1);
    a.numero = NumeroDoArquivoXML(a.nome);
    if (a.numero <= 0 || !EhXML(a.nome.c_str()) || !NomeSeguro(caminho) ||
        relativoENome.find("/../") != std::string::npos || StartsWith(relativoENome, "../"))
        return std::nullopt;
    return a;
}

}  // namespace

TIndiceXML::TIndiceXML(std::string raiz, std::string arquivo)
    : raiz_(IncludeTrailingPathDelimiter(raiz)), arquivo_(std::move(arquivo)) {}

TIndiceXML::~TIndiceXML() {
    if (inotify_ >= 0)
        ::close(inotify_);  // in a forked process, only its copy
}

void TIndiceXML::DeixaVigiasHerdadas() {
    // A process forked from the one that made the watches shares their
    // reports: reading them here would take them from that process. The
    // copy is closed unread and this process watches on its own.
    if (inotify_ < 0 || donoInotify_ == ::getpid())
        return;
    ::close(inotify_);
    inotify_ = -1;
    vigias_.clear();
    for (auto& [relativo, p] : pastas_) {
        p.vigia = -1;
        p.vigiada = false;
    }
}

namespace {

// A folder whose changes other machines may make (a network or user-space
// file system): the system reports only this machine's own.
bool SoMudancasLocais(const std::string& caminho) {
    struct statfs fs {};
    if (statfs(caminho.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:  // NFS
        case 0x517BUL:  // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE
        case 0x00C36400UL:  // Ceph
        case 0x01021997UL:  // 9P
        case 0x47504653UL:  // GPFS
        case 0x0BD00BD0UL:  // Lustre
            return false;
        default:
            return true;
    }
}

}  // namespace

int TIndiceXML::Vigia(const std::string& caminho, const std::string& relativo) {
    DeixaVigiasHerdadas();
    if (!SoMudancasLocais(caminho))
        return -1;
    if (inotify_ < 0 && !semInotify_) {
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        semInotify_ = inotify_ < 0;
        donoInotify_ = ::getpid();
    }
    if (inotify_ < 0)
        return -1;
    const int vigia = inotify_add_watch(inotify_, caminho.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                            IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (vigia >= 0)
        vigias_[vigia] = relativo;
    return vigia;
}

void TIndiceXML::Desvigia(const std::string& relativo, Pasta& pasta) {
    DeixaVigiasHerdadas();
    // A folder moved within the tree keeps its watch under its new name.
    const auto v = vigias_.find(pasta.vigia);
    if (v != vigias_.end() && v->second == relativo) {
        inotify_rm_watch(inotify_, pasta.vigia);
        vigias_.erase(v);
    }
    pasta.vigia = -1;
    pasta.vigiada = false;
}

void TIndiceXML::AplicaMudancas(std::set<std::string>& mudadas) {
    DeixaVigiasHerdadas();
    if (inotify_ < 0)
        return;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t lidos = ::read(inotify_, buffer, sizeof buffer);
        if (lidos <= 0)
            break;
        for (ssize_t i = 0; i < lidos;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + i);
            i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // Reports were lost: every folder is checked by its
                // modification time again (one changed here already is read).
                for (auto& [relativo, p] : pastas_)
                    p.vigiada = false;
                continue;
            }
            const auto v = vigias_.find(ev->wd);
            if (v == vigias_.end())
                continue;
            const std::string relativo = v->second;
            if (ev->mask & IN_IGNORED)
                vigias_.erase(v);
            const auto it = pastas_.find(relativo);
            if (it == pastas_.end())
                continue;
            Pasta& pasta = it->second;
            if (ev->mask & IN_IGNORED)
                pasta.vigia = -1;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                pasta.vigiada = false;
                pasta.confiavel = false;
                continue;
            }
            if (ev->len == 0 || !pasta.vigiada)
                continue;
            const std::string nome(ev->name);
            if (!NomeSeguro(nome)) {
                pasta.vigiada = false;
                pasta.confiavel = false;
                continue;
            }
            // The entry as it is now (a later change is reported again).
            struct stat st {};
            const bool existe = lstat((Junta(raiz_, relativo) + nome).c_str(), &st) == 0;
            bool mudou = false;
            if (ev->mask & IN_ISDIR) {
                mudou = Acerta(pasta.subpastas, nome, existe && S_ISDIR(st.st_mode));
            } else {
                const int numero = NumeroDoArquivoXML(nome);
                if (numero <= 0 || !EhXML(nome.c_str()))
                    continue;
                mudou = Acerta(pasta.arquivos, std::make_pair(numero, nome), existe && S_ISREG(st.st_mode));
            }
            if (mudou) {
                // Its modification time is no longer the one read: without
                // the watch, or in another run, it is read again.
                pasta.confiavel = false;
                mudadas.insert(relativo);
            }
        }
    }
}

std::size_t TIndiceXML::Arquivos() const {
    std::size_t n = 0;
    for (const auto& [caminho, pasta] : pastas_)
        n += pasta.arquivos.size();
    return n;
}

void TIndiceXML::AbreBanco() {
    porNumero_.reset();
    banco_ = std::make_unique<SqlConnection>();
    banco_->SetPath(arquivo_.empty() ? std::string(":memory:") : arquivo_);
    banco_->Open();
    // A cache of the tree: what a power cut takes away (or damages) only
    // costs the folders read again, so commits do not wait for the disk.
    banco_->Exec("PRAGMA synchronous = OFF");
    bool mesmaRaiz = false;
    bool existe = true;
    try {
        SqlQuery q(*banco_, "SELECT caminho FROM raiz");
        mesmaRaiz = q.Step() && q.AsText(0) == raiz_ && !q.Step();
    } catch (const SqlError&) {
        existe = false;  // a new file
    }
    if (!existe)
        banco_->Exec(
            "CREATE TABLE IF NOT EXISTS raiz (caminho TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS pasta (relativo TEXT PRIMARY KEY, mtime INTEGER NOT NULL, "
            "confiavel INTEGER NOT NULL, subpastas TEXT NOT NULL) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS arquivo (numero INTEGER NOT NULL, relativo TEXT NOT NULL, nome TEXT NOT NULL, "
            "PRIMARY KEY (numero, relativo, nome)) WITHOUT ROWID;"
            "CREATE INDEX IF NOT EXISTS arquivo_pasta ON arquivo (relativo)");
    if (!mesmaRaiz) {
        SqlTransaction tr(*banco_);
        banco_->Exec("DELETE FROM raiz; DELETE FROM pasta; DELETE FROM arquivo");
        SqlQuery(*banco_, "INSERT INTO raiz (caminho) VALUES (?)").Bind(1, raiz_).Execute();
        tr.Commit();
    }
    porNumero_ = std::make_unique<SqlQuery>(*banco_, "SELECT relativo, nome FROM arquivo WHERE numero = ?");
}

SqlConnection* TIndiceXML::Banco() {
    if (bancoAberto_)
        return banco_.get();
    bancoAberto_ = true;
    try {
        AbreBanco();
        if (arquivo_.empty() && !pastas_.empty()) {
            // An index in memory gets its rows when a look-up first needs
            // them: the folders walked so far.
            std::set<std::string> todas;
            for (const auto& [relativo, pasta] : pastas_)
                todas.insert(relativo);
            Salva(todas);
        }
    } catch (const std::exception& e) {
        // Not an index of ours, or damaged: made again from the tree.
        GravaLog(std::string("Índice dos XML refeito: ") + e.what());
        porNumero_.reset();
        banco_.reset();
        if (!arquivo_.empty()) {
            for (const char* fim : {"", "-journal"})
                std::remove((arquivo_ + fim).c_str());
            try {
                AbreBanco();
            } catch (const std::exception& e2) {
                GravaLog(std::string("Índice dos XML só em memória: ") + e2.what());
                porNumero_.reset();
                banco_.reset();
            }
        }
    }
    return banco_.get();
}

void TIndiceXML::Visita(const std::string& relativo, std::map<std::string, Pasta>& novas,
                        std::set<std::string>& mudadas) {
    const std::string caminho = Junta(raiz_, relativo);
    auto antiga = pastas_.find(relativo);
    Pasta* pasta = nullptr;
    if (antiga != pastas_.end() && antiga->second.vigiada) {
        // Watched: its entries are the reported ones, with nothing to look at.
        pasta = &(novas[relativo] = std::move(antiga->second));
        for (const std::string& s : pasta->subpastas)
            Visita(relativo + s + "/", novas, mudadas);
        return;
    }
    std::int64_t mtime = 0;
    if (!Diretorio(caminho, mtime))
        return;
    if (antiga != pastas_.end() && antiga->second.confiavel && antiga->second.mtime == mtime) {
        // Moved, not copied: a year of folders is not copied at every walk
        // (the old map only gives its keys after the walk).
        pasta = &(novas[relativo] = std::move(antiga->second));
    } else {
        const std::int64_t lida = Agora();
        Pasta nova;
        nova.mtime = mtime;
        nova.confiavel = mtime < lida - kMargemNs;
        // Watched before it is read: a change made while it is read is
        // reported all the same.
        nova.vigia = Vigia(caminho, relativo);
        bool seguro = true;
        const bool ok = LePasta(
            caminho,
            [&](std::string nome) {
                if (NomeSeguro(nome))
                    nova.subpastas.push_back(std::move(nome));
                else
                    seguro = false;
            },
            [&](std::string nome) {
                const int numero = NumeroDoArquivoXML(nome);
                if (numero <= 0)
                    return;
                if (NomeSeguro(nome))
                    nova.arquivos.emplace_back(numero, std::move(nome));
                else
                    seguro = false;
            });
        if (!ok || !seguro)
            nova.confiavel = false;
        nova.vigiada = nova.vigia >= 0 && ok && seguro;
        std::sort(nova.subpastas.begin(), nova.subpastas.end());
        std::sort(nova.arquivos.begin(), nova.arquivos.end());
        ++pastasLidas_;
        if (antiga == pastas_.end() || antiga->second.confiavel != nova.confiavel ||
            antiga->second.mtime != nova.mtime || antiga->second.subpastas != nova.subpastas ||
            antiga->second.arquivos != nova.arquivos)
            mudadas.insert(relativo);
        pasta = &(novas[relativo] = std::move(nova));
    }
    // The map's nodes stay where they are while the walk adds others.
    for (const std::string& s : pasta->subpastas)
        Visita(relativo + s + "/", novas, mudadas);
}

void TIndiceXML::Atualiza() {
    if (!carregado_) {
        carregado_ = true;
        if (!Carrega())
            pastas_.clear();
    }
    pastasLidas_ = 0;
    std::map<std::string, Pasta> novas;
    std::set<std::string> mudadas;
    AplicaMudancas(mudadas);
    Visita("", novas, mudadas);
    for (auto& [relativo, pasta] : pastas_)
        if (!novas.count(relativo)) {
            mudadas.insert(relativo);  // removed
            Desvigia(relativo, pasta);
        }
    pastas_ = std::move(novas);
    if (!mudadas.empty())
        Salva(mudadas);
}

std::vector<std::string> TIndiceXML::Localiza(const std::string& mascara, int numero) const {
    std::vector<std::string> r;
    for (const auto& [relativo, pasta] : pastas_) {
        auto it = std::lower_bound(pasta.arquivos.begin(), pasta.arquivos.end(), std::make_pair(numero, std::string()));
        for (; it != pasta.arquivos.end() && it->first == numero; ++it)
            if (Casa(mascara, it->second))
                r.push_back(Junta(raiz_, relativo) + it->second);
    }
    std::sort(r.begin(), r.end());
    return r;
}

std::vector<std::string> TIndiceXML::LocalizaRegistrados(const std::string& mascara, int numero) {
    pastasLidas_ = 0;
    if (Banco() && porNumero_) {
        std::vector<std::string> r;
        bool todos = true;
        try {
            porNumero_->Bind(1, static_cast<std::int64_t>(numero));
            while (porNumero_->Step()) {
                const std::string nome = porNumero_->AsText(1);
                if (!Casa(mascara, nome))
                    continue;
                std::string caminho = Junta(raiz_, porNumero_->AsText(0)) + nome;
                struct stat st {};
                if (lstat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    todos = false;
                r.push_back(std::move(caminho));
            }
            porNumero_->Reset();
        } catch (const std::exception& e) {
            GravaLog(std::string("Índice dos XML: ") + e.what());
            porNumero_->Reset();
            todos = false;
        }
        if (todos && !r.empty()) {
            std::sort(r.begin(), r.end());
            return r;
        }
    }
    Atualiza();
    return Localiza(mascara, numero);
}

void TIndiceXML::Registra(const std::string& caminho) {
    const std::optional<ArquivoDaArvore> arquivo = ArquivoIndexavel(raiz_, caminho);
    if (!arquivo)
        return;
    const auto& [relativo, nome, numero] = *arquivo;
    SqlConnection* banco = Banco();
    if (!banco)
        return;
    try {
        SqlQuery(*banco, "INSERT OR IGNORE INTO arquivo (numero, relativo, nome) VALUES (?, ?, ?)")
            .Bind(1, static_cast<std::int64_t>(numero))
            .Bind(2, relativo)
            .Bind(3, nome)
            .Execute();
    } catch (const std::exception& e) {
        GravaLog(std::string("Índice dos XML: ") + e.what());
    }
}

void TIndiceXML::Inclui(const std::string& caminho) {
    const std::optional<ArquivoDaArvore> arquivo = ArquivoIndexavel(raiz_, caminho);
    if (!arquivo)
        return;
    const auto& [relativo, nome, numero] = *arquivo;
    // A folder that changed is brought up to date by the next walk (read
    // again, or from the system's reports when watched): the file it would
    // find is the one added here.
    Pasta& pasta = pastas_[relativo];
    pasta.confiavel = false;
    Acerta(pasta.arquivos, std::make_pair(numero, nome), true);
}

// The folders of the tree as the index last saw them.
bool TIndiceXML::Carrega() {
    // An index kept in memory has nothing stored before its first walk.
    if (arquivo_.empty() && !bancoAberto_)
        return true;
    SqlConnection* banco = Banco();
    if (!banco)
        return false;
    try {
        {
            SqlQuery q(*banco, "SELECT relativo, mtime, confiavel, subpastas FROM pasta");
            while (q.Step()) {
                Pasta& p = pastas_[q.AsText(0)];
                p.mtime = q.AsInt64(1);
                p.confiavel = q.AsInt64(2) != 0;
                const std::string subpastas = q.AsText(3);
                if (!subpastas.empty())
                    p.subpastas = Split(subpastas, '\t');
                std::sort(p.subpastas.begin(), p.subpastas.end());
            }
        }
        SqlQuery q(*banco, "SELECT numero, relativo, nome FROM arquivo");
        while (q.Step()) {
            auto it = pastas_.find(q.AsText(1));
            if (it != pastas_.end())
                it->second.arquivos.emplace_back(static_cast<int>(q.AsInt64(0)), q.AsText(2));
        }
    } catch (const std::exception& e) {
        GravaLog(std::string("Índice dos XML: ") + e.what());
        return false;
    }
    for (auto& [relativo, p] : pastas_)
        std::sort(p.arquivos.begin(), p.arquivos.end());
    return true;
}

// The folders read again (or gone) replace their rows, in one transaction.
void TIndiceXML::Salva(const std::set<std::string>& mudadas) {
    // In memory, the rows are only made for the look-ups that read them
    // (see Banco): the walks alone keep the folders in the map.
    if (arquivo_.empty() && !bancoAberto_)
        return;
    SqlConnection* banco = Banco();
    if (!banco)
        return;
    try {
        SqlTransaction tr(*banco);
        SqlQuery apagaPasta(*banco, "DELETE FROM pasta WHERE relativo = ?");
        SqlQuery apagaArquivos(*banco, "DELETE FROM arquivo WHERE relativo = ?");
        SqlQuery inserePasta(*banco, "INSERT INTO pasta (relativo, mtime, confiavel, subpastas) VALUES (?, ?, ?, ?)");
        SqlQuery insereArquivo(*banco, "INSERT OR IGNORE INTO arquivo (numero, relativo, nome) VALUES (?, ?, ?)");
        for (const std::string& relativo : mudadas) {
            apagaPasta.Bind(1, relativo).Execute();
            apagaPasta.Reset();
            apagaArquivos.Bind(1, relativo).Execute();
            apagaArquivos.Reset();
            const auto it = pastas_.find(relativo);
            if (it == pastas_.end())
                continue;
            const Pasta& p = it->second;
            inserePasta.Bind(1, relativo)
                .Bind(2, p.mtime)
                .Bind(3, static_cast<std::int64_t>(p.confiavel ? 1 : 0))
                .Bind(4, Join(p.subpastas, "\t"))
                .Execute();
            inserePasta.Reset();
            for (const auto& [numero, nome] : p.arquivos) {
                insereArquivo.Bind(1, static_cast<std::int64_t>(numero)).Bind(2, relativo).Bind(3, nome).Execute();
                insereArquivo.Reset();
            }
        }
        tr.Commit();
    } catch (const std::exception& e) {
        GravaLog(std::string("Índice dos XML não gravado: ") + e.what());
    }
}

int LocalizaXMLPorNumero(TIndiceXML& indice, const std::string& mascara, int numCupom, std::string& arquivo) {
    return Conta(indice.LocalizaRegistrados(mascara, numCupom), arquivo);
}

int LocalizaXMLVarrendo(const std::string& raiz, const std::string& mascara, int numCupom, std::string& arquivo) {
    std::vector<std::string> achados;
    Varre(IncludeTrailingPathDelimiter(raiz), mascara, numCupom, achados);
    return Conta(std::move(achados), arquivo);
}

}  // namespace pdv
