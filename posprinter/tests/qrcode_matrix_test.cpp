/*
 * Checks the parts a QR symbol is made of: the bit string, the cell matrix, the version tables,
 * the format and version words, the mask conditions and the placement done by TMatrixUtil::Build.
 * Tables and words are compared with listed constants, and the block structure is also checked
 * against itself by adding up its codewords. The layout tests build symbols through Built and read
 * single cells, where 1 is dark, 0 is light and -1 is a cell nobody has set. Cells are addressed
 * as column, then row.
 */
#include "posprinter/qrcode/bitmatrix.h"
#include "posprinter/qrcode/matrixutil.h"
#include "posprinter/qrcode/qrversion.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

// The order L, M, Q, H matters: tests use the position as the row of the format table and take
// entry 0 as level L.
const TErrorCorrectionLevel kLevels[] = {
    TErrorCorrectionLevel(TErrorCorrectionLevel::kL), TErrorCorrectionLevel(TErrorCorrectionLevel::kM),
    TErrorCorrectionLevel(TErrorCorrectionLevel::kQ), TErrorCorrectionLevel(TErrorCorrectionLevel::kH)};

TEST(QRBitArray, AppendsMostSignificantBitFirstAndGrows) {
    TBitArray a;
    a.AppendBits(0xEC, 8);
    const bool expected[] = {1, 1, 1, 0, 1, 1, 0, 0};
    ASSERT_EQ(a.Size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.GetBit(i), expected[i]) << i;
    TByteArray bytes(1);
    a.CopyToBytes(0, bytes, 0, 1);
    EXPECT_EQ(bytes[0], 0xEC);

    // Across word boundaries, at an odd bit offset.
    TBitArray b;
    // The single leading bit shifts all the 16-bit values off the byte boundaries, so some of them
    // straddle two words. 1 + 20 * 16 = 321 bits need 41 bytes, the last holding one bit.
    b.AppendBit(true);
    for (int i = 0; i < 20; ++i)
        b.AppendBits(0xA5C3u + i, 16);
    EXPECT_EQ(b.Size(), 321);
    EXPECT_EQ(b.SizeInBytes(), 41);
    TByteArray out(40);
    // Starting at bit 1 skips the odd bit again, so every value comes back as two whole bytes,
    // high byte first.
    b.CopyToBytes(1, out, 0, 40);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(out[2 * i], (0xA5C3 + i) >> 8);
        EXPECT_EQ(out[2 * i + 1], (0xA5C3 + i) & 0xFF);
    }
    TBitArray c;
    c.AppendBitArray(b);
    EXPECT_EQ(c.Size(), b.Size());
    EXPECT_EQ(c.Bits()[0] & 0xFFFFFFFFu, b.Bits()[0]);
}

TEST(QRBitArray, XorOnlyWithTheSameNumberOfWords) {
    TBitArray a, b, c;
    a.AppendBits(0b1100, 4);
    b.AppendBits(0b1010, 4);
    // 1100 XOR 1010 is 0110, read from the first appended bit onwards.
    a.XorWith(b);
    EXPECT_EQ(a.GetBit(0), false);
    EXPECT_EQ(a.GetBit(1), true);
    EXPECT_EQ(a.GetBit(2), true);
    EXPECT_EQ(a.GetBit(3), false);
    // All bits of c are set, so even a XOR limited to the shared first word would turn bit 0 of a
    // to true and be noticed.
    for (int i = 0; i < 40; ++i)
        c.AppendBit(true);
    a.XorWith(c);  // two words against one: unchanged
    EXPECT_EQ(a.GetBit(0), false);
}

