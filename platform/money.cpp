/*
 * Computes with, reads and prints decimal amounts kept as a count of ten-thousandths in 64 bits.
 * Products, quotients and rounding go through 128 bits and DivRoundHalfEven, and Checked brings
 * the result back or throws. Doubles and typed text are both cut into a sign and two runs of
 * digits, which DecimalToRaw turns into a raw value. In the other direction the text methods round
 * first with RoundedRaw and then call Render, which only lays out digits and never rounds.
 */
#include "platform/money.h"

#include "platform/formatsettings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace pdv {

namespace {

using i128 = __int128;

// Indexed by the number of decimals dropped: rounding to 2 places uses kPow10[2], a step of 100
// raw units.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

// num / den rounded to the nearest integer, ties to the even neighbour.
i128 DivRoundHalfEven(i128 num, i128 den) {
    i128 q = num / den;
    i128 r = num % den;
    if (r == 0)
        return q;
    i128 absR = r < 0 ? -r : r;
    i128 absD = den < 0 ? -den : den;
    // The sign comes from the operands because q may already be 0: -7 / 10 gives q = 0 and r = -7,
    // and must step to -1.
    bool negative = (num < 0) != (den < 0);
    i128 twice = absR * 2;
    // Comparing twice the remainder avoids halving an odd divisor. 25 / 10 is a tie with q = 2,
    // even, and stays 2; 35 / 10 is a tie with q = 3 and becomes 4.
    if (twice > absD || (twice == absD && (q & 1) != 0))
        q += negative ? -1 : 1;
    return q;
}

bool FitsInt64(i128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// The way back from 128 bits for the arithmetic: a result outside the 64-bit range throws instead
// of wrapping.
Money Checked(i128 v) {
    if (!FitsInt64(v))
        throw std::overflow_error("money value out of range");
    return Money::FromRaw(static_cast<std::int64_t>(v));
}

// Plain comparisons depend on no locale and accept a negative char, for which std::isdigit is
// undefined.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The raw value of sign, integer digits and fraction digits, rounded
// half-to-even at the fourth decimal. nullopt when out of range.
std::optional<std::int64_t> DecimalToRaw(bool negative, std::string_view intDigits, std::string_view fracDigits) {
    // Leading zeros go first so that they don't count towards the length limit below, which in
    // turn keeps v far inside 128 bits.
    while (!intDigits.empty() && intDigits.front() == '0')
        intDigits.remove_prefix(1);
    if (intDigits.size() > 16)  // far beyond the 64-bit range already
        return std::nullopt;
    i128 v = 0;
    for (char c : intDigits)
        v = v * 10 + (c - '0');
    // Always takes four fraction digits, with zeros for those absent: "12" and "5" give 125000.
    for (std::size_t i = 0; i < 4; ++i)
        v = v * 10 + (i < fracDigits.size() ? fracDigits[i] - '0' : 0);
    if (fracDigits.size() > 4) {
        char next = fracDigits[4];
        bool restNonZero = fracDigits.find_first_not_of('0', 5) != std::string_view::npos;
        // A 5 is a tie only when nothing but zeros follows. 1.00005 stays at 10000 (even), 1.00015
        // goes from 10001 to 10002, and 1.000050001 is past the tie and gives 10001.
        if (next > '5' || (next == '5' && (restNonZero || (v & 1) != 0)))
            ++v;
    }
    // The sign is applied after rounding, so both signs round alike, and before the range check,
    // so the lowest 64-bit value is accepted.
    if (negative)
        v = -v;
    if (!FitsInt64(v))
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// Rounded at the edge of the range, a raw value may leave the 64 bits by a
// step: it stays in 128 bits until it is text.
unsigned __int128 AbsRaw(i128 raw) { return static_cast<unsigned __int128>(raw < 0 ? -raw : raw); }

void AppendGrouped(std::string& out, const std::string& digits, char thousands) {
    if (thousands == '\0') {
        out += digits;
        return;
    }
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A separator goes where a multiple of three digits remains: in "1234567" before the 2
        // (six left) and before the 5 (three left).
        if (i > 0 && (n - i) % 3 == 0)
            out += thousands;
        out += digits[i];
    }
}

// Text of a value already rounded to the decimals shown.
// minIntDigits pads the integer part with zeros (0 allows an empty one).
std::string Render(i128 raw, int decimals, int minDecimals, int minIntDigits, char decimalSep, char thousandSep) {
    const unsigned __int128 a = AbsRaw(raw);
    std::string intDigits = std::to_string(static_cast<std::uint64_t>(a / Money::kScale));
    if (intDigits == "0" && minIntDigits == 0)
        intDigits.clear();
    if (static_cast<int>(intDigits.size()) < minIntDigits)
        intDigits.insert(0, minIntDigits - intDigits.size(), '0');

    std::string frac = std::to_string(static_cast<std::uint64_t>(a % Money::kScale));
    // Restores the zeros lost in the conversion: a remainder of 500 is the fraction "0500", not
    // "500".
    frac.insert(0, 4 - frac.size(), '0');
    // The digits cut here are zeros when the caller has rounded to the same decimals. Places past
    // the fourth are filled with zeros.
    if (decimals <= 4)
        frac.resize(decimals);
    else
        frac.append(decimals - 4, '0');
    while (static_cast<int>(frac.size()) > minDecimals && frac.back() == '0')
        frac.pop_back();

    std::string out;
    // The sign is that of the rounded value, so -0.004 shown with two decimals is "0.00" without a
    // minus.
    if (raw < 0)
        out += '-';
    AppendGrouped(out, intDigits, thousandSep);
    if (!frac.empty()) {
        out += decimalSep;
        out += frac;
    }
    return out;
}

// The raw value rounded half-to-even to the decimals shown, unbounded.
i128 RoundedRaw(std::int64_t raw, int decimals) {
    if (decimals >= 4)
        return raw;
    // Needs decimals of 0 or more, or the index leaves the table. For 1.2350 and two decimals,
    // 12350 / 100 is a tie at 123.5, goes to 124 and comes back as 12400.
    const std::int64_t step = kPow10[4 - decimals];
    return DivRoundHalfEven(raw, step) * step;
}

void CheckDecimals(int decimals) {
    if (decimals < 0)
        throw std::invalid_argument("negative number of decimals");
}

}  // namespace

Money Money::FromDouble(double value) {
    // The negated comparison refuses infinity too. The bound is a coarse one, slightly above the
    // real limit of about 9.22e14; DecimalToRaw refuses what lies between.
    if (std::isnan(value) || !(std::fabs(value) < 1e15))
        throw std::out_of_range("double out of the money range");
    // The shortest text that reads back as the same double is the decimal
    // the value was written as (0.1 -> "0.1"), so rounding that text gives
    // the exact amount rather than the binary approximation.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        throw std::out_of_range("double not convertible to money");
    std::string_view text(buf, res.ptr - buf);
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::string_view intDigits = text, fracDigits;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        intDigits = text.substr(0, dot);
        fracDigits = text.substr(dot + 1);
    }
    auto raw = DecimalToRaw(negative, intDigits, fracDigits);
    if (!raw)
        throw std::out_of_range("double out of the money range");
    return FromRaw(*raw);
}

