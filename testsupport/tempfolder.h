#pragma once
// A private folder under the system's temporary directory, removed with
// everything in it when the object goes.
#include <string>

namespace pdv::testing {

class TempFolder {
public:
    // The folder is named "<prefixo>-XXXXXX"; throws std::runtime_error when
    // it cannot be made.
    explicit TempFolder(const std::string& prefixo = "pdv");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, ending with "/".
    const std::string& Path() const { return path_; }
    // The path of an entry of the folder.
    std::string File(const std::string& nome) const { return path_ + nome; }

private:
    std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string FileContents(const std::string& arquivo);

}  // namespace pdv::testing
