#pragma once

// The QR-code version table (versions 1 to 40): error-correction blocks per
// level and alignment-pattern centres, and the error-correction level.

#include <array>
#include <cstdint>
#include <vector>

#include "posprinter/qrcode/genericgf.h"

namespace pdv {

// The level's two-bit indicator as written in the format information
// (L 1, M 0, Q 3, H 2); the version table is ordered L, M, Q, H instead.
class TErrorCorrectionLevel {
public:
    static constexpr std::int32_t kL = 1;
    static constexpr std::int32_t kM = 0;
    static constexpr std::int32_t kQ = 3;
    static constexpr std::int32_t kH = 2;

    explicit TErrorCorrectionLevel(std::int32_t bits = kL) : Bits(bits) {}
    void Assign(const TErrorCorrectionLevel& other) { Bits = other.Bits; }
    std::int32_t TableIndex() const;  // L 0, M 1, Q 2, H 3

    std::int32_t Bits;
};

// Count blocks of DataCodewords data codewords each.
struct TECB {
    std::int32_t Count;
    std::int32_t DataCodewords;
};

using TECBArray = std::vector<TECB>;

// The blocks of one level: the short blocks, then (when present) those with
// one data codeword more; all share ECCodewordsPerBlock.
struct TECBlocks {
    std::int32_t ECCodewordsPerBlock = 0;
    TECBArray Blocks;

    std::int32_t NumBlocks() const;
    std::int32_t TotalECCodewords() const { return ECCodewordsPerBlock * NumBlocks(); }
};

class TVersion {
public:
    // n from 1 to 40; null outside. The 40 versions are built once and live
    // for the whole program.
    static const TVersion* VersionForNumber(std::int32_t n);
    // The first version whose data codewords at the level hold bits bits;
    // null when even version 40 is too small.
    static const TVersion* SelectVersion(std::int32_t bits, const TErrorCorrectionLevel& level);

    std::int32_t VersionNumber() const { return versionNumber_; }
    const TIntegerArray& AlignmentCenters() const { return alignmentCenters_; }
    std::int32_t TotalCodewords() const { return totalCodewords_; }
    // The blocks of the four levels in the order L, M, Q, H.
    const std::array<TECBlocks, 4>& LevelBlocks() const { return levelBlocks_; }
    std::int32_t ECCodewordsL() const { return levelBlocks_[0].ECCodewordsPerBlock; }
    std::int32_t Dimension() const { return 17 + 4 * versionNumber_; }
    const TECBlocks& BlocksForLevel(const TErrorCorrectionLevel& level) const {
        return levelBlocks_[level.TableIndex()];
    }
    std::int32_t DataCodewords(const TErrorCorrectionLevel& level) const {
        return totalCodewords_ - BlocksForLevel(level).TotalECCodewords();
    }

private:
    TVersion() = default;
    static TVersion FromRow(std::int32_t n);

    std::int32_t versionNumber_ = 0;
    TIntegerArray alignmentCenters_;
    std::array<TECBlocks, 4> levelBlocks_;
    std::int32_t totalCodewords_ = 0;
};

}  // namespace pdv
