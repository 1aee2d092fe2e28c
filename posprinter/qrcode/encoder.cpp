/*
 * Turns text into a finished QR matrix. Encode picks a mode, filters and packs the text, finds a
 * version that fits, adds header, count and padding, then interleaves the blocks with their error
 * correction and draws them with the mask of lowest penalty. Penalties are computed on whole lines
 * held as 64-bit words, not cell by cell. The option number steers several steps: SelectMode may
 * replace it, and the filter and byte conversion read the result, so SelectMode has to run first.
 */
#include "posprinter/qrcode/encoder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/strutils.h"
#include "posprinter/qrcode/genericgf.h"
#include "posprinter/qrcode/matrixutil.h"

namespace pdv {

namespace {

struct ModeInfo {
    std::int32_t indicator;
    std::int32_t countBits[3];  // versions 1-9, 10-26, 27-40
};

// Indexed by the ordinal of TMode, so the rows must stay in enumerator order.
constexpr ModeInfo kModes[] = {
    {0x0, {0, 0, 0}},  // mdTerminator
    {0x1, {10, 12, 14}},  // mdNumeric
    {0x2, {9, 11, 13}},  // mdAlphanumeric
    {0x3, {0, 0, 0}},  // mdStructuredAppend
    {0x4, {8, 16, 16}},  // mdByte
    {0x7, {0, 0, 0}},  // mdECI
    {0x8, {8, 10, 12}},  // mdKanji
    {0x5, {0, 0, 0}},  // mdFNC1FirstPosition
    {0x9, {0, 0, 0}},  // mdFNC1SecondPosition
    {0xD, {8, 10, 12}},  // mdHanzi
};

// A character's position is its value, 0 to 44: 'A' is 10 and ':' is 44. Changing the order would
// change the encoded data.
constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

template <typename Pred>
bool AllOf(std::u16string_view text, Pred pred) {
    // std::all_of is true for an empty range, so the explicit test makes empty text fail each
    // check; under option 0 it then ends in byte mode with option 4.
    return !text.empty() && std::all_of(text.begin(), text.end(), pred);
}

const char* LevelName(const TErrorCorrectionLevel& level) {
    static const char* const names[] = {"L", "M", "Q", "H"};
    return names[level.TableIndex()];
}

// The cells row by row, and column by column, each in one block, so that
// both directions are scored by the same line routines.
// A row or column of at most 177 modules, bit i for module i, set when dark.
// The mask rules then run a whole line at a time: (b >> k)[i] is module
// i + k, (b << k)[i] is module i - k (shifts of 1 to 63 only).
struct BitLine {
    // 192 bits cover the 177 modules of version 40 (17 + 4 * 40). Complementing also sets the
    // spare bits past the line's end, so the scoring masks them off.
    std::uint64_t w[3] = {0, 0, 0};

