// The durable write: every step's failure is the caller's failure, the
// background form lands in order and holds its open file, and a move is
// forced like a write. Steps fail by fault injection: this program's
// write, fsync, rename and link fail on demand for files of the folder
// under test.
#include "platform/fileutils.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/diariogravacoes.h"
#include "platform/log.h"
#include "testsupport/gravacaointerrompida.h"
#include "testsupport/tempfolder.h"

namespace {

// The step that fails, for files (or folders) under g_folder.
enum class Step { None, Write, FileSync, Rename, FolderSync, Link };
std::atomic<Step> g_fails{Step::None};
std::mutex g_folderLock;
std::string g_folder;

bool Watched(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    std::lock_guard<std::mutex> lock(g_folderLock);
    return n > 0 && !g_folder.empty() && std::string(target, static_cast<std::size_t>(n)).rfind(g_folder, 0) == 0;
}

bool WatchedPath(const char* path) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).string();
    std::lock_guard<std::mutex> lock(g_folderLock);
    return !g_folder.empty() && full.rfind(g_folder, 0) == 0;
}

bool IsFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int Sync(int fd, long call) {
    const Step step = g_fails.load();
    if ((step == Step::FileSync || step == Step::FolderSync) && (step == Step::FolderSync) == IsFolder(fd) &&
        Watched(fd)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(call, fd));
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
int fsync(int fd) { return Sync(fd, SYS_fsync); }
int fdatasync(int fd) { return Sync(fd, SYS_fdatasync); }
int rename(const char* from, const char* to) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (g_fails.load() == Step::Rename && WatchedPath(to)) {
        errno = EXDEV;
        return -1;
    }
    return real(from, to);
}
int link(const char* from, const char* to) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    if (g_fails.load() == Step::Link && WatchedPath(to)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}
ssize_t write(int fd, const void* data, size_t n) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (g_fails.load() == Step::Write && !IsFolder(fd) && Watched(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, data, n);
}
}

namespace pdv {
namespace {

namespace fs = std::filesystem;

class DurableWrite : public ::testing::Test {
protected:
    void SetUp() override { FailUnder(folder_.Path()); }
    // The folder whose files and subfolders the failing step applies to.
    static void FailUnder(const std::string& folder) {
        std::lock_guard<std::mutex> lock(g_folderLock);
        g_folder = fs::canonical(folder).string();
    }
    void TearDown() override {
        g_fails = Step::None;
        std::lock_guard<std::mutex> lock(g_folderLock);
        g_folder.clear();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder folder_{"pdv-durable"};
    const std::string dir_ = folder_.Path();
    const std::string file_ = dir_ + "doc-nfe.xml";
};

struct Case {
    const char* name;
    Step step;
    bool newContentInPlace;  // the rename was done when the step failed
};

const Case kCases[] = {
    {"write", Step::Write, false},
    {"file sync", Step::FileSync, false},
    {"rename", Step::Rename, false},
    {"folder sync", Step::FolderSync, true},
};

TEST_F(DurableWrite, EveryFailedStepIsAFailureAndLeavesNoTemporaryFile) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(file_, "old"));
        g_fails = c.step;
        errno = 0;
        EXPECT_FALSE(WriteFileAtomic(file_, "new"));
        EXPECT_NE(errno, 0);
        g_fails = Step::None;
        EXPECT_EQ(ReadFileText(file_).value_or(""), c.newContentInPlace ? "new" : "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"doc-nfe.xml"});
    }
    // No folder to make the temporary file in.
    EXPECT_FALSE(WriteFileAtomic(dir_ + "missing/doc.xml", "x"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DurableWrite, BackgroundWritesTellEveryFailedStep) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(file_, "old"));
        BackgroundWrites writes;
        g_fails = c.step;
        std::string failed;
        if (c.step == Step::Write) {
            // The temporary file is written at once: nothing starts.
            EXPECT_FALSE(writes.Start(file_, "new"));
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_FALSE(writes.Pending(file_));
            EXPECT_TRUE(writes.Wait(failed));
        } else {
            ASSERT_TRUE(writes.Start(file_, "new"));
            EXPECT_TRUE(writes.Pending(file_));
            EXPECT_FALSE(writes.Wait(failed));
            EXPECT_EQ(failed.rfind(file_ + ": ", 0), 0u) << failed;
            EXPECT_FALSE(writes.Pending(file_));
        }
        g_fails = Step::None;
        EXPECT_EQ(ReadFileText(file_).value_or(""), c.newContentInPlace ? "new" : "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"doc-nfe.xml"});
    }
    BackgroundWrites writes;
    EXPECT_FALSE(writes.Start(dir_ + "missing/doc.xml", "x"));
}

TEST_F(DurableWrite, NewFilesMovesAndCopiesFailLikeWrites) {
    ASSERT_TRUE(WriteFileAtomic(file_, "old"));
    ASSERT_TRUE(CreateFileDurable(dir_ + "key", "first"));
    EXPECT_FALSE(CreateFileDurable(dir_ + "key", "second"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileText(dir_ + "key").value_or(""), "first");
    for (const Step step : {Step::Link, Step::FolderSync, Step::FileSync}) {
        g_fails = step;
        EXPECT_FALSE(CreateFileDurable(dir_ + "key2", "x")) << static_cast<int>(step);
        g_fails = Step::None;
        fs::remove(dir_ + "key2");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"doc-nfe.xml", "key"}));

