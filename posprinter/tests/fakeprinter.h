#pragma once

// A scripted ESC/POS peer on 127.0.0.1 for the read-back tests: it records
// what arrives and answers the status and information queries it is given.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pdv::test {

class FakePrinter {
public:
    FakePrinter() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakePrinter() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(port_); }
    // The reply to a query (its full bytes, e.g. "\x10\x04\x01").
    void Responder(const std::string& query, const std::string& reply) {
        std::lock_guard<std::mutex> l(m_);
        replies_[query] = reply;
    }
    std::string Recebido() {
        std::lock_guard<std::mutex> l(m_);
        return received_;
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string pending;
            while (!stop_) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0)
                    continue;
                char buf[4096];
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> l(m_);
                received_.append(buf, static_cast<std::size_t>(n));
                pending.append(buf, static_cast<std::size_t>(n));
                // Answer every query found; other bytes are print data.
                for (bool found = true; found;) {
                    found = false;
                    for (const auto& [query, reply] : replies_) {
                        const std::size_t at = pending.find(query);
                        if (at != std::string::npos) {
                            pending.erase(0, at + query.size());
                            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                            found = true;
                            break;
                        }
                    }
                }
            }
            close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::map<std::string, std::string> replies_;
    std::string received_;
    std::thread thread_;
};

}  // namespace pdv::test
