#include "platform/diariogravacoes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr const char* kJournalName = ".gravacoes";
// The first line of every journal: an empty file, or one whose start was
// lost or written over, is no journal.
constexpr std::string_view kHeader = "# PDV gravacoes 1\n";
// Where a look moves what stands in a journal's place and is not a regular
// file (a number added when the name is taken): never a temporary file's
// name, which the looks remove.
constexpr const char* kAsideName = ".gravacoes-afastada";
constexpr int kMaxAsideNames = 1000;

// A folder's path made absolute and lexically normal (no system call for
// an absolute one), ending in "/".
std::string NormalFolder(std::string_view folder) {
    namespace fs = std::filesystem;
    fs::path p(folder.empty() ? std::string(".") : std::string(folder));
    if (!p.is_absolute()) {
        std::error_code ec;
        fs::path a = fs::absolute(p, ec);
        if (!ec)
            p = std::move(a);
    }
    std::string s = p.lexically_normal().string();
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

struct JournaledTree {
    std::string root;  // NormalFolder
    std::string journal;
    // The journal file whose lines listed holds (told by its identity, so
    // that a journal written anew by another process is seen).
    bool known = false;
    // Its identity and last change: a journal written anew, or made again
    // under a number the system gave before, differs in one of them.
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{}, ctime{};
        bool operator==(const Identity& o) const {
            return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
                   mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
                   ctime.tv_nsec == o.ctime.tv_nsec;
        }
    };
    static Identity Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    Identity id;
    // Its name forced into the tree's folder (a journal written anew
    // without a line is not, until the first line is appended to it).
    bool named = false;
    std::set<std::string> listed;  // relative folders, "." for the root
    // The known journal is damaged: it takes no line (appended to one cut
    // in the middle of a line, it could read as good) and stays as it is,
    // read as damaged by every look until one puts a journal in its place.
    bool damaged = false;
    // Written into by this process since its last look began: kept by the
    // look's end, whatever the journal held.
    std::set<std::string> touched;
    // The last look read the whole tree but not all of it (a folder that
    // could not be read, and why): its end puts no journal in place, so the
    // next look reads the whole tree again.
    std::string incomplete;
};

struct Journals {
    std::mutex m;
    std::vector<JournaledTree> trees;
};

Journals& JournalsOf() {
    static Journals journals;
    return journals;
}

bool JournalTempFolder(const std::string& target);

// Call with the lock held; root a NormalFolder.
JournaledTree& TreeLocked(Journals& j, const std::string& root) {
    for (JournaledTree& t : j.trees)
        if (t.root == root)
            return t;
    // From the first tree on, every durable write lists its folder here.
    SetTempFolderJournal(&JournalTempFolder);
    JournaledTree& t = j.trees.emplace_back();
    t.root = root;
    t.journal = root + kJournalName;
    return t;
}

// The relative name of a NormalFolder within the tree; empty when it lies
// outside.
std::string RelativeIn(const JournaledTree& t, const std::string& folder) {
    if (folder.compare(0, t.root.size(), t.root) != 0)
        return {};
    std::string rel = folder.substr(t.root.size());
    if (!rel.empty() && rel.back() == '/')
        rel.pop_back();
    return rel.empty() ? std::string(".") : rel;
}

// A journal line that names a folder within the tree (never above it).
bool SafeRelative(const std::string& rel) {
    if (rel == ".")
        return true;
    if (rel.empty() || rel[0] == '/')
        return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rel.size(); ++i) {
        if (i < rel.size() && rel[i] != '/')
            continue;
        const std::string_view part = std::string_view(rel).substr(start, i - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = i + 1;
    }
    return true;
}

// What a look finds in a journal's place.
struct JournalRead {
    enum class State { Missing, Damaged, Good };
    State state = State::Missing;
    std::set<std::string> folders;  // a good one's lines
    std::string what;  // what is wrong with a damaged one, for the log ("está vazia")
    bool notAFile = false;  // a damaged one that is not a regular file
    int unreadable = 0;  // the errno of a regular file (or an unknown thing) that could not be read
};

