#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct stat;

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
// the running user, is set to 0700. True when it exists afterwards;
// otherwise errno says why (ENOTDIR: something else holds the name).
bool ForcePrivateDirectory(const std::string& path);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFileName(std::string_view path);  // "/a/b/pdv.ini" -> "pdv.ini"
std::string ExtractFilePath(std::string_view path);  // "/a/b/pdv.ini" -> "/a/b/"
std::string ChangeFileExt(std::string_view path, std::string_view ext);  // ext with its "."
std::string ExtractFileNameWithoutExt(std::string_view path);

std::optional<std::string> ReadFileText(const std::string& path);

// The program's one durable write. Every document, table file and record
// that must survive a power cut is written through WriteFileAtomic (or its
// background form, BackgroundWrites) and moved through MoveFileDurable; no
// other code forces, renames or links a file (docs/conventions.md).
//
// Writes through a temporary file in the same folder, named "." + the
// target's name + ".~pdvtmp~" + six random letters or digits: its folder
// listed in the write journal first (the call SetTempFolderJournal put in
// place, so that the next look finds the file a stop leaves), then the data
// written, forced to the disk, renamed over the target and the folder
// forced, in that order, so neither readers nor a power cut ever find a
// half-written or empty file under the name. Any failed step is a failure: false, errno
// telling why (the target then holds its old content or, when only the
// folder's sync failed, the new one). mode applies to a new file; an
// existing file keeps its permissions. durable false: a copy that a power
// cut may take away without harm skips the syncs (still atomic). A write
// of a path lands after every write of the same path started before it
// (BackgroundWrites included).
bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644, bool durable = true);
// The same for a file that must not exist yet: false with errno EEXIST
// when it does (another process made it first; its content stays).
bool CreateFileDurable(const std::string& path, std::string_view data, unsigned mode = 0600);
// Moves a file to another name (another folder of the same file system),
// then forces the destination folder (made durably when missing) and the
// source folder. Waits for the writes of either path still in progress.
// False, errno set, when any step fails.
bool MoveFileDurable(const std::string& from, const std::string& to);
// Gives a file a second name, forced with its folder: a hard link, or a
// durable copy where the file system has none. False, errno set, when it
// fails (EEXIST: the name is taken).
bool LinkOrCopyDurable(const std::string& from, const std::string& to);
// Forces to the disk a file that another writer made in place (SQLite's
// database file, once closed): its data, then its folder's entry. False
// when either fails.
bool SyncFileAndFolder(const std::string& path);

// The background form of WriteFileAtomic: the temporary file is made and
// written at once and its open file kept; forcing it, renaming it into
// place and forcing the folder run on a thread of their own, so the
// caller's next steps run meanwhile. Until then the target keeps its old
// content (or does not exist). A later write of the same path, through
// any BackgroundWrites or WriteFileAtomic, lands after this one.
class BackgroundWrites {
public:
    BackgroundWrites() = default;
    // Waits for the writes still running (their failures are the owner's
    // to ask for with Wait before).
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

    // False, errno set, when the temporary file could not be made or
    // written: nothing was started and the target is untouched.
    bool Start(const std::string& path, std::string_view data, unsigned mode = 0644);
    // A write of path started here and not waited for.
    bool Pending(const std::string& path) const;
    // Waits for every write started here: false when any failed, with
    // "path: reason" of each (", " between them) in failed and, when given,
    // each failed path with its errno in failedPaths.
    bool Wait(std::string& failed, std::vector<std::pair<std::string, int>>* failedPaths = nullptr);

private:
    std::vector<std::pair<std::string, std::shared_future<int>>> writes_;  // the errno of a failed one, else 0
};

bool AppendFileText(const std::string& path, std::string_view data, unsigned mode = 0644);  // mode of a new file

// Appends data to an existing file and forces it to the disk; with
// folderFirst, the file's folder is forced before, so that data appended to
// a file whose name may not be on the disk yet is found under that name
// after a power cut. False, errno set, when a step fails; after, when given,
// holds the file as the append left it.
bool AppendFileDurable(const std::string& path, std::string_view data, bool folderFirst, struct stat* after = nullptr);
// Removes a file and forces its folder, so that the removal survives a
// power cut. False, errno set, when either fails (ENOENT: there was none).
bool RemoveFileDurable(const std::string& path);

// The write journal's one call (platform/diariogravacoes.cpp puts its own
// in place when it first registers a tree; until then there is nothing to
// list): made before each temporary file with its target, false (errno
// set) when the temporary file must not be made.
using TempFolderJournal = bool (*)(const std::string& target);
void SetTempFolderJournal(TempFolderJournal journal);

// The temporary files that interrupted writes left: looked for under a
// tree by RemoveLeftoverTempFilesUnder (platform/diariogravacoes.h), beside
// one target by RemoveLeftoverTempFiles.
//
// Removes one such temporary file, logged ("Arquivo temporário de gravação
// interrompida removido: ", or "não removido: " with the reason); false when
// it failed.
bool RemoveLeftoverTempFile(const std::string& file);
// The same beside one target, for its own temporary files only.
void RemoveLeftoverTempFiles(const std::string& target);
// True for a name such a temporary file has: "." + the target's name +
// ".~pdvtmp~" + six letters or digits; with suffix, the target's name ends
// in it. Any other name (".pdv.ini.backup", and the earlier form without
// the mark) is someone's file, never removed.
bool IsLeftoverTempName(std::string_view name, std::string_view suffix = "");
bool CopyFileTo(const std::string& from, const std::string& to);  // keeps the mode; durable like WriteFileAtomic

// The running executable's full path, from /proc/self/exe.
std::string ExecutablePath();
std::string HomeDirectory();  // $HOME, else the password database; ends without "/"
std::string TempDirectory();  // $TMPDIR or /tmp; ends with "/"
// The per-user configuration directory of an application:
// $XDG_CONFIG_HOME/<app>/ or ~/.config/<app>/, ending with "/". Not created.
std::string AppConfigDir(std::string_view appName);

}  // namespace pdv
