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

constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

template <typename Pred>
bool AllOf(std::u16string_view text, Pred pred) {
    return !text.empty() && std::all_of(text.begin(), text.end(), pred);
}

const char* LevelName(const TErrorCorrectionLevel& level) {
    static const char* const names[] = {"L", "M", "Q", "H"};
    return names[level.TableIndex()];
}

// The cells row by row, and column by column, each in one block, so that
// both directions are scored by the same line routines.
struct Lines {
    explicit Lines(const TByteMatrix& m) {
        const std::int32_t w = m.Width(), h = m.Height();
        rows.resize(static_cast<std::size_t>(w) * h);
        columns.resize(rows.size());
        const T2DByteArray& c = m.CellArray();
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                rows[static_cast<std::size_t>(y) * w + x] = c[y][x];
                columns[static_cast<std::size_t>(x) * h + y] = c[y][x];
            }
    }
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> columns;
};

// Runs of k >= 5 equal cells score 3 + (k - 5): 3 when a run reaches five
// cells and 1 for each cell after that. Runs end with their line.
std::int32_t RunsScore(const std::uint8_t* cells, std::int32_t count, std::int32_t length) {
    std::int32_t penalty = 0;
    for (std::int32_t l = 0; l < count; ++l) {
        const std::uint8_t* line = cells + static_cast<std::size_t>(l) * length;
        std::int32_t run = 1;
        for (std::int32_t i = 1; i < length; ++i) {
            run = run * (line[i] == line[i - 1]) + 1;
            penalty += (run == 5) * 3 + (run > 5);
        }
    }
    return penalty;
}

bool LightCells(const std::uint8_t* line, std::int32_t length, std::int32_t from) {
    if (from < 0 || from + 4 > length)
        return false;
    return (line[from] | line[from + 1] | line[from + 2] | line[from + 3]) == 0;
}

// 40 for each dark-light-dark-dark-dark-light-dark pattern with four light
// cells inside the line right after it or right before it. The last seven
// cells are kept as the low bits of a word, the latest lowest.
std::int32_t FinderLikeScore(const std::uint8_t* cells, std::int32_t count, std::int32_t length) {
    constexpr std::uint32_t kPattern = 0b1011101;
    std::int32_t penalty = 0;
    for (std::int32_t l = 0; l < count; ++l) {
        const std::uint8_t* line = cells + static_cast<std::size_t>(l) * length;
        std::uint32_t window = 0;
        for (std::int32_t i = 0; i < length; ++i) {
            window = ((window << 1) | line[i]) & 0x7F;
            const std::int32_t start = i - 6;
            if (start >= 0 && window == kPattern &&
                (LightCells(line, length, start + 7) || LightCells(line, length, start - 4)))
                penalty += 40;
        }
    }
    return penalty;
}

}  // namespace

std::int32_t ModeIndicator(TMode mode) { return kModes[static_cast<int>(mode)].indicator; }

std::int32_t ModeCharacterCountBits(TMode mode, std::int32_t version) {
    const int range = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    return kModes[static_cast<int>(mode)].countBits[range];
}

std::int32_t AlphanumericValue(char16_t c) {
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
    return IsValidMask(Mask) && TotalBytes == DataBytes + ECBytes && Matrix && Matrix->Width() == MatrixWidth &&
           Matrix->Width() == Matrix->Height();
}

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
    if (count >= (std::int64_t{1} << width))
        return;
    bits.AppendBits(static_cast<std::uint32_t>(count), width);
}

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
    const std::int32_t dimension = 17 + 4 * version;
    TByteMatrix matrix(dimension, dimension);
    std::int32_t best = 0;
    std::int32_t bestPenalty = -1;
    for (std::int32_t mask = 0; mask < 8; ++mask) {
        TMatrixUtil::Build(bits, level, version, mask, matrix);
        const std::int32_t penalty = MaskPenalty(matrix);
        if (bestPenalty < 0 || penalty < bestPenalty) {
            best = mask;
            bestPenalty = penalty;
        }
    }
    return best;
}

std::int32_t TEncoder::MaskPenalty(const TByteMatrix& m) {
    const Lines lines(m);
    return RunsScore(lines.rows.data(), m.Height(), m.Width()) +
           RunsScore(lines.columns.data(), m.Width(), m.Height()) + PenaltyBlocks(m) +
           FinderLikeScore(lines.rows.data(), m.Height(), m.Width()) +
           FinderLikeScore(lines.columns.data(), m.Width(), m.Height()) + PenaltyDarkBalance(m);
}

std::int32_t TEncoder::PenaltyRuns(const TByteMatrix& m) {
    const Lines lines(m);
    return RunsScore(lines.rows.data(), m.Height(), m.Width()) + RunsScore(lines.columns.data(), m.Width(), m.Height());
}

std::int32_t TEncoder::PenaltyBlocks(const TByteMatrix& m) {
    const T2DByteArray& c = m.CellArray();
    std::int32_t windows = 0;
    for (std::int32_t y = 0; y + 1 < m.Height(); ++y) {
        const std::uint8_t* top = c[y].data();
        const std::uint8_t* bottom = c[y + 1].data();
        for (std::int32_t x = 0; x + 1 < m.Width(); ++x) {
            const std::uint8_t v = top[x];
            windows += ((v ^ top[x + 1]) | (v ^ bottom[x]) | (v ^ bottom[x + 1])) == 0;
        }
    }
    return 3 * windows;
}

std::int32_t TEncoder::PenaltyFinderLike(const TByteMatrix& m) {
    const Lines lines(m);
    return FinderLikeScore(lines.rows.data(), m.Height(), m.Width()) +
           FinderLikeScore(lines.columns.data(), m.Width(), m.Height());
}

std::int32_t TEncoder::PenaltyDarkBalance(const TByteMatrix& m) {
    std::int64_t dark = 0;
    for (const TByteArray& row : m.CellArray())
        dark += std::count(row.begin(), row.end(), std::uint8_t{1});
    const std::int64_t all = std::int64_t{m.Width()} * m.Height();
    if (all == 0)
        return 0;
    return static_cast<std::int32_t>(10 * (10 * std::llabs(2 * dark - all) / all));
}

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
    result.Mask = SelectMask(final, level, versionNumber);
    auto matrix = std::make_unique<TByteMatrix>(version->Dimension(), version->Dimension());
    TMatrixUtil::Build(final, level, versionNumber, result.Mask, *matrix);
    result.SetMatrix(std::move(matrix));
}

}  // namespace pdv
