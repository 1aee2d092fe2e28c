// backoffice_sim: the back-office simulator as a program, for running the
// station on a desk or from scripts.
//
//   backoffice_sim [--host 127.0.0.1] [--port 8080] [--v2-port 8091]
//                  [--cert server.pem --key server.key | --pki-dir DIR]
//                  [--tenant loja] [--operator ID:NAME:PASSWORD]...
//                  [--data DIR] [--products N] [--pinpad 0|1] [--estado FILE]
//                  [--pix-result LIQUIDATED|REJECTED] [--pix-delay-ms N]
//                  [fault switches]
//
// --data names the data folder (settings resources, catalogue, customers,
// orders, accounts, vouchers, PIX behaviour: see backofficedata.h);
// --products adds N made-up products to its catalogue; --pix-result and
// --pix-delay-ms say what becomes of each PIX charge and when; --pinpad 1
// tells the logged-in stations that they have a TEF PIN pad;
// --certificate-pfx and --certificate-password name the A1 certificate the
// certificate resource hands out (read at each request, its password
// scrambled as the back office does), with --csc as the store's CSC;
// --estado names the SQLite file of what the station sends (uploads,
// documents, the customers, orders and vouchers it changes), kept across
// restarts (default: estado.db3 in --pki-dir when given; else memory only).
// --help prints the usage.
//
// Fault switches make every answer whose path begins with --fault-path
// (every path without it) fail, so the station can be tried against a
// failing back office; each --fault-path starts the switches of another
// path: --fault-status N (answer with this status),
// --fault-body TEXT, --fault-body-contains TEXT (only requests whose body
// holds it), --fault-not-json, --fault-body-bytes N (a body of N
// "x"), --fault-delay-ms N (wait before answering), --fault-cut-after N
// (drop the connection after N bytes of the body), --fault-trickle-ms N
// (the body one byte every N ms), --fault-endless (a body without end).
//
// Without --cert/--key it makes a test CA and a server certificate for
// 127.0.0.1 and localhost in --pki-dir (default: a temporary folder removed
// at exit) and prints the CA file the station must trust; a later start on
// the same --pki-dir takes both up again (ca.pem, ca.key, server.pem,
// server.key), so the station keeps trusting it. A port already in use is
// refused: it says so and ends with status 1. Operators are
// given with their plain password; the simulator keeps the MD5 of its
// upper-cased form, as the station sends it. It serves until SIGINT/SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/digest.h"
#include "platform/strutils.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

const char* const kUso =
    "uso: backoffice_sim [--host H] [--port N] [--v2-port N] [--cert F --key F | --pki-dir D]\n"
    "                    [--tenant T] [--operator ID:NOME:SENHA]...\n"
    "                    [--build-latest N] [--build-minimum N] [--data D] [--products N] [--pinpad 0|1]\n"
    "                    [--estado F] [--pix-result LIQUIDATED|REJECTED] [--pix-delay-ms N]\n"
    "                    [--certificate-pfx F --certificate-password P] [--csc TOKEN]\n"
    "                    [--fault-path P] [--fault-status N] [--fault-body T] [--fault-body-contains T]\n"
    "                    [--fault-not-json] [--fault-body-bytes N] [--fault-delay-ms N] [--fault-cut-after N]\n"
    "                    [--fault-trickle-ms N] [--fault-endless]\n"
    "  --port N      port (8080); a port already in use is refused (status 1)\n"
    "  --pki-dir D   folder of the test CA and the server certificate: made on the\n"
    "                first start and taken up again later (ca.pem, ca.key,\n"
    "                server.pem, server.key). Default: a temporary folder.\n"
    "  --data D      the data folder (settings, catalogue, customers, orders, vouchers)\n"
    "  --estado F    SQLite file of what the station sends (uploads, documents, the\n"
    "                customers, orders and vouchers it changes), kept across restarts\n"
    "                (default: estado.db3 in --pki-dir when given; else memory only)\n"
    "  --help        this text\n";

