#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdv {

struct FormatSettings;

// A local date and time as a floating number of days since 1899-12-30
// 00:00 (the whole part is the date, the fraction the time of day).
// This is the number that date-times take in the back office's JSON and
// in the settings file's numeric fields.
class DateTime {
public:
    struct Parts {
        int year = 1899, month = 12, day = 30;
        int hour = 0, minute = 0, second = 0, millisecond = 0;
    };

    constexpr DateTime() = default;
    explicit constexpr DateTime(double days) : days_(days) {}

    constexpr double ToDays() const { return days_; }
    // Whether a day number lies within the years 1 to 9999 that every
    // conversion below accepts (they throw std::out_of_range outside).
    static bool InRange(double days);
    constexpr bool IsZero() const { return days_ == 0.0; }

    // nullopt for an invalid calendar date or time.
    static std::optional<DateTime> Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                          int millisecond = 0);
    // Broken down, rounded to the nearest millisecond.
    Parts ToParts() const;

    DateTime DatePart() const;
    DateTime TimePart() const;
    DateTime AddDays(double days) const { return DateTime(days_ + days); }
    DateTime AddSeconds(std::int64_t seconds) const;
    int DayOfMonth() const { return ToParts().day; }

    // Local wall-clock time now. Tests may replace the clock.
    static DateTime Now();
    static void SetClockForTesting(std::function<DateTime()> clock);  // empty restores

    // Conversions to and from POSIX time through the local time zone.
    static DateTime FromUnixLocal(std::int64_t seconds);
    std::int64_t ToUnixLocal() const;

    // Pattern tokens (case-insensitive): yyyy yy mm m dd d hh h nn n ss s zzz;
    // text inside "..." or '...' is copied; any other character is copied.
    // "/" is replaced by the format's date separator and ":" by its time
    // separator when a format is given.
    std::string Format(std::string_view pattern) const;
    std::string Format(std::string_view pattern, const FormatSettings& fs) const;

    // A date in the format's short date pattern ("2024-03-05" in the machine
    // format, "05/03/2024" in the display format).
    static std::optional<DateTime> ParseDate(std::string_view text, const FormatSettings& fs);
    // A date, optionally followed by a blank and "HH:NN" or "HH:NN:SS[.zzz]".
    static std::optional<DateTime> ParseDateTime(std::string_view text, const FormatSettings& fs);

    // The digits yyyymmddhhnnss as one integer (how tables store date-times).
    std::int64_t ToDigits() const;
    static std::optional<DateTime> FromDigits(std::int64_t digits);

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    double days_ = 0.0;
};

}  // namespace pdv
