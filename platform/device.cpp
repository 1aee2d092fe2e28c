#include "platform/device.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

using Clock = std::chrono::steady_clock;

// A write that makes no progress for this long fails, whatever the read
// time-out: a printer busy cutting or feeding stops taking bytes for a while.
constexpr int kMinWriteStallMs = 5000;
constexpr int kMinConnectMs = 1000;

// What the cashier checks when the printer's port fails, after the cause.
constexpr const char* kConfiraLigacao =
    "confira se a impressora está ligada e conectada (cabo ou rede) e tente de novo";

// Why a name did not resolve to an address (getaddrinfo's result), in the
// words of MotivoFalhaSistema where the system gave an errno.
std::string MotivoResolucao(int rc) {
    switch (rc) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return "nome não encontrado na rede";
        case EAI_AGAIN:
            return "o servidor de nomes da rede não respondeu";
        case EAI_FAIL:
            return "falha no servidor de nomes da rede";
        case EAI_SERVICE:
            return "número de porta inválido";
        case EAI_MEMORY:
            return MotivoFalhaSistema(ENOMEM);
        case EAI_SYSTEM:
            return MotivoFalhaSistema(errno);
        default:
            return "erro de resolução de nome número " + std::to_string(rc);
    }
}

// A read that ended without the answer the caller waited for.
std::string SemResposta(const std::string& porta) {
    return "A impressora não respondeu na porta " + porta + ": " + kConfiraLigacao;
}

// A port that did not open, with the cause and what to do about it.
std::string FalhaAoAbrir(const std::string& porta, int erro, bool arquivo) {
    std::string fazer;
    if (erro == EACCES || erro == EPERM)
        fazer = "o usuário do PDV não tem permissão nessa porta; chame o suporte";
    else if (erro == EBUSY)
        fazer = "outro programa está usando a porta; feche-o e tente de novo";
    else if (arquivo)
        fazer = "confira a pasta do arquivo nas configurações da impressora";
    else if (erro == ENOENT || erro == ENODEV || erro == ENXIO)
        fazer = "confira se a impressora está ligada e com o cabo conectado, e se a porta nas configurações está certa";
    else
        fazer = std::string(kConfiraLigacao) + "; se continuar, chame o suporte";
    return "Não foi possível abrir a porta " + porta + " da impressora (" + MotivoFalhaSistema(erro) + "): " + fazer;
}

// Whole milliseconds to the deadline, rounded up: 0 only once it has come,
// so that a wait in these steps never ends before its deadline.
int RemainingMs(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, std::numeric_limits<int>::max()));
}

bool StartsCi(std::string_view s, std::string_view prefix) { return StartsText(prefix, s); }

