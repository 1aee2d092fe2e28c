// Symbols drawn by the encoder are read back by an independent decoder
// (zbarimg, package zbar-tools) to the exact bytes they should carry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "posprinter/qrcode/encoder.h"
#include "posprinter/qrcode/qrpicture.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

constexpr int kSymbols = 1200;
constexpr int kBatch = 60;
const std::string kBom = "\xEF\xBB\xBF";

struct Sample {
    std::u16string text;
    TQRCodeEncoding encoding;
    TQRCorrectionLevel level;
    int pixelsPerModule;
    std::string expected;  // the bytes a reader must return
};

void AppendUtf8(std::string& s, char32_t cp) {
    const int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (n == 1) {
        s += static_cast<char>(cp);
        return;
    }
    s += static_cast<char>(((0xFF00 >> n) & 0xFF) | (cp >> (6 * (n - 1))));
    for (int k = n - 2; k >= 0; --k)
        s += static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F));
}

// The text side goes through the product's UTF-8 reader; the expected bytes
// come from the encoding above, so a fault on either side shows.
void AppendUtf16(std::u16string& s, char32_t cp) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    s += Utf8ToUtf16(utf8);
}

int LevelBits(TQRCorrectionLevel level) {
    const int bits[] = {TErrorCorrectionLevel::kL, TErrorCorrectionLevel::kM, TErrorCorrectionLevel::kQ,
                        TErrorCorrectionLevel::kH};
    return bits[static_cast<int>(level)];
}

// Data bits a segment may use in the version at the level, after the mode
// indicator and a 16-bit count (the widest of byte mode).
int PayloadBits(int version, TQRCorrectionLevel level) {
    if (version == 0)
        return 0;
    const auto v = TVersion::VersionForNumber(version);
    return v->DataCodewords(TErrorCorrectionLevel(LevelBits(level))) * 8 - 4 - 16;
}

const char32_t kAlphanumeric[] = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// A text aimed at the given version: its payload lies between what the
// version before holds and what this one holds.
class SampleMaker {
public:
    explicit SampleMaker(std::uint32_t seed) : rng_(seed) {}

