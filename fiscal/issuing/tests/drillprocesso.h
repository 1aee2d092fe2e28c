#pragma once

// The kill drills' forked children: waited for, or killed at a moment.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pdv::testes {

// A child's end: its exit code, or minus the signal that ended it.
inline int Aguardar(pid_t pid) {
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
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
