// sefaz_sim: the SEFAZ stand-in as a program, for running the station on a
// desk or from scripts. `sefaz_sim --help` lists the options.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/eventos.h"
#include "simulators/sefaz/sefazsim.h"

namespace {

// OnSignal sets this flag and main's wait loop polls it. A signal handler may portably write
// little more than a volatile sig_atomic_t, so stopping the server is left to main.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Printed by --help and by Usage. The paragraph on 110112 repeats the order of the checks in
// ConferirChavesDaSubstituicao and then ConferirSubstituicao, so a change of order there belongs
// here too.
const char* const kUso =
    "uso: sefaz_sim --schemas DIR [opcoes]\n"
    "  --schemas DIR        the official NF-e schema package (required: without it\n"
    "                       every request would be refused)\n"
    "  --host H             address to listen on (127.0.0.1)\n"
    "  --port N             port (8443; 0: any free port, printed at start); a port\n"
    "                       already in use is refused (status 1)\n"
    "  --ca-dir DIR         folder of the test CA: made there on the first start and\n"
    "                       taken up again later (ca.pem, ca.key); also holds the\n"
    "                       server certificate and the A1 client certificate a1.pfx\n"
    "                       (test password 1234). Default: a temporary folder.\n"
    "                       (--pki-dir is the same option.)\n"
    "  --server-names LIST  host names and addresses of the server certificate,\n"
    "                       comma-separated (127.0.0.1,localhost)\n"
    "  --published-hosts    adds every host name of the published SEFAZ addresses\n"
    "                       to the server certificate (for names pinned to 127.0.0.1)\n"
    "  --client-ca FILE     CA bundle client certificates must chain to (default:\n"
    "                       the test CA)\n"
    "  --ambiente 1|2       environment of the services reached under a host that\n"
    "                       is not a published one (2, homologation)\n"
    "  --status 107|108|109 status the services answer (107, in operation)\n"
    "  --fault F            none | delay:MS | http500 | cut | malformed\n"
    "  --log FILE           request log\n"
    "  --cenario S          scenario of the authorisation road: 100 (documents\n"
    "                       checked, the default) | 204 | 103 | digval | 539 | 656 |\n"
    "                       704 | 999 | atraso:MS | cortar | http500\n"
    "  --cenario-arquivo F  file naming the scenario, read at every authorisation\n"
    "                       request (wins over --cenario while it names one)\n"
    "  --csc CNPJ:ID:CSC    CSC of an issuer for the NFC-e QR-code hash (the test\n"
    "                       issuer 11222333000181 has id 1, CSC\n"
    "                       0123456789ABCDEFGHIJKLMNOPQRSTUV unless replaced)\n"
    "  --estado FILE        SQLite file of what the authoriser keeps across restarts\n"
    "                       (protocol sequence, authorised documents, events,\n"
    "                       voided ranges, CSCs). Default: estado.db3 in --ca-dir;\n"
    "                       without --ca-dir, a fresh state in memory.\n"
    "  --estado-novo        starts from a fresh state (the file is emptied)\n"
    "  --prazo-substituicao H  hours after the substituted NFC-e's authorisation\n"
    "                       a cancellation by substitution is taken (168)\n"
    "The services answer at the paths of the published addresses (any host);\n"
    "\"?wsdl\" gives a service's WSDL. It serves until SIGINT/SIGTERM.\n"
    "Every code it answers is a published table's. The cancellation by\n"
    "substitution (110112) checks, in this order, NT 2018.004's 455 (cOrgaoAutor\n"
    "not the key's state), 910 (chNFeRef invalid), 911 (chNFeRef the same key,\n"
    "or of another state, issuer or model, or of a year-month more than one\n"
    "month from the cancelled key's: that window is the simulator's reading of\n"
    "the rule), 920 (cancelled NFC-e not issued on line, tpEmis 1), 921\n"
    "(substitute not issued off line, tpEmis 9; so a chNFeRef of another tpEmis\n"
    "gets 921, not 911), 912 (substitute unknown), 913 (substitute denied or\n"
    "cancelled), 914 (issued more than 2 hours apart), 915 (vNF), 916 (vICMS),\n"
    "917 (recipient), 918 (number of items), 919 (an item, every one compared,\n"
    "its nItem named), then 501 (deadline). The distribution refuses a CNPJ of\n"
    "a root other than the client certificate's with 593 and a CPF other than a\n"
    "person's certificate's with 472; asked by key (consChNFe), NT 2014.002's\n"
    "641 to the key's issuer and 640 to a party the key does not name. The\n"
    "texts of 910-921, 640 and 641 follow the notes' rules, not checked letter\n"
    "by letter against the published tables.\n";

// Status 2 marks a bad command line, while failures to start return 1, so a script can tell them
// apart. The text goes to stderr here; --help sends it to stdout with status 0.
int Usage() {
    std::fputs(kUso, stderr);
    return 2;
}

// inet_pton returns 1 only for a complete numeric address, so "localhost" fails both families and
// counts as a name. The 16 bytes hold an IPv6 address, the larger of the two.
bool EhIp(const std::string& s) {
    unsigned char buf[16];
    return ::inet_pton(AF_INET, s.c_str(), buf) == 1 || ::inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pdv;
    sim::SefazSimConfig config;
    config.port = 8443;
    std::string caDir;
    std::string nomes = "127.0.0.1,localhost";
    bool publicados = false;
    std::string clientCa;
    std::string falha = "none";
    int status = 107;
    std::string cenario, arquivoCenario;
    std::vector<std::string> cscs;
    std::string estado;
    bool estadoNovo = false;
    // In hours: 168 is seven days.
    int horasSubstituicao = 168;
    bool morrerNoEvento = false;
    // Options without a value are handled first and skip the rest of the pass; what remains takes
    // the next argument as its value. A repeated option keeps its last value, except --csc, which
    // adds one issuer each time.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUso, stdout);
            return 0;
        }
        if (arg == "--published-hosts") {
            publicados = true;
            continue;
        }
        if (arg == "--estado-novo") {
            estadoNovo = true;
            continue;
        }
        // Test hook, not in the usage: the process ends between an event's
        // writes, before they are committed.
        if (arg == "--teste-morrer-no-evento") {
            morrerNoEvento = true;
            continue;
        }
        // Whatever follows an option is its value, even when it looks like another option: "--host
        // --port" sets the host to "--port". An option in last place has none and ends in the
        // usage.
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        // The fallbacks for the port, the environment and the deadline (-1, 0, -1) are values the
        // range check after the loop refuses, so a bad number there ends in the usage. A bad
        // --status falls back to 107 instead.
        if (arg == "--host")
            config.host = value;
        else if (arg == "--port")
            config.port = StrToIntDef(value, -1);
        else if (arg == "--ca-dir" || arg == "--pki-dir")
            caDir = value;
        else if (arg == "--server-names")
            nomes = value;
        else if (arg == "--client-ca")
            clientCa = value;
        else if (arg == "--schemas")
            config.schemasDir = value;
        else if (arg == "--ambiente")
            config.ambiente = StrToIntDef(value, 0);
        else if (arg == "--status")
            status = StrToIntDef(value, 107);
        else if (arg == "--fault")
            falha = value;
        else if (arg == "--log")
            config.logFile = value;
        else if (arg == "--cenario")
            cenario = value;
        else if (arg == "--cenario-arquivo")
            arquivoCenario = value;
        else if (arg == "--csc")
            cscs.push_back(value);
        else if (arg == "--estado")
            estado = value;
        else if (arg == "--prazo-substituicao")
            horasSubstituicao = StrToIntDef(value, -1);
        else
            return Usage();
    }
    sim::SefazFalha tipoFalha = sim::SefazFalha::Nenhuma;
    int atraso = 0;
    // The prefix "delay:" is 6 characters long, so "delay:500" leaves "500" and a delay of 500 ms.
    // With "delay:abc" the fallback -1 stays in atraso until the range check refuses it.
    if (falha.rfind("delay:", 0) == 0) {
        tipoFalha = sim::SefazFalha::Atraso;
        atraso = StrToIntDef(falha.substr(6), -1);
    } else if (falha == "http500") {
        tipoFalha = sim::SefazFalha::Http500;
    } else if (falha == "cut") {
        tipoFalha = sim::SefazFalha::CortarConexao;
    } else if (falha == "malformed") {
        tipoFalha = sim::SefazFalha::XmlMalformado;
    } else if (falha != "none") {
        return Usage();
    }
    sim::CenarioAutorizacao tipoCenario = sim::CenarioAutorizacao::Normal;
    int atrasoCenario = 0;
    // Without --cenario the scenario stays Normal with no delay. Otherwise LerCenarioAutorizacao
    // fills both variables, and a false from it ends in the usage.
    if (!cenario.empty() && !sim::LerCenarioAutorizacao(cenario, tipoCenario, atrasoCenario))
        return Usage();
    // Checked before any certificate or state file is touched, and it is what makes partes[0] to
    // partes[2] valid when the CSCs are registered further down.
    for (const std::string& c : cscs)
        if (Split(c, ':').size() != 3)
            return Usage();
    // Port 0 passes on purpose: it asks for any free port.
    if (config.port < 0 || atraso < 0 || (config.ambiente != 1 && config.ambiente != 2) || horasSubstituicao < 0)
        return Usage();
    if (config.schemasDir.empty()) {
        std::fprintf(stderr,
                     "sefaz_sim: ERRO: sem --schemas; sem os schemas NF-e o simulador recusaria "
                     "toda requisicao (215). Nao iniciado.\n");
        return 1;
    }

    // The second argument is true only when a folder was named, the case in which the CA is to be
    // found again on a later start.
    sim::TestPki pki(caDir, !caDir.empty());
    if (!pki.Ok()) {
        std::fprintf(stderr, "sefaz_sim: %s\n", pki.Error().c_str());
        return 1;
    }
    // Names are trimmed and blank ones dropped, so "a, ,b" gives a and b. The published hosts are
    // added to the named ones and do not replace them.
    std::vector<std::string> hosts;
    for (const std::string& n : Split(nomes, ','))
        if (!Trim(n).empty())
            hosts.push_back(Trim(n));
    if (publicados)
        for (const std::string& h : sim::SefazEnderecos::Publicados().Hosts())
            hosts.push_back(h);
    std::string san;
    for (const std::string& h : hosts)
        san += (san.empty() ? "" : ",") + std::string(EhIp(h) ? "IP:" : "DNS:") + h;
    const sim::TestPki::PemFiles servidor = pki.MakeServerPem("servidor", san, -3600, 365L * 86400);
    sim::TestPki::A1Request a1;
    // The CNPJ in the common name and in the other name is that of the usage's test issuer. The
    // event service compares the first 8 digits of the signing certificate's CNPJ with the
    // author's and answers 213 when they differ.
    a1.commonName = "LOJA TESTE LTDA:11222333000181";
    a1.otherNameOid = "2.16.76.1.3.3";
    a1.otherNameValue = "11222333000181";
    const std::string pfx = pki.MakeA1Pkcs12(a1, "1234", sim::TestPki::PfxForm::Default);
    // The && chain writes a1.pfx only once both certificates exist. Mode 0600 keeps the file to
    // its owner, since it carries a private key. It is written at each start, also when the CA
    // folder is an old one.
    if (servidor.cert.empty() || pfx.empty() || !WriteFileAtomic(pki.Folder() + "/a1.pfx", pfx, 0600)) {
        std::fprintf(stderr, "sefaz_sim: cannot make the server or client certificate (names: %s)\n", san.c_str());
        return 1;
    }
    config.certFile = servidor.cert;
    config.keyFile = servidor.key;
    config.clientCaFile = clientCa.empty() ? pki.CaCertFile() : clientCa;
    // --estado wins, then estado.db3 in the CA folder; with neither, the empty name stands for a
    // state in memory.
    config.estadoArquivo = !estado.empty() ? estado : caDir.empty() ? std::string() : caDir + "/estado.db3";
    // SQLite's -wal and -shm files go with the database, since a log left behind does not belong
    // to the new one. This comes before the simulator is given the file's name. A file that is not
    // there only makes remove fail, which is ignored.
    if (estadoNovo && !config.estadoArquivo.empty()) {
        for (const char* lado : {"", "-wal", "-shm"})
            std::remove((config.estadoArquivo + lado).c_str());
    }
    sim::SefazSim simulator(config);
    // Everything from here to Start is set before the first request can arrive.
    // ConferirSubstituicao turns these hours into seconds, so 168 allows 604800 s after the
    // authorisation and one second more gets 501.
    simulator.Estado<sim::SefazPrazosEventos>().horasSubstituicao = horasSubstituicao;
    simulator.Estado<sim::SefazPrazosEventos>().morrerAntesDeConfirmar = morrerNoEvento;
    simulator.SetStatusServico(status);
    simulator.SetFalha(tipoFalha, atraso);
    sim::SefazAutorizacaoConfig& autorizacao = sim::ConfigAutorizacao(simulator);
    autorizacao.DefinirCenario(tipoCenario, atrasoCenario);
    autorizacao.DefinirArquivoCenario(arquivoCenario);
    for (const std::string& c : cscs) {
        const std::vector<std::string> partes = Split(c, ':');
        autorizacao.RegistrarCsc(partes[0], partes[1], partes[2]);
    }
    if (!simulator.Start()) {
        std::fprintf(stderr, "sefaz_sim: ERRO: %s\n", simulator.Error().c_str());
        return 1;
    }
    // Port() and not config.port, because with port 0 the real number is known only after Start.
    std::printf("sefaz_sim: https://%s:%d (CA: %s, client: %s/a1.pfx, client CA: %s, environment %d, state: %s)\n",
                config.host.c_str(), simulator.Port(), pki.CaCertFile().c_str(), pki.Folder().c_str(),
                config.clientCaFile.c_str(), config.ambiente,
                config.estadoArquivo.empty() ? "memoria" : config.estadoArquivo.c_str());
    // Stdout to a pipe or file is block buffered, so without the flush a script waiting for this
    // line would not see it while the loop below runs.
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The main thread only waits here. A signal that lands between the test and the sleep is
    // noticed at the next test, about 0.2 s later at most.
    while (!g_stop)
        ::usleep(200000);
    simulator.Stop();
    return 0;
}