    Sample Make(int version, TQRCorrectionLevel level) {
        Sample s;
        s.level = level;
        s.pixelsPerModule = Pick(2, 4);
        const int kind = Pick(0, 7);
        // Characters of the kind per 60 payload bits: numeric 18, alphanumeric
        // about 10.9, one byte each 7.5.
        const int lo = PayloadBits(version - 1, level), hi = PayloadBits(version, level);
        const int bits = Pick(lo + 1, std::max(lo + 1, hi - 16));
        switch (kind) {
            case 0: {  // digits, automatic or numeric
                s.encoding = Pick(0, 1) ? TQRCodeEncoding::qrNumeric : TQRCodeEncoding::qrAuto;
                const int n = std::max(1, bits * 3 / 10);
                for (int i = 0; i < n; ++i)
                    Add(s, U'0' + Pick(0, 9), true);
                break;
            }
            case 1: {  // alphanumeric table, automatic or alphanumeric
                s.encoding = Pick(0, 1) ? TQRCodeEncoding::qrAlphanumeric : TQRCodeEncoding::qrAuto;
                const int n = std::max(1, bits * 2 / 11);
                for (int i = 0; i < n; ++i)
                    Add(s, kAlphanumeric[Pick(0, 44)], true);
                break;
            }
            case 2: {  // any ISO-8859-1 character, control characters and NUL included
                s.encoding = Pick(0, 1) ? TQRCodeEncoding::qrISO88591 : TQRCodeEncoding::qrAuto;
                const int n = std::max(1, bits / 8);
                for (int i = 0; i < n; ++i)
                    AddLatin1(s, Pick(0, 255));
                if (s.encoding == TQRCodeEncoding::qrAuto && AllAlphanumeric(s.text))
                    AddLatin1(s, 'a');  // keep it a byte text
                break;
            }
            case 3:
            case 4: {  // Unicode, with EF BB BF (qrUTF8NoBOM or automatic) or without
                const int e = Pick(0, 2);
                s.encoding = e == 0   ? TQRCodeEncoding::qrUTF8NoBOM
                             : e == 1 ? TQRCodeEncoding::qrUTF8BOM
                                      : TQRCodeEncoding::qrAuto;
                if (s.encoding != TQRCodeEncoding::qrUTF8BOM)
                    s.expected = kBom;
                AddUnicode(s, U'\u20AC');  // at least one character above 0xFF
                while (static_cast<int>(s.expected.size()) * 8 < bits - 32)
                    AddUnicode(s, RandomCodePoint());
                break;
            }
            case 5: {  // numeric option drops everything but digits
                s.encoding = TQRCodeEncoding::qrNumeric;
                Add(s, U'0' + Pick(0, 9), true);
                for (int kept = 1; kept < std::max(1, bits * 3 / 10);)
                    kept += MixedCharacter(s, [](char32_t c) { return c >= U'0' && c <= U'9'; });
                break;
            }
            case 6: {  // alphanumeric option drops lower case and other signs
                s.encoding = TQRCodeEncoding::qrAlphanumeric;
                Add(s, U'Q', true);
                for (int kept = 1; kept < std::max(1, bits * 2 / 11);)
                    kept += MixedCharacter(s, [](char32_t c) {
                        return std::char_traits<char32_t>::find(kAlphanumeric, 45, c) != nullptr;
                    });
                break;
            }
            default: {  // ISO-8859-1 option drops what lies above 0xFF
                s.encoding = TQRCodeEncoding::qrISO88591;
                AddLatin1(s, 'x');
                for (int kept = 1; kept < std::max(1, bits / 8);)
                    kept += MixedCharacter(s, [](char32_t c) { return c <= 0xFF; });
                break;
            }
        }
        return s;
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    char32_t RandomCodePoint() {
        switch (Pick(0, 3)) {
            case 0:
                return Pick(0x20, 0x7E);
            case 1:
                return Pick(0xA0, 0x7FF);
            case 2: {
                const char32_t c = Pick(0x800, 0xFFFD);
                return c >= 0xD800 && c <= 0xDFFF ? U'\u00E7' : c;
            }
            default:
                return Pick(0x10000, 0x10FFFF);
        }
    }

    static bool AllAlphanumeric(const std::u16string& t) {
        return std::all_of(t.begin(), t.end(), [](char16_t c) { return AlphanumericValue(c) >= 0; });
    }

    void Add(Sample& s, char32_t c, bool kept) {
        AppendUtf16(s.text, c);
        if (kept)
            AppendUtf8(s.expected, c);  // ASCII only here
    }
    void AddLatin1(Sample& s, int byte) {
        s.text += static_cast<char16_t>(byte);
        s.expected += static_cast<char>(byte);
    }
    void AddUnicode(Sample& s, char32_t c) {
        AppendUtf16(s.text, c);
        AppendUtf8(s.expected, c);
    }
    // Adds a random character; returns 1 when the option keeps it.
    template <typename Keeps>
    int MixedCharacter(Sample& s, Keeps keeps) {
        const char32_t c = Pick(0, 1) ? RandomCodePoint() : static_cast<char32_t>(Pick(0x20, 0x7E));
        AppendUtf16(s.text, c);
        if (!keeps(c))
            return 0;
        if (c <= 0xFF)
            s.expected += static_cast<char>(c);
        else
            AppendUtf8(s.expected, c);
        return 1;
    }

    std::mt19937 rng_;
};

std::string Describe(const Sample& s) {
    return Format("encoding %d level %d, %zu code units", static_cast<int>(s.encoding), static_cast<int>(s.level),
                  s.text.size());
}

struct Outcome {
    std::mutex lock;
    std::vector<std::string> failures;
    std::set<std::pair<int, int>> versionsByLevel;
};

// Draws one batch of symbols into files, reads them with one zbarimg call
// and compares the concatenated bytes (zbarimg writes raw symbol data with
// no separator) with what the samples should carry.
void RunBatch(const std::vector<Sample>& samples, std::size_t first, std::size_t last, const std::string& dir,
              Outcome& outcome) {
    std::vector<std::string> args = {"-q", "--raw", "--nodbus", "-Sdisable", "-Sqrcode.enable", "-Sbinary"};
    std::string expected;
    std::vector<std::size_t> ends;
    std::vector<std::pair<int, int>> versions;
    std::vector<std::string> failures;
    for (std::size_t i = first; i < last; ++i) {
        const Sample& s = samples[i];
        TZXingQRCode qr;
        qr.SetEncoding(s.encoding);
        qr.SetErrorCorrectionLevel(s.level);
        try {
            qr.SetData(s.text);
        } catch (const std::exception& e) {
            failures.push_back(Format("sample %zu (%s): %s", i, Describe(s).c_str(), e.what()));
            continue;
        }
        TQRPicture picture;
        PintarQRCode(qr, picture);
        const std::string file = dir + Format("qr%04zu.pbm", i);
        if (!WriteFileAtomic(file, picture.ToPBM(s.pixelsPerModule))) {
            failures.push_back("cannot write " + file);
            continue;
        }
        args.push_back(file);
        expected += s.expected;
        ends.push_back(expected.size());
        versions.emplace_back(static_cast<int>(s.level), (static_cast<int>(qr.Modules().size()) - 17) / 4);
    }
    const ProcessResult r = RunProcess("zbarimg", args, 300000);
    if (r.exitCode != 0)
        failures.push_back(
            Format("zbarimg on samples %zu-%zu ended with %d (a symbol was not read)", first, last - 1, r.exitCode));
    if (r.output != expected) {
        const std::size_t at =
            std::mismatch(r.output.begin(), r.output.end(), expected.begin(), expected.end()).first - r.output.begin();
        const std::size_t k = std::upper_bound(ends.begin(), ends.end(), at) - ends.begin();
        failures.push_back(
            Format("samples %zu-%zu: bytes differ at offset %zu, in sample %zu", first, last - 1, at, first + k));
    }
    std::lock_guard<std::mutex> guard(outcome.lock);
    outcome.failures.insert(outcome.failures.end(), failures.begin(), failures.end());
    outcome.versionsByLevel.insert(versions.begin(), versions.end());
}

TEST(QRCodeDecoding, ZbarReadsBackRandomSymbolsOfEveryVersionAndLevel) {
    const ProcessResult probe = RunProcess("zbarimg", {"--version"}, 60000);
    ASSERT_EQ(probe.exitCode, 0) << "zbarimg (package zbar-tools) is needed for this test";

    SampleMaker maker(20261214);
    std::vector<Sample> samples;
    for (int i = 0; i < kSymbols; ++i)
        samples.push_back(maker.Make(i % 40 + 1, static_cast<TQRCorrectionLevel>((i / 40) % 4)));

    const testing::TempFolder folder("qrcode_zbar");
    const std::string& dir = folder.Path();

    Outcome outcome;
    std::vector<std::thread> workers;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::mutex next;
    std::size_t nextFirst = 0;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (;;) {
                std::size_t first;
                {
                    std::lock_guard<std::mutex> guard(next);
                    first = nextFirst;
                    nextFirst += kBatch;
                }
                if (first >= samples.size())
                    return;
                RunBatch(samples, first, std::min(samples.size(), first + kBatch), dir, outcome);
            }
        });
    for (std::thread& w : workers)
        w.join();

    for (const std::string& f : outcome.failures)
        ADD_FAILURE() << f;
    // Every version was reached at every level.
    EXPECT_EQ(outcome.versionsByLevel.size(), 160u);
}

}  // namespace
}  // namespace pdv
