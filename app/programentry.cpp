/*
 * Turns a dotted version string into four numbers, formats them for different displays, and
 * handles the command line before the program proper starts. The parsed version is passed into the
 * option handler, which prints it for help and version requests. The handler's result tells the
 * caller whether to exit with a code or carry on starting.
 */
#include "app/programentry.h"

#include <getopt.h>

#include "platform/debuglog.h"
#include "platform/strutils.h"

#ifndef PDV_FILE_VERSION
#define PDV_FILE_VERSION ""
#endif

namespace pdv {

// Parts are taken by position: a fifth or later one is ignored, a missing one leaves its field at
// the initial value, and one that is not a number becomes 1.
TVersaoPrograma TVersaoPrograma::Le(std::string_view fileVersion) {
    TVersaoPrograma v;
    std::int64_t* partes[] = {&v.Major, &v.Minor, &v.Release, &v.Build};
    const auto linhas = SplitLines(ReplaceAll(fileVersion, ".", "\n"));
    for (std::size_t i = 0; i < linhas.size() && i < 4; ++i)
        *partes[i] = StrToInt64Def(linhas[i], 1);
    return v;
}

std::int64_t TVersaoPrograma::NumeroBuild() const { return Minor * 1000000 + Release * 10000 + Build; }

std::string TVersaoPrograma::TextoConsole(std::string_view nomeExecutavel) const {
    return Format("%s %lld.%lld.%.02lld build %.04lld", std::string(nomeExecutavel).c_str(),
                  static_cast<long long>(Major), static_cast<long long>(Minor), static_cast<long long>(Release),
                  static_cast<long long>(Build));
}

std::string TVersaoPrograma::TextoSplash() const {
    return Format("ZUR2 %lld.%.02lld.%.04lld", static_cast<long long>(Minor), static_cast<long long>(Release),
                  static_cast<long long>(Build));
}

std::string TVersaoPrograma::TextoCurto() const {
    return Format("PDV %d.%d-%d", static_cast<int>(Major), static_cast<int>(Minor), static_cast<int>(Build));
}

std::string FileVersion() { return PDV_FILE_VERSION; }

// An empty result means start-up goes on; otherwise the value is the exit code, 0 after help or
// version and 2 after a bad option.
std::optional<int> TrataLinhaComando(int argc, char** argv, const TVersaoPrograma& versao,
                                     std::string_view nomeExecutavel, std::ostream& out) {
    static const option longas[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {"debug-log", required_argument, nullptr, 'd'},
        {nullptr, 0, nullptr, 0},
    };

    bool ajuda = false;
    bool mostraVersao = false;
    std::string erro;

    // getopt keeps its state in globals: start a fresh scan every time and
    // keep it quiet, the message is ours.
    optind = 0;
    opterr = 0;
    int c;
    // The leading colon in the short options makes getopt return ':' for a missing value, apart
    // from '?' for an unknown option. The first error ends the scan, but a debug file set before
    // it stays set.
    while (erro.empty() && (c = getopt_long(argc, argv, ":hvd:", longas, nullptr)) != -1) {
        switch (c) {
            case 'h':
                ajuda = true;
                break;
            case 'v':
                mostraVersao = true;
                break;
            case 'd':
                // The daily log is always written; this file takes the
                // debug output (vendor-library traces).
                SetDebugLogFile(optarg);
                break;
            case ':':
                erro = Format("a opção '%s' requer um valor", argv[optind - 1]);
                break;
            default: {
                // For an unknown long option optopt is 0, so the name comes from the argument just
                // consumed; "--foo=3" is cut to "--foo".
                std::string nome = optopt != 0 ? Format("-%c", optopt) : std::string(argv[optind - 1]);
                if (auto igual = nome.find('='); igual != std::string::npos)
                    nome.resize(igual);
                erro = Format("opção desconhecida '%s'", nome.c_str());
                break;
            }
        }
    }
    optind = 0;

    // The order sets the precedence: an error wins over help, and help over version, wherever they
    // stood on the command line.
    if (!erro.empty()) {
        out << "Opção inválida: " << erro << "\n"
            << "Use a opção --help para obter ajuda."
            << "\n";
        return 2;
    }
    if (ajuda) {
        out << versao.TextoConsole(nomeExecutavel) << "\n"
            << "  -h, --help      mostra esta lista"
            << "\n"
            << "  -v, --version   mostra versão completa"
            << "\n";
        return 0;
    }
    if (mostraVersao) {
        out << versao.TextoConsole(nomeExecutavel) << "\n";
        return 0;
    }
    return std::nullopt;
}

}  // namespace pdv
