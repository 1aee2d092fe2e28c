/*
 * Plays the station's back office over HTTPS, on one port for the classic endpoints and, when
 * configured, a second for /v2/. Each parsed request becomes a SimRequest, is recorded, may be
 * answered by a configured fault, and otherwise goes through login, session check and data_. A
 * login puts a token in sessions_; later requests send the user id and that token as Basic
 * credentials. The server threads and the test's own calls share requests, faults, sessions, clock
 * and data under the mutex m_. Start must succeed before anything is served, and Stop ends waiting
 * replies before joining the threads.
 */
#include "simulators/backoffice/backofficesim.h"
#include "simulators/fechaconexoes.h"
#include "simulators/portaexclusiva.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv::sim {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Decodes one form name or value: "a%2Fb+c" gives "a/b c". A "%" not followed by two hex digits is
// kept as it stands, so "50%" and "%4" come through unchanged instead of failing.
std::string FormDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Whether the request now answered on this thread went through the handler.
static thread_local bool handledHere = false;

// One listener and the thread that runs its accept loop. The thread uses the object behind http,
// so it must be joined before this struct goes; destroying a std::thread still joinable ends the
// program.
struct BackofficeSimulator::Server {
    std::unique_ptr<httplib::SSLServer> http;
    std::thread thread;
};

namespace {

// Splits at "&" and at the first "=" before decoding, so an encoded "%26" or "%3D" stays part of
// its value. "a=b=c" gives a -> "b=c", a name without "=" gets an empty value, and a repeated name
// keeps its last value.
std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> form;
    if (body.empty())
        return form;
    for (const std::string& pair : Split(body, '&')) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            form[FormDecode(pair)] = "";
        else
            form[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
    }
    return form;
}

std::string Resp(const std::string& text) { return json{{"resp", text}}.dump(); }

// Turns the library's request into the form that is recorded and handled. The port tells which of
// the two listeners took it, which Handle needs to keep /v2/ on its own port.
SimRequest Capture(const httplib::Request& req, int port) {
    SimRequest rq;
    rq.port = port;
    rq.remotePort = req.remote_port;
    rq.method = req.method;
    rq.path = req.target;  // as received: not decoded, query included
    rq.contentType = req.get_header_value("Content-Type");
    rq.userAgent = req.get_header_value("User-Agent");
    rq.body = req.body;
    const std::string auth = req.get_header_value("Authorization");
    std::string decoded;
    // With another scheme or bad Base64 the user and password are left unset, and the request is
    // still recorded. The split is at the first colon, so a password may hold colons; without one
    // the whole text is the user.
    if (StartsWith(auth, "Basic ") && Base64Decode(Trim(auth.substr(6)), decoded)) {
        const std::size_t colon = decoded.find(':');
        rq.user = decoded.substr(0, colon);
        if (colon != std::string::npos)
            rq.password = decoded.substr(colon + 1);
    }
    if (StartsWith(rq.contentType, "application/x-www-form-urlencoded"))
        rq.form = ParseForm(rq.body);
    // Only the first "?" starts the query; a later one stays inside the text given to ParseForm.
    const std::size_t mark = rq.path.find('?');
    if (mark != std::string::npos)
        rq.query = ParseForm(rq.path.substr(mark + 1));
    return rq;
}

}  // namespace

namespace {

// The fault switches of the program: flags, texts and numbers.
const std::map<std::string, bool SimFault::*> kFaultFlags = {{"--fault-not-json", &SimFault::notJson},
                                                             {"--fault-endless", &SimFault::endless}};
// Each option name points to the SimFault member it fills, so a new text option needs only an
// entry here.
const std::map<std::string, std::string SimFault::*> kFaultTexts = {{"--fault-path", &SimFault::pathPrefix},
                                                                    {"--fault-body", &SimFault::body},
                                                                    {"--fault-body-contains", &SimFault::bodyContains}};
// Each setter stores the number and says whether it is acceptable. It may store before it checks,
// because SetFaultOption hands it a copy.
const std::map<std::string, std::function<bool(SimFault&, std::int64_t)>> kFaultNumbers = {
    {"--fault-status",
     [](SimFault& f, std::int64_t n) {
         f.status = static_cast<int>(n);
         // 0 means no forced status: Handle then answers 200 if another part of the fault calls
         // for a made-up reply.
         return n == 0 || (n >= 100 && n <= 599);
     }},
    {"--fault-body-bytes", [](SimFault& f, std::int64_t n) { return f.bodyBytes = static_cast<std::size_t>(n), true; }},
    {"--fault-delay-ms", [](SimFault& f, std::int64_t n) { return f.delayMs = static_cast<int>(n), true; }},
    {"--fault-cut-after",
     [](SimFault& f, std::int64_t n) { return f.cutAfterBytes = static_cast<std::size_t>(n), true; }},
    {"--fault-trickle-ms", [](SimFault& f, std::int64_t n) { return f.trickleMs = static_cast<int>(n), true; }},
};

}  // namespace

