#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

// printf-style formatting into a std::string ("%d", "%.3d", "%s", "%.2f"...).
// Always uses the "C" locale: decimal point ".". Money has its own formatters.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string Trim(std::string_view s);  // blanks and control characters at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);  // ASCII letters only
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive equality
bool StartsText(std::string_view prefix, std::string_view s);  // case-insensitive
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> Split(std::string_view s, char sep);  // keeps empty fields
// Splits on line breaks (LF, CR LF or CR); a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view s);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// Whole-text integer conversions ("12", "-3", " 7 " after trimming);
// anything else, or out of range, gives the default.
std::int32_t StrToIntDef(std::string_view s, std::int32_t def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);
bool TryStrToInt64(std::string_view s, std::int64_t& out);
// The value of one hexadecimal digit (either case); -1 when c is none.
int HexDigitValue(char c);

// Length of the UTF-8 unit starting at s[i] (i < s.size()): a whole valid
// sequence (1 for ASCII), or else the invalid part that stands for one U+FFFD
// — the longest prefix of a sequence that could still have been valid, at
// least 1 byte — and then *bad is set. Overlong forms, surrogates and values
// above U+10FFFF are invalid.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, bool* bad);

// The code point of the valid sequence of len bytes at i, as measured by
// Utf8SequenceLength.
char32_t Utf8CodePointAt(std::string_view s, std::size_t i, std::size_t len);

// A UTF-8 text reduced to printable ASCII: the Latin-1 letters with accents
// become their base letters ("ç" "c", "Ã" "A", "Æ" "A", "ß" "B", "Ø" "0",
// "×" "x", "÷" "/"), blanks and the printable ASCII characters stay, as do
// backspace, LF and CR; every other character becomes a blank.
std::string TiraAcentos(std::string_view texto);
// The text as a search compares it: the Latin-1 letters without their
// accents, in their case ("É" is "E", "ç" is "c"); every other character is
// kept as it is, an invalid UTF-8 byte as U+FFFD. The comparison itself
// folds case (LIKE and the trigram index do).
std::string DobraTexto(std::string_view texto);

// Appends the UTF-8 form of a code point; a surrogate or a value above
// U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view s);

}  // namespace pdv