JournalRead ReadJournal(const std::string& file) {
    JournalRead r;
    const std::optional<std::string> text = ReadFileText(file);
    if (!text) {
        const int reason = errno;
        if (reason == ENOENT)
            return r;
        // Any other reason leaves the journal unknown, never taken for none.
        r.state = JournalRead::State::Damaged;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            r.notAFile = true;
            r.what = S_ISDIR(st.st_mode) ? "é uma pasta" : "não é um arquivo";
        } else {
            r.unreadable = reason;
            r.what = "não pôde ser lida (" + MotivoFalhaSistema(reason) + ")";
        }
        return r;
    }
    r.state = JournalRead::State::Damaged;
    if (text->empty()) {
        r.what = "está vazia";
        return r;
    }
    // Every line, the first one's too, ends with its line break.
    if (text->back() != '\n') {
        r.what = "está cortada";
        return r;
    }
    r.what = "tem conteúdo inválido";
    if (text->compare(0, kHeader.size(), kHeader) != 0 || text->find('\0') != std::string::npos)
        return r;
    if (text->size() > kHeader.size())
        for (std::string& line :
             Split(std::string_view(*text).substr(kHeader.size(), text->size() - kHeader.size() - 1), '\n')) {
            if (!SafeRelative(line))
                return r;
            r.folders.insert(std::move(line));
        }
    r.state = JournalRead::State::Good;
    r.what.clear();
    return r;
}

// A journal that cannot take a folder's line because it cannot be looked
// at or read, or the append failed (what it may read as later is not to be
// trusted): removed, the removal forced to the disk, so that the next look
// reads the whole tree and the write goes on. False, errno the reason,
// when it can be neither listed in nor removed: the temporary file must not
// be made. Call with the lock held.
bool ForgetJournal(JournaledTree& t, int reason, const std::string& what) {
    t.known = false;
    t.listed.clear();
    if (RemoveFileDurable(t.journal)) {
        GravaLog("Lista das gravações em curso " + t.journal + " " + what +
                 ": removida; a próxima verificação lê a pasta " + t.root + " inteira");
        return true;
    }
    if (errno == ENOENT)
        return true;
    errno = reason;
    return false;
}

// A free name beside the journal for what stands in its place; none when
// every one is taken.
std::optional<std::string> AsideName(const std::string& root) {
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const std::string name = root + kAsideName + (n == 1 ? std::string() : "-" + std::to_string(n));
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return std::nullopt;
}

// The durable write's one call into the journal, which registering a tree
// puts in place (SetTempFolderJournal, platform/fileutils.h), made before
// the write makes a temporary file beside target: target's folder listed in
// the journal of the deepest registered tree it lies in. False, errno set,
// when the temporary file must not be made (the next look might not find
// it). A journal's own writes are not journaled: each look looks for their
// leftovers beside it.
bool JournalTempFolder(const std::string& target) {
    // The journal's own write (the end of a look, under the lock).
    if (ExtractFileName(target) == kJournalName)
        return true;
    Journals& j = JournalsOf();
    std::lock_guard<std::mutex> lock(j.m);
    if (j.trees.empty())
        return true;
    const std::string folder = NormalFolder(ExtractFilePath(target));
    // The deepest tree the folder lies in.
    JournaledTree* tree = nullptr;
    for (JournaledTree& t : j.trees)
        if (folder.compare(0, t.root.size(), t.root) == 0 && (!tree || t.root.size() > tree->root.size()))
            tree = &t;
    if (!tree)
        return true;
    const std::string rel = RelativeIn(*tree, folder);
    tree->touched.insert(rel);
    struct stat st {};
    if (::stat(tree->journal.c_str(), &st) != 0) {
        if (const int reason = errno; reason != ENOENT)
            return ForgetJournal(*tree, reason, "não pôde ser olhada (" + MotivoFalhaSistema(reason) + ")");
        // No journal yet: the next look reads the whole tree.
        tree->known = false;
        tree->listed.clear();
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        // Something else in the journal's place (a folder made by hand):
        // every look reads the whole tree until one puts a journal there.
        tree->known = false;
        tree->listed.clear();
        return true;
    }
    if (!tree->known || !(JournaledTree::Of(st) == tree->id)) {
        // A journal this process has not seen as it stands (the first
        // write, or one written since by another): read before a line is
        // added to it.
        JournalRead current = ReadJournal(tree->journal);
        if (current.unreadable != 0)
            return ForgetJournal(*tree, current.unreadable, current.what);
        if (current.state == JournalRead::State::Missing) {
            tree->known = false;
            tree->listed.clear();
            return true;
        }
        tree->known = true;
        tree->id = JournaledTree::Of(st);
        tree->named = false;
        tree->damaged = current.state == JournalRead::State::Damaged;
        tree->listed = std::move(current.folders);
    }
    if (tree->damaged || tree->listed.count(rel) > 0)
        return true;
    // The journal's name on the disk before the line: after a power cut the
    // line is never in a journal that the one written before it replaces.
    if (!AppendFileDurable(tree->journal, rel + "\n", !tree->named, &st)) {
        const int reason = errno;
        return ForgetJournal(*tree, reason, "não recebeu a linha (" + MotivoFalhaSistema(reason) + ")");
    }
    tree->named = true;
    tree->id = JournaledTree::Of(st);
    tree->listed.insert(rel);
    return true;
}

}  // namespace

