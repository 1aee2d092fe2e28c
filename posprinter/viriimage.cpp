/*
 * Recognises BMP, PCX and PNG data and converts images to and from raster strings. A raster string
 * holds rows from top to bottom, each filled up to whole bytes, with the leftmost dot in the
 * highest bit. BMP data gets there directly when monochrome, or through CarregarBitmap and a
 * brightness threshold. From there it can become lines of 0 and 1, bands of column bytes or a new
 * BMP. Malformed input is reported by throwing EVIRiImage, and the format checks return false
 * instead.
 */
#include "posprinter/viriimage.h"

#include <algorithm>

#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr const char* kNaoBMPMono = "Imagem não é BMP Monocromática";
constexpr const char* kNaoPNG = "Imagem não é PNG";

// Reads four bytes, lowest first. Each goes through unsigned char because a plain char may be
// signed, and 0x80 would then spread ones over the higher bits.
std::uint32_t LE32(std::string_view s, std::size_t at) {
    if (at + 4 > s.size())
        throw EVIRiImage("Leitura além do fim da imagem");
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

std::uint16_t LE16(std::string_view s, std::size_t at) {
    if (at + 2 > s.size())
        throw EVIRiImage("Leitura além do fim da imagem");
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// Has no bounds check of its own: callers must make sure that four bytes are there. LerChunkPNG
// tests the remaining size, and LerCabecalhoPNG reads only from a chunk of 13 bytes.
std::uint32_t BE32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Appends the lowest byte first: 62 becomes 3E 00 00 00.
void PutLE32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutLE16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

bool IsBMP(std::string_view stream, bool checkMono) {
    if (stream.size() < 2 || stream.substr(0, 2) != "BM")
        return false;
    if (!checkMono)
        return true;
    // The last field read below, bits per pixel, takes bytes 28 and 29.
    if (stream.size() < 30)
        return false;
    // One plane with one bit per pixel.
    return LE16(stream, 26) == 1 && LE16(stream, 28) == 1;
}

bool IsPCX(std::string_view stream, bool checkMono) {
    if (stream.empty() || static_cast<unsigned char>(stream[0]) != 0x0A)
        return false;
    if (!checkMono)
        return true;
    // Byte 3 is the bits per pixel of a plane and byte 65 the number of planes. Both must be 1,
    // since 1 bit in 3 planes already gives colours.
    return stream.size() > 65 && stream[3] == 1 && stream[65] == 1;
}

bool IsPNG(std::string_view stream, bool checkMono) {
    // The header reader throws on bad data, so a failed read is the answer "no" here.
    try {
        TVIRiPNGHeader h;
        LerCabecalhoPNG(stream, h);
        return h.BitDepth == 1 || !checkMono;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads one chunk at pos and moves pos past it. A zero length returns at once with an empty type
// and pos just after the length field, so the caller must not go on reading from there.
void LerChunkPNG(std::string_view stream, std::size_t& pos, std::uint32_t& length, std::string& type,
                 std::string& data) {
    type.clear();
    data.clear();
    if (pos > stream.size() || stream.size() - pos < 4)
        throw EVIRiImage(kNaoPNG);
    length = BE32(stream, pos);
    pos += 4;
    if (length == 0)
        return;
    // Type, data and CRC must all be there before anything is allocated.
    const std::size_t left = stream.size() - pos;
    // The 8 bytes are the type and the CRC. Testing left first keeps left - 8 from wrapping below
    // zero, and comparing length with the difference avoids adding to a length near 4 GB.
    if (left < 8 || length > left - 8)
        throw EVIRiImage(kNaoPNG);
    type.assign(stream.substr(pos, 4));
    pos += 4;
    data.assign(stream.substr(pos, length));
    // Skips the data and the four CRC bytes.
    pos += length + 4;
}

void LerCabecalhoPNG(std::string_view stream, TVIRiPNGHeader& h) {
    // Reset before any check, so a header used for an earlier image does not keep its values when
    // this one throws.
    h = TVIRiPNGHeader{};
    static constexpr std::string_view kSig("\x89PNG\r\n\x1A\n", 8);
    if (stream.size() < 8 || stream.substr(0, 8) != kSig)
        throw EVIRiImage(kNaoPNG);
    std::size_t pos = 8;
    std::uint32_t length = 0;
    std::string type, data;
    // Each pass either moves pos forward or throws, so the loop ends. An IEND chunk normally has
    // length 0 and stops it through the length test, as its type is not read.
    do {
        LerChunkPNG(stream, pos, length, type, data);
    } while (type != "IHDR" && type != "IEND" && length != 0);
    // 13 bytes are two 4-byte sizes and five single-byte fields. If no such chunk was found, h
    // keeps its defaults and nothing is thrown.
    if (type == "IHDR" && length == 13) {
        h.Width = static_cast<std::int32_t>(BE32(data, 0));
        h.Height = static_cast<std::int32_t>(BE32(data, 4));
        h.BitDepth = static_cast<std::uint8_t>(data[8]);
        h.ColorType = static_cast<std::uint8_t>(data[9]);
        h.CompressionMethod = static_cast<std::uint8_t>(data[10]);
        h.FilterMethod = static_cast<std::uint8_t>(data[11]);
        h.InterlaceMethod = static_cast<std::uint8_t>(data[12]);
    }
}

// Converts a monochrome BMP to a raster string by walking its rows from the end of the data to the
// start, since a BMP with positive height stores the bottom row first. aWidth comes back rounded
// up to a multiple of 8, so 10 dots are reported as 16. The sizes in the header are checked
// against each other and against the data before the walk.
void BMPMonoToRasterStr(std::string_view stream, bool invertImg, std::int32_t& aWidth, std::int32_t& aHeight,
                        std::string& rasterStr) {
    rasterStr.clear();
    aWidth = 0;
    aHeight = 0;
    // The last header field read is the image size, in bytes 34 to 37.
    if (!IsBMP(stream, true) || stream.size() < 38)
        throw EVIRiImage(kNaoBMPMono);
    // Offsets and sizes are kept in 64 bits so that sums and products of 32-bit header values do
    // not overflow.
    const std::int64_t offset = LE32(stream, 10);
    std::int64_t imageSize = LE32(stream, 34);
    const auto width = static_cast<std::int32_t>(LE32(stream, 18));
    aHeight = static_cast<std::int32_t>(LE32(stream, 22));
    if (aHeight < 1)
        throw EVIRiImage(Format("Altura do Bitmap [%d] inválida", aHeight));
    if (width < 1)
        throw EVIRiImage(Format("Largura do Bitmap [%d] inválida", width));
    const std::int64_t size = static_cast<std::int64_t>(stream.size());
    if (offset >= size)
        throw EVIRiImage(kNaoBMPMono);

    // Bytes in a row that carry dots, without the padding. A width of 10 gives n = 2, k = 6 fill
    // bits and the mask 0x3F.
    const std::int64_t n = (static_cast<std::int64_t>(width) + 7) / 8;
    // A row wider than all the data there is: the width lies.
    if (n > size - offset)
        throw EVIRiImage(Format("Largura do Bitmap [%d] inválida", width));
    aWidth = static_cast<std::int32_t>(8 * n);
    const int k = static_cast<int>(8 * n - width);
    const auto fillMask = static_cast<unsigned char>(k > 0 ? (1u << k) - 1 : 0);

    // The header may leave the image size at 0, in which case all data after the offset counts.
    if (imageSize == 0)
        imageSize = size - offset;
    const std::int64_t bits = imageSize * 8;
    // The stride s comes from the image size, not from the width: 8 bytes in 2 rows are 64 bits,
    // 32 a row, so s = 4. An image size of 1 with 1000000 rows gives t = 0 and s = 0, which the
    // check below refuses.
    const std::int64_t t = bits / aHeight;
    const std::int64_t s = (t + 7) / 8;
    if (bits % aHeight != 0)
        imageSize = s * aHeight;
    // A stride shorter than a row never moves backwards through the data
    // (0 would loop for ever) and rows would overlap: the sizes lie.
    if (s < n)
        throw EVIRiImage(Format("Tamanho da imagem do Bitmap [%lld] inválido", static_cast<long long>(imageSize)));

    // Limits the walk to the bytes that exist when the header claims more.
    std::int64_t end = std::min(size - 1, offset + imageSize - 1);
    // n is at most s here, so the reservation stays within the data length plus one row, whatever
    // height the header claims.
    rasterStr.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, (end - offset + 1) / s + 1) * n));
    while (end >= offset) {
        // With offset 62, 70 bytes in all and s = 4, the rows start at 66 and then 62. After that
        // end is 61 and the loop stops.
        const std::int64_t start = end - (s - 1);
        if (start < 0)
            break;
        std::string row(stream.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
        if (static_cast<std::int64_t>(row.size()) < n)
            row.resize(static_cast<std::size_t>(n), '\0');
        // The fill bits are set to 1 so that inversion turns them into 0, which adds no dots at
        // the right edge. A last byte of C0 with mask 3F becomes FF and then 00. Without inversion
        // they stay 1.
        if (fillMask != 0)
            row.back() = static_cast<char>(static_cast<unsigned char>(row.back()) | fillMask);
        if (invertImg) {
            for (char& c : row)
                c = static_cast<char>(~static_cast<unsigned char>(c));
        }
        rasterStr += row;
        end = start - 1;
    }
}

// Decodes an uncompressed BMP of 1, 4, 8, 24 or 32 bits into one 0xRRGGBB value per pixel, top row
// first. A 1-bit image also keeps its original bytes in MonoBMP, which BitmapToRasterStr uses
// instead of the pixels.
TVIRiBitmap CarregarBitmap(std::string_view s) {
    // 54 is the 14-byte file header plus the 40-byte info header.
    if (!IsBMP(s, false) || s.size() < 54)
        throw EVIRiImage("Formato de imagem não suportado");
    TVIRiBitmap bmp;
    const std::uint32_t offset = LE32(s, 10);
    const std::uint32_t headerSize = LE32(s, 14);
    const auto width = static_cast<std::int32_t>(LE32(s, 18));
    const auto heightField = static_cast<std::int32_t>(LE32(s, 22));
    const std::uint16_t bpp = LE16(s, 28);
    const std::uint32_t compression = LE32(s, 30);
    if (bpp == 1) {
        bmp.Mono = true;
        bmp.MonoBMP.assign(s);
    }
    // INT32_MIN is refused because its positive counterpart does not fit the 32-bit Height.
    if (width < 1 || heightField == 0 || heightField == INT32_MIN || compression != 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) {
        throw EVIRiImage("Formato de imagem não suportado");
    }
    // A negative height marks rows stored from the top down.
    const bool topDown = heightField < 0;
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(heightField) : heightField;
    // Rows are padded to multiples of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3, so 12 bytes.
    const std::int64_t stride = ((static_cast<std::int64_t>(width) * bpp + 31) / 32) * 4;
    // Compared by division: stride times height can pass the 64-bit range.
    if (offset > s.size() || stride > static_cast<std::int64_t>(s.size() - offset) / height) {
        throw EVIRiImage("Imagem truncada");
    }
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        std::uint32_t colours = LE32(s, 46);
        // Zero stands for the full palette, and a count beyond what the bits can address is cut
        // down to it: 16 entries for 4 bits.
        if (colours == 0 || colours > (1u << bpp))
            colours = 1u << bpp;
        // The palette follows the info header, whose size is read from the file because it differs
        // between BMP variants.
        const std::size_t palStart = 14 + static_cast<std::size_t>(headerSize);
        for (std::uint32_t i = 0; i < colours; ++i) {
            const std::size_t at = palStart + 4 * i;
            // Entries beyond the end of the stream become black, so the palette still has all its
            // entries. The mask drops the fourth, unused byte.
            palette.push_back(at + 4 <= s.size() ? (LE32(s, at) & 0xFFFFFF) : 0);
        }
    }
    bmp.Width = width;
    bmp.Height = static_cast<std::int32_t>(height);
    // The truncation check above ties this size to the data: at 1 bit per pixel there are at most
    // 8 pixels for each byte present.
    bmp.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) {
        // In a bottom-up file of 10 rows, output row 0 is file row 9.
        const std::int64_t fileRow = topDown ? y : height - 1 - y;
        const auto* row = reinterpret_cast<const unsigned char*>(s.data() + offset + fileRow * stride);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t px = 0;
            switch (bpp) {
                case 1: {
                    // The leftmost pixel is the highest bit: x = 10 takes byte 1, shifted right by
                    // 5.
                    const unsigned idx = (row[x / 8] >> (7 - x % 8)) & 1u;
                    px = idx < palette.size() ? palette[idx] : 0;
                    break;
                }
                case 4: {
                    // The even pixel is in the upper half of the byte, the odd one in the lower
                    // half.
                    const unsigned idx = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                    px = idx < palette.size() ? palette[idx] : 0;
                    break;
                }
                case 8:
                    px = row[x] < palette.size() ? palette[row[x]] : 0;
                    break;
                case 24:
                    // The file stores blue, green, red, so the first byte lands in the lowest
                    // position of 0xRRGGBB.
                    px = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
                    break;
                default:
                    // As for 24 bits, with the fourth byte of each pixel ignored.
                    px = row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16;
                    break;
            }
            bmp.Pixels[static_cast<std::size_t>(y * width + x)] = px;
        }
    }
    return bmp;
}

