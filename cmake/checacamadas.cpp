// checacamadas <layer table> <source root> <target's folder, or -> -- <compile command ...>
//
// The layer rule, checked on what a real compile read. The build runs every
// C++ compile through this program (the compiler launcher, before ccache when
// there is one, see cmake/Camadas.cmake). It runs the compile, and once the
// compile has passed it reads the dependency list the compiler wrote (-MD -MF,
// before Ninja takes it in): every file the compiler opened for that unit,
// with the build's own flags, whatever the form of the include that named it,
// as real paths. A unit of a folder of the table (its tests/ aside) may read
// the headers of its own folder and of the folders it reaches through the
// table (the folders it may include, and theirs, and so on); any other header
// of a folder the table knows fails the compile: the object is removed and
// the command ends with 1, so the build of the target that holds the unit
// fails. A unit no line of the table covers (generated in the build folder,
// of a tests/ folder, of bench/, fuzz/ or resources/) is, in a library of a
// folder of the table, a unit of that folder: the third argument names it,
// "-" for any other target (a test program, a benchmark), whose such units are
// not checked.
//
// The list must hold every file the compile opened, system headers and the
// headers found in SYSTEM include folders too: a -MMD, -MM, -Wp,-MMD,... (in
// whatever spelling, a response file or an abbreviated long option among
// them) makes the compiler write the user-header form, which leaves those
// out, and a -Wp,-MD,<file> writes it elsewhere. So the checker adds a forced
// include of its own to each checked compile: a header that reads a second one
// as a system header does. A list without the second one is of the wrong form
// and fails the compile; a list the compile did not write is never read (the
// old one is removed first). A header GCC reads precompiled (a forced include
// with a ".gch" beside it, as CMake's precompiled headers are) leaves its
// headers out of the list too: such a compile fails as well.
//
// On a pass it writes "<object>.camadas": the unit and the files of the tree
// it read, one a line, which the folder tests (cmake/ConfereCamadas.cmake)
// look at.
//
// The table holds a line "<folder>=<folder>,<folder>..." (the folders it may
// include) per folder whose units are checked, and a line "<folder>" per
// folder no program code includes; "#" starts a comment line. Beside it lie
// the forced include (camadas_marca.h) and the header it reads
// (camadas_marca_sistema.h).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Tabela {
    std::map<std::string, std::vector<std::string>> permitidas;  // the folders whose units are checked
    std::vector<std::string> pastas;  // every folder the table knows
};

bool LeTabela(const std::string& caminho, Tabela& tabela) {
    std::ifstream in(caminho);
    if (!in)
        return false;
    std::string linha;
    while (std::getline(in, linha)) {
        if (linha.empty() || linha[0] == '#')
            continue;
        const auto igual = linha.find('=');
        const std::string pasta = linha.substr(0, igual);
        tabela.pastas.push_back(pasta);
        if (igual == std::string::npos)
            continue;
        auto& lista = tabela.permitidas[pasta];
        std::stringstream resto(linha.substr(igual + 1));
        std::string outra;
        while (std::getline(resto, outra, ','))
            if (!outra.empty())
                lista.push_back(outra);
    }
    return true;
}

// The folders a folder reaches through the table, itself included.
std::set<std::string> Alcance(const Tabela& tabela, const std::string& pasta) {
    std::set<std::string> vistas{pasta};
    std::vector<std::string> pendentes{pasta};
    while (!pendentes.empty()) {
        const std::string atual = pendentes.back();
        pendentes.pop_back();
        const auto it = tabela.permitidas.find(atual);
        if (it == tabela.permitidas.end())
            continue;
        for (const auto& outra : it->second)
            if (vistas.insert(outra).second)
                pendentes.push_back(outra);
    }
    return vistas;
}

// The path with links and ".." resolved ("" when it cannot be).
std::string Real(const fs::path& caminho) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(caminho, ec), ec);
    return ec ? "" : real.string();
}

