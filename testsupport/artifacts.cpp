#include "testsupport/artifacts.h"

#include <cstdlib>

#include "platform/fileutils.h"

namespace pdv::testing {

std::string ArtifactsFolder() {
    const char* pasta = std::getenv("PDV_TEST_ARTIFACTS");
    return pasta && *pasta ? IncludeTrailingPathDelimiter(pasta) : std::string();
}

void WriteArtifact(const std::string& nome, std::string_view bytes) {
    const std::string pasta = ArtifactsFolder();
    if (pasta.empty())
        return;
    const std::string arquivo = pasta + nome;
    ForceDirectories(ExtractFilePath(arquivo));
    WriteFileAtomic(arquivo, bytes);
}

}  // namespace pdv::testing
