/*
 * Converts between a floating day number and calendar fields, POSIX time, text and packed digits.
 * Reading a value goes through Split, which checks the range and rounds to the millisecond, and
 * then CivilFromDays. Building one from fields goes through Encode, which validates them and joins
 * day and time in Compose; the parsers, FromDigits and the local time conversions all end there.
 * The replaceable clock is the one piece of shared state, kept behind a mutex and consulted by Now
 * before the system clock.
 */
#include "platform/datetime.h"

#include "platform/formatsettings.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace pdv {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Day 0 (1899-12-30) counted from 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 25569;
// 0001-01-01 and 9999-12-31 as day numbers.
constexpr std::int64_t kMinDay = -693593;
constexpr std::int64_t kMaxDay = 2958465;

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The formula yields the days before each month counted from March: 0 for March, 155/5=31 for
    // April, 308/5=61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4*146097+135080 is
    // 719468, so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same 400-year eras and years starting in March.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. On the last day of an era, doe 146096, this
    // gives 145999/365=399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The calendar day number and the millisecond of the day of a value,
// rounded to the nearest millisecond. Before day 0 the value is the day
// minus the time, so the time of day is the absolute value of the fraction.
struct DayTime {
    std::int64_t day;
    std::int64_t ms;
};

// No range check: the caller makes sure days is finite and near the range.
DayTime SplitUnchecked(double days) {
    // For -1.25 the day is -1 and the fraction 0.25, or 21600000 ms: 06:00 on 1899-12-29.
    double whole = std::trunc(days);
    std::int64_t ms = std::llround(std::fabs(days - whole) * kMsPerDay);
    std::int64_t day = static_cast<std::int64_t>(whole);
    // Rounding can fill up the day: 1.9999999999 gives 86400000 ms, which becomes day 2 at 0 ms.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += days < 0 ? -1 : 1;
    }
    return {day, ms};
}

DayTime Split(double days) {
    if (!DateTime::InRange(days))
        throw std::out_of_range("date-time out of range");
    return SplitUnchecked(days);
}

// Before day 0 the time is subtracted, to match SplitUnchecked: day -1 at 06:00 is -1.25. Adding
// it would give -0.75, which reads back as 18:00 on day 0.
double Compose(std::int64_t day, std::int64_t ms) {
    double frac = static_cast<double>(ms) / kMsPerDay;
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

// A local static is built on first use, so the clock can be used even while other globals are
// still being initialised.
std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

std::function<DateTime()>& TestClock() {
    static std::function<DateTime()> clock;
    return clock;
}

DateTime FromTm(const std::tm& tm, int millisecond) {
    // The system may report second 60 for a leap second; Encode refuses it, so it is held at 59.
    auto dt = DateTime::Encode(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                               tm.tm_sec > 59 ? 59 : tm.tm_sec, millisecond);
    if (!dt)
        throw std::out_of_range("local time out of the date-time range");
    return *dt;
}

DateTime LocalFromTimeT(std::time_t t, int millisecond) {
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        throw std::out_of_range("time out of range");
    return FromTm(tm, millisecond);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The width is a minimum: a longer number is written whole, never cut.
void AppendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

// Reads between minDigits and maxDigits digits at pos.
bool ReadNumber(std::string_view s, std::size_t& pos, int minDigits, int maxDigits, int& value) {
    // On failure pos may already have moved past some digits, so callers give up rather than
    // retry. Their limit of at most four digits keeps value from overflowing.
    int n = 0;
    value = 0;
    while (pos < s.size() && n < maxDigits && IsDigit(s[pos])) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

std::string FormatImpl(const DateTime& dt, std::string_view pattern, const FormatSettings* fs) {
    DateTime::Parts p = dt.ToParts();
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '"' || c == '\'') {
            std::size_t end = pattern.find(c, i + 1);
            // An unclosed quote copies the rest of the pattern, and i then lands past the end,
            // which stops the loop.
            if (end == std::string_view::npos)
                end = pattern.size();
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // Letter case is ignored when measuring a run, so "Yyyy" is one token of four.
        char lc = Lower(c);
        std::size_t run = 1;
        while (i + run < pattern.size() && Lower(pattern[i + run]) == lc)
            ++run;
        switch (lc) {
            case 'y':
                // One or two letters write 2024 as "24"; three or more write all four digits.
                if (run <= 2)
                    AppendNumber(out, p.year % 100, 2);
                else
                    AppendNumber(out, p.year, 4);
                break;
            // "mm" is always the month; minutes are "nn".
            case 'm':
                AppendNumber(out, p.month, run >= 2 ? 2 : 1);
                break;
            case 'd':
                AppendNumber(out, p.day, run >= 2 ? 2 : 1);
                break;
            case 'h':
                AppendNumber(out, p.hour, run >= 2 ? 2 : 1);
                break;
            case 'n':
                AppendNumber(out, p.minute, run >= 2 ? 2 : 1);
                break;
            case 's':
                AppendNumber(out, p.second, run >= 2 ? 2 : 1);
                break;
            case 'z':
                // With 7 milliseconds, "zzz" writes "007" while "z" and "zz" write "7".
                AppendNumber(out, p.millisecond, run >= 3 ? 3 : 1);
                break;
            default:
                // Literals go one at a time, since the run ignored case and could hold different
                // characters, as in "Aa".
                run = 1;
                if (fs && c == '/')
                    out += fs->dateSeparator;
                else if (fs && c == ':')
                    out += fs->timeSeparator;
                else
                    out += c;
                break;
        }
        i += run;
    }
    return out;
}

// Reads a date laid out as the pattern (tokens yyyy, yy, mm, m, dd, d);
// a separator in the text may be the pattern's own character or the
// format's date separator.
std::optional<DateTime> ParseDateAt(std::string_view text, std::string_view pattern, char dateSeparator) {
    // -1 marks a field not read yet, so a pattern lacking year, month or day makes the parse fail
    // at the end.
    int year = -1, month = -1, day = -1;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        char lc = Lower(pattern[i]);
        std::size_t run = 1;
        while (i + run < pattern.size() && Lower(pattern[i + run]) == lc)
            ++run;
        int value = 0;
        if (lc == 'y') {
            int digits = run <= 2 ? 2 : 4;
            if (!ReadNumber(text, pos, digits, digits, value))
                return std::nullopt;
            // Two-digit years always fall in the 2000s: "99" is 2099.
            year = run <= 2 ? 2000 + value : value;
        } else if (lc == 'm' || lc == 'd') {
            // One or two digits are taken whatever the token's length, so "5/3/2024" is read by
            // "dd/mm/yyyy".
            if (!ReadNumber(text, pos, 1, 2, value))
                return std::nullopt;
            (lc == 'm' ? month : day) = value;
        } else {
            run = 1;
            if (pos >= text.size() || (text[pos] != pattern[i] && text[pos] != dateSeparator))
                return std::nullopt;
            ++pos;
        }
        i += run;
    }
    // Text left over after the pattern is an error, not ignored.
    if (pos != text.size() || year < 0 || month < 0 || day < 0)
        return std::nullopt;
    return DateTime::Encode(year, month, day);
}

}  // namespace