void BitmapToRasterStr(const TVIRiBitmap& bitmap, bool invertImg, std::int32_t& aWidth, std::int32_t& aHeight,
                       std::string& rasterStr, std::uint8_t luminosidadeLimite) {
    aWidth = 0;
    aHeight = 0;
    rasterStr.clear();
    // A monochrome image is taken from its original bits, so luminosidadeLimite plays no part.
    // aWidth then comes back as a multiple of 8, whereas the colour path below reports the exact
    // width.
    if (bitmap.Mono) {
        BMPMonoToRasterStr(bitmap.MonoBMP, invertImg, aWidth, aHeight, rasterStr);
        return;
    }
    aWidth = bitmap.Width;
    aHeight = bitmap.Height;
    const std::size_t n = (static_cast<std::size_t>(aWidth) + 7) / 8;
    rasterStr.reserve(n * static_cast<std::size_t>(aHeight));
    for (std::int32_t y = 0; y < aHeight; ++y) {
        unsigned char acc = 0;
        int bitsIn = 0;
        for (std::int32_t x = 0; x < aWidth; ++x) {
            const std::uint32_t px = bitmap.Pixels[static_cast<std::size_t>(y) * aWidth + x];
            const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            // Integer form of trunc(0.3 R + 0.59 G + 0.11 B).
            const int lum = (30 * r + 59 * g + 11 * b) / 100;
            // Brighter than the limit gives 1. With limit 127, grey 7F has brightness 127 and
            // gives 0, grey 80 gives 1. Inverted, the two pixels are 1 and 0, and the row becomes
            // 80.
            bool bit = lum > luminosidadeLimite;
            if (invertImg)
                bit = !bit;
            acc = static_cast<unsigned char>(acc << 1 | (bit ? 1 : 0));
            if (++bitsIn == 8) {
                rasterStr.push_back(static_cast<char>(acc));
                acc = 0;
                bitsIn = 0;
            }
        }
        // Moves the bits of an incomplete last byte to the top. The fill bits are 0 with or
        // without inversion.
        if (bitsIn > 0)
            rasterStr.push_back(static_cast<char>(acc << (8 - bitsIn)));
    }
}