bool EndsCi(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// First /dev/usb/lp* present, or /dev/usb/lp0 when none (opening then fails
// with the system's message).
std::string FirstUsbPrinter() {
    glob_t g{};
    std::string path = "/dev/usb/lp0";
    if (glob("/dev/usb/lp*", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        path = g.gl_pathv[0];
    globfree(&g);
    return path;
}

bool QueueExists(const std::string& name) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

speed_t BaudToSpeed(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
    }
}

}  // namespace

const char* DeviceTypeToStr(TVIRiDeviceType t) {
    switch (t) {
        case TVIRiDeviceType::dtNenhum:
            return "dtNenhum";
        case TVIRiDeviceType::dtFile:
            return "dtFile";
        case TVIRiDeviceType::dtSerial:
            return "dtSerial";
        case TVIRiDeviceType::dtParallel:
            return "dtParallel";
        case TVIRiDeviceType::dtTCP:
            return "dtTCP";
        case TVIRiDeviceType::dtRawPrinter:
            return "dtRawPrinter";
        case TVIRiDeviceType::dtHook:
            return "dtHook";
        case TVIRiDeviceType::dtUSB:
            return "dtUSB";
        case TVIRiDeviceType::dtBlueTooth:
            return "dtBlueTooth";
    }
    return "dtNenhum";
}

bool DeviceTypeCanRead(TVIRiDeviceType t) {
    switch (t) {
        case TVIRiDeviceType::dtFile:
        case TVIRiDeviceType::dtParallel:
        case TVIRiDeviceType::dtRawPrinter:
            return false;
        default:
            return true;
    }
}

// ---------------------------------------------------------------- back ends

class TVIRiDevice::Backend {
public:
    virtual ~Backend() = default;
    // Takes all bytes or raises; stallMs bounds a wait without progress,
    // aoAguardar (when set) is told every slice of such a wait.
    virtual void Write(std::string_view bytes, int stallMs, const std::function<void()>& aoAguardar) = 0;
    // Up to max bytes, waiting at most waitMs for the first; 0 on time-out.
    virtual std::size_t ReadSome(char* buf, std::size_t max, int waitMs) = 0;
    virtual void Purge() {}
    // Bytes written that the device has not taken yet; 0 when unknown.
    virtual std::size_t NotTaken() const { return 0; }
    // Drops what the system still holds for the device; the back end is
    // destroyed (the port closed) right after.
    virtual void Discard() {}
    // Bytes the system took from Write since the port opened (a write that
    // failed counts those it took before it failed).
    std::size_t aceitos = 0;
};

namespace {

// How often a wait on the port tells its owner it goes on (AoAguardar).
constexpr int kFatiaAvisoMs = 200;

// poll() of one descriptor for at most waitMs, in slices that tell
// aoAguardar (when set) that the wait goes on; poll's result.
int AguardaPorta(pollfd& p, int waitMs, const std::function<void()>& aoAguardar) {
    if (!aoAguardar)
        return ::poll(&p, 1, waitMs);
    const auto fim = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int resta = RemainingMs(fim);
        const int r = ::poll(&p, 1, std::min(resta, kFatiaAvisoMs));
        if (r != 0 || resta <= kFatiaAvisoMs)
            return r;
        aoAguardar();
    }
}

// Every kind that is a file descriptor: serial, parallel, USB, file, TCP.
class FdBackend : public TVIRiDevice::Backend {
public:
    FdBackend(int fd, std::string porta, bool serial, bool socket)
        : fd_(fd), porta_(std::move(porta)), serial_(serial), socket_(socket) {}
    ~FdBackend() override { ::close(fd_); }

    void Write(std::string_view bytes, int stallMs, const std::function<void()>& aoAguardar) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = socket_ ? ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                : ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                aceitos += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw FalhaAoEnviar(errno);
            pollfd p{fd_, POLLOUT, 0};
            int r = AguardaPorta(p, stallMs, aoAguardar);
            if (r == 0)
                throw EVIRiDeviceNaoRecebeu("A impressora parou de receber dados na porta " + porta_ + ": " +
                                            kConfiraPapelETampa);
            if (r < 0 && errno != EINTR)
                throw FalhaAoEnviar(errno);
            if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLOUT))
                throw FalhaAoEnviar(0);
        }
        // Serial: bytes count as sent once they leave the driver's buffer, so
        // a following read is timed from the printer's side.
        if (serial_)
            ::tcdrain(fd_);
    }

    std::size_t ReadSome(char* buf, std::size_t max, int waitMs) override {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, waitMs);
        if (r <= 0)
            return 0;
        ssize_t n = ::read(fd_, buf, max);
        if (n > 0)
            return static_cast<std::size_t>(n);
        if (n == 0 && socket_)
            throw EVIRiDeviceException("Conexão encerrada pela impressora na porta " + porta_ + ": " + kConfiraLigacao);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw EVIRiDeviceException("Não foi possível ler a resposta da impressora na porta " + porta_ + " (" +
                                       MotivoFalhaSistema(errno) + "): " + kConfiraLigacao);
        if (n == 0 || (p.revents & (POLLHUP | POLLERR))) {
            // End of input without data (a hung-up pseudo-terminal, a closed
            // device): wait out the time so callers see a plain time-out.
            if (waitMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 20)));
        }
        return 0;
    }

    std::size_t NotTaken() const override {
        // A socket's send queue holds what the peer has not acknowledged
        // (SIOCOUTQ), a terminal's output queue what the line has not sent.
        int n = 0;
        if (socket_ ? ::ioctl(fd_, SIOCOUTQ, &n) != 0 : !serial_ || ::ioctl(fd_, TIOCOUTQ, &n) != 0)
            return 0;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    void Discard() override {
        if (socket_) {
            // Closed with a zero linger time, the connection is reset and
            // its send queue discarded, where a plain close would go on
            // sending it whenever the device reads again.
            const linger agora{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
        } else if (serial_) {
            // The output queue the line has not sent (a close would wait
            // for it to drain), and the stale input.
            ::tcflush(fd_, TCIOFLUSH);
        }
        // A USB printer-class or parallel device: its driver offers no call
        // to drop what it queued; the close ends it.
    }

    void Purge() override {
        if (serial_)
            ::tcflush(fd_, TCIFLUSH);
        // Whatever is still queued (sockets, USB); bounded so a device that
        // never stops talking cannot hold us here.
        char buf[4096];
        for (int i = 0; i < 256; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
                break;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
        }
    }

private:
    // A write the port refused; erro 0 when the port only said it failed.
    EVIRiDeviceException FalhaAoEnviar(int erro) const {
        return EVIRiDeviceException("A impressora não recebeu os dados na porta " + porta_ +
                                    (erro != 0 ? " (" + MotivoFalhaSistema(erro) + ")" : std::string()) + ": " +
                                    kConfiraLigacao);
    }

    int fd_;
    std::string porta_;
    bool serial_;
    bool socket_;
};

// One raw CUPS job per write: the queue prints what it is given as it is.
class CupsBackend : public TVIRiDevice::Backend {
public:
    explicit CupsBackend(std::string fila) : fila_(std::move(fila)) {}

    void Write(std::string_view bytes, int, const std::function<void()>&) override {
        int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila_.c_str(), "PDV", 0, nullptr);
        if (job == 0)
            Fail("Erro ao criar trabalho de impressão na fila ");
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila_.c_str(), job, "PDV", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, fila_.c_str(), job, 0);
            Fail("Erro ao enviar dados para a fila ");
        }
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, fila_.c_str());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, fila_.c_str(), job, 0);
            Fail("Erro ao enviar dados para a fila ");
        }
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila_.c_str()) != IPP_STATUS_OK)
            Fail("Erro ao enviar dados para a fila ");
        aceitos += bytes.size();
    }
    std::size_t ReadSome(char*, std::size_t, int) override { return 0; }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw EVIRiDeviceException(what + fila_ + ": " + cupsLastErrorString());
    }
    std::string fila_;
};