std::optional<DateTime> DateTime::Encode(int year, int month, int day, int hour, int minute, int second,
                                         int millisecond) {
    // The month test must stay ahead of DaysInMonth, which relies on it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    std::int64_t dayNumber =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDay;
    std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return DateTime(Compose(dayNumber, ms));
}

DateTime::Parts DateTime::ToParts() const {
    DayTime dt = Split(days_);
    Parts p;
    CivilFromDays(dt.day - kUnixEpochDay, p.year, p.month, p.day);
    p.hour = static_cast<int>(dt.ms / 3600000);
    p.minute = static_cast<int>(dt.ms / 60000 % 60);
    p.second = static_cast<int>(dt.ms / 1000 % 60);
    p.millisecond = static_cast<int>(dt.ms % 1000);
    return p;
}

DateTime DateTime::DatePart() const { return DateTime(static_cast<double>(Split(days_).day)); }

// The result is never negative, even before day 0: -1.25 gives 0.25.
DateTime DateTime::TimePart() const { return DateTime(static_cast<double>(Split(days_).ms) / kMsPerDay); }

DateTime DateTime::AddSeconds(std::int64_t seconds) const {
    // Work on a linear millisecond count so that the addition crosses
    // midnight (and day 0) correctly.
    DayTime dt = Split(days_);
    std::int64_t linear = dt.day * kMsPerDay + dt.ms + seconds * 1000;
    std::int64_t day = linear / kMsPerDay;
    std::int64_t ms = linear % kMsPerDay;
    // Division truncates toward zero, so a negative remainder borrows a day: one second before day
    // 0 is -1000 ms, which becomes day -1 at 86399000 ms.
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return DateTime(Compose(day, ms));
}

DateTime DateTime::Now() {
    std::function<DateTime()> clock;
    {
        // The clock is copied under the lock and called after it is released, so a test clock may
        // itself call Now or SetClockForTesting without deadlocking.
        std::lock_guard<std::mutex> lock(ClockMutex());
        clock = TestClock();
    }
    if (clock)
        return clock();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    std::int64_t secs = ms / 1000;
    int milli = static_cast<int>(ms % 1000);
    // Before 1970 the remainder is negative: -1 ms becomes second -1 plus 999 ms.
    if (milli < 0) {
        milli += 1000;
        --secs;
    }
    return LocalFromTimeT(static_cast<std::time_t>(secs), milli);
}

void DateTime::SetClockForTesting(std::function<DateTime()> clock) {
    std::lock_guard<std::mutex> lock(ClockMutex());
    TestClock() = std::move(clock);
}