    void Set(std::int32_t i) { w[i >> 6] |= std::uint64_t{1} << (i & 63); }
    bool Test(std::int32_t i) const { return (w[i >> 6] >> (i & 63)) & 1u; }
    void Assign(std::int32_t i, bool v) {
        const std::uint64_t bit = std::uint64_t{1} << (i & 63);
        w[i >> 6] = v ? (w[i >> 6] | bit) : (w[i >> 6] & ~bit);
    }
    // Portable population count (no popcnt instruction assumed).
    std::int32_t Count() const {
        std::int32_t n = 0;
        for (std::uint64_t v : w) {
            // Sums bits per pair, then per nibble, then per byte; the multiplication adds the
            // eight byte counts into the top byte. For 0xFF the fields go 2, 2, 2, 2, then 4, 4,
            // then 8.
            v = v - ((v >> 1) & 0x5555555555555555ULL);
            v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
            v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
            n += static_cast<std::int32_t>((v * 0x0101010101010101ULL) >> 56);
        }
        return n;
    }
    friend BitLine operator&(const BitLine& a, const BitLine& b) {
        return BitLine{{a.w[0] & b.w[0], a.w[1] & b.w[1], a.w[2] & b.w[2]}};
    }
    friend BitLine operator|(const BitLine& a, const BitLine& b) {
        return BitLine{{a.w[0] | b.w[0], a.w[1] | b.w[1], a.w[2] | b.w[2]}};
    }
    friend BitLine operator^(const BitLine& a, const BitLine& b) {
        return BitLine{{a.w[0] ^ b.w[0], a.w[1] ^ b.w[1], a.w[2] ^ b.w[2]}};
    }
    BitLine operator~() const { return BitLine{{~w[0], ~w[1], ~w[2]}}; }
    BitLine& operator^=(const BitLine& b) {
        w[0] ^= b.w[0];
        w[1] ^= b.w[1];
        w[2] ^= b.w[2];
        return *this;
    }
    BitLine operator<<(int k) const {
        // Bits leaving one word enter the next, and bits pushed past 191 are lost. With k = 0 the
        // carry would shift by 64, which is undefined in C++.
        return BitLine{{w[0] << k, (w[1] << k) | (w[0] >> (64 - k)), (w[2] << k) | (w[1] >> (64 - k))}};
    }
    BitLine operator>>(int k) const {
        return BitLine{{(w[0] >> k) | (w[1] << (64 - k)), (w[1] >> k) | (w[2] << (64 - k)), w[2] >> k}};
    }
};

BitLine FirstBits(std::int32_t n) {
    BitLine b;
    for (std::int32_t i = 0; i < n; ++i)
        b.Set(i);
    return b;
}

// The mask conditions repeat every 12 modules both ways: per mask, the
// pattern of a row y (bit x) and of a column x (bit y), by y or x modulo 12.
struct MaskPatterns {
    BitLine rows[8][12];
    BitLine columns[8][12];
    MaskPatterns() {
        // For rows, i is x and r is y; for columns the roles swap. Patterns fill all 192 bits, and
        // the data-cell lines in SelectMask cut off what lies beyond the symbol.
        for (std::int32_t mask = 0; mask < 8; ++mask)
            for (std::int32_t r = 0; r < 12; ++r)
                for (std::int32_t i = 0; i < 192; ++i) {
                    if (TMaskUtil::MaskCondition(mask, i, r))
                        rows[mask][r].Set(i);
                    if (TMaskUtil::MaskCondition(mask, r, i))
                        columns[mask][r].Set(i);
                }
    }
};

const MaskPatterns& Patterns() {
    static const MaskPatterns patterns;
    return patterns;
}

struct BitLines {
    // width and height must stay declared before the vectors, which take their sizes from them
    // during initialisation.
    explicit BitLines(const TByteMatrix& m)
        : width(m.Width()),
          height(m.Height()),
          rows(static_cast<std::size_t>(height)),
          columns(static_cast<std::size_t>(width)) {
        const T2DByteArray& c = m.CellArray();
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = c[y].data();
            // An unset cell (255) scores as light. Each dark cell is entered twice, because rows
            // and columns are separate copies that must agree.
            for (std::int32_t x = 0; x < width; ++x)
                if (row[x] == 1) {
                    rows[y].Set(x);
                    columns[x].Set(y);
                }
        }
    }
    std::int32_t width;
    std::int32_t height;
    std::vector<BitLine> rows;
    std::vector<BitLine> columns;
};

// Runs of k >= 5 equal cells score 3 + (k - 5): 3 when a run reaches five
// cells and 1 for each cell after that. Runs end with their line.
std::int32_t RunsScore(const std::vector<BitLine>& lines, std::int32_t length) {
    BitLine valid = FirstBits(length);
    // Cell 0 has no cell before it. The shift brings in a zero there, so without this line a light
    // first cell would seem to equal a neighbour.
    valid.Assign(0, false);
    std::size_t penalty = 0;
    for (const BitLine& b : lines) {
        const BitLine same = ~(b ^ (b << 1)) & valid;  // cell i equals cell i - 1
        // Four equalities in a row mean five equal cells. A run of 7 in cells 0 to 6 sets same at
        // 1 to 6, five at 4 to 6 and six at 5 and 6, which scores 3 + 2 = 5.
        const BitLine five = same & (same << 1) & (same << 2) & (same << 3);  // a run of 5 or more ends at i
        const BitLine six = five & (same << 4);
        penalty += 3 * (five & ~six).Count() + six.Count();
    }
    return static_cast<std::int32_t>(penalty);
}

// 40 for each dark-light-dark-dark-dark-light-dark pattern with four light
// cells inside the line right after it or right before it.
std::int32_t FinderLikeScore(const std::vector<BitLine>& lines, std::int32_t length) {
    const BitLine valid = FirstBits(length);
    std::size_t penalty = 0;
    for (const BitLine& b : lines) {
        const BitLine light = ~b & valid;
        // Bit i marks a pattern starting at cell i, so the cells after it are i + 7 to i + 10 and
        // those before it i - 4 to i - 1. A line starting 10111010000 scores 40 for it; light
        // cells on both sides still count once.
        const BitLine pattern = b & (light >> 1) & (b >> 2) & (b >> 3) & (b >> 4) & (light >> 5) & (b >> 6);
        const BitLine after = (light >> 7) & (light >> 8) & (light >> 9) & (light >> 10);
        const BitLine before = (light << 1) & (light << 2) & (light << 3) & (light << 4);
        penalty += 40 * (pattern & (after | before)).Count();
    }
    return static_cast<std::int32_t>(penalty);
}

std::int32_t BlocksScore(const BitLines& l) {
    const BitLine valid = FirstBits(l.width - 1);
    std::size_t windows = 0;
    for (std::int32_t y = 0; y + 1 < l.height; ++y) {
        const BitLine& top = l.rows[y];
        const BitLine& bottom = l.rows[y + 1];
        // Bit x survives when the cell equals its right, lower and lower-right neighbours. Windows
        // overlap: a 3 by 3 area of one colour holds four and scores 12.
        windows += (~(top ^ (top >> 1)) & ~(top ^ bottom) & ~(top ^ (bottom >> 1)) & valid).Count();
    }
    return static_cast<std::int32_t>(3 * windows);
}

std::int32_t DarkBalanceScore(const BitLines& l) {
    std::int64_t dark = 0;
    for (const BitLine& row : l.rows)
        dark += static_cast<std::int64_t>(row.Count());
    const std::int64_t all = std::int64_t{l.width} * l.height;
    if (all == 0)
        return 0;
    // The integer division counts whole steps of 5 percent away from an even split. With 441 cells
    // and 250 dark, 10 * 59 / 441 is 1, so the score is 10.
    return static_cast<std::int32_t>(10 * (10 * std::llabs(2 * dark - all) / all));
}

std::int32_t Score(const BitLines& l) {
    return RunsScore(l.rows, l.width) + RunsScore(l.columns, l.height) + BlocksScore(l) +
           FinderLikeScore(l.rows, l.width) + FinderLikeScore(l.columns, l.height) + DarkBalanceScore(l);
}

}  // namespace