// Lets whoever reads the options know that this one stands alone, with no value after it.
bool FaultOptionIsSwitch(const std::string& name) { return kFaultFlags.count(name) > 0; }

// Looks the name up among flags, texts and numbers in that order. False means an unknown name or a
// number out of range, and fault is then left as it was. For a flag the value is ignored.
bool SetFaultOption(SimFault& fault, const std::string& name, const std::string& value) {
    if (const auto flag = kFaultFlags.find(name); flag != kFaultFlags.end()) {
        fault.*(flag->second) = true;
        return true;
    }
    if (const auto text = kFaultTexts.find(name); text != kFaultTexts.end()) {
        fault.*(text->second) = value;
        return true;
    }
    const auto number = kFaultNumbers.find(name);
    // The default of -1 makes a text that is no number fail the n < 0 test below. The upper limit
    // of 1000000000 keeps the casts to a 32-bit int from overflowing.
    const std::int64_t n = StrToInt64Def(value, -1);
    if (number == kFaultNumbers.end() || n < 0 || n > 1000000000)
        return false;
    SimFault changed = fault;
    if (!number->second(changed, n))
        return false;
    fault = changed;
    return true;
}

BackofficeSimulator::BackofficeSimulator(BackofficeSimConfig config) : config_(std::move(config)) {}

// The server threads and handlers hold this object's address, so they must be gone before its
// members are.
BackofficeSimulator::~BackofficeSimulator() { Stop(); }