void JournalWritesUnder(const std::string& root) {
    Journals& j = JournalsOf();
    std::lock_guard<std::mutex> lock(j.m);
    TreeLocked(j, NormalFolder(root));
}

std::string JournalFileOf(const std::string& root) { return NormalFolder(root) + kJournalName; }

std::vector<std::string> FoldersToLookUnder(const std::string& root, bool* whole) {
    const std::string r = NormalFolder(root);
    {
        Journals& j = JournalsOf();
        std::lock_guard<std::mutex> lock(j.m);
        JournaledTree& tree = TreeLocked(j, r);
        tree.touched.clear();
        tree.incomplete.clear();
    }
    // A write of the journal itself that a stop cut short.
    RemoveLeftoverTempFiles(r + kJournalName);
    std::vector<std::string> folders;
    const JournalRead journal = ReadJournal(r + kJournalName);
    if (journal.state == JournalRead::State::Good) {
        if (whole)
            *whole = false;
        for (const std::string& rel : journal.folders)
            folders.push_back(rel == "." ? r : r + rel + "/");
        return folders;
    }
    if (whole)
        *whole = true;
    if (!DirectoryExists(r))
        return folders;
    if (journal.state == JournalRead::State::Damaged)
        GravaLog("Lista das gravações em curso " + r + kJournalName + " " + journal.what + ": a pasta " + r +
                 " é lida inteira");
    // Every folder of the tree, links not followed. One that cannot be read
    // is still looked at (and kept for the next look by its end), and the
    // walk goes on past it; but what lies below it is unknown, so the look
    // does not end with a journal.
    folders.push_back(r);
    std::string incomplete;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        DIR* dir = ::opendir(folders[i].c_str());
        if (!dir) {
            if (errno != ENOENT && incomplete.empty())
                incomplete = folders[i] + " (" + MotivoFalhaSistema(errno) + ")";
            continue;
        }
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(dir);
            if (!e) {
                if (errno != 0 && incomplete.empty())
                    incomplete = folders[i] + " (" + MotivoFalhaSistema(errno) + ")";
                break;
            }
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            bool folder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                folder = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder)
                folders.push_back(folders[i] + std::string(name) + "/");
        }
        ::closedir(dir);
    }
    if (!incomplete.empty()) {
        GravaLog("Pasta " + r + " não lida inteira: " + incomplete + " não pôde ser lida");
        Journals& j = JournalsOf();
        std::lock_guard<std::mutex> lock(j.m);
        TreeLocked(j, r).incomplete = std::move(incomplete);
    }
    return folders;
}

int RemoveLeftoverTempFilesIn(const std::vector<std::string>& folders, std::string_view suffix,
                              std::vector<std::string>* removed, std::vector<std::string>* keep,
                              const std::function<void(const std::string& folder, const std::string& name)>& visit) {
    int count = 0;
    for (const std::string& f : folders) {
        const std::string folder = IncludeTrailingPathDelimiter(f);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            // Gone (or never made on the disk): nothing left in it.
            if (errno != ENOENT && errno != ENOTDIR && keep)
                keep->push_back(folder);
            continue;
        }
        std::vector<std::string> leftovers, others;
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            bool regular = e->d_type == DT_REG;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                regular = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
            }
            if (!regular)
                continue;
            if (IsLeftoverTempName(name, suffix))
                leftovers.emplace_back(name);
            else if (visit)
                others.emplace_back(name);
        }
        ::closedir(dir);
        bool failed = false;
        for (const std::string& name : leftovers) {
            if (RemoveLeftoverTempFile(folder + name)) {
                ++count;
                if (removed)
                    removed->push_back(folder + name);
            } else {
                failed = true;
            }
        }
        if (failed && keep)
            keep->push_back(folder);
        for (const std::string& name : others)
            visit(folder, name);
    }
    return count;
}