// Amounts whose raw value exceeds 2^53 may lose their last digits here, as a double can't hold
// every integer beyond that.
double Money::ToDouble() const { return static_cast<double>(raw_) / static_cast<double>(kScale); }

Money Money::operator+(Money o) const {
    std::int64_t r;
    // The builtin reports the overflow without performing a signed one, which would be undefined
    // behaviour.
    if (__builtin_add_overflow(raw_, o.raw_, &r))
        throw std::overflow_error("money addition overflow");
    return FromRaw(r);
}

Money Money::operator-(Money o) const {
    std::int64_t r;
    if (__builtin_sub_overflow(raw_, o.raw_, &r))
        throw std::overflow_error("money subtraction overflow");
    return FromRaw(r);
}

// Negated in 128 bits because the lowest 64-bit value has no positive counterpart there; Checked
// then throws.
Money Money::operator-() const { return Checked(-static_cast<i128>(raw_)); }

Money& Money::operator+=(Money o) {
    *this = *this + o;
    return *this;
}

Money& Money::operator-=(Money o) {
    *this = *this - o;
    return *this;
}

// The raw product carries the scale twice, so one is divided out: 1.5 * 2.5 is 15000 * 25000 =
// 375000000, and over 10000 that is 37500, or 3.75.
Money Money::operator*(Money o) const { return Checked(DivRoundHalfEven(static_cast<i128>(raw_) * o.raw_, kScale)); }

