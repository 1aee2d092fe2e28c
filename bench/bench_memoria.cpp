// The allocator setting the program makes at start (MantemMemoriaLiberada)
// weighed: each row runs in a process of its own (the setting is the whole
// process's and cannot be undone), without the setting (ajuste:0) or with
// it (ajuste:1), and either fresh (carga:0, a login that loads nothing, as
// every login but the day's first) or after the login's catalogue load of
// 100 000 products from the back-office simulator (carga:1: the program's
// daily rebuild, which hands back the memory of its peak at its end, in
// both rows). Then, in the same process, NFC-e of 30 and 990 items are
// signed beside libxmlsec1 in process and the DANFC-e of 990 items printed
// beside the printer component alone (processor times in turns, as
// bench_sefaz and bench_danfce take them; "assinar/xmlsec_990" and
// "imprimir/referencia_990" are the ratios), with the page faults each
// signing and print takes ("faltas_*": the pages of memory handed back to
// the system and faulted in again).
//
// The memory is the resident set (/proc/self/statm) less the one before
// the login: "pico_MB" at the load's peak, "retido_MB" once the load is
// over, "final_MB" after the signings and prints. The simulator runs in a
// process of its own, so its catalogue is not counted.

#include "bench/assinaturanfce.h"
#include "bench/benchtamanho.h"
#include "bench/impressaodanfce.h"
#include "bench/retaguardabench.h"
#include "backoffice/tretaguarda.h"
#include "platform/digest.h"
#include "platform/process.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "store/tdtmpdv.h"
#include "sync/tests/sincfixture.h"
#include "sync/tsincronizacao.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/tempfolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

#include <sys/wait.h>
#include <unistd.h>

namespace pdv {
namespace {

const int kProdutos = bench::Tamanho(100000, 300);
const int kAssinaturas = bench::Tamanho(60, 2);
const int kImpressoes = bench::Tamanho(100, 2);
const int kItensGrande = bench::Tamanho(990, 60);

// What the process of one variant measured; written whole through a pipe.
struct Medida {
    int ajusteAceito = 0;  // MantemMemoriaLiberada's answer (the variant with it)
    double baseMB = 0, picoMB = 0, retidoMB = 0, finalMB = 0, cargaS = 0;
    bench::TurnosAssinatura assina30, assinaGrande;
    double imprimeMs = 0, referenciaMs = 0, faltasImpressao = 0;
    char erro[240] = {};
};

static_assert(std::is_trivially_copyable_v<Medida>);

double MegaBytes(double paginas) { return paginas * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20); }

// The resident set of this process now, in MB.
double ResidenteMB() {
    std::ifstream f("/proc/self/statm");
    double total = 0, residente = 0;
    f >> total >> residente;
    return MegaBytes(residente);
}

// The peak of the resident set since the last PicoZerado(), in MB.
double PicoMB() {
    std::ifstream f("/proc/self/status");
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind("VmHWM:", 0) == 0)
            return std::stod(linha.substr(6)) / 1024;
    return 0;
}
void PicoZerado() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// The PKI of the run: the simulator's server certificate and the store's
// A1, made before any process is forked.
struct Chaves {
    sim::TestPki pki;
    std::string pfx = bench::PfxDaLoja(pki);
};
const Chaves& Pki() {
    static const Chaves c;
    return c;
}

