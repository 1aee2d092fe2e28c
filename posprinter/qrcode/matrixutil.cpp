/*
 * Draws a QR symbol into a matrix in layers, using the unset state of a cell to tell what is still
 * free. The function patterns go in first, then the format and version bits, and finally the data
 * bits run in a zigzag through the cells left over, inverted where the mask says so. DataCells
 * repeats the fixed layers on a matrix of its own to report which cells carry data, so the two
 * sequences must stay alike.
 */
#include "posprinter/qrcode/matrixutil.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace pdv {

bool TMaskUtil::MaskCondition(std::int32_t mask, std::int32_t x, std::int32_t y) {
    const std::int32_t i = y;
    const std::int32_t j = x;
    switch (mask) {
        case 0:
            return (i + j) % 2 == 0;
        case 1:
            return i % 2 == 0;
        case 2:
            return j % 3 == 0;
        case 3:
            return (i + j) % 3 == 0;
        case 4:
            return (i / 2 + j / 3) % 2 == 0;
        case 5:
            // Both remainders must be 0, so this holds just where i * j is a multiple of 6: row 2,
            // column 3 is inverted, row 1, column 2 is not.
            return (i * j) % 2 + (i * j) % 3 == 0;
        case 6:
            return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        case 7:
            return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
        default:
            return true;
    }
}

namespace {

constexpr std::uint32_t kFormatGenerator = 0x537;
constexpr std::uint32_t kFormatMask = 0x5412;
constexpr std::uint32_t kVersionGenerator = 0x1F25;

// Cells of the first copy of the format bits, least significant bit first.
constexpr std::int32_t kFormatCells[15][2] = {
    {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
    {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8},
};

std::int32_t BitLength(std::uint32_t v) { return 32 - std::countl_zero(v); }

// Places a square pattern of rings whose colour is given by ring(distance
// from the centre ring); stops at the first cell already set.
template <typename RingColour>
bool PlaceSquare(TByteMatrix& m, std::int32_t left, std::int32_t top, std::int32_t size, RingColour ring) {
    const std::int32_t centre = size / 2;
    for (std::int32_t dy = 0; dy < size; ++dy)
        for (std::int32_t dx = 0; dx < size; ++dx) {
            if (!m.IsUnset(left + dx, top + dy))
                return false;
            // The larger of the two offsets makes the rings square: in a 7 x 7 finder it is 3 on
            // the border and 0 in the middle.
            const std::int32_t d = std::max(std::abs(dx - centre), std::abs(dy - centre));
            m.SetCell(left + dx, top + dy, ring(d));
        }
    return true;
}

void PlaceFinder(TByteMatrix& m, std::int32_t left, std::int32_t top) {
    // Dark outer ring, light ring, dark 3 x 3 centre.
    PlaceSquare(m, left, top, 7, [](std::int32_t d) { return d != 2; });
}

void PlaceAlignment(TByteMatrix& m, std::int32_t left, std::int32_t top) {
    // Dark ring, light ring, dark centre.
    PlaceSquare(m, left, top, 5, [](std::int32_t d) { return d != 1; });
}

void PlaceLightRun(TByteMatrix& m, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy,
                   std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k, x += dx, y += dy) {
        if (!m.IsUnset(x, y))
            return;
        m.SetCell(x, y, false);
    }
}

void PlaceFormatInformation(TByteMatrix& m, const TErrorCorrectionLevel& level, std::int32_t mask) {
    if (mask < 0 || mask > 7)
        return;
    const std::uint32_t format = TMatrixUtil::FormatInformation(level, mask);
    const auto cells = TMatrixUtil::FormatCells(m.Width());
    // The 30 cells are two copies of the same 15 bits, so the index wraps: bit 0 goes to cells 0
    // and 15.
    for (std::size_t i = 0; i < cells.size(); ++i)
        m.SetCell(cells[i].first, cells[i].second, static_cast<bool>((format >> (i % 15)) & 1u));
}

void PlaceVersionInformation(TByteMatrix& m, std::int32_t version) {
    if (version < 7)
        return;
    const std::uint32_t info = TMatrixUtil::VersionInformation(version);
    const std::int32_t h = m.Height();
    std::int32_t bit = 0;
    // Writes each bit twice, in a block 6 wide and 3 high above the lower left finder and in its
    // mirror image left of the upper right one.
    for (std::int32_t i = 0; i < 6; ++i)
        for (std::int32_t j = 0; j < 3; ++j, ++bit) {
            const bool dark = (info >> bit) & 1u;
            m.SetCell(i, h - 11 + j, dark);
            m.SetCell(h - 11 + j, i, dark);
        }
}

void PlaceDataBits(TByteMatrix& m, const TBitArray& bits, std::int32_t mask) {
    const std::int32_t w = m.Width();
    const std::int32_t h = m.Height();
    std::int32_t bitIndex = 0;
    std::int32_t direction = -1;
    std::int32_t y = h - 1;
    // Walks pairs of columns from the right edge, going up first and then alternating, the right
    // cell of a pair before the left. In a symbol 21 wide the pairs start at columns 20, 18, 16,
    // 14, 12, 10, 8, 5, 3 and 1.
    for (std::int32_t x = w - 1; x > 0; x -= 2) {
        if (x == 6)
            x = 5;  // skip the vertical timing pattern
        for (; y >= 0 && y < h; y += direction)
            for (std::int32_t i = 0; i < 2; ++i) {
                const std::int32_t xx = x - i;
                if (!m.IsUnset(xx, y))
                    continue;
                // Once the bits run out, the remaining cells take a light bit, which is still
                // masked.
                bool bit = bitIndex < bits.Size() && bits.GetBit(bitIndex);
                if (bitIndex < bits.Size())
                    ++bitIndex;
                if (TMaskUtil::MaskCondition(mask, xx, y))
                    bit = !bit;
                m.SetCell(xx, y, bit);
            }
        // The pass ended one row outside the matrix; turning round and taking one step brings y
        // back to the edge row, for example from -1 to 0.
        direction = -direction;
        y += direction;
    }
}

}  // namespace