bool EndLeftoverLook(const std::string& root, const std::vector<std::string>& looked,
                     const std::vector<std::string>& keep) {
    const std::string r = NormalFolder(root);
    Journals& j = JournalsOf();
    // Held while the journal is read and written anew: a write of this
    // process lists its folder before or after, never in between.
    std::lock_guard<std::mutex> lock(j.m);
    JournaledTree& tree = TreeLocked(j, r);
    const JournalRead current = ReadJournal(tree.journal);
    std::set<std::string> lines = current.folders;
    for (const std::string& f : looked)
        lines.erase(RelativeIn(tree, NormalFolder(f)));
    for (const std::string& f : keep)
        if (const std::string rel = RelativeIn(tree, NormalFolder(f)); !rel.empty())
            lines.insert(rel);
    lines.insert(tree.touched.begin(), tree.touched.end());
    struct stat st {};
    if (current.state == JournalRead::State::Good && lines == current.folders &&
        ::stat(tree.journal.c_str(), &st) == 0) {
        // Nothing to forget nor to add: the journal stands as it is.
        if (!tree.known || !(JournaledTree::Of(st) == tree.id))
            tree.named = false;
        tree.known = true;
        tree.id = JournaledTree::Of(st);
        tree.damaged = false;
        tree.listed = std::move(lines);
        tree.touched.clear();
        return true;
    }
    if (!DirectoryExists(r)) {
        errno = ENOENT;
        return false;
    }
    // A look over the whole tree that could not read all of it: what a
    // journal would list from now on could hide the folders it did not
    // reach, so none is put in place (a damaged one still gives way) and
    // the next look reads the whole tree again.
    const std::string incomplete = std::exchange(tree.incomplete, std::string());
    // A damaged journal gives way to a good one. What is not a regular file
    // (a folder someone made, perhaps with files of theirs) is moved aside
    // under a free name, durably, never removed: the new journal then takes
    // the name. A damaged regular file is removed first, so that the new one
    // takes a journal's own permissions. A power cut in between leaves no
    // journal, or the damaged one: either way the next look reads the
    // whole tree.
    std::string gone;  // what became of a damaged one
    if (current.state == JournalRead::State::Damaged) {
        if (current.notAFile) {
            const std::optional<std::string> aside = AsideName(r);
            if (!aside) {
                errno = EEXIST;
                return false;
            }
            if (!MoveFileDurable(tree.journal, *aside))
                return false;
            gone = "movida para " + *aside;
        } else {
            std::error_code ec;
            std::filesystem::remove(tree.journal, ec);
            gone = "removida";
        }
    }
    if (!incomplete.empty()) {
        if (current.state == JournalRead::State::Good && !RemoveFileDurable(tree.journal) && errno != ENOENT)
            return false;
        GravaLog("Lista das gravações em curso " + tree.journal + " " +
                 (gone.empty() ? std::string("não gravada") : current.what + ": " + gone) + ": a pasta " + incomplete +
                 " não pôde ser lida; a próxima verificação lê a pasta " + r + " inteira");
        tree.known = false;
        tree.named = false;
        tree.damaged = false;
        tree.listed.clear();
        tree.touched.clear();
        return true;
    }
    // Written as every durable write is, but not journaled itself (its own
    // leftover is looked for beside it by the next look). One without a
    // line needs no sync: lost to a power cut, the journal before it (which
    // lists more), none or an empty file (either one read as no journal:
    // the whole tree looked at) stands in its place, and the first line
    // appended to it forces its name first.
    std::string text(kHeader);
    for (const std::string& line : lines)
        text += line + "\n";
    const bool durable = !lines.empty();
    if (!WriteFileAtomic(tree.journal, text, 0644, durable))
        return false;
    if (!gone.empty())
        GravaLog("Lista das gravações em curso " + tree.journal + " " + current.what + ": " +
                 (gone == "removida" ? std::string() : gone + " e ") + "gravada de novo");
    tree.named = durable;
    tree.damaged = false;
    tree.known = ::stat(tree.journal.c_str(), &st) == 0;
    tree.id = JournaledTree::Of(st);
    tree.listed = tree.known ? std::move(lines) : std::set<std::string>{};
    tree.touched.clear();
    return true;
}

int RemoveLeftoverTempFilesUnder(const std::string& folder, std::string_view suffix,
                                 std::vector<std::string>* removed) {
    const std::vector<std::string> folders = FoldersToLookUnder(folder);
    std::vector<std::string> keep;
    const int count = RemoveLeftoverTempFilesIn(folders, suffix, removed, &keep);
    if (!folders.empty() && !EndLeftoverLook(folder, folders, keep))
        GravaLog("Lista das gravações em curso não gravada: " + JournalFileOf(folder) + ": " +
                 MotivoFalhaSistema(errno));
    return count;
}

}  // namespace pdv