// The path inside the root of a path Real resolved ("" when outside).
std::string Dentro(const fs::path& raiz, const std::string& real) {
    const std::string prefixo = raiz.string() + "/";
    if (real.empty() || real.compare(0, prefixo.size(), prefixo) != 0)
        return "";
    return real.substr(prefixo.size());
}

// The table's folder of a path inside the root, the longest that holds it.
std::string PastaDe(const Tabela& tabela, const std::string& dentro) {
    std::string melhor;
    for (const auto& pasta : tabela.pastas)
        if (pasta.size() > melhor.size() && dentro.compare(0, pasta.size() + 1, pasta + "/") == 0)
            melhor = pasta;
    return melhor;
}

bool EmTests(const std::string& dentro) {
    return dentro.rfind("tests/", 0) == 0 || dentro.find("/tests/") != std::string::npos;
}

// The files of a dependency list written by -MD ("target: dep dep \", with
// "\ " for a space in a name and "$$" for a "$").
std::vector<std::string> LeDependencias(const std::string& caminho, bool& lida) {
    std::ifstream in(caminho, std::ios::binary);
    lida = static_cast<bool>(in);
    std::vector<std::string> arquivos;
    if (!lida)
        return arquivos;
    const std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string atual;
    bool alvo = true;  // the first name, up to its ':', is the object
    const auto fecha = [&] {
        if (!atual.empty() && !alvo)
            arquivos.push_back(atual);
        atual.clear();
    };
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '\\' && i + 1 < texto.size() && (texto[i + 1] == ' ' || texto[i + 1] == '#')) {
            atual += texto[++i];
        } else if (c == '\\' && i + 1 < texto.size() && texto[i + 1] == '\n') {
            ++i;
            fecha();
        } else if (c == '$' && i + 1 < texto.size() && texto[i + 1] == '$') {
            atual += texto[++i];
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            fecha();
        } else if (c == ':' && alvo &&
                   (i + 1 == texto.size() || std::isspace(static_cast<unsigned char>(texto[i + 1])))) {
            atual.clear();
            alvo = false;
        } else {
            atual += c;
        }
    }
    fecha();
    return arquivos;
}

// The precompiled form (GCC's "<header>.gch", a file or a folder) of a header
// the command includes first of all (-include), "" when there is none: GCC
// reads it in place of the header and lists none of the headers it holds.
std::string CabecalhoPrecompilado(int n, char** comando) {
    for (int i = 0; i < n; ++i) {
        const std::string arg = comando[i];
        std::string incluido;
        if ((arg == "-include" || arg == "--include") && i + 1 < n)
            incluido = comando[++i];
        else if (arg.rfind("--include=", 0) == 0)
            incluido = arg.substr(10);
        else if (arg.rfind("-include", 0) == 0 && arg.size() > 8)
            incluido = arg.substr(8);
        std::error_code ec;
        if (!incluido.empty() && fs::exists(incluido + ".gch", ec))
            return incluido + ".gch";
    }
    return "";
}

