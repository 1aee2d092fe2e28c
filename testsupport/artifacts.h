#pragma once
// Tests that produce documents, byte streams or images write them under the
// folder named by PDV_TEST_ARTIFACTS, so outside checkers can read them, and
// nowhere when that variable is unset or empty.
#include <string>
#include <string_view>

namespace pdv::testing {

// The folder, ending with "/"; empty when artifacts are not wanted.
std::string ArtifactsFolder();

// Writes the bytes to <folder>/<nome>; nome may name subfolders, made as
// needed. Does nothing when artifacts are not wanted.
void WriteArtifact(const std::string& nome, std::string_view bytes);

}  // namespace pdv::testing
