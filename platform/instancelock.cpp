/*
 * Holds a non-blocking flock on a lock file through the descriptor in fd_. Acquire drops a lock
 * already held, then checks the folder, opens and checks the file, and locks it; an early return
 * leaves fd_ at -1. Release and the destructor close the descriptor, but the file stays on disk.
 */
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"

namespace pdv {

namespace {

std::string Reason(const std::string& what) { return what + ": " + MotivoFalhaSistema(errno); }

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Status InstanceLock::Acquire(const std::string& folder, const std::string& name) {
    Release();
    std::string dir = folder;
    // "/a/b//" becomes "/a/b": with a trailing slash, lstat would follow a link instead of
    // reporting it. A lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!ForcePrivateDirectory(dir))
        return Status::Failure(Reason("Não foi possível criar a pasta " + dir));
    // The folder itself, not what a link there points at, must be the
    // user's and closed to everyone else.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return Status::Failure(Reason("Não foi possível ler a pasta " + dir));
    // Mode 0750 gives 0750 & 077 = 050, so it is refused; 0700 gives 0.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return Status::Failure("A pasta " + dir + " não é privada do usuário");

    const std::string path = dir + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return Status::Failure(Reason("Não foi possível abrir a trava " + path));
    // fstat examines the opened file itself, even if the path changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Status::Failure("A trava " + path + " não é um arquivo do usuário");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may overwrite errno, which Reason reads below.
        const int erro = errno;
        ::close(fd);
        if (erro == EWOULDBLOCK)
            return Status::Refused("Outra instância do programa já está em execução");
        errno = erro;
        return Status::Failure(Reason("Não foi possível travar " + path));
    }
    fd_ = fd;
    return Status::Ok();
}

}  // namespace pdv
