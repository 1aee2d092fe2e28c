// The DANFC-e on the receipt printer at 30 and 990 items (the most a
// document may hold): the project's print (the document read into the
// receipt's markup, its texts as the XML carries them, and the markup turned
// into the Epson model's bytes, handed to a send hook) beside the reference,
// the printer component alone turning the same markup into the same bytes
// in the same run. The ratio is what the whole print costs for each unit of
// the printer's own work; the document's part is the rest.

#include <benchmark/benchmark.h>

#include "bench/impressaodanfce.h"

namespace pdv {
namespace {

void BM_DANFCeEscPos(benchmark::State& state) {
    const TNFe documento = bench::DocumentoDANFCe(static_cast<int>(state.range(0)));
    bench::ImpressaoEmTurnos impressao(documento);
    for (auto _ : state)
        impressao.Turno();
    const double n = static_cast<double>(state.iterations());
    state.counters["projeto_ms"] = impressao.tProjeto / n * 1e3;
    state.counters["referencia_ms"] = impressao.tReferencia / n * 1e3;
    state.counters["razao"] = impressao.tReferencia > 0 ? impressao.tProjeto / impressao.tReferencia : 0;
    state.counters["bytes"] = static_cast<double>(impressao.Bytes());
}
BENCHMARK(BM_DANFCeEscPos)->Arg(30)->Arg(bench::Tamanho(990, 60))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pdv
