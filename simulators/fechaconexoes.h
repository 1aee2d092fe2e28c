#pragma once
// What a web server does when it stops: the connections its clients keep
// open are closed at once. The HTTP library the simulators run on would
// instead let each wait out its keep-alive time before its thread ends.
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace pdv::sim {

// Shuts down every connection accepted on the port: a socket of the process
// bound to it that is not listening. Its thread sees the stream end and
// leaves. Called once the server stopped accepting.
inline void CloseAcceptedConnections(int port) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &size) != 0)
            continue;
        int bound = -1;
        if (local.ss_family == AF_INET)
            bound = ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
        else if (local.ss_family == AF_INET6)
            bound = ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
        int listening = 1;
        socklen_t flag = sizeof listening;
        if (bound == port && getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag) == 0 &&
            !listening)
            shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    closedir(dir);
}

}  // namespace pdv::sim
