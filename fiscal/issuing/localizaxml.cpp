#include "fiscal/issuing/localizaxml.h"

#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

namespace pdv {

namespace {

const char kCabecalho[] = "PDV-INDICE-XML 1";
// A folder modified this close to its reading may change again within the
// same tick of the file system's clock: it is read again next time.
constexpr std::int64_t kMargemNs = 2'000'000'000;
// Folders read again in one update that have the index file written at once.
constexpr int kPastasParaGravar = 16;

std::string Junta(const std::string& raiz, const std::string& relativo) {
    return relativo.empty() ? raiz : raiz + relativo;
}

bool EhXML(const char* nome) {
    const std::size_t n = std::strlen(nome);
    return n > 4 && strcasecmp(nome + n - 4, ".xml") == 0;
}

// Names that the index file cannot carry on one line.
bool NomeSeguro(const std::string& nome) { return nome.find_first_of("\t\r\n") == std::string::npos; }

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

TIndiceXML::TIndiceXML(std::string raiz, std::string arquivo)
    : raiz_(IncludeTrailingPathDelimiter(raiz)), arquivo_(std::move(arquivo)) {}

std::size_t TIndiceXML::Arquivos() const {
    std::size_t n = 0;
    for (const auto& [caminho, pasta] : pastas_)
        n += pasta.arquivos.size();
    return n;
}

void TIndiceXML::Visita(const std::string& relativo, std::map<std::string, Pasta>& novas, bool& mudou) {
    const std::string caminho = Junta(raiz_, relativo);
    std::int64_t mtime = 0;
    if (!Diretorio(caminho, mtime))
        return;
    auto antiga = pastas_.find(relativo);
    Pasta* pasta = nullptr;
    if (antiga != pastas_.end() && antiga->second.confiavel && antiga->second.mtime == mtime) {
        pasta = &(novas[relativo] = std::move(antiga->second));
    } else {
        const std::int64_t lida = Agora();
        Pasta nova;
        nova.mtime = mtime;
        nova.confiavel = mtime < lida - kMargemNs;
        const bool ok = LePasta(
            caminho,
            [&](std::string nome) {
                if (NomeSeguro(nome))
                    nova.subpastas.push_back(std::move(nome));
                else
                    nova.confiavel = false;
            },
            [&](std::string nome) {
                const int numero = NumeroDoArquivoXML(nome);
                if (numero <= 0)
                    return;
                if (NomeSeguro(nome))
                    nova.arquivos.emplace_back(numero, std::move(nome));
                else
                    nova.confiavel = false;
            });
        if (!ok)
            nova.confiavel = false;
        std::sort(nova.subpastas.begin(), nova.subpastas.end());
        std::sort(nova.arquivos.begin(), nova.arquivos.end());
        ++pastasLidas_;
        if (antiga == pastas_.end() || antiga->second.confiavel != nova.confiavel ||
            antiga->second.mtime != nova.mtime || antiga->second.subpastas != nova.subpastas ||
            antiga->second.arquivos != nova.arquivos)
            mudou = true;
        pasta = &(novas[relativo] = std::move(nova));
    }
    // The map's nodes stay where they are while the walk adds others.
    for (const std::string& s : pasta->subpastas)
        Visita(relativo + s + "/", novas, mudou);
}

void TIndiceXML::Atualiza() {
    if (!carregado_) {
        carregado_ = true;
        if (!arquivo_.empty() && !Carrega())
            pastas_.clear();
    }
    pastasLidas_ = 0;
    std::map<std::string, Pasta> novas;
    bool mudou = false;
    Visita("", novas, mudou);
    if (novas.size() != pastas_.size())
        mudou = true;  // folders removed
    pastas_ = std::move(novas);
    alterado_ = alterado_ || mudou;
    // A few folders read again (today's, say) are kept for the end of the
    // run; a tree read anew is kept at once.
    if (alterado_ && pastasLidas_ >= kPastasParaGravar)
        Salva();
}

TIndiceXML::~TIndiceXML() {
    if (alterado_)
        Salva();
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

// The file: a header line naming the root, then per folder a line
// "P <path> <mtime> <trusted>" followed by its "S <sub-folder>" and
// "A <number> <name>" lines (tab separated).
void TIndiceXML::Salva() {
    alterado_ = false;
    if (arquivo_.empty())
        return;
    std::string texto = std::string(kCabecalho) + "\t" + raiz_ + "\n";
    for (const auto& [relativo, pasta] : pastas_) {
        texto += "P\t" + relativo + "\t" + std::to_string(pasta.mtime) + "\t" + (pasta.confiavel ? "1" : "0") + "\n";
        for (const std::string& s : pasta.subpastas)
            texto += "S\t" + s + "\n";
        for (const auto& [numero, nome] : pasta.arquivos)
            texto += "A\t" + std::to_string(numero) + "\t" + nome + "\n";
    }
    if (!WriteFileAtomic(arquivo_, texto, 0600))
        GravaLog("Índice dos XML não gravado: " + arquivo_);
}

bool TIndiceXML::Carrega() {
    const auto texto = ReadFileText(arquivo_);
    if (!texto)
        return false;
    std::string_view resto(*texto);
    auto linha = [&resto]() {
        const std::size_t fim = resto.find('\n');
        const std::string_view l = resto.substr(0, fim);
        resto.remove_prefix(fim == std::string_view::npos ? resto.size() : fim + 1);
        return l;
    };
    auto campo = [](std::string_view& l) {
        const std::size_t fim = l.find('\t');
        const std::string_view c = l.substr(0, fim);
        l.remove_prefix(fim == std::string_view::npos ? l.size() : fim + 1);
        return c;
    };
    if (linha() != std::string(kCabecalho) + "\t" + raiz_)
        return false;
    Pasta* pasta = nullptr;
    while (!resto.empty()) {
        std::string_view l = linha();
        const std::string_view tipo = campo(l);
        if (tipo == "P") {
            pasta = &pastas_[std::string(campo(l))];
            pasta->mtime = StrToInt64Def(campo(l), -1);
            pasta->confiavel = campo(l) == "1" && pasta->mtime >= 0;
        } else if (pasta && tipo == "S" && !l.empty()) {
            pasta->subpastas.emplace_back(l);
        } else if (pasta && tipo == "A") {
            const int numero = StrToIntDef(campo(l), 0);
            if (numero <= 0 || l.empty())
                return false;
            pasta->arquivos.emplace_back(numero, std::string(l));
        } else {
            return false;  // not written by us: read the tree again
        }
    }
    // Written in order; a file edited by hand is put back in order.
    for (auto& [relativo, p] : pastas_) {
        if (!std::is_sorted(p.subpastas.begin(), p.subpastas.end()))
            std::sort(p.subpastas.begin(), p.subpastas.end());
        if (!std::is_sorted(p.arquivos.begin(), p.arquivos.end()))
            std::sort(p.arquivos.begin(), p.arquivos.end());
    }
    return true;
}

int LocalizaXMLPorNumero(TIndiceXML& indice, const std::string& mascara, int numCupom, std::string& arquivo) {
    indice.Atualiza();
    return Conta(indice.Localiza(mascara, numCupom), arquivo);
}

int LocalizaXMLVarrendo(const std::string& raiz, const std::string& mascara, int numCupom, std::string& arquivo) {
    std::vector<std::string> achados;
    Varre(IncludeTrailingPathDelimiter(raiz), mascara, numCupom, achados);
    return Conta(std::move(achados), arquivo);
}

}  // namespace pdv
