#include "platform/fileutils.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/falhasistema.h"
#include "platform/log.h"

namespace pdv {

namespace {

// Restores errno on scope exit, so clean-up calls do not hide the reason of
// the failure that is being reported.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t ExtensionStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot that opens the name (".bashrc") does not start an extension.
    if (dot == std::string_view::npos || dot <= nameStart)
        return path.size();
    return dot;
}

// False when the folder could not be opened or forced to the disk.
bool SyncDirectoryOf(const std::string& path) {
    std::string dir = ExtractFilePath(path);
    if (dir.empty())
        dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ErrnoKeeper keep;
    ::close(fd);
    return ok;
}

// What stands between a temporary file's target name and its six random
// characters: a mark no person gives a file, so that the looks for
// leftovers never take a file of someone's for one of this program's.
constexpr std::string_view kTempMark = ".~pdvtmp~";
constexpr std::size_t kTempRandom = 6;

// The write journal's call, once it has put one in place.
std::atomic<TempFolderJournal> g_journal{nullptr};

// A temporary file next to the target, for writing and then renaming; its
// folder journaled first. The open descriptor is returned; -1 on failure
// with errno set.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    if (const TempFolderJournal journal = g_journal.load(); journal && !journal(target))
        return -1;
    std::string dir = ExtractFilePath(target);
    tempPath = dir + "." + ExtractFileName(target) + std::string(kTempMark) + "XXXXXX";
    std::vector<char> buf(tempPath.begin(), tempPath.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0)
        tempPath.assign(buf.data());
    return fd;
}

// The last write of each path still in progress, so that a later write of
// the same path never lands before it.
struct WriteOrder {
    std::mutex m;
    std::unordered_map<std::string, std::pair<std::uint64_t, std::shared_future<void>>> last;
    std::uint64_t next = 0;
};

WriteOrder& Order() {
    static WriteOrder order;
    return order;
}

// One write's place in its path's order, taken when the write starts: it
// lands (renames into place) only after the writes of that path that took
// theirs before, and lets the next one land when it ends, whatever its
// outcome.
class WriteTurn {
public:
    explicit WriteTurn(const std::string& path) {
        std::error_code ec;
        key_ = std::filesystem::absolute(path, ec).lexically_normal().string();
        if (ec)
            key_ = path;
        WriteOrder& order = Order();
        std::lock_guard<std::mutex> lock(order.m);
        id_ = ++order.next;
        const auto it = order.last.find(key_);
        if (it != order.last.end())
            earlier_ = it->second.second;
        order.last[key_] = {id_, done_.get_future().share()};
    }
    WriteTurn(WriteTurn&& other) noexcept
        : key_(std::move(other.key_)),
          id_(other.id_),
          earlier_(std::move(other.earlier_)),
          done_(std::move(other.done_)) {
        other.key_.clear();
    }
    WriteTurn& operator=(WriteTurn&&) = delete;
    ~WriteTurn() { Finish(); }

    // Returns once every earlier write of the path has landed or failed.
    void WaitEarlier() {
        if (earlier_.valid())
            earlier_.wait();
        earlier_ = {};
    }
    void Finish() {
        if (key_.empty())
            return;
        done_.set_value();
        WriteOrder& order = Order();
        std::lock_guard<std::mutex> lock(order.m);
        const auto it = order.last.find(key_);
        if (it != order.last.end() && it->second.first == id_)
            order.last.erase(it);
        key_.clear();
    }

private:
    std::string key_;
    std::uint64_t id_ = 0;
    std::shared_future<void> earlier_;
    std::promise<void> done_;
};

// Finishes a temporary file written whole, in this order: permissions, its
// data forced, its turn waited for, renamed over path (linked, when path
// must be new), the folder forced. The syncs only when durable. Any failed
// step is a failure (errno set) and removes the temporary file.
bool CommitTemp(int fd, const std::string& tempPath, const std::string& path, unsigned mode, bool durable,
                WriteTurn& turn, bool mustBeNew = false) {
    if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0 || (durable && ::fsync(fd) != 0)) {
        ErrnoKeeper keep;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        ErrnoKeeper keep;
        ::unlink(tempPath.c_str());
        return false;
    }
    turn.WaitEarlier();
    const bool placed =
        mustBeNew ? ::link(tempPath.c_str(), path.c_str()) == 0 : ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!placed || mustBeNew) {
        ErrnoKeeper keep;
        ::unlink(tempPath.c_str());
        if (!placed)
            return false;
    }
    return !durable || SyncDirectoryOf(path);
}

