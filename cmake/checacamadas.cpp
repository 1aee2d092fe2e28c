// checacamadas <layer table> <source root> <target's folders, or -> -- <compile command ...>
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
// fails. A header copied outside the source tree is not checked: a copy made
// outside the tree is not a folder of the table (the tree's headers it reads
// still are).
//
// The third argument names the folders whose code the target is ("," between
// two): a library of a folder of the table, or a library linked into one, its
// objects ending in that folder's code. "-" for any other target (a test
// program, a benchmark). For such a target, a unit no line of the table
// covers (generated in the build folder, of bench/, fuzz/ or resources/) is a
// unit of each of those folders, checked against each; a unit of a tests/
// folder fails the compile (test code would end in the program). For any
// other target such units are not checked.
//
// The list must hold every file the compile opened, system headers and the
// headers found in SYSTEM include folders too: a -MMD, -MM, -Wp,-MMD,... (in
// whatever spelling, a response file or an abbreviated long option among
// them) makes the compiler write the user-header form, which leaves those
// out, and a -Wp,-MD,<file> writes it elsewhere. So the checker adds a forced
// include of its own to each checked compile: a header that reads a second one
// as a system header does. A list without the second one is of the wrong form
// and fails the compile; a list the compile did not write is never read (the
// old one is removed first).
//
// A header read precompiled (GCC's "<header>.gch" beside it) leaves its
// headers out of the list: GCC lists none of them, whether the header was
// named by path, found through -I or included by the unit. GCC reads a
// precompiled header only as the first file the compile reads, so the
// checker's own forced include is that first file (an -imacros before any of
// the command's own, which GCC reads before any -include): no header of a
// checked compile is ever read precompiled. And the checker refuses any forced
// include but its own: the compiler lists the forced includes (-include,
// -imacros, in whatever spelling, a response file's among them) before the
// unit's own headers, and a second header of the checker's, forced in last,
// ends that part of the list; those given straight to the preprocessor
// (-Wp,-include,..., -Xpreprocessor) come after it, and are refused from the
// command. (One of these in a response file is read as the unit's own
// include: checked as any, never precompiled.)
//
// On a pass it writes "<object>.camadas": the unit and the files of the tree
// it read, one a line, which the folder tests (cmake/ConfereCamadas.cmake)
// look at.
//
// The table holds a line "<folder>=<folder>,<folder>..." (the folders it may
// include) per folder whose units are checked, and a line "<folder>" per
// folder no program code includes; "#" starts a comment line. Beside it lie
// the forced includes: camadas_marca.h (first), the header it reads
// (camadas_marca_sistema.h) and camadas_marca_fim.h (last).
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

