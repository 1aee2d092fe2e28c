#include "platform/formatsettings.h"
#include "platform/money.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using pdv::FormatSettings;
using pdv::Money;

// Amount typed or shown on the sale screen: parse then "%.2n" back.
void BM_ParseFormatDisplay(benchmark::State& state) {
    const FormatSettings fs = FormatSettings::Display();
    const std::vector<std::string> texts = {"1.234,56", "0,05", "-12,5", "200.000,00", "3", "66.666,6700"};
    std::size_t i = 0;
    for (auto _ : state) {
        auto v = Money::Parse(texts[i++ % texts.size()], fs);
        std::string out = v->ToNumber(2, fs);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ParseFormatDisplay);

// Line total: quantity x price rounded to four places, then to two.
void BM_ProductRounded(benchmark::State& state) {
    Money qty = Money::FromRaw(12500);
    Money price = Money::FromRaw(666666700);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qty);
        benchmark::DoNotOptimize(price);
        Money total = (qty * price).RoundTo(2);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ProductRounded);

}  // namespace
