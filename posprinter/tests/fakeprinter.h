#pragma once

// A scripted ESC/POS peer (on 127.0.0.1 or a serial pseudo-terminal) for
// the read-back tests: it records what arrives and answers the status and
// information queries it is given.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pdv::test {

// The answers to every query found in pending, in order; the bytes up to the
// last query found are consumed, the rest (print data or a query still
// arriving) stays.
inline std::string Respostas(std::string& pending, const std::map<std::string, std::string>& replies) {
    std::string out;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [query, reply] : replies) {
            const std::size_t at = pending.find(query);
            if (at != std::string::npos) {
                pending.erase(0, at + query.size());
                out += reply;
                found = true;
                break;
            }
        }
    }
    return out;
}

class FakePrinter {
public:
    enum class Tipo { tcp, serial };

    // On TCP a free port of 127.0.0.1; serial: a pseudo-terminal whose slave
    // side is the printer's port.
    explicit FakePrinter(Tipo tipo = Tipo::tcp) : tipo_(tipo) {
        if (tipo_ == Tipo::serial) {
            fd_ = posix_openpt(O_RDWR | O_NOCTTY);
            grantpt(fd_);
            unlockpt(fd_);
            slave_ = ptsname(fd_);
            termios t{};
            tcgetattr(fd_, &t);
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        } else {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            listen(fd_, 4);
            socklen_t len = sizeof a;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin_port);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~FakePrinter() {
        stop_ = true;
        thread_.join();
        if (linha_ >= 0)
            close(linha_);
        close(fd_);
    }
    std::string Porta() const { return tipo_ == Tipo::serial ? slave_ : "TCP:127.0.0.1:" + std::to_string(port_); }
    // The reply to a query (its full bytes, e.g. "\x10\x04\x01").
    void Responder(const std::string& query, const std::string& reply) {
        std::lock_guard<std::mutex> l(m_);
        replies_[query] = reply;
    }
    // The status and identification replies of a healthy network TM-T20
    // (drawer closed, on line); the paper sensor's reply is the caller's.
    void ResponderComoTMT20(const std::string& papel = std::string(1, '\0')) {
        Responder("\x10\x04\x01", "\x16");
        Responder("\x10\x04\x02", "\x12");
        Responder("\x10\x04\x04", papel);
        Responder("\x1D\x49\x42", std::string("_EPSON\0", 7));
        Responder("\x1D\x49\x41", std::string("_1.01\0", 6));
        Responder("\x1D\x49\x43", std::string("_TM-T20\0", 8));
        Responder("\x1D\x49\x44", std::string("_X123\0", 6));
        Responder("\x1D\x49\x32", "\x02");
    }
    std::string Recebido() {
        std::lock_guard<std::mutex> l(m_);
        return received_;
    }
    // The next connection is closed by the printer once it has taken n bytes
    // (a printer switched off mid-job); later ones are served again.
    void FecharApos(std::size_t n) {
        std::lock_guard<std::mutex> l(m_);
        fecharApos_ = n;
    }
    int Conexoes() const { return conexoes_; }
    // Serial: the printer sends XOFF, as one whose buffer is full, and the
    // line stops sending (the port's handshake is XON/XOFF); true once it
    // has (a minute at most). The line's side is held open meanwhile, so
    // that its state outlives the program's closes.
    bool PararComXoff() {
        if (tipo_ != Tipo::serial)
            return false;
        linha_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        tcgetattr(linha_, &t);
        cfmakeraw(&t);
        t.c_iflag |= IXON | IXOFF;
        tcsetattr(linha_, TCSANOW, &t);
        if (write(fd_, "\x13", 1) != 1)
            return false;
        for (int i = 0; i < 30000; ++i) {
            pollfd p{linha_, POLLOUT, 0};
            if (poll(&p, 1, 0) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The connection is broken off by the printer (a reset, as a printer
    // whose network interface restarts) once the query arrives.
    void ReiniciarAoReceber(const std::string& query) {
        std::lock_guard<std::mutex> l(m_);
        reiniciarAo_ = query;
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0 || (p.revents & POLLIN) == 0) {
                if (tipo_ == Tipo::serial && (p.revents & POLLHUP))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no one on the line yet
                continue;
            }
            if (tipo_ == Tipo::serial) {
                Servir(fd_);
                continue;
            }
            const int c = accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                ++conexoes_;
                Servir(c);
                close(c);
            }
        }
    }
    // Reads and answers until the other side goes away or the test ends.
    void Servir(int fd) {
        std::string pending;
        std::size_t nestaConexao = 0;
        while (!stop_) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            std::lock_guard<std::mutex> l(m_);
            received_.append(buf, static_cast<std::size_t>(n));
            pending.append(buf, static_cast<std::size_t>(n));
            nestaConexao += static_cast<std::size_t>(n);
            if (fecharApos_ > 0 && nestaConexao >= fecharApos_) {
                fecharApos_ = 0;
                return;
            }
            if (!reiniciarAo_.empty() && pending.find(reiniciarAo_) != std::string::npos) {
                const linger agora{1, 0};  // the close that follows sends a reset
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
                return;
            }
            const std::string r = Respostas(pending, replies_);
            if (!r.empty() && write(fd, r.data(), r.size()) < 0)
                return;
        }
    }
    Tipo tipo_;
    int fd_ = -1;
    int port_ = 0;
    std::string slave_;
    int linha_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::map<std::string, std::string> replies_;
    std::string received_;
    std::size_t fecharApos_ = 0;
    std::string reiniciarAo_;
    std::atomic<int> conexoes_{0};
    std::thread thread_;
};

}  // namespace pdv::test