// A temporary file beside path with data written whole; -1 (errno set)
// when it could not be made or written.
int WriteTemp(const std::string& path, std::string_view data, std::string& tempPath) {
    const int fd = CreateTempBeside(path, tempPath);
    if (fd < 0)
        return -1;
    if (!WriteAll(fd, data.data(), data.size())) {
        ErrnoKeeper keep;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return -1;
    }
    return fd;
}

// The mode a write of path gives it: an existing file keeps its own.
unsigned ModeFor(const std::string& path, unsigned mode) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode;
}

std::string GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return DirectoryExists(path);
}

bool ForcePrivateDirectory(const std::string& path) {
    if (path.empty())
        return false;
    // Each missing folder of the chain is made 0700 (mkdir's mode is not
    // widened by the umask).
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        partial = path.substr(0, i);
        if (!partial.empty() && !DirectoryExists(partial) && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;  // what the caller tells
        return false;
    }
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
    return true;
}

bool ForceDurableDirectories(const std::string& path) {
    if (path.empty())
        return false;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string partial = path.substr(0, i);
        if (partial.empty() || partial.back() == '/' || DirectoryExists(partial))
            continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        // The new entry is in its parent once the parent is on the disk.
        if (!SyncDirectoryOf(partial))
            return false;
    }
    return DirectoryExists(path);
}

void SetTempFolderJournal(TempFolderJournal journal) { g_journal.store(journal); }

bool IsLeftoverTempName(std::string_view name, std::string_view suffix) {
    // "." + the target's name + the mark + the six characters mkostemp puts
    // in place of XXXXXX.
    const std::size_t tail = kTempMark.size() + kTempRandom;
    if (name.size() < 1 + suffix.size() + tail || name[0] != '.' ||
        name.substr(name.size() - tail, kTempMark.size()) != kTempMark)
        return false;
    for (std::size_t i = name.size() - kTempRandom; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    const std::string_view target = name.substr(1, name.size() - 1 - tail);
    return !target.empty() && target.size() >= suffix.size() &&
           target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool RemoveLeftoverTempFile(const std::string& file) {
    std::error_code e;
    if (std::filesystem::remove(file, e)) {
        GravaLog("Arquivo temporário de gravação interrompida removido: " + file);
        return true;
    }
    GravaLog("Arquivo temporário de gravação interrompida não removido: " + file + ": " +
             (e ? e.message() : std::string("não encontrado")));
    return false;
}

void RemoveLeftoverTempFiles(const std::string& target) {
    // The names CreateTempBeside makes of this target.
    const std::string prefix = "." + ExtractFileName(target) + std::string(kTempMark);
    std::string dir = ExtractFilePath(target);
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code e;
        if (name.size() == prefix.size() + kTempRandom && name.compare(0, prefix.size(), prefix) == 0 &&
            IsLeftoverTempName(name) && entry.is_regular_file(e))
            RemoveLeftoverTempFile(entry.path().string());
    }
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out;
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    std::string out(path.substr(0, ExtensionStart(path)));
    out.append(ext);
    return out;
}

std::string ExtractFileNameWithoutExt(std::string_view path) {
    return ExtractFileName(path.substr(0, ExtensionStart(path)));
}

std::optional<std::string> ReadFileText(const std::string& path) {
    // Not held up by a FIFO in the file's place: refused below like any
    // file that is not a regular one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode)) {
        const int reason = statOk ? EISDIR : errno;
        ::close(fd);
        errno = reason;
        return std::nullopt;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ErrnoKeeper keep;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode, bool durable) {
    WriteTurn turn(path);
    mode = ModeFor(path, mode);
    std::string tempPath;
    const int fd = WriteTemp(path, data, tempPath);
    return fd >= 0 && CommitTemp(fd, tempPath, path, mode, durable, turn);
}

bool CreateFileDurable(const std::string& path, std::string_view data, unsigned mode) {
    WriteTurn turn(path);
    std::string tempPath;
    const int fd = WriteTemp(path, data, tempPath);
    return fd >= 0 && CommitTemp(fd, tempPath, path, mode, true, turn, true);
}

bool MoveFileDurable(const std::string& from, const std::string& to) {
    WriteTurn source(from);
    WriteTurn target(to);
    source.WaitEarlier();
    target.WaitEarlier();
    const std::string folder = ExtractFilePath(to);
    if (!folder.empty() && !ForceDurableDirectories(folder))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0 || !SyncDirectoryOf(to))
        return false;
    std::error_code ec;
    const auto de = std::filesystem::absolute(ExtractFilePath(from).empty() ? "." : ExtractFilePath(from), ec);
    const auto para = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
    return de.lexically_normal() == para.lexically_normal() || SyncDirectoryOf(from);
}

