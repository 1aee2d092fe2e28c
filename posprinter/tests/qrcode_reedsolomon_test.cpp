/*
 * Checks the byte-sized Galois field arithmetic, the polynomials over it and the Reed-Solomon
 * encoder, working from the bottom up. The field tests establish the tables and inverses that
 * polynomial division relies on. The encoder tests then compare generators and one block with
 * fixed values, and evaluate random codewords using the field alone. Coefficients and codewords
 * are both ordered from the highest power down.
 */
#include "posprinter/qrcode/genericgf.h"

#include <gtest/gtest.h>

#include <random>

namespace pdv {
namespace {

TEST(QRField, TablesFollowThePrimitivePolynomial) {
    TGenericGF f = TGenericGF::QRField();
    // Must precede any lookup: the field starts without tables and reports itself initialized once
    // Exp or Log has been used.
    EXPECT_FALSE(f.Initialized());
    EXPECT_EQ(f.Exp(0), 1);
    EXPECT_EQ(f.Exp(1), 2);
    // Doubling 0x80 gives 0x100, which no longer fits in eight bits and reduces to 0x1D.
    EXPECT_EQ(f.Exp(8), 0x1D);
    EXPECT_EQ(f.Exp(255), 1);
    EXPECT_EQ(f.Log(2), 1);
    EXPECT_TRUE(f.Initialized());
    EXPECT_EQ(f.Multiply(0, 7), 0);
    EXPECT_EQ(f.Multiply(7, 0), 0);
    // Zero has no inverse; the field returns 0 for it, so the loop below starts at 1.
    EXPECT_EQ(f.Inverse(0), 0);
    EXPECT_EQ(f.Inverse(1), 1);
    for (int a = 1; a < 256; ++a)
        ASSERT_EQ(f.Multiply(a, f.Inverse(a)), 1) << a;
    // Every non-zero element is a power of the generator exactly once.
    std::vector<int> seen(256, 0);
    // Stops at 254 because Exp(255) is 1 again and would count that element twice.
    for (int i = 0; i < 255; ++i)
        ++seen[f.Exp(i)];
    for (int v = 1; v < 256; ++v)
        EXPECT_EQ(seen[v], 1) << v;
}

TEST(QRField, PolynomialsDropLeadingZeros) {
    TGenericGF f = TGenericGF::QRField();
    const TGenericGFPoly p(f, {0, 0, 5});
    EXPECT_EQ(p.Degree(), 0);
    EXPECT_EQ(p.Coefficients(), TIntegerArray{5});
    const TGenericGFPoly z(f, {0, 0, 0});
    EXPECT_TRUE(z.IsZero());
    EXPECT_EQ(z.Coefficients(), TIntegerArray{0});
    // A negative degree gives no polynomial, while a zero coefficient collapses to the zero
    // polynomial whatever the degree.
    EXPECT_FALSE(f.Monomial(-1, 3).has_value());
    EXPECT_TRUE(f.Monomial(4, 0)->IsZero());
    EXPECT_EQ(f.Monomial(2, 3)->Coefficients(), (TIntegerArray{3, 0, 0}));
    EXPECT_TRUE(p.Divide(z).empty());

    // Operands must share one field object; a second field with equal tables is still refused, by
    // an empty result.
    TGenericGF other = TGenericGF::QRField();
    const TGenericGFPoly q(other, {1, 2});
    EXPECT_FALSE(p.Add(q).has_value());
    EXPECT_FALSE(p.Multiply(q).has_value());
    EXPECT_TRUE(p.Divide(q).empty());
}

TEST(QRField, DivisionGivesQuotientAndRemainder) {
    TGenericGF f = TGenericGF::QRField();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 50; ++round) {
        TIntegerArray a(12), b(5);
        for (auto& c : a)
            c = byte(rng);
        for (auto& c : b)
            c = byte(rng);
        // Maps to 1..255, so the divisor keeps degree 4 instead of losing a leading zero.
        b[0] = 1 + byte(rng) % 255;
        const TGenericGFPoly pa(f, a), pb(f, b);
        const auto qr = pa.Divide(pb);
        ASSERT_EQ(qr.size(), 2u);
        EXPECT_LT(qr[1].Degree(), pb.Degree());
        // Compared with pa's coefficients, not a, since a may start with zeros that the polynomial
        // dropped.
        const TGenericGFPoly back = *qr[0].Multiply(pb)->Add(qr[1]);
        EXPECT_EQ(back.Coefficients(), pa.Coefficients());
    }
}

TEST(ReedSolomon, GeneratorOfDegreeSeven) {
    TGenericGF f = TGenericGF::QRField();
    TReedSolomonEncoder rs(f);
    // Exponents of the generator element, from x^7 down. The last is 21 because the constant term
    // multiplies the roots a^0 to a^6, and 0+1+...+6 = 21.
    const int logs[] = {0, 87, 229, 146, 149, 238, 102, 21};
    TIntegerArray expected;
    for (int l : logs)
        expected.push_back(f.Exp(l));
    ASSERT_EQ(rs.CachedGenerators().size(), 1u);
    EXPECT_EQ(rs.CachedGenerators()[0].Coefficients(), TIntegerArray{1});
    EXPECT_EQ(rs.Generator(7).Coefficients(), expected);
    EXPECT_EQ(rs.Generator(0).Coefficients(), TIntegerArray{1});
    // Entry d is the generator of degree d; asking for a lower degree adds
    // nothing.
    ASSERT_EQ(rs.CachedGenerators().size(), 8u);
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(rs.CachedGenerators()[d].Degree(), d);
    EXPECT_EQ(rs.CachedGenerators()[7].Coefficients(), expected);
}

TEST(ReedSolomon, EncodesTheNumericExampleBlock) {
    TGenericGF f = TGenericGF::QRField();
    TReedSolomonEncoder rs(f);
    TIntegerArray values = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                            0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    // Encode writes into the tail, so room for the 10 error-correction codewords must exist
    // beforehand: 16 + 10 = 26.
    values.resize(26, 0);
    rs.Encode(values, 10);
    const TIntegerArray ec(values.begin() + 16, values.end());
    EXPECT_EQ(ec, (TIntegerArray{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
}

TEST(ReedSolomon, NothingToEncodeLeavesValues) {
    TGenericGF f = TGenericGF::QRField();
    TReedSolomonEncoder rs(f);
    TIntegerArray values = {9, 9, 9};
    rs.Encode(values, 0);
    // Three error-correction codewords out of three values leave no data to encode.
    rs.Encode(values, 3);
    EXPECT_EQ(values, (TIntegerArray{9, 9, 9}));
}

// A codeword is a multiple of the generator: it vanishes at a^0..a^(n-1).
// Searching for blocks whose first error-correction byte is 0 checks that a
// remainder with leading zeros is placed right-aligned.
TEST(ReedSolomon, CodewordsVanishAtTheGeneratorRootsIncludingLeadingZeroRemainders) {
    TGenericGF f = TGenericGF::QRField();
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    const int ecCount = 10;
    int leadingZero = 0;
    for (int round = 0; round < 20000 && leadingZero < 3; ++round) {
        TIntegerArray values(20 + ecCount, 0);
        for (int i = 0; i < 20; ++i)
            values[i] = byte(rng);
        TReedSolomonEncoder rs(f);
        rs.Encode(values, ecCount);
        // Rounds 0 to 10 are checked whatever their first byte; later ones only when it is 0.
        if (values[20] != 0 && round > 10)
            continue;
        leadingZero += values[20] == 0;
        for (int root = 0; root < ecCount; ++root) {
            int acc = 0;
            // Horner's rule, with XOR as the field's addition.
            for (int v : values)
                acc = f.Multiply(acc, f.Exp(root)) ^ v;
            ASSERT_EQ(acc, 0) << "round " << round << " root " << root;
        }
    }
    // Fails if the round limit ran out before three such blocks were found.
    EXPECT_EQ(leadingZero, 3);
}

}  // namespace
}  // namespace pdv
