#pragma once

// A text as a QR code: a square grid of dark and light modules surrounded by
// a light margin (the quiet zone). Set the options first and the text last.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

// The ordinal is the encoder's option. qrUTF8NoBOM writes EF BB BF before
// the UTF-8 text; qrUTF8BOM writes the UTF-8 text alone.
enum class TQRCodeEncoding : std::uint8_t {
    qrAuto,
    qrNumeric,
    qrAlphanumeric,
    qrISO88591,
    qrUTF8NoBOM,
    qrUTF8BOM,
};

enum class TQRCorrectionLevel : std::uint8_t { qrclL, qrclM, qrclQ, qrclH };

// Indexed [column][row]; true is a dark module.
using T2DBooleanArray = std::vector<std::vector<bool>>;

class TZXingQRCode {
public:
    TZXingQRCode() = default;

    // Encodes at once when the text differs from Data. Raises
    // EQRCodeException when it does not fit version 40 at the level; Data
    // then holds the new text and the previous symbol stays.
    void SetData(std::u16string_view text);
    // Each resets the object (no symbol, Data empty) when the value changes.
    // A quiet zone outside 0..100 is ignored.
    void SetEncoding(TQRCodeEncoding value);
    void SetErrorCorrectionLevel(TQRCorrectionLevel value);
    void SetQuietZone(std::int32_t value);
    void Clear();

    const std::u16string& Data() const { return data_; }
    TQRCodeEncoding Encoding() const { return encoding_; }
    TQRCorrectionLevel ErrorCorrectionLevel() const { return level_; }
    std::int32_t QuietZone() const { return quietZone_; }
    std::int32_t Rows() const { return rows_; }
    std::int32_t Columns() const { return rows_; }  // the symbol is square
    // The symbol without its quiet zone.
    const T2DBooleanArray& Modules() const { return modules_; }

    // Whether the module at (Row, Column) of the padded symbol is dark; any
    // coordinates may be asked, the margin and the outside reading light.
    bool IsBlack(std::int32_t row, std::int32_t column) const;

    // One encoding, without quiet zone. levelIndicator is the two-bit
    // indicator (L 1, M 0, Q 3, H 2).
    static T2DBooleanArray GenerateQRCode(std::u16string_view text, std::int32_t encodeOption,
                                          std::int32_t levelIndicator);

private:
    void Update();

    std::u16string data_;
    std::int32_t rows_ = 0;
    TQRCodeEncoding encoding_ = TQRCodeEncoding::qrAuto;
    std::int32_t quietZone_ = 4;
    TQRCorrectionLevel level_ = TQRCorrectionLevel::qrclL;
    T2DBooleanArray modules_;
};

}  // namespace pdv
