// QR codes of NFC-e consultation URLs (about 150 to 600 bytes) by our encoder
// and by libqrencode at the same level (L) and mode (8-bit bytes).
// BM_Razao times both on each URL and reports our time over libqrencode's
// as the counter "razao".

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <chrono>
#include <random>
#include <string>

#include "posprinter/qrcode/zxingqrcode.h"

namespace pdv {
namespace {

std::string Digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + rng() % 10);
    return s;
}

std::string HexDigits(std::mt19937& rng, int n) {
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i)
        s += hex[rng() % 16];
    return s;
}

// An on-line consultation URL (key|version|environment|token|hash), grown
// with the off-line fields and a second consultation address to the size
// asked for.
std::string UrlNFCe(int size) {
    std::mt19937 rng(size);
    std::string url =
        "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43" + Digits(rng, 42) + "|2|1|1|" + HexDigits(rng, 40);
    if (size > static_cast<int>(url.size()))
        url += "&dhEmi=" + HexDigits(rng, 50) + "&vNF=" + Digits(rng, 4) + ".00&digVal=" + HexDigits(rng, 56);
    while (static_cast<int>(url.size()) < size)
        url += "&urlChave=http://www.sefaz.rs.gov.br/nfce/consulta&chNFe=43" + Digits(rng, 42);
    url.resize(size);
    return url;
}

const int kSizes[] = {150, 300, 450, 600};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int EncodeOurs(const std::u16string& text) {
    TZXingQRCode qr;
    qr.SetEncoding(TQRCodeEncoding::qrISO88591);
    qr.SetData(text);
    return static_cast<int>(qr.Modules().size());
}

int EncodeQrencode(const std::string& text) {
    QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_L);
    const int width = qr ? qr->width : 0;
    QRcode_free(qr);
    return width;
}

// One pair of measurements per size: both encoders run in every iteration,
// one after the other, so that both meet the same machine state. The time
// column is ours; "qrencode_us" is libqrencode's mean time and "razao" ours
// over theirs.
void BM_Razao(benchmark::State& state) {
    const std::string text = UrlNFCe(static_cast<int>(state.range(0)));
    const std::u16string wide = Wide(text);
    const int modules = EncodeOurs(wide);
    if (modules != EncodeQrencode(text)) {
        state.SkipWithError("the two encoders chose different versions");
        return;
    }
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    Seconds ours{}, theirs{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(EncodeOurs(wide));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(EncodeQrencode(text));
        const Seconds mine = t1 - t0;
        ours += mine;
        theirs += Clock::now() - t1;
        state.SetIterationTime(mine.count());
    }
    state.counters["modulos"] = modules;
    state.counters["qrencode_us"] = theirs.count() * 1e6 / static_cast<double>(state.iterations());
    state.counters["razao"] = ours.count() / theirs.count();
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int size : kSizes)
        b->Arg(size);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Razao)->Apply(Sizes)->UseManualTime();

}  // namespace
}  // namespace pdv