// Stops what runs, reloads the data and opens the listeners. On false the reason is in error_ and
// nothing is left listening. Recorded requests, faults and sessions are not cleared, so they carry
// over a restart.
bool BackofficeSimulator::Start() {
    Stop();
    // Must follow Stop, which sets the flag: while it is true, fault delays are skipped and
    // chunked replies break off.
    stopping_ = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Starts from an empty object, so nothing held only in memory by an earlier run remains.
        // Load comes before OpenState because the state file's contents go over the folder's.
        data_ = BackofficeData();
        if (!data_.Load(config_.dataDir, config_.generatedProducts, error_))
            return false;
        if (!config_.estadoArquivo.empty() && !data_.OpenState(config_.estadoArquivo, error_))
            return false;
        for (const BackofficeData::User& u : data_.Users())
            config_.operators.push_back({u.id, u.name, u.passwordMd5});
    }
    // Opens one listener and returns it running, or null with error_ set. The handlers keep a
    // reference to bound, so it has to be a variable that outlives the server, as the members
    // port_ and v2Port_ do; they read it after the bind has filled in the real port.
    const auto open = [this](int wanted, int& bound) -> std::unique_ptr<Server> {
        auto server = std::make_unique<Server>();
        server->http = std::make_unique<httplib::SSLServer>(config_.certFile.c_str(), config_.keyFile.c_str());
        if (!server->http->is_valid()) {
            error_ = "cannot load the certificate " + config_.certFile + " and its key";
            return nullptr;
        }
        // A station on a loaded machine may pause long inside a request.
        server->http->set_read_timeout(30, 0);
        // Each reply goes out as it is written, as a web server's does: the
        // last piece is not held back until the station acknowledges the
        // first.
        server->http->set_tcp_nodelay(true);
        const auto handler = [this, &bound](const httplib::Request& req, httplib::Response& res) {
            // Tells the logger, which runs later on the same thread, that Handle has already
            // recorded this request.
            handledHere = true;
            const Reply reply = Handle(Capture(req, bound));
            res.status = reply.status;
            // This branch returns before cutAfter is looked at, so a cut has no effect on an
            // endless or trickled reply.
            if (reply.endless || reply.trickleMs > 0) {
                // Chunked, so no length announces where it ends: endless
                // blocks of "x", or the body one byte at a time.
                res.set_chunked_content_provider(
                    reply.contentType.c_str(),
                    [this, body = reply.body, endless = reply.endless, trickle = reply.trickleMs](
                        std::size_t offset, httplib::DataSink& sink) {
                        // Returning false makes the library give up the connection; an endless
                        // reply would otherwise keep its thread busy and Stop could not join.
                        if (stopping_)
                            return false;
                        if (trickle > 0) {
                            // Sleeps in steps of 10 ms instead of the whole interval, so that Stop
                            // is noticed soon even with a long trickle.
                            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(trickle);
                            while (!stopping_ && std::chrono::steady_clock::now() < until)
                                std::this_thread::sleep_for(10ms);
                        }
                        if (endless) {
                            const std::string block(trickle > 0 ? 1 : 65536, 'x');
                            return sink.write(block.data(), block.size());
                        }
                        // The library calls again with the offset reached so far; once every byte
                        // is out, done() writes the closing chunk and the station sees a complete
                        // reply.
                        if (offset >= body.size()) {
                            sink.done();
                            return true;
                        }
                        return sink.write(body.data() + offset, 1);
                    });
                return;
            }
            if (reply.cutAfter == 0) {
                res.set_content(reply.body, reply.contentType.c_str());
                return;
            }
            // Content-Length says the whole body; refusing to go on past
            // cutAfter bytes drops the connection there.
            res.set_content_provider(reply.body.size(), reply.contentType.c_str(),
                                     [body = reply.body, cut = reply.cutAfter](std::size_t offset, std::size_t length,
                                                                               httplib::DataSink& sink) {
                                         // With a body of 100 bytes and a cut of 40, the first
                                         // call writes min(100, 40) bytes and the next, at offset
                                         // 40, returns false. A cut at or beyond the body's size
                                         // lets the whole body through.
                                         if (offset >= cut)
                                             return false;
                                         sink.write(body.data() + offset, std::min(length, cut - offset));
                                         return true;
                                     });
        };
        // The HTTP library answers 400 by itself, before any handler, to a
        // request it cannot parse (a target with a second "?", which the
        // station sends for instalments with a plan): such requests are
        // recorded all the same, so tests see what was sent.
        server->http->set_logger([this, &bound](const httplib::Request& req, const httplib::Response&) {
            // The exchange also resets the flag, so the next request on this thread starts as not
            // handled. An empty target means no request line was read, and there is nothing to
            // record.
            if (!std::exchange(handledHere, false) && !req.target.empty()) {
                SimRequest rq = Capture(req, bound);
                rq.path = req.target;
                std::lock_guard<std::mutex> lock(m_);
                requests_.push_back(std::move(rq));
            }
        });
        // Bodies are read here, whatever their size: the HTTP library's own
        // reading refuses a form body above 8 KiB, and a document's XML
        // travels as a form field.
        const auto withBody = [handler](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
            // The request given is const and has no body yet, so a copy collects the pieces; the
            // handler then sees the same shape as for GET and DELETE.
            httplib::Request full = req;
            reader([&full](const char* data, std::size_t length) {
                full.body.append(data, length);
                return true;
            });
            handler(full, res);
        };
        server->http->Get(".*", handler);
        server->http->Post(".*", withBody);
        server->http->Put(".*", withBody);
        server->http->Delete(".*", handler);
        // Has to come before the bind, since the library applies these options when it creates the
        // socket.
        server->http->set_socket_options(OpcoesPortaExclusiva);
        // Cleared so that the errno passed to PortaRecusada on failure does not come from some
        // earlier call.
        errno = 0;
        // 0 asks the system for a free port, and bound receives the one it chose. A fixed port
        // that cannot be had gives -1, so both ways fail the same test below.
        if (wanted == 0) {
            bound = server->http->bind_to_any_port(config_.host);
        } else {
            bound = server->http->bind_to_port(config_.host, wanted) ? wanted : -1;
        }
        if (bound <= 0) {
            error_ = PortaRecusada(config_.host, wanted, errno);
            return nullptr;
        }
        // The thread takes the plain pointer because the unique_ptr is moved out to the caller;
        // the server object itself stays at the same address.
        httplib::SSLServer* http = server->http.get();
        server->thread = std::thread([http] { http->listen_after_bind(); });
        // Waits at most about 2 seconds (1000 times 2 ms) for the accept loop to run, so that a
        // station can connect, or Stop be called, as soon as Start returns.
        for (int i = 0; i < 1000 && !http->is_running(); ++i)
            std::this_thread::sleep_for(2ms);
        return server;
    };
    error_.clear();
    classic_ = open(config_.port, port_);
    // A negative v2Port means no second listener. That is why success is judged below by error_
    // and not by v2_ being null. If only the second one fails, Stop closes the first again.
    if (classic_ && config_.v2Port >= 0)
        v2_ = open(config_.v2Port, v2Port_);
    if (!error_.empty()) {
        Stop();
        return false;
    }
    return true;
}