TEST(QRByteMatrix, CellsHashAndCopies) {
    TByteMatrix m(3, 2);
    EXPECT_EQ(m.Get(2, 1), 0);
    // Cells are signed 8-bit values: 255 reads back as -1, the mark of an unset cell, and 256
    // wraps to 0. Hash nevertheless counts the -1 as 255.
    m.SetCell(0, 0, 255);
    EXPECT_EQ(m.Get(0, 0), -1);
    m.SetCell(1, 0, 256);
    EXPECT_EQ(m.Get(1, 0), 0);
    m.SetCell(2, 0, true);
    // Row 0: 255 + 0 + 1 = 256 -> 256 mod 26 = 22 (W); row 1: 0 (A).
    EXPECT_EQ(m.Hash(), "WA");
    // The target starts at another size on purpose, because CopyFrom has to take over the
    // dimensions too.
    TByteMatrix copy(1, 1);
    copy.CopyFrom(m);
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.Height(), 2);
    EXPECT_EQ(copy.CellArray(), m.CellArray());
    // Every row now sums to 3, the letter D. The copy keeps its old hash, which shows that it owns
    // its cells.
    m.Fill(1);
    EXPECT_EQ(m.Hash(), "DD");
    EXPECT_EQ(copy.Hash(), "WA");
}

// Total codewords per version and the data codewords at level L, from the
// standard's capacity table.
TEST(QRVersion, TableTotalsAndCapacities) {
    const int total[40] = {26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,  581,
                           655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921,
                           2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};
    const int dataL[40] = {19,   34,   55,   80,   108,  136,  156,  194,  232,  274,  324,  370,  428,  461,
                           523,  589,  647,  721,  795,  861,  932,  1006, 1094, 1174, 1276, 1370, 1468, 1531,
                           1631, 1735, 1843, 1955, 2071, 2191, 2306, 2434, 2566, 2702, 2812, 2956};
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        const auto v = TVersion::VersionForNumber(n);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->VersionNumber(), n);
        EXPECT_EQ(v->Dimension(), 17 + 4 * n);
        EXPECT_EQ(v->TotalCodewords(), total[n - 1]);
        EXPECT_EQ(v->DataCodewords(kLevels[0]), dataL[n - 1]);
        EXPECT_EQ(v->ECCodewordsL(), v->BlocksForLevel(kLevels[0]).ECCodewordsPerBlock);
        for (const auto& level : kLevels) {
            // Every level's blocks add up to the same total, the long blocks
            // having exactly one data codeword more.
            const TECBlocks& b = v->BlocksForLevel(level);
            // For version 5 at level Q this is 2 * (15 + 18) + 2 * (16 + 18) = 134, the listed
            // total. A wrong count, data size or error-correction size in one table row would
            // break the sum.
            int sum = 0;
            for (const TECB& e : b.Blocks)
                sum += e.Count * (e.DataCodewords + b.ECCodewordsPerBlock);
            EXPECT_EQ(sum, total[n - 1]) << "level " << level.Bits;
            ASSERT_GE(b.Blocks.size(), 1u);
            // A second group exists only where the data does not divide evenly among the blocks.
            if (b.Blocks.size() == 2) {
                EXPECT_EQ(b.Blocks[1].DataCodewords, b.Blocks[0].DataCodewords + 1);
            }
        }
        // Version 1 has no alignment patterns. From version 2 on there are two centres, and one
        // more with every seventh version: 3 for version 7 and 7 for version 40.
        EXPECT_EQ(v->AlignmentCenters().size(), n == 1 ? 0u : n / 7 + 2u);
    }
    // Numbers outside 1 to 40 give a null result instead of an exception.
    EXPECT_FALSE(TVersion::VersionForNumber(0));
    EXPECT_FALSE(TVersion::VersionForNumber(41));

    struct Case {
        int version;
        int levelBits;
        int ec;
        int blocks;
        int data;
    };
    // The columns depend on each other: data is the total less ec * blocks. Version 40 at level M
    // has 3706 - 28 * 49 = 2334.
    const Case cases[] = {
        {1, TErrorCorrectionLevel::kL, 7, 1, 19},      {1, TErrorCorrectionLevel::kM, 10, 1, 16},
        {1, TErrorCorrectionLevel::kQ, 13, 1, 13},     {1, TErrorCorrectionLevel::kH, 17, 1, 9},
        {5, TErrorCorrectionLevel::kQ, 18, 4, 62},     {40, TErrorCorrectionLevel::kM, 28, 49, 2334},
        {40, TErrorCorrectionLevel::kQ, 30, 68, 1666}, {40, TErrorCorrectionLevel::kH, 30, 81, 1276},
    };
    for (const Case& c : cases) {
        const auto v = TVersion::VersionForNumber(c.version);
        const TErrorCorrectionLevel level(c.levelBits);
        EXPECT_EQ(v->BlocksForLevel(level).ECCodewordsPerBlock, c.ec) << c.version;
        EXPECT_EQ(v->BlocksForLevel(level).NumBlocks(), c.blocks) << c.version;
        EXPECT_EQ(v->DataCodewords(level), c.data) << c.version;
    }
    // The blocks of the four levels are kept in the order L, M, Q, H.
    const int ecInOrder[] = {7, 10, 13, 17};
    const auto v1 = TVersion::VersionForNumber(1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v1->LevelBlocks()[i].ECCodewordsPerBlock, ecInOrder[i]) << i;
    // Centres run from 6 to the dimension less 7, which is 45 - 7 = 38 here and 177 - 7 = 170 for
    // version 40.
    EXPECT_EQ(TVersion::VersionForNumber(7)->AlignmentCenters(), (TIntegerArray{6, 22, 38}));
    EXPECT_EQ(TVersion::VersionForNumber(40)->AlignmentCenters(), (TIntegerArray{6, 30, 58, 86, 114, 142, 170}));
}