DateTime DateTime::FromUnixLocal(std::int64_t seconds) { return LocalFromTimeT(static_cast<std::time_t>(seconds), 0); }

std::int64_t DateTime::ToUnixLocal() const {
    Parts p = ToParts();
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    // A negative value lets mktime work out whether daylight saving applies; 0 would declare
    // standard time and could shift summer times by an hour. Milliseconds are dropped.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::string DateTime::Format(std::string_view pattern) const { return FormatImpl(*this, pattern, nullptr); }

std::string DateTime::Format(std::string_view pattern, const FormatSettings& fs) const {
    return FormatImpl(*this, pattern, &fs);
}

std::optional<DateTime> DateTime::ParseDate(std::string_view text, const FormatSettings& fs) {
    return ParseDateAt(Trim(text), fs.shortDateFormat, fs.dateSeparator);
}

std::optional<DateTime> DateTime::ParseDateTime(std::string_view text, const FormatSettings& fs) {
    text = Trim(text);
    // The first blank ends the date part; what follows it, once trimmed, must be a time.
    std::size_t blank = 0;
    while (blank < text.size() && !IsBlank(text[blank]))
        ++blank;
    auto date = ParseDateAt(text.substr(0, blank), fs.shortDateFormat, fs.dateSeparator);
    if (!date)
        return std::nullopt;
    std::string_view rest = Trim(text.substr(blank));
    if (rest.empty())
        return date;

    auto isTimeSep = [&](char c) { return c == ':' || c == fs.timeSeparator; };
    std::size_t pos = 0;
    int hour = 0, minute = 0, second = 0, milli = 0;
    // The tests run left to right: the length check guards the access to rest[pos++], and minutes
    // are read only after the separator is consumed. Hours may have one digit, minutes need two.
    if (!ReadNumber(rest, pos, 1, 2, hour) || pos >= rest.size() || !isTimeSep(rest[pos++]) ||
        !ReadNumber(rest, pos, 2, 2, minute))
        return std::nullopt;
    if (pos < rest.size()) {
        if (!isTimeSep(rest[pos++]) || !ReadNumber(rest, pos, 2, 2, second))
            return std::nullopt;
        if (pos < rest.size()) {
            if (rest[pos] != '.' && rest[pos] != fs.decimalSeparator)
                return std::nullopt;
            std::size_t start = ++pos;
            if (!ReadNumber(rest, pos, 1, 3, milli))
                return std::nullopt;
            // Missing decimal places are filled in: ".5" reads 5 and becomes 500 ms, ".25" becomes
            // 250.
            for (std::size_t n = pos - start; n < 3; ++n)
                milli *= 10;
        }
    }
    if (pos != rest.size())
        return std::nullopt;
    Parts p = date->ToParts();
    // ReadNumber checks only digit counts, so it is Encode that turns away a time such as 24:00 or
    // 10:75.
    return Encode(p.year, p.month, p.day, hour, minute, second, milli);
}

std::int64_t DateTime::ToDigits() const {
    Parts p = ToParts();
    // 2024-03-05 14:07:09 becomes 20240305140709. The 100LL makes the sum 64-bit, as fourteen
    // digits do not fit an int. Milliseconds are lost.
    return ((((p.year * 100LL + p.month) * 100 + p.day) * 100 + p.hour) * 100 + p.minute) * 100 + p.second;
}

std::optional<DateTime> DateTime::FromDigits(std::int64_t digits) {
    if (digits < 0)
        return std::nullopt;
    int second = static_cast<int>(digits % 100);
    int minute = static_cast<int>(digits / 100 % 100);
    int hour = static_cast<int>(digits / 10000 % 100);
    int day = static_cast<int>(digits / 1000000 % 100);
    int month = static_cast<int>(digits / 100000000 % 100);
    std::int64_t year = digits / 10000000000LL;
    // Tested while still 64-bit, because narrowing a huge year to int could turn it into a
    // plausible one. An input of 0 has month 0, so Encode returns nullopt.
    if (year > 9999)
        return std::nullopt;
    return Encode(static_cast<int>(year), month, day, hour, minute, second);
}

// Before day 0 the fraction is the time of the day itself, so anything above
// kMinDay - 1 still lies in kMinDay; the millisecond rounding may then carry
// a value past either end, which the day after rounding tells.
bool DateTime::InRange(double days) {
    // These bounds come first because SplitUnchecked converts to an integer, which is undefined
    // for NaN, infinities and huge values.
    if (!std::isfinite(days) || days <= kMinDay - 1.0 || days >= kMaxDay + 1.0)
        return false;
    // Calls SplitUnchecked because Split itself calls InRange and would recurse. For
    // 2958465.999999999 rounding carries to day 2958466, past kMaxDay, so it is refused.
    const std::int64_t day = SplitUnchecked(days).day;
    return day >= kMinDay && day <= kMaxDay;
}

}  // namespace pdv
