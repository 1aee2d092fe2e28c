// The local database rebuild (loads and swap): 100 000 products, 150 000 barcodes and 100 000
// price-list rows loaded through the data module, beside an in-process
// import of the same rows into the same schema on SQLite's C interface; and
// the barcode look-up over a rebuilt catalogue of 1 000 000 products beside
// a bare indexed SELECT. Each pair is timed in one run and prints its ratio:
// the rebuild beside the loader in C binding the same statements with the
// same settings and making the same search index, the module's barcode
// look-up beside the same join prepared once and beside a bare indexed
// SELECT, on the module's connection.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include "bench/benchtamanho.h"
#include "records/retag_barcodes.h"
#include "records/retag_mercadorias.h"
#include "records/retag_plu.h"
#include "records/retag_schema.h"
#include "platform/formatsettings.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/sqlconnection.h"
#include "platform/strutils.h"
#include "store/linhascarga.h"
#include "store/tdtmpdv.h"
#include "testsupport/esquemateste.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

void Produtos(TRetagMercadorias& m, int primeiro, int n) {
    TRetagProduto modelo;
    modelo.ucom = "UN";
    modelo.prod_ncm = "09012100";
    modelo.prod_cest = "1709600";
    modelo.aliq_fed = Money::FromRaw(42000);
    modelo.aliq_est = Money::FromRaw(180000);
    modelo.mult = Money::FromInt(1);
    modelo.data_hora = "2024-03-14T22:10:05.000-03:00";
    m.produtos.Clear();
    for (int i = primeiro; i < primeiro + n; ++i) {
        TRetagProduto& p = m.produtos.Add() = modelo;
        p.id_produto = i + 1;
        p.ean = 7891000000000 + i;
        p.prod_xprod = "Produto de teste " + std::to_string(i) + " - embalagem 500g";
        p.vuncom = Money::FromRaw(10000 + 37 * i);
        p.id_classe_fk = i % 40;
        p.id_categoria = i % 200;
        p.nome_marca = "Marca " + std::to_string(i % 500);
        p.cbenef = i % 5 ? "" : "SP000001";
        p.sku_ativo = i % 11 != 0;
        p.id_sku = i % 3 ? i : 0;
    }
}

// Barcodes: one per product, plus a second one for every other product
// while there are products left to give one.
void Barcodes(TRetagCodBarras& b, int produtos, int n) {
    b.barcodes.Clear();
    for (int i = 0; i < n; ++i) {
        TRetagBarcode& c = b.barcodes.Add();
        c.cod_barras = 7891000000000 + i;
        c.id_produto_fk = i < produtos ? i + 1 : 2 * (i - produtos) + 1;
        c.sku_ativo = true;
        c.dthr_barcode = "2024-03-14T22:10:05";
    }
}

void Precos(TRetagPlu& p, int n) {
    p.plu.Clear();
    for (int i = 0; i < n; ++i) {
        TRetagPluItem& item = p.plu.Add();
        item.plu_id = 1 + i % 4;
        item.id_produto_fk = i + 1;
        item.preco_cliente = Money::FromRaw(9000 + 37 * i);
    }
}

const int kProdutos = bench::Tamanho(100000, 500);
const int kBarcodes = bench::Tamanho(150000, 750);
const int kPrecos = bench::Tamanho(100000, 500);

struct Catalogo {
    TRetagMercadorias produtos;
    TRetagCodBarras barcodes;
    TRetagPlu precos;
    Catalogo() {
        Produtos(produtos, 0, kProdutos);
        Barcodes(barcodes, kProdutos, kBarcodes);
        Precos(precos, kPrecos);
    }
};

const Catalogo& Dados() {
    static const Catalogo c;
    return c;
}

