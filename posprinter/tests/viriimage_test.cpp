#include "posprinter/viriimage.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

std::string LE32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A 1-bit BMP with the given header fields and data rows (bottom row first).
std::string Bmp1(std::int32_t w, std::int32_t h, std::uint32_t imageSize, const std::string& data) {
    std::string s = "BM" + LE32(62 + data.size()) + LE32(0) + LE32(62) + LE32(40) + LE32(w) + LE32(h);
    s += std::string("\x01\x00\x01\x00", 4) + LE32(0) + LE32(imageSize) + LE32(0) + LE32(0) + LE32(2) + LE32(0);
    s += std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    return s + data;
}

TEST(VIRiImage, AsciiRasterVectors) {
    std::vector<std::string> l;
    RasterStrToAscII("\x81\xFF", 8, false, l);
    EXPECT_EQ(l, (std::vector<std::string>{"10000001", "11111111"}));
    RasterStrToAscII("\x81\xFF", 8, true, l);
    EXPECT_EQ(l, (std::vector<std::string>{"01111110", "00000000"}));
    EXPECT_THROW(RasterStrToAscII("\x81", 0, false, l), EVIRiImage);

    std::int32_t w = 0, h = 0;
    std::string r;
    AscIIToRasterStr({"101", "111"}, w, h, r);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(r, "\xA0\xE0");
}

TEST(VIRiImage, ColumnBands) {
    std::vector<std::string> art(10, "10000001");
    std::vector<std::string> bands;
    std::int32_t w = 0, h = 0;
    AscIIToColumnStr(art, w, h, bands, 0);
    ASSERT_EQ(bands.size(), 1u);
    ASSERT_EQ(bands[0].size(), 16u);  // 8 columns x 2 bytes
    EXPECT_EQ(bands[0].substr(0, 2), "\xFF\xC0");  // column 1: ten dots
    EXPECT_EQ(bands[0].substr(2, 2), std::string("\x00\x00", 2));
    AscIIToColumnStr(art, w, h, bands, 1);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(bands[1][0]), 0xC0);  // rows 9 and 10 in the top bits
}

TEST(VIRiImage, MonoBmpReadAndRoundTrip) {
    // 10 dots wide: 2 bytes a row, stride 4; rows bottom first.
    const std::string data = std::string("\x00\x3F\x00\x00", 4) + std::string("\xFF\xC0\x00\x00", 4);
    std::int32_t w = 0, h = 0;
    std::string r;
    BMPMonoToRasterStr(Bmp1(10, 2, 8, data), true, w, h, r);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 2);
    // Top row first; inverted; the six fill bits of the second byte are 0.
    EXPECT_EQ(r, std::string("\x00\x00\xFF\xC0", 4));
    // Image size 0 is taken from the stream size.
    BMPMonoToRasterStr(Bmp1(10, 2, 0, data), true, w, h, r);
    EXPECT_EQ(r, std::string("\x00\x00\xFF\xC0", 4));

    const std::string raster = std::string("\x81\x00\xFF\x80\x3C\x00", 6);
    const std::string bmp = RasterStrToBMPMono(raster, 9, true);
    EXPECT_EQ(bmp.size(), 62u + 3 * 4);
    EXPECT_TRUE(IsBMP(bmp, true));
    BMPMonoToRasterStr(bmp, true, w, h, r);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(r, raster);
}

TEST(VIRiImage, MalformedBmpRaisesWithoutLooping) {
    std::int32_t w = 0, h = 0;
    std::string r;
    const std::string row(4, '\0');
    EXPECT_THROW(BMPMonoToRasterStr(Bmp1(8, -2, 8, row + row), true, w, h, r), EVIRiImage);  // top-down
    // Image size far below height: the stride comes out 0.
    EXPECT_THROW(BMPMonoToRasterStr(Bmp1(8, 1000000, 1, row), true, w, h, r), EVIRiImage);
    EXPECT_THROW(BMPMonoToRasterStr(Bmp1(8, 0x7FFFFFFF, 0, row), true, w, h, r), EVIRiImage);
    // Width wider than the stride: rows would overlap.
    EXPECT_THROW(BMPMonoToRasterStr(Bmp1(800, 2, 8, row + row), true, w, h, r), EVIRiImage);
    EXPECT_THROW(BMPMonoToRasterStr(Bmp1(0, 2, 8, row + row), true, w, h, r), EVIRiImage);
    EXPECT_THROW(BMPMonoToRasterStr(Bmp1(0x7FFFFFFF, 2, 8, row + row), true, w, h, r), EVIRiImage);
    EXPECT_THROW(BMPMonoToRasterStr("BM", true, w, h, r), EVIRiImage);
    // A lying image size larger than the data reads only what is there.
    BMPMonoToRasterStr(Bmp1(8, 2, 0x7FFFFFF0, row + row), true, w, h, r);
    EXPECT_LE(r.size(), 8u);
}

TEST(VIRiImage, PngHeaderAndHugeChunk) {
    const std::string sig("\x89PNG\r\n\x1A\n", 8);
    const std::string ihdr = std::string("\x00\x00\x00\x0DIHDR", 8) +
                             std::string("\x00\x00\x01\x00\x00\x00\x00\x20", 8) +
                             std::string("\x08\x00\x00\x00\x00", 5) + std::string(4, '\0');
    TVIRiPNGHeader hdr;
    LerCabecalhoPNG(sig + ihdr, hdr);
    EXPECT_EQ(hdr.Width, 256);
    EXPECT_EQ(hdr.Height, 32);
    EXPECT_EQ(hdr.BitDepth, 8);
    EXPECT_FALSE(IsPNG(sig + ihdr, true));
    EXPECT_TRUE(IsPNG(sig + ihdr, false));
    EXPECT_FALSE(IsPNG(Bmp1(8, 1, 4, std::string(4, '\0')), false));
    EXPECT_THROW(LerCabecalhoPNG("not a png", hdr), EVIRiImage);
    // A chunk claiming 4 GB: refused before anything is allocated.
    const std::string huge = sig + std::string("\xFF\xFF\xFF\xF0tEXt", 8) + "abc";
    EXPECT_THROW(LerCabecalhoPNG(huge, hdr), EVIRiImage);
    EXPECT_FALSE(IsPNG(huge, false));
}

TEST(VIRiImage, ColourBitmapThreshold) {
    TVIRiBitmap b;
    b.Width = 2;
    b.Height = 1;
    b.Pixels = {0x7F7F7F, 0x808080};
    std::int32_t w = 0, h = 0;
    std::string r;
    BitmapToRasterStr(b, true, w, h, r, 127);
    EXPECT_EQ(r, "\x80");  // grey 7F prints, grey 80 does not
}

TEST(VIRiImage, FormatChecks) {
    std::string bmp24 = Bmp1(1, 1, 4, std::string(4, '\0'));
    bmp24[28] = 24;
    EXPECT_FALSE(IsBMP(bmp24, true));
    EXPECT_TRUE(IsBMP(bmp24, false));
    std::string pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[3] = 1;
    pcx[65] = 1;
    EXPECT_TRUE(IsPCX(pcx, true));
    pcx[65] = 3;
    EXPECT_FALSE(IsPCX(pcx, true));
    EXPECT_TRUE(IsPCX(pcx, false));
}

}  // namespace
}  // namespace pdv