class HookBackend : public TVIRiDevice::Backend {
public:
    explicit HookBackend(TVIRiDevice& dev) : dev_(dev) {}
    void Write(std::string_view bytes, int, const std::function<void()>&) override {
        dev_.HookEnviaString(bytes);
        aceitos += bytes.size();
    }
    std::size_t ReadSome(char* buf, std::size_t max, int waitMs) override {
        if (!dev_.HookLeString)
            return 0;
        std::string got = dev_.HookLeString(waitMs, static_cast<int>(max));
        // A hook answering nothing at once must not turn the caller's wait
        // into a busy loop.
        if (got.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 10)));
        std::size_t n = std::min(got.size(), max);
        std::memcpy(buf, got.data(), n);
        return n;
    }

private:
    TVIRiDevice& dev_;
};

int OpenFd(const std::string& path, int flags, const std::string& porta, bool arquivo = false) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        throw EVIRiDeviceException(FalhaAoAbrir(porta, errno, arquivo));
    return fd;
}

// A serial port whose settings the system refused.
EVIRiDeviceException FalhaAoConfigurar(const TVIRiDevice& d, int erro) {
    return EVIRiDeviceException("Não foi possível configurar a porta serial " + d.Porta() + " (" +
                                MotivoFalhaSistema(erro) +
                                "): confira a porta e a velocidade nas configurações da impressora");
}

