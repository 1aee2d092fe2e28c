/*
 * Pins the exact results of the text helpers: formatting, trimming, splitting and joining,
 * comparison, integer parsing and UTF-8 repair. Most tests walk a table of input and expected
 * output and stream the input on failure, so a new edge case is one more row. The helpers work on
 * bytes, and the expected values fix how bytes above 0x7F, damaged sequences and out-of-range
 * numbers come out.
 */
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pdv {
namespace {

TEST(StrUtilsFormat, GrowsPastAnyFixedBufferAndFormatsNumbers) {
    // The result has 5002 characters, so a helper that formatted once into a smaller buffer would
    // cut it short.
    const std::string longText(5000, 'x');
    EXPECT_EQ(Format("[%s]", longText.c_str()), "[" + longText + "]");
    EXPECT_EQ(Format("%.3d|%.2f|%s", 7, 1.5, "ok"), "007|1.50|ok");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(StrUtilsTrim, RemovesBlanksAndControlCharactersOnly) {
    struct Case {
        std::string in, both, left, right;
    };
    // The blanks run up to 0x20 and include control bytes such as 0x01 and 0x1F. The UTF-8 row
    // guards the comparison: 0xC3 in a signed char is negative and would pass for a control
    // character.
    const Case cases[] = {
        {"  a b \t\r\n", "a b", "a b \t\r\n", "  a b"},
        {"\x01x\x1f", "x", "x\x1f", "\x01x"},
        {"\xC3\xA9 ", "\xC3\xA9", "\xC3\xA9 ", "\xC3\xA9"},  // UTF-8 bytes are not blanks
        {" \t ", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in), c.both) << c.in;
        EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
        EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
    }
}

TEST(StrUtilsSplit, LinesOnEveryBreakStyleAndFieldsKeepEmpties) {
    using V = std::vector<std::string>;
    // CR LF counts as one break, so "a\r\r\nb" has two breaks, CR and then CR LF, with an empty
    // line between them. A break ends a line and does not open another: "\n" is one empty line,
    // while empty text has no lines.
    const std::pair<std::string, V> lines[] = {
        {"a\nb", V{"a", "b"}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"a\rb\r", V{"a", "b"}},
        {"a\n\nb", V{"a", "", "b"}},
        {"a\r\r\nb", V{"a", "", "b"}},
        {"\n", V{""}},
        {"", V{}},
    };
    for (const auto& [in, want] : lines)
        EXPECT_EQ(SplitLines(in), want) << in;

    // Unlike SplitLines, a separator at the end opens one more field: three commas give four
    // fields, and empty text gives one empty field.
    EXPECT_EQ(Split("a,,b,", ','), (V{"a", "", "b", ""}));
    EXPECT_EQ(Split("", ','), (V{""}));
    EXPECT_EQ(Join({"a", "", "b"}, ", "), "a, , b");
}

TEST(StrUtilsText, CaseAndReplace) {
    EXPECT_TRUE(SameText("Retaguarda", "RETAGUARDA"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    // The prefix is the first argument; one longer than the text does not match.
    EXPECT_TRUE(StartsText("ok", "OK: done"));
    EXPECT_FALSE(StartsText("ok:", "OK"));
    EXPECT_EQ(UpperCase("s\xC3\xA3o abc"), "S\xC3\xA3O ABC");  // only ASCII letters change
    // Matching goes from the left and does not look again at what it wrote: the first two letters
    // become "b" and the third stays.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
    // An empty search text matches nothing and leaves the input as it is.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(StrUtilsInt, WholeTextOrDefault) {
    struct Case {
        const char* in;
        std::int32_t want;
    };
    // Blanks around the number and a single sign are accepted; anything else left over gives the
    // default. 2147483648 is one past the largest value and must give the default, not wrap to a
    // negative number.
    const Case cases[] = {
        {"12", 12},
        {" -3 ", -3},
        {"+7", 7},
        {"007", 7},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"2147483648", -99},
        {"12abc", -99},
        {"", -99},
        {"  ", -99},
        {"-", -99},
        {"+-1", -99},
        {"1 2", -99},
        {"0x10", -99},
        {"1.0", -99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntDef(c.in, -99), c.want) << '"' << c.in << '"';
}

TEST(StrUtilsInt, Int64Limits) {
    struct Case {
        const char* in;
        bool ok;
        std::int64_t want;
    };
    const Case cases[] = {
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999999", false, 0},
        {"20240305070809", true, 20240305070809},
    };
    for (const Case& c : cases) {
        std::int64_t v = 0;
        EXPECT_EQ(TryStrToInt64(c.in, v), c.ok) << c.in;
        // For rejected rows the default of -1 is expected, so their want column is not read.
        EXPECT_EQ(StrToInt64Def(c.in, -1), c.ok ? c.want : -1) << c.in;
    }
}

TEST(StrUtilsUtf8, InvalidSequencesBecomeReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    // A byte that cannot continue the sequence is replaced on its own: 0x80 may not follow 0xE0,
    // so E0 80 AF gives three marks. A correct beginning that is cut short, such as E2 82, gives a
    // single mark. The literal before "A" is split because a hex escape would take the A as
    // another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // valid
        {"\xC0\xAF", R + R},  // overlong "/"
        {"\xE0\x80\xAF", R + R + R},  // overlong, three bytes
        {"\xED\xA0\x80", R + R + R},  // UTF-16 surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"x\xE2\x82", "x" + R},  // cut short at the end
        {"\xE2\x82"
         "A",
         R + "A"},  // cut short by an ASCII byte
        {"\xFF\xFE", R + R},
        {"\x80", R},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(SanitizeUtf8(in), want);
}

TEST(StrUtilsUtf8, TiraAcentosDeixaSoAsciiImprimivel) {
    // Each character gives exactly one ASCII character, so Æ becomes "A" and not "AE".
    EXPECT_EQ(TiraAcentos("ÀÆÇÐÑØ×Þß àæçðñø÷þÿ"), "AACDN0xbB aacon0/by");
    // The tab, the euro sign and the stray byte become one blank each, while CR and LF stay.
    EXPECT_EQ(TiraAcentos("nº 5\t€\x80!\r\n"), "n  5   !\r\n");
    EXPECT_EQ(TiraAcentos("\b\xC3"), "\b ");  // a sequence cut short is one blank
}

// Unlike TiraAcentos, this keeps characters that have no base letter and turns an invalid byte
// into U+FFFD instead of a blank.
TEST(StrUtilsUtf8, DobraTextoTiraOsAcentosNaCaixaDeCadaLetra) {
    const struct {
        const char* texto;
        const char* dobrado;
    } casos[] = {
        {"CAFÉ PILÃO", "CAFE PILAO"},
        {"café", "cafe"},
        {"Coração, AÇÚCAR", "Coracao, ACUCAR"},
        {"ÀÁÂÃÄÅ àáâãäå ÈÉÊË ÌÍÎÏ ÒÓÔÕÖ ÙÚÛÜ Ýýÿ Ññ", "AAAAAA aaaaaa EEEE IIII OOOOO UUUU Yyy Nn"},
        {"Æ×Øß ÐÞ æ÷øð þ", "Æ×Øß ÐÞ æ÷øð þ"},  // no base letter: kept as they are
        {"nº 5 € 50%_\"x\"", "nº 5 € 50%_\"x\""},
        {"\x80"
         "A",
         "\xEF\xBF\xBD"
         "A"},  // an invalid byte
        {"", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(DobraTexto(c.texto), c.dobrado) << c.texto;
}

TEST(StrUtilsUtf8, CodePointsWrittenAndReadBack) {
    // 0x7FF, 0xFFFF and 0x10FFFF are the last code points written in two, three and four bytes.
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"},         {0xE7, "\xC3\xA7"},       {0x20AC, "\xE2\x82\xAC"},       {0x1F600, "\xF0\x9F\x98\x80"},
        {0x7FF, "\xDF\xBF"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : cases) {
        std::string out;
        AppendUtf8(out, cp);
        EXPECT_EQ(out, bytes) << static_cast<unsigned>(cp);
        // Starts as true so that the call has to clear it.
        bool bad = true;
        ASSERT_EQ(Utf8SequenceLength(out, 0, &bad), out.size());
        EXPECT_FALSE(bad);
        EXPECT_EQ(Utf8CodePointAt(out, 0, out.size()), cp);
    }
    // Both ends of the surrogate range and the first value past Unicode.
    for (const char32_t invalid : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
        std::string out;
        AppendUtf8(out, invalid);
        EXPECT_EQ(out, "\xEF\xBF\xBD");
    }
}

}  // namespace
}  // namespace pdv
