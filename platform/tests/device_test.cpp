#include "platform/device.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "testsupport/espera.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using T = TVIRiDeviceType;
using Ms = std::chrono::milliseconds;

// The stall limit the cashier is promised is 5 s: a wait on a device that
// takes nothing more ends within it and a generous margin for a loaded
// machine, and never near a limit ten times as long.
constexpr auto kLimiteDaParada = Ms(5000 + 15000);

TEST(DevicePort, TypeFollowsThePortTextRulesInOrder) {
    struct Case {
        const char* porta;
        T tipo;
    } cases[] = {
        {"*", T::dtRawPrinter},
        {"NULL", T::dtNenhum},
        {"null:qualquer", T::dtNenhum},
        {"tcp:192.168.0.10:9100", T::dtTCP},
        {"RAW:EPSON_TM20", T::dtRawPrinter},
        {"bth:00:11:22:33:44:55", T::dtBlueTooth},
        {"cupom.TXT", T::dtFile},
        {"/dev/ttyS0.txt", T::dtFile},  // the suffix rule comes before "/dev/"
        {"file:/tmp/cupom.prn", T::dtFile},
        {"/dev/lp0", T::dtParallel},
        {"/dev/usb/lp0", T::dtParallel},
        {"/dev/ttyS0", T::dtSerial},
        {"/dev/ttyUSB0", T::dtSerial},
        {"com3", T::dtSerial},
        {"DLL", T::dtHook},
        {"usb", T::dtUSB},
        {"\\\\?\\USB#VID_04B8&PID_0202", T::dtUSB},
        {"/DEV/ttyS0", T::dtFile},  // "/dev/" is compared as written
        {"/home/caixa/cupom.prn", T::dtFile},
        {"semfila_pdv_teste", T::dtNenhum},
        {"", T::dtNenhum},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DeviceTypeToStr(TVIRiDevice::TipoDaPorta(c.porta)), DeviceTypeToStr(c.tipo)) << c.porta;
}

TEST(DevicePort, TcpPortTextGivesHostAndPort) {
    TVIRiDevice d;
    d.SetPorta("TCP:192.168.0.5");
    EXPECT_EQ(d.TCPHost(), "192.168.0.5");
    EXPECT_EQ(d.TCPPort(), "9100");
    d.SetPorta("TCP:impressora:");
    EXPECT_EQ(d.TCPPort(), "9100");
    d.SetPorta("tcp:[::1]:9101");
    EXPECT_EQ(d.TCPHost(), "::1");
    EXPECT_EQ(d.TCPPort(), "9101");
    EXPECT_TRUE(d.IsTCPPort());
    EXPECT_TRUE(d.CanRead());
}

TEST(DevicePort, SerialParametersAsTextRoundTrip) {
    TVIRiDevice d;
    EXPECT_EQ(d.DeviceToString(true), "");
    d.ParamsString("baud=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS SENDBYTESINTERVAL=5");
    EXPECT_EQ(d.DeviceToString(false),
              "BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS SENDBYTESCOUNT=0 SENDBYTESINTERVAL=5");
    EXPECT_EQ(d.DeviceToString(true), "BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS SENDBYTESINTERVAL=5");
    TVIRiDevice e;
    e.ParamsString(d.DeviceToString(false));
    EXPECT_EQ(e.DeviceToString(false), d.DeviceToString(false));

    // Every setting's text reads back as itself; the other forms accepted.
    for (auto parity : {TVIRiSerialParity::pNone, TVIRiSerialParity::pOdd, TVIRiSerialParity::pEven,
                        TVIRiSerialParity::pMark, TVIRiSerialParity::pSpace})
        for (auto stop : {TVIRiSerialStop::s1, TVIRiSerialStop::s1eMeio, TVIRiSerialStop::s2})
            for (auto hs : {TVIRiHandShake::hsNenhum, TVIRiHandShake::hsXON_XOFF, TVIRiHandShake::hsRTS_CTS,
                            TVIRiHandShake::hsDTR_DSR}) {
                TVIRiDevice a, b;
                a.Parity = parity;
                a.Stop = stop;
                a.HandShake = hs;
                b.ParamsString(a.DeviceToString(false));
                EXPECT_EQ(b.DeviceToString(false), a.DeviceToString(false));
            }
    TVIRiDevice f;
    f.ParamsString("parity=o stop=1,5 handshake=xon/xoff");
    EXPECT_EQ(f.DeviceToString(true), "PARITY=O STOP=1.5 HANDSHAKE=XON/XOFF");
    f.ParamsString("HANDSHAKE=");
    EXPECT_EQ(f.HandShake, TVIRiHandShake::hsNenhum);

    // A bad value changes nothing, even the keys before it.
    for (const char* bad : {"BAUD=12345", "DATA=9", "PARITY=X", "STOP=3", "HANDSHAKE=X", "VELOCIDADE=1", "BAUD"}) {
        EXPECT_THROW(e.ParamsString(std::string("BAUD=4800 ") + bad), EVIRiDeviceException) << bad;
        EXPECT_EQ(e.Baud, 19200) << bad;
    }
}