    // A move: the rename, the destination's folder (made when missing), the
    // source's folder when it is another one. Each step fails for what lies
    // under its row's folder.
    const std::string aside = dir_ + "aside/202403/doc-nfe.xml";
    const std::string source = dir_ + "source/";
    ASSERT_TRUE(ForceDirectories(source));
    ASSERT_TRUE(WriteFileAtomic(source + "doc-nfe.xml", "moved"));
    const struct {
        const char* name;
        Step step;
        std::string from, to, failing;
    } kMoves[] = {
        {"rename", Step::Rename, file_, aside, dir_},
        {"folder sync", Step::FolderSync, dir_ + "key", dir_ + "key.old", dir_},
        {"source folder sync", Step::FolderSync, source + "doc-nfe.xml", dir_ + "aside/doc-nfe.xml", source},
    };
    for (const auto& m : kMoves) {
        SCOPED_TRACE(m.name);
        FailUnder(m.failing);
        g_fails = m.step;
        EXPECT_FALSE(MoveFileDurable(m.from, m.to));
        g_fails = Step::None;
    }
    FailUnder(dir_);
    EXPECT_TRUE(MoveFileDurable(file_, aside));
    EXPECT_EQ(ReadFileText(aside).value_or(""), "old");
    EXPECT_FALSE(FileExists(file_));
    EXPECT_FALSE(MoveFileDurable(file_, aside));  // nothing to move

