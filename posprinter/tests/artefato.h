#pragma once

// Tests that produce byte streams or pages write them under the folder
// named by PDV_TEST_ARTIFACTS, and nowhere otherwise.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pdv::test {

inline void Artefato(const std::string& nome, const std::string& bytes) {
    const char* dir = std::getenv("PDV_TEST_ARTIFACTS");
    if (dir == nullptr || *dir == '\0')
        return;
    std::filesystem::create_directories(dir);
    std::ofstream(std::string(dir) + "/" + nome, std::ios::binary) << bytes;
}

}  // namespace pdv::test
