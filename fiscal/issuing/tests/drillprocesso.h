#pragma once

// The kill drills' forked children: waited for, or killed at a moment.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pdv::testes {

// What Aguardar answers for a child it had to kill at its time limit.
inline constexpr int kFilhoPreso = -1000;

// A child's end: its exit code, or minus the signal that ended it. A child
// still running after limite is hung (a child forked from a process whose
// other threads, such as an in-process server's, held a lock at the fork
// keeps it held for good): it is killed and told apart (kFilhoPreso), so a
// drill that runs the step again does, and one that does not fails saying
// so instead of waiting forever.
inline int Aguardar(pid_t pid, std::chrono::seconds limite = std::chrono::seconds(300)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    int estado = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &estado, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return kFilhoPreso;
        if (r == 0 && std::chrono::steady_clock::now() >= fim) {
            std::fprintf(stderr, "processo filho %d preso após %llds: encerrado\n", static_cast<int>(pid),
                         static_cast<long long>(limite.count()));
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
            }
            return kFilhoPreso;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFSIGNALED(estado) ? -WTERMSIG(estado) : WEXITSTATUS(estado);
}

// Kills the child started at inicio once atraso has passed, unless it ended
// first: true when it was killed; a child that ended first leaves in
// duracaoUs about how long it ran.
inline bool MataAposAtraso(pid_t pid, std::chrono::steady_clock::time_point inicio, std::chrono::microseconds atraso,
                           long& duracaoUs) {
    const auto fim = inicio + atraso;
    int estado = 0;
    while (std::chrono::steady_clock::now() < fim) {
        if (::waitpid(pid, &estado, WNOHANG) == pid) {
            duracaoUs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio)
                    .count());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGKILL);
    return Aguardar(pid) == -SIGKILL;
}

}  // namespace pdv::testes
