#include "simulators/escpos/escpossim.h"

#include "simulators/portaexclusiva.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace pdvsim {

EscPosSimulator::Marca EscPosSimulator::MarcaDoPapel() {
    return {printer_.PaperHeight(), printer_.Cuts(), printer_.Lines().size()};
}

int EscPosSimulator::Start(int port, const std::string& host) {
    Stop();
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    pdv::sim::OpcoesPortaExclusiva(listen_);
    // A bounded receive buffer: the connections' own window is small too,
    // so what the printer does not take stays with the sender, as on a
    // printer's network interface (set before listening, for the window's
    // scale).
    std::size_t buffer = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer = printer_.ReceiveBuffer();
    }
    if (buffer > 0) {
        const int tamanho = static_cast<int>(std::min<std::size_t>(buffer, 65536));
        ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &tamanho, sizeof tamanho);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0) {
        const int erro = errno;
        ::close(listen_);
        listen_ = -1;
        throw std::runtime_error(pdv::sim::PortaRecusada(host, port, erro));
    }
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return port_;
}

void EscPosSimulator::Stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    if (listen_ >= 0)
        ::close(listen_);
    listen_ = -1;
}

std::string EscPosSimulator::PaginaDoTrabalho(const Trabalho& t) {
    if (!t.inicio || MarcaDoPapel() == *t.inicio)
        return {};
    return printer_.PagePngFrom(t.inicio->altura);
}

void EscPosSimulator::Run() {
    while (running_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Keep-alive probes every second: a host that went away (its reset
        // lost while the receive window was shut, the buffer full) is seen
        // within seconds, and the next connection is served.
        const int um = 1, dois = 2;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &um, sizeof um);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &um, sizeof um);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &um, sizeof um);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &dois, sizeof dois);
        ++connections_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            aberto_ = Trabalho{};
        }
        Serve(fd);
        ::close(fd);
        std::string pagina;
        {
            // A job some of which still waits in the receive buffer gets its
            // page when that prints; a job that put nothing on the paper
            // (status queries only) has none.
            std::lock_guard<std::mutex> lock(mutex_);
            if (printer_.HeldBytesOfOpenJob() > 0) {
                printer_.EndJob();
                retidos_.push_back(*aberto_);
            } else {
                pagina = PaginaDoTrabalho(*aberto_);
            }
            lastJobPng_ = pagina;
            aberto_.reset();
        }
        ++connectionsEnded_;
        if (onConnectionClosed)
            onConnectionClosed(pagina);
    }
}

void EscPosSimulator::Serve(int fd) {
    char buf[65536];
    while (running_) {
        // What the receive buffer takes now: nothing while it is full (the
        // connection stays open; its end or the state's change is looked
        // for meanwhile).
        std::size_t espaco = sizeof buf;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            espaco = std::min(espaco, printer_.Room());
        }
        pollfd p{fd, static_cast<short>(espaco > 0 ? POLLIN : 0), 0};
        int r = ::poll(&p, 1, 50);
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0)
            continue;
        if (espaco == 0) {
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
            continue;
        }
        ssize_t n = ::read(fd, buf, espaco);
        if (n <= 0)
            return;
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buf, static_cast<std::size_t>(n));
            // On line, the job prints from here on (unless it did already).
            if (printer_.Printing() && !aberto_->inicio)
                aberto_->inicio = MarcaDoPapel();
            reply = printer_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
        }
        AvisaFimDoRolo();
        std::size_t done = 0;
        while (done < reply.size()) {
            ssize_t w = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
            if (w <= 0)
                return;
            done += static_cast<std::size_t>(w);
        }
    }
}

void EscPosSimulator::AvisaFimDoRolo() {
    int linha = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fimDoRoloAvisado_ || printer_.RollEndRow() == 0)
            return;
        fimDoRoloAvisado_ = true;
        linha = printer_.RollEndRow();
    }
    if (onRollEnded)
        onRollEnded(linha);
}

void EscPosSimulator::SetState(const EscPosState& s) {
    std::vector<std::string> paginas;
    bool mudou = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Marca inicio = MarcaDoPapel();
        Marca antes = inicio;
        // Back on line, what waited prints job after job: each job that had
        // ended gets its page; the open connection's job goes on, its page
        // told at its end.
        printer_.SetState(s, [&](bool encerrado) {
            if (encerrado) {
                Trabalho t = retidos_.front();
                retidos_.pop_front();
                if (!t.inicio)
                    t.inicio = antes;
                paginas.push_back(PaginaDoTrabalho(t));
            } else if (aberto_ && !aberto_->inicio) {
                aberto_->inicio = antes;
            }
            antes = MarcaDoPapel();
        });
        mudou = MarcaDoPapel() != inicio;
        std::erase(paginas, std::string());
        if (!paginas.empty())
            lastJobPng_ = paginas.back();
    }
    AvisaFimDoRolo();
    if (!onJobReleased)
        return;
    for (const std::string& pagina : paginas)
        onJobReleased(pagina);
    if (paginas.empty() && mudou)
        onJobReleased({});
}

int LastJobNumber(const std::string& dir) {
    int ultimo = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        // job-NNNN.png: four digits or more (up to nine, an int's worth).
        const std::string nome = e.path().filename().string();
        if (nome.size() < 12 || nome.size() > 17 || nome.rfind("job-", 0) != 0 ||
            nome.compare(nome.size() - 4, 4, ".png") != 0)
            continue;
        const std::string digitos = nome.substr(4, nome.size() - 8);
        if (std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ultimo = std::max(ultimo, std::stoi(digitos));
    }
    return ultimo;
}

std::size_t EscPosSimulator::HeldBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return printer_.HeldBytes();
}

EscPosState EscPosSimulator::State() {
    std::lock_guard<std::mutex> lock(mutex_);
    return printer_.state;
}

std::string EscPosSimulator::Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void EscPosSimulator::WithPrinter(const std::function<void(EscPosPrinter&)>& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(printer_);
}

std::string EscPosSimulator::LastJobPng() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastJobPng_;
}

void EscPosSimulator::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    printer_.Clear();
    // A new roll: what waited is gone with the old one.
    retidos_.clear();
    fimDoRoloAvisado_ = false;
    if (aberto_)
        aberto_->inicio.reset();
}

}  // namespace pdvsim