// Sets the flag first, so that handlers in a delay or trickle return and the joins can finish.
// Each listener is stopped, its connections closed, its thread joined and only then destroyed.
// Harmless to repeat: a null server is passed over. Must not be called with m_ held, as a handler
// may be waiting for it.
void BackofficeSimulator::Stop() {
    stopping_ = true;
    for (auto* server : {&classic_, &v2_}) {
        if (*server) {
            (*server)->http->stop();
            CloseAcceptedConnections(server == &classic_ ? port_ : v2Port_);
            if ((*server)->thread.joinable())
                (*server)->thread.join();
            server->reset();
        }
    }
}

// Gives a copy, so the caller can go through it while new requests keep arriving.
std::vector<SimRequest> BackofficeSimulator::Requests() const {
    std::lock_guard<std::mutex> lock(m_);
    return requests_;
}

void BackofficeSimulator::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_);
    requests_.clear();
}

// Replaces the fault with the same path prefix and the same body text, so setting one twice does
// not pile up. Faults that differ in either stand side by side, and Handle chooses among them for
// each request.
void BackofficeSimulator::SetFault(SimFault fault) {
    std::lock_guard<std::mutex> lock(m_);
    std::erase_if(faults_, [&](const SimFault& f) {
        return f.pathPrefix == fault.pathPrefix && f.bodyContains == fault.bodyContains;
    });
    faults_.push_back(std::move(fault));
}

void BackofficeSimulator::ClearFault() {
    std::lock_guard<std::mutex> lock(m_);
    faults_.clear();
}

// The prefix must be equal, not merely match: "/v2/" does not remove a fault set for "/v2/pix".
// Faults on that prefix go whatever body text they ask for.
void BackofficeSimulator::ClearFault(const std::string& pathPrefix) {
    std::lock_guard<std::mutex> lock(m_);
    std::erase_if(faults_, [&](const SimFault& f) { return f.pathPrefix == pathPrefix; });
}

// BackofficeData leaves locking to its caller, so this and the other calls passed on to data_ take
// m_ first; the server threads use the same object.
void BackofficeSimulator::SetPixOutcome(std::string outcome, std::chrono::milliseconds after) {
    std::lock_guard<std::mutex> lock(m_);
    data_.SetPixOutcome(std::move(outcome), after);
}

void BackofficeSimulator::SettlePixCharges() {
    std::lock_guard<std::mutex> lock(m_);
    data_.SettlePixCharges();
}

std::vector<BackofficeData::Json> BackofficeSimulator::Uploads(const std::string& resource) const {
    std::lock_guard<std::mutex> lock(m_);
    return data_.Uploads(resource);
}

std::optional<std::string> BackofficeSimulator::Document(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_);
    return data_.Document(key);
}

std::map<std::string, std::string> BackofficeSimulator::Sales() const {
    std::lock_guard<std::mutex> lock(m_);
    return data_.Sales();
}

std::optional<BackofficeData::Json> BackofficeSimulator::Voucher(std::int64_t id) const {
    std::lock_guard<std::mutex> lock(m_);
    return data_.Voucher(id);
}

std::optional<BackofficeData::Json> BackofficeSimulator::Customer(std::int64_t id) const {
    std::lock_guard<std::mutex> lock(m_);
    return data_.Customer(id);
}