    // A second name: the link, its folder.
    for (const Step step : {Step::Link, Step::FolderSync}) {
        g_fails = step;
        EXPECT_FALSE(LinkOrCopyDurable(aside, dir_ + "backup")) << static_cast<int>(step);
        g_fails = Step::None;
        fs::remove(dir_ + "backup");
    }
    EXPECT_TRUE(LinkOrCopyDurable(aside, dir_ + "backup"));
    EXPECT_FALSE(LinkOrCopyDurable(aside, dir_ + "backup"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileText(dir_ + "backup").value_or(""), "old");

    g_fails = Step::FileSync;
    EXPECT_FALSE(CopyFileTo(aside, dir_ + "copy"));
    g_fails = Step::None;
    EXPECT_TRUE(CopyFileTo(aside, dir_ + "copy"));
    EXPECT_EQ(ReadFileText(dir_ + "copy").value_or(""), "old");
}

TEST_F(DurableWrite, WritesOfOnePathLandInTheOrderTheyStarted) {
    // Background and in-line writes of one file, one after the other: the
    // last one started is what the file holds.
    const auto text = [](int i) {
        return std::string(4096 * (i % 4 + 1), 'a' + static_cast<char>(i % 26)) + std::to_string(i);
    };
    BackgroundWrites writes;
    for (int i = 0; i < 60; ++i) {
        if (i % 3 == 2) {
            ASSERT_TRUE(WriteFileAtomic(file_, text(i)));
            EXPECT_TRUE(ReadFileText(file_) == text(i)) << i;
        } else {
            ASSERT_TRUE(writes.Start(file_, text(i)));
        }
    }
    std::string failed;
    EXPECT_TRUE(writes.Wait(failed)) << failed;
    EXPECT_TRUE(ReadFileText(file_) == text(59));
    EXPECT_EQ(Names(), std::vector<std::string>{"doc-nfe.xml"});
}

TEST_F(DurableWrite, ABackgroundWriteHoldsItsOpenFileNotItsName) {
    // A move of the file right after the write started: the move waits for
    // it, and the write, whose name moved on, reports no failure.
    BackgroundWrites writes;
    ASSERT_TRUE(writes.Start(file_, "<nfeProc/>"));
    ASSERT_TRUE(MoveFileDurable(file_, dir_ + "renamed.xml"));
    std::string failed;
    EXPECT_TRUE(writes.Wait(failed)) << failed;
    EXPECT_EQ(ReadFileText(dir_ + "renamed.xml").value_or(""), "<nfeProc/>");
    EXPECT_EQ(Names(), std::vector<std::string>{"renamed.xml"});
}

TEST_F(DurableWrite, TheCleanerLogsWhatItRemovedAndSkipsFolders) {
    std::vector<std::string> lines;
    SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_TRUE(ForceDirectories(dir_ + "sub/.doc-nfe.xml.~pdvtmp~a1B2c3"));  // a folder: not removed, not counted
    ASSERT_TRUE(WriteFileAtomic(dir_ + ".doc-nfe.xml.~pdvtmp~Zz9Yy8", ""));
    std::vector<std::string> removed;
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(dir_, ".xml", &removed), 1);
    SetLogSink(nullptr);
    EXPECT_EQ(removed, std::vector<std::string>{dir_ + ".doc-nfe.xml.~pdvtmp~Zz9Yy8"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Arquivo temporário de gravação interrompida removido: " + dir_ + ".doc-nfe.xml.~pdvtmp~Zz9Yy8");
}

// The look for leftovers reads the folders the journal lists: a write the
// kernel stops half-way (the file size limit's signal kills the process
// inside the temporary file's write) is found by the next look, a folder
// nothing wrote into since the last look is not read, and a lost journal
// has the whole tree looked at again.
TEST_F(DurableWrite, AWriteKilledHalfWayIsFoundByTheNextLookThroughTheJournal) {
    const std::string raiz = dir_ + "XML/";
    ASSERT_TRUE(ForceDirectories(raiz + "antiga") && ForceDirectories(raiz + "hoje"));
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml"), 0);
    ASSERT_TRUE(FileExists(JournalFileOf(raiz)));
    // Left in a folder no write touched since the look: not read again.
    const std::string esquecido = raiz + "antiga/.velho-nfe.xml.~pdvtmp~a1B2c3";
    ::close(::open(esquecido.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));

    ASSERT_TRUE(testing::GravacaoInterrompida(raiz + "hoje/doc-nfe.xml"));
    std::vector<std::string> deixados;
    for (const auto& e : fs::directory_iterator(raiz + "hoje"))
        deixados.push_back(e.path().string());
    ASSERT_EQ(deixados.size(), 1u);
    EXPECT_TRUE(IsLeftoverTempName(fs::path(deixados[0]).filename().string(), ".xml")) << deixados[0];

    bool inteira = true;
    EXPECT_EQ(FoldersToLookUnder(raiz, &inteira), std::vector<std::string>{raiz + "hoje/"});
    EXPECT_FALSE(inteira);
    std::vector<std::string> removidos;
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml", &removidos), 1);
    EXPECT_EQ(removidos, deixados);
    EXPECT_TRUE(FileExists(esquecido));
    // Looked at: forgotten until a write lists it again.
    EXPECT_EQ(FoldersToLookUnder(raiz), std::vector<std::string>{});
    ASSERT_TRUE(WriteFileAtomic(raiz + "hoje/doc-nfe.xml", "<NFe/>"));
    EXPECT_EQ(FoldersToLookUnder(raiz), std::vector<std::string>{raiz + "hoje/"});

    // The journal lost: the whole tree is looked at once more.
    ASSERT_TRUE(fs::remove(JournalFileOf(raiz)));
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml"), 1);
    EXPECT_FALSE(FileExists(esquecido));
}

// A journal whose line cannot be appended is removed, the removal forced,
// so that the next look reads the whole tree (the write goes on, and here
// fails at its own sync); when the removal cannot be forced either, the
// write fails before it makes its temporary file. A journal line naming a
// folder outside its tree makes the journal one the look does not trust:
// the whole tree is read, never a folder outside it.
TEST_F(DurableWrite, AJournalThatCannotTakeTheLineGoesAndTheJournalNeverLeavesItsTree) {
    const std::string raiz = dir_ + "XML/";
    ASSERT_TRUE(ForceDirectories(raiz + "hoje"));
    // The step fails for a write under the tree just looked at.
    const auto falha = [&](Step step) {
        EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml"), 0);
        ASSERT_TRUE(FileExists(JournalFileOf(raiz)));
        g_fails = step;
        errno = 0;
        EXPECT_FALSE(WriteFileAtomic(raiz + "hoje/doc-nfe.xml", "<NFe/>"));
        EXPECT_EQ(errno, EIO);
        g_fails = Step::None;
        EXPECT_TRUE(fs::is_empty(raiz + "hoje"));
    };
    falha(Step::FileSync);
    EXPECT_FALSE(fs::exists(JournalFileOf(raiz)));
    bool inteira = false;
    EXPECT_EQ(FoldersToLookUnder(raiz, &inteira), (std::vector<std::string>{raiz, raiz + "hoje/"}));
    EXPECT_TRUE(inteira);
    // The journal's name not yet forced: its folder's sync comes first.
    falha(Step::FolderSync);

    const std::string fora = dir_ + ".fora-nfe.xml.~pdvtmp~a1B2c3";
    ASSERT_TRUE(WriteFileAtomic(fora, ""));
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml"), 0);
    ASSERT_TRUE(AppendFileText(JournalFileOf(raiz), "..\nhoje/../..\n/\n" + dir_ + "\n"));
    EXPECT_EQ(FoldersToLookUnder(raiz, &inteira), (std::vector<std::string>{raiz, raiz + "hoje/"}));
    EXPECT_TRUE(inteira);
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml"), 0);
    EXPECT_TRUE(FileExists(fora));
}

}  // namespace
}  // namespace pdv
