#pragma once

// Turns a text into a QR code (model 2): one data segment in numeric,
// alphanumeric or byte mode, the smallest version that holds it, Reed-Solomon
// blocks, and the data mask with the lowest penalty.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "posprinter/qrcode/bitmatrix.h"
#include "posprinter/qrcode/qrversion.h"

namespace pdv {

// Raised when a text needs more data codewords than version 40 holds at the
// requested level.
class EQRCodeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TMode : std::uint8_t {
    mdTerminator,
    mdNumeric,
    mdAlphanumeric,
    mdStructuredAppend,
    mdByte,
    mdECI,
    mdKanji,
    mdFNC1FirstPosition,
    mdFNC1SecondPosition,
    mdHanzi,
};

std::int32_t ModeIndicator(TMode mode);  // the 4-bit mode indicator
// Width of the character-count field in the given version.
std::int32_t ModeCharacterCountBits(TMode mode, std::int32_t version);
// Value in the 45-character alphanumeric table, or -1.
std::int32_t AlphanumericValue(char16_t c);

// ECI designators are never written: UTF-8 and ISO-8859-1 data both travel
// in a plain byte segment.
struct TCharacterSetECI {};

class TBlockPair {
public:
    TBlockPair(TByteArray data, TByteArray ec) : data_(std::move(data)), ec_(std::move(ec)) {}
    const TByteArray& DataBytes() const { return data_; }
    const TByteArray& ECBytes() const { return ec_; }

private:
    TByteArray data_;
    TByteArray ec_;
};

struct TQRCode {
    TMode Mode = TMode::mdTerminator;
    std::optional<TErrorCorrectionLevel> Level;
    std::int32_t VersionNumber = -1;
    std::int32_t MatrixWidth = -1;
    std::int32_t Mask = -1;
    std::int32_t TotalBytes = -1;
    std::int32_t DataBytes = -1;
    std::int32_t ECBytes = -1;
    std::int32_t BlockCount = -1;
    std::unique_ptr<TByteMatrix> Matrix;

    void SetMatrix(std::unique_ptr<TByteMatrix> matrix) { Matrix = std::move(matrix); }
    void SetLevel(const TErrorCorrectionLevel& level) { Level = level; }
    std::int32_t CellAt(std::int32_t x, std::int32_t y) const { return Matrix->Get(x, y); }
    static bool IsValidMask(std::int32_t mask) { return mask >= 0 && mask <= 7; }
    void SetSizes(std::int32_t version, std::int32_t total, std::int32_t data, std::int32_t blocks,
                  std::int32_t ecBytes, std::int32_t matrixWidth);
    bool IsValid() const;
};

// Encode options: 0 automatic, 1 numeric, 2 alphanumeric, 3 ISO-8859-1
// bytes, 4 EF BB BF followed by the UTF-8 text, 5 the UTF-8 text alone.
class TEncoder {
public:
    // Raises EQRCodeException when the text does not fit version 40 at the
    // level; result is then untouched.
    void Encode(std::u16string_view text, std::int32_t option, const TErrorCorrectionLevel& level,
                TQRCode& result) const;

    // The mode for the option; automatic selection may change the option
    // (to 3 for texts within ISO-8859-1, to 4 otherwise).
    static TMode SelectMode(std::u16string_view text, std::int32_t& option);
    // The text without the code units the mode cannot carry.
    static std::u16string FilterContent(std::u16string_view text, TMode mode, std::int32_t option);
    // The bytes a byte-mode segment carries for the option.
    static std::string SegmentBytes(std::u16string_view text, std::int32_t option);
    static void AppendSegmentData(std::u16string_view text, TMode mode, std::int32_t option, TBitArray& bits);
    static void AppendCharacterCount(std::int32_t count, TMode mode, std::int32_t version, TBitArray& bits);
    // Terminator, bit padding and 0xEC/0x11 pad codewords up to dataCodewords.
    static void AddTerminatorAndPadding(std::int32_t dataCodewords, TBitArray& bits);
    // Data and error-correction codewords of block blockId.
    static void BlockSizes(std::int32_t total, std::int32_t data, std::int32_t blocks, std::int32_t blockId,
                           std::int32_t& dataInBlock, std::int32_t& ecInBlock);
    static TByteArray ComputeECBytes(const TByteArray& data, std::int32_t ecCount);
    // The final codeword sequence; empty when the sizes do not add up.
    static TBitArray InterleaveBlocks(const TBitArray& bits, std::int32_t total, std::int32_t data,
                                      std::int32_t blocks);
    static std::int32_t SelectMask(const TBitArray& bits, const TErrorCorrectionLevel& level, std::int32_t version);

    static std::int32_t MaskPenalty(const TByteMatrix& m);
    static std::int32_t PenaltyRuns(const TByteMatrix& m);
    static std::int32_t PenaltyBlocks(const TByteMatrix& m);
    static std::int32_t PenaltyFinderLike(const TByteMatrix& m);
    static std::int32_t PenaltyDarkBalance(const TByteMatrix& m);
};

// UTF-8 form of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-16 form of a UTF-8 text; an invalid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace pdv