void ConfigureSerial(int fd, const TVIRiDevice& d) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        throw FalhaAoConfigurar(d, errno);
    ::cfmakeraw(&t);
    speed_t sp = BaudToSpeed(d.Baud);
    ::cfsetispeed(&t, sp);
    ::cfsetospeed(&t, sp);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (d.Data) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        default:
            t.c_cflag |= CS8;
            break;
    }
    switch (d.Parity) {
        case TVIRiSerialParity::pNone:
            break;
        case TVIRiSerialParity::pOdd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case TVIRiSerialParity::pEven:
            t.c_cflag |= PARENB;
            break;
        case TVIRiSerialParity::pMark:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case TVIRiSerialParity::pSpace:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    // Linux has no 1.5 stop bits: two is the nearest the line can do.
    if (d.Stop != TVIRiSerialStop::s1)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (d.HandShake == TVIRiHandShake::hsRTS_CTS)
        t.c_cflag |= CRTSCTS;
    if (d.HandShake == TVIRiHandShake::hsXON_XOFF)
        t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        throw FalhaAoConfigurar(d, errno);
    if (d.HandShake == TVIRiHandShake::hsDTR_DSR) {
        int bits = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIS, &bits);  // raise DTR; DSR is not watched by the kernel
    }
    ::tcflush(fd, TCIOFLUSH);
}

int ConnectTcp(const std::string& host, const std::string& port, int timeOutMs, const std::string& porta) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0)
        throw EVIRiDeviceException("Impressora não encontrada em " + porta + " (" + MotivoResolucao(rc) +
                                   "): confira o nome ou o endereço da impressora nas configurações e a conexão "
                                   "de rede");
    std::string err = "nome não encontrado na rede";
    int fd = -1;
    for (addrinfo* ai = res; ai && fd < 0; ai = ai->ai_next) {
        int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) {
            err = MotivoFalhaSistema(errno);
            continue;
        }
        if (::connect(s, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
            err = MotivoFalhaSistema(errno);
            ::close(s);
            continue;
        }
        pollfd p{s, POLLOUT, 0};
        int r = ::poll(&p, 1, std::max(timeOutMs, kMinConnectMs));
        int soerr = 0;
        socklen_t len = sizeof soerr;
        if (r <= 0) {
            err = MotivoFalhaSistema(ETIMEDOUT);
        } else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0 || soerr != 0) {
            err = MotivoFalhaSistema(soerr ? soerr : errno);
        } else {
            fd = s;
            break;
        }
        ::close(s);
    }
    ::freeaddrinfo(res);
    if (fd < 0)
        throw EVIRiDeviceException("Sem conexão com a impressora em " + porta + " (" + err +
                                   "): confira se ela está ligada e no cabo de rede, e se o endereço nas "
                                   "configurações está certo");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The path after a "FILE:"/"USB:" prefix, or the text itself.
std::string AfterPrefix(const std::string& porta, std::string_view prefix) {
    return StartsCi(porta, prefix) ? porta.substr(prefix.size()) : porta;
}

}  // namespace

// ---------------------------------------------------------------- device

TVIRiDevice::TVIRiDevice() = default;

TVIRiDevice::~TVIRiDevice() { Desativar(); }

TVIRiDeviceType TVIRiDevice::TipoDaPorta(std::string_view p) {
    using T = TVIRiDeviceType;
    if (p == "*")
        return T::dtRawPrinter;
    if (StartsCi(p, "NULL"))
        return T::dtNenhum;
    if (StartsCi(p, "TCP:"))
        return T::dtTCP;
    if (StartsCi(p, "RAW:"))
        return T::dtRawPrinter;
    if (StartsCi(p, "BTH:"))
        return T::dtBlueTooth;
    if (EndsCi(p, ".TXT") || StartsCi(p, "FILE:"))
        return T::dtFile;
    if (StartsWith(p, "/dev/") && p.find("/lp", 4) != std::string_view::npos)
        return T::dtParallel;
    if (StartsCi(p, "COM") || StartsWith(p, "/dev/"))
        return T::dtSerial;
    if (StartsCi(p, "DLL"))
        return T::dtHook;
    if (StartsCi(p, "USB") || StartsCi(p, "\\\\?\\usb"))
        return T::dtUSB;
    // Queue names never hold "/": such texts skip the look-up (and its wait).
    bool barra = p.find('/') != std::string_view::npos;
    if (!p.empty() && !barra && QueueExists(std::string(p)))
        return T::dtRawPrinter;
    return barra ? T::dtFile : T::dtNenhum;
}

