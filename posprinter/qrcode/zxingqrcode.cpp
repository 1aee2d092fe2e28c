/*
 * Keeps a text, its options and the module grid made from them, and answers colour queries with
 * the quiet zone added around the grid. SetData runs the encoder through Update, while changing an
 * option only clears the object, so the text has to be set again afterwards.
 */
#include "posprinter/qrcode/zxingqrcode.h"

#include "posprinter/qrcode/encoder.h"

namespace pdv {

namespace {

std::int32_t LevelIndicator(TQRCorrectionLevel level) {
    switch (level) {
        case TQRCorrectionLevel::qrclL:
            return TErrorCorrectionLevel::kL;
        case TQRCorrectionLevel::qrclM:
            return TErrorCorrectionLevel::kM;
        case TQRCorrectionLevel::qrclQ:
            return TErrorCorrectionLevel::kQ;
        case TQRCorrectionLevel::qrclH:
            return TErrorCorrectionLevel::kH;
    }
    return TErrorCorrectionLevel::kL;
}

}  // namespace

void TZXingQRCode::SetData(std::u16string_view text) {
    if (text == data_)
        return;
    data_ = text;
    Update();
}

void TZXingQRCode::SetEncoding(TQRCodeEncoding value) {
    if (value == encoding_)
        return;
    encoding_ = value;
    Clear();
}

void TZXingQRCode::SetErrorCorrectionLevel(TQRCorrectionLevel value) {
    if (value == level_)
        return;
    level_ = value;
    Clear();
}

void TZXingQRCode::SetQuietZone(std::int32_t value) {
    if (value == quietZone_ || value < 0 || value > 100)
        return;
    quietZone_ = value;
    Clear();
}

void TZXingQRCode::Clear() {
    modules_.clear();
    rows_ = 0;
    // Emptying the text as well lets SetData accept the same text again; otherwise its equality
    // test would skip the encoding.
    data_.clear();
}

void TZXingQRCode::Update() {
    // If the encoding raises, neither modules_ nor rows_ has changed, so they still match. A grid
    // of 21 with a quiet zone of 4 gives 29 rows.
    modules_ = GenerateQRCode(data_, static_cast<std::int32_t>(encoding_), LevelIndicator(level_));
    rows_ = static_cast<std::int32_t>(modules_.size()) + 2 * quietZone_;
}

bool TZXingQRCode::IsBlack(std::int32_t row, std::int32_t column) const {
    // In 64 bits, so that coordinates near the ends of the 32-bit range
    // cannot overflow.
    const std::int64_t r = std::int64_t{row} - quietZone_;
    const std::int64_t c = std::int64_t{column} - quietZone_;
    const std::int64_t size = std::int64_t{rows_} - 2 * quietZone_;
    // After Clear the size is zero or negative, so every query ends here and the empty grid is
    // never indexed.
    if (r < 0 || c < 0 || r >= size || c >= size)
        return false;
    return modules_[c][r];
}

T2DBooleanArray TZXingQRCode::GenerateQRCode(std::u16string_view text, std::int32_t encodeOption,
                                             std::int32_t levelIndicator) {
    const TErrorCorrectionLevel level(levelIndicator);
    TQRCode result;
    TEncoder().Encode(text, encodeOption, level, result);
    T2DBooleanArray out;
    // Without a square matrix the grid stays empty.
    if (result.Matrix && result.Matrix->Width() == result.Matrix->Height()) {
        const std::int32_t n = result.Matrix->Width();
        out.assign(n, std::vector<bool>(n, false));
        for (std::int32_t x = 0; x < n; ++x)
            for (std::int32_t y = 0; y < n; ++y)
                out[x][y] = result.Matrix->Get(x, y) == 1;
    }
    return out;
}

}  // namespace pdv
