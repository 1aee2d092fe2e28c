// Feeds arbitrary bytes to the picture readers of the receipt printer: the
// BMP, PNG and PCX checks, the PNG header reader, the monochrome BMP reader
// and the BMP loader. Each must answer or raise EVIRiImage; none may hang,
// read outside the bytes or allocate more than the input can fill.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "posprinter/viriimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    pdv::IsBMP(s, true);
    pdv::IsPNG(s, true);
    pdv::IsPCX(s, true);
    try {
        pdv::TVIRiPNGHeader h;
        pdv::LerCabecalhoPNG(s, h);
    } catch (const pdv::EVIRiImage&) {
    }
    try {
        std::int32_t w = 0, h = 0;
        std::string raster;
        pdv::BMPMonoToRasterStr(s, true, w, h, raster);
        // Never more rows than the data holds.
        if (raster.size() > size + 8)
            std::abort();
    } catch (const pdv::EVIRiImage&) {
    }
    try {
        const pdv::TVIRiBitmap b = pdv::CarregarBitmap(s);
        std::int32_t w = 0, h = 0;
        std::string raster;
        pdv::BitmapToRasterStr(b, true, w, h, raster, 127);
    } catch (const pdv::EVIRiImage&) {
    }
    return 0;
}
