/*
 * Saves what tests produce under a folder taken from the environment. The folder is looked up
 * again on each call and no state is kept, so a change of the variable counts from the next write.
 * The walk for signed documents picks files by extension and content, then hands each one to the
 * plain writer.
 */
#include "testsupport/artifacts.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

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

void WriteSignedDocumentArtifacts(const std::string& pasta, const std::string& destino, const std::string& caFile) {
    if (ArtifactsFolder().empty())
        return;
    namespace fs = std::filesystem;
    const std::optional<std::string> ca = ReadFileText(caFile);
    if (!ca)
        return;
    std::error_code erro;
    std::set<std::string> pastasComCa;
    for (fs::recursive_directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        if (!it->is_regular_file(erro) || it->path().extension() != ".xml")
            continue;
        const std::optional<std::string> xml = ReadFileText(it->path().string());
        if (!xml || xml->find("<Signature") == std::string::npos)
            continue;
        const fs::path relativo = it->path().lexically_relative(pasta);
        // With pasta "/t" and destino "nfe", /t/a/b.xml gives relativo "a/b.xml" and subpasta
        // "nfe/a/"; /t/b.xml has no parent path and gives "nfe/".
        const std::string subpasta = IncludeTrailingPathDelimiter(destino) +
                                     (relativo.has_parent_path() ? relativo.parent_path().string() + "/" : "");
        WriteArtifact(subpasta + relativo.filename().string(), *xml);
        // insert tells whether the subfolder is new, so the CA is written once however many
        // documents land there.
        if (pastasComCa.insert(subpasta).second)
            WriteArtifact(subpasta + "ca.pem", *ca);
    }
}

}  // namespace pdv::testing
