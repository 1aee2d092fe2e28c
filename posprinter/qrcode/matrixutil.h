#pragma once

// Lays out a complete QR symbol (model 2): function patterns, format and
// version information, and the masked data bits.

#include <cstdint>
#include <array>
#include <utility>
#include <vector>

#include "posprinter/qrcode/bitmatrix.h"
#include "posprinter/qrcode/qrversion.h"

namespace pdv {

class TMaskUtil {
public:
    // True where data mask `mask` (0 to 7) inverts the bit at column x, row
    // y; true for any other mask number.
    static bool MaskCondition(std::int32_t mask, std::int32_t x, std::int32_t y);
};

class TMatrixUtil {
public:
    // Overwrites the whole matrix (Dimension x Dimension of the version).
    static void Build(const TBitArray& dataBits, const TErrorCorrectionLevel& level, std::int32_t version,
                      std::int32_t mask, TByteMatrix& matrix);

    // The remainder of value * x^(bits of generator - 1) divided by generator,
    // over GF(2).
    // 1 for each module (row after row) that carries data bits in a symbol of
    // the version: the cells left by the patterns and the format and version
    // information.
    static std::vector<std::uint8_t> DataCells(std::int32_t version, std::int32_t dimension);
    // The 30 format modules (x, y) of a symbol: the first copy then the
    // second, each for format bits 0 to 14.
    static std::array<std::pair<std::int32_t, std::int32_t>, 30> FormatCells(std::int32_t dimension);
    static std::uint32_t BCHRemainder(std::uint32_t value, std::uint32_t generator);
    // The 15 format bits (level indicator, mask, BCH, XOR 0x5412) in the low
    // bits, the first bit as the most significant.
    static std::uint32_t FormatInformation(const TErrorCorrectionLevel& level, std::int32_t mask);
    // The 18 version information bits (version, BCH), from version 7 on.
    static std::uint32_t VersionInformation(std::int32_t version);
};

}  // namespace pdv