class TempDir : public ::testing::Test {
protected:
    testing::TempFolder folder_{"pdv-device"};
    const std::string dir_ = folder_.Path().substr(0, folder_.Path().size() - 1);
};

using DeviceFile = TempDir;

TEST_F(DeviceFile, FilePortAppendsAcrossActivationsAndCannotBeRead) {
    TVIRiDevice d;
    d.SetPorta("FILE:" + dir_ + "/cupom.prn");
    EXPECT_THROW(d.EnviaString("x"), EVIRiDeviceException);  // not active
    d.Ativar();
    d.EnviaString(std::string("\x1b@abc\0z", 7));
    EXPECT_THROW(d.SetPorta(dir_ + "/outro.prn"), EVIRiDeviceException);
    EXPECT_THROW(d.LeString(10, 1), EVIRiDeviceException);
    d.Desativar();
    d.Ativar();
    d.EnviaString("\n");
    d.Desativar();
    EXPECT_EQ(ReadFileText(dir_ + "/cupom.prn"), std::string("\x1b@abc\0z\n", 8));
}

// A printer's port that does not open reads in Portuguese: what failed, the
// cause and what the cashier checks, never the system's own words.
TEST_F(DeviceFile, PortsThatDoNotOpenReadInPortuguese) {
    const struct {
        std::string porta, texto;
    } casos[] = {
        {dir_ + "/naoexiste/cupom.prn", "Não foi possível abrir a porta " + dir_ +
                                            "/naoexiste/cupom.prn da impressora (pasta ou arquivo não encontrado): "
                                            "confira a pasta do arquivo nas configurações da impressora"},
        {"USB:" + dir_ + "/lp9", "Não foi possível abrir a porta USB:" + dir_ +
                                     "/lp9 da impressora (pasta ou arquivo não encontrado): confira se a impressora "
                                     "está ligada e com o cabo conectado, e se a porta nas configurações está certa"},
        // A service name the system does not know (getaddrinfo's own failure).
        {"TCP:127.0.0.1:porta-desconhecida",
         "Impressora não encontrada em TCP:127.0.0.1:porta-desconhecida (número de porta inválido): confira o nome "
         "ou o endereço da impressora nas configurações e a conexão de rede"},
    };
    for (const auto& c : casos) {
        TVIRiDevice d;
        d.SetPorta(c.porta);
        try {
            d.Ativar();
            ADD_FAILURE() << "opened " << c.porta;
        } catch (const EVIRiDeviceException& e) {
            EXPECT_EQ(std::string(e.what()), c.texto);
        }
        EXPECT_FALSE(d.Ativo()) << c.porta;
    }
}

