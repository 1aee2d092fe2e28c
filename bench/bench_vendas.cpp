// Sales on a live database holding 1 000 000 products and 1 500 000
// barcodes: LocalizaProduto by barcode (median and 99th percentile) beside a
// bare prepared indexed SELECT of the same product and beside the same join
// prepared once (the ratio), adding the 500th line to a sale, the
// product search for a common three-letter word, and the search screen's
// word search beside the same filter answered by an FTS5 trigram index and
// by the plain LIKE filter, stepped bare on the same connection (the ratios).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/benchtamanho.h"
#include "checkout/pesquisatela.h"
#include "records/retag_mercadorias.h"
#include "platform/sqlquery.h"
#include "store/tdtmpdv.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/tempfolder.h"
#include "store/tsqlcupom.h"
#include "store/tsqlpesquisa.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

const int kProdutos = bench::Tamanho(1000000, 2000);
const int kBarcodes = bench::Tamanho(1500000, 3000);
constexpr std::int64_t kPrimeiroBarcode = 7890000000000LL;

// Words of the descriptions; "CAF" (of "CAFE") is in about one in sixteen.
const char* const kPalavras[] = {
    "ARROZ",        "FEIJAO",   "CAFE",     "LEITE",     "ACUCAR",    "OLEO",       "SABAO",    "BISCOITO",
    "MASSA",        "MOLHO",    "SUCO",     "AGUA",      "CARNE",     "FRANGO",     "PAO",      "QUEIJO",
    "IOGURTE",      "MANTEIGA", "FARINHA",  "SAL",       "TEMPERO",   "DETERGENTE", "PAPEL",    "ESPONJA",
    "REFRIGERANTE", "CERVEJA",  "VINHO",    "CHOCOLATE", "BALA",      "PIPOCA",     "MILHO",    "ERVILHA",
    "ATUM",         "SARDINHA", "LINGUICA", "PRESUNTO",  "MORTADELA", "SHAMPOO",    "SABONETE", "CREME",
    "ESCOVA",       "FIO",      "ALGODAO",  "FRALDA",    "LENCO",     "VELA",       "FOSFORO",  "CARVAO"};
constexpr int kNumPalavras = sizeof(kPalavras) / sizeof(kPalavras[0]);

// The catalogue, built once for every benchmark of the run.
struct Base {
    Base() {
        dm.DefineArquivos(pasta);
        SqlConnection& con = dm.conSQLite;
        con.Exec(testing::DDLVendas());
        std::mt19937 g(20240315);
        con.Begin();
        {
            SqlQuery q(con,
                       "INSERT INTO pdv_mercadoria (id_produto, ean, ucom, prod_xprod, prod_ncm, vuncom, aliq_fed, "
                       "aliq_est, nome_marca, sku_ativo) VALUES (?, ?, 'UN', ?, '22011000', ?, 4.2, 18, 'MARCA', 1)");
            for (int id = 1; id <= kProdutos; ++id) {
                std::string descricao = std::string(kPalavras[g() % kNumPalavras]) + " " +
                                        kPalavras[g() % kNumPalavras] + " " + std::to_string(g() % 1000) + "G";
                q.Bind(1, static_cast<std::int64_t>(id))
                    .Bind(2, kPrimeiroBarcode + id)
                    .Bind(3, descricao)
                    .Bind(4, static_cast<double>(g() % 100000) / 100.0 + 0.5);
                q.Execute();
                q.Reset();
            }
        }
        {
            SqlQuery q(con, "INSERT INTO pdv_codigo_barras (cod_barras, id_produto_fk, sku_ativo) VALUES (?, ?, 1)");
            for (int i = 0; i < kBarcodes; ++i) {
                q.Bind(1, kPrimeiroBarcode + 1 + i).Bind(2, static_cast<std::int64_t>(i % kProdutos + 1));
                q.Execute();
                q.Reset();
            }
        }
        con.Exec(
            "INSERT INTO pdv_plu_produto (plu_id, id_produto_fk, preco_cliente) "
            "SELECT 1, id_produto, vuncom * 0.9 FROM pdv_mercadoria WHERE id_produto % 10 = 0");
        con.Commit();
        // The search's trigram index, made as a catalogue load makes it.
        if (!TSQLPesquisa::IndexaProdutos(con).ok())
            std::abort();
        con.Exec("ANALYZE");
    }
    ~Base() { dm.conSQLite.Close(); }
    testing::TempFolder temporaria{"bench-vendas"};
    const std::string pasta = temporaria.Path();
    TdtmPdv dm;
};

