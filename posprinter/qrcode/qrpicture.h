#pragma once

// A monochrome picture of a QR code, one pixel per module, and its PBM form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "posprinter/qrcode/zxingqrcode.h"

namespace pdv {

class TQRPicture {
public:
    // Resizes to width x height white pixels.
    void SetSize(std::int32_t width, std::int32_t height);
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool IsBlack(std::int32_t x, std::int32_t y) const { return pixels_[y * width_ + x] != 0; }
    void SetBlack(std::int32_t x, std::int32_t y, bool black) { pixels_[y * width_ + x] = black; }

    // Binary PBM (P4), each pixel drawn as scale x scale (1 or more).
    std::string ToPBM(std::int32_t scale = 1) const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Paints the symbol of qr, quiet zone included, one pixel per module.
void PintarQRCode(const TZXingQRCode& qr, TQRPicture& picture);

// Draws the QR code of a UTF-8 text with the encoding given, level L and a
// quiet zone of one module. Raises EQRCodeException for a text too large.
void DesenharQRCode(std::string_view text, TQRPicture& picture, TQRCodeEncoding encoding);

}  // namespace pdv