TEST(QRVersion, SelectVersionTakesTheFirstThatHolds) {
    const TErrorCorrectionLevel l(TErrorCorrectionLevel::kL);
    // The argument is in bits. 152 bits just fill the 19 codewords of version 1, and one more bit
    // already needs version 2. Beyond version 40 the result is null, which callers have to check.
    EXPECT_EQ(TVersion::SelectVersion(19 * 8, l)->VersionNumber(), 1);
    EXPECT_EQ(TVersion::SelectVersion(19 * 8 + 1, l)->VersionNumber(), 2);
    EXPECT_EQ(TVersion::SelectVersion(2956 * 8, l)->VersionNumber(), 40);
    EXPECT_FALSE(TVersion::SelectVersion(2956 * 8 + 1, l));
    EXPECT_EQ(TErrorCorrectionLevel(TErrorCorrectionLevel::kH).TableIndex(), 3);
    EXPECT_EQ(TErrorCorrectionLevel(TErrorCorrectionLevel::kM).TableIndex(), 1);
}

TEST(QRMatrixUtil, FormatAndVersionInformationWords) {
    // Rows L, M, Q, H; columns masks 0 to 7.
    const std::uint32_t format[4][8] = {
        {0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976},
        {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0},
        {0x355F, 0x3068, 0x3F31, 0x3A06, 0x24B4, 0x2183, 0x2EDA, 0x2BED},
        {0x1689, 0x13BE, 0x1CE7, 0x19D0, 0x0762, 0x0255, 0x0D0C, 0x083B},
    };
    for (int l = 0; l < 4; ++l)
        for (int mask = 0; mask < 8; ++mask)
            EXPECT_EQ(TMatrixUtil::FormatInformation(kLevels[l], mask), format[l][mask])
                << "level " << l << " mask " << mask;

    // The version number stands above the 12 check bits, so it can be read off the word: 0x07C94
    // >> 12 is 7 and 0x28C69 >> 12 is 40.
    const std::pair<int, std::uint32_t> version[] = {{7, 0x07C94},  {8, 0x085BC},  {9, 0x09A99},
                                                     {10, 0x0A4D3}, {14, 0x0E60D}, {20, 0x149A6},
                                                     {27, 0x1B08E}, {33, 0x216F0}, {40, 0x28C69}};
    for (const auto& [v, word] : version)
        EXPECT_EQ(TMatrixUtil::VersionInformation(v), word) << v;
    EXPECT_EQ(TMatrixUtil::BCHRemainder(0, 0x537), 0u);
}

