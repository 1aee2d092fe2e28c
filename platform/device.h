#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace pdv {

// Kind of port named by a port text (see TVIRiDevice::TipoDaPorta).
enum class TVIRiDeviceType {
    dtNenhum,  // no device: writes are dropped, reads answer nothing
    dtFile,  // "FILE:path", "*.txt" or another path: bytes appended to a file
    dtSerial,  // "/dev/ttyS0", "/dev/ttyUSB0", "COM1"...: termios
    dtParallel,  // "/dev/lp0", "/dev/usb/lp0": character device, write only
    dtTCP,  // "TCP:host[:port]", port 9100 when missing
    dtRawPrinter,  // "RAW:queue", "*" (default queue) or an installed queue name: raw CUPS job
    dtHook,  // "DLL...": the application's send/read functions
    dtUSB,  // "USB", "USB:/dev/usb/lp1", "\\?\usb...": USB printer class device, read/write
    dtBlueTooth  // "BTH:...": not available on this platform (Ativar raises)
};

// The identifier as written in code, e.g. "dtSerial".
const char* DeviceTypeToStr(TVIRiDeviceType t);
// Whether replies can be read from ports of this type (status, information).
bool DeviceTypeCanRead(TVIRiDeviceType t);

// Errors of the device layer (open, write, read time-out, port change while
// active), with Portuguese messages.
class EVIRiDeviceException : public EVIRiException {
public:
    explicit EVIRiDeviceException(const std::string& message) : EVIRiException(message) {}
};

// A read that ended without the answer awaited while the port itself was
// sound: the device had taken everything written before and said nothing
// in time. Any other failure of a read (a hand-over that stopped, a
// connection closed or broken) is the port's, told by EVIRiDeviceException.
class EVIRiDeviceSemResposta : public EVIRiDeviceException {
public:
    explicit EVIRiDeviceSemResposta(const std::string& message) : EVIRiDeviceException(message) {}
};

// The device stopped taking what was written (a write, or the hand-over of
// what was written before a read, made no progress for the stall limit): a
// printer whose buffer is full (paper out, cover open, still printing what
// it holds) or whose cable was pulled.
class EVIRiDeviceNaoRecebeu : public EVIRiDeviceException {
public:
    explicit EVIRiDeviceNaoRecebeu(const std::string& message) : EVIRiDeviceException(message) {}
};

// What the cashier checks when the printer stops taking what it is sent,
// after the cause ("A impressora não recebeu …: " + this).
inline constexpr const char* kConfiraPapelETampa =
    "confira se a impressora está ligada, com papel e com a tampa fechada, e se o cabo está conectado";

enum class TVIRiSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum class TVIRiSerialStop { s1, s1eMeio, s2 };
enum class TVIRiHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// A port to a device (receipt printer, drawer...) chosen by a port text.
// Not thread-safe: one owner uses it from one thread.
//
// Giving up: once a write or a read fails with bytes written and not yet
// taken by the device (a stall, a broken connection, a time-out with bytes
// still queued), the device drops what the system still holds for it and
// closes the port (Ativo() is false after it): nothing more of what was
// written reaches the device, so a job given up on never comes out later
// (and a count of bytes the device did not take stays true). A network
// connection is reset instead of closed (its send queue discarded); a
// serial port's output queue is flushed. A USB printer-class or parallel
// device has no call to drop what its driver queued: closing it ends the
// transfer in flight where the driver cancels it, and what the device took
// before stays there. Desativar, the normal close, delivers every byte.
//
// Reads: every read waits at most its time-out; LeString with a count or a
// terminator raises EVIRiDeviceException when the time-out passes first.
// An answer cannot come before the request written ahead of it has reached
// the device, so a read's time-out runs from the moment the device has
// taken what was written: while bytes written before still wait on the way
// (a network printer that has not acknowledged them, a serial line still
// sending) and their number keeps falling, the read goes on waiting; when
// it stops falling for as long as a stalled write is given, the read fails
// then, however long the caller meant to wait (a printer out of paper with
// its buffer full takes nothing more, and its answer is behind what it
// does not take).
class TVIRiDevice {
public:
    TVIRiDevice();
    ~TVIRiDevice();
    TVIRiDevice(const TVIRiDevice&) = delete;
    TVIRiDevice& operator=(const TVIRiDevice&) = delete;

    // Component name (the printer names its device "VIRiDevice").
    const std::string& Nome() const { return nome_; }
    void SetNome(std::string nome) { nome_ = std::move(nome); }

    // Port text. Changing it while active raises EVIRiDeviceException;
    // setting the same text is accepted.
    const std::string& Porta() const { return porta_; }
    void SetPorta(const std::string& porta);

    // Device type decided by the current port text.
    TVIRiDeviceType DeviceType() const { return tipo_; }
    bool IsSerialPort() const { return tipo_ == TVIRiDeviceType::dtSerial; }
    bool IsTCPPort() const { return tipo_ == TVIRiDeviceType::dtTCP; }
    bool CanRead() const { return DeviceTypeCanRead(tipo_); }

    // Type of a port text, by the ordered rules: "*" raw default queue;
    // "NULL"; "TCP:"; "RAW:"; "BTH:"; ".TXT" suffix or "FILE:"; "/dev/" with
    // "/lp" at the fifth character or later; "COM" or other "/dev/"; "DLL";
    // "USB" or "\\?\usb"; an installed print queue; other text with "/" a
    // file; anything else no device.
    static TVIRiDeviceType TipoDaPorta(std::string_view porta);

    // TCP parts of the port text ("TCP:host[:port]"); empty for other types.
    std::string TCPHost() const;
    std::string TCPPort() const;  // "9100" when not given