void TVIRiDevice::SetPorta(const std::string& porta) {
    if (porta == porta_)
        return;
    if (Ativo())
        throw EVIRiDeviceException("Não é possível alterar a porta com o dispositivo ativo");
    porta_ = porta;
    tipo_ = TipoDaPorta(porta_);
}

std::string TVIRiDevice::TCPHost() const {
    if (tipo_ != TVIRiDeviceType::dtTCP)
        return {};
    std::string rest = porta_.substr(4);
    if (StartsWith(rest, "[")) {  // "[::1]:9100"
        auto close = rest.find(']');
        return close == std::string::npos ? rest.substr(1) : rest.substr(1, close - 1);
    }
    auto colon = rest.find(':');
    return colon == std::string::npos ? rest : rest.substr(0, colon);
}

std::string TVIRiDevice::TCPPort() const {
    if (tipo_ != TVIRiDeviceType::dtTCP)
        return {};
    std::string rest = porta_.substr(4);
    std::size_t from = 0;
    if (StartsWith(rest, "[")) {
        auto close = rest.find(']');
        from = close == std::string::npos ? rest.size() : close;
    }
    auto colon = rest.find(':', from);
    std::string port = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    return port.empty() ? "9100" : port;
}

void TVIRiDevice::SetTimeOutMilissegundos(int ms) { timeOutMs_ = std::max(ms, 1); }

