#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulators/backoffice/backofficedata.h"

namespace pdv::sim {

// One operator the simulated back office knows.
struct SimOperator {
    std::int64_t id = 0;
    std::string name;  // login name (compared without regard to case)
    std::string passwordMd5;  // 32 lower-case hex digits of MD5(upper-cased password)
};

struct BackofficeSimConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // classic API; 0 = an ephemeral port
    int v2Port = 0;  // v2 API; 0 = an ephemeral port, -1 = not served (the program's default: 8091)
    std::string certFile;  // server certificate and key (PEM)
    std::string keyFile;
    std::string tenant = "loja";
    std::vector<SimOperator> operators;
    std::int32_t buildLatest = 120;  // "ultima" of the ping
    bool pinpad = false;  // the login's "pinpad": the station has a TEF PIN pad
    std::int32_t buildMinimum = 100;  // "minima" of the ping
    std::int32_t stationStatus = 3;  // "status" of GET /status/
    std::string dataDir;  // the data folder (see BackofficeData); "" = none
    // The SQLite file of what the station sent (uploads, documents, the
    // customers, orders and vouchers it changed), kept across restarts;
    // "" = memory only, gone with the simulator.
    std::string estadoArquivo;
    std::int32_t generatedProducts = 0;  // made-up products added to the catalogue
    // The A1 certificate the certificate resource hands out, read when it is
    // asked for (PKCS#12 file and its password), with the store's CSC; "" =
    // the data folder's certificado.json.
    std::string certificatePfx;
    std::string certificatePassword;
    std::string csc = "0123456789ABCDEF0123456789ABCDEF";
    std::int32_t cscId = 1;
    // A session left unused this long (by the simulator's clock) is closed,
    // as a web service expires idle sessions: its token is then refused
    // (401). 0 = sessions stay open until log-off or a restart.
    std::int32_t sessionIdleSeconds = 1800;
};

// The certificate password as the back office scrambles it for a station:
// the seed as the first hex pair, then each character XOR the key (walked
// from the day of the year of the login date, mod 10) XOR the seed, and a
// closing pair that decodes to the key's own character.
std::string ScrambleCertificatePassword(const std::string& key, const std::string& password, int dayOfYear,
                                        unsigned char seed);

// What the simulator saw of one request.
struct SimRequest {
    int port = 0;  // the port it arrived on
    int remotePort = 0;  // the peer's port: requests on one connection share it
    std::string method;
    std::string path;  // target as received, query included
    std::string user;  // Basic authentication, decoded ("" without)
    std::string password;
    std::string contentType;
    std::string userAgent;
    std::string body;
    std::map<std::string, std::string> form;  // form-encoded body, decoded
    std::map<std::string, std::string> query;  // query parameters, decoded
};

// application/x-www-form-urlencoded value: "%XX" is a byte, "+" a blank.
std::string FormDecode(std::string_view s);
// That many random bytes as lower-case hex digits (empty when the random
// source fails).
std::string RandomHex(int bytes);

// A failure to inject into the answers of the requests whose path begins
// with pathPrefix (every request when empty).
struct SimFault {
    std::string pathPrefix{};
    std::string bodyContains{};  // only requests whose body holds this text (any when empty)
    int status = 0;  // answer with this status (0: the normal one; 204 and 304 have no body)
    std::string body{};  // body of that answer (JSON {"resp": ...} when empty)
    bool notJson = false;  // the body is plain text that is not JSON
    std::size_t bodyBytes = 0;  // the body is this many bytes "x"
    int delayMs = 0;  // wait this long before answering
    // When not 0: the answer announces its whole body but the connection
    // drops after this many bytes of it (a transfer broken halfway).
    std::size_t cutAfterBytes = 0;
    // When not 0: the body goes one byte every trickleMs milliseconds.
    int trickleMs = 0;
    bool endless = false;  // a chunked body of "x" that never ends
};

// Reads one fault switch of the simulator program into fault: name is the
// option ("--fault-status"), value its argument (ignored by the two
// switches that take none, --fault-not-json and --fault-endless). False
// when the option is unknown or its number is not valid.
bool SetFaultOption(SimFault& fault, const std::string& name, const std::string& value);
// Whether a fault option takes no argument.
bool FaultOptionIsSwitch(const std::string& name);