Base& Catalogo() {
    static Base b;
    return b;
}

std::int64_t BarcodeAleatorio(std::mt19937_64& g) {
    return kPrimeiroBarcode + 1 + static_cast<std::int64_t>(g() % kBarcodes);
}

// Median and 99th percentile of the per-call times, in microseconds.
void Percentis(benchmark::State& state, std::vector<double>& ns) {
    if (ns.empty())
        return;
    std::sort(ns.begin(), ns.end());
    state.counters["mediana_us"] = ns[ns.size() / 2] / 1000.0;
    state.counters["p99_us"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1000.0;
}

void BM_LocalizaProdutoBarras(benchmark::State& state) {
    TdtmPdv& dm = Catalogo().dm;
    std::mt19937_64 g(7);
    std::vector<double> ns;
    ns.reserve(1 << 20);
    TRetagProduto p;
    for (auto _ : state) {
        const std::int64_t codigo = BarcodeAleatorio(g);
        const auto inicio = std::chrono::steady_clock::now();
        const Status s = dm.LocalizaProduto(1, codigo, p);
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - inicio).count());
        if (!s.ok())
            state.SkipWithError(s.text().c_str());
        benchmark::DoNotOptimize(p.preco_efetivo);
    }
    Percentis(state, ns);
}
BENCHMARK(BM_LocalizaProdutoBarras)->Unit(benchmark::kMicrosecond);

// The floor: one prepared, indexed SELECT of the product by its barcode,
// on the data module's own connection (its file lock, memory map and cache:
// a second connection could not even read the file the module holds).
void BM_SelectPreparadoBarras(benchmark::State& state) {
    SqlQuery q(Catalogo().dm.conSQLite,
               "SELECT m.id_produto, m.prod_xprod, m.ean, m.ucom, m.vuncom FROM pdv_codigo_barras b "
               "JOIN pdv_mercadoria m ON (m.id_produto = b.id_produto_fk) WHERE b.cod_barras = ?");
    std::mt19937_64 g(7);
    std::vector<double> ns;
    ns.reserve(1 << 20);
    for (auto _ : state) {
        const std::int64_t codigo = BarcodeAleatorio(g);
        const auto inicio = std::chrono::steady_clock::now();
        q.Bind(1, codigo);
        if (!q.Step())
            state.SkipWithError("no row");
        std::string descricao = q.AsText(1);
        q.Reset();
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - inicio).count());
        benchmark::DoNotOptimize(descricao);
    }
    Percentis(state, ns);
}
BENCHMARK(BM_SelectPreparadoBarras)->Unit(benchmark::kMicrosecond);