std::int32_t ModeIndicator(TMode mode) { return kModes[static_cast<int>(mode)].indicator; }

std::int32_t ModeCharacterCountBits(TMode mode, std::int32_t version) {
    const int range = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    return kModes[static_cast<int>(mode)].countBits[range];
}

std::int32_t AlphanumericValue(char16_t c) {
    // The limit has to come before the cast to char: U+0141 would otherwise lose its high byte and
    // match 'A'. Lower-case letters start at 97, so they are refused, not converted.
    if (c >= 96 || c == 0)
        return -1;
    const char* p = std::char_traits<char>::find(kAlphanumeric, sizeof kAlphanumeric - 1, static_cast<char>(c));
    return p ? static_cast<std::int32_t>(p - kAlphanumeric) : -1;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // keeps the low half from being read again as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    const std::string valid = SanitizeUtf8(text);
    std::u16string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        bool invalida = false;
        const std::size_t tamanho = Utf8SequenceLength(valid, i, &invalida);
        std::uint32_t cp = Utf8CodePointAt(valid, i, tamanho);
        i += tamanho;
        if (cp >= 0x10000) {
            // The reverse of the pairing above: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and whose lower ten, 0x200, give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

void TQRCode::SetSizes(std::int32_t version, std::int32_t total, std::int32_t data, std::int32_t blocks,
                       std::int32_t ecBytes, std::int32_t matrixWidth) {
    VersionNumber = version;
    TotalBytes = total;
    DataBytes = data;
    BlockCount = blocks;
    ECBytes = ecBytes;
    MatrixWidth = matrixWidth;
}

bool TQRCode::IsValid() const {
    const std::int32_t numbers[] = {VersionNumber, MatrixWidth, Mask, TotalBytes, DataBytes, ECBytes, BlockCount};
    if (!Level || std::find(std::begin(numbers), std::end(numbers), -1) != std::end(numbers))
        return false;
    // Matrix is tested before it is read, so a code without one is reported as invalid.
    return IsValidMask(Mask) && TotalBytes == DataBytes + ECBytes && Matrix && Matrix->Width() == MatrixWidth &&
           Matrix->Width() == Matrix->Height();
}

// Option 0 means automatic, 1 and 2 force a mode, and any other value means byte mode. Digits are
// tried first because the alphanumeric set also contains them. When automatic choice ends in byte
// mode, option is overwritten with 3 if each unit fits in one byte, else 4, for the later steps to
// read.
TMode TEncoder::SelectMode(std::u16string_view text, std::int32_t& option) {
    switch (option) {
        case 0:
            break;
        case 1:
            return TMode::mdNumeric;
        case 2:
            return TMode::mdAlphanumeric;
        default:
            return TMode::mdByte;
    }
    if (AllOf(text, IsDigit))
        return TMode::mdNumeric;
    if (AllOf(text, [](char16_t c) { return AlphanumericValue(c) >= 0; }))
        return TMode::mdAlphanumeric;
    option = AllOf(text, [](char16_t c) { return c <= 0xFF; }) ? 3 : 4;
    return TMode::mdByte;
}

// Characters the mode can't hold are dropped without an error: with option 1, "12-34" becomes
// "1234". A byte option outside 3 to 5 leaves keep null and gives empty text. AppendSegmentData
// depends on this filter, since it subtracts '0' without checking.
std::u16string TEncoder::FilterContent(std::u16string_view text, TMode mode, std::int32_t option) {
    bool (*keep)(char16_t) = nullptr;
    if (mode == TMode::mdNumeric)
        keep = IsDigit;
    else if (mode == TMode::mdAlphanumeric)
        keep = [](char16_t c) { return AlphanumericValue(c) >= 0; };
    else if (mode == TMode::mdByte && option == 3)
        keep = [](char16_t c) { return c <= 0xFF; };
    else if (mode == TMode::mdByte && (option == 4 || option == 5))
        keep = [](char16_t) { return true; };
    std::u16string out;
    if (keep)
        std::copy_if(text.begin(), text.end(), std::back_inserter(out), keep);
    return out;
}

std::string TEncoder::SegmentBytes(std::u16string_view text, std::int32_t option) {
    switch (option) {
        case 3: {
            std::string out;
            for (char16_t c : text)
                out += static_cast<char>(c & 0xFF);
            return out;
        }
        // Options 4 and 5 both give UTF-8; 4 puts the byte order mark first, and its three bytes
        // count toward the length.
        case 4:
            return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
        case 5:
            return Utf16ToUtf8(text);
        default:
            return {};
    }
}

void TEncoder::AppendSegmentData(std::u16string_view text, TMode mode, std::int32_t option, TBitArray& bits) {
    switch (mode) {
        case TMode::mdNumeric: {
            const std::size_t n = text.size();
            for (std::size_t i = 0; i < n; i += 3) {
                const std::size_t group = std::min<std::size_t>(3, n - i);
                std::uint32_t value = 0;
                for (std::size_t k = 0; k < group; ++k)
                    value = value * 10 + (text[i + k] - u'0');
                // Groups of 3, 2 and 1 digits reach 999, 99 and 9, which fit in 10, 7 and 4 bits.
                // "12345" becomes 123 in 10 bits and 45 in 7.
                bits.AppendBits(value, group == 3 ? 10 : group == 2 ? 7 : 4);
            }
            break;
        }
        case TMode::mdAlphanumeric: {
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const std::int32_t first = AlphanumericValue(text[i]);
                if (first < 0)
                    return;
                if (i + 1 < text.size()) {
                    const std::int32_t second = AlphanumericValue(text[i + 1]);
                    if (second < 0)
                        return;
                    // "AB" gives 10 * 45 + 11 = 461. The largest pair is 44 * 45 + 44 = 2024,
                    // below the 2048 values of 11 bits.
                    bits.AppendBits(first * 45 + second, 11);
                } else {
                    bits.AppendBits(first, 6);
                }
            }
            break;
        }
        case TMode::mdByte:
            for (char c : SegmentBytes(text, option))
                bits.AppendBits(static_cast<unsigned char>(c), 8);
            break;
        default:
            break;
    }
}

void TEncoder::AppendCharacterCount(std::int32_t count, TMode mode, std::int32_t version, TBitArray& bits) {
    const std::int32_t width = ModeCharacterCountBits(mode, version);
    // A count too large for the field appends nothing.
    if (count >= (std::int64_t{1} << width))
        return;
    bits.AppendBits(static_cast<std::uint32_t>(count), width);
}

// Fills the bits to exactly dataCodewords bytes, the length InterleaveBlocks demands. "12345" in
// version 1 takes 4 + 10 + 17 = 31 bits; with 19 data codewords (152 bits), the terminator makes
// 35, alignment 40, and 14 pad bytes fill the rest. The terminator is cut short when fewer than
// four bits remain.
void TEncoder::AddTerminatorAndPadding(std::int32_t dataCodewords, TBitArray& bits) {
    const std::int32_t capacity = dataCodewords * 8;
    if (bits.Size() > capacity)
        return;
    for (std::int32_t i = 0; i < 4 && bits.Size() < capacity; ++i)
        bits.AppendBit(false);
    while (bits.Size() % 8 != 0)
        bits.AppendBit(false);
    for (std::uint32_t pad = 0xEC; bits.Size() < capacity; pad ^= 0xEC ^ 0x11)
        bits.AppendBits(pad, 8);
}

// Short blocks come first. For total 134, data 62 and 4 blocks, 134 % 4 gives 2 long blocks:
// blocks 0 and 1 hold 15 data bytes, 2 and 3 hold 16, and each has 33 - 15 = 18 correction bytes.
// blocks is a divisor and must not be 0.
void TEncoder::BlockSizes(std::int32_t total, std::int32_t data, std::int32_t blocks, std::int32_t blockId,
                          std::int32_t& dataInBlock, std::int32_t& ecInBlock) {
    const std::int32_t longBlocks = total % blocks;
    const std::int32_t shortBlocks = blocks - longBlocks;
    const std::int32_t shortTotal = total / blocks;
    const std::int32_t shortData = data / blocks;
    // A long block has one codeword and one data codeword more, so every
    // block has the same number of error-correction codewords.
    dataInBlock = shortData + (blockId < shortBlocks ? 0 : 1);
    ecInBlock = shortTotal - shortData;
}

namespace {

TByteArray BlockECBytes(TReedSolomonEncoder& rs, const TByteArray& data, std::int32_t ecCount) {
    TIntegerArray values(data.begin(), data.end());
    values.resize(data.size() + ecCount, 0);
    rs.Encode(values, ecCount);
    return TByteArray(values.end() - ecCount, values.end());
}

}  // namespace

TByteArray TEncoder::ComputeECBytes(const TByteArray& data, std::int32_t ecCount) {
    TGenericGF field = TGenericGF::QRField();
    TReedSolomonEncoder rs(field);
    return BlockECBytes(rs, data, ecCount);
}

TBitArray TEncoder::InterleaveBlocks(const TBitArray& bits, std::int32_t total, std::int32_t data,
                                     std::int32_t blocks) {
    // Padding has to be complete by now: anything but exactly data whole bytes returns an empty
    // array, not an exception.
    if (bits.SizeInBytes() != data || bits.Size() != data * 8 || blocks <= 0)
        return TBitArray();
    // One field and one encoder serve every block: all blocks of a symbol
    // share one error-correction length, so the generator is built once.
    TGenericGF field = TGenericGF::QRField();
    TReedSolomonEncoder rs(field);
    std::vector<TBlockPair> pairs;
    pairs.reserve(blocks);
    std::int32_t offset = 0, sumData = 0, sumTotal = 0, maxData = 0, maxEC = 0;
    for (std::int32_t b = 0; b < blocks; ++b) {
        std::int32_t dataInBlock = 0, ecInBlock = 0;
        BlockSizes(total, data, blocks, b, dataInBlock, ecInBlock);
        TByteArray dataBytes(dataInBlock);
        bits.CopyToBytes(offset * 8, dataBytes, 0, dataInBlock);
        TByteArray ecBytes = BlockECBytes(rs, dataBytes, ecInBlock);
        pairs.emplace_back(std::move(dataBytes), std::move(ecBytes));
        offset += dataInBlock;
        sumData += dataInBlock;
        sumTotal += dataInBlock + ecInBlock;
        maxData = std::max(maxData, dataInBlock);
        maxEC = std::max(maxEC, ecInBlock);
    }
    if (sumData != data || sumTotal != total)
        return TBitArray();
    TBitArray out = TBitArray::CreateSized(total * 8);
    // Sends byte 0 of each block, then byte 1, and so on. With blocks of 15, 15, 16 and 16 bytes,
    // only the last two still add one at i = 15.
    for (std::int32_t i = 0; i < maxData; ++i)
        for (const TBlockPair& p : pairs)
            if (i < static_cast<std::int32_t>(p.DataBytes().size()))
                out.AppendBits(p.DataBytes()[i], 8);
    for (std::int32_t i = 0; i < maxEC; ++i)
        for (const TBlockPair& p : pairs)
            if (i < static_cast<std::int32_t>(p.ECBytes().size()))
                out.AppendBits(p.ECBytes()[i], 8);
    return out;
}

std::int32_t TEncoder::SelectMask(const TBitArray& bits, const TErrorCorrectionLevel& level, std::int32_t version) {
    // One build, with mask 0, as bit lines; every other mask flips the data
    // modules where its condition differs from mask 0's and rewrites the 30
    // format modules, a line at a time.
    const std::int32_t dimension = 17 + 4 * version;
    TByteMatrix matrix(dimension, dimension);
    TMatrixUtil::Build(bits, level, version, 0, matrix);
    const BitLines base(matrix);
    const std::vector<std::uint8_t> cells = TMatrixUtil::DataCells(version, dimension);
    std::vector<BitLine> dataRows(static_cast<std::size_t>(dimension)), dataColumns(dataRows.size());
    for (std::int32_t y = 0; y < dimension; ++y)
        for (std::int32_t x = 0; x < dimension; ++x)
            if (cells[static_cast<std::size_t>(y) * dimension + x]) {
                dataRows[y].Set(x);
                dataColumns[x].Set(y);
            }
    const MaskPatterns& p = Patterns();
    const auto formatCells = TMatrixUtil::FormatCells(dimension);
    BitLines l = base;
    std::int32_t best = 0;
    std::int32_t bestPenalty = -1;
    for (std::int32_t mask = 0; mask < 8; ++mask) {
        if (mask > 0) {
            // XORing both patterns removes mask 0 and applies the new mask in one step, and the
            // AND limits this to data modules. Starting from base each time keeps the previous
            // mask from carrying over.
            for (std::int32_t y = 0; y < dimension; ++y)
                l.rows[y] = base.rows[y] ^ (dataRows[y] & (p.rows[0][y % 12] ^ p.rows[mask][y % 12]));
            for (std::int32_t x = 0; x < dimension; ++x)
                l.columns[x] = base.columns[x] ^ (dataColumns[x] & (p.columns[0][x % 12] ^ p.columns[mask][x % 12]));
            const std::uint32_t format = TMatrixUtil::FormatInformation(level, mask);
            for (std::size_t i = 0; i < formatCells.size(); ++i) {
                // The format bits depend on the mask, so they are rewritten before scoring. The 30
                // modules hold the same 15 bits twice, hence the modulo; first is x and second is
                // y.
                const bool dark = (format >> (i % 15)) & 1u;
                l.rows[formatCells[i].second].Assign(formatCells[i].first, dark);
                l.columns[formatCells[i].first].Assign(formatCells[i].second, dark);
            }
        }
        const std::int32_t penalty = Score(l);
        // The strict comparison keeps the lowest mask number on a tie; -1 means nothing has been
        // scored yet.
        if (bestPenalty < 0 || penalty < bestPenalty) {
            best = mask;
            bestPenalty = penalty;
        }
    }
    return best;
}

// Equals the sum of the four separate penalties below, and uses the same scoring as SelectMask.
// Each of these methods converts the matrix anew.
std::int32_t TEncoder::MaskPenalty(const TByteMatrix& m) { return Score(BitLines(m)); }

std::int32_t TEncoder::PenaltyRuns(const TByteMatrix& m) {
    const BitLines l(m);
    return RunsScore(l.rows, l.width) + RunsScore(l.columns, l.height);
}

std::int32_t TEncoder::PenaltyBlocks(const TByteMatrix& m) { return BlocksScore(BitLines(m)); }

std::int32_t TEncoder::PenaltyFinderLike(const TByteMatrix& m) {
    const BitLines l(m);
    return FinderLikeScore(l.rows, l.width) + FinderLikeScore(l.columns, l.height);
}

std::int32_t TEncoder::PenaltyDarkBalance(const TByteMatrix& m) { return DarkBalanceScore(BitLines(m)); }

// option is a copy, so SelectMode's change to it stays inside this call. result is first written
// after the size check, so the exception for too much data leaves it as it was.
void TEncoder::Encode(std::u16string_view text, std::int32_t option, const TErrorCorrectionLevel& level,
                      TQRCode& result) const {
    const TMode mode = SelectMode(text, option);
    const std::u16string content = FilterContent(text, mode, option);

    TBitArray dataBits;
    AppendSegmentData(content, mode, option, dataBits);
    TBitArray headerBits;
    headerBits.AppendBits(ModeIndicator(mode), 4);

    const auto bitsAt = [&](std::int32_t version) {
        return headerBits.Size() + ModeCharacterCountBits(mode, version) + dataBits.Size();
    };
    // The count width depends on the version, and the version on the total length, so the search
    // runs twice. 231 bytes in byte mode need 4 + 8 + 1848 = 1860 bits with version 1's width, but
    // 1868 from version 10 on.
    const TVersion* version = TVersion::SelectVersion(bitsAt(1), level);
    if (version)
        version = TVersion::SelectVersion(bitsAt(version->VersionNumber()), level);
    if (!version) {
        const TVersion& largest = *TVersion::VersionForNumber(40);
        throw EQRCodeException(
            Format("QRCode muito grande: são necessários %d bytes de dados e a versão 40 no nível %s comporta %d",
                   (bitsAt(40) + 7) / 8, LevelName(level), largest.DataCodewords(level)));
    }
    const std::int32_t versionNumber = version->VersionNumber();
    const std::int32_t dataCodewords = version->DataCodewords(level);

    // Byte mode counts bytes, not characters: "é" under option 4 counts 5, three for the mark and
    // two for the letter.
    const std::int32_t count =
        mode == TMode::mdByte ? dataBits.SizeInBytes() : static_cast<std::int32_t>(content.size());
    TBitArray bits;
    bits.AppendBitArray(headerBits);
    AppendCharacterCount(count, mode, versionNumber, bits);
    bits.AppendBitArray(dataBits);
    AddTerminatorAndPadding(dataCodewords, bits);

    const TBitArray final =
        InterleaveBlocks(bits, version->TotalCodewords(), dataCodewords, version->BlocksForLevel(level).NumBlocks());

    result.SetLevel(level);
    result.Mode = mode;
    result.VersionNumber = versionNumber;
    // SelectMask draws on a matrix of its own and returns just the mask number, so the symbol is
    // built again below.
    result.Mask = SelectMask(final, level, versionNumber);
    auto matrix = std::make_unique<TByteMatrix>(version->Dimension(), version->Dimension());
    TMatrixUtil::Build(final, level, versionNumber, result.Mask, *matrix);
    result.SetMatrix(std::move(matrix));
}

}  // namespace pdv