// The back-office service as the station sees it: HTTPS, HTTP Basic
// authentication, form-typed bodies and JSON answers, on the classic port
// and on the v2 port. Endpoints: POST /login/<tenant>/[<station>],
// POST /logoff/, GET /ping/, GET /status/ and, for an open session, those of
// the data (BackofficeData); anything else is 404. Sessions live in memory
// only: a restart, or an idle time past sessionIdleSeconds, forgets them
// and their tokens get 401. Every request is
// recorded, body included. Faults are kept per path prefix: a request gets
// the one with the longest prefix of its path.
class BackofficeSimulator {
public:
    explicit BackofficeSimulator(BackofficeSimConfig config);
    ~BackofficeSimulator();
    BackofficeSimulator(const BackofficeSimulator&) = delete;
    BackofficeSimulator& operator=(const BackofficeSimulator&) = delete;

    // Reads the data folder, binds the ports and serves in background
    // threads; false (with Error()) when a data file is not valid JSON, a
    // port cannot be bound or the certificate not loaded.
    bool Start();
    void Stop();  // also ends injected delays at once
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    int V2Port() const { return v2Port_; }

    std::vector<SimRequest> Requests() const;
    void ClearRequests();

    void SetFault(SimFault fault);  // replaces the fault of the same path prefix
    void ClearFault();  // every fault
    void ClearFault(const std::string& pathPrefix);

    // What becomes of PIX charges created from now on ("LIQUIDATED" or
    // "REJECTED"; empty: unchanged), and how long they stay ACTIVE first
    // (negative: unchanged).
    void SetPixOutcome(std::string outcome, std::chrono::milliseconds after);
    // The payer's bank answers now: every charge still ACTIVE takes its
    // outcome at its next query.
    void SettlePixCharges();
    // What the station uploaded (see BackofficeData).
    std::vector<BackofficeData::Json> Uploads(const std::string& resource) const;
    std::optional<std::string> Document(const std::string& key) const;
    std::map<std::string, std::string> Sales() const;
    std::optional<BackofficeData::Json> Voucher(std::int64_t id) const;
    std::optional<BackofficeData::Json> Customer(std::int64_t id) const;

    // data_nuvem of the login answer is the simulator's clock plus the skew;
    // the clock is the local time now unless a test gives another one. The
    // idle time of the sessions runs on the clock without the skew.
    void SetClockSkew(std::chrono::seconds skew);
    void SetClock(std::function<std::time_t()> clock);

    // Tokens handed out by logins whose sessions are still open (not
    // logged off nor expired).
    std::vector<std::string> OpenTokens() const;

    struct Server;

private:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::size_t cutAfter = 0;  // 0: the whole body is sent
        int trickleMs = 0;  // 0: at once
        bool endless = false;
    };
    Reply Handle(const SimRequest& rq);
    Reply Login(const SimRequest& rq, const std::string& tenant);
    // Whether the request carries an open session's credentials; a session
    // found idle too long is closed here, one in use has its idle time
    // start again.
    bool SessionOf(const SimRequest& rq);
    std::time_t Now() const;  // the clock, without the skew
    bool Expired(std::time_t lastUse) const;
    std::string NowText() const;
    // A new session for the operator, and the login's answer.
    Reply LoggedIn(std::int64_t id, const std::string& name);
    Reply Certificate() const;  // the certificate resource from the configured A1 file

    BackofficeSimConfig config_;
    std::unique_ptr<Server> classic_, v2_;
    int port_ = 0, v2Port_ = -1;
    std::string error_;

    mutable std::mutex m_;
    std::vector<SimRequest> requests_;
    std::vector<SimFault> faults_;
    BackofficeData data_;
    std::chrono::seconds skew_{0};
    std::function<std::time_t()> clock_;
    struct Session {
        std::int64_t id = 0;  // the operator's
        std::time_t lastUse = 0;
    };
    std::map<std::string, Session> sessions_;  // token -> session
    std::atomic<bool> stopping_{false};
};

}  // namespace pdv::sim