// LocalizaProduto beside the same join (barcode, product and price list)
// prepared once, over the same random codes, in turns, on the same
// connection; "localiza/juncao" is the ratio.
void BM_LocalizaContraJuncao(benchmark::State& state) {
    TdtmPdv& dm = Catalogo().dm;
    SqlQuery q(dm.conSQLite,
               "SELECT b.id_produto_fk, m.id_produto, m.prod_xprod, m.ean, m.ucom, m.sku_ativo, "
               "coalesce(p.preco_cliente, m.vuncom) FROM pdv_codigo_barras b "
               "LEFT OUTER JOIN pdv_mercadoria m ON (m.id_produto = b.id_produto_fk) "
               "LEFT OUTER JOIN pdv_plu_produto p ON (p.plu_id = ?1 AND m.id_produto = p.id_produto_fk AND "
               "p.preco_cliente > 0.0 AND p.preco_cliente < m.vuncom) WHERE b.cod_barras = ?2 "
               "AND coalesce(b.sku_ativo,1)");
    std::mt19937_64 g(11);
    std::vector<std::int64_t> codigos(static_cast<std::size_t>(bench::Tamanho(1000, 50)));
    for (auto& c : codigos)
        c = BarcodeAleatorio(g);
    TRetagProduto p;
    double localiza = 0, juncao = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::int64_t c : codigos)
            if (!dm.LocalizaProduto(1, c, p).ok())
                state.SkipWithError("LocalizaProduto");
        const auto t1 = std::chrono::steady_clock::now();
        for (const std::int64_t c : codigos) {
            q.Bind(1, std::int64_t{1}).Bind(2, c);
            if (!q.Step())
                state.SkipWithError("no row");
            benchmark::DoNotOptimize(q.AsText(2));
            benchmark::DoNotOptimize(q.AsDouble(6));
            q.Reset();
        }
        const auto t2 = std::chrono::steady_clock::now();
        localiza += std::chrono::duration<double>(t1 - t0).count();
        juncao += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(codigos.size()));
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(codigos.size());
    state.counters["localiza_us"] = localiza * 1e6 / n;
    state.counters["juncao_us"] = juncao * 1e6 / n;
    state.counters["localiza/juncao"] = juncao > 0 ? localiza / juncao : 0;
}
BENCHMARK(BM_LocalizaContraJuncao)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