TEST(DevicePort, HookAndNullPorts) {
    TVIRiDevice d;
    d.SetPorta("DLL");
    EXPECT_THROW(d.Ativar(), EVIRiDeviceException);  // no send function
    std::string sent;
    d.HookEnviaString = [&](std::string_view b) { sent.append(b); };
    d.HookLeString = [](int, int n) { return std::string("\x12", 1); };
    d.Ativar();
    d.EnviaString("\x10\x04\x01");
    EXPECT_EQ(sent, "\x10\x04\x01");
    EXPECT_EQ(d.LeString(100, 1), "\x12");
    d.Desativar();

    d.SetPorta("NULL");
    d.Ativar();
    d.EnviaString("descartado");
    EXPECT_EQ(d.LeString(50, 0), "");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(d.LeString(60000, 1), EVIRiDeviceException);  // nothing ever answers: no wait
    EXPECT_LT(std::chrono::steady_clock::now() - t0, Ms(30000));
}

TEST(DevicePort, MissingPrintQueueAndBluetoothRefuseToOpen) {
    TVIRiDevice d;
    d.SetPorta("RAW:pdv_fila_que_nao_existe");
    EXPECT_FALSE(d.CanRead());
    EXPECT_THROW(d.Ativar(), EVIRiDeviceException);
    EXPECT_FALSE(d.Ativo());
    d.SetPorta("BTH:00:11:22:33:44:55");
    EXPECT_THROW(d.Ativar(), EVIRiDeviceException);
}

// A pseudo-terminal stands in for the serial line: the device opens the
// slave side as its port, the test plays the printer on the master side.
class DeviceSerial : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::ptsname(master_);
        // Raw on the master side too, so bytes pass unchanged both ways.
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        dev_.SetPorta(slave_);
        dev_.SetTimeOutMilissegundos(300);
    }
    void TearDown() override {
        dev_.Desativar();
        ::close(master_);
    }
    // What the printer side has received within the time given (it returns
    // as soon as want bytes came).
    std::string Received(std::size_t want, int ms = 30000) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + Ms(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[256];
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }
    // The printer answers; returns once the bytes wait in the station's input
    // queue (the terminal passes them on in its own time), so that a read
    // with a short time-out finds them however loaded the machine.
    void Answer(std::string_view bytes) {
        const int fd = ::open(slave_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        int antes = 0;
        ::ioctl(fd, FIONREAD, &antes);
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int fila = 0;
        while (::ioctl(fd, FIONREAD, &fila) == 0 && fila < antes + static_cast<int>(bytes.size()) &&
               std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(Ms(1));
        ::close(fd);
    }

    int master_ = -1;
    std::string slave_;
    TVIRiDevice dev_;
};

TEST_F(DeviceSerial, WritesAndReadsByCountTerminatorAndTimeOut) {
    ASSERT_TRUE(dev_.IsSerialPort()) << slave_;
    dev_.Ativar();
    dev_.EnviaString(std::string("\x1d\x49\x01\x00", 4));
    EXPECT_EQ(Received(4), std::string("\x1d\x49\x01\x00", 4));

    Answer("\x12\x34");
    EXPECT_EQ(dev_.LeString(0, 2), "\x12\x34");

    // Bytes after the terminator stay for the next read.
    Answer(std::string("_TM-T20\0next", 12));
    EXPECT_EQ(dev_.LeString(500, 0, std::string_view("\0", 1)), "_TM-T20");
    EXPECT_EQ(dev_.LeString(500, 4), "next");

    // Nothing arrives: both bounded forms give up after the time-out.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(dev_.LeString(150, 1), EVIRiDeviceException);
    EXPECT_THROW(dev_.LeString(150, 0, "\r"), EVIRiDeviceException);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, Ms(280));
    EXPECT_LT(took, Ms(30000));

    // Count 0: whatever arrives within the time-out, no error.
    Answer("abc");
    EXPECT_EQ(dev_.LeString(200, 0), "abc");
    EXPECT_EQ(dev_.LeString(50, 0), "");
}

