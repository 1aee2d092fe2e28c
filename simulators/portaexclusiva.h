#pragma once
// A simulator's port is its own, as a real server's is: a second program
// (another simulator, or the same one started twice) that asks for a port
// already listening is refused, instead of both taking turns at its
// connections. The HTTP library the simulators run on marks its sockets
// SO_REUSEPORT by default, under which the system lets every such program
// bind the same port.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pdv::sim {

// Options of a simulator's listening socket: its address may be taken
// again at once after a stop, while the old connections close
// (SO_REUSEADDR), but never shared with a server listening on it.
inline void OpcoesPortaExclusiva(int socket) {
    int sim = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
}

// What a simulator says when it cannot listen on host:port; erro is the
// errno of the failed bind or listen (0 when unknown).
inline std::string PortaRecusada(const std::string& host, int port, int erro) {
    const std::string endereco = host + ":" + std::to_string(port);
    if (erro == EADDRINUSE)
        return "a porta " + endereco + " ja esta em uso por outro programa; escolha outra com --port";
    return "nao foi possivel escutar em " + endereco + (erro != 0 ? std::string(": ") + std::strerror(erro) : "");
}

}  // namespace pdv::sim
