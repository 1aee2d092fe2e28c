#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/fileutils.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(RunProcess, CapturesOutputAndExitCode) {
    struct Case {
        const char* name;
        std::string program;
        Args args;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"echo", "echo", {"hello", "world"}, 0, "hello world\n"},
        {"exit code", "sh", {"-c", "exit 3"}, 3, ""},
        // Arguments reach the program verbatim: no shell sees them.
        {"no shell", "printf", {"%s|%s", "a; rm -rf /tmp/x", "$(id) `id` *"}, 0, "a; rm -rf /tmp/x|$(id) `id` *"},
        {"stderr dropped", "sh", {"-c", "echo err >&2; echo out"}, 0, "out\n"},
        {"stdin empty", "cat", {}, 0, ""},
        {"killed by signal", "sh", {"-c", "kill -9 $$"}, -1, ""},
        {"full path", "/bin/sh", {"-c", "printf x"}, 0, "x"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = RunProcess(c.program, c.args, 60000);
        EXPECT_TRUE(r.started) << c.name << ": " << r.error;
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.output, c.output) << c.name;
    }
}

TEST(RunProcess, ReadsLargeOutputCompletely) {
    const ProcessResult r = RunProcess("head", {"-c", "1048576", "/dev/zero"}, 60000);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.size(), 1048576u);
}

// Why a program did not start reads in Portuguese.
TEST(RunProcess, MissingProgramIsNotStarted) {
    const struct {
        std::string program;
        std::string error;
    } cases[] = {
        {"pdv-no-such-program", "Não foi possível iniciar pdv-no-such-program: programa não encontrado"},
        {"/nonexistent/dir/tool", "Não foi possível iniciar /nonexistent/dir/tool: programa não encontrado"},
        {"", "Nenhum programa indicado para iniciar"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunProcess(c.program, {"x"});
        EXPECT_FALSE(r.started) << c.program;
        EXPECT_EQ(r.exitCode, -1) << c.program;
        EXPECT_EQ(r.error, c.error) << c.program;
    }
}

TEST(RunProcess, TimeoutKillsTheChild) {
    // Both a silent program and one that closed its output first.
    for (const Args& args : {Args{"-c", "sleep 120"}, Args{"-c", "exec >&-; sleep 120"}}) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult r = RunProcess("sh", args, 300);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.timedOut) << args[1];
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_EQ(r.error, "sh não terminou em 300 ms e foi encerrado");
        EXPECT_LT(elapsed, std::chrono::seconds(60)) << "the 120 s sleep was not waited for";
    }
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "killed children are reaped";
    EXPECT_EQ(errno, ECHILD);
}

TEST(RunProcess, ExitEndsTheWaitThoughABackgroundJobHoldsTheOutput) {
    // The background sleep outlives the time-out: waiting for the output to
    // close would time out instead of returning the exit code.
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = RunProcess("sh", {"-c", "sleep 120 & echo $!; echo hi"}, 60000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const pid_t job = static_cast<pid_t>(std::atoi(r.output.c_str()));
    if (job > 1)
        ::kill(job, SIGKILL);
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, std::to_string(job) + "\nhi\n");
    EXPECT_LT(elapsed, std::chrono::seconds(50)) << "sanity bound only";
}

