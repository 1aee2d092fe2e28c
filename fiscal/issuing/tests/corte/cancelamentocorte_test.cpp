// Drill: a power cut while the NFC-e of a sale is cancelled. The sale is
// authorised and uploaded to the back office first; the cancellation runs
// in a forked child against the SEFAZ simulator (a program of its own) on
// the station's real SQLite files and XML folders; the cut falls at one sync
// point of the cancellation, then at the next, and so on over every one:
// the child dies there and the station's folder is rebuilt from what its
// syncs had put on the disk (testsupport/cortedeenergia.h). The restart is
// only what the station runs by itself, the login's fiscal set-up and the
// synchronisation, never the cancellation again.
//
// A cancellation whose record reached the disk ends with the sale
// cancelled, one event row (135) uploaded, its procEventoNFe stored (schema
// and xmlsec1), SEFAZ holding it once and the back office holding the
// event. One cut before its record reached the disk leaves the sale valid,
// no row, and nothing at SEFAZ: not one request reached SEFAZ before the
// record was on the disk. Run for a later cancellation at every sync point,
// and for the station's first one (the record's file made then) up to the
// first cut that finds its record on the disk.

#include "fiscal/issuing/tests/cancelamentodrill.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "testsupport/cortedeenergia.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace pdv::testes {
namespace {

// Bounds the cuts of one cancellation (it has fewer sync points than this).
constexpr int kMaximoCortes = 40;

// Runs in the child: the cut armed at ponto (none when 0), the sale's
// cancellation asked for; never returns.
[[noreturn]] void Filho(EstacaoCancelamento& e, testing::CorteDeEnergia& corte, int venda, int ponto) {
    int codigo = 3;
    try {
        corte.Arma(ponto);
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        TSQLCupom cupom;
        const Status s = eventos.CancelarNFCe(cupom, venda, kJustificativa, kAutorizador);
        if (!s.ok())
            std::fprintf(stderr, "venda %d (corte %d): %s\n", venda, ponto, s.text().c_str());
        codigo = s.ok() ? 0 : 1;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "venda %d: %s\n", venda, ex.what());
    }
    ::_exit(codigo);
}

// The child's end: its exit code, or -signal when killed.
int Executar(EstacaoCancelamento& e, testing::CorteDeEnergia& corte, int venda, int ponto) {
    e.Fecha();
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(e, corte, venda, ponto);
    return Aguardar(pid);
}

// The record's file gone, as on a station that never cancelled.
void SemRegistro(EstacaoCancelamento& e) {
    const std::string arquivo = e.Registro().Arquivo();
    for (const char* sufixo : {"", "-wal", "-shm", "-journal"})
        std::remove((arquivo + sufixo).c_str());
}

TEST(CancelamentoCorteDrill, PowerCutAtEverySyncPointEndsCancelledOnceOrNeverSent) {
    testing::TempFolder imagens("corte-cancelamento-imagens");
    testing::TempFolder logs("corte-cancelamento-sefaz");
    const std::string registro = logs.Path() + "requisicoes.log";
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM, {"--log", registro})) << sefaz.programa.Output();
    EstacaoCancelamento e(sefaz);
    ASSERT_EQ(e.retaguarda.Liga(e.b, "{PDV-CORTE-CANCELAMENTO}"), "");
    testing::CorteDeEnergia corte(e.b.Pasta(), imagens.Path());

    int venda = 1;
    for (const bool primeiro : {true, false}) {
        SCOPED_TRACE(primeiro ? "the station's first cancellation" : "a later cancellation");
        // A sale authorised, uploaded and ready for the child.
        auto Prepara = [&](int num) {
            const bool pronta = e.NovaAutorizada(num);
            if (primeiro)
                SemRegistro(e);
            e.Fecha();
            corte.MarcaDuravel();
            return pronta;
        };
        // The sync points of one cancellation, counted on a sale of its own.
        ASSERT_TRUE(Prepara(venda));
        ASSERT_EQ(Executar(e, corte, venda, 0), 0);
        const int pontos = corte.Sincronizacoes();
        EXPECT_EQ(e.b.Linha(venda++).status, "X");
        ASSERT_GE(pontos, 3) << "the record, the event's file and row, the record settled are synced";

        int cortados = 0, iniciadas = 0, primeiroIniciado = 0;
        for (int ponto = 1; ponto <= std::min(pontos + 1, kMaximoCortes); ++ponto, ++venda) {
            SCOPED_TRACE("corte no ponto " + std::to_string(ponto) + " de " + std::to_string(pontos));
            ASSERT_TRUE(Prepara(venda));
            const int antes = RequisicoesSefaz(registro);
            const int fim = Executar(e, corte, venda, ponto);
            if (fim == 0)
                continue;  // the cancellation had fewer sync points this time
            ASSERT_EQ(fim, -SIGKILL) << "venda " << venda;
            ++cortados;
            const int enviadas = RequisicoesSefaz(registro) - antes;
            std::string falha;
            ASSERT_TRUE(corte.Restaura(falha)) << falha;
            // The record is the first thing the cancellation puts on the
            // disk, and it leaves only once the rest is there: every cut
            // after the first that found it started finds it too.
            const bool iniciada = e.Iniciada(venda);
            if (iniciada && primeiroIniciado == 0)
                primeiroIniciado = ponto;
            EXPECT_TRUE(iniciada || primeiroIniciado == 0)
                << "venda " << venda << ": not started, yet the cut at " << primeiroIniciado << " found one started";
            if (iniciada)
                ++iniciadas;
            else
                EXPECT_EQ(enviadas, 0) << "venda " << venda << ": a request reached SEFAZ before the record was synced";
            ReiniciaEstacao(e, venda);
            ConfereCancelamento(e, venda, iniciada);
            // The first cancellation differs from a later one only until
            // its record is on the disk (the file made, its folder synced).
            if (primeiro && iniciada) {
                ++venda;
                break;
            }
        }
        std::printf("%s: %d sync points, %d cuts, the record on the disk from the cut at %d on, %d started\n",
                    primeiro ? "first cancellation" : "later cancellation", pontos, cortados, primeiroIniciado,
                    iniciadas);
        if (!primeiro)
            EXPECT_GE(cortados, std::min(pontos, kMaximoCortes) - 1) << "cuts that landed inside the cancellation";
        EXPECT_GT(primeiroIniciado, 1) << "the first cut falls before the record is on the disk";
        EXPECT_GT(iniciadas, 0) << "cuts after the record";
    }
}

}  // namespace
}  // namespace pdv::testes