// Shifts only the times told to the station (NowText and the certificate's day). Session expiry
// goes by the unshifted Now(), so a skew does not end sessions.
void BackofficeSimulator::SetClockSkew(std::chrono::seconds skew) {
    std::lock_guard<std::mutex> lock(m_);
    skew_ = skew;
}

// Replaces the time source for both expiry and the times told; an empty function goes back to the
// system clock. It is called with m_ held, so it must not call this simulator's locking methods,
// which would deadlock.
void BackofficeSimulator::SetClock(std::function<std::time_t()> clock) {
    std::lock_guard<std::mutex> lock(m_);
    clock_ = std::move(clock);
}

// Reads without side effects: an expired session is left out but not erased, and no session's idle
// time starts again.
std::vector<std::string> BackofficeSimulator::OpenTokens() const {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> tokens;
    for (const auto& [token, session] : sessions_)
        if (!Expired(session.lastUse))
            tokens.push_back(token);
    return tokens;
}

// Writes in hex the seed, then each password byte XORed with a key byte and the seed, then a zero
// byte treated likewise as the end mark. The key is used cyclically from the last digit of the
// day. Key "AB", password "1", day 13, seed 0x5A: the start is 3 % 2 = 1, giving 5A, 31^42^5A =
// 29, and 41^5A = 1B, so "5A291B".
std::string ScrambleCertificatePassword(const std::string& key, const std::string& password, int dayOfYear,
                                        unsigned char seed) {
    // Also keeps the modulo by the key's size from dividing by zero.
    if (key.empty())
        return {};
    std::string out;
    const auto pair = [&](unsigned value) {
        static const char* const kHex = "0123456789ABCDEF";
        out += kHex[(value >> 4) & 0xF];
        out += kHex[value & 0xF];
    };
    pair(seed);
    std::size_t p = static_cast<std::size_t>(dayOfYear % 10) % key.size();
    for (const char c : password) {
        pair(static_cast<unsigned char>(c) ^ static_cast<unsigned char>(key[p]) ^ seed);
        p = (p + 1) % key.size();
    }
    pair(static_cast<unsigned char>(key[p]) ^ seed);
    return out;
}

// Called with m_ held. The PFX is read again for each answer, so a changed file counts at once.
// The answer carries what undoing md5_cert takes: the serial is the key, and data_login comes from
// the same moment as the day used.
BackofficeSimulator::Reply BackofficeSimulator::Certificate() const {
    const std::optional<std::string> pfx = ReadFileText(config_.certificatePfx);
    if (!pfx)
        return {404, Resp("Certificado não encontrado")};
    const DateTime now = DateTime::FromUnixLocal(static_cast<std::int64_t>(Now()) + skew_.count());
    // Counts from 1: on 1 February the difference is 31 days, so the day is 32.
    const int dayOfYear =
        static_cast<int>(now.DatePart().ToDays() - DateTime::Encode(now.ToParts().year, 1, 1)->ToDays()) + 1;
    const std::string serial = "SIMULADOR" + RandomHex(4);
    const std::string seedHex = RandomHex(1);
    // The fallback seed is there because std::stoi throws on an empty text.
    const unsigned char seed = seedHex.empty() ? 0x5A : static_cast<unsigned char>(std::stoi(seedHex, nullptr, 16));
    // The store's CSC: the one the data folder's certificado.json names, else
    // the configured one.
    std::string csc = config_.csc;
    // The file's code and id each replace the configured one separately, and only when the JSON
    // type fits; otherwise the configured value stays.
    std::int64_t cscId = config_.cscId;
    if (const BackofficeData::Json* file = data_.Setting("certificado")) {
        if (file->contains("token_csc") && (*file)["token_csc"].is_string())
            csc = (*file)["token_csc"].get<std::string>();
        if (file->contains("id_token") && (*file)["id_token"].is_number_integer())
            cscId = (*file)["id_token"].get<std::int64_t>();
    }
    const json answer = {
        {"resp", "OK"},
        {"certificado", Base64Encode(*pfx)},
        {"serial", serial},
        {"validade", ""},
        {"md5_cert", ScrambleCertificatePassword(serial, config_.certificatePassword, dayOfYear, seed)},
        {"token_csc", csc},
        {"id_token", cscId},
        {"data_login", now.Format("yyyy-mm-dd hh:nn:ss")}};
    return {200, answer.dump()};
}

