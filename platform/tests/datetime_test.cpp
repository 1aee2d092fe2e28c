/*
 * Exercises DateTime, which represents a moment as a number of days from 1899-12-30 with the time
 * as the fraction. The tests go from building and taking apart dates, through the ends of the
 * range and second arithmetic, to patterns, parsing, the packed digit form and Unix time. Tables
 * of cases run in a loop and add the input to the message, so that a failure names its row. Only
 * the last group depends on the time zone, which its fixture pins, and it alone replaces the
 * clock.
 */
#include "platform/datetime.h"

#include "platform/formatsettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <limits>
#include <stdexcept>

namespace pdv {
namespace {

// Throws on an invalid date, so a typing slip in a test fails there by name instead of reading an
// empty optional.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    auto dt = DateTime::Encode(y, mo, d, h, mi, s, ms);
    if (!dt)
        throw std::invalid_argument("bad date in test");
    return *dt;
}

void ExpectParts(const DateTime& dt, int y, int mo, int d, int h, int mi, int s, int ms, const std::string& what) {
    DateTime::Parts p = dt.ToParts();
    EXPECT_EQ(p.year, y) << what;
    EXPECT_EQ(p.month, mo) << what;
    EXPECT_EQ(p.day, d) << what;
    EXPECT_EQ(p.hour, h) << what;
    EXPECT_EQ(p.minute, mi) << what;
    EXPECT_EQ(p.second, s) << what;
    EXPECT_EQ(p.millisecond, ms) << what;
}

TEST(DateTimeEncode, DayNumbers) {
    struct Case {
        int y, m, d;
        double days;
    };
    // 1900 is no leap year: 1900-01-01 is 2, and 31 and 28 days more make 61 for 1 March. Whole
    // day numbers are exact in a double, so plain equality is enough.
    const Case cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 31, 1},  {1900, 1, 1, 2},    {1900, 3, 1, 61},        {2024, 3, 5, 45356},
        {2000, 2, 29, 36585}, {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(c.y, c.m, c.d).ToDays(), c.days) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_TRUE(DateTime().IsZero());
    EXPECT_EQ(At(2024, 3, 5, 12).ToDays(), 45356.5);
}

TEST(DateTimeEncode, PartsRoundTripToTheMillisecond) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
    };
    // Thousandths of a second are in general not exact as fractions of a day, so getting the same
    // parts back depends on rounding to the nearest millisecond; 23:59:59.999 must not carry over.
    const Case cases[] = {
        {2024, 3, 5, 7, 8, 9, 0},       {2024, 3, 5, 7, 8, 9, 1},        {2024, 3, 5, 7, 8, 9, 999},
        {2024, 2, 29, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 1},      {1900, 2, 28, 12, 0, 0, 0},
        {2038, 1, 19, 3, 14, 7, 500},   {9999, 12, 31, 23, 59, 59, 999}, {1899, 12, 29, 6, 0, 0, 0},
        {1800, 7, 14, 18, 30, 15, 250},
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d) + " " +
                           std::to_string(c.h) + ":" + std::to_string(c.mi) + ":" + std::to_string(c.s) + "." +
                           std::to_string(c.ms);
        ExpectParts(At(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, what);
    }
}

TEST(DateTimeEncode, BeforeDayZeroTheTimeIsTheAbsoluteFraction) {
    // The whole part counts days backwards but the fraction still runs forward from midnight:
    // -1.25 is day -1 at a quarter of a day, 06:00 on 1899-12-29, not 18:00 on the 28th.
    EXPECT_EQ(At(1899, 12, 29, 6).ToDays(), -1.25);
    ExpectParts(DateTime(-1.25), 1899, 12, 29, 6, 0, 0, 0, "-1.25");
    // Day zero has two forms for the same time: -0.5 and 0.5 are both noon of 1899-12-30.
    ExpectParts(DateTime(-0.5), 1899, 12, 30, 12, 0, 0, 0, "-0.5");
    EXPECT_EQ(DateTime(-1.25).DatePart().ToDays(), -1);
    EXPECT_EQ(DateTime(-1.25).TimePart().ToDays(), 0.25);
}

