/*
 * Turns a text into a bitmap with one pixel per module and writes such a bitmap as binary PBM.
 * DesenharQRCode encodes through a temporary TZXingQRCode and has PintarQRCode copy the result, so
 * a text that is too large raises before the picture is touched.
 */
#include "posprinter/qrcode/qrpicture.h"

#include <algorithm>

#include "posprinter/qrcode/encoder.h"

namespace pdv {

void TQRPicture::SetSize(std::int32_t width, std::int32_t height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
}

std::string TQRPicture::ToPBM(std::int32_t scale) const {
    scale = std::max(scale, 1);
    const std::int32_t w = width_ * scale;
    const std::int32_t h = height_ * scale;
    // PBM rows fill whole bytes, the leftmost pixel in the highest bit: 23 pixels take 3 bytes.
    const std::int32_t rowBytes = (w + 7) / 8;
    std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    std::string row(rowBytes, '\0');
    for (std::int32_t y = 0; y < height_; ++y) {
        std::fill(row.begin(), row.end(), '\0');
        for (std::int32_t x = 0; x < w; ++x)
            if (IsBlack(x / scale, y))
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        for (std::int32_t k = 0; k < scale; ++k)
            out += row;
    }
    return out;
}

void PintarQRCode(const TZXingQRCode& qr, TQRPicture& picture) {
    picture.SetSize(qr.Columns(), qr.Rows());
    for (std::int32_t r = 0; r < qr.Rows(); ++r)
        for (std::int32_t c = 0; c < qr.Columns(); ++c)
            picture.SetBlack(c, r, qr.IsBlack(r, c));
}

void DesenharQRCode(std::string_view text, TQRPicture& picture, TQRCodeEncoding encoding) {
    TZXingQRCode qr;
    // The options come before the text because changing one clears the object, while SetData
    // encodes at once.
    qr.SetEncoding(encoding);
    qr.SetQuietZone(1);
    qr.SetData(Utf8ToUtf16(text));
    PintarQRCode(qr, picture);
}

}  // namespace pdv
