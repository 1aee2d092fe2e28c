/*
 * Makes a uniquely named folder and removes it with its contents, reporting a failure to create by
 * exception and ignoring failures to remove.
 */
#include "testsupport/tempfolder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/fileutils.h"

namespace pdv::testing {

TempFolder::TempFolder(const std::string& prefixo) {
    // mkdtemp overwrites the six X in this string, so it must be writable and end with them.
    std::string modelo = TempDirectory() + prefixo + "-XXXXXX";
    if (!::mkdtemp(modelo.data()))
        throw std::runtime_error("cannot make a temporary folder from " + modelo);
    path_ = modelo + "/";
}

TempFolder::~TempFolder() {
    // The error_code overloads keep the destructor from throwing. Rights are added to a folder
    // before the increment that enters it.
    std::error_code ec;
    // A test may have taken the owner's rights away from a sub-folder.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string FileContents(const std::string& arquivo) { return ReadFileText(arquivo).value_or(std::string()); }

}  // namespace pdv::testing
