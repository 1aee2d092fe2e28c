// Drills: the cancellation and the voiding of sales run in a child process
// that is killed (SIGKILL) at random moments and at the n-th file write,
// file sync, rename and database write or sync, against the SEFAZ
// simulator (a program of its own), on a real SQLite file and XML folders.
// After every kill the station starts again and must agree with SEFAZ.
// A cancellation killed once its record of being started is on the disk is
// finished by what the station runs by itself, a login and a
// synchronisation, never by running the cancellation again: the sale
// (uploaded to the back office before) ends cancelled, with its event row
// and a procEventoNFe that passes the schema and xmlsec1, and the back
// office holds the event. A voiding is run again as the operator would:
// every number SEFAZ voided has its row and its ProcInutNFe. No temporary
// file of an interrupted write is left.

#include "fiscal/issuing/tests/cancelamentodrill.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The child's kill point: the n-th step (file write, sync or rename) kills
// it before the step is done. 0: steps are not counted.
int g_passoFatal = 0;
int g_passos = 0;
bool g_contando = false;

void Passo() {
    if (!g_contando)
        return;
    if (++g_passos == g_passoFatal)
        ::kill(::getpid(), SIGKILL);
}

bool ArquivoRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template <typename F>
F Real(const char* nome) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nome));
}

}  // namespace

// The steps as the program (and SQLite) makes them; only files count, not
// sockets or pipes.
extern "C" {
int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    Passo();
    return real(fd);
}
int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    Passo();
    return real(fd);
}
int rename(const char* de, const char* para) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    Passo();
    return real(de, para);
}
ssize_t write(int fd, const void* dados, size_t n) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (g_contando && ArquivoRegular(fd))
        Passo();
    return real(fd, dados, n);
}
ssize_t pwrite64(int fd, const void* dados, size_t n, off64_t pos) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (g_contando && ArquivoRegular(fd))
        Passo();
    return real(fd, dados, n, pos);
}
}

namespace pdv::testes {
namespace {

// Random kills besides those at each step, and spare sales for kills that
// miss (the run ended first).
constexpr std::size_t kMinimoAleatorias = 25;
constexpr int kReserva = 40;

using Estacao = EstacaoCancelamento;

enum class Operacao { Cancelar, Inutilizar };

// Runs in the child: (the start's recovery, then) the operation on the sale;
// never returns. Exit 0 when the sale ends stored; 1 otherwise.
[[noreturn]] void Filho(Estacao& e, Operacao op, int venda, bool recupera, int passoFatal) {
    int codigo = 3;
    try {
        g_passos = 0;
        g_passoFatal = passoFatal;
        g_contando = true;
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        if (recupera)
            (void)eventos.RecuperaEventos();
        TSQLCupom cupom;
        Status s;
        if (op == Operacao::Cancelar) {
            s = eventos.CancelarNFCe(cupom, venda, kJustificativa, kAutorizador);
            // Cancelled here already: nothing left to do.
            if (!s.ok() && e.b.dm.StatusCupom(venda) == "X")
                s = Status::Ok();
        } else {
            s = cupom.CarregaCupom(e.b.dm.Comandos, venda);
            if (s.ok())
                s = eventos.InutilizarNFCe(cupom, kJustificativa, kAutorizador);
        }
        g_contando = false;
        if (!s.ok())
            std::fprintf(stderr, "venda %d: %s\n", venda, s.text().c_str());
        codigo = s.ok() ? 0 : 1;
        if (passoFatal < 0)  // asked for the count of steps
            codigo = std::min(g_passos, 250);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "venda %d: %s\n", venda, ex.what());
    }
    ::_exit(codigo);
}

int Executar(Estacao& e, Operacao op, int venda, bool recupera, int passoFatal = 0) {
    e.Fecha();
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(e, op, venda, recupera, passoFatal);
    return Aguardar(pid);
}

// Kills the child after the delay unless it ended first; true when killed.
// A run killed after atraso; false when it ended first, its duration (us)
// then in terminou.
bool ExecutarEMatar(Estacao& e, Operacao op, int venda, std::chrono::microseconds atraso, long& terminou) {
    e.Fecha();
    terminou = 0;
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(e, op, venda, false, 0);
    return MataAposAtraso(pid, inicio, atraso, terminou);
}

// The station started again: its recovery, then the operation until it
// ends (SEFAZ may answer slowly on a loaded machine).
void Reinicia(Estacao& e, Operacao op, int venda) {
    int fim = -1;
    for (int tentativa = 0; tentativa < 3 && fim != 0; ++tentativa)
        fim = Executar(e, op, venda, true);
    EXPECT_EQ(fim, 0) << "venda " << venda;
}

// The plan of kills: every step of a whole run (counted in a child), then
// random moments within its time. Later runs may be quicker than the
// measured one (a loaded machine gets lighter): a run that ends before its
// moment narrows the range to its own duration, so that the kills keep
// landing inside the operation whatever the load does.
struct Plano {
    std::vector<int> passos;
    int tentativas = 0;  // random moments at the most
    long alcance = 0;  // us: the quickest whole run seen
    std::mt19937 sorteio{20240315};