int Executa(char** argv) {
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "checacamadas: could not run %s: %s\n", argv[0], std::strerror(errno));
        return 127;
    }
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0)
        if (errno != EINTR)
            return 127;
    if (WIFEXITED(estado))
        return WEXITSTATUS(estado);
    return 128 + (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(
            stderr,
            "usage: checacamadas <layer table> <source root> <target's folder, or -> -- <compile command ...>\n");
        return 2;
    }
    char** const comando = argv + 5;
    std::string fonte, objeto, dependencias;
    for (int i = 5; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-c") == 0)
            fonte = argv[i + 1];
        else if (std::strcmp(argv[i], "-o") == 0)
            objeto = argv[i + 1];
        else if (std::strcmp(argv[i], "-MF") == 0)
            dependencias = argv[i + 1];
    }
    if (fonte.empty() || objeto.empty())
        return Executa(comando);  // not a compile of a unit

    Tabela tabela;
    if (!LeTabela(argv[1], tabela)) {
        std::fprintf(stderr, "checacamadas: cannot read the layer table %s\n", argv[1]);
        return 1;
    }
    std::error_code ec;
    const fs::path raiz = fs::canonical(argv[2], ec);
    if (ec) {
        std::fprintf(stderr, "checacamadas: no source root %s\n", argv[2]);
        return 1;
    }
    const std::string fonteReal = Real(fonte);
    const std::string dentroDaRaiz = Dentro(raiz, fonteReal);
    const std::string unidade = dentroDaRaiz.empty() ? fonteReal : dentroDaRaiz;
    std::string pasta = dentroDaRaiz.empty() || EmTests(dentroDaRaiz) ? "" : PastaDe(tabela, dentroDaRaiz);
    // A unit no line covers (generated, of a tests/ folder, of bench/...) is,
    // in a library of a folder of the table, a unit of that folder.
    if (tabela.permitidas.count(pasta) == 0)
        pasta = std::strcmp(argv[3], "-") == 0 ? "" : argv[3];
    if (tabela.permitidas.count(pasta) == 0)
        return Executa(comando);  // tests, benchmarks, and what a test program generates

    // Nothing of an earlier compile is taken for this one's.
    const std::string marca = objeto + ".camadas";
    fs::remove(marca, ec);
    if (!dependencias.empty())
        fs::remove(dependencias, ec);
    const auto falha = [&](const std::string& texto) {
        std::fprintf(stderr, "%s", texto.c_str());
        fs::remove(objeto, ec);
        fs::remove(marca, ec);
        return 1;
    };
    const std::string precompilado = CabecalhoPrecompilado(argc - 5, comando);
    if (!precompilado.empty())
        return falha(unidade + ": the compile reads the precompiled header " + precompilado +
                     ", whose headers the dependency list leaves out, so the layer rule cannot be checked\n");
    const fs::path pastaTabela = fs::path(Real(argv[1])).parent_path();
    std::string opcaoInclude = "-include";
    std::string incluido = (pastaTabela / "camadas_marca.h").string();
    const std::string sentinela = (pastaTabela / "camadas_marca_sistema.h").string();
    std::vector<char*> comandoChecado(comando, argv + argc);
    comandoChecado.push_back(opcaoInclude.data());
    comandoChecado.push_back(incluido.data());
    comandoChecado.push_back(nullptr);
    const int codigo = Executa(comandoChecado.data());
    if (codigo != 0)
        return codigo;

    bool lida = false;
    const std::vector<std::string> lidos =
        dependencias.empty() ? std::vector<std::string>{} : LeDependencias(dependencias, lida);
    if (!lida)
        return falha(unidade +
                     ": the compile wrote no dependency list (-MD -MF), so the layer rule cannot be checked\n");

    const std::set<std::string> alcance = Alcance(tabela, pasta);
    std::string erros;
    std::string lista = (dentroDaRaiz.empty() ? fs::path(unidade) : raiz / unidade).string() + "\n";
    std::set<std::string> vistos{unidade};
    bool completa = false;  // the header read as a system header is there
    for (const auto& lido : lidos) {
        const std::string real = Real(lido);
        if (real == incluido || real == sentinela) {
            completa = completa || real == sentinela;
            continue;
        }
        const std::string dentro = Dentro(raiz, real);
        if (dentro.empty() || !vistos.insert(dentro).second)
            continue;
        lista += (raiz / dentro).string() + "\n";
        const std::string outra = PastaDe(tabela, dentro);
        if (outra.empty() || alcance.count(outra) != 0)
            continue;
        erros += unidade + ": the compile read " + dentro + " (" + pasta + "/ may not include " + outra +
                 "/, directly or through another header)\n";
    }
    if (!completa)
        return falha(unidade +
                     ": the dependency list the compile wrote leaves out the headers read as system headers (a "
                     "-MMD, -MM or -Wp,-MMD in the command, in whatever spelling?), so the layer rule cannot be "
                     "checked\n");
    if (!erros.empty())
        return falha("includes against the layer rule:\n" + erros);

    std::ofstream out(marca, std::ios::trunc);
    out << lista;
    out.close();
    if (!out)
        return falha(unidade + ": cannot write " + marca + "\n");
    return 0;
}