TEST(QRMatrixUtil, MaskConditions) {
    // Mask 4 at (column 3, row 2): (2/2 + 3/3) % 2 == 0.
    EXPECT_TRUE(TMaskUtil::MaskCondition(4, 3, 2));
    // 2 / 2 + 0 / 3 = 1 is odd, so this cell is not flipped. Both divisions are integer divisions.
    EXPECT_FALSE(TMaskUtil::MaskCondition(4, 0, 2));
    // The arguments are mask, column, row. The values are chosen so that swapping column and row
    // would reverse the result.
    EXPECT_TRUE(TMaskUtil::MaskCondition(1, 5, 0));  // rows, not columns
    EXPECT_FALSE(TMaskUtil::MaskCondition(1, 0, 1));
    EXPECT_TRUE(TMaskUtil::MaskCondition(2, 3, 1));  // columns
    EXPECT_FALSE(TMaskUtil::MaskCondition(2, 1, 3));
    // Numbers outside 0 to 7 are accepted and do not throw; at this cell they give true.
    EXPECT_TRUE(TMaskUtil::MaskCondition(8, 1, 1));
    EXPECT_TRUE(TMaskUtil::MaskCondition(-1, 1, 1));
}

// Build expects a matrix of the version's own size, 17 + 4 * version cells each way. An empty bit
// array is allowed and stands for data that is all zero, which the layout tests use.
TByteMatrix Built(int version, const TBitArray& bits, int mask, int levelBits = TErrorCorrectionLevel::kL) {
    const int n = 17 + 4 * version;
    TByteMatrix m(n, n);
    TMatrixUtil::Build(bits, TErrorCorrectionLevel(levelBits), version, mask, m);
    return m;
}

// The finder's 7 x 7 square: dark except the ring at distance 2.
void ExpectFinderAt(const TByteMatrix& m, int left, int top) {
    for (int dy = 0; dy < 7; ++dy)
        for (int dx = 0; dx < 7; ++dx) {
            // The distance is the larger of the two offsets from the centre, so equal distances
            // form square rings: 3 is the dark border, 2 the light ring, and 0 and 1 the dark 3 x
            // 3 core.
            const int d = std::max(std::abs(dx - 3), std::abs(dy - 3));
            EXPECT_EQ(m.Get(left + dx, top + dy), d == 2 ? 0 : 1) << left + dx << "," << top + dy;
        }
}

TEST(QRMatrixUtil, VersionOneLayout) {
    const TByteMatrix m = Built(1, TBitArray(), 0);
    ExpectFinderAt(m, 0, 0);
    ExpectFinderAt(m, 14, 0);
    ExpectFinderAt(m, 0, 14);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m.Get(i, 7), 0);  // separators
        EXPECT_EQ(m.Get(7, i), 0);
        EXPECT_EQ(m.Get(13 + i, 7), 0);
        EXPECT_EQ(m.Get(i, 13), 0);
    }
    EXPECT_EQ(m.Get(8, 13), 1);  // dark module
    // Only columns and rows 8 to 12 of the timing patterns lie between the finders and their
    // separators. Even positions are dark.
    for (int i = 8; i <= 12; ++i) {
        EXPECT_EQ(m.Get(i, 6), i % 2 == 0 ? 1 : 0);
        EXPECT_EQ(m.Get(6, i), i % 2 == 0 ? 1 : 0);
    }
    // Even without data, Build must give each cell a colour; a -1 left over would mean a place
    // that no step covers.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            ASSERT_NE(m.Get(x, y), -1) << x << "," << y;
    // Both copies of the format bits (L, mask 0: 0x77C4), least significant first.
    const int first[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                              {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
    for (int i = 0; i < 15; ++i) {
        const int bit = (0x77C4 >> i) & 1;
        EXPECT_EQ(m.Get(first[i][0], first[i][1]), bit) << i;
        // The second copy is split: bits 0 to 7 run left from column 20 in row 8, and bits 8 to 14
        // run down column 8 from row 14 to 20, just below the dark module.
        if (i < 8) {
            EXPECT_EQ(m.Get(20 - i, 8), bit) << i;
        } else {
            EXPECT_EQ(m.Get(8, 6 + i), bit) << i;
        }
    }
}

void ExpectAlignmentAt(const TByteMatrix& m, int cx, int cy) {
    // Same idea as the finder but 5 x 5: a dark centre, a light ring at distance 1 and a dark
    // border at distance 2.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            EXPECT_EQ(m.Get(cx + dx, cy + dy), std::max(std::abs(dx), std::abs(dy)) == 1 ? 0 : 1)
                << cx + dx << "," << cy + dy;
}

TEST(QRMatrixUtil, AlignmentAndVersionInformation) {
    const TByteMatrix v2 = Built(2, TBitArray(), 3);
    ExpectAlignmentAt(v2, 18, 18);
    ExpectFinderAt(v2, 0, 0);  // centres on finders are skipped, finders intact

    const TByteMatrix v7 = Built(7, TBitArray(), 5);
    // The centres 6, 22 and 38 give nine pairs. (6, 6), (6, 38) and (38, 6) would fall on finders,
    // so six remain.
    const int centres[][2] = {{6, 22}, {22, 6}, {22, 22}, {22, 38}, {38, 22}, {38, 38}};
    for (const auto& c : centres)
        ExpectAlignmentAt(v7, c[0], c[1]);
    // The version word appears twice, in rows 34 to 36 at the lower left and mirrored at the upper
    // right, three bits per step and least significant first.
    const int h = v7.Height();
    int bit = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j, ++bit) {
            const int expected = (0x07C94 >> bit) & 1;
            EXPECT_EQ(v7.Get(i, h - 11 + j), expected);
            EXPECT_EQ(v7.Get(h - 11 + j, i), expected);
        }
}