// Long division with XOR: the generator is lined up with the highest set bit and removes it, until
// the value is shorter than the generator. For 7 and 0x1F25, 0x7000 ^ 0x7C94 leaves 0x0C94, so
// version 7 gets the information 0x7C94.
std::uint32_t TMatrixUtil::BCHRemainder(std::uint32_t value, std::uint32_t generator) {
    const std::int32_t generatorLength = BitLength(generator);
    value <<= generatorLength - 1;
    while (BitLength(value) >= generatorLength)
        value ^= generator << (BitLength(value) - generatorLength);
    return value;
}

std::uint32_t TMatrixUtil::FormatInformation(const TErrorCorrectionLevel& level, std::int32_t mask) {
    const std::uint32_t data = static_cast<std::uint32_t>((level.Bits << 3) | mask);
    // The final XOR keeps the bits from being all light for level M with mask 0, where data and
    // remainder are both 0. Level L with mask 0 gives 0x23D6 ^ 0x5412 = 0x77C4.
    return ((data << 10) | BCHRemainder(data, kFormatGenerator)) ^ kFormatMask;
}

std::uint32_t TMatrixUtil::VersionInformation(std::int32_t version) {
    const std::uint32_t v = static_cast<std::uint32_t>(version);
    return (v << 12) | BCHRemainder(v, kVersionGenerator);
}

namespace {

// Finder, separator, dark module, alignment and timing patterns.
void PlaceFunctionPatterns(TByteMatrix& m, std::int32_t version) {
    const std::int32_t w = m.Width();
    const std::int32_t h = m.Height();
    PlaceFinder(m, 0, 0);
    PlaceFinder(m, w - 7, 0);
    PlaceFinder(m, 0, w - 7);
    // The horizontal separators are 8 long and include the corner cell; the vertical ones need
    // just the other 7.
    PlaceLightRun(m, 0, 7, 1, 0, 8);
    PlaceLightRun(m, w - 8, 7, 1, 0, 8);
    PlaceLightRun(m, 0, w - 8, 1, 0, 8);
    PlaceLightRun(m, 7, 0, 0, 1, 7);
    PlaceLightRun(m, h - 8, 0, 0, 1, 7);
    PlaceLightRun(m, 7, h - 7, 0, 1, 7);

    if (m.Get(8, h - 8) != 0)
        m.SetCell(8, h - 8, true);  // the dark module

    if (version >= 2) {
        if (const TVersion* v = TVersion::VersionForNumber(version)) {
            // Every pair of centres is tried, and those already covered by a finder are skipped:
            // with centres 6 and 18 in version 2, only (18, 18) remains.
            for (std::int32_t y : v->AlignmentCenters())
                for (std::int32_t x : v->AlignmentCenters())
                    if (m.IsUnset(x, y))
                        PlaceAlignment(m, x - 2, y - 2);
        }
    }

    // Must follow the alignment patterns: some have their centre on row or column 6, and a timing
    // cell there would make the test above skip them.
    for (std::int32_t i = 8; i <= w - 9; ++i) {
        const bool dark = i % 2 == 0;
        if (m.IsUnset(i, 6))
            m.SetCell(i, 6, dark);
        if (m.IsUnset(6, i))
            m.SetCell(6, i, dark);
    }
}

}  // namespace

void TMatrixUtil::Build(const TBitArray& dataBits, const TErrorCorrectionLevel& level, std::int32_t version,
                        std::int32_t mask, TByteMatrix& matrix) {
    TByteMatrix& m = matrix;
    m.Fill(TByteMatrix::kUnset);
    // Everything fixed must be in place before the data, because PlaceDataBits fills each cell
    // that is still unset.
    PlaceFunctionPatterns(m, version);
    PlaceFormatInformation(m, level, mask);
    PlaceVersionInformation(m, version);
    PlaceDataBits(m, dataBits, mask);
}

std::vector<std::uint8_t> TMatrixUtil::DataCells(std::int32_t version, std::int32_t dimension) {
    TByteMatrix m(dimension, dimension);
    m.Fill(TByteMatrix::kUnset);
    PlaceFunctionPatterns(m, version);
    PlaceFormatInformation(m, TErrorCorrectionLevel(), 0);  // the cells, whatever the bits
    PlaceVersionInformation(m, version);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dimension) * dimension);
    for (std::int32_t y = 0; y < dimension; ++y)
        for (std::int32_t x = 0; x < dimension; ++x)
            data[static_cast<std::size_t>(y) * dimension + x] = m.IsUnset(x, y);
    return data;
}

std::array<std::pair<std::int32_t, std::int32_t>, 30> TMatrixUtil::FormatCells(std::int32_t dimension) {
    std::array<std::pair<std::int32_t, std::int32_t>, 30> cells{};
    for (std::int32_t i = 0; i < 15; ++i) {
        cells[static_cast<std::size_t>(i)] = {kFormatCells[i][0], kFormatCells[i][1]};
        // The second copy runs leftwards along row 8, then down column 8. For dimension 21, bits 0
        // to 7 go from (20, 8) to (13, 8) and bits 8 to 14 from (8, 14) to (8, 20), leaving the
        // dark module at (8, 13) alone.
        cells[static_cast<std::size_t>(15 + i)] =
            i < 8 ? std::pair{dimension - 1 - i, std::int32_t{8}} : std::pair{std::int32_t{8}, dimension - 15 + i};
    }
    return cells;
}

}  // namespace pdv