// The rebuild in a folder holding a live file to back up: a new file from
// the schema, the three loads, and the swap, which forces the rebuilt file
// to disk (as a loader's last commit does). Its time goes to segundos.
Status Recria(const std::string& pasta, const TRetagSchema& esquema, const Catalogo& c, double& segundos) {
    TdtmPdv dm;
    dm.DefineArquivos(pasta);
    dm.conSQLite.Exec("CREATE TABLE IF NOT EXISTS x (n integer)");
    fs::remove(pasta + "dados.db3");
    fs::remove(pasta + "dados.bak");
    const auto t0 = std::chrono::steady_clock::now();
    Status st = dm.InicializaDatabase(esquema);
    if (st.ok())
        st = dm.BatchLoadProdutos(dm.cnxDados, c.produtos, nullptr);
    if (st.ok())
        st = dm.BatchLoadBarcodes(dm.cnxDados, c.barcodes, nullptr);
    if (st.ok())
        st = dm.BatchLoadPLU(dm.cnxDados, c.precos, nullptr);
    if (st.ok())
        st = dm.TrocaDatabase();
    segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return st;
}

// A loader written straight on SQLite's C interface doing what the module
// does: the same statements of 500 rows (and one for the rest), the same
// values bound, the journal in memory and no syncing as the module sets
// them, one transaction per table, then the file forced to disk.
template <class Lista, class Liga>
void CarregaEmC(sqlite3* db, const char* tabela, const char* colunas, int valores, const Lista& lista, Liga liga) {
    auto insert = [&](int linhas) {
        std::string linha = "(";
        for (int i = 0; i < valores; ++i)
            linha += i ? ",?" : "?";
        linha += ')';
        std::string sql = std::string("INSERT INTO ") + tabela + " (" + colunas + ") VALUES\n";
        for (int i = 0; i < linhas; ++i)
            sql += (i ? ",\n" : "") + linha;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            std::abort();
        return st;
    };
    constexpr int kLote = TdtmPdv::kLinhasPorLote;
    const int total = static_cast<int>(lista.Count());
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* lote = total >= kLote ? insert(kLote) : nullptr;
    int posicao = 0;
    for (; total - posicao >= kLote; posicao += kLote) {
        for (int i = 0; i < kLote; ++i)
            liga(lote, i * valores + 1, lista[posicao + i]);
        if (sqlite3_step(lote) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(lote);
    }
    sqlite3_finalize(lote);
    if (posicao < total) {
        sqlite3_stmt* resto = insert(total - posicao);
        for (int i = 0; posicao + i < total; ++i)
            liga(resto, i * valores + 1, lista[posicao + i]);
        if (sqlite3_step(resto) != SQLITE_DONE)
            std::abort();
        sqlite3_finalize(resto);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void Texto(sqlite3_stmt* st, int i, std::string_view t) {
    sqlite3_bind_text64(st, i, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void CargaEmC(const std::string& arquivo, const std::string& ddl, const Catalogo& c) {
    sqlite3* db = nullptr;
    if (sqlite3_open(arquivo.c_str(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA foreign_keys = OFF", nullptr,
                 nullptr, nullptr);
    CarregaEmC(db, "pdv_mercadoria",
               "id_produto, ean, ucom, prod_xprod, prod_ncm, prod_cest, cbenef, id_classe_fk, vuncom, orig, aliq_fed, "
               "aliq_est, id_categoria, nome_marca, sku_ativo, id_sku, mult, data_hora",
               18, c.produtos.produtos, [](sqlite3_stmt* st, int i, const TRetagProduto& p) {
                   sqlite3_bind_int64(st, i, p.id_produto);
                   if (p.ean > 0)
                       sqlite3_bind_int64(st, i + 1, p.ean);
                   else
                       sqlite3_bind_null(st, i + 1);
                   Texto(st, i + 2, p.ucom);
                   Texto(st, i + 3, p.prod_xprod);
                   Texto(st, i + 4, p.prod_ncm);
                   Texto(st, i + 5, p.prod_cest);
                   Texto(st, i + 6, p.cbenef);
                   sqlite3_bind_int64(st, i + 7, p.id_classe_fk);
                   sqlite3_bind_double(st, i + 8, p.vuncom.ToDouble());
                   sqlite3_bind_int64(st, i + 9, p.orig);
                   sqlite3_bind_double(st, i + 10, p.aliq_fed.ToDouble());
                   sqlite3_bind_double(st, i + 11, p.aliq_est.ToDouble());
                   sqlite3_bind_int64(st, i + 12, p.id_categoria);
                   Texto(st, i + 13, p.nome_marca);
                   sqlite3_bind_int64(st, i + 14, p.sku_ativo ? 1 : 0);
                   if (p.id_sku > 0) {
                       sqlite3_bind_int64(st, i + 15, p.id_sku);
                       sqlite3_bind_double(st, i + 16, p.mult.ToDouble());
                   } else {
                       sqlite3_bind_null(st, i + 15);
                       sqlite3_bind_null(st, i + 16);
                   }
                   Texto(st, i + 17, DataHoraRemota(p.data_hora));
               });
    // The product search's trigram index, made in one pass as the module
    // makes it after a load.
    sqlite3_exec(db,
                 "BEGIN; CREATE VIRTUAL TABLE busca_mercadoria USING fts5(prod_xprod, tokenize = 'trigram');"
                 "INSERT INTO busca_mercadoria (rowid, prod_xprod) SELECT id_produto, prod_xprod FROM pdv_mercadoria "
                 "WHERE prod_xprod IS NOT NULL; COMMIT",
                 nullptr, nullptr, nullptr);
    CarregaEmC(db, "pdv_codigo_barras", "cod_barras, id_produto_fk, sku_ativo, dthr_barcode", 4, c.barcodes.barcodes,
               [](sqlite3_stmt* st, int i, const TRetagBarcode& b) {
                   sqlite3_bind_int64(st, i, b.cod_barras);
                   sqlite3_bind_int64(st, i + 1, b.id_produto_fk);
                   sqlite3_bind_int64(st, i + 2, b.sku_ativo ? 1 : 0);
                   Texto(st, i + 3, DataHoraRemota(b.dthr_barcode));
               });
    CarregaEmC(db, "pdv_plu_produto", "plu_id, id_produto_fk, preco_cliente", 3, c.precos.plu,
               [](sqlite3_stmt* st, int i, const TRetagPluItem& p) {
                   sqlite3_bind_int64(st, i, p.plu_id);
                   sqlite3_bind_int64(st, i + 1, p.id_produto_fk);
                   sqlite3_bind_double(st, i + 2, p.preco_cliente.RoundTo(2).ToDouble());
               });
    sqlite3_close(db);
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The rebuild (loads and swap) and the loader in C, both timed in every
// iteration; "recria/c" is the ratio.
void BM_RecriaContraCargaEmC(benchmark::State& state) {
    const Catalogo& c = Dados();
    const testing::TempFolder temporaria("bench-store");
    const std::string& pasta = temporaria.Path();
    const TRetagSchema esquema = testing::Esquema();
    double recriaTotal = 0, cTotal = 0;
    for (auto _ : state) {
        double recria = 0;
        const Status st = Recria(pasta, esquema, c, recria);
        if (!st.ok()) {
            state.SkipWithError(st.text().c_str());
            break;
        }
        const std::string alvo = pasta + "carga_c.db3";
        fs::remove(alvo);
        const auto t2 = std::chrono::steady_clock::now();
        CargaEmC(alvo, esquema.schema, c);
        const auto t3 = std::chrono::steady_clock::now();
        recriaTotal += recria;
        cTotal += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(recria);
    }
    state.counters["recria_ms"] = benchmark::Counter(recriaTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["c_ms"] = benchmark::Counter(cTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["recria/c"] = cTotal > 0 ? recriaTotal / cTotal : 0;
}
BENCHMARK(BM_RecriaContraCargaEmC)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::Tamanho(5, 1));

// A rebuilt catalogue of 1 000 000 products, each with a barcode and a price
// in list 1, made once for the look-ups.
const int kGrande = bench::Tamanho(1000000, 2000);

struct BaseGrande {
    testing::TempFolder temporaria{"bench-store"};
    std::string pasta = temporaria.Path();
    TdtmPdv dm;
    BaseGrande() {
        dm.DefineArquivos(pasta);
        if (!dm.InicializaDatabase(testing::Esquema()).ok())
            std::abort();
        TRetagMercadorias m;
        TRetagCodBarras b;
        TRetagPlu p;
        for (int primeiro = 0; primeiro < kGrande; primeiro += kProdutos) {
            Produtos(m, primeiro, kProdutos);
            for (int i = 0; i < kProdutos; ++i) {
                TRetagBarcode& c = b.barcodes.Add();
                c.cod_barras = 7891000000000 + primeiro + i;
                c.id_produto_fk = primeiro + i + 1;
                c.sku_ativo = true;
                TRetagPluItem& item = p.plu.Add();
                item.plu_id = 1;
                item.id_produto_fk = primeiro + i + 1;
                item.preco_cliente = Money::FromRaw(9000 + i);
            }
            if (!dm.BatchLoadProdutos(dm.cnxDados, m, nullptr).ok() ||
                !dm.BatchLoadBarcodes(dm.cnxDados, b, nullptr).ok() || !dm.BatchLoadPLU(dm.cnxDados, p, nullptr).ok())
                std::abort();
            b.barcodes.Clear();
            p.plu.Clear();
        }
        dm.cnxDados.Close();
        // Look-ups go to the live file, as after the swap.
        dm.DefineArquivos(pasta + "dados.db3", pasta + "outro.db3");
    }
};

BaseGrande& Grande() {
    static BaseGrande b;
    return b;
}

std::int64_t CodigoAleatorio(std::mt19937& g) {
    return 7891000000000 + std::uniform_int_distribution<int>(0, kGrande - 1)(g);
}

// The module's way: SQL text made for each code, the barcode joined to its
// product and its price in a list, read through a scalar query.
void BM_BuscaBarcodeModulo(benchmark::State& state) {
    BaseGrande& b = Grande();
    std::mt19937 g(7);
    for (auto _ : state) {
        const std::string sql = Format(
            "SELECT coalesce(l.preco_cliente, m.vuncom) FROM pdv_codigo_barras c "
            "JOIN pdv_mercadoria m ON m.id_produto = c.id_produto_fk "
            "LEFT JOIN pdv_plu_produto l ON l.id_produto_fk = m.id_produto AND l.plu_id = %d "
            "WHERE c.cod_barras = %lld AND coalesce(c.sku_ativo, 1) = 1",
            1, static_cast<long long>(CodigoAleatorio(g)));
        const Money preco = b.dm.ConsultaValor(sql, Money::FromInt(-1));
        if (preco.raw() < 0) {
            state.SkipWithError("código não achado");
            break;
        }
        benchmark::DoNotOptimize(preco);
    }
}
BENCHMARK(BM_BuscaBarcodeModulo)->Unit(benchmark::kMicrosecond);

// A bare indexed SELECT: one prepared statement, the code bound.
void BM_BuscaBarcodeDireta(benchmark::State& state) {
    BaseGrande& b = Grande();
    std::mt19937 g(7);
    SqlQuery q(b.dm.conSQLite, "SELECT id_produto_fk FROM pdv_codigo_barras WHERE cod_barras = ?");
    for (auto _ : state) {
        q.Reset();
        q.Bind(1, CodigoAleatorio(g));
        if (!q.Step()) {
            state.SkipWithError("código não achado");
            break;
        }
        benchmark::DoNotOptimize(q.AsInt64(0));
    }
}
BENCHMARK(BM_BuscaBarcodeDireta)->Unit(benchmark::kMicrosecond);

// The module's look-up (LocalizaProduto: barcode, product and price list)
// beside the same join prepared once, and beside a bare prepared indexed
// SELECT, over the same random codes, all timed in every iteration; the
// ratios print as counters. The references run on the module's own
// connection, with its settings (the file's lock kept, its memory map and
// cache): the honest floor is the same join there.
void BM_LocalizaContraReferencias(benchmark::State& state) {
    BaseGrande& b = Grande();
    const int kCodigos = bench::Tamanho(20000, 200);
    SqlConnection& con = b.dm.conSQLite;
    SqlQuery juncao(con,
                    "SELECT b.id_produto_fk, m.id_produto, m.prod_xprod, m.ean, m.ucom, m.sku_ativo, "
                    "coalesce(p.preco_cliente, m.vuncom) FROM pdv_codigo_barras b "
                    "LEFT OUTER JOIN pdv_mercadoria m ON (m.id_produto = b.id_produto_fk) "
                    "LEFT OUTER JOIN pdv_plu_produto p ON (p.plu_id = ?1 AND m.id_produto = p.id_produto_fk AND "
                    "p.preco_cliente > 0.0 AND p.preco_cliente < m.vuncom) WHERE b.cod_barras = ?2 "
                    "AND coalesce(b.sku_ativo,1)");
    SqlQuery direta(con, "SELECT id_produto_fk FROM pdv_codigo_barras WHERE cod_barras = ?");
    // Random codes, read once by each way before the timing: the ratios are
    // of the work per look-up, not of the first reading of the file's pages
    // (a page fault costs more than a look-up on some virtual machines).
    std::mt19937 g(11);
    std::vector<std::int64_t> codigos(kCodigos);
    for (auto& c : codigos)
        c = CodigoAleatorio(g);
    TRetagProduto produto;
    for (const std::int64_t c : codigos) {
        benchmark::DoNotOptimize(b.dm.LocalizaProduto(1, c, produto));
        juncao.Reset();
        juncao.Bind(1, std::int64_t{1}).Bind(2, c);
        juncao.Step();
        juncao.Reset();
        direta.Reset();
        direta.Bind(1, c);
        direta.Step();
        direta.Reset();
    }
    double modulo = 0, preparada = 0, nua = 0;
    for (auto _ : state) {
        std::shuffle(codigos.begin(), codigos.end(), g);
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::int64_t c : codigos) {
            // Every eleventh product is inactive: refused, but found.
            const Status st = b.dm.LocalizaProduto(1, c, produto);
            if (!st.ok() && st.code() != Outcome::Refused)
                state.SkipWithError(st.text().c_str());
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (const std::int64_t c : codigos) {
            juncao.Reset();
            juncao.Bind(1, std::int64_t{1}).Bind(2, c);
            if (!juncao.Step())
                state.SkipWithError("código não achado");
            benchmark::DoNotOptimize(juncao.AsText(2));
            benchmark::DoNotOptimize(juncao.AsDouble(6));
        }
        juncao.Reset();
        const auto t2 = std::chrono::steady_clock::now();
        for (const std::int64_t c : codigos) {
            direta.Reset();
            direta.Bind(1, c);
            if (!direta.Step())
                state.SkipWithError("código não achado");
            benchmark::DoNotOptimize(direta.AsInt64(0));
        }
        direta.Reset();
        const auto t3 = std::chrono::steady_clock::now();
        modulo += std::chrono::duration<double>(t1 - t0).count();
        preparada += std::chrono::duration<double>(t2 - t1).count();
        nua += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / kCodigos);
    }
    const double n = static_cast<double>(state.iterations()) * kCodigos;
    state.counters["modulo_us"] = modulo * 1e6 / n;
    state.counters["juncao_us"] = preparada * 1e6 / n;
    state.counters["direta_us"] = nua * 1e6 / n;
    state.counters["modulo/juncao"] = preparada > 0 ? modulo / preparada : 0;
    state.counters["modulo/direta"] = nua > 0 ? modulo / nua : 0;
}
BENCHMARK(BM_LocalizaContraReferencias)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace pdv