// Writes each raster row as a line of 0 and 1. Lines are whole bytes wide, so a width of 10 gives
// 16 characters, fill bits included.
void RasterStrToAscII(std::string_view rasterStr, std::int32_t aWidth, bool invertImg,
                      std::vector<std::string>& lista) {
    lista.clear();
    if (aWidth <= 0)
        throw EVIRiImage("RasterStrToAscII: AWidth é obrigatório");
    const std::size_t n = (static_cast<std::size_t>(aWidth) + 7) / 8;
    // Only complete rows are taken: leftover bytes at the end are ignored.
    for (std::size_t row = 0; (row + 1) * n <= rasterStr.size(); ++row) {
        std::string line;
        line.reserve(n * 8);
        for (std::size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(rasterStr[row * n + i]);
            if (invertImg)
                b = static_cast<unsigned char>(~b);
            for (int bit = 7; bit >= 0; --bit)
                line.push_back((b >> bit) & 1 ? '1' : '0');
        }
        lista.push_back(std::move(line));
    }
}

// The reverse of RasterStrToAscII. The first line sets the width, which is reported without
// rounding, and short lines are filled with 0: "101" becomes 10100000, or A0, with aWidth 3.
void AscIIToRasterStr(const std::vector<std::string>& lista, std::int32_t& aWidth, std::int32_t& aHeight,
                      std::string& rasterStr) {
    rasterStr.clear();
    aHeight = static_cast<std::int32_t>(lista.size());
    aWidth = lista.empty() ? 0 : static_cast<std::int32_t>(lista.front().size());
    const std::size_t w8 = (static_cast<std::size_t>(aWidth) + 7) / 8 * 8;
    for (const std::string& l : lista) {
        std::string line = l;
        if (line.size() < w8)
            line.append(w8 - line.size(), '0');
        for (std::size_t i = 0; i + 8 <= line.size(); i += 8) {
            unsigned char b = 0;
            // Anything but '1' counts as an empty dot.
            for (std::size_t j = 0; j < 8; ++j)
                b = static_cast<unsigned char>(b << 1 | (line[i + j] == '1'));
            rasterStr.push_back(static_cast<char>(b));
        }
    }
}

