#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

extern char** environ;

namespace pdv {

namespace {

using Clock = std::chrono::steady_clock;

// Owns the argument strings in the char* form that exec wants.
class ArgVector {
public:
    ArgVector(const std::string& program, const std::vector<std::string>& args) {
        storage_.reserve(args.size() + 1);
        storage_.push_back(program);
        storage_.insert(storage_.end(), args.begin(), args.end());
        for (auto& s : storage_)
            pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* Get() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

// Why a program did not start, from the errno of its start.
std::string MotivoNaoIniciou(int e) { return e == ENOENT ? "programa não encontrado" : MotivoFalhaSistema(e); }

std::string NaoIniciou(const std::string& program, int e) {
    return "Não foi possível iniciar " + program + ": " + MotivoNaoIniciou(e);
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

pid_t WaitChild(pid_t pid, int* status, int options) {
    for (;;) {
        const pid_t r = ::waitpid(pid, status, options);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

// The full path of an executable, looked up on PATH like execvp does; a
// name with "/" is taken as it is. Empty when nothing is found.
std::string ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* envPath = std::getenv("PATH");
    const std::string path = (envPath && *envPath) ? envPath : "/bin:/usr/bin";
    for (const std::string& dir : Split(path, ':')) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    ProcessResult result;
    if (program.empty()) {
        result.error = "Nenhum programa indicado para iniciar";
        return result;
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = NaoIniciou(program, errno);
        return result;
    }
    int readFd = fds[0];
    int writeFd = fds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with no blocked signals and the default SIGPIPE,
    // whatever this process has set for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A process group of its own, so that a time-out can kill all it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    ArgVector argv(program, args);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.Get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    CloseFd(writeFd);
    if (rc != 0) {
        CloseFd(readFd);
        result.error = NaoIniciou(program, rc);
        return result;
    }
    result.started = true;
    // Readable once the child has exited, so that the wait ends then, not at
    // the next turn of the loop below; -1 where the kernel has none.
    int pidFd = -1;
#ifdef SYS_pidfd_open
    pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif

    const bool limited = timeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);

    // The pipe is read without blocking: once the child has exited, only
    // what is already in it is taken, since a grandchild may hold the write
    // end open for much longer.
    ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
    char buf[65536];
    auto readSome = [&]() -> bool {  // false at end of file or on an error
        for (;;) {
            const ssize_t n = ::read(readFd, buf, sizeof buf);
            if (n > 0) {
                result.output.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && errno == EAGAIN;
        }
    };
    auto drain = [&]() {
        int pending = 0;
        if (::ioctl(readFd, FIONREAD, &pending) != 0)
            return;
        while (pending > 0) {
            const std::size_t before = result.output.size();
            if (!readSome() || result.output.size() == before)
                return;
            pending -= static_cast<int>(result.output.size() - before);
        }
    };

    // Wait for the child to exit, reading its output meanwhile. It is the
    // child's exit that ends the wait, not the end of its output.
    constexpr int kSliceMs = 50;
    int status = 0;
    bool exited = false;
    bool timedOut = false;
    for (;;) {
        const pid_t done = WaitChild(pid, &status, WNOHANG);
        if (done == pid || done < 0) {
            exited = done == pid;
            if (readFd >= 0)
                drain();
            break;
        }
        const int left = limited ? RemainingMs(deadline) : -1;
        if (left == 0) {
            timedOut = true;
            break;
        }
        if (readFd < 0) {
            // Output closed while the child still runs.
            if (!limited) {
                exited = WaitChild(pid, &status, 0) == pid;
                break;
            }
            pollfd fim{pidFd, POLLIN, 0};
            if (pidFd >= 0)
                ::poll(&fim, 1, left);
            else
                ::poll(nullptr, 0, std::min(left, 5));
            continue;
        }
        pollfd p[2] = {{readFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        const int pr = ::poll(p, pidFd >= 0 ? 2 : 1, left < 0 ? kSliceMs : std::min(left, kSliceMs));
        if (pr > 0 && p[0].revents != 0 && !readSome())
            CloseFd(readFd);
        else if (pr < 0 && errno != EINTR)
            CloseFd(readFd);
    }
    CloseFd(readFd);
    CloseFd(pidFd);

    if (timedOut) {
        // The child leads a process group of its own: everything it started
        // goes with it.
        ::kill(-pid, SIGKILL);
        WaitChild(pid, &status, 0);
        result.timedOut = true;
        result.error = Format("%s não terminou em %d ms e foi encerrado", program.c_str(), timeoutMs);
        return result;
    }
    if (exited && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args, std::string* motivo) {
    const auto falha = [motivo](const std::string& texto) {
        if (motivo)
            *motivo = texto;
        return false;
    };
    if (program.empty())
        return falha("nenhum programa indicado");
    // Everything that allocates is done before forking: only
    // async-signal-safe calls are allowed in the children of a threaded
    // program.
    const std::string path = ResolveProgram(program);
    if (path.empty())
        return falha(MotivoNaoIniciou(ENOENT));
    ArgVector argv(program, args);
    char* const* argvp = argv.Get();

    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return falha(MotivoNaoIniciou(errno));

    const pid_t middle = ::fork();
    if (middle < 0) {
        const int e = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return falha(MotivoNaoIniciou(e));
    }
    if (middle == 0) {
        // The middle child forks the real program and exits at once, so the
        // program is re-parented to init and never becomes our zombie.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int e = errno;
                (void)!::write(errPipe[1], &e, sizeof e);
            }
            ::_exit(0);
        }
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        const int nul = ::open("/dev/null", O_RDWR);
        if (nul >= 0) {
            ::dup2(nul, STDIN_FILENO);
            ::dup2(nul, STDOUT_FILENO);
            ::dup2(nul, STDERR_FILENO);
            if (nul > STDERR_FILENO)
                ::close(nul);
        }
        ::execve(path.c_str(), argvp, environ);
        const int e = errno;
        (void)!::write(errPipe[1], &e, sizeof e);
        ::_exit(127);
    }

    ::close(errPipe[1]);
    int status = 0;
    WaitChild(middle, &status, 0);
    // The pipe closes on a successful exec (close-on-exec) without data; a
    // failure writes its errno first.
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(errPipe[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(errPipe[0]);
    if (n == 0)
        return true;
    return falha(MotivoNaoIniciou(n == static_cast<ssize_t>(sizeof childErrno) ? childErrno : 0));
}

std::string DesligaDespejoDeMemoria() {
    std::string erro;
    const rlimit semCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &semCore) != 0)
        erro = "setrlimit(RLIMIT_CORE): " + MotivoFalhaSistema(errno);
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        erro += (erro.empty() ? "" : "; ") + std::string("prctl(PR_SET_DUMPABLE): ") + MotivoFalhaSistema(errno);
    return erro;
}

// What the setting buys and what it costs (bench_memoria weighs both).
// The C library's allocator, left to itself, maps each block of 128 KiB or
// more on its own and hands the heap's free top back to the system past
// 128 KiB; it raises both limits (up to 32 MiB and 64 MiB) as mapped
// blocks are freed. Signing a document of 990 items takes blocks of up to
// 1 MiB and about 11 MiB in all over what the process held before, freed
// at its end: with the library's limits, until a larger block raised them,
// that memory went back to the system after each document and was faulted
// in again at the next (580 to 720 page faults a signing, and as much
// processor time as libxmlsec1 takes instead of 0.6 of it). Printing its
// DANFC-e needs 31 KiB at most.
//
// So blocks under 4 MiB (four times the signing's largest) come from the
// heap and up to 32 MiB of free top (three times its peak) stays, both
// fixed. The price is memory kept after a larger peak: after the login's
// catalogue load of 100 000 products, the process held 172 MB over its
// memory before it with the earlier 32 MiB and 128 MiB, 151 MB with the
// library's own limits, and 134 MB with these, most of it free blocks
// under blocks still in use, which no threshold hands back.
// DevolveMemoriaLiberada does, once the load is over: 93 MB then, with or
// without the setting (the whole program: 140 MB held after that login,
// against 219 MB before and 156 MB with the library's own limits).
bool MantemMemoriaLiberada() {
    constexpr int kLimiteMapeamento = 4 * 1024 * 1024;
    constexpr int kLimiteDevolucao = 32 * 1024 * 1024;
    const bool mapeamento = ::mallopt(M_MMAP_THRESHOLD, kLimiteMapeamento) == 1;
    const bool devolucao = ::mallopt(M_TRIM_THRESHOLD, kLimiteDevolucao) == 1;
    return mapeamento && devolucao;
}

bool DevolveMemoriaLiberada() { return ::malloc_trim(0) == 1; }

}  // namespace pdv