TEST_F(DeviceSerial, LimparDiscardsPendingInput) {
    dev_.Ativar();
    Answer("velho");
    dev_.Limpar();
    Answer("\x14");
    EXPECT_EQ(dev_.LeString(300, 1), "\x14");
}

TEST_F(DeviceSerial, AppliesLineParametersAndInterByteInterval) {
    dev_.ParamsString("BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS");
    dev_.SendBytesInterval = 30;
    dev_.Ativar();
    int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    // A pseudo-terminal always keeps 8 data bits without parity; stop bits,
    // flow control and speed stick.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));

    auto t0 = std::chrono::steady_clock::now();
    dev_.EnviaString("12345");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, Ms(4 * 30));
    EXPECT_EQ(Received(5), "12345");
}

// A serial printer that stops taking bytes (its buffer full: here the far
// end of the line reads nothing) and reads again once the device gave up:
// the port's output queue was flushed, so it gets what it had taken in and
// nothing more of the job (fault: the queue was left to drain, and the job
// came out after the till had given up on it). A normal close leaves the
// queue to be delivered whole.
TEST_F(DeviceSerial, WhatTheDeviceGaveUpOnIsFlushedFromTheLine) {
    // Everything the printer side reads until the line is closed.
    const auto leTudo = [this] {
        std::string got;
        char buf[4096];
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limite) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;  // the line closed (EIO) once all was read
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    };
    dev_.Ativar();
    const auto inicio = std::chrono::steady_clock::now();
    try {
        dev_.EnviaString(std::string(1 << 20, 'x'));
        FAIL() << "the line took 1 MB with no one reading";
    } catch (const EVIRiDeviceNaoRecebeu& e) {
        EXPECT_EQ(std::string(e.what()), "A impressora parou de receber dados na porta " + slave_ +
                                             ": confira se a impressora está ligada, com papel e com a tampa "
                                             "fechada, e se o cabo está conectado");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, kLimiteDaParada);
    EXPECT_FALSE(dev_.Ativo());
    // What the printer side had taken in when the device gave up.
    int tinha = 0;
    ASSERT_EQ(::ioctl(master_, FIONREAD, &tinha), 0);
    EXPECT_GT(tinha, 0);
    EXPECT_EQ(leTudo().size(), static_cast<std::size_t>(tinha)) << "the queued rest reached the printer";

    dev_.Ativar();
    dev_.EnviaString(std::string(8000, 'y'));
    dev_.Desativar();
    EXPECT_EQ(leTudo(), std::string(8000, 'y')) << "a normal close delivers every byte";
}

TEST_F(DeviceSerial, UsbPrinterPortReadsAndWritesItsDevice) {
    // "USB:" names the printer-class device; a pseudo-terminal stands in.
    TVIRiDevice usb;
    usb.SetPorta("USB:" + slave_);
    ASSERT_EQ(usb.DeviceType(), T::dtUSB);
    usb.Ativar();
    usb.EnviaString("\x1b@");
    EXPECT_EQ(Received(2), "\x1b@");
    Answer("\x16");
    EXPECT_EQ(usb.LeString(500, 1), "\x16");
}

TEST(DeviceTcp, PeerClosingEndsTheReadKeepingWhatCame) {
    const pdv::testing::LoopbackListener escuta(1);
    ASSERT_NE(escuta.Port(), 0);
    const int s = escuta.Fd();
    std::thread peer([s] {
        int c = ::accept(s, nullptr, nullptr);
        (void)!::write(c, "abc", 3);
        ::close(c);
    });
    TVIRiDevice d;
    d.SetPorta("TCP:127.0.0.1:" + std::to_string(escuta.Port()));
    d.Ativar();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(d.LeString(60000, 0), "abc");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, Ms(30000));  // no wait for the time-out
    try {
        d.LeString(3000, 1);
        FAIL() << "read from a closed connection";
    } catch (const EVIRiDeviceException& e) {
        EXPECT_NE(std::string(e.what()).find("Conexão encerrada pela impressora na porta TCP:127.0.0.1:"),
                  std::string::npos)
            << e.what();
    }
    peer.join();
}