bool LinkOrCopyDurable(const std::string& from, const std::string& to) {
    WriteTurn source(from);
    WriteTurn target(to);
    source.WaitEarlier();
    target.WaitEarlier();
    if (::link(from.c_str(), to.c_str()) == 0)
        return SyncDirectoryOf(to);
    const int reason = errno;
    if (reason == EPERM || reason == EXDEV || reason == ENOTSUP || reason == EMLINK) {
        target.Finish();
        return CopyFileTo(from, to);
    }
    errno = reason;
    return false;
}

bool SyncFileAndFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    {
        ErrnoKeeper keep;
        ::close(fd);
    }
    return ok && SyncDirectoryOf(path);
}

BackgroundWrites::~BackgroundWrites() {
    for (auto& [path, write] : writes_)
        write.wait();
}

bool BackgroundWrites::Start(const std::string& path, std::string_view data, unsigned mode) {
    WriteTurn turn(path);
    mode = ModeFor(path, mode);
    std::string tempPath;
    const int fd = WriteTemp(path, data, tempPath);
    if (fd < 0)
        return false;
    // The open file goes to the thread, never its name: whatever happens
    // to the names meanwhile, the data forced is this write's.
    auto finish = std::make_shared<std::function<int()>>();
    auto shared = std::make_shared<WriteTurn>(std::move(turn));
    *finish = [fd, tempPath, path, mode, shared] {
        errno = 0;
        const bool ok = CommitTemp(fd, tempPath, path, mode, true, *shared);
        const int reason = ok ? 0 : (errno != 0 ? errno : EIO);
        shared->Finish();
        return reason;
    };
    std::shared_future<int> write;
    try {
        write = std::async(std::launch::async, [finish] { return (*finish)(); }).share();
    } catch (const std::system_error&) {
        // No thread to spare: done here.
        std::promise<int> now;
        now.set_value((*finish)());
        write = now.get_future().share();
    }
    writes_.emplace_back(path, std::move(write));
    return true;
}

bool BackgroundWrites::Pending(const std::string& path) const {
    for (const auto& [pending, write] : writes_)
        if (pending == path)
            return true;
    return false;
}

bool BackgroundWrites::Wait(std::string& failed, std::vector<std::pair<std::string, int>>* failedPaths) {
    failed.clear();
    for (auto& [path, write] : writes_)
        if (const int reason = write.get(); reason != 0) {
            failed += (failed.empty() ? "" : ", ") + path + ": " + MotivoFalhaSistema(reason);
            if (failedPaths)
                failedPaths->emplace_back(path, reason);
        }
    writes_.clear();
    return failed.empty();
}

bool AppendFileText(const std::string& path, std::string_view data, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data.data(), data.size());
    ErrnoKeeper keep;
    return ::close(fd) == 0 && ok;
}

bool AppendFileDurable(const std::string& path, std::string_view data, bool folderFirst, struct stat* after) {
    if (folderFirst && !SyncDirectoryOf(path))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = WriteAll(fd, data.data(), data.size()) && ::fdatasync(fd) == 0 && ::fstat(fd, &st) == 0;
    if (!ok) {
        ErrnoKeeper keep;
        ::close(fd);
        return false;
    }
    if (after)
        *after = st;
    return ::close(fd) == 0;
}

bool RemoveFileDurable(const std::string& path) {
    WriteTurn turn(path);
    turn.WaitEarlier();
    return ::unlink(path.c_str()) == 0 && SyncDirectoryOf(path);
}

bool CopyFileTo(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ErrnoKeeper keep;
        ::close(in);
        return false;
    }
    WriteTurn turn(to);
    std::string tempPath;
    const int out = CreateTempBeside(to, tempPath);
    if (out < 0) {
        ErrnoKeeper keep;
        ::close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buf, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    {
        ErrnoKeeper keep;
        ::close(in);
    }
    if (!ok) {
        ErrnoKeeper keep;
        ::close(out);
        ::unlink(tempPath.c_str());
        return false;
    }
    return CommitTemp(out, tempPath, to, st.st_mode & 07777, true, turn);
}

std::string ExecutablePath() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string HomeDirectory() {
    std::string home = GetEnv("HOME");
    if (home.empty()) {
        std::vector<char> buf(16384);
        struct passwd pw {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    return home;
}

std::string TempDirectory() {
    std::string dir = GetEnv("TMPDIR");
    if (dir.empty())
        dir = "/tmp";
    return IncludeTrailingPathDelimiter(dir);
}

std::string AppConfigDir(std::string_view appName) {
    std::string base = GetEnv("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/')
        base = HomeDirectory() + "/.config";
    return IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(base) + std::string(appName));
}

}  // namespace pdv
