/*
 * Checks how a version text is read and displayed, and how the command line either lets a start go
 * on or ends it. The handler answers with an empty optional to go on, 0 after help or version text
 * and 2 after an option error, and writes to the stream it is given, so no process is needed.
 * Accepting the debug option also sets the process-wide log file, so these tests turn it off again
 * before they end.
 */
#include <sstream>
#include <string>
#include <vector>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/debuglog.h"

#include "app/programentry.h"

namespace pdv {
namespace {

struct CasoVersao {
    const char* texto;
    std::int64_t major, minor, release, build, numeroBuild;
};

TEST(VersaoPrograma, LeCadaParteDoFileVersion) {
    // Missing trailing parts count as 0, unlike unreadable ones, and a fifth part is ignored. An
    // empty text is all zeros, although an empty part between dots counts as 1.
    const CasoVersao casos[] = {
        {"2.25", 2, 25, 0, 0, 25000000},    {"a.1.2.3", 1, 1, 2, 3, 1020003},  // a part that is not a number counts as 1
        {"3.4.5.67", 3, 4, 5, 67, 4050067}, {"1.2.3.4.5", 1, 2, 3, 4, 2030004}, {"", 0, 0, 0, 0, 0},
        {"7..9", 7, 1, 9, 0, 1090000},  // an empty part is not a number either
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const auto v = TVersaoPrograma::Le(c.texto);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.Release, c.release);
        EXPECT_EQ(v.Build, c.build);
        EXPECT_EQ(v.NumeroBuild(), c.numeroBuild);
    }
}

TEST(VersaoPrograma, TextosDaVersao) {
    const auto v = TVersaoPrograma::Le("3.4.5.67");
    // The three forms drop different parts: the console pads release to two digits and build to
    // four, the splash leaves out major, and the short form leaves out release and pads nothing.
    EXPECT_EQ(v.TextoConsole("pdv"), "pdv 3.4.05 build 0067");
    EXPECT_EQ(v.TextoSplash(), "ZUR2 4.05.0067");
    EXPECT_EQ(v.TextoCurto(), "PDV 3.4-67");
    EXPECT_EQ(TVersaoPrograma{}.TextoSplash(), "ZUR2 0.00.0000");
}

struct CasoOpcoes {
    std::vector<std::string> argumentos;
    std::optional<int> codigo;
    std::string saida;  // "HELP", "VERSION" or the exact text
};

TEST(LinhaComando, OpcoesECodigosDeSaida) {
    const auto v = TVersaoPrograma::Le("1.0.0.1");
    const std::string versao = "pdv 1.0.00 build 0001\n";
    const std::string ajuda = versao +
                              "  -h, --help      mostra esta lista\n"
                              "  -v, --version   mostra versão completa\n";
    const std::string dica = "Use a opção --help para obter ajuda.\n";
    const CasoOpcoes casos[] = {
        {{}, std::nullopt, ""},
        {{"--debug-log=/tmp/x.log"}, std::nullopt, ""},
        {{"-d", "x"}, std::nullopt, ""},
        {{"--help"}, 0, ajuda},
        {{"--version"}, 0, versao},
        {{"-v", "-h"}, 0, ajuda},  // help wins
        {{"-hv"}, 0, ajuda},
        {{"-x"}, 2, "Opção inválida: opção desconhecida '-x'\n" + dica},
        {{"--bogus=1"}, 2, "Opção inválida: opção desconhecida '--bogus'\n" + dica},
        {{"-d"}, 2, "Opção inválida: a opção '-d' requer um valor\n" + dica},
        {{"--debug-log"}, 2, "Opção inválida: a opção '--debug-log' requer um valor\n" + dica},
        {{"-h", "-x"}, 2, "Opção inválida: opção desconhecida '-x'\n" + dica},  // an error beats help
    };
    for (const auto& c : casos) {
        std::string linha;
        for (const auto& a : c.argumentos)
            linha += a + " ";
        SCOPED_TRACE(linha);
        std::vector<std::string> copia = {"pdv"};
        copia.insert(copia.end(), c.argumentos.begin(), c.argumentos.end());
        std::vector<char*> argv;
        // The pointers go into the strings of copia, so copia must be complete before this loop;
        // growing it afterwards could leave them dangling.
        for (auto& a : copia)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::ostringstream out;
        const auto codigo = TrataLinhaComando(static_cast<int>(copia.size()), argv.data(), v, "pdv", out);
        EXPECT_EQ(codigo, c.codigo);
        EXPECT_EQ(out.str(), c.saida);
    }
    // The accepted debug options above leave a log file chosen; without this, later tests in the
    // process would write to it.
    SetDebugLogFile("");
}

TEST(LinhaComando, DebugLogEscolheOArquivoDaSaidaDeDepuracao) {
    const std::string arquivo = testing::TempDir() + "pdv-debug-" + std::to_string(::getpid()) + ".log";
    std::string opcao = "--debug-log=" + arquivo;
    std::string programa = "pdv";
    char* argv[] = {programa.data(), opcao.data(), nullptr};
    std::ostringstream out;
    EXPECT_EQ(TrataLinhaComando(2, argv, TVersaoPrograma::Le("1.0.0.1"), "pdv", out), std::nullopt);
    DebugLog("linha de depuração");
    SetDebugLogFile("");
    DebugLog("depois de desligada");
    std::ifstream f(arquivo);
    std::stringstream texto;
    texto << f.rdbuf();
    // The exact match proves both halves: the first line arrived with its line end, and the one
    // after switching off did not.
    EXPECT_EQ(texto.str(), "linha de depuração\n");
    std::remove(arquivo.c_str());
}

}  // namespace
}  // namespace pdv
