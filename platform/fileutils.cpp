#include "platform/fileutils.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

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

// A temporary file next to the target, for writing and then renaming.
// The open descriptor is returned; -1 on failure with errno set.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    std::string dir = ExtractFilePath(target);
    tempPath = dir + "." + ExtractFileName(target) + ".XXXXXX";
    std::vector<char> buf(tempPath.begin(), tempPath.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0)
        tempPath.assign(buf.data());
    return fd;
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
    ::close(fd);
    return ok;
}

// Finishes a file written to tempPath: permissions, fsync, rename over path.
bool CommitTemp(int fd, const std::string& tempPath, const std::string& path, unsigned mode, bool durable = true) {
    if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0 || (durable && ::fsync(fd) != 0)) {
        ErrnoKeeper keep;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return false;
    }
    if (::close(fd) != 0 || ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ErrnoKeeper keep;
        ::unlink(tempPath.c_str());
        return false;
    }
    if (durable)
        (void)SyncDirectoryOf(path);  // as ever: the file is in place, a folder not forced fails no write
    return true;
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
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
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

bool IsLeftoverTempName(std::string_view name, std::string_view suffix) {
    // "." + name + "." + the six characters mkostemp puts in place of XXXXXX.
    if (name.size() < 1 + suffix.size() + 7 || name[0] != '.' || name[name.size() - 7] != '.')
        return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    const std::string_view target = name.substr(1, name.size() - 8);
    return !target.empty() && target.size() >= suffix.size() &&
           target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int RemoveLeftoverTempFilesUnder(const std::string& folder, std::string_view suffix,
                                 std::vector<std::string>* removed) {
    namespace fs = std::filesystem;
    int count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!IsLeftoverTempName(it->path().filename().string(), suffix) || !it->is_regular_file(e))
            continue;
        if (fs::remove(it->path(), e)) {
            ++count;
            if (removed)
                removed->push_back(it->path().string());
        }
    }
    return count;
}

void RemoveLeftoverTempFiles(const std::string& target) {
    // The names CreateTempBeside makes: "." + name + "." + six characters.
    const std::string prefix = "." + ExtractFileName(target) + ".";
    std::string dir = ExtractFilePath(target);
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    std::string tempPath;
    const int fd = CreateTempBeside(path, tempPath);
    if (fd < 0)
        return false;
    if (!WriteAll(fd, data.data(), data.size())) {
        ErrnoKeeper keep;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return false;
    }
    return CommitTemp(fd, tempPath, path, mode, durable);
}

bool SyncFileAndFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok && SyncDirectoryOf(path);
}

bool AppendFileText(const std::string& path, std::string_view data, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, data.data(), data.size());
    ErrnoKeeper keep;
    return ::close(fd) == 0 && ok;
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
    return CommitTemp(out, tempPath, to, st.st_mode & 07777);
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