TEST(DateTimeEncode, RejectsInvalidDatesAndTimes) {
    EXPECT_FALSE(DateTime::Encode(2024, 2, 30));
    EXPECT_FALSE(DateTime::Encode(2023, 2, 29));
    // A century year is a leap year only when 400 divides it, as with 2000 above.
    EXPECT_FALSE(DateTime::Encode(1900, 2, 29));
    EXPECT_FALSE(DateTime::Encode(2024, 4, 31));
    EXPECT_FALSE(DateTime::Encode(2024, 13, 1));
    EXPECT_FALSE(DateTime::Encode(2024, 0, 1));
    EXPECT_FALSE(DateTime::Encode(2024, 1, 0));
    EXPECT_FALSE(DateTime::Encode(0, 1, 1));
    EXPECT_FALSE(DateTime::Encode(10000, 1, 1));
    EXPECT_FALSE(DateTime::Encode(2024, 1, 1, 24));
    EXPECT_FALSE(DateTime::Encode(2024, 1, 1, 0, 60));
    EXPECT_FALSE(DateTime::Encode(2024, 1, 1, 0, 0, 60));
    EXPECT_FALSE(DateTime::Encode(2024, 1, 1, 0, 0, 0, 1000));
    EXPECT_FALSE(DateTime::Encode(2024, 1, 1, -1));
}

TEST(DateTimeParts, RoundingNearMidnightCarriesIntoTheNextDay) {
    // Short of midnight by 1e-10 of a day, about 9 microseconds, which rounds to the next
    // millisecond and so to the next day. DatePart, TimePart and DayOfMonth must agree with
    // ToParts on that, or the date would stay a day behind a time of 00:00.
    DateTime almost(45356 + 0.9999999999);
    ExpectParts(almost, 2024, 3, 6, 0, 0, 0, 0, "carry");
    EXPECT_EQ(almost.DatePart().ToDays(), 45357);
    EXPECT_EQ(almost.TimePart().ToDays(), 0);
    EXPECT_EQ(almost.DayOfMonth(), 6);
    EXPECT_THROW(DateTime(1e300).ToParts(), std::out_of_range);
}

// Years 1 to 9999 and nothing that breaks down outside them, the rounding
// to the millisecond included.
TEST(DateTimeParts, RangeEndsAreYearsOneAnd9999) {
    // Below day zero a larger fraction is a later time, so the first day covers the numbers from
    // -693593 down towards -693594.
    const struct {
        double days;
        bool inside;
    } cases[] = {
        {-693593.0, true},  // 0001-01-01 00:00
        {-693593.9999, true},  // 0001-01-01 23:59:51.360
        {-693593.9999999999, false},  // rounds up to day -693594, year 0
        {-693594.0, false},  // year 0
        {-693594.5, false},
        {2958465.0, true},  // 9999-12-31 00:00
        {2958465.99999, true},  // 9999-12-31 23:59:59.136
        {2958465.999999999, false},  // rounds up to 10000-01-01
        {2958466.0, false},
        {0.0, true},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases) {
        // 17 digits tell neighbouring doubles apart in the message; the default six would print
        // the rows at one end alike.
        EXPECT_EQ(DateTime::InRange(c.days), c.inside) << std::setprecision(17) << c.days;
        if (c.inside) {
            const int year = DateTime(c.days).ToParts().year;
            EXPECT_TRUE(year == 1 || year == 9999 || year == 1899) << std::setprecision(17) << c.days;
        } else {
            EXPECT_THROW(DateTime(c.days).ToParts(), std::out_of_range) << std::setprecision(17) << c.days;
        }
    }
}

TEST(DateTimeParts, AddSecondsCrossesMidnight) {
    DateTime t = At(2024, 3, 5, 23, 59, 30);
    ExpectParts(t.AddSeconds(45), 2024, 3, 6, 0, 0, 15, 0, "+45 s");
    ExpectParts(t.AddSeconds(-86400), 2024, 3, 4, 23, 59, 30, 0, "-1 day");
    ExpectParts(At(1900, 3, 1).AddSeconds(-1), 1900, 2, 28, 23, 59, 59, 0, "no 1900-02-29");
    // Plain subtraction on the day number would give -10/86400, which reads as 00:00:10 of day
    // zero; the step has to allow for the fraction's direction and land on the day before.
    ExpectParts(At(1899, 12, 30, 0, 0, 10).AddSeconds(-20), 1899, 12, 29, 23, 59, 50, 0, "across day zero");
    ExpectParts(t.AddDays(1), 2024, 3, 6, 23, 59, 30, 0, "AddDays");
}