// Cuts the picture into horizontal bands and writes each one column by column from the left, b
// bytes per column, with the top dot in the highest bit.
void AscIIToColumnStr(const std::vector<std::string>& lista, std::int32_t& aWidth, std::int32_t& aHeight,
                      std::vector<std::string>& bandas, int bytesPorColuna) {
    bandas.clear();
    aHeight = static_cast<std::int32_t>(lista.size());
    aWidth = 0;
    if (aHeight == 0)
        return;
    aWidth = static_cast<std::int32_t>(lista.front().size());
    const std::int32_t c = (aWidth + 7) / 8 * 8;
    // With 0, or a value above the number of rows, one band covers the whole height: 10 rows need
    // b = 2. With 1, the same picture gives two bands of 8 rows.
    const std::int32_t b = (bytesPorColuna == 0 || bytesPorColuna > aHeight) ? (aHeight + 7) / 8 : bytesPorColuna;
    const std::int32_t d = 8 * b;
    // Rounds the height up to whole bands: 10 rows become 16 in both of those cases.
    const std::int32_t rows = d * ((aHeight + d - 1) / d);
    // Positions below the last row or past the end of a line read as empty, so the padding and
    // lines of uneven length need no separate handling.
    auto dot = [&](std::int32_t row, std::int32_t col) {
        if (row >= aHeight)
            return false;
        const std::string& l = lista[static_cast<std::size_t>(row)];
        return col < static_cast<std::int32_t>(l.size()) && l[static_cast<std::size_t>(col)] == '1';
    };
    for (std::int32_t r = 0; r < rows; r += d) {
        std::string band;
        band.reserve(static_cast<std::size_t>(c) * b);
        for (std::int32_t x = 0; x < c; ++x) {
            for (std::int32_t byte = 0; byte < b; ++byte) {
                unsigned char v = 0;
                for (int bit = 0; bit < 8; ++bit)
                    v = static_cast<unsigned char>(v << 1 | dot(r + byte * 8 + bit, x));
                band.push_back(static_cast<char>(v));
            }
        }
        bandas.push_back(std::move(band));
    }
}

