#pragma once
// A durable write that the kernel stops half-way: in a forked child whose
// file size limit is below what it writes, WriteFileAtomic is killed by
// SIGXFSZ inside the temporary file's write, leaving that file behind as a
// power cut or a killed program would.

#include "platform/fileutils.h"

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pdv::testing {

// True when the child writing path died so (its temporary file left beside
// path, its folder listed as every write's is).
inline bool GravacaoInterrompida(const std::string& path) {
    constexpr rlim_t kLimite = 4096;
    const pid_t filho = ::fork();
    if (filho == 0) {
        rlimit semCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &semCore);
        rlimit limite{kLimite, kLimite};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        ::signal(SIGXFSZ, SIG_DFL);
        (void)WriteFileAtomic(path, std::string(3 * kLimite, 'x'));
        ::_exit(0);
    }
    int fim = 0;
    return filho > 0 && ::waitpid(filho, &fim, 0) == filho && WIFSIGNALED(fim) && WTERMSIG(fim) == SIGXFSZ;
}

}  // namespace pdv::testing
