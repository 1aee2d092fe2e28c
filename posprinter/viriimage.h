#pragma once

// Monochrome pictures in the byte layouts receipt printers take.
// Raster string: rows top first, ceil(W / 8) bytes a row, most significant
// bit the leftmost dot, 1 a printed dot. Streams are byte strings read from
// position 0; every reader checks its lengths against the bytes it has, so
// a header that lies raises instead of reading or allocating past the data.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

class EVIRiImage : public std::runtime_error {
public:
    explicit EVIRiImage(const std::string& message) : std::runtime_error(message) {}
};

// A decoded picture: 24-bit pixels, row by row from the top, and whether the
// file held one bit per pixel (kept as the original BMP for the mono reader).
struct TVIRiBitmap {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint32_t> Pixels;  // 0x00RRGGBB, Width * Height
    bool Mono = false;
    std::string MonoBMP;  // the 1-bit file itself when Mono
};

bool IsBMP(std::string_view stream, bool checkMono);
bool IsPNG(std::string_view stream, bool checkMono);
bool IsPCX(std::string_view stream, bool checkMono);

struct TVIRiPNGHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColorType = 0;
    std::uint8_t CompressionMethod = 0;
    std::uint8_t FilterMethod = 0;
    std::uint8_t InterlaceMethod = 0;
};
void LerCabecalhoPNG(std::string_view stream, TVIRiPNGHeader& header);
// Reads one chunk at pos and moves pos past it. A length beyond the bytes
// left raises (the length field is not trusted).
void LerChunkPNG(std::string_view stream, std::size_t& pos, std::uint32_t& length, std::string& type,
                 std::string& data);

void BMPMonoToRasterStr(std::string_view stream, bool invertImg, std::int32_t& aWidth, std::int32_t& aHeight,
                        std::string& rasterStr);
// Loads a BMP (1, 4, 8, 24 or 32 bits, uncompressed) into a picture.
TVIRiBitmap CarregarBitmap(std::string_view stream);
void BitmapToRasterStr(const TVIRiBitmap& bitmap, bool invertImg, std::int32_t& aWidth, std::int32_t& aHeight,
                       std::string& rasterStr, std::uint8_t luminosidadeLimite);

void RasterStrToAscII(std::string_view rasterStr, std::int32_t aWidth, bool invertImg, std::vector<std::string>& lista);
void AscIIToRasterStr(const std::vector<std::string>& lista, std::int32_t& aWidth, std::int32_t& aHeight,
                      std::string& rasterStr);
void RasterStrToColumnStr(std::string_view rasterStr, std::int32_t aWidth, std::vector<std::string>& bandas,
                          int bytesPorColuna);
void AscIIToColumnStr(const std::vector<std::string>& lista, std::int32_t& aWidth, std::int32_t& aHeight,
                      std::vector<std::string>& bandas, int bytesPorColuna);
// A 1-bit BMP with a 62-byte header (palette black, white).
std::string RasterStrToBMPMono(std::string_view rasterStr, std::int32_t aWidth, bool invertImg);

}  // namespace pdv
