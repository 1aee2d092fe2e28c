// sefaz_sim: the SEFAZ stand-in as a program, for running the station on a
// desk or from scripts.
//
//   sefaz_sim [--host 127.0.0.1] [--port 8443] [--pki-dir DIR] [--schemas DIR]
//             [--status 107|108|109] [--log FILE]
//
// It makes a test CA in --pki-dir (default: a temporary folder removed at
// exit) with the server certificate for 127.0.0.1 and localhost, and an A1
// client certificate "a1.pfx" (test password "1234") that the station
// presents; the station trusts "ca.pem" of that folder. It serves until
// SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/sefazsim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
    std::fprintf(stderr, "uso: sefaz_sim [--host H] [--port N] [--pki-dir D] [--schemas D] [--status N] [--log F]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pdv;
    sim::SefazSimConfig config;
    config.port = 8443;
    std::string pkiDir;
    int status = 107;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--host")
            config.host = value;
        else if (arg == "--port")
            config.port = StrToIntDef(value, -1);
        else if (arg == "--pki-dir")
            pkiDir = value;
        else if (arg == "--schemas")
            config.schemasDir = value;
        else if (arg == "--status")
            status = StrToIntDef(value, 107);
        else if (arg == "--log")
            config.logFile = value;
        else
            return Usage();
    }
    if (config.port < 0)
        return Usage();
    sim::TestPki pki(pkiDir);
    if (!pki.Ok()) {
        std::fprintf(stderr, "sefaz_sim: %s\n", pki.Error().c_str());
        return 1;
    }
    sim::TestPki::A1Request a1;
    a1.commonName = "LOJA TESTE LTDA:11222333000181";
    a1.otherNameOid = "2.16.76.1.3.3";
    a1.otherNameValue = "11222333000181";
    const std::string pfx = pki.MakeA1Pkcs12(a1, "1234", sim::TestPki::PfxForm::Default);
    if (pfx.empty() || !WriteFileAtomic(pki.Folder() + "/a1.pfx", pfx, 0600)) {
        std::fprintf(stderr, "sefaz_sim: cannot write the client certificate\n");
        return 1;
    }
    config.certFile = pki.ServerCertFile();
    config.keyFile = pki.ServerKeyFile();
    config.clientCaFile = pki.CaCertFile();
    sim::SefazSim simulator(config);
    simulator.SetStatusServico(status);
    if (!simulator.Start()) {
        std::fprintf(stderr, "sefaz_sim: %s\n", simulator.Error().c_str());
        return 1;
    }
    std::printf("sefaz_sim: https://%s:%d (CA: %s, client: %s/a1.pfx)\n", config.host.c_str(), simulator.Port(),
                pki.CaCertFile().c_str(), pki.Folder().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        ::usleep(200000);
    simulator.Stop();
    return 0;
}