// A peer with a small receive buffer that takes bytes in at a set pace
// (a deliberately slow fake: it sleeps between reads) and, once it has
// them all, answers one byte; or never reads at all.
class PeerLento {
public:
    PeerLento(std::size_t total, std::size_t porPasso, bool le = true) {
        const int buffer = 2048;
        ::setsockopt(escuta_.Fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        thread_ = std::thread([=, this] {
            const int c = ::accept(escuta_.Fd(), nullptr, nullptr);
            std::vector<char> buf(porPasso);
            for (std::size_t lidos = 0; le && lidos < total && !fim_;) {
                std::this_thread::sleep_for(Ms(50));
                const ssize_t n = ::read(c, buf.data(), buf.size());
                if (n <= 0)
                    break;
                lidos += static_cast<std::size_t>(n);
            }
            if (le)
                (void)!::write(c, "\x16", 1);
            while (!fim_)
                std::this_thread::sleep_for(Ms(10));
            ::close(c);
        });
    }
    ~PeerLento() {
        fim_ = true;
        thread_.join();
    }
    int Port() const { return escuta_.Port(); }

private:
    const pdv::testing::LoopbackListener escuta_{1};
    std::atomic<bool> fim_{false};
    std::thread thread_;
};

// A request the peer takes in for longer than the read's time-out: the
// time-out runs from the moment the peer has taken it, so its answer is
// read (fault: it ran from the write, and the answer came too late).
TEST(DeviceTcp, TheTimeOutRunsFromWhenThePeerHasTakenWhatWasWritten) {
    // 64 kB at 640 bytes each 50 ms: some 5 s.
    PeerLento peer(64000, 640);
    TVIRiDevice d;
    d.SetPorta("TCP:127.0.0.1:" + std::to_string(peer.Port()));
    d.SetTimeOutMilissegundos(2500);
    d.Ativar();
    d.EnviaString(std::string(64000, 'x'));
    EXPECT_GT(d.BytesNaoEntregues(), 0u) << "all taken at once: the peer is not slow";
    EXPECT_EQ(d.LeString(0, 1), "\x16");
    EXPECT_EQ(d.BytesNaoEntregues(), 0u);
}

// A peer that stops taking what was written (a printer out of paper with
// its buffer full: a link that passes 4000 bytes, then takes nothing more
// and keeps the connection open): the read fails once nothing moved for as
// long as a stalled write is given, saying how many bytes did not reach it
// and what to check; a floor given for the answer (the time a printer takes
// to print what it took) does not keep it waiting (fault: a stall ended the
// wait only after the floor, minutes for a long receipt).
TEST(DeviceTcp, AHandOverThatStallsEndsTheReadWhateverTheFloor) {
    for (const auto piso : {Ms(0), Ms(100000)}) {
        SCOPED_TRACE(piso.count());
        PeerLento peer(1 << 30, 65536);
        pdv::testing::SlowLoopbackLink link(peer.Port(), 50'000'000);
        link.StopReadingAfter(4000);
        TVIRiDevice d;
        d.SetPorta("TCP:127.0.0.1:" + std::to_string(link.Port()));
        d.SetTimeOutMilissegundos(300);
        d.Ativar();
        d.EnviaString(std::string(64000, 'x'));
        const auto inicio = std::chrono::steady_clock::now();
        try {
            d.LeString(0, 1, {}, piso > Ms(0) ? inicio + piso : std::chrono::steady_clock::time_point{});
            FAIL() << "an answer from a peer that took nothing";
        } catch (const EVIRiDeviceSemResposta& e) {
            FAIL() << "told as a silent printer: " << e.what();
        } catch (const EVIRiDeviceException& e) {
            const std::string texto = e.what();
            const std::string inicioTexto = "A impressora não recebeu ";
            ASSERT_EQ(texto.rfind(inicioTexto, 0), 0u) << texto;
            const std::size_t n = std::stoul(texto.substr(inicioTexto.size()));
            EXPECT_GT(n, 0u);
            EXPECT_LE(n, 64000u - 4000u);
            EXPECT_EQ(texto.substr(inicioTexto.size() + std::to_string(n).size()),
                      " bytes enviados na porta " + d.Porta() +
                          " e não respondeu: confira se a impressora está ligada, com papel e com a tampa fechada, e "
                          "se o cabo está conectado");
        }
        const auto esperou = std::chrono::steady_clock::now() - inicio;
        EXPECT_GE(esperou, Ms(d.EsperaSemProgressoMs()));
        EXPECT_LT(esperou, kLimiteDaParada) << "the floor kept the read waiting, or the stall limit is too long";
        EXPECT_EQ(link.Passed(), 4000u);
        EXPECT_FALSE(d.Ativo()) << "given up: the port is closed";
    }
}

// A printer that stops reading (its buffer full: the cover open, out of
// paper) and reads again later: a peer with a small receive buffer that
// takes `antes` bytes, then nothing until Retoma(), then everything until
// the connection ends. At Retoma() the bytes its system had taken in for it
// are noted: what it gets after that beyond them came from the sender's
// queue.
class PeerQueParaDeLer {
public:
    explicit PeerQueParaDeLer(std::size_t antes) {
        const int buffer = 2048;
        ::setsockopt(escuta_.Fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        thread_ = std::thread([this, antes] {
            const int c = ::accept(escuta_.Fd(), nullptr, nullptr);
            char buf[4096];
            while (lidos_ < antes) {
                const ssize_t n = ::read(c, buf, std::min(sizeof buf, antes - lidos_));
                if (n <= 0)
                    break;
                lidos_ += static_cast<std::size_t>(n);
            }
            parado_ = true;
            while (!retomar_)
                std::this_thread::sleep_for(Ms(2));
            int fila = 0;
            ::ioctl(c, FIONREAD, &fila);
            tinha_ = lidos_ + static_cast<std::size_t>(std::max(fila, 0));
            // Until the end of the connection: closed in order (0) or reset.
            for (;;) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 60000) <= 0)
                    break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                lidos_ += static_cast<std::size_t>(n);
            }
            ::close(c);
            fim_ = true;
        });
    }
    ~PeerQueParaDeLer() {
        retomar_ = true;
        thread_.join();
    }
    int Port() const { return escuta_.Port(); }
    bool Parado() const { return parado_; }
    // Reads again; true once the connection has ended (a minute at most).
    bool Retoma() {
        retomar_ = true;
        return pdv::testing::EsperaAte([this] { return fim_.load(); });
    }
    std::size_t Tinha() const { return tinha_; }  // read or held by its system at Retoma()
    std::size_t Recebidos() const { return lidos_; }  // all it read

