#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace pdv::testing {

// A golden JSON file of records/tests/fixtures, without its final line break.
inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(PDV_SOURCE_DIR) + "/records/tests/fixtures/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

}  // namespace pdv::testing