std::time_t BackofficeSimulator::Now() const { return clock_ ? clock_() : std::time(nullptr); }

// The limit itself still counts as in time: with 600 seconds and a last use at 1000, 1600 is valid
// and 1601 is not. A limit of 0 or less means sessions do not expire.
bool BackofficeSimulator::Expired(std::time_t lastUse) const {
    return config_.sessionIdleSeconds > 0 && Now() - lastUse > config_.sessionIdleSeconds;
}

std::string BackofficeSimulator::NowText() const {
    return DateTime::FromUnixLocal(static_cast<std::int64_t>(Now()) + skew_.count()).Format("yyyy-mm-dd hh:nn:ss");
}

// The Basic password is the token and the user is the id from the login. An expired session is
// erased on sight; a wrong id is refused without touching the session. Only success renews
// lastUse, so idle time runs from the last accepted request. The caller holds m_.
bool BackofficeSimulator::SessionOf(const SimRequest& rq) {
    const auto it = sessions_.find(rq.password);
    if (it == sessions_.end())
        return false;
    if (Expired(it->second.lastUse)) {
        sessions_.erase(it);
        return false;
    }
    if (std::to_string(it->second.id) != rq.user)
        return false;
    it->second.lastUse = Now();
    return true;
}

// Records the request, applies a matching fault, then answers for real. The chosen fault is copied
// out so that its delay runs without m_, and other requests and the test's calls go on meanwhile.
BackofficeSimulator::Reply BackofficeSimulator::Handle(const SimRequest& rq) {
    SimFault fault;
    bool faulty = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        requests_.push_back(rq);
        // The fault of the longest prefix of the path.
        for (const SimFault& f : faults_) {
            // Of "/v2/" and "/v2/pix", a request for "/v2/pix/1" takes the second; between equal
            // lengths the one earlier in the list wins. The !faulty test is needed for an empty
            // prefix, whose size 0 is not greater than the initial 0.
            if (StartsWith(rq.path, f.pathPrefix) &&
                (f.bodyContains.empty() || rq.body.find(f.bodyContains) != std::string::npos) &&
                (!faulty || f.pathPrefix.size() > fault.pathPrefix.size())) {
                fault = f;
                faulty = true;
            }
        }
    }
    if (faulty) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.delayMs);
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        // A fault with nothing but a delay ends here and the request gets its normal answer, only
        // later. Any other fault replaces the answer, and neither sessions nor data are touched.
        if (fault.status != 0 || fault.notJson || fault.bodyBytes > 0 || !fault.body.empty() ||
            fault.cutAfterBytes > 0 || fault.trickleMs > 0 || fault.endless) {
            Reply reply;
            reply.cutAfter = fault.cutAfterBytes;
            reply.trickleMs = fault.trickleMs;
            reply.endless = fault.endless;
            reply.status = fault.status != 0 ? fault.status : 200;
            if (reply.status == 204 || reply.status == 304) {  // answers without a body in HTTP
                reply.body.clear();
            } else if (fault.bodyBytes > 0) {
                // When several bodies are asked for, a byte count wins over the HTML page, and
                // that over a given text. With none, the default is the 25 bytes of {"resp":"Falha
                // simulada"}, so a cut after 10 alone sends 10 of them.
                reply.body.assign(fault.bodyBytes, 'x');
                reply.contentType = "text/plain";
            } else if (fault.notJson) {
                reply.body = "<html><body>Erro interno</body></html>";
                reply.contentType = "text/html";
            } else {
                reply.body = fault.body.empty() ? Resp("Falha simulada") : fault.body;
            }
            return reply;
        }
    }

    const std::string path = rq.path.substr(0, rq.path.find('?'));  // the endpoints take no query
    const std::vector<std::string> parts = Split(path, '/');  // "", "login", tenant, station
    const std::string resource = parts.size() > 1 ? parts[1] : "";
    // Held to the end, so the session check and the change it allows are one step as seen by other
    // threads. The private methods called from here rely on it and must not lock again.
    std::lock_guard<std::mutex> lock(m_);
    if (rq.method == "POST" && resource == "login" && parts.size() == 4)
        return Login(rq, parts[2]);
    // Asks only for some user name, not a session, so a station can ask for the build versions
    // before logging in.
    if (rq.method == "GET" && path == "/ping/") {
        if (rq.user.empty())
            return {401, Resp("Autenticação requerida")};
        return {200, json{{"resp", "OK"}, {"ultima", config_.buildLatest}, {"minima", config_.buildMinimum}}.dump()};
    }
    if (rq.method == "GET" && path == "/status/") {
        if (!SessionOf(rq))
            return {401, Resp("Sessão inválida")};
        return {200, json{{"resp", "OK"}, {"status", config_.stationStatus}, {"desde", NowText()}}.dump()};
    }
    if (rq.method == "POST" && path == "/logoff/") {
        if (!SessionOf(rq))
            return {401, Resp("Sessão inválida")};
        // Erases this token only; other logins of the same user stay open.
        sessions_.erase(rq.password);
        return {200, Resp("OK")};
    }
    // The v2 API answers on its own port only.
    if (!BackofficeData::Serves(path) || (StartsWith(path, "/v2/") && rq.port != v2Port_))
        return {404, Resp("Recurso não encontrado: " + rq.path)};
    // The two APIs word their errors differently: /v2/ uses "message", the classic one "resp".
    if (!SessionOf(rq))
        return {401, StartsWith(path, "/v2/") ? json{{"message", "Sessão inválida"}}.dump() : Resp("Sessão inválida")};
    // Without a configured PFX the request goes on to data_, which may answer it from the folder.
    if (rq.method == "GET" && path == "/certificado/" && !config_.certificatePfx.empty())
        return Certificate();
    if (std::optional<std::pair<int, std::string>> answer = data_.Handle(rq))
        return {answer->first, std::move(answer->second)};
    return {404, Resp("Recurso não encontrado: " + rq.path)};
}

