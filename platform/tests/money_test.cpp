/*
 * Tests a fixed-point amount held as a signed 64-bit count of ten-thousandths: its arithmetic, its
 * conversion from and to double, and its text forms. The tables give amounts as raw counts, build
 * them with m() and compare raw() or the written text. One rounding rule, half to even, runs
 * through operators, conversions, formatting and parsing. Text takes its separators from the
 * FormatSettings passed in, and the last test pins down the three settings that the others use.
 */
#include "platform/money.h"

#include "platform/formatsettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace pdv {
namespace {

// Takes the raw count, not units: m(15000) is 1.5, while Money::FromInt(10) is 10.0.
Money m(std::int64_t raw) { return Money::FromRaw(raw); }

// The ends of the range, 922337203685477.5807 and -922337203685477.5808. The negative side reaches
// one step further, which several cases below rely on.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ---------------------------------------------------------------- arithmetic

struct BinaryCase {
    const char* what;
    // Operands and result are raw counts, so a product has to be divided by 10000 and a dividend
    // multiplied by it: 12345 x 15000 / 10000 = 18517.5, a tie that goes to the even 18518.
    std::int64_t a, b;
    char op;
    std::int64_t expected;
};

TEST(MoneyArithmetic, RoundsHalfToEvenAtFourPlaces) {
    const BinaryCase cases[] = {
        {"line total at the 200000.00 limit", 666666700, 30000, '*', 2000000100},
        {"product below the limit", 666666600, 30000, '*', 1999999800},
        {"product tie rounds up to even", 12345, 15000, '*', 18518},  // 1.85175
        {"product tie rounds down to even", 1, 5000, '*', 0},  // 0.00005
        {"product tie odd -> even", 3, 5000, '*', 2},  // 0.00015
        {"negative product tie", -3, 5000, '*', -2},
        {"product above half", 12346, 15000, '*', 18519},  // 1.85190
        {"fractional quantity", 12500, 19900, '*', 24875},  // 1.25 x 1.99
        {"one third", 10000, 30000, '/', 3333},
        {"two thirds", 20000, 30000, '/', 6667},
        {"quotient tie to even (down)", 1, 20000, '/', 0},
        {"quotient tie to even (up)", 3, 20000, '/', 2},
        {"negative quotient", -20000, 30000, '/', -6667},
        {"negative divisor", 20000, -30000, '/', -6667},
        {"percentage of a total", 100000, 30000, '/', 33333},  // 10 / 3
        {"sum", 1, 2, '+', 3},
        {"difference", 1, 2, '-', -1},
    };
    for (const auto& c : cases) {
        Money r;
        switch (c.op) {
            case '*':
                r = m(c.a) * m(c.b);
                break;
            case '/':
                r = m(c.a) / m(c.b);
                break;
            case '+':
                r = m(c.a) + m(c.b);
                break;
            case '-':
                r = m(c.a) - m(c.b);
                break;
        }
        EXPECT_EQ(r.raw(), c.expected) << c.what;
    }
}

TEST(MoneyArithmetic, IntegerOperandsAndCompoundAssignment) {
    // An integer operand is a plain factor, not scaled by 10000: 12345 x 3 = 37035. Division
    // rounds as it does between amounts, so raw 5 / 2 = 2.5 gives 2 and 7 / 2 = 3.5 gives 4.
    EXPECT_EQ((m(12345) * 3).raw(), 37035);
    EXPECT_EQ((m(10000) / 3).raw(), 3333);
    EXPECT_EQ((m(5) / 2).raw(), 2);  // 0.00025 -> 0.0002
    EXPECT_EQ((m(7) / 2).raw(), 4);  // 0.00035 -> 0.0004
    Money total;
    total += m(15000);
    total += m(25000);
    total -= m(5000);
    EXPECT_EQ(total.raw(), 35000);
    EXPECT_EQ((-m(15000)).raw(), -15000);
}

TEST(MoneyArithmetic, RoundToKeepsTiesEven) {
    struct Case {
        std::int64_t raw;
        int decimals;
        std::int64_t expected;
    };
    // The rounding step is 10 to the power (4 - decimals). For 2 places it is 100: 1250 is 12.5
    // steps, goes to 12 and gives 1200, while 1251 is past the tie and gives 1300. Ties go to the
    // even neighbour on both sides of zero.
    const Case cases[] = {
        {1250, 2, 1200},  // 0.125 -> 0.12
        {1350, 2, 1400},  // 0.135 -> 0.14
        {-1250, 2, -1200},  // -0.125 -> -0.12
        {-1350, 2, -1400},   {1251, 2, 1300},  // just above the tie
        {1249, 2, 1200},     {25000, 0, 20000},  // 2.5 -> 2
        {35000, 0, 40000},  // 3.5 -> 4
        {-25000, 0, -20000}, {12345, 3, 12340},  // 1.2345 -> 1.234
        {12355, 3, 12360},   {12345, 4, 12345}, {12345, 6, 12345},  // more places than held: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(m(c.raw).RoundTo(c.decimals).raw(), c.expected) << c.raw << " to " << c.decimals;
    EXPECT_THROW(m(1).RoundTo(-1), std::invalid_argument);
}

TEST(MoneyArithmetic, TruncUnitsGoesTowardZero) {
    EXPECT_EQ(m(19999).TruncUnits(), 1);
    EXPECT_EQ(m(-19999).TruncUnits(), -1);
    // Rounding down instead of toward zero would give -1 here.
    EXPECT_EQ(m(-9999).TruncUnits(), 0);
}

TEST(MoneyArithmetic, OverflowAndDivisionByZeroThrow) {
    EXPECT_THROW(m(kMax) + m(1), std::overflow_error);
    EXPECT_THROW(m(kMin) - m(1), std::overflow_error);
    // The positive counterpart of kMin is one more than kMax, so neither negating it nor dividing
    // it by -1 has a result that fits.
    EXPECT_THROW(-m(kMin), std::overflow_error);
    EXPECT_THROW(m(kMax) * 2, std::overflow_error);
    EXPECT_THROW(Money::FromInt(1000000000) * Money::FromInt(1000000000), std::overflow_error);
    EXPECT_THROW(m(kMin) / std::int64_t{-1}, std::overflow_error);
    EXPECT_THROW(m(kMax) / m(1), std::overflow_error);  // 0.0001 multiplies by 10000
    // Rounding up to 922337203685478 units needs 9223372036854780000 raw, more than kMax. ToFixed
    // can still write that number, as the text tests show, because it returns text and not an
    // amount.
    EXPECT_THROW(m(kMax).RoundTo(0), std::overflow_error);
    EXPECT_THROW(m(1) / m(0), std::domain_error);
    EXPECT_THROW(m(1) / std::int64_t{0}, std::domain_error);
    // Compound assignment must not store before the check has passed, so a caller that catches the
    // exception still holds the old amount.
    Money acc = m(kMax);
    EXPECT_THROW(acc += m(1), std::overflow_error);
    EXPECT_EQ(acc.raw(), kMax);  // unchanged after the failed addition
    // The extremes themselves are fine.
    EXPECT_EQ((m(kMax) - m(kMax)).raw(), 0);
    // The intermediate product, kMin x 10000, doesn't fit in 64 bits though the result does, so
    // the range check belongs after scaling back.
    EXPECT_EQ((m(kMin) * Money::FromInt(1)).raw(), kMin);
}

TEST(MoneyDouble, FromDoubleUsesTheDecimalTheDoubleWasWrittenAs) {
    struct Case {
        double value;
        std::int64_t expected;
    };
    // The expected values follow the decimal the double was written as, not its exact binary
    // value: 0.00015 counts as 1.5 ten-thousandths, a tie, and gives 2, and 0.00025 as 2.5, which
    // also gives 2.
    const Case cases[] = {
        {0.1, 1000},
        {4.0, 40000},
        {12.3456, 123456},
        {0.1 + 0.2, 3000},  // 0.30000000000000004
        {1.23456789, 12346},
        {0.00005, 0},  // tie -> even
        {0.00015, 2},
        {0.00025, 2},
        {-0.1, -1000},
        {-2.00005, -20000},
        {-0.0, 0},
        {1.005, 10050},  // binary 1.00499999999999989...
        {66666.67, 666666700},
        {123456789012.3456, 1234567890123456},
        {5e-324, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Money::FromDouble(c.value).raw(), c.expected) << c.value;

    EXPECT_THROW(Money::FromDouble(std::nan("")), std::out_of_range);
    EXPECT_THROW(Money::FromDouble(INFINITY), std::out_of_range);
    EXPECT_THROW(Money::FromDouble(-1e300), std::out_of_range);
    // 1e15 units would need 10 to the 19th power raw, just over the maximum, and must throw rather
    // than saturate.
    EXPECT_THROW(Money::FromDouble(1e15), std::out_of_range);
}

TEST(MoneyDouble, ToDouble) {
    EXPECT_EQ(m(1000).ToDouble(), 0.1);
    EXPECT_EQ(m(-123456).ToDouble(), -12.3456);
    EXPECT_EQ(Money::FromDouble(m(999999999).ToDouble()).raw(), 999999999);
}

// ---------------------------------------------------------------------- text

struct NumberTextCase {
    std::int64_t raw;
    int decimals;
    const char* fixedDisplay;
    const char* numberDisplay;
    const char* fixedMachine;
    const char* numberMachine;
};

TEST(MoneyText, FixedAndNumberInBothFormats) {
    // The sign and the groups follow from the rounded value. Raw -10 is -0.001, rounds to zero and
    // loses its minus; 9999950 is 999.995, a tie that goes to 1000.00 and so gains a group. Asking
    // for more than four places pads with zeros.
    const NumberTextCase cases[] = {
        {12345678910, 2, "1234567,89", "1.234.567,89", "1234567.89", "1#234#567.89"},
        {-12345000, 2, "-1234,50", "-1.234,50", "-1234.50", "-1#234.50"},
        {0, 2, "0,00", "0,00", "0.00", "0.00"},
        {-10, 2, "0,00", "0,00", "0.00", "0.00"},  // no "-0,00"
        {50, 2, "0,00", "0,00", "0.00", "0.00"},  // 0.005 tie -> even
        {150, 2, "0,02", "0,02", "0.02", "0.02"},
        {9999950, 2, "1000,00", "1.000,00", "1000.00", "1#000.00"},  // carry into a group
        {1234560, 2, "123,46", "123,46", "123.46", "123.46"},
        {15000, 4, "1,5000", "1,5000", "1.5000", "1.5000"},
        {15000, 6, "1,500000", "1,500000", "1.500000", "1.500000"},
        {25000, 0, "2", "2", "2", "2"},
        {1234567890000, 0, "123456789", "123.456.789", "123456789", "123#456#789"},
        {kMin, 4, "-922337203685477,5808", "-922.337.203.685.477,5808", "-922337203685477.5808",
         "-922#337#203#685#477.5808"},
        // Rounding at the ends of the range leaves the 64 bits by less than a
        // step: the text is still exact.
        {kMax, 3, "922337203685477,581", "922.337.203.685.477,581", "922337203685477.581", "922#337#203#685#477.581"},
        {kMax, 0, "922337203685478", "922.337.203.685.478", "922337203685478", "922#337#203#685#478"},
        {kMin, 2, "-922337203685477,58", "-922.337.203.685.477,58", "-922337203685477.58", "-922#337#203#685#477.58"},
        {kMin, 0, "-922337203685478", "-922.337.203.685.478", "-922337203685478", "-922#337#203#685#478"},
        {kMin + 1, 3, "-922337203685477,581", "-922.337.203.685.477,581", "-922337203685477.581",
         "-922#337#203#685#477.581"},
    };
    const FormatSettings display = FormatSettings::Display();
    const FormatSettings machine = FormatSettings::Machine();
    for (const auto& c : cases) {
        Money v = m(c.raw);
        EXPECT_EQ(v.ToFixed(c.decimals, display), c.fixedDisplay) << c.raw;
        EXPECT_EQ(v.ToNumber(c.decimals, display), c.numberDisplay) << c.raw;
        EXPECT_EQ(v.ToFixed(c.decimals, machine), c.fixedMachine) << c.raw;
        EXPECT_EQ(v.ToNumber(c.decimals, machine), c.numberMachine) << c.raw;
    }
    EXPECT_THROW(m(1).ToFixed(-1, display), std::invalid_argument);
}

TEST(MoneyText, FormatMask) {
    struct Case {
        const char* mask;
        std::int64_t raw;
        const char* display;
        const char* machine;
    };
    // In a mask the comma and point are fixed symbols; the characters written come from the
    // settings. A comma turns on grouping, 0 forces a digit (000 turns 7 into 007), and # drops a
    // digit that isn't needed, along with the separator when nothing follows it: 0.## gives 1,5
    // and 2. Quoted text is copied. An unquoted minus is copied too, so -,0.00 shows a positive
    // amount with a sign.
    const Case cases[] = {
        {"######0.00", 500, "0,05", "0.05"},
        {"######0.00", 123400, "12,34", "12.34"},
        {"######0.00", 12345000, "1234,50", "1234.50"},
        {"######0.00", -12345000, "-1234,50", "-1234.50"},
        {"######0.00", 125, "0,01", "0.01"},  // 0.0125 -> 0.01 (even)
        {"#,##0.00", 12345678910, "1.234.567,89", "1#234#567.89"},
        {"#,##0.00", -12345000, "-1.234,50", "-1#234.50"},
        {"#,##0.00", 0, "0,00", "0.00"},
        {"0.0000", 15000, "1,5000", "1.5000"},
        {"0", 25000, "2", "2"},
        {"0", 35000, "4", "4"},
        {"000", 70000, "007", "007"},
        {"0.##", 15000, "1,5", "1.5"},
        {"0.##", 20000, "2", "2"},
        {"0.0#", 20000, "2,0", "2.0"},
        {"\"R$ \"#,##0.00", 50000, "R$ 5,00", "R$ 5.00"},
        {"#,##0.00 'kg'", 12345, "1,23 kg", "1.23 kg"},
        {"-,0.00", 12345000, "-1.234,50", "-1#234.50"},  // literal sign
        {"", 125000, "12,5", "12.5"},
        {"0.00", std::numeric_limits<std::int64_t>::max(), "922337203685477,58", "922337203685477.58"},
        {"0", std::numeric_limits<std::int64_t>::min(), "-922337203685478", "-922337203685478"},
    };
    const FormatSettings display = FormatSettings::Display();
    const FormatSettings machine = FormatSettings::Machine();
    for (const auto& c : cases) {
        EXPECT_EQ(m(c.raw).FormatMask(c.mask, display), c.display) << c.mask << " " << c.raw;
        EXPECT_EQ(m(c.raw).FormatMask(c.mask, machine), c.machine) << c.mask << " " << c.raw;
    }
}

TEST(MoneyText, JsonNumber) {
    // At least one decimal is written and further trailing zeros are dropped, so raw 100000 gives
    // 10.0 and stays a floating number in JSON.
    const std::pair<std::int64_t, const char*> cases[] = {
        {125000, "12.5"}, {100000, "10.0"},    {0, "0.0"},           {-1, "-0.0001"},
        {1, "0.0001"},    {123456, "12.3456"}, {-5000000, "-500.0"},
    };
    for (const auto& [raw, text] : cases)
        EXPECT_EQ(m(raw).ToJsonNumber(), text) << raw;
}

TEST(MoneyParse, AcceptsEachFormatsOwnText) {
    struct Case {
        const char* text;
        bool display;
        std::int64_t expected;
    };
    // Digits beyond the fourth decimal are rounded, not refused: 0,12345 is a tie and gives 1234,
    // while 0,123451 lies just past it and gives 1235. Blanks around the number, a plus sign and a
    // missing digit on one side of the separator are accepted.
    const Case cases[] = {
        {"1234,56", true, 12345600},
        {"1.234,56", true, 12345600},
        {"1.234.567,891", true, 12345678910},
        {"-0,5", true, -5000},
        {" 12 ", true, 120000},
        {"\t+3\r\n", true, 30000},
        {",5", true, 5000},
        {"7,", true, 70000},
        {"0,12345", true, 1234},  // tie -> even
        {"0,12355", true, 1236},
        {"0,123451", true, 1235},
        {"0007", true, 70000},
        {"922.337.203.685.477,5807", true, kMax},
        {"-922337203685477,5808", true, kMin},
        {"1234.56", false, 12345600},
        {"1#234.56", false, 12345600},
        {"-0.00005", false, 0},
    };
    for (const auto& c : cases) {
        auto fs = c.display ? FormatSettings::Display() : FormatSettings::Machine();
        auto v = Money::Parse(c.text, fs);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->raw(), c.expected) << c.text;
    }
}

TEST(MoneyParse, RejectsMalformedText) {
    struct Case {
        const char* text;
        bool display;
    };
    // Group separators must split the whole part into threes, so in Display 1.5 is malformed;
    // reading it as 15 or as one and a half would change an amount silently. 922337203685477,5808
    // is one step above kMax, though the same digits with a minus are valid. Blanks inside the
    // number are refused, and so is Display's comma in Machine text.
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"abc", true},
        {"1,2,3", true},
        {"12a", true},
        {"-", true},
        {",", true},
        {"1 2", true},
        {"- 1", true},
        {"--1", true},
        {"1.5", true},
        {"1.23,4", true},
        {".234,5", true},
        {"1..234", true},
        {"1.234.", true},
        {"1,5e3", true},
        {"1.23.456,00", true},
        {"922337203685477,5808", true},
        {"99999999999999999999", true},
        {"1234,56", false},
        {"1.234,56", false},
        {"12a", false},
    };
    for (const auto& c : cases) {
        auto fs = c.display ? FormatSettings::Display() : FormatSettings::Machine();
        EXPECT_FALSE(Money::Parse(c.text, fs).has_value()) << "'" << c.text << "'";
    }
    // The fallback comes back as given, here raw 7, and only when the text can't be parsed.
    EXPECT_EQ(Money::ParseOr("x", FormatSettings::Display(), m(7)).raw(), 7);
    EXPECT_EQ(Money::ParseOr("1,5", FormatSettings::Display(), m(7)).raw(), 15000);
}

