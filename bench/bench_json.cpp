// Decoding and encoding the catalogue answer: 100 000 products, about 30 MB,
// each beside a reference timed in the same run: simdjson reading straight
// into the same records (its DOM, whose kernels are chosen at run time, and
// its On-Demand API, built for this machine's kernel: this file is compiled
// with -march=native), and a plain encoder written by hand for these records
// giving the same bytes. The ratios print as counters.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include <simdjson.h>
#include <sys/mman.h>

#include "bench/benchtamanho.h"
#include "platform/formatsettings.h"
#include "records/retag_mercadorias.h"

namespace pdv {
namespace {

const int kProdutos = bench::Tamanho(100000, 200);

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
        p.vuncom = Money::FromRaw(10000 + 37 * i);
        p.orig = i % 3;
        p.aliq_fed = Money::FromRaw(42000);
        p.aliq_est = Money::FromRaw(180000);
        p.id_categoria = i % 200;
        p.nome_marca = "Marca " + std::to_string(i % 500);
        p.sku_ativo = i % 11 != 0;
        p.preco_efetivo = Money::FromRaw(9900 + 37 * i);
        p.data_hora = "2024-03-14 22:10:05";
        p.prod_cest = "1709600";
        p.id_sku = i;
        p.mult = Money::FromInt(1);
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

// Money from a number's digits, as the records keep it.
Money Valor(std::string_view digitos) {
    static const FormatSettings maquina = FormatSettings::Machine();
    return Money::ParseOr(digitos, maquina, Money());
}

// One product's key and value, by hand, as a reader straight into the
// records would match them; the value is read by the caller's functions.
template <class Inteiro, class Texto, class Dinheiro, class Booleano>
void Atribui(TRetagProduto& p, std::string_view k, Inteiro inteiro, Texto texto, Dinheiro dinheiro, Booleano booleano) {
    if (k == "id_produto")
        p.id_produto = static_cast<std::int32_t>(inteiro());
    else if (k == "ean")
        p.ean = inteiro();
    else if (k == "id_classe_fk")
        p.id_classe_fk = static_cast<std::int32_t>(inteiro());
    else if (k == "ucom")
        p.ucom = texto();
    else if (k == "prod_xprod")
        p.prod_xprod = texto();
    else if (k == "prod_ncm")
        p.prod_ncm = texto();
    else if (k == "vuncom")
        p.vuncom = dinheiro();
    else if (k == "orig")
        p.orig = static_cast<std::int32_t>(inteiro());
    else if (k == "aliq_fed")
        p.aliq_fed = dinheiro();
    else if (k == "aliq_est")
        p.aliq_est = dinheiro();
    else if (k == "id_categoria")
        p.id_categoria = static_cast<std::int32_t>(inteiro());
    else if (k == "nome_marca")
        p.nome_marca = texto();
    else if (k == "sku_ativo")
        p.sku_ativo = booleano();
    else if (k == "preco_efetivo")
        p.preco_efetivo = dinheiro();
    else if (k == "data_hora")
        p.data_hora = texto();
    else if (k == "prod_cest")
        p.prod_cest = texto();
    else if (k == "id_sku")
        p.id_sku = static_cast<std::int32_t>(inteiro());
    else if (k == "mult")
        p.mult = dinheiro();
    else if (k == "cbenef")
        p.cbenef = texto();
}

// The catalogue read with simdjson's DOM straight into the records, keys
// matched by hand, amounts from the parsed double without going through
// text.
void DomParaRegistros(simdjson::dom::parser& parser, const std::string& text, TRetagMercadorias& m) {
    simdjson::dom::element raiz = parser.parse(text).value();
    TRetagMercadorias novo;
    const simdjson::dom::object objeto = raiz.get_object().value();
    for (auto [chave, valor] : objeto) {
        if (chave == "resp")
            novo.resp = std::string(valor.get_string().value());
        else if (chave == "contador")
            novo.contador = static_cast<std::int32_t>(valor.get_int64().value());
        else if (chave == "produtos") {
            const simdjson::dom::array lista = valor.get_array().value();
            for (simdjson::dom::element item : lista) {
                TRetagProduto& p = novo.produtos.Add();
                const simdjson::dom::object campos = item.get_object().value();
                for (auto [k, v] : campos) {
                    const auto dinheiro = [&v] {
                        if (v.is_int64())
                            return Money::FromInt(v.get_int64().value());
                        // The double scaled and rounded to the nearest
                        // ten-thousandth: exact for amounts of up to four
                        // decimals, which these are.
                        return Money::FromRaw(std::llround(v.get_double().value() * Money::kScale));
                    };
                    const auto texto = [&v] { return std::string(v.get_string().value()); };
                    const auto inteiro = [&v] { return v.get_int64().value(); };
                    Atribui(p, k, inteiro, texto, dinheiro, [&v] { return bool(v.get_bool().value()); });
                }
            }
        }
    }
    m.resp.swap(novo.resp);
    m.contador = novo.contador;
    m.produtos.Swap(novo.produtos);
}

// The same with the On-Demand API (the kernel this build's flags allow),
// amounts from their raw digits.
void OnDemandParaRegistros(simdjson::ondemand::parser& parser, const simdjson::padded_string& text,
                           TRetagMercadorias& m) {
    simdjson::ondemand::document doc = parser.iterate(text).value();
    TRetagMercadorias novo;
    for (auto campo : doc.get_object()) {
        const std::string_view chave = campo.unescaped_key().value();
        simdjson::ondemand::value valor = campo.value().value();
        if (chave == "resp")
            novo.resp = std::string(valor.get_string().value());
        else if (chave == "contador")
            novo.contador = static_cast<std::int32_t>(valor.get_int64().value());
        else if (chave == "produtos")
            for (auto elemento : valor.get_array()) {
                TRetagProduto& p = novo.produtos.Add();
                for (auto f : elemento.get_object()) {
                    const std::string_view k = f.unescaped_key().value();
                    simdjson::ondemand::value v = f.value().value();
                    const auto dinheiro = [&v] {
                        std::string_view raw = v.raw_json_token();
                        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n'))
                            raw.remove_suffix(1);
                        return Valor(raw);
                    };
                    const auto texto = [&v] { return std::string(v.get_string().value()); };
                    const auto inteiro = [&v] { return v.get_int64().value(); };
                    Atribui(p, k, inteiro, texto, dinheiro, [&v] { return bool(v.get_bool().value()); });
                }
            }
    }
    m.resp.swap(novo.resp);
    m.contador = novo.contador;
    m.produtos.Swap(novo.produtos);
}

void BM_DecodeContraSimdjson(benchmark::State& state) {
    const std::string& text = Texto();
    TRetagMercadorias m, dom, od;
    simdjson::dom::parser parserDom;
    simdjson::ondemand::parser parserOd;
    {
        // The three readings give the same records.
        const simdjson::padded_string primeira(text);
        DomParaRegistros(parserDom, text, dom);
        OnDemandParaRegistros(parserOd, primeira, od);
        if (!DecodeJson(text, m).ok() || EncodeJson(m) != text || EncodeJson(dom) != text || EncodeJson(od) != text) {
            state.SkipWithError("leituras diferentes");
            return;
        }
    }
    // The On-Demand reader's padded input, made once outside the timing.
    const simdjson::padded_string copia(text);
    state.SetLabel(std::string("ondemand: ") + SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION));
    double nosso = 0, tDom = 0, tOd = 0;
    for (auto _ : state) {
        // In turns, so none always runs on the memory the others just freed.
        // Processor time of this thread.
        const double t0 = bench::SegundosDeCpu();
        DomParaRegistros(parserDom, text, dom);
        const double t1 = bench::SegundosDeCpu();
        const Status status = DecodeJson(text, m);
        const double t2 = bench::SegundosDeCpu();
        OnDemandParaRegistros(parserOd, copia, od);
        const double t3 = bench::SegundosDeCpu();
        if (!status.ok()) {
            state.SkipWithError(status.text().c_str());
            break;
        }
        tDom += t1 - t0;
        nosso += t2 - t1;
        tOd += t3 - t2;
        state.SetIterationTime(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = nosso * 1000 / n;
    state.counters["dom_ms"] = tDom * 1000 / n;
    state.counters["ondemand_ms"] = tOd * 1000 / n;
    state.counters["decode/dom"] = tDom > 0 ? nosso / tDom : 0;
    state.counters["decode/ondemand"] = tOd > 0 ? nosso / tOd : 0;
}
BENCHMARK(BM_DecodeContraSimdjson)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A plain encoder written by hand for these records: keys as literals,
// numbers by to_chars, texts with their quote, backslash and control
// characters escaped, all appended to one string reserved after the first
// product.
void Numero(std::string& out, std::int64_t v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Dinheiro(std::string& out, Money m) {
    // Four places at most, trailing zeros dropped, at least one place.
    const std::int64_t raw = m.raw();
    const std::uint64_t a = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    if (raw < 0)
        out += '-';
    Numero(out, static_cast<std::int64_t>(a / 10000));
    char casas[5] = {'.', static_cast<char>('0' + a / 1000 % 10), static_cast<char>('0' + a / 100 % 10),
                     static_cast<char>('0' + a / 10 % 10), static_cast<char>('0' + a % 10)};
    std::size_t n = 5;
    while (n > 2 && casas[n - 1] == '0')
        --n;
    out.append(casas, n);
}

void Texto(std::string& out, const std::string& s) {
    out += '"';
    std::size_t corrido = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s, corrido, i - corrido);
        static constexpr char hex[] = "0123456789abcdef";
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
        corrido = i + 1;
    }
    out.append(s, corrido, s.size() - corrido);
    out += '"';
}

std::string EncodeAMao(const TRetagMercadorias& m) {
    std::string out = "{\"resp\":";
    Texto(out, m.resp);
    out += ",\"contador\":";
    Numero(out, m.contador);
    out += ",\"produtos\":[";
    for (int i = 0; i < m.produtos.Count(); ++i) {
        if (i == 1) {
            // The rest at the first product's size and a quarter more, in
            // memory the kernel may back with huge pages: the program's
            // encoder prepares its output so too.
            out.reserve(out.size() * static_cast<std::size_t>(m.produtos.Count()) / 4 * 5 + 64);
            const auto inicio = reinterpret_cast<std::uintptr_t>(out.data());
            constexpr std::uintptr_t kPaginaGrande = 2u << 20;
            const std::uintptr_t de = (inicio + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
            const std::uintptr_t ate = (inicio + out.capacity()) & ~(kPaginaGrande - 1);
            if (ate > de)
                ::madvise(reinterpret_cast<void*>(de), ate - de, MADV_HUGEPAGE);
        }
        const TRetagProduto& p = m.produtos[i];
        out += i ? ",{\"id_produto\":" : "{\"id_produto\":";
        Numero(out, p.id_produto);
        out += ",\"ean\":";
        Numero(out, p.ean);
        out += ",\"id_classe_fk\":";
        Numero(out, p.id_classe_fk);
        out += ",\"ucom\":";
        Texto(out, p.ucom);
        out += ",\"prod_xprod\":";
        Texto(out, p.prod_xprod);
        out += ",\"prod_ncm\":";
        Texto(out, p.prod_ncm);
        out += ",\"vuncom\":";
        Dinheiro(out, p.vuncom);
        out += ",\"orig\":";
        Numero(out, p.orig);
        out += ",\"aliq_fed\":";
        Dinheiro(out, p.aliq_fed);
        out += ",\"aliq_est\":";
        Dinheiro(out, p.aliq_est);
        out += ",\"id_categoria\":";
        Numero(out, p.id_categoria);
        out += ",\"nome_marca\":";
        Texto(out, p.nome_marca);
        out += p.sku_ativo ? ",\"sku_ativo\":true" : ",\"sku_ativo\":false";
        out += ",\"preco_efetivo\":";
        Dinheiro(out, p.preco_efetivo);
        out += ",\"data_hora\":";
        Texto(out, p.data_hora);
        out += ",\"prod_cest\":";
        Texto(out, p.prod_cest);
        out += ",\"id_sku\":";
        Numero(out, p.id_sku);
        out += ",\"mult\":";
        Dinheiro(out, p.mult);
        out += ",\"cbenef\":";
        Texto(out, p.cbenef);
        out += '}';
    }
    out += "]}";
    return out;
}

// Encoding into a fresh string beside the hand-written encoder, in turns;
// "encode/a_mao" is the ratio.
void BM_EncodeContraAMao(benchmark::State& state) {
    const TRetagMercadorias m = Catalogo();
    if (EncodeJson(m) != EncodeAMao(m)) {
        state.SkipWithError("textos diferentes");
        return;
    }
    double nosso = 0, aMao = 0;
    for (auto _ : state) {
        // Processor time of this thread, the encoders in turns.
        const double t0 = bench::SegundosDeCpu();
        {
            std::string text = EncodeJson(m);
            benchmark::DoNotOptimize(text.data());
        }
        const double t1 = bench::SegundosDeCpu();
        {
            std::string text = EncodeAMao(m);
            benchmark::DoNotOptimize(text.data());
        }
        const double t2 = bench::SegundosDeCpu();
        nosso += t1 - t0;
        aMao += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["encode_ms"] = nosso * 1000 / n;
    state.counters["a_mao_ms"] = aMao * 1000 / n;
    state.counters["encode/a_mao"] = aMao > 0 ? nosso / aMao : 0;
}
BENCHMARK(BM_EncodeContraAMao)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
}  // namespace pdv