// A sale of 499 lines; each iteration adds line 500 (a product of its own)
// and takes it away again outside the timing.
void BM_InsereItem500(benchmark::State& state) {
    TdtmPdv& dm = Catalogo().dm;
    dm.conSQLite.Exec(
        "DELETE FROM pdv_cupom_item; DELETE FROM pdv_cupom_fiscal;"
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv) VALUES (1, 1)");
    TSQLCupom cupom;
    cupom.num_cupom = 1;
    TRetagProduto p;
    const int linhas = bench::Tamanho(500, 20);  // the line added
    for (int id = 1; id < linhas; ++id) {
        Money q = Money::FromInt(1);
        if (!dm.LocalizaProduto(0, id, p).ok() || !dm.InsereItem(cupom, p, q, true).ok())
            std::abort();
    }
    if (!dm.LocalizaProduto(0, linhas, p).ok())
        std::abort();
    for (auto _ : state) {
        Money q = Money::FromInt(1);
        const Status s = dm.InsereItem(cupom, p, q, true);
        if (!s.ok())
            state.SkipWithError(s.text().c_str());
        state.PauseTiming();
        dm.conSQLite.Exec("DELETE FROM pdv_cupom_item WHERE num_cupom_fk = 1 AND sequencia_item = " +
                          std::to_string(linhas));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsereItem500)->Unit(benchmark::kMillisecond);

void BM_PesquisaTresLetras(benchmark::State& state) {
    SqlConnection& con = Catalogo().dm.conSQLite;
    TSQLPesquisa pesquisa;
    for (auto _ : state) {
        const Status s = pesquisa.PesquisaProdutos(con, "CAF", false, false, 0);
        if (!s.ok())
            state.SkipWithError(s.text().c_str());
    }
    state.counters["linhas"] = pesquisa.Resultado.Count();
}
BENCHMARK(BM_PesquisaTresLetras)->Unit(benchmark::kMillisecond);

class VisorMudo : public IVisorPesquisa {
public:
    std::string CarregaFoto(const std::string&, std::int32_t, const std::string&) override { return {}; }
};

// The search screen's word search (the look-up as a number skipped, the
// query, the hit list and the grid's texts) beside two references stepped
// bare on the same connection, in turns, reading the same columns: the
// FTS5 trigram index of the descriptions answering the same filter (its
// MATCH on the words of three letters or more, LIKE on the rest) and the
// plain LIKE filter. "tela/fts" and "tela/filtro" are the ratios of their
// processor times.
void BM_PesquisaTela(benchmark::State& state, const char* texto, const char* frases, std::vector<std::string> curtas,
                     std::vector<std::string> todas) {
    TdtmPdv& dm = Catalogo().dm;
    TSQLCupom cupom;
    VisorMudo visor;
    TRetagEmitente emitente;
    TRetagLayout layout;
    TPesquisaTela tela(dm, cupom, emitente, layout, visor);
    std::string likes;
    for (std::size_t i = 0; i < curtas.size(); ++i)
        likes += " AND m.prod_xprod LIKE ?";
    SqlQuery fts(dm.conSQLite,
                 "SELECT m.id_produto, m.ean, m.ucom, m.prod_xprod, m.nome_marca, m.vuncom, m.sku_ativo "
                 "FROM busca_mercadoria JOIN pdv_mercadoria m ON (m.id_produto = busca_mercadoria.rowid) "
                 "WHERE busca_mercadoria MATCH ? AND m.sku_ativo" +
                     likes + " ORDER BY m.prod_xprod");
    std::string filtro;
    for (std::size_t i = 0; i < todas.size(); ++i)
        filtro += " AND prod_xprod LIKE ?";
    SqlQuery plano(dm.conSQLite,
                   "SELECT id_produto, ean, ucom, prod_xprod, nome_marca, vuncom, sku_ativo FROM pdv_mercadoria "
                   "WHERE sku_ativo" +
                       filtro + " ORDER BY prod_xprod");
    const auto passa = [](SqlQuery& q) {
        std::size_t n = 0;
        while (q.Step()) {
            std::string descricao = q.AsText(3);
            benchmark::DoNotOptimize(descricao);
            benchmark::DoNotOptimize(q.AsInt64(0) + q.AsInt64(1) + q.AsInt64(6));
            benchmark::DoNotOptimize(q.AsText(2).size() + q.AsText(4).size() + q.AsText(5).size());
            ++n;
        }
        q.Reset();
        return n;
    };
    double tTela = 0, tFts = 0, tPlano = 0;
    std::size_t linhas = 0, linhasFts = 0, linhasPlano = 0;
    for (auto _ : state) {
        const double t0 = bench::SegundosDeCpu();
        tela.Texto = texto;
        tela.Navegando = false;
        tela.Pesquisa();
        const double t1 = bench::SegundosDeCpu();
        linhas = tela.Grade.size();
        fts.Bind(1, std::string(frases));
        for (std::size_t i = 0; i < curtas.size(); ++i)
            fts.Bind(static_cast<int>(i) + 2, "%" + curtas[i] + "%");
        linhasFts = passa(fts);
        const double t2 = bench::SegundosDeCpu();
        for (std::size_t i = 0; i < todas.size(); ++i)
            plano.Bind(static_cast<int>(i) + 1, "%" + todas[i] + "%");
        linhasPlano = passa(plano);
        const double t3 = bench::SegundosDeCpu();
        tTela += t1 - t0;
        tFts += t2 - t1;
        tPlano += t3 - t2;
    }
    if (linhas != linhasFts || linhas != linhasPlano)
        state.SkipWithError("the searches found different rows");
    const double n = static_cast<double>(state.iterations());
    state.counters["linhas"] = static_cast<double>(linhas);
    state.counters["tela_ms"] = tTela * 1000 / n;
    state.counters["fts_ms"] = tFts * 1000 / n;
    state.counters["filtro_ms"] = tPlano * 1000 / n;
    state.counters["tela/fts"] = tFts > 0 ? tTela / tFts : 0;
    state.counters["tela/filtro"] = tPlano > 0 ? tTela / tPlano : 0;
}
BENCHMARK_CAPTURE(BM_PesquisaTela, duas_palavras, "AGUA SUCO", "\"AGUA\" \"SUCO\"", {}, {"AGUA", "SUCO"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PesquisaTela, tres_letras, "CAF", "\"CAF\"", {}, {"CAF"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PesquisaTela, palavra_e_numero, "LEITE 12", "\"LEITE\"", {"12"}, {"LEITE", "12"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pdv
