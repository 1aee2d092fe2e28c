#pragma once
// A value read from a fiscal document: text, integer, number, date-time or
// boolean, with the conversions the readers need.

#include <cstdint>
#include <string>
#include <variant>

#include "platform/datetime.h"

namespace pdv {

class TValorLido {
public:
    TValorLido() = default;
    TValorLido(std::string v) : v_(std::move(v)) {}
    TValorLido(const char* v) : v_(std::string(v)) {}
    TValorLido(std::int32_t v) : v_(static_cast<std::int64_t>(v)) {}
    TValorLido(std::int64_t v) : v_(v) {}
    TValorLido(double v) : v_(v) {}
    TValorLido(DateTime v) : v_(v) {}
    TValorLido(bool v) : v_(v) {}

    bool EhTexto() const { return std::holds_alternative<std::string>(v_); }
    // Numbers become their decimal text, dates their day count's text.
    std::string AsString() const;
    std::int32_t AsInteger() const { return static_cast<std::int32_t>(AsInt64()); }
    std::int64_t AsInt64() const;  // a number is truncated; a text or date is 0
    double AsFloat() const;  // a text is 0
    DateTime AsDateTime() const;  // a number is a day count
    bool AsBoolean() const;

    bool operator==(const TValorLido&) const = default;

private:
    std::variant<std::string, std::int64_t, double, DateTime, bool> v_;
};

}  // namespace pdv