// A plain integer carries no scale, so the product is exact and needs no rounding.
Money Money::operator*(std::int64_t n) const { return Checked(static_cast<i128>(raw_) * n); }

Money Money::operator/(Money o) const {
    if (o.raw_ == 0)
        throw std::domain_error("money division by zero");
    // Scaled up before dividing, since the two scales cancel out: 1 / 3 is 100000000 / 30000,
    // rounded to 3333, or 0.3333.
    return Checked(DivRoundHalfEven(static_cast<i128>(raw_) * kScale, o.raw_));
}

Money Money::operator/(std::int64_t n) const {
    if (n == 0)
        throw std::domain_error("money division by zero");
    return Checked(DivRoundHalfEven(raw_, n));
}

Money Money::RoundTo(int decimals) const {
    CheckDecimals(decimals);
    return Checked(RoundedRaw(raw_, decimals));
}

std::int64_t Money::TruncUnits() const { return raw_ / kScale; }

std::string Money::ToFixed(int decimals, const FormatSettings& fs) const {
    CheckDecimals(decimals);
    // Asking for as many decimals at least as at most keeps the trailing zeros. A value that
    // rounding pushes past 64 bits is still printed, while RoundTo would throw.
    return Render(RoundedRaw(raw_, decimals), decimals, decimals, 1, fs.decimalSeparator, '\0');
}

std::string Money::ToNumber(int decimals, const FormatSettings& fs) const {
    CheckDecimals(decimals);
    return Render(RoundedRaw(raw_, decimals), decimals, decimals, 1, fs.decimalSeparator, fs.thousandSeparator);
}