// True once the process is gone: no such process, or a zombie left for
// whoever inherited it to reap.
bool ProcessGone(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST(RunProcess, TimeoutKillsWhatTheChildStarted) {
    // Long enough for the shell to tell its background child's number on a
    // loaded machine.
    const ProcessResult r = RunProcess("sh", {"-c", "sleep 60 & echo $!; sleep 60"}, 5000);
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    const pid_t grandchild = static_cast<pid_t>(std::atoi(r.output.c_str()));
    ASSERT_GT(grandchild, 1) << "output: " << r.output;
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = ProcessGone(grandchild);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the background sleep " << grandchild << " outlived the time-out";
    if (!gone)
        ::kill(grandchild, SIGKILL);
}

TEST(StartDetached, StartsWithoutLeavingAChildBehind) {
    const testing::TempFolder folder("pdv-detached");
    const std::string tmpl = folder.Path();
    const std::string marker = folder.File("started");

    ASSERT_TRUE(StartDetached("sh", {"-c", "echo started > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"", "sh", marker}));
    for (int i = 0; i < 3000 && !FileExists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFileText(marker).value_or(""), "started\n");
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "the program is not our child";
    EXPECT_EQ(errno, ECHILD);

    // Why not, in Portuguese.
    std::string motivo;
    EXPECT_FALSE(StartDetached("pdv-no-such-program", {}, &motivo));
    EXPECT_EQ(motivo, "programa não encontrado");
    EXPECT_FALSE(StartDetached(tmpl, {}, &motivo)) << "a directory cannot be run";
    EXPECT_EQ(motivo, "permissão negada");
    const std::string texto = folder.File("texto.txt");
    ASSERT_TRUE(WriteFileAtomic(texto, "not a program\n", 0755));
    EXPECT_FALSE(StartDetached(texto, {}, &motivo)) << "a text is no program";
    EXPECT_EQ(motivo, "o arquivo não é um programa executável");
    EXPECT_FALSE(StartDetached("", {}, &motivo));
    EXPECT_EQ(motivo, "nenhum programa indicado");
}

// The process keeps its memory out of core files and away from other
// processes of its user, and still works: it reads its own /proc/self (the
// executable's path), and the programs it starts run with the core limit
// it set. Run in a child, which the rest of the tests must not inherit.
TEST(DesligaDespejoDeMemoria, NoCoreNoDumpableAndTheProcessStillWorks) {
    int pronto[2], fim[2];
    ASSERT_EQ(::pipe(pronto), 0);
    ASSERT_EQ(::pipe(fim), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ::close(pronto[0]);
        ::close(fim[1]);
        int falha = 0;
        if (!DesligaDespejoDeMemoria().empty())
            falha = 1;
        rlimit limite{};
        if (falha == 0 && (::getrlimit(RLIMIT_CORE, &limite) != 0 || limite.rlim_cur != 0 || limite.rlim_max != 0))
            falha = 2;
        if (falha == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
            falha = 3;
        if (falha == 0 && ExecutablePath().empty())
            falha = 4;
        if (falha == 0 && !ReadFileText("/proc/self/status").has_value())
            falha = 5;
        if (falha == 0 && RunProcess("sh", {"-c", "ulimit -c"}).output != "0\n")
            falha = 6;
        const rlimit mais{RLIM_INFINITY, RLIM_INFINITY};
        if (falha == 0 && ::setrlimit(RLIMIT_CORE, &mais) == 0)
            falha = 7;
        char c = static_cast<char>(falha);
        if (::write(pronto[1], &c, 1) != 1)
            ::_exit(100);
        std::ignore = ::read(fim[0], &c, 1);  // until the test has looked at it
        ::_exit(falha);
    }
    ::close(pronto[1]);
    ::close(fim[0]);
    char c = 0;
    ASSERT_EQ(::read(pronto[0], &c, 1), 1);
    EXPECT_EQ(c, 0) << "the check that failed in the child";
    // Another process of the same user no longer reads its environment
    // (root may: it can trace anything).
    if (::geteuid() != 0) {
        EXPECT_FALSE(ReadFileText("/proc/" + std::to_string(filho) + "/environ").has_value());
    }
    ::close(fim[1]);
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    EXPECT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    ::close(pronto[0]);
}

// The allocator setting says whether it took, and what it claims holds: a
// block the size of a large document's signing buffers comes from the heap
// (not mapped on its own, which its free would hand back), a peak of small
// blocks under 32 MiB stays in the process once freed, and
// DevolveMemoriaLiberada hands it back to the system. Under a sanitizer's
// allocator, which refuses the C library's settings, the routine says so.
// Run in a child: the setting is the whole process's.
TEST(MantemMemoriaLiberada, KeepsASigningsMemoryUntilHandedBackAndSaysWhenRefused) {
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        const bool aceito = MantemMemoriaLiberada();
#if defined(__SANITIZE_ADDRESS__)
        ::_exit(aceito ? 1 : 0);
#else
        if (!aceito)
            ::_exit(1);
        (void)DevolveMemoriaLiberada();  // what earlier tests left at the top goes
        const auto residente = [] {
            long total = 0, paginas = 0;
            if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld %ld", &total, &paginas) != 2)
                    paginas = 0;
                std::fclose(f);
            }
            return paginas * ::sysconf(_SC_PAGESIZE);
        };
        const std::size_t mapeados = mallinfo2().hblks;
        void* grande = std::malloc(2 << 20);
        std::memset(grande, 1, 2 << 20);
        if (mallinfo2().hblks != mapeados)
            ::_exit(2);
        std::vector<void*> pequenos(1024);
        for (void*& p : pequenos) {
            p = std::malloc(16 << 10);
            std::memset(p, 1, 16 << 10);
        }
        const std::size_t heap = mallinfo2().arena;
        std::free(grande);
        for (void* p : pequenos)
            std::free(p);
        if (mallinfo2().arena != heap)
            ::_exit(3);
        const long antes = residente();
        if (!DevolveMemoriaLiberada())
            ::_exit(4);
        if (antes - residente() < (8 << 20))
            ::_exit(5);
        ::_exit(0);
#endif
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "1 the answer, 2 the block mapped, 3 the peak handed back at once, "
                                         "4 DevolveMemoriaLiberada's answer, 5 the memory still held";
}

}  // namespace
}  // namespace pdv
