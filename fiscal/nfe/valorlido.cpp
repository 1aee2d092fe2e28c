/*
 * Converts the one value held in the variant to whichever type a reader asks for. No conversion
 * throws for a kind it cannot convert: it falls through to zero, and AsDateTime and AsBoolean
 * build on the numeric ones.
 */
#include "fiscal/nfe/valorlido.h"

#include <cstdio>

namespace pdv {

std::string TValorLido::AsString() const {
    struct V {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            // Fifteen significant digits hide binary noise: 0.1 gives "0.1". From 1e15 up the text
            // turns exponential, "1e+15".
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        std::string operator()(DateTime d) const { return (*this)(d.ToDays()); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
    };
    return std::visit(V{}, v_);
}

std::int64_t TValorLido::AsInt64() const {
    if (auto* i = std::get_if<std::int64_t>(&v_))
        return *i;
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto* d = std::get_if<double>(&v_))
        return static_cast<std::int64_t>(*d);
    if (auto* b = std::get_if<bool>(&v_))
        return *b ? 1 : 0;
    return 0;
}

double TValorLido::AsFloat() const {
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    if (auto* i = std::get_if<std::int64_t>(&v_))
        return static_cast<double>(*i);
    if (auto* t = std::get_if<DateTime>(&v_))
        return t->ToDays();
    return 0.0;
}

DateTime TValorLido::AsDateTime() const {
    if (auto* t = std::get_if<DateTime>(&v_))
        return *t;
    return DateTime(AsFloat());
}

bool TValorLido::AsBoolean() const {
    if (auto* b = std::get_if<bool>(&v_))
        return *b;
    // Truncation comes first, so 0.5 reads as false.
    return AsInt64() != 0;
}

}  // namespace pdv