TEST(DateTimeFormat, Patterns) {
    const DateTime t = At(2024, 3, 5, 7, 8, 9, 45);
    const FormatSettings display = FormatSettings::Display();
    const FormatSettings machine = FormatSettings::Machine();
    struct Case {
        const char* pattern;
        const FormatSettings* fs;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss", nullptr, "2024-03-05 07:08:09"},
        {"dd/mm/yyyy", nullptr, "05/03/2024"},
        {"dd/mm/yyyy", &display, "05/03/2024"},
        {"dd/mm/yyyy", &machine, "05-03-2024"},
        {"hh:nn:ss", nullptr, "07:08:09"},
        {"hh:nn:ss.zzz", nullptr, "07:08:09.045"},
        {"yyyymmddhhnnss", nullptr, "20240305070809"},
        {"YYYYMMDD", nullptr, "20240305"},
        {"HHNNSS", nullptr, "070809"},
        {"DD/MM/YYYY hh:nn:ss", &display, "05/03/2024 07:08:09"},
        {"d/m/yy h:n:s", nullptr, "5/3/24 7:8:9"},
        {"hh:mm", nullptr, "07:03"},  // "mm" is the month even after hours
        {"yyyy-mm-dd\"T\"hh:nn:ss", nullptr, "2024-03-05T07:08:09"},
        {"'day' dd 'of' mm", nullptr, "day 05 of 03"},
        {"hh\"h\"nn", nullptr, "07h08"},
    };
    for (const auto& c : cases) {
        // A null fs takes the overload without settings. "/" stands for the date separator of the
        // settings, hence 05-03-2024 with the machine ones.
        std::string got = c.fs ? t.Format(c.pattern, *c.fs) : t.Format(c.pattern);
        EXPECT_EQ(got, c.expected) << c.pattern;
    }
    EXPECT_EQ(DateTime().Format("dd/mm/yyyy hh:nn:ss"), "30/12/1899 00:00:00");
}

TEST(DateTimeParse, Dates) {
    const FormatSettings display = FormatSettings::Display();
    const FormatSettings machine = FormatSettings::Machine();
    struct Case {
        const char* text;
        const FormatSettings* fs;
        double expected;  // -1e9: rejected
    };
    // Far below the first valid day, -693593, so no expected date can be mistaken for it.
    const double no = -1e9;
    // Blanks around the text and one-digit days or months are accepted; a two-digit year, a third
    // digit in the month, the other separator or anything left over is not.
    const Case cases[] = {
        {"2024-03-05", &machine, 45356},
        {" 2024-03-05 ", &machine, 45356},
        {"2024-3-5", &machine, 45356},
        {"05/03/2024", &display, 45356},
        {"5/3/2024", &display, 45356},
        {"2024-02-30", &machine, no},
        {"30/02/2024", &display, no},
        {"abc", &machine, no},
        {"", &machine, no},
        {"", &display, no},
        {"05/03/2024", &machine, no},
        {"2024-03-05", &display, no},
        {"2024-03-05x", &machine, no},
        {"2024-03", &machine, no},
        {"24-03-05", &machine, no},
        {"2024-003-05", &machine, no},
        {"2024-03-05 07:08", &machine, no},
    };
    for (const auto& c : cases) {
        auto got = DateTime::ParseDate(c.text, *c.fs);
        if (c.expected == no) {
            EXPECT_FALSE(got.has_value()) << "'" << c.text << "'";
        } else {
            ASSERT_TRUE(got.has_value()) << "'" << c.text << "'";
            EXPECT_EQ(got->ToDays(), c.expected) << c.text;
        }
    }
}