// Opens a session under a fresh token and hands out the id and token that SessionOf will ask for.
// A user may log in again while earlier sessions stay open. Called with m_ held.
BackofficeSimulator::Reply BackofficeSimulator::LoggedIn(std::int64_t id, const std::string& name) {
    const std::string token = RandomHex(16);
    sessions_[token] = Session{id, Now()};
    const json answer = {{"resp", "OK"},
                         {"user_id", id},
                         {"usuario", name},
                         {"token", token},
                         {"producao", false},
                         {"pinpad", config_.pinpad},
                         {"gaveta", true},
                         {"versao", config_.buildLatest},
                         {"comprovante", ""},
                         {"data_nuvem", NowText()},
                         {"ultimo_cupom", 0},
                         {"carga_tabelas", false},
                         {"fechamento_requer_retirada", false},
                         {"cod_loja_sitef", ""},
                         {"imprimir_danfce_sem_perguntar", false}};
    return {200, answer.dump()};
}

// Checks run from the outside in: tenant (404), form type (415), required fields (400), then the
// credentials (401), so the status tells which part of the request was wrong.
BackofficeSimulator::Reply BackofficeSimulator::Login(const SimRequest& rq, const std::string& tenant) {
    if (tenant != config_.tenant)
        return {404, Resp("Empresa não encontrada")};
    if (!StartsWith(rq.contentType, "application/x-www-form-urlencoded"))
        return {415, Resp("Formulário esperado")};
    // The fields need only be present; an empty value passes.
    for (const char* key : {"emp", "ip", "uuid", "merc"})
        if (!rq.form.count(key))
            return {400, Resp(std::string("Campo ausente: ") + key)};
    for (const SimOperator& op : config_.operators) {
        // The operators given and the users of the data folder with their
        // digest as a bare MD5; the folder's users in the station's form below.
        if (!SameText(op.name, rq.user) || op.passwordMd5 != rq.password)
            continue;
        return LoggedIn(op.id, op.name);
    }
    // The password sent is put after the user's digestPrefix and hashed: prefix "7012" and "abc"
    // sent means the kept digest must be the MD5 of "7012abc".
    for (const BackofficeData::User& u : data_.Users())
        if (SameText(u.name, rq.user) && u.passwordMd5 == MD5Hex(u.digestPrefix + rq.password))
            return LoggedIn(u.id, u.name);
    return {401, Resp("Usuário ou senha inválidos")};
}

}  // namespace pdv::sim