    std::chrono::microseconds Momento() {
        std::uniform_int_distribution<long> faixa(alcance / 50, alcance * 3 / 4);
        return std::chrono::microseconds(faixa(sorteio));
    }
    void Terminou(long duracao) {
        if (duracao > 0 && duracao < alcance)
            alcance = duracao;
    }
};

Plano Planeja(Estacao& e, Operacao op, int vendaMedida, int minimoMortes) {
    Plano p;
    const auto inicio = std::chrono::steady_clock::now();
    const int passos = Executar(e, op, vendaMedida, false, -1);
    const auto duracao =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    EXPECT_GT(passos, 5) << "steps of a whole run";
    for (int n = 1; n <= passos; ++n)
        p.passos.push_back(n);
    // Spare moments for kills that miss.
    p.tentativas = std::max(minimoMortes - passos, static_cast<int>(kMinimoAleatorias)) + kReserva;
    p.alcance = static_cast<long>(duracao);
    return p;
}

TEST(EventosDrill, KilledWhileCancellingEveryStartedCancellationEndsCancelledAfterLoginAndSync) {
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM)) << sefaz.programa.Output();
    Estacao e(sefaz);
    ASSERT_EQ(e.retaguarda.Liga(e.b, "{PDV-DRILL-CANCELAMENTO}"), "");

    // The sales: one to measure a whole cancellation, then one authorised
    // and uploaded to the back office before each kill.
    constexpr int kMinimoMortes = 80, kMinimoIniciadas = 20;
    int proxima = 1;
    ASSERT_TRUE(e.NovaAutorizada(proxima));
    Plano plano = Planeja(e, Operacao::Cancelar, proxima++, kMinimoMortes);

    int mortes = 0, iniciadas = 0, naoIniciadas = 0;
    // After each kill and restart, the station agrees with SEFAZ and the
    // back office.
    auto Confere = [&](int venda, bool iniciada) {
        ++(iniciada ? iniciadas : naoIniciadas);
        ConfereCancelamento(e, venda, iniciada);
    };

    int venda = proxima;
    // The record is the first thing a cancellation leaves on the disk: a
    // kill at any step after the one that found it started finds it too.
    int primeiroIniciado = 0;
    for (const int passo : plano.passos) {
        ASSERT_TRUE(e.NovaAutorizada(venda));
        if (Executar(e, Operacao::Cancelar, venda, false, passo) == -SIGKILL)
            ++mortes;
        const bool iniciada = e.Iniciada(venda);
        if (iniciada && primeiroIniciado == 0)
            primeiroIniciado = passo;
        EXPECT_TRUE(iniciada || primeiroIniciado == 0)
            << "killed at step " << passo << ", after step " << primeiroIniciado << " found it started";
        ReiniciaEstacao(e, venda);
        Confere(venda++, iniciada);
    }
    // Random moments until the kills are enough (a run may end before its
    // moment; the plan holds spare ones).
    for (int i = 0; i < plano.tentativas && (i < static_cast<int>(kMinimoAleatorias) || mortes < kMinimoMortes); ++i) {
        ASSERT_TRUE(e.NovaAutorizada(venda));
        long terminou = 0;
        if (ExecutarEMatar(e, Operacao::Cancelar, venda, plano.Momento(), terminou))
            ++mortes;
        plano.Terminou(terminou);
        const bool iniciada = e.Iniciada(venda);
        ReiniciaEstacao(e, venda);
        Confere(venda++, iniciada);
    }
    std::printf(
        "%zu steps (the record durable from step %d on), %d kills, %d cancellations started, %d killed "
        "before their record\n",
        plano.passos.size(), primeiroIniciado, mortes, iniciadas, naoIniciadas);
    EXPECT_GE(mortes, kMinimoMortes) << "kills that landed while the process ran";
    EXPECT_EQ(iniciadas + naoIniciadas, venda - proxima);
    EXPECT_GE(iniciadas, kMinimoIniciadas) << "kills that landed after the record";
}

