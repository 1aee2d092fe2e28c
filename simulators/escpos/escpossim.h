#pragma once

#include <atomic>
#include <deque>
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
// A host that went away is seen within seconds (keep-alive probes), also
// while the receive buffer is full and nothing more is read.
class EscPosSimulator {
public:
    EscPosSimulator() = default;
    ~EscPosSimulator() { Stop(); }
    EscPosSimulator(const EscPosSimulator&) = delete;
    EscPosSimulator& operator=(const EscPosSimulator&) = delete;

    // Listens on host:port (0 = a free port) and returns the port; throws
    // std::runtime_error when it cannot. A bounded receive buffer
    // (EscPosPrinter::SetReceiveBuffer, through WithPrinter) is set before.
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

    // A job is what the host sent over one connection, as a network
    // printer's interface takes it: its page (PNG) is told once, when the
    // job has ended and nothing of it still waits. A connection's end tells
    // its job's page (from the simulator's thread), with all it printed,
    // also what waited while the cover was open or the printer off line and
    // came out before the end; the page is empty when the job printed
    // nothing (status queries only) or when some of it still waits. Such a
    // job is told when it prints, back on line (from the thread that
    // switched the state), one page per job. A switch back on line that
    // printed only what belongs to the connection still open tells an empty
    // page (the roll changed; the job's page comes at its end).
    std::function<void(const std::string& jobPng)> onConnectionClosed;
    std::function<void(const std::string& jobPng)> onJobReleased;
    // Told once, from the thread that was printing, when the paper roll ran
    // out (EscPosPrinter::kRollRows), with the dot row where it ended.
    std::function<void(int row)> onRollEnded;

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

    // A job: where the paper stood when its first bytes printed (none yet
    // while all of it waits, or it printed nothing).
    struct Trabalho {
        std::optional<Marca> inicio;
    };
    // The page of a job that ended, empty when it printed nothing.
    std::string PaginaDoTrabalho(const Trabalho& t);  // mutex_ held

    void Run();
    void Serve(int fd);
    void AvisaFimDoRolo();  // mutex_ not held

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
    // The open connection's job; none while no connection is open.
    std::optional<Trabalho> aberto_;
    // Jobs whose connection ended while some of them waited in the receive
    // buffer, oldest first: they print, and get their pages, back on line.
    std::deque<Trabalho> retidos_;
    bool fimDoRoloAvisado_ = false;
};

// The highest number of the job pages (job-NNNN.png) in dir, 0 for none:
// a printer started again numbers its jobs on from there.
int LastJobNumber(const std::string& dir);

}  // namespace pdvsim
