#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace pdv {

// The program's version: four numbers read from its FileVersion text
// "major.minor.release.build".
struct TVersaoPrograma {
    std::int64_t Major = 0;
    std::int64_t Minor = 0;
    std::int64_t Release = 0;
    std::int64_t Build = 0;

    // Each part between points is one number; a part that is not a whole
    // number counts as 1, a missing part as 0, parts after the fourth are
    // ignored. "2.25" -> 2, 25, 0, 0.
    static TVersaoPrograma Le(std::string_view fileVersion);

    // The build number compared with the back office's builds:
    // minor * 1 000 000 + release * 10 000 + build (major takes no part).
    std::int64_t NumeroBuild() const;
    // "pdv 1.0.00 build 0001": console text with the executable's name.
    std::string TextoConsole(std::string_view nomeExecutavel) const;
    // "ZUR2 4.05.0067" for 3.4.5.67: the splash caption.
    std::string TextoSplash() const;
    // "PDV 3.4-67": the short version text (major, minor, build).
    std::string TextoCurto() const;
};

// The FileVersion embedded in the program when it was built.
std::string FileVersion();

// Reads the command line: -h/--help, -v/--version, -d/--debug-log=file
// (the file of the debug output). Help and version write their text to out and
// give the exit code 0; an unknown option, or an option without its
// value, writes "Opção inválida: " with the reason and a hint and gives
// the exit code 2. nullopt: the program goes on to open its window.
std::optional<int> TrataLinhaComando(int argc, char** argv, const TVersaoPrograma& versao,
                                     std::string_view nomeExecutavel, std::ostream& out);

}  // namespace pdv