private:
    const pdv::testing::LoopbackListener escuta_{1};
    std::atomic<bool> parado_{false}, retomar_{false}, fim_{false};
    std::atomic<std::size_t> lidos_{0}, tinha_{0};
    std::thread thread_;
};

// Once the device gives up on what it wrote, none of it reaches the printer
// when it reads again: the connection is reset, its queue dropped, and the
// printer gets what it had taken in and no byte more; "não recebeu N bytes"
// stays true (fault: the connection was closed in order, and the system
// handed the whole job over as soon as the printer read again, so a receipt
// the till had given up on came out, and again when printed again). A
// normal close still delivers every byte.
TEST(DeviceTcp, WhatTheDeviceGaveUpOnNeverReachesThePrinterLater) {
    enum class Fim { leituraParada, escritaParada, fechamentoNormal };
    struct Caso {
        const char* nome;
        Fim fim;
        std::size_t bytes;  // written
    } casos[] = {
        {"the hand-over before a read stalls", Fim::leituraParada, 64000},
        {"the write stalls", Fim::escritaParada, 64u << 20},
        {"closed in order", Fim::fechamentoNormal, 64000},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PeerQueParaDeLer peer(1000);
        TVIRiDevice d;
        d.SetPorta("TCP:127.0.0.1:" + std::to_string(peer.Port()));
        d.SetTimeOutMilissegundos(300);
        d.Ativar();
        const std::string trabalho(caso.bytes, 'x');
        std::size_t naoRecebidos = 0;
        const auto inicio = std::chrono::steady_clock::now();
        try {
            d.EnviaString(trabalho);
            ASSERT_NE(caso.fim, Fim::escritaParada) << "a peer that stopped reading took " << caso.bytes << " bytes";
            if (caso.fim == Fim::fechamentoNormal) {
                EXPECT_GT(d.BytesNaoEntregues(), 0u);
                d.Desativar();
            } else {
                d.LeString(0, 1);
                ADD_FAILURE() << "an answer from a peer that reads nothing";
            }
        } catch (const EVIRiDeviceNaoRecebeu& e) {
            const std::string texto = e.what();
            if (caso.fim == Fim::leituraParada) {
                const std::string inicioTexto = "A impressora não recebeu ";
                ASSERT_EQ(texto.rfind(inicioTexto, 0), 0u) << texto;
                naoRecebidos = std::stoul(texto.substr(inicioTexto.size()));
            } else {
                EXPECT_EQ(texto, "A impressora parou de receber dados na porta " + d.Porta() +
                                     ": confira se a impressora está ligada, com papel e com a tampa fechada, e se o "
                                     "cabo está conectado");
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, kLimiteDaParada);
        EXPECT_FALSE(d.Ativo());
        ASSERT_TRUE(pdv::testing::EsperaAte([&] { return peer.Parado(); }));
        ASSERT_TRUE(peer.Retoma());
        if (caso.fim == Fim::fechamentoNormal) {
            EXPECT_EQ(peer.Recebidos(), caso.bytes) << "a normal close delivers every byte";
            EXPECT_EQ(d.BytesEscritos(), caso.bytes);
            EXPECT_EQ(d.BytesEntregues(), caso.bytes);
            continue;
        }
        EXPECT_EQ(peer.Recebidos(), peer.Tinha()) << "bytes of the job given up on reached the printer later";
        EXPECT_LT(peer.Recebidos(), caso.bytes);
        // The device tells, after giving up, how much of what it was given
        // the printer had taken: where the printer was left in the job.
        EXPECT_EQ(d.BytesEntregues(), peer.Recebidos());
        EXPECT_GT(d.BytesEscritos(), d.BytesEntregues());
        EXPECT_LE(d.BytesEscritos(), caso.bytes);
        if (caso.fim == Fim::leituraParada) {
            EXPECT_GT(naoRecebidos, 0u);
            EXPECT_EQ(peer.Recebidos(), caso.bytes - naoRecebidos) << "the count of bytes not received";
        }
    }
}

// A read the port refuses reads in Portuguese, with the port and the cause
// named by the program, never the system's English (fault: the message held
// "Connection reset by peer").
TEST(DeviceTcp, AReadFailureReadsInPortuguese) {
    const pdv::testing::LoopbackListener escuta(1);
    ASSERT_NE(escuta.Port(), 0);
    const int s = escuta.Fd();
    std::atomic<bool> leu{false};
    std::thread peer([s, &leu] {
        const int c = ::accept(s, nullptr, nullptr);
        char b[16];
        (void)!::read(c, b, sizeof b);
        const linger agora{1, 0};  // closed with a reset
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
        ::close(c);
        leu = true;
    });
    TVIRiDevice d;
    d.SetPorta("TCP:127.0.0.1:" + std::to_string(escuta.Port()));
    d.Ativar();
    d.EnviaString("\x10\x04\x01");
    ASSERT_TRUE(pdv::testing::EsperaAte([&] { return leu.load(); }));
    try {
        d.LeString(30000, 1);
        FAIL() << "read from a reset connection";
    } catch (const EVIRiDeviceException& e) {
        EXPECT_EQ(std::string(e.what()), "Não foi possível ler a resposta da impressora na porta " + d.Porta() + " (" +
                                             MotivoFalhaSistema(ECONNRESET) +
                                             "): confira se a impressora está ligada e conectada (cabo ou rede) e "
                                             "tente de novo");
        EXPECT_EQ(std::string(e.what()).find(std::strerror(ECONNRESET)), std::string::npos);
    }
    peer.join();
}

// A read that waits tells its owner, about five times a second, so the
// cashier can be told the printer is waited for; a printer that answers
// nothing is told apart from a port that failed.
TEST(DeviceTcp, AWaitingReadTellsItsOwnerAndASilentPeerIsNoPortFailure) {
    const pdv::testing::LoopbackListener escuta(1);
    TVIRiDevice d;
    d.SetPorta("TCP:127.0.0.1:" + std::to_string(escuta.Port()));
    d.Ativar();  // the system takes the connection; no one answers
    int avisos = 0;
    d.AoAguardar = [&] { ++avisos; };
    EXPECT_THROW(d.LeString(700, 1), EVIRiDeviceSemResposta);
    EXPECT_GE(avisos, 2);
}

// A read without its answer lasts to its deadline, never less, whether it
// waits in one piece, in slices that tell its owner it goes on, or to a
// floor given (fault: the time left was cut to whole milliseconds, and a
// read ended a fraction of one early: a silent printer was told silent
// before the time it was given).
TEST(DeviceTcp, AReadLastsToItsDeadlineNeverLess) {
    const pdv::testing::LoopbackListener escuta(1);
    TVIRiDevice d;
    d.SetPorta("TCP:127.0.0.1:" + std::to_string(escuta.Port()));
    d.Ativar();  // the system takes the connection; no one answers
    using Relogio = std::chrono::steady_clock;
    for (int i = 0; i < 3; ++i) {
        for (const bool avisa : {false, true}) {
            d.AoAguardar = avisa ? std::function<void()>([] {}) : nullptr;
            auto inicio = Relogio::now();
            EXPECT_THROW(d.LeString(37, 1), EVIRiDeviceSemResposta);
            EXPECT_GE(Relogio::now() - inicio, Ms(37)) << avisa;
            inicio = Relogio::now();
            const auto piso = inicio + std::chrono::microseconds(233'700);
            EXPECT_THROW(d.LeString(20, 0, "\n", piso), EVIRiDeviceSemResposta);
            EXPECT_GE(Relogio::now(), piso) << avisa;
        }
    }
}

// The cashier reads a refused connection in Portuguese, with the port, the
// cause and what to do (fault: "Erro ao conectar em ...: Connection refused").
TEST(DeviceTcp, ConnectionRefusedReadsInPortugueseNamingThePort) {
    // A port held by the test where nothing listens.
    const pdv::testing::RefusedLoopbackPort recusada;
    ASSERT_GT(recusada.Port(), 0);
    TVIRiDevice d;
    std::string porta = "TCP:127.0.0.1:" + std::to_string(recusada.Port());
    d.SetPorta(porta);
    try {
        d.Ativar();
        FAIL() << "connected to a closed port";
    } catch (const EVIRiDeviceException& e) {
        EXPECT_EQ(std::string(e.what()), "Sem conexão com a impressora em " + porta +
                                             " (conexão recusada): confira se ela está ligada e no cabo de rede, e "
                                             "se o endereço nas configurações está certo");
    }
    EXPECT_FALSE(d.Ativo());
}

}  // namespace
}  // namespace pdv
