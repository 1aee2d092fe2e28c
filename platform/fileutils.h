#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The program's one durable write. Every document, table file and record
// that must survive a power cut is written through WriteFileAtomic (or its
// background form, BackgroundWrites) and moved through MoveFileDurable; no
// other code forces, renames or links a file (docs/conventions.md).
//
// Writes through a temporary file in the same folder: the data is written,
// forced to the disk, renamed over the target and the folder forced, in
// that order, so neither readers nor a power cut ever find a half-written
// or empty file under the name. Any failed step is a failure: false, errno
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

// The journal of the writes under a folder tree, so that the look for the
// temporary files an interrupted write left reads only the folders written
// into since the last look, not the whole tree (a year of documents).
//
// Once a look has gone over the tree, its journal (JournalFileOf: a small
// file in the tree's own folder) lists, one a line and relative to the
// tree, the folders in which a durable write made a temporary file since:
// each write lists its folder, forced to the disk, before it makes the
// temporary file (once per folder until the next look), and fails when it
// cannot. A tree without a journal (never looked at, or the journal lost)
// is looked at whole. Writes are journaled under the trees registered in
// this process: by JournalWritesUnder, and by every look.
void JournalWritesUnder(const std::string& root);
std::string JournalFileOf(const std::string& root);
// The folders of root's tree (full paths, ending in "/") that may hold a
// leftover temporary file: those its journal lists, or, when it has no
// journal yet, every folder of the tree (whole set to true). Registers root.
std::vector<std::string> FoldersToLookUnder(const std::string& root, bool* whole = nullptr);
// Reads each folder given (not its sub-folders): the temporary files of
// targets whose names end in suffix are removed as RemoveLeftoverTempFile
// does (their paths appended to removed when given); visit, when given, is
// called with the folder and the name of each other regular file. Returns
// how many were removed.
// Folders that could not be read, or where a leftover could not be removed,
// are appended to keep when given (for EndLeftoverLook).
int RemoveLeftoverTempFilesIn(
    const std::vector<std::string>& folders, std::string_view suffix, std::vector<std::string>* removed = nullptr,
    std::vector<std::string>* keep = nullptr,
    const std::function<void(const std::string& folder, const std::string& name)>& visit = {});
// Ends a look over root's tree: its journal written anew (durably) without
// the folders looked at, save those in keep (left for the next look),
// and with those written into meanwhile. False, errno set, when it could
// not be written: the next look reads the same folders again.
bool EndLeftoverLook(const std::string& root, const std::vector<std::string>& looked,
                     const std::vector<std::string>& keep = {});

// The one cleaner of the temporary files that an interrupted write left:
// under folder and every folder in it, those of targets whose names end in
// suffix (never a file of another name), looked for in the folders its
// journal lists (the whole tree at the first look). Each removal is logged
// ("Arquivo temporário de gravação interrompida removido: "), and each one
// that failed too, with its reason; the removed ones' paths are appended to
// removed when given. Returns how many were removed.
int RemoveLeftoverTempFilesUnder(const std::string& folder, std::string_view suffix,
                                 std::vector<std::string>* removed = nullptr);
// Removes one such temporary file, logged as above; false when it failed.
bool RemoveLeftoverTempFile(const std::string& file);
// The same beside one target, for its own temporary files only.
void RemoveLeftoverTempFiles(const std::string& target);
// True for a name such a temporary file has: "." + the target's name + "."
// and six letters or digits; with suffix, the target's name ends in it.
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