int Usage() {
    std::fputs(kUso, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pdv;
    sim::BackofficeSimConfig config;
    config.port = 8080;
    config.v2Port = 8091;  // the back office's fixed v2 port
    std::string pkiDir;
    // The fault switches, one group per --fault-path.
    std::vector<sim::SimFault> faults;
    sim::SimFault fault;
    bool faulty = false;
    std::string pixResult;
    int pixDelayMs = -1;
    std::string estado;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUso, stdout);
            return 0;
        }
        if (sim::FaultOptionIsSwitch(arg)) {
            sim::SetFaultOption(fault, arg, "");
            faulty = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--host") {
            config.host = value;
        } else if (arg == "--port") {
            config.port = StrToIntDef(value, -1);
        } else if (arg == "--v2-port") {
            config.v2Port = StrToIntDef(value, -2);
        } else if (arg == "--cert") {
            config.certFile = value;
        } else if (arg == "--key") {
            config.keyFile = value;
        } else if (arg == "--pki-dir") {
            pkiDir = value;
        } else if (arg == "--tenant") {
            config.tenant = value;
        } else if (arg == "--build-latest") {
            config.buildLatest = static_cast<std::int32_t>(StrToInt64Def(value, 0));
        } else if (arg == "--build-minimum") {
            config.buildMinimum = static_cast<std::int32_t>(StrToInt64Def(value, 0));
        } else if (arg == "--data") {
            config.dataDir = value;
        } else if (arg == "--estado") {
            estado = value;
        } else if (arg == "--certificate-pfx") {
            config.certificatePfx = value;
        } else if (arg == "--certificate-password") {
            config.certificatePassword = value;
        } else if (arg == "--csc") {
            config.csc = value;
        } else if (arg == "--pinpad") {
            if (value != "0" && value != "1")
                return Usage();
            config.pinpad = value == "1";
        } else if (arg == "--products") {
            config.generatedProducts = StrToIntDef(value, -1);
            if (config.generatedProducts < 0)
                return Usage();
        } else if (arg == "--pix-result") {
            if (value != "LIQUIDATED" && value != "REJECTED")
                return Usage();
            pixResult = value;
        } else if (arg == "--pix-delay-ms") {
            pixDelayMs = StrToIntDef(value, -1);
            if (pixDelayMs < 0)
                return Usage();
        } else if (arg == "--fault-path") {
            if (faulty)
                faults.push_back(fault);
            fault = sim::SimFault{};
            fault.pathPrefix = value;
            faulty = true;
        } else if (arg == "--operator") {
            const std::vector<std::string> f = Split(value, ':');
            if (f.size() < 3)
                return Usage();
            const std::string password = value.substr(f[0].size() + f[1].size() + 2);
            config.operators.push_back({StrToInt64Def(f[0], 0), f[1], MD5Hex(UpperCase(password))});
        } else if (StartsWith(arg, "--fault-")) {
            if (!sim::SetFaultOption(fault, arg, value))
                return Usage();
            faulty = true;
        } else {
            return Usage();
        }
    }
    if (config.port < 0 || config.v2Port < -1 || config.certFile.empty() != config.keyFile.empty())
        return Usage();

    std::unique_ptr<sim::TestPki> pki;
    if (config.certFile.empty()) {
        pki = std::make_unique<sim::TestPki>(pkiDir, !pkiDir.empty());
        if (!pki->Ok()) {
            std::fprintf(stderr, "backoffice_sim: %s\n", pki->Error().c_str());
            return 1;
        }
        config.certFile = pki->ServerCertFile();
        config.keyFile = pki->ServerKeyFile();
        std::printf("CA: %s\n", pki->CaCertFile().c_str());
    }
    config.estadoArquivo = !estado.empty() ? estado : pkiDir.empty() ? std::string() : pkiDir + "/estado.db3";
    sim::BackofficeSimulator simulator(config);
    if (!simulator.Start()) {
        std::fprintf(stderr, "backoffice_sim: %s\n", simulator.Error().c_str());
        return 1;
    }
    if (faulty)
        faults.push_back(fault);
    for (const sim::SimFault& f : faults)
        simulator.SetFault(f);
    if (!pixResult.empty() || pixDelayMs >= 0)
        simulator.SetPixOutcome(pixResult, std::chrono::milliseconds(pixDelayMs));
    std::printf("backoffice_sim: https://%s:%d (v2 %d)\n", config.host.c_str(), simulator.Port(), simulator.V2Port());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        ::usleep(200000);
    simulator.Stop();
    return 0;
}
