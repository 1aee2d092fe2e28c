/*
 * Does finite-field arithmetic through power and logarithm tables, builds polynomials on top of
 * it, and uses both to compute Reed-Solomon error-correction values. Polynomials hold their
 * coefficients highest degree first and point at the field that made them, so the field must
 * outlive them and two operands must share the same field object. TReedSolomonEncoder::Encode
 * divides the shifted data by a cached generator polynomial and writes the remainder behind the
 * data.
 */
#include "posprinter/qrcode/genericgf.h"

#include <algorithm>

namespace pdv {

TGenericGF::TGenericGF(std::int32_t primitive, std::int32_t size, std::int32_t generatorBase)
    : size_(size), primitive_(primitive), generatorBase_(generatorBase) {}

TGenericGF TGenericGF::QRField() { return TGenericGF(0x11D, 256, 0); }

// Each power is twice the one before, and a value that reaches size_ is reduced by the primitive.
// In the QR field 128 doubles to 256, which becomes 29.
void TGenericGF::BuildTables() {
    expTable_.assign(size_, 0);
    logTable_.assign(size_, 0);
    std::int32_t x = 1;
    for (std::int32_t i = 0; i < size_; ++i) {
        expTable_[i] = x;
        x <<= 1;
        if (x >= size_)
            x = (x ^ primitive_) & (size_ - 1);
    }
    // Stops one entry short: expTable_[size_ - 1] is 1 again and would replace the logarithm 0 of
    // 1. The logarithm entry of 0 has no meaning, which is why Multiply and Inverse test for zero
    // first.
    for (std::int32_t i = 0; i < size_ - 1; ++i)
        logTable_[expTable_[i]] = i;
    initialized_ = true;
}

const TIntegerArray& TGenericGF::ExpTable() {
    EnsureTables();
    return expTable_;
}

const TIntegerArray& TGenericGF::LogTable() {
    EnsureTables();
    return logTable_;
}

std::int32_t TGenericGF::Exp(std::int32_t a) {
    EnsureTables();
    return expTable_[a];
}

std::int32_t TGenericGF::Log(std::int32_t a) {
    EnsureTables();
    return logTable_[a];
}

std::int32_t TGenericGF::Multiply(std::int32_t a, std::int32_t b) {
    if (a == 0 || b == 0)
        return 0;
    EnsureTables();
    // Adding logarithms multiplies the values, and powers repeat after size_ - 1 steps. In the QR
    // field 2 * 128 adds 1 + 7 = 8, and power 8 is 29.
    return expTable_[(logTable_[a] + logTable_[b]) % (size_ - 1)];
}

std::int32_t TGenericGF::Inverse(std::int32_t a) {
    if (a == 0)
        return 0;
    EnsureTables();
    return expTable_[size_ - 1 - logTable_[a]];
}

TGenericGFPoly TGenericGF::Zero() { return TGenericGFPoly(*this, {0}); }

TGenericGFPoly TGenericGF::One() { return TGenericGFPoly(*this, {1}); }

std::optional<TGenericGFPoly> TGenericGF::Monomial(std::int32_t degree, std::int32_t coefficient) {
    if (degree < 0)
        return std::nullopt;
    if (coefficient == 0)
        return Zero();
    TIntegerArray c(degree + 1, 0);
    c[0] = coefficient;
    return TGenericGFPoly(*this, std::move(c));
}

// Strips leading zeros, so the first coefficient is nonzero except in the zero polynomial, kept as
// {0}; an empty list becomes {0} too. {0, 0, 3, 1} is stored as {3, 1}.
TGenericGFPoly::TGenericGFPoly(TGenericGF& field, TIntegerArray coefficients)
    : field_(&field), coefficients_(std::move(coefficients)) {
    const auto first = std::find_if(coefficients_.begin(), coefficients_.end(), [](std::int32_t c) { return c != 0; });
    if (first == coefficients_.end())
        coefficients_.assign(1, 0);
    else
        coefficients_.erase(coefficients_.begin(), first);
}

std::int32_t TGenericGFPoly::Coefficient(std::int32_t degree) const {
    return coefficients_[coefficients_.size() - 1 - degree];
}

std::optional<TGenericGFPoly> TGenericGFPoly::Add(const TGenericGFPoly& other) const {
    if (field_ != other.field_)
        return std::nullopt;
    if (IsZero())
        return other;
    if (other.IsZero())
        return *this;
    const TIntegerArray* smaller = &coefficients_;
    const TIntegerArray* larger = &other.coefficients_;
    if (smaller->size() > larger->size())
        std::swap(smaller, larger);
    TIntegerArray sum(*larger);
    // Lines the two up at their constant terms; addition is XOR, so it also serves as subtraction.
    // {1, 2, 3} plus {1, 2} gives {1, 3, 1}.
    const std::size_t lengthDiff = larger->size() - smaller->size();
    for (std::size_t i = lengthDiff; i < larger->size(); ++i)
        sum[i] = (*smaller)[i - lengthDiff] ^ (*larger)[i];
    return TGenericGFPoly(*field_, std::move(sum));
}

std::optional<TGenericGFPoly> TGenericGFPoly::Multiply(const TGenericGFPoly& other) const {
    if (field_ != other.field_)
        return std::nullopt;
    if (IsZero() || other.IsZero())
        return field_->Zero();
    const TIntegerArray& a = coefficients_;
    const TIntegerArray& b = other.coefficients_;
    TIntegerArray product(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            product[i + j] ^= field_->Multiply(a[i], b[j]);
    return TGenericGFPoly(*field_, std::move(product));
}

std::optional<TGenericGFPoly> TGenericGFPoly::MultiplyMonomial(std::int32_t degree, std::int32_t coefficient) const {
    if (degree < 0)
        return std::nullopt;
    if (coefficient == 0)
        return field_->Zero();
    TIntegerArray product(coefficients_.size() + degree, 0);
    for (std::size_t i = 0; i < coefficients_.size(); ++i)
        product[i] = field_->Multiply(coefficients_[i], coefficient);
    return TGenericGFPoly(*field_, std::move(product));
}

TGenericGFPolyArray TGenericGFPoly::Divide(const TGenericGFPoly& other) const {
    if (field_ != other.field_ || other.IsZero())
        return {};
    TGenericGFPoly quotient = field_->Zero();
    TGenericGFPoly remainder = *this;
    const std::int32_t inverse = field_->Inverse(other.Coefficient(other.Degree()));
    // The scaled divisor has the same leading term as the remainder, so adding it cancels that
    // term and the degree falls each time. The zero test ends the loop for a constant divisor,
    // whose degree a zero remainder still matches.
    while (remainder.Degree() >= other.Degree() && !remainder.IsZero()) {
        const std::int32_t degreeDiff = remainder.Degree() - other.Degree();
        const std::int32_t scale = field_->Multiply(remainder.Coefficient(remainder.Degree()), inverse);
        quotient = *quotient.Add(*field_->Monomial(degreeDiff, scale));
        remainder = *remainder.Add(*other.MultiplyMonomial(degreeDiff, scale));
    }
    return {quotient, remainder};
}

TReedSolomonEncoder::TReedSolomonEncoder(TGenericGF& field) : field_(&field) {
    cachedGenerators_.push_back(field.One());
}

// Extends the cache one degree at a time, multiplying the last generator by (x + a^(d - 1 +
// base)), where a is the element 2. In the QR field degree 1 is {1, 1} and degree 2 is {1, 3, 2}.
const TGenericGFPoly& TReedSolomonEncoder::Generator(std::int32_t degree) {
    while (static_cast<std::int32_t>(cachedGenerators_.size()) < degree + 1) {
        const std::int32_t d = static_cast<std::int32_t>(cachedGenerators_.size());
        const TGenericGFPoly factor(*field_, {1, field_->Exp(d - 1 + field_->GeneratorBase())});
        cachedGenerators_.push_back(*cachedGenerators_.back().Multiply(factor));
    }
    return cachedGenerators_[degree];
}

// The last ecCount entries of values are room for the result and are overwritten; without data or
// without such room nothing changes. In the QR field {1, 0, 0} with ecCount 2 becomes {1, 3, 2}.
void TReedSolomonEncoder::Encode(TIntegerArray& values, std::int32_t ecCount) {
    const std::int32_t dataCount = static_cast<std::int32_t>(values.size()) - ecCount;
    if (ecCount <= 0 || dataCount <= 0)
        return;
    const TGenericGFPoly& generator = Generator(ecCount);
    const TGenericGFPoly info(*field_, TIntegerArray(values.begin(), values.begin() + dataCount));
    const TGenericGFPoly shifted = *info.MultiplyMonomial(ecCount, 1);
    const TGenericGFPolyArray division = shifted.Divide(generator);
    const TIntegerArray& remainder = division[1].Coefficients();
    // The remainder has lost its leading zeros, so they are put back to keep each value in its
    // place: 8 coefficients for an ecCount of 10 need 2 zeros.
    const std::int32_t zeros = ecCount - static_cast<std::int32_t>(remainder.size());
    for (std::int32_t i = 0; i < zeros; ++i)
        values[dataCount + i] = 0;
    std::copy(remainder.begin(), remainder.end(), values.begin() + dataCount + zeros);
}

}  // namespace pdv