// Goes through the text form, whose lines are whole bytes wide, so fill bits in the raster become
// columns of the bands. A width of 0 or less throws in RasterStrToAscII.
void RasterStrToColumnStr(std::string_view rasterStr, std::int32_t aWidth, std::vector<std::string>& bandas,
                          int bytesPorColuna) {
    std::vector<std::string> ascii;
    RasterStrToAscII(rasterStr, aWidth, false, ascii);
    std::int32_t w = 0, h = 0;
    AscIIToColumnStr(ascii, w, h, bandas, bytesPorColuna);
}

// Builds a complete monochrome BMP. The height comes from the data length: 6 bytes at width 9 are
// n = 2 bytes a row and 3 rows, the stride is 4, and the file has 62 + 12 = 74 bytes.
std::string RasterStrToBMPMono(std::string_view rasterStr, std::int32_t aWidth, bool invertImg) {
    const std::size_t n = (static_cast<std::size_t>(std::max(aWidth, 0)) + 7) / 8;
    const std::size_t h = n == 0 ? 0 : rasterStr.size() / n;
    const std::size_t stride = (static_cast<std::size_t>(std::max(aWidth, 0)) + 31) / 32 * 4;
    const auto imageSize = static_cast<std::uint32_t>(h * stride);
    std::string out;
    out.reserve(62 + imageSize);
    out += "BM";
    // The 62 bytes before the data are the file header (14), the info header (40) and two palette
    // entries (8).
    PutLE32(out, imageSize + 62);
    PutLE32(out, 0);
    PutLE32(out, 62);
    PutLE32(out, 40);
    PutLE32(out, static_cast<std::uint32_t>(aWidth));
    // A positive height declares bottom-up rows, which the loop at the end has to match.
    PutLE32(out, static_cast<std::uint32_t>(h));
    PutLE16(out, 1);
    PutLE16(out, 1);
    PutLE32(out, 0);
    PutLE32(out, imageSize);
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, 2);
    PutLE32(out, 0);
    // Colour 0 is black and colour 1 white, four bytes each.
    out.append("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    const std::size_t first = rasterStr.size() - h * n;  // a partial leading row is left out
    // Writes the last raster row first. The test comes before the decrement, so the unsigned
    // counter stops after row 0 and an empty image skips the loop.
    for (std::size_t r = h; r-- > 0;) {
        for (std::size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(rasterStr[first + r * n + i]);
            if (invertImg)
                b = static_cast<unsigned char>(~b);
            out.push_back(static_cast<char>(b));
        }
        // Pads the row to the 4-byte stride.
        out.append(stride - n, '\0');
    }
    return out;
}

}  // namespace pdv
