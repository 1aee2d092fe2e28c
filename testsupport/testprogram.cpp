/*
 * Starts a program with its standard output on a pipe, gathers that output until an awaited text
 * appears, and ends it with SIGTERM. Start leaves the process id and the pipe's read end in the
 * object, and Stop releases both.
 */
#include "testsupport/testprogram.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pdv::testing {

TestProgram::~TestProgram() { Stop(); }

// A failed exec makes the child exit with 127; the pipe then reaches its end and the result is
// false without waiting out the time limit.
bool TestProgram::Start(const std::string& program, const std::vector<std::string>& args, const std::string& awaited,
                        int timeoutMs) {
    int out[2];
    if (::pipe(out) != 0)
        return false;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    if (pid_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The whole output is searched each time, since a text such as "ready" may arrive as "rea" and
    // "dy" in two reads.
    while (output_.find(awaited) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[512];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0)
            break;
        output_.append(buf, static_cast<std::size_t>(n));
    }
    return output_.find(awaited) != std::string::npos;
}

// Resetting both members makes a repeated call harmless; it returns -1.
int TestProgram::Stop() {
    int code = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
    }
    return code;
}

// sh takes program as $0 and the rest as "$@", so spaces or quotes in an argument are not
// interpreted.
ProcessResult RunProgramToItsEnd(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    std::vector<std::string> sh = {"-c", "exec \"$0\" \"$@\" 2>&1", program};
    sh.insert(sh.end(), args.begin(), args.end());
    return RunProcess("/bin/sh", sh, timeoutMs);
}

}  // namespace pdv::testing
