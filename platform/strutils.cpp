/*
 * Formats, trims, compares, splits and parses text without regard to the program's locale, and
 * walks UTF-8 by hand. Case and blank tests work on single bytes and leave everything above ASCII
 * alone, so UTF-8 text passes through them whole. The integer parsers all go through
 * TryStrToInt64. The functions that walk UTF-8 first measure a unit with Utf8SequenceLength, then
 * decode or copy it, and each decides for itself how far to step past an invalid part.
 */
#include "platform/strutils.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>

namespace pdv {

namespace {

// The cast keeps UTF-8 bytes out: where char is signed, 0xC3 would otherwise be negative and count
// as a blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The "C" locale for this thread while formatting, so that a program that
// switched the global locale (Qt does at start) still writes "1.50".
class CLocaleScope {
public:
    CLocaleScope() {
        // Created on the first call, shared by all threads and never freed. If creation fails,
        // previous_ stays zero and both ends of the scope do nothing.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (cLocale != static_cast<locale_t>(0))
            previous_ = uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (previous_ != static_cast<locale_t>(0))
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

std::string Format(const char* fmt, ...) {
    // Must live until after the second vsnprintf below, or a long text could be written with
    // another decimal point than the one measured.
    CLocaleScope cLocale;
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf uses up ap, so a second pass needs its own copy; each path below closes
    // that copy with va_end.
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    // n leaves out the terminating null: 255 characters still fit the buffer, 256 need the second
    // pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    }
    va_end(again);
    return out;
}

std::string Trim(std::string_view s) {
    // Both ends found first, the text copied once.
    std::size_t i = 0, n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    while (i < n && IsBlank(s[i]))
        ++i;
    return std::string(s.substr(i, n - i));
}

std::string TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// Bytes above ASCII must match exactly, so "É" and "é" differ here.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool EndsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position without moving pos on, so the loop below would
    // never end.
    if (from.empty())
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        // The search goes on in the source after the hit, so text just inserted is not searched
        // again: "aaa" with "aa" to "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

// Gives one field more than there are separators: "a,,b," at ',' is "a", "", "b" and "", and an
// empty text is one empty field.
std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = s.find(sep, start);
        if (hit == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, hit - start));
        start = hit + 1;
    }
}

// "a\r\n\r\nb\n" gives "a", "" and "b"; an empty text gives no line at all, unlike Split.
std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\n' || s[i] == '\r') {
            lines.emplace_back(s.substr(start, i - start));
            // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < s.size())
        lines.emplace_back(s.substr(start));
    return lines;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

// On failure out keeps its old value. One sign is allowed, with no blank between it and the
// digits.
bool TryStrToInt64(std::string_view s, std::int64_t& out) {
    const std::string t = Trim(s);
    std::string_view digits = t;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    // Accumulate as a negative number so that INT64_MIN is representable.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : digits) {
        const int d = c - '0';
        // Tested before multiplying, as signed overflow is undefined. Division rounds toward zero:
        // with value at -922337203685477580, the digit 8 has that same limit and passes, giving
        // INT64_MIN, while 9 has the limit -922337203685477579 and is refused.
        if (value < (kMin + d) / 10)
            return false;
        value = value * 10 - d;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so "9223372036854775808" without a minus is out
        // of range.
        if (value == kMin)
            return false;
        value = -value;
    }
    out = value;
    return true;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) {
    std::int64_t v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t def) {
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return def;
    return static_cast<std::int32_t>(v);
}

// A byte that cannot start a sequence leaves len at 0, so n, which starts at 1, differs from it
// and the byte is reported alone as invalid.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, bool* bad) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    *bad = false;
    if (b0 < 0x80)
        return 1;
    // Length and the allowed range of the second byte; the narrower
    // ranges exclude overlong forms, surrogates and values above U+10FFFF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    }
    // Take as many valid continuation bytes as there are; a sequence cut
    // short is one invalid part.
    std::size_t n = 1;
    while (n < len && i + n < s.size()) {
        const unsigned char b = byte(i + n);
        // Only the second byte has the narrowed range. ED A0 80, a surrogate, stops at A0 and
        // gives length 1; F0 9F 98 before an ASCII letter gives 3. Both set bad.
        const bool ok = (n == 1) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok)
            break;
        ++n;
    }
    *bad = n != len;
    return n;
}

char32_t Utf8CodePointAt(std::string_view s, std::size_t i, std::size_t len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. C3 A9 gives
    // 3, then 3 * 64 + 41 = 233, U+00E9.
    char32_t cp = len == 1 ? b0 : b0 & (0x3Fu >> (len - 1));
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return cp;
}

namespace {

// Plain character of each code point U+00C0 .. U+00FF.
constexpr char kSemAcento[] = "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby";
static_assert(sizeof kSemAcento == 65);

}  // namespace

std::string TiraAcentos(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        bool invalida = false;
        const std::size_t tamanho = Utf8SequenceLength(texto, i, &invalida);
        const char32_t cp = invalida ? 0xFFFD : Utf8CodePointAt(texto, i, tamanho);
        // Steps one byte past invalid input, not the measured length, so each byte of a cut
        // sequence becomes a blank of its own: E2 82 at the end gives two.
        i += invalida ? 1 : tamanho;
        if ((cp >= 32 && cp <= 126) || cp == 8 || cp == '\n' || cp == '\r')
            out += static_cast<char>(cp);
        else if (cp >= 0xC0 && cp <= 0xFF)
            out += kSemAcento[cp - 0xC0];
        else
            out += ' ';
    }
    return out;
}

std::string DobraTexto(std::string_view texto) {
    // U+00C0 to U+00FF: the base letter of an accented one, in its case ('.'
    // where the character is no such letter and stays as it is).
    static constexpr char kBase[] = "AAAAAA.CEEEEIIII.NOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
    static_assert(sizeof kBase == 65);
    std::string out;
    out.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        if (static_cast<unsigned char>(texto[i]) < 0x80) {  // plain ASCII, the common case
            out += texto[i++];
            continue;
        }
        bool invalida = false;
        const std::size_t tamanho = Utf8SequenceLength(texto, i, &invalida);
        const char32_t cp = invalida ? 0xFFFD : Utf8CodePointAt(texto, i, tamanho);
        if (!invalida && cp >= 0xC0 && cp <= 0xFF && kBase[cp - 0xC0] != '.')
            out += kBase[cp - 0xC0];
        else if (invalida)
            AppendUtf8(out, cp);
        else
            out.append(texto.substr(i, tamanho));
        // Same step as in TiraAcentos: one U+FFFD for each invalid byte, where SanitizeUtf8 writes
        // one for the whole invalid part.
        i += invalida ? 1 : tamanho;
    }
    return out;
}

// Each byte after the first carries 6 bits: U+20AC becomes E2 82 AC. The replacement U+FFFD itself
// is below 0x10000 and takes the three-byte form.
void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string SanitizeUtf8(std::string_view s) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        bool bad = false;
        const std::size_t len = Utf8SequenceLength(s, i, &bad);
        if (bad)
            out.append(kReplacement);
        else
            out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace pdv