// The back-office simulator, serving the station's data folder with so
// many made-up products, in a child process; it ends when this object ends.
class SimuladorAParte {
public:
    SimuladorAParte() {
        int porta[2], fim[2];
        if (::pipe(porta) != 0 || ::pipe(fim) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(porta[0]);
            ::close(fim[1]);
            int numero = -1;
            {
                sim::BackofficeSimConfig config;
                config.v2Port = -1;
                config.dataDir = PDV_SOURCE_DIR "/simulators/backoffice/dados";
                config.generatedProducts = kProdutos;
                config.certFile = Pki().pki.ServerCertFile();
                config.keyFile = Pki().pki.ServerKeyFile();
                config.tenant = "LojaCentro";
                config.operators = {{7, "maria", MD5Hex("SENHA1")}};
                sim::BackofficeSimulator simulador(config);
                if (simulador.Start())
                    numero = simulador.Port();
                else
                    std::fprintf(stderr, "simulador: %s\n", simulador.Error().c_str());
                (void)!::write(porta[1], &numero, sizeof numero);
                char c;
                while (numero > 0 && ::read(fim[0], &c, 1) != 0) {
                }
                simulador.Stop();
            }
            ::_exit(0);
        }
        ::close(porta[1]);
        ::close(fim[0]);
        fim_ = fim[1];
        if (pid_ < 0 || ::read(porta[0], &porta_, sizeof porta_) != sizeof porta_)
            porta_ = -1;
        ::close(porta[0]);
    }
    ~SimuladorAParte() {
        if (fim_ >= 0)
            ::close(fim_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    SimuladorAParte(const SimuladorAParte&) = delete;
    SimuladorAParte& operator=(const SimuladorAParte&) = delete;
    int Porta() const { return porta_; }

private:
    pid_t pid_ = -1;
    int fim_ = -1, porta_ = -1;
};

// The login's catalogue load: the schema, the live database opened, then
// the program's daily rebuild (TSincronizacao::RecriaBaseLocal: a new
// database, the users, SKUs, products, barcodes and price lists downloaded
// and loaded, the station's own tables copied, the new file in the live
// one's place).
Status CargaDoCatalogo(int porta, TdtmPdv& dm) {
    TRetaguarda r;
    if (const Status s = bench::EntraNaRetaguarda(r, porta, Pki().pki.CaCertFile(), "bench-memoria"); !s.ok())
        return s;
    const testing::TempFolder xml("bench-memoria-xml");
    testing::TelaFalsa tela;
    testing::TefFalso tef;
    testing::FiscalFalso fiscal(xml.Path());
    TEstacaoFixa estacao;
    TSincronizacao sinc(r, dm, estacao, fiscal, tef, tela);
    if (const Status s = r.WS_Schema_Get(nullptr, sinc.Schema); !s.ok())
        return s;
    std::int64_t produtos = 0;
    if (const Status s = dm.InicializaSQLite(sinc.Schema, produtos); !s.ok())
        return s;
    if (!sinc.RecriaBaseLocal())
        return Status::Failure(tela.Ultima());
    return Status::Ok();
}

// One row's whole run, in the process made for it; porta <= 0: no load.
Medida Mede(bool ajuste, int porta) {
    Medida m;
    const auto falha = [&m](const std::string& texto) {
        std::snprintf(m.erro, sizeof m.erro, "%s", texto.c_str());
        return m;
    };
    if (ajuste)
        m.ajusteAceito = MantemMemoriaLiberada() ? 1 : 0;
    const testing::TempFolder pasta("bench-memoria");
    TdtmPdv dm;
    dm.DefineArquivos(pasta.Path());
    PicoZerado();
    m.baseMB = ResidenteMB();
    if (porta > 0) {
        const double t0 = bench::SegundosDeCpu();
        if (const Status s = CargaDoCatalogo(porta, dm); !s.ok())
            return falha("carga: " + s.text());
        m.cargaS = bench::SegundosDeCpu() - t0;
        m.picoMB = PicoMB() - m.baseMB;
        m.retidoMB = ResidenteMB() - m.baseMB;
    }

    auto ssl = bench::FachadaAssinatura(Pki().pfx);
    ssl->CarregarCertificado();
    bench::AssinadorXmlsec xmlsec(Pki().pfx, bench::kSenhaA1, true);
    for (const auto& [itens, turnos] : {std::pair{30, &m.assina30}, std::pair{kItensGrande, &m.assinaGrande}}) {
        const bench::DocumentoAssinatura d = bench::NFCeComItens(itens);
        if (xmlsec.Assina(d.comModelo, bench::AssinadorXmlsec::Saida::Documento).find("<SignatureValue>") ==
            std::string::npos)
            return falha("libxmlsec1 não assinou");
        bench::TurnosAssinatura primeiro;  // the first turn is not counted
        bench::AssinaEmTurno(*ssl, xmlsec, d, primeiro);
        for (int i = 0; i < kAssinaturas; ++i)
            bench::AssinaEmTurno(*ssl, xmlsec, d, *turnos);
    }
    {
        const TNFe documento = bench::DocumentoDANFCe(kItensGrande);
        bench::ImpressaoEmTurnos impressao(documento);
        impressao.Turno();  // the first turn is not counted
        impressao.tProjeto = impressao.tReferencia = 0;
        impressao.faltasProjeto = 0;
        for (int i = 0; i < kImpressoes; ++i)
            impressao.Turno();
        m.imprimeMs = impressao.tProjeto * 1e3 / kImpressoes;
        m.referenciaMs = impressao.tReferencia * 1e3 / kImpressoes;
        m.faltasImpressao = static_cast<double>(impressao.faltasProjeto) / kImpressoes;
    }
    m.finalMB = ResidenteMB() - m.baseMB;
    return m;
}

// Mede in a child process forked from this one (which holds no catalogue,
// no simulator and no allocator setting), its answer read through a pipe.
Medida MedeAParte(bool ajuste, int porta) {
    Medida m;
    int canal[2];
    if (::pipe(canal) != 0) {
        std::snprintf(m.erro, sizeof m.erro, "pipe: %s", std::strerror(errno));
        return m;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(canal[0]);
        Medida filho;
        try {
            filho = Mede(ajuste, porta);
        } catch (const std::exception& e) {
            std::snprintf(filho.erro, sizeof filho.erro, "%s", e.what());
        }
        (void)!::write(canal[1], &filho, sizeof filho);
        ::_exit(0);
    }
    ::close(canal[1]);
    std::size_t lidos = 0;
    auto* p = reinterpret_cast<char*>(&m);
    while (pid > 0 && lidos < sizeof m) {
        const ssize_t n = ::read(canal[0], p + lidos, sizeof m - lidos);
        if (n <= 0)
            break;
        lidos += static_cast<std::size_t>(n);
    }
    ::close(canal[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    if (lidos != sizeof m)
        std::snprintf(m.erro, sizeof m.erro, "o processo da medida terminou sem resposta");
    return m;
}

double Razao(double a, double b) { return b > 0 ? a / b : 0; }

// ajuste 0: without the setting; 1: with it, as the program sets it.
// carga 1: the signings and prints after the catalogue load of the login
// that rebuilds the local database (the first of the day); 0: in a fresh
// process (a later login of the day, which loads nothing).
void BM_MemoriaAposLoginEAssinatura(benchmark::State& state) {
    const bool ajuste = state.range(0) == 1, carga = state.range(1) == 1;
    Pki();
    Medida m;
    for (auto _ : state) {
        if (!carga) {
            m = MedeAParte(ajuste, 0);
            continue;
        }
        const SimuladorAParte simulador;
        if (simulador.Porta() <= 0) {
            state.SkipWithError("o simulador da retaguarda não subiu");
            return;
        }
        m = MedeAParte(ajuste, simulador.Porta());
    }
    if (m.erro[0] != '\0') {
        state.SkipWithError(m.erro);
        return;
    }
    // 0 under a sanitizer's allocator, which refuses the setting: the row is
    // then the same as the one without it.
    if (ajuste)
        state.counters["ajuste_aceito"] = m.ajusteAceito;
    if (carga) {
        state.counters["produtos"] = kProdutos;
        state.counters["carga_s"] = m.cargaS;
        state.counters["pico_MB"] = m.picoMB;
        state.counters["retido_MB"] = m.retidoMB;
    }
    state.counters["final_MB"] = m.finalMB;
    state.counters["assinar/xmlsec_30"] = Razao(m.assina30.tProjeto, m.assina30.tXmlsec);
    state.counters["assinar/xmlsec_990"] = Razao(m.assinaGrande.tProjeto, m.assinaGrande.tXmlsec);
    state.counters["assinar_990_ms"] = m.assinaGrande.tProjeto * 1e3 / kAssinaturas;
    state.counters["faltas_assinar_990"] = static_cast<double>(m.assinaGrande.faltasProjeto) / kAssinaturas;
    state.counters["faltas_xmlsec_990"] = static_cast<double>(m.assinaGrande.faltasXmlsec) / kAssinaturas;
    state.counters["imprimir/referencia_990"] = Razao(m.imprimeMs, m.referenciaMs);
    state.counters["imprimir_990_ms"] = m.imprimeMs;
    state.counters["faltas_imprimir_990"] = m.faltasImpressao;
}
BENCHMARK(BM_MemoriaAposLoginEAssinatura)
    ->ArgNames({"ajuste", "carga"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pdv
