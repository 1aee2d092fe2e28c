#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simulators/escpos/escposrender.h"

namespace pdvsim {

// The virtual receipt printer on a TCP port, like a printer's network
// interface on 9100: one connection at a time; every byte received is kept
// and interpreted, and the printer's answers go back on the same connection.
class EscPosSimulator {
public:
    EscPosSimulator() = default;
    ~EscPosSimulator() { Stop(); }
    EscPosSimulator(const EscPosSimulator&) = delete;
    EscPosSimulator& operator=(const EscPosSimulator&) = delete;

    // Listens on host:port (0 = a free port) and returns the port; throws
    // std::runtime_error when it cannot.
    int Start(int port = 0, const std::string& host = "127.0.0.1");
    void Stop();
    int Port() const { return port_; }

    void SetState(const EscPosState& s);
    EscPosState State();

    // Everything received since the start (or the last Clear).
    std::string Received();
    int Connections() const { return connections_; }
    // Connections served to their end (every byte of them interpreted).
    int ConnectionsEnded() const { return connectionsEnded_; }
    // Runs f on the printer under the simulator's lock (page, lines, cuts).
    void WithPrinter(const std::function<void(EscPosPrinter&)>& f);
    void Clear();

    // Each job is told once, with its page (PNG): what a connection printed,
    // told when it ends (from the simulator's thread; the page empty when it
    // printed nothing: its job held, or status queries only), and a job
    // held while the printer was off line, told when it prints (from the
    // thread that switched the state). A job released while its connection
    // is still open is told then, with what that connection printed before
    // it; the connection's end tells only what it printed afterwards.
    std::function<void(const std::string& jobPng)> onConnectionClosed;
    std::function<void(const std::string& jobPng)> onJobReleased;

    // The page of the last job told (see above).
    std::string LastJobPng();
    // Bytes waiting in the receive buffer while the printer is off line.
    std::size_t HeldBytes();

private:
    // Where the paper stood: a job printed something when any of these moved.
    struct Marca {
        int altura = 0;
        int cortes = 0;
        std::size_t linhas = 0;
        bool operator==(const Marca&) const = default;
    };
    Marca MarcaDoPapel();  // mutex_ held

    void Run();
    void Serve(int fd);

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> connectionsEnded_{0};
    std::thread thread_;
    std::mutex mutex_;
    EscPosPrinter printer_;
    std::string received_;
    std::string lastJobPng_;
    // Where the open connection's job begins on the paper: where the paper
    // stood when it opened, or after a held job released while it was open.
    // Empty while no connection is open.
    std::optional<Marca> inicioDoTrabalho_;
};

// The highest number of the job pages (job-NNNN.png) in dir, 0 for none:
// a printer started again numbers its jobs on from there.
int LastJobNumber(const std::string& dir);

}  // namespace pdvsim