// All-zero and all-one data (the ones longer than any symbol) differ
// exactly in the data cells: 8 per codeword plus the version's remainder bits.
TEST(QRMatrixUtil, DataCellsHoldEveryCodewordOfEachVersion) {
    const int remainderBits[40] = {0, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3,
                                   4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0};
    TBitArray ones;
    // 177 is the width of version 40, so there is a one for every cell of any symbol, remainder
    // bits included.
    for (int i = 0; i < 177 * 177; ++i)
        ones.AppendBit(true);
    for (int v = 1; v <= 40; ++v) {
        const auto version = TVersion::VersionForNumber(v);
        const TByteMatrix a = Built(v, TBitArray(), 0);
        const TByteMatrix b = Built(v, ones, 0);
        int dataCells = 0, unset = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) {
                // Both symbols share version, level and mask, so the fixed patterns cancel out and
                // the mask flips the same cells in each. What differs is data: version 2 must give
                // 44 * 8 + 7 = 359 cells.
                dataCells += a.Get(x, y) != b.Get(x, y);
                unset += a.Get(x, y) == -1;
            }
        EXPECT_EQ(dataCells, version->TotalCodewords() * 8 + remainderBits[v - 1]) << v;
        EXPECT_EQ(unset, 0) << v;
    }
}

TEST(QRMatrixUtil, RebuildingLeavesNoTraceOfTheFirstBuild) {
    TBitArray a, b;
    // 196 codewords are the total of version 7, so the data area is filled by real bits and not by
    // the zeros used when bits run out.
    for (int i = 0; i < 196 * 8; ++i) {
        a.AppendBit(i % 3 == 0);
        b.AppendBit(i % 5 == 1);
    }
    TByteMatrix reused(45, 45);
    // The first build differs from the second in data, level and mask, so any cell the second
    // fails to overwrite is likely to show up against the fresh matrix. SelectMask-style loops
    // that build into one matrix again and again depend on this.
    TMatrixUtil::Build(a, TErrorCorrectionLevel(TErrorCorrectionLevel::kQ), 7, 2, reused);
    TMatrixUtil::Build(b, TErrorCorrectionLevel(TErrorCorrectionLevel::kH), 7, 6, reused);
    const TByteMatrix fresh = Built(7, b, 6, TErrorCorrectionLevel::kH);
    EXPECT_EQ(reused.CellArray(), fresh.CellArray());
}

}  // namespace
}  // namespace pdv
