#include "testsupport/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace pdv::testing {

LoopbackListener::LoopbackListener(int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    // port_ is set only when all three calls succeed, so a port other than 0 means that the socket
    // is already listening.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0 && ::listen(fd_, backlog) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
        port_ = ntohs(endereco.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

RefusedLoopbackPort::RefusedLoopbackPort(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    // A stopped server's closed connections may still linger on its port.
    const int sim = 1;
    if (port != 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t tamanho = sizeof endereco;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
        port_ = ntohs(endereco.sin_port);
}

RefusedLoopbackPort::~RefusedLoopbackPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

// A rate of 0 is raised to 1. The thread starts last, once listen_ and port_ are set; after an
// earlier failure there is none to join.
SlowLoopbackLink::SlowLoopbackLink(int destination, std::size_t bytesPerSecond)
    : destination_(destination), rate_(std::max<std::size_t>(bytesPerSecond, 1)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0)
        return;
    // Taken by the connections it accepts: the sender sees the link's pace.
    const int buffer = 4096;
    ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
        return;
    port_ = ntohs(endereco.sin_port);
    thread_ = std::thread([this] { Run(); });
}

// The flag comes before the join, or Run would never end. The listening socket is closed after it,
// because Run polls that descriptor until then.
SlowLoopbackLink::~SlowLoopbackLink() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listen_ >= 0)
        ::close(listen_);
}

void SlowLoopbackLink::Run() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ when nobody connects.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            Relay(client);
    }
}

void SlowLoopbackLink::Relay(int client) {
    const int dest = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(destination_));
    if (dest < 0 || ::connect(dest, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        if (dest >= 0)
            ::close(dest);
        ::close(client);
        return;
    }
    // send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a
    // closed peer into a failed call instead of a SIGPIPE that would end the test program.
    const auto envia = [](int fd, const char* bytes, std::size_t n) {
        for (std::size_t feito = 0; feito < n;) {
            const ssize_t w = ::send(fd, bytes + feito, n - feito, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            feito += static_cast<std::size_t>(w);
        }
        return true;
    };
    // The pace toward the destination: a credit of bytes that grows with
    // time, at most 50 ms worth (an idle link does not save up for a burst).
    using Relogio = std::chrono::steady_clock;
    // At 1000 bytes per second the ceiling is 50 bytes. At 10 it would be 0.5, and credit could
    // never reach the whole byte needed to read, hence the minimum of 1.
    const double teto = std::max(1.0, static_cast<double>(rate_) / 20);
    double credito = 0;
    auto antes = Relogio::now();
    bool clienteAberto = true;
    // Where the link stops taking the sender's bytes (none when 0).
    const std::size_t limite = stopAfter_;
    passed_ = 0;
    char buf[4096];
    while (!stop_) {
        const auto agora = Relogio::now();
        credito = std::min(teto, credito + std::chrono::duration<double>(agora - antes).count() * rate_);
        // With a limit of 100 and 90 passed, credit is held to 10. Reads never exceed credit, so
        // the subtraction cannot go below zero; at the limit credit stays 0 and the sender is no
        // longer read.
        if (limite > 0)
            credito = std::min(credito, static_cast<double>(limite - passed_));
        antes = agora;
        // The destination is watched on every turn, so answers come back even without credit. The
        // client is watched for input only with a byte of credit and before its end was seen.
        pollfd p[2] = {{dest, POLLIN, 0}, {client, static_cast<short>(clienteAberto && credito >= 1 ? POLLIN : 0), 0}};
        // Deliberately slow: between credits the link waits (a short poll).
        if (::poll(p, 2, 5) < 0)
            break;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(dest, buf, sizeof buf);
            if (n <= 0 || !envia(client, buf, static_cast<std::size_t>(n)))
                break;
        }
        // poll reports a hang-up even when no events were asked for; testing events keeps the
        // client from being read without credit or after its end.
        if (p[1].events != 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A credit of 7.9 allows 7 bytes, and the fraction stays for later. At least 1 is
            // certain here, so a read of 0 can only mean the end of the stream.
            const std::size_t pode = std::min(sizeof buf, static_cast<std::size_t>(credito));
            const ssize_t n = ::read(client, buf, pode);
            if (n <= 0) {
                // Only the sending half toward the destination is closed: it sees the end after
                // all the bytes, and its answers still flow until it closes too.
                clienteAberto = false;
                ::shutdown(dest, SHUT_WR);
            } else if (!envia(dest, buf, static_cast<std::size_t>(n))) {
                break;
            } else {
                credito -= static_cast<double>(n);
                passed_ += static_cast<std::size_t>(n);
            }
        }
    }
    ::close(dest);
    ::close(client);
}

// Binding comes before the thread starts, so port_ is known to the caller without any exchange
// with that thread.
bool LoopbackServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server_->is_running() && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return server_->is_running();
}

// The joinable test makes a second call, or one without a started thread, do nothing; the
// destructor can thus follow an explicit Stop().
void LoopbackServer::Stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace pdv::testing