std::string Money::FormatMask(std::string_view mask, const FormatSettings& fs) const {
    if (mask.empty()) {
        // No mask: the shortest exact text, like the general number format.
        return Render(raw_, 4, 0, 1, fs.decimalSeparator, '\0');
    }

    // Split the mask into placeholders and literal text ("..." and '...'
    // are copied without their quotes). Literal text before the first
    // placeholder is a prefix, after the last one a suffix.
    struct Item {
        char placeholder;  // '0', '#', '.', ',' or '\0' for literal text
        std::string text;
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (c == '0' || c == '#' || c == '.' || c == ',') {
            items.push_back({c, {}});
        } else if (c == '"' || c == '\'') {
            std::size_t end = mask.find(c, i + 1);
            // A quote left open takes the rest of the mask as literal text.
            if (end == std::string_view::npos)
                end = mask.size();
            items.push_back({'\0', std::string(mask.substr(i + 1, end - i - 1))});
            // Stops on the closing quote, which the loop's own increment then skips.
            i = end;
        } else {
            items.push_back({'\0', std::string(1, c)});
        }
    }

    // With no placeholder, first stays past the end and all literal text becomes the prefix; the
    // number follows it, rounded to whole units.
    std::size_t first = items.size(), last = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].placeholder != '\0') {
            first = std::min(first, i);
            last = i;
        }
    }
    std::string prefix, suffix;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].placeholder != '\0')
            continue;
        if (i < first)
            prefix += items[i].text;
        else if (i > last)
            suffix += items[i].text;
    }

    // For "#,##0.00" this gives four integer places with the first zero at index 3, hence one
    // required digit, two decimals, both required, and grouping.
    int intPlaces = 0, firstIntZero = -1, decimals = 0, minDecimals = 0;
    bool grouped = false, afterPoint = false;
    for (const Item& it : items) {
        switch (it.placeholder) {
            case '.':
                afterPoint = true;
                break;
            case ',':
                if (!afterPoint)
                    grouped = true;
                break;
            case '0':
            case '#':
                if (afterPoint) {
                    ++decimals;
                    if (it.placeholder == '0')
                        minDecimals = decimals;
                } else {
                    if (it.placeholder == '0' && firstIntZero < 0)
                        firstIntZero = intPlaces;
                    ++intPlaces;
                }
                break;
            default:
                break;
        }
    }
    // Places to the right of the first "0" are required even when marked "#": "#0#" asks for two
    // digits. With no "0" at all, a zero integer part is left out.
    int minIntDigits = firstIntZero < 0 ? 0 : intPlaces - firstIntZero;

    std::string number = Render(RoundedRaw(raw_, std::min(decimals, 4)), decimals, minDecimals, minIntDigits,
                                fs.decimalSeparator, grouped ? fs.thousandSeparator : '\0');
    std::string out;
    // The minus moves ahead of the prefix: -5 with a quoted "R$ " before 0.00 starts with "-R$ ",
    // not "R$ -".
    if (!number.empty() && number.front() == '-') {
        out += '-';
        number.erase(0, 1);
    }
    out += prefix;
    out += number;
    out += suffix;
    return out;
}

// Takes no format settings, so the point stays a point whatever separators the display uses.
std::string Money::ToJsonNumber() const { return Render(raw_, 4, 1, 1, '.', '\0'); }

std::optional<Money> Money::Parse(std::string_view text, const FormatSettings& fs) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    // Takes one sign only, and digits must follow directly: "- 5" is refused.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    // Integer part: digits, optionally grouped by thousands separators.
    // Groups after a separator must have exactly three digits, so "1.5"
    // in the display format is refused rather than read as 15.
    std::string intDigits;
    std::size_t i = 0;
    // Digits since the last separator, or since the start.
    int groupLen = 0;
    bool sawSeparator = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            intDigits += c;
            ++groupLen;
        } else if (fs.thousandSeparator != '\0' && c == fs.thousandSeparator && c != fs.decimalSeparator) {
            // The first group may have another length than three, but can't be empty.
            if (groupLen == 0 || (sawSeparator && groupLen != 3))
                return std::nullopt;
            sawSeparator = true;
            groupLen = 0;
        } else {
            break;
        }
    }
    // No separator follows the last group, so the loop hasn't checked it: this refuses "1.23" when
    // the point separates thousands.
    if (sawSeparator && groupLen != 3)
        return std::nullopt;

    std::string_view fracDigits;
    if (i < text.size() && text[i] == fs.decimalSeparator) {
        std::size_t start = ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        fracDigits = text.substr(start, i - start);
    }
    // Leftover characters refuse the whole text, and so does a lone separator. One side may be
    // missing: with a decimal comma, ",5" is 0.5 and "5," is 5.
    if (i != text.size() || (intDigits.empty() && fracDigits.empty()))
        return std::nullopt;

    auto raw = DecimalToRaw(negative, intDigits, fracDigits);
    if (!raw)
        return std::nullopt;
    return FromRaw(*raw);
}

Money Money::ParseOr(std::string_view text, const FormatSettings& fs, Money fallback) {
    // The fallback also stands in for empty text, but not for a valid "0".
    return Parse(text, fs).value_or(fallback);
}

}  // namespace pdv
