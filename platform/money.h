#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdv {

struct FormatSettings;

// Fixed-point value with four decimal places held in a 64-bit integer
// (one unit is 10000). Used for every amount, price, rate and quantity.
// No operation goes through floating point except the explicit
// FromDouble/ToDouble conversions. Rounding is half-to-even throughout.
class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money FromRaw(std::int64_t raw) {
        Money m;
        m.raw_ = raw;
        return m;
    }
    static constexpr Money FromInt(std::int64_t units) { return FromRaw(units * kScale); }
    // Nearest value with four decimals, ties to even, read from the shortest
    // decimal text that round-trips the double (so 0.1 gives exactly 0.1000).
    // NaN and values outside the range throw std::out_of_range.
    static Money FromDouble(double value);

    constexpr std::int64_t raw() const { return raw_; }
    double ToDouble() const;
    constexpr bool IsZero() const { return raw_ == 0; }

    // Arithmetic. Overflow of the 64-bit range throws std::overflow_error.
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money operator-() const;
    Money& operator+=(Money o);
    Money& operator-=(Money o);
    // Product of two fixed-point values, rounded half-to-even to four places.
    Money operator*(Money o) const;
    Money operator*(std::int64_t n) const;
    // Quotient rounded half-to-even to four places; division by zero throws
    // std::domain_error.
    Money operator/(Money o) const;
    Money operator/(std::int64_t n) const;

    constexpr auto operator<=>(const Money&) const = default;

    // Rounded half-to-even to the given number of decimals (0 to 4).
    Money RoundTo(int decimals) const;
    // Whole units, truncated toward zero.
    std::int64_t TruncUnits() const;

    // Text, with the separators of the given format:
    // ToFixed(2) is "%.2f" (no thousands separator): 1234.5 -> "1234.50";
    // ToNumber(2) is "%.2n" (with thousands separator): "1.234,50" in the
    // display format. Values with more decimals than asked are rounded
    // half-to-even.
    std::string ToFixed(int decimals, const FormatSettings& fs) const;
    std::string ToNumber(int decimals, const FormatSettings& fs) const;
    // Masks of the "#,##0.00" family: "0" a required digit, "#" an optional
    // one, a "," in the integer part asks for thousands separators, "." marks
    // where the decimals begin. "######0.00" gives "0,05" / "1234,50" in the
    // display format.
    std::string FormatMask(std::string_view mask, const FormatSettings& fs) const;
    // Shortest exact decimal with a point: 12.5 -> "12.5", 10 -> "10.0",
    // 0.0001 -> "0.0001"; the JSON number form.
    std::string ToJsonNumber() const;

    // Reads an optional sign, digits with optional thousands separators and
    // an optional decimal part, using the separators of the format.
    // Surrounding blanks are ignored; more than four decimals are rounded
    // half-to-even. Anything else, or an out-of-range value, gives nullopt.
    static std::optional<Money> Parse(std::string_view text, const FormatSettings& fs);
    static Money ParseOr(std::string_view text, const FormatSettings& fs, Money fallback);

private:
    std::int64_t raw_ = 0;
};

}  // namespace pdv