TEST(EventosDrill, KilledWhileVoidingEveryNumberSefazVoidedEndsStored) {
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM)) << sefaz.programa.Output();
    Estacao e(sefaz);
    // Numbers left without a document, marked for voiding.
    auto NovaVenda = [&](int num) {
        e.b.NovaVenda(num);
        e.b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'X' WHERE num_cupom = " + std::to_string(num));
    };
    constexpr int kMinimoMortes = 40;
    int proxima = 1;
    NovaVenda(proxima);
    Plano plano = Planeja(e, Operacao::Inutilizar, proxima++, kMinimoMortes);
    const int total = static_cast<int>(plano.passos.size()) + plano.tentativas;
    for (int i = 0; i < total; ++i)
        NovaVenda(proxima + i);

    TEventosNFCe eventos(e.b.nfe, e.fontes);
    int mortes = 0;
    auto Confere = [&](int venda) {
        SCOPED_TRACE("número " + std::to_string(venda));
        const std::string chave = eventos.ChaveInutilizacao(venda, e.estacao.dataMovimento);
        const std::string linha = e.Texto(
            "SELECT count(*) || '|' || max(num_protocolo) || '|' || max(cstat_fk) FROM pdv_cupom_evento WHERE "
            "chave_acesso_fk = '" +
            chave + "'");
        // SEFAZ holds it voided and the restart stored it: voided again, the
        // station answers from its own row and file, with the first
        // protocol, and sends nothing (an answer of SEFAZ left here from
        // before must not pass for this call's).
        TSQLCupom cupom;
        ASSERT_TRUE(cupom.CarregaCupom(e.b.dm.Comandos, venda).ok());
        e.b.nfe.WebServices().Inutilizacao.cStat = 0;
        const Status s = eventos.InutilizarNFCe(cupom, kJustificativa, kAutorizador);
        EXPECT_TRUE(s.ok()) << s;
        EXPECT_EQ(e.b.nfe.WebServices().Inutilizacao.cStat, 0) << "sent to SEFAZ again";
        const std::string protocolo = std::to_string(cupom.protocolo_evento);
        EXPECT_EQ(linha.substr(0, linha.rfind('|')), "1|" + protocolo);
        EXPECT_EQ(e.Texto("SELECT count(*) || '|' || max(num_protocolo) || '|' || max(cstat_fk) FROM "
                          "pdv_cupom_evento WHERE chave_acesso_fk = '" +
                          chave + "'"),
                  linha);
        const std::vector<std::string> documentos = e.Documentos(Format("%.9d%.9d-procInutNFe.xml", venda, venda),
                                                                 "procInutNFe_v4.00.xsd", "infInut", protocolo);
        EXPECT_EQ(documentos.size(), 1u) << "one ProcInutNFe file";
        for (const std::string& xml : documentos) {
            // The row holds what the file holds: the first answer (102), or
            // the 563 of a re-run when the first was lost before storing.
            const std::size_t ret = xml.find("<retInutNFe");
            ASSERT_NE(ret, std::string::npos);
            const std::string cStat = ConteudoEntre(xml.substr(ret), "cStat");
            EXPECT_TRUE(cStat == "102" || cStat == "563") << cStat;
            EXPECT_EQ(linha, "1|" + protocolo + "|" + cStat);
        }
    };

    int venda = proxima;
    for (const int passo : plano.passos) {
        if (Executar(e, Operacao::Inutilizar, venda, false, passo) == -SIGKILL)
            ++mortes;
        Reinicia(e, Operacao::Inutilizar, venda);
        Confere(venda++);
    }
    for (int i = 0; i < plano.tentativas && (i < static_cast<int>(kMinimoAleatorias) || mortes < kMinimoMortes); ++i) {
        long terminou = 0;
        if (ExecutarEMatar(e, Operacao::Inutilizar, venda, plano.Momento(), terminou))
            ++mortes;
        plano.Terminou(terminou);
        Reinicia(e, Operacao::Inutilizar, venda);
        Confere(venda++);
    }
    std::printf("%zu steps, %d kills\n", plano.passos.size(), mortes);
    EXPECT_GE(mortes, kMinimoMortes) << "kills that landed while the process ran";
}

}  // namespace
}  // namespace pdv::testes