TEST(DateTimeParse, DateTimes) {
    const FormatSettings machine = FormatSettings::Machine();
    const FormatSettings display = FormatSettings::Display();
    EXPECT_EQ(DateTime::ParseDateTime("2024-03-05 07:08:09", machine), At(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(DateTime::ParseDateTime("2024-03-05 07:08", machine), At(2024, 3, 5, 7, 8));
    EXPECT_EQ(DateTime::ParseDateTime("2024-03-05", machine), At(2024, 3, 5));
    EXPECT_EQ(DateTime::ParseDateTime("2024-03-05 07:08:09.045", machine), At(2024, 3, 5, 7, 8, 9, 45));
    // The digits after the point are a decimal fraction: .5 is 500 milliseconds, while .045 is 45.
    EXPECT_EQ(DateTime::ParseDateTime("2024-03-05 07:08:09.5", machine), At(2024, 3, 5, 7, 8, 9, 500));
    EXPECT_EQ(DateTime::ParseDateTime("05/03/2024 23:59:59", display), At(2024, 3, 5, 23, 59, 59));

    // A time needs at least hours and two-digit minutes; a point needs digits after it, and four
    // are too many.
    const char* rejected[] = {
        "",
        "abc",
        "2024-02-30 10:00",
        "2024-03-05 24:00",
        "2024-03-05 07:60",
        "2024-03-05 07:08:60",
        "2024-03-05 07",
        "2024-03-05 07:08:09x",
        "2024-03-05 x",
        "2024-03-05 07:8",
        "2024-03-05 07:08:09.",
        "2024-03-05 07:08:09.1234",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(DateTime::ParseDateTime(text, machine).has_value()) << "'" << text << "'";

    // What Format() writes, ParseDateTime reads back.
    DateTime t = At(2031, 12, 31, 23, 58, 7, 123);
    // The milliseconds are in the pattern because without them the value read back would be short
    // by 123 ms and the equality would fail.
    EXPECT_EQ(DateTime::ParseDateTime(t.Format("yyyy-mm-dd hh:nn:ss.zzz"), machine), t);
    EXPECT_EQ(DateTime::ParseDateTime(t.Format("dd/mm/yyyy hh:nn:ss.zzz", display), display), t);
}

TEST(DateTimeDigits, RoundTrip) {
    EXPECT_EQ(At(2024, 3, 5, 7, 8, 9).ToDigits(), 20240305070809);
    EXPECT_EQ(At(2024, 3, 5, 7, 8, 9, 999).ToDigits(), 20240305070809);  // ms dropped
    EXPECT_EQ(DateTime().ToDigits(), 18991230000000);
    EXPECT_EQ(DateTime::FromDigits(20240305070809), At(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(DateTime::FromDigits(99991231235959), At(9999, 12, 31, 23, 59, 59));

    // The last row has 13 digits: split from the right it is year 202, month 40. The row before it
    // has 15 and means year 10000.
    const std::int64_t invalid[] = {
        -1,
        0,
        20240230000000,
        20241305000000,
        20240305240000,
        20240305076000,
        20240305070860,
        100000101000000,
        2024030507080,
    };
    for (std::int64_t d : invalid)
        EXPECT_FALSE(DateTime::FromDigits(d).has_value()) << d;
}

class DateTimeLocal : public ::testing::Test {
protected:
    // The conversions go through the local time zone; pin it so the
    // expected values hold whatever the machine is set to.
    static void SetUpTestSuite() {
        setenv("TZ", "America/Sao_Paulo", 1);
        // Makes the C library take up the new TZ; localtime_r need not look at it by itself.
        tzset();
    }
    // An empty function brings the system clock back, also after a failed assertion, so a fixed
    // time does not leak into later tests.
    void TearDown() override { DateTime::SetClockForTesting({}); }
};

TEST_F(DateTimeLocal, UnixConversions) {
    struct Case {
        std::int64_t seconds;
        DateTime local;
    };
    // 1516024800 is 14:00 UTC and 12:00 local, so the offset must be the one in force on that
    // date, not a fixed three hours.
    const Case cases[] = {
        {1709633289, At(2024, 3, 5, 7, 8, 9)},  // UTC-3
        {1516024800, At(2018, 1, 15, 12, 0, 0)},  // summer time then: UTC-2
        {946692000, At(2000, 1, 1)},
        {0, At(1969, 12, 31, 21, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::FromUnixLocal(c.seconds), c.local) << c.seconds;
        EXPECT_EQ(c.local.ToUnixLocal(), c.seconds) << c.seconds;
    }
}

TEST_F(DateTimeLocal, NowReadsTheLocalClockUnlessReplaced) {
    // The bounds read the clock Now() reads: time() reads a coarser one,
    // which may still show the last second when Now() shows the next.
    const auto segundos = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = segundos();
    // Read between the two clock readings, so its second can be neither before the first nor after
    // the last.
    const DateTime now = DateTime::Now();
    const std::int64_t after = segundos();
    EXPECT_GE(now.ToUnixLocal(), before);
    EXPECT_LE(now.ToUnixLocal(), after);

    DateTime fixed = At(2024, 3, 5, 7, 8, 9);
    DateTime::SetClockForTesting([fixed] { return fixed; });
    EXPECT_EQ(DateTime::Now(), fixed);
    DateTime::SetClockForTesting({});
    EXPECT_NE(DateTime::Now(), fixed);
}

}  // namespace
}  // namespace pdv