TEST(MoneyParse, ReadsBackWhatItWrites) {
    const std::int64_t values[] = {0, 1, -1, 12345678910, -12345000, kMax, kMin, 999999990000};
    for (const auto& fs : {FormatSettings::Display(), FormatSettings::Machine(), FormatSettings::ProcessDefault()}) {
        for (std::int64_t raw : values) {
            // Four places are all an amount holds, so nothing is rounded away and the raw count
            // must match exactly, even at kMax and kMin.
            for (const std::string& text : {m(raw).ToNumber(4, fs), m(raw).ToFixed(4, fs)}) {
                auto back = Money::Parse(text, fs);
                ASSERT_TRUE(back.has_value()) << text;
                EXPECT_EQ(back->raw(), raw) << text;
            }
        }
    }
}

TEST(FormatSettingsTest, TheThreeFormats) {
    FormatSettings machine = FormatSettings::Machine();
    EXPECT_EQ(machine.decimalSeparator, '.');
    EXPECT_EQ(machine.thousandSeparator, '#');
    EXPECT_EQ(machine.dateSeparator, '-');
    EXPECT_EQ(machine.shortDateFormat, "yyyy-mm-dd");

    FormatSettings display = FormatSettings::Display();
    EXPECT_EQ(display.decimalSeparator, ',');
    EXPECT_EQ(display.thousandSeparator, '.');
    EXPECT_EQ(display.dateSeparator, '/');
    EXPECT_EQ(display.shortDateFormat, "dd/mm/yyyy");

    // ProcessDefault returns a modifiable reference to one shared object, as the equal addresses
    // show. The separators checked next hold only while nothing run earlier in the process has
    // changed them.
    FormatSettings& def = FormatSettings::ProcessDefault();
    EXPECT_EQ(&def, &FormatSettings::ProcessDefault());
    EXPECT_EQ(def.decimalSeparator, '.');
    EXPECT_EQ(def.thousandSeparator, ',');
}

}  // namespace
}  // namespace pdv