    // Time-out of reads (and of a stalled write), in milliseconds; below 1
    // is taken as 1. Default 1000 (the printer component sets 300).
    int TimeOutMilissegundos() const { return timeOutMs_; }
    void SetTimeOutMilissegundos(int ms);
    // The longest a write, or the hand-over of what was written before a
    // read, may go without progress: the time-out, at least 5 s (a printer
    // busy cutting or feeding stops taking bytes for a while).
    int EsperaSemProgressoMs() const;

    // Serial parameters (used by dtSerial only). Defaults 9600 8N1, no handshake.
    int Baud = 9600;
    int Data = 8;  // 5 to 8
    TVIRiSerialParity Parity = TVIRiSerialParity::pNone;
    TVIRiSerialStop Stop = TVIRiSerialStop::s1;
    TVIRiHandShake HandShake = TVIRiHandShake::hsNenhum;

    // Inter-byte send interval: with SendBytesInterval > 0 (ms), writes go
    // out SendBytesCount bytes at a time (1 when 0), pausing that long between
    // pieces, for slow printers without flow control. 0 = no pause.
    int SendBytesCount = 0;
    int SendBytesInterval = 0;

    // The serial parameters as text, e.g.
    // "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE=Nenhum SENDBYTESCOUNT=0
    // SENDBYTESINTERVAL=0".
    // With onlyException true, only the values that differ from the defaults.
    std::string DeviceToString(bool onlyException) const;
    // Reads the same keys (any order, missing keys keep their value); an
    // invalid value raises EVIRiDeviceException and changes nothing.
    void ParamsString(std::string_view text);

    // Open and close the port. Ativar on an active device does nothing; an
    // open failure raises and leaves it inactive. Desativar never raises and
    // leaves what was written to reach the device (a network connection
    // closed in order, its queue still sent).
    void Ativar();
    void Desativar();
    bool Ativo() const;
    // Gives up on what was written: drops what the system still holds for
    // the device (see the class), then closes the port. Never raises.
    void Abandonar();

    // Writes all bytes (opening nothing: the device must be active); raises
    // EVIRiDeviceException when the port is not active or the write fails
    // (EVIRiDeviceNaoRecebeu when the device stopped taking bytes); a write
    // that failed gives up (Abandonar).
    void EnviaString(std::string_view bytes);
    void EnviaByte(std::uint8_t b) { EnviaString(std::string_view(reinterpret_cast<const char*>(&b), 1)); }

    // Reads from the port; a time-out of 0 or less takes TimeOutMilissegundos.
    // - terminador not empty: reads until it arrives and returns the bytes
    //   before it (the terminator is consumed, not returned);
    // - otherwise numBytes > 0: exactly that many bytes;
    // - otherwise: whatever arrives until the time-out passes (no error).
    // The time-out runs from when the device has taken what was written
    // before (see the class); esperaAte, when given, keeps the wait going at
    // least until then once the device has taken it all (a device that
    // works through what it took before it answers, such as a printer
    // printing a job); a hand-over that stops moving ends the wait first.
    // Raises EVIRiDeviceSemResposta on a time-out in the first two forms,
    // EVIRiDeviceNaoRecebeu on a hand-over that stalls ("A impressora não
    // recebeu N bytes…", with what to check), EVIRiDeviceException on a port
    // that fails or cannot be read, or when not active. A read that failed
    // with bytes still on their way gives up (Abandonar). A dtNenhum port
    // answers nothing at once (the first two forms raise the time-out
    // without waiting). The wait lasts to its deadline, never less.
    std::string LeString(int timeOutMs = 0, int numBytes = 0, std::string_view terminador = {},
                         std::chrono::steady_clock::time_point esperaAte = {});
    // One byte within the time-out (raises on time-out).
    std::uint8_t LeByte(int timeOutMs = 0);

    // Discards input that has arrived and not been read (nothing on ports
    // that cannot be read; nothing when inactive).
    void Limpar();

    // Told about five times a second while a write waits for the port to
    // take bytes or a read waits for its answer, so the owner can tell the
    // operator that the device is being waited for. It must not use the
    // device.
    std::function<void()> AoAguardar;

    // Bytes written that the device has not taken yet: on a network port
    // those it has not acknowledged, on a serial port those the line has
    // not sent yet; 0 on other ports (they cannot tell) and when inactive.
    std::size_t BytesNaoEntregues() const;
    // Of the port's last opening (kept after it closes, until it opens
    // again): the bytes the system took to send to the device (a write that
    // failed counts those it took), and of those the ones the device has
    // taken, as far as the port tells (the written less BytesNaoEntregues);
    // after a give-up (Abandonar) as they stood when it gave up; after a
    // normal close, all of them.
    std::size_t BytesEscritos() const;
    std::size_t BytesEntregues() const;

    // dtHook port: the application's functions. Ativar raises when the send
    // function is missing; reads without HookLeString answer nothing.
    // HookLeString(timeOutMs, numBytes) returns what arrived.
    std::function<void(std::string_view)> HookEnviaString;
    std::function<std::string(int, int)> HookLeString;

    // Back end of an open port (one per device kind, in device.cpp).
    class Backend;

private:
    std::string nome_;
    std::string porta_;
    TVIRiDeviceType tipo_ = TVIRiDeviceType::dtNenhum;
    int timeOutMs_ = 1000;
    std::unique_ptr<Backend> backend_;
    bool ativoSemBackend_ = false;  // dtNenhum open
    std::string pending_;  // read past a terminator, kept for the next read
    // BytesEscritos and BytesEntregues once the port has closed.
    std::size_t escritos_ = 0;
    std::size_t entregues_ = 0;
    void RequireActive() const;
};

}  // namespace pdv
