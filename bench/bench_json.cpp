// Decoding and encoding the catalogue answer: 100 000 products, about 30 MB.

#include <benchmark/benchmark.h>

#include <string>

#include "records/retag_mercadorias.h"

namespace pdv {
namespace {

constexpr int kProdutos = 100000;

TRetagMercadorias Catalogo() {
    TRetagMercadorias m;
    m.resp = "OK";
    m.contador = kProdutos;
    for (int i = 0; i < kProdutos; ++i) {
        TRetagProduto& p = m.produtos.Add();
        p.id_produto = i + 1;
        p.ean = 7891000000000 + i;
        p.id_classe_fk = i % 40;
        p.ucom = i % 7 ? "UN" : "KG";
        p.prod_xprod = "Produto de teste número " + std::to_string(i) + " - embalagem econômica 500g";
        p.prod_ncm = "09012100";
        p.vuncom = Money::fromRaw(10000 + 37 * i);
        p.orig = i % 3;
        p.aliq_fed = Money::fromRaw(42000);
        p.aliq_est = Money::fromRaw(180000);
        p.id_categoria = i % 200;
        p.nome_marca = "Marca " + std::to_string(i % 500);
        p.sku_ativo = i % 11 != 0;
        p.preco_efetivo = Money::fromRaw(9900 + 37 * i);
        p.data_hora = "2024-03-14 22:10:05";
        p.prod_cest = "1709600";
        p.id_sku = i;
        p.mult = Money::fromInt(1);
        p.cbenef = i % 5 ? "" : "SP000001";
    }
    return m;
}

const std::string& Texto() {
    static const std::string text = EncodeJson(Catalogo());
    return text;
}

void BM_DecodeMercadorias(benchmark::State& state) {
    const std::string& text = Texto();
    TRetagMercadorias m;
    for (auto _ : state) {
        const Status status = DecodeJson(text, m);
        if (!status.ok())
            state.SkipWithError(status.text().c_str());
        benchmark::DoNotOptimize(m.produtos.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeMercadorias)->Unit(benchmark::kMillisecond);

void BM_EncodeMercadorias(benchmark::State& state) {
    const TRetagMercadorias m = Catalogo();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = EncodeJson(m);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_EncodeMercadorias)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pdv