namespace {

// The texts of the serial settings, one table each for writing and reading
// them back; a value not listed writes as the first entry.
template <class E>
struct Named {
    const char* text;
    E value;
};

constexpr Named<TVIRiSerialParity> kParities[] = {{"N", TVIRiSerialParity::pNone},
                                                  {"O", TVIRiSerialParity::pOdd},
                                                  {"E", TVIRiSerialParity::pEven},
                                                  {"M", TVIRiSerialParity::pMark},
                                                  {"S", TVIRiSerialParity::pSpace}};
constexpr Named<TVIRiSerialStop> kStopBits[] = {
    {"1", TVIRiSerialStop::s1}, {"1.5", TVIRiSerialStop::s1eMeio}, {"2", TVIRiSerialStop::s2}};
constexpr Named<TVIRiHandShake> kHandShakes[] = {{"Nenhum", TVIRiHandShake::hsNenhum},
                                                 {"XON/XOFF", TVIRiHandShake::hsXON_XOFF},
                                                 {"RTS/CTS", TVIRiHandShake::hsRTS_CTS},
                                                 {"DTR/DSR", TVIRiHandShake::hsDTR_DSR}};

template <class E, std::size_t N>
const char* NameOf(const Named<E> (&table)[N], E value) {
    for (const Named<E>& n : table)
        if (n.value == value)
            return n.text;
    return table[0].text;
}

// False when no entry has the text (letter case ignored).
template <class E, std::size_t N>
bool ValueOf(const Named<E> (&table)[N], std::string_view text, E& value) {
    for (const Named<E>& n : table) {
        if (SameText(text, n.text)) {
            value = n.value;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string TVIRiDevice::DeviceToString(bool onlyException) const {
    const TVIRiDevice def;
    std::vector<std::string> parts;
    auto add = [&](bool differs, std::string kv) {
        if (!onlyException || differs)
            parts.push_back(std::move(kv));
    };
    add(Baud != def.Baud, "BAUD=" + std::to_string(Baud));
    add(Data != def.Data, "DATA=" + std::to_string(Data));
    add(Parity != def.Parity, std::string("PARITY=") + NameOf(kParities, Parity));
    add(Stop != def.Stop, std::string("STOP=") + NameOf(kStopBits, Stop));
    add(HandShake != def.HandShake, std::string("HANDSHAKE=") + NameOf(kHandShakes, HandShake));
    add(SendBytesCount != def.SendBytesCount, "SENDBYTESCOUNT=" + std::to_string(SendBytesCount));
    add(SendBytesInterval != def.SendBytesInterval, "SENDBYTESINTERVAL=" + std::to_string(SendBytesInterval));
    return Join(parts, " ");
}

void TVIRiDevice::ParamsString(std::string_view text) {
    int baud = Baud, data = Data, count = SendBytesCount, interval = SendBytesInterval;
    TVIRiSerialParity parity = Parity;
    TVIRiSerialStop stop = Stop;
    TVIRiHandShake hs = HandShake;
    auto bad = [](std::string_view item) {
        throw EVIRiDeviceException("Parâmetro de porta inválido: " + std::string(item));
    };
    for (const std::string& item : Split(Trim(text), ' ')) {
        if (item.empty())
            continue;
        auto eq = item.find('=');
        if (eq == std::string::npos)
            bad(item);
        std::string key = UpperCase(item.substr(0, eq));
        std::string val = UpperCase(item.substr(eq + 1));
        auto number = [&](int lo, int hi) {
            int v = StrToIntDef(val, lo - 1);
            if (v < lo || v > hi)
                bad(item);
            return v;
        };
        if (key == "BAUD") {
            baud = number(1, 4000000);
            if (BaudToSpeed(baud) == B0)
                bad(item);
        } else if (key == "DATA") {
            data = number(5, 8);
        } else if (key == "PARITY") {
            if (!ValueOf(kParities, val, parity))
                bad(item);
        } else if (key == "STOP") {
            if (!ValueOf(kStopBits, val == "1,5" ? std::string("1.5") : val, stop))
                bad(item);
        } else if (key == "HANDSHAKE") {
            if (val.empty())
                hs = TVIRiHandShake::hsNenhum;
            else if (!ValueOf(kHandShakes, val, hs))
                bad(item);
        } else if (key == "SENDBYTESCOUNT") {
            count = number(0, 1 << 20);
        } else if (key == "SENDBYTESINTERVAL") {
            interval = number(0, 60000);
        } else {
            bad(item);
        }
    }
    Baud = baud;
    Data = data;
    Parity = parity;
    Stop = stop;
    HandShake = hs;
    SendBytesCount = count;
    SendBytesInterval = interval;
}

bool TVIRiDevice::Ativo() const { return backend_ != nullptr || ativoSemBackend_; }

void TVIRiDevice::Ativar() {
    if (Ativo())
        return;
    using T = TVIRiDeviceType;
    pending_.clear();
    escritos_ = entregues_ = 0;
    switch (tipo_) {
        case T::dtNenhum:
            ativoSemBackend_ = true;
            return;
        case T::dtFile: {
            std::string path = AfterPrefix(porta_, "FILE:");
            backend_ = std::make_unique<FdBackend>(OpenFd(path, O_WRONLY | O_CREAT | O_APPEND, porta_, true), porta_,
                                                   false, false);
            return;
        }
        case T::dtParallel:
            backend_ = std::make_unique<FdBackend>(OpenFd(porta_, O_WRONLY, porta_), porta_, false, false);
            return;
        case T::dtUSB: {
            std::string path = AfterPrefix(porta_, "USB:");
            if (!StartsWith(path, "/"))
                path = FirstUsbPrinter();
            backend_ = std::make_unique<FdBackend>(OpenFd(path, O_RDWR, porta_), porta_, false, false);
            return;
        }
        case T::dtSerial: {
            std::string path = porta_;
            if (StartsCi(path, "COM")) {  // COM1 is the first serial port, /dev/ttyS0
                int n = StrToIntDef(path.substr(3), 0);
                if (n < 1)
                    throw EVIRiDeviceException("Porta " + porta_ +
                                               " inválida: confira a porta nas configurações da impressora (COM1 é a "
                                               "primeira porta serial)");
                path = "/dev/ttyS" + std::to_string(n - 1);
            }
            int fd = OpenFd(path, O_RDWR, porta_);
            try {
                if (BaudToSpeed(Baud) == B0)
                    throw EVIRiDeviceException("Velocidade " + std::to_string(Baud) + " não suportada na porta " +
                                               porta_ + ": confira a velocidade nas configurações da impressora");
                ConfigureSerial(fd, *this);
            } catch (...) {
                ::close(fd);
                throw;
            }
            backend_ = std::make_unique<FdBackend>(fd, porta_, true, false);
            return;
        }
        case T::dtTCP: {
            int fd = ConnectTcp(TCPHost(), TCPPort(), timeOutMs_, porta_);
            backend_ = std::make_unique<FdBackend>(fd, porta_, false, true);
            return;
        }
        case T::dtRawPrinter: {
            std::string fila = AfterPrefix(porta_, "RAW:");
            if (porta_ == "*") {
                const char* def = cupsGetDefault2(CUPS_HTTP_DEFAULT);
                if (!def)
                    throw EVIRiDeviceException(
                        "Nenhuma fila de impressão padrão definida: escolha a fila nas configurações da impressora");
                fila = def;
            }
            if (!QueueExists(fila))
                throw EVIRiDeviceException("Fila de impressão " + fila +
                                           " não encontrada: confira o nome da fila nas configurações da impressora");
            backend_ = std::make_unique<CupsBackend>(fila);
            return;
        }
        case T::dtHook:
            if (!HookEnviaString)
                throw EVIRiDeviceException("Função de envio não atribuída para a porta " + porta_);
            backend_ = std::make_unique<HookBackend>(*this);
            return;
        case T::dtBlueTooth:
            throw EVIRiDeviceException("Porta Bluetooth " + porta_ +
                                       " não suportada: ligue a impressora por USB, porta serial ou rede");
    }
}

void TVIRiDevice::Desativar() {
    if (backend_)
        escritos_ = entregues_ = backend_->aceitos;
    backend_.reset();
    ativoSemBackend_ = false;
    pending_.clear();
}

void TVIRiDevice::Abandonar() {
    // What the device had taken as it is given up on: what the system took
    // less what it still held for the device (the bytes it drops now).
    const std::size_t entregues = BytesEntregues();
    if (backend_)
        backend_->Discard();
    Desativar();
    entregues_ = entregues;
}

void TVIRiDevice::RequireActive() const {
    if (!Ativo())
        throw EVIRiDeviceException("Dispositivo não está ativo: porta " + porta_);
}

int TVIRiDevice::EsperaSemProgressoMs() const { return std::max(timeOutMs_, kMinWriteStallMs); }

std::size_t TVIRiDevice::BytesNaoEntregues() const { return backend_ ? backend_->NotTaken() : 0; }

std::size_t TVIRiDevice::BytesEscritos() const { return backend_ ? backend_->aceitos : escritos_; }

std::size_t TVIRiDevice::BytesEntregues() const {
    if (!backend_)
        return entregues_;
    const std::size_t escritos = BytesEscritos();
    return escritos - std::min(escritos, BytesNaoEntregues());
}

void TVIRiDevice::EnviaString(std::string_view bytes) {
    RequireActive();
    if (!backend_ || bytes.empty())
        return;
    const int stall = EsperaSemProgressoMs();
    try {
        if (SendBytesInterval <= 0) {
            backend_->Write(bytes, stall, AoAguardar);
            return;
        }
        std::size_t piece = SendBytesCount > 0 ? static_cast<std::size_t>(SendBytesCount) : 1;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            if (at > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(SendBytesInterval));
                if (AoAguardar)
                    AoAguardar();
            }
            backend_->Write(bytes.substr(at, piece), stall, AoAguardar);
        }
    } catch (...) {
        // Part of the bytes went out and the rest did not: none of what
        // still waits may reach the device later.
        Abandonar();
        throw;
    }
}

std::string TVIRiDevice::LeString(int timeOutMs, int numBytes, std::string_view terminador,
                                  Clock::time_point esperaAte) {
    RequireActive();
    if (!CanRead())
        throw EVIRiDeviceException("Leitura não disponível na porta " + porta_);
    if (!backend_) {  // no device: nothing ever arrives
        if (numBytes > 0 || !terminador.empty())
            throw EVIRiDeviceSemResposta(SemResposta(porta_));
        return {};
    }
    if (timeOutMs <= 0)
        timeOutMs = timeOutMs_;
    // The time-out counts from when the device has taken what was written
    // before; until then the wait lasts as long as that keeps falling, and
    // the caller's floor counts only once it has all been taken.
    const auto prazo = [&](Clock::time_point entregue) {
        return std::max(entregue + std::chrono::milliseconds(timeOutMs), esperaAte);
    };
    std::size_t naoEntregues = backend_->NotTaken();
    auto ultimoProgresso = Clock::now();
    auto deadline = prazo(ultimoProgresso);
    const auto semProgresso = std::chrono::milliseconds(EsperaSemProgressoMs());
    // How often the hand-over is looked at while it goes on.
    constexpr int kOlharEntregaMs = 50;
    const bool byTerminator = !terminador.empty();
    const std::size_t want = numBytes > 0 ? static_cast<std::size_t>(numBytes) : 0;
    auto done = [&]() -> bool {
        if (byTerminator)
            return pending_.find(terminador) != std::string::npos;
        return want > 0 && pending_.size() >= want;
    };
    char buf[4096];
    std::string falha;
    bool naoRecebeu = false;
    auto avisado = ultimoProgresso;
    while (!done()) {
        const auto agora = Clock::now();
        if (naoEntregues > 0) {
            const std::size_t resta = backend_->NotTaken();
            if (resta < naoEntregues) {
                naoEntregues = resta;
                ultimoProgresso = agora;
                deadline = prazo(agora);
            } else if (agora - ultimoProgresso >= semProgresso) {
                // The device takes nothing more, and the answer is behind
                // what it does not take: waiting on is waiting for nothing.
                falha = "A impressora não recebeu " + std::to_string(naoEntregues) + " bytes enviados na porta " +
                        porta_ + " e não respondeu: " + kConfiraPapelETampa;
                naoRecebeu = true;
                break;
            }
        }
        if (AoAguardar && agora - avisado >= std::chrono::milliseconds(kFatiaAvisoMs)) {
            avisado = agora;
            AoAguardar();
        }
        int left = naoEntregues > 0 ? kOlharEntregaMs : RemainingMs(deadline);
        if (left == 0)
            break;
        if (AoAguardar)
            left = std::min(left, kFatiaAvisoMs);
        std::size_t max = sizeof buf;
        if (!byTerminator && want > 0)
            max = std::min(max, want - pending_.size());
        try {
            std::size_t n = backend_->ReadSome(buf, max, left);
            pending_.append(buf, n);
        } catch (const EVIRiDeviceException& e) {
            falha = e.what();
            break;
        }
    }
    // A failing port (the peer closed...) ends the wait; what came before
    // counts. A wait given up on with bytes still on their way to the device
    // (its hand-over stalled, its connection broke) drops them; so does a
    // stall in the form that takes whatever arrives.
    if (!done() && (want > 0 || byTerminator || naoRecebeu)) {
        if (naoRecebeu || backend_->NotTaken() > 0)
            Abandonar();
        if (naoRecebeu)
            throw EVIRiDeviceNaoRecebeu(falha);
        if (falha.empty())
            throw EVIRiDeviceSemResposta(SemResposta(porta_));
        throw EVIRiDeviceException(falha);
    }
    std::string out;
    if (byTerminator) {
        auto at = pending_.find(terminador);
        out = pending_.substr(0, at);
        pending_.erase(0, at + terminador.size());
    } else if (want > 0) {
        out = pending_.substr(0, want);
        pending_.erase(0, want);
    } else {
        out.swap(pending_);
    }
    return out;
}

std::uint8_t TVIRiDevice::LeByte(int timeOutMs) {
    std::string b = LeString(timeOutMs, 1);
    return static_cast<std::uint8_t>(b[0]);
}

void TVIRiDevice::Limpar() {
    pending_.clear();
    if (backend_ && CanRead())
        backend_->Purge();
}

}  // namespace pdv