// The forced include the command hands straight to the preprocessor
// (-Wp,-include,<file>, -Xpreprocessor -imacros ...), which the compiler
// lists among the unit's own headers; "" when there is none.
std::string IncludeAoPreprocessador(int n, char** comando) {
    const auto forcado = [](const std::string& opcao) {
        for (const char* forma : {"-include", "-imacros", "--include", "--imacros"})
            if (opcao.rfind(forma, 0) == 0)
                return true;
        return false;
    };
    for (int i = 0; i < n; ++i) {
        const std::string arg = comando[i];
        if (arg == "-Xpreprocessor" && i + 1 < n && forcado(comando[i + 1]))
            return arg + " " + comando[i + 1];
        if (arg.rfind("-Wp,", 0) != 0)
            continue;
        std::stringstream opcoes(arg.substr(4));
        std::string opcao;
        while (std::getline(opcoes, opcao, ','))
            if (forcado(opcao))
                return arg;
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
            "usage: checacamadas <layer table> <source root> <target's folders, or -> -- <compile command ...>\n");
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
    // The folders whose code the target is.
    std::vector<std::string> pastasDoAlvo;
    {
        std::stringstream lista(std::strcmp(argv[3], "-") == 0 ? "" : argv[3]);
        std::string pasta;
        while (std::getline(lista, pasta, ','))
            if (tabela.permitidas.count(pasta) != 0)
                pastasDoAlvo.push_back(pasta);
    }
    const std::string fonteReal = Real(fonte);
    const std::string dentroDaRaiz = Dentro(raiz, fonteReal);
    const std::string unidade = dentroDaRaiz.empty() ? fonteReal : dentroDaRaiz;
    const bool deTests = !dentroDaRaiz.empty() && EmTests(dentroDaRaiz);
    const std::string pastaDaUnidade = dentroDaRaiz.empty() || deTests ? "" : PastaDe(tabela, dentroDaRaiz);
    // A unit no line covers (generated, of bench/...) is, in a folder's code,
    // a unit of that folder.
    std::vector<std::string> pastas{pastaDaUnidade};
    if (tabela.permitidas.count(pastaDaUnidade) == 0)
        pastas = pastasDoAlvo;
    if (pastas.empty())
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
    std::string juntas;
    for (const auto& pasta : pastasDoAlvo)
        juntas += (juntas.empty() ? "" : ", ") + pasta + "/";
    if (deTests)
        return falha(unidade + ": a unit of a tests/ folder compiled into the code of " + juntas +
                     " (test code would end in the program)\n");
    const std::string aoPreprocessador = IncludeAoPreprocessador(argc - 5, comando);
    if (!aoPreprocessador.empty())
        return falha(unidade + ": the command forces an include (" + aoPreprocessador +
                     "): the layer check allows no forced include but its own\n");

    // Its own forced includes: the first file the compile reads (an -imacros
    // before the command's first option, so before any other), and the last
    // one forced in.
    const fs::path pastaTabela = fs::path(Real(argv[1])).parent_path();
    const std::string primeiro = (pastaTabela / "camadas_marca.h").string();
    const std::string sentinela = (pastaTabela / "camadas_marca_sistema.h").string();
    const std::string ultimo = (pastaTabela / "camadas_marca_fim.h").string();
    std::string opcaoImacros = "-imacros", opcaoInclude = "-include", textoPrimeiro = primeiro, textoUltimo = ultimo;
    std::vector<char*> comandoChecado;
    bool posto = false;
    for (char** arg = comando; arg != argv + argc; ++arg) {
        if (!posto && ((*arg)[0] == '-' || (*arg)[0] == '@')) {
            comandoChecado.push_back(opcaoImacros.data());
            comandoChecado.push_back(textoPrimeiro.data());
            posto = true;
        }
        comandoChecado.push_back(*arg);
    }
    comandoChecado.push_back(opcaoInclude.data());
    comandoChecado.push_back(textoUltimo.data());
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

    std::vector<std::set<std::string>> alcances;
    for (const auto& pasta : pastas)
        alcances.push_back(Alcance(tabela, pasta));
    std::string erros, forcados;
    std::string lista = (dentroDaRaiz.empty() ? fs::path(unidade) : raiz / unidade).string() + "\n";
    std::set<std::string> vistos{unidade};
    bool completa = false;  // the header read as a system header is there
    bool entreMarcas = false;  // between the checker's first forced include and its last one
    for (const auto& lido : lidos) {
        const std::string real = Real(lido);
        if (real == primeiro || real == sentinela || real == ultimo) {
            completa = completa || real == sentinela;
            entreMarcas = real != ultimo;
            continue;
        }
        const std::string dentro = Dentro(raiz, real);
        // The compiler's own (GCC's stdc-predef.h) aside, what lies between
        // the checker's marks was forced in by the command.
        if (entreMarcas && (!dentro.empty() || fs::path(real).filename() != "stdc-predef.h"))
            forcados += unidade + ": the compile read " + (dentro.empty() ? real : dentro) +
                        " through a forced include of the command (-include, -imacros): the layer check allows "
                        "none but its own\n";
        if (dentro.empty() || !vistos.insert(dentro).second)
            continue;
        lista += (raiz / dentro).string() + "\n";
        const std::string outra = PastaDe(tabela, dentro);
        if (outra.empty())
            continue;
        std::string semAlcance;
        for (std::size_t i = 0; i < pastas.size(); ++i)
            if (alcances[i].count(outra) == 0)
                semAlcance += (semAlcance.empty() ? "" : ", ") + pastas[i] + "/";
        if (!semAlcance.empty())
            erros += unidade + ": the compile read " + dentro + " (" + semAlcance + " may not include " + outra +
                     "/, directly or through another header)\n";
    }
    if (!completa)
        return falha(unidade +
                     ": the dependency list the compile wrote leaves out the headers read as system headers (a "
                     "-MMD, -MM or -Wp,-MMD in the command, in whatever spelling?), so the layer rule cannot be "
                     "checked\n");
    if (!erros.empty())
        erros = "includes against the layer rule:\n" + erros;
    if (!forcados.empty() || !erros.empty())
        return falha(forcados + erros);

    std::ofstream out(marca, std::ios::trunc);
    out << lista;
    out.close();
    if (!out)
        return falha(unidade + ": cannot write " + marca + "\n");
    return 0;
}
