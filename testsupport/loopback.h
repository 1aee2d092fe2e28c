#pragma once
// Local servers for tests: they listen on 127.0.0.1 only, on a port chosen
// free at run time.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace pdv::testing {

// A socket listening on 127.0.0.1 at a free port: the system takes up to
// backlog connections, which stay unanswered until the test accepts them
// (Fd()). Closed by the destructor.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 4);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int Fd() const { return fd_; }
    int Port() const { return port_; }  // 0 when it could not listen

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 where a connection is refused: a socket bound to it
// but never listening, so no one else can take the port while it lives.
// Given a port (a server's just stopped, to be started there again), it
// holds that one; Port() is 0 when it could not be had.
class RefusedLoopbackPort {
public:
    RefusedLoopbackPort() : RefusedLoopbackPort(0) {}
    explicit RefusedLoopbackPort(int port);
    ~RefusedLoopbackPort();
    RefusedLoopbackPort(const RefusedLoopbackPort&) = delete;
    RefusedLoopbackPort& operator=(const RefusedLoopbackPort&) = delete;
    int Port() const { return port_; }  // 0 when it could not bind

private:
    int fd_ = -1;
    int port_ = 0;
};

// A deliberately slow link, for tests of what a slow network or serial line
// does to a printer's answers: a relay listening on 127.0.0.1 at a free
// port that passes each connection on to 127.0.0.1:destination, toward it
// at no more than bytesPerSecond, back at once. It takes bytes in no faster
// than it passes them on (its receive buffer is small), so the sender's
// queue holds what has not passed yet, as a printer that takes a job in as
// it prints it makes it. A connection's end is passed on after all it sent.
// Connections are served one after the other.
class SlowLoopbackLink {
public:
    SlowLoopbackLink(int destination, std::size_t bytesPerSecond);
    ~SlowLoopbackLink();
    SlowLoopbackLink(const SlowLoopbackLink&) = delete;
    SlowLoopbackLink& operator=(const SlowLoopbackLink&) = delete;
    int Port() const { return port_; }  // 0 when it could not listen

    // From the next connection on, the link stops taking bytes from the
    // sender once it has passed this many on, and keeps both connections
    // open (answers still come back): the sender's queue holds the rest, as
    // toward a printer whose paper ran out with its buffer full, or a cable
    // pulled mid-job. 0 (the default) passes everything.
    void StopReadingAfter(std::size_t bytes) { stopAfter_ = bytes; }
    // Bytes passed on toward the destination on the connection served now
    // (or the last one).
    std::size_t Passed() const { return passed_; }

private:
    void Run();
    void Relay(int client);

    int listen_ = -1;
    int port_ = 0;
    int destination_;
    std::size_t rate_;
    std::atomic<std::size_t> stopAfter_{0};
    std::atomic<std::size_t> passed_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A cpp-httplib server (plain or TLS) run in its own thread. Routes are set
// through -> before Start(); Stop() (also run by the destructor) ends it.
class LoopbackServer {
public:
    LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>()) {}
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& operator*() { return *server_; }
    httplib::Server* operator->() { return server_.get(); }

    // Binds a free port and waits until the server runs; false when it could
    // not bind or did not start within 30 seconds.
    bool Start();
    void Stop();
    int Port() const { return port_; }
    // "<scheme>://127.0.0.1:<port><path>".
    std::string Url(const std::string& scheme, const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace pdv::testing
