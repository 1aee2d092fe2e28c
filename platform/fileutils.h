#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

bool FileExists(const std::string& path);  // a regular file
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);  // mkdir -p; true when it exists afterwards
// mkdir -p whose new folders survive a power cut: each one made has its
// parent forced to the disk, so a file later forced into it is found there
// after a restart. True when it exists afterwards.
bool ForceDurableDirectories(const std::string& path);
// mkdir -p for a folder only its owner may enter: the folders it creates
// get mode 0700, and the last one, when it already exists and belongs to
// the running user, is set to 0700. True when it exists afterwards.
bool ForcePrivateDirectory(const std::string& path);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFileName(std::string_view path);  // "/a/b/pdv.ini" -> "pdv.ini"
std::string ExtractFilePath(std::string_view path);  // "/a/b/pdv.ini" -> "/a/b/"
std::string ChangeFileExt(std::string_view path, std::string_view ext);  // ext with its "."
std::string ExtractFileNameWithoutExt(std::string_view path);

std::optional<std::string> ReadFileText(const std::string& path);
// Writes through a temporary file in the same folder and renames it over
// the target, so readers never see a half-written file. mode applies to a
// new file; an existing file keeps its permissions. On failure errno tells
// why and the target is untouched. durable: the file and its folder are
// forced to disk before it returns (a copy that a power cut may take away
// without harm can skip that wait).
bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644, bool durable = true);
// Forces to the disk a file that WriteFileAtomic wrote without waiting for
// it: its data, then its folder's entry. False when either fails.
bool SyncFileAndFolder(const std::string& path);
bool AppendFileText(const std::string& path, std::string_view data, unsigned mode = 0644);  // mode of a new file
// Removes the temporary files that a WriteFileAtomic or CopyFileTo of target
// interrupted by a crash left beside it.
void RemoveLeftoverTempFiles(const std::string& target);
// True for a name such a temporary file has: "." + the target's name + "."
// and six letters or digits; with suffix, the target's name ends in it.
bool IsLeftoverTempName(std::string_view name, std::string_view suffix = "");
// Removes under folder and every folder in it the temporary files of
// interrupted writes of targets whose names end in suffix; their paths are
// appended to removed when given. Never a file of another name.
int RemoveLeftoverTempFilesUnder(const std::string& folder, std::string_view suffix,
                                 std::vector<std::string>* removed = nullptr);
bool CopyFileTo(const std::string& from, const std::string& to);  // keeps the mode; atomic like WriteFileAtomic

// The running executable's full path, from /proc/self/exe.
std::string ExecutablePath();
std::string HomeDirectory();  // $HOME, else the password database; ends without "/"
std::string TempDirectory();  // $TMPDIR or /tmp; ends with "/"
// The per-user configuration directory of an application:
// $XDG_CONFIG_HOME/<app>/ or ~/.config/<app>/, ending with "/". Not created.
std::string AppConfigDir(std::string_view appName);

}  // namespace pdv
