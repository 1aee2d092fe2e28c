#include "posprinter/qrcode/zxingqrcode.h"

#include <gtest/gtest.h>

#include <climits>

#include "posprinter/qrcode/encoder.h"
#include "posprinter/qrcode/matrixutil.h"
#include "posprinter/qrcode/qrpicture.h"

namespace pdv {
namespace {

TEST(TZXingQRCode, NewObjectHasNoSymbol) {
    TZXingQRCode qr;
    EXPECT_EQ(qr.Rows(), 0);
    EXPECT_EQ(qr.Columns(), 0);
    EXPECT_EQ(qr.QuietZone(), 4);
    EXPECT_EQ(qr.Encoding(), TQRCodeEncoding::qrAuto);
    EXPECT_EQ(qr.ErrorCorrectionLevel(), TQRCorrectionLevel::qrclL);
    for (int r : {INT_MIN, -5, -1, 0, 4, 10, 1000, INT_MAX})
        for (int c : {INT_MIN, -5, -1, 0, 4, 10, 1000, INT_MAX})
            EXPECT_FALSE(qr.IsBlack(r, c)) << r << "," << c;
    // An empty text equals the empty Data: nothing is encoded.
    qr.SetData(u"");
    EXPECT_EQ(qr.Rows(), 0);
    EXPECT_TRUE(qr.Modules().empty());
}

TEST(TZXingQRCode, QuietZoneFramesTheSymbol) {
    TZXingQRCode qr;
    qr.SetData(u"123");
    EXPECT_EQ(qr.Rows(), 29);
    EXPECT_EQ(qr.Columns(), 29);
    ASSERT_EQ(qr.Modules().size(), 21u);
    EXPECT_FALSE(qr.IsBlack(3, 3));
    EXPECT_TRUE(qr.IsBlack(4, 4));  // top-left corner of the top-left finder
    EXPECT_FALSE(qr.IsBlack(28, 28));
    EXPECT_FALSE(qr.IsBlack(-1, 4));
    EXPECT_FALSE(qr.IsBlack(4, 29));
    for (int far : {INT_MIN, INT_MAX}) {
        EXPECT_FALSE(qr.IsBlack(far, 4)) << far;
        EXPECT_FALSE(qr.IsBlack(4, far)) << far;
        EXPECT_FALSE(qr.IsBlack(far, far)) << far;
    }

    // Modules are [column][row]: the dark module sits at column 8, row 13,
    // where the transposed cell (column 13, row 8) is a format bit.
    TQRCode direct;
    TEncoder().Encode(u"123", 0, TErrorCorrectionLevel(TErrorCorrectionLevel::kL), direct);
    for (int x = 0; x < 21; ++x)
        for (int y = 0; y < 21; ++y) {
            ASSERT_EQ(qr.Modules()[x][y], direct.CellAt(x, y) == 1) << x << "," << y;
            ASSERT_EQ(qr.IsBlack(y + 4, x + 4), qr.Modules()[x][y]);
        }

    qr.SetQuietZone(1);
    EXPECT_EQ(qr.Rows(), 0);  // an option change resets
    EXPECT_TRUE(qr.Data().empty());
    qr.SetData(u"123");
    EXPECT_EQ(qr.Rows(), 23);
    EXPECT_TRUE(qr.IsBlack(1, 1));

    for (int bad : {101, -1}) {
        qr.SetQuietZone(bad);
        EXPECT_EQ(qr.QuietZone(), 1);
        EXPECT_EQ(qr.Rows(), 23);
        EXPECT_TRUE(qr.Data() == u"123");
    }
    qr.SetQuietZone(0);
    qr.SetData(u"123");
    EXPECT_EQ(qr.Rows(), 21);
    EXPECT_TRUE(qr.IsBlack(0, 0));
}

TEST(TZXingQRCode, OptionChangesResetAndTheTextEncodesAgain) {
    TZXingQRCode qr;
    qr.SetData(u"abc");
    ASSERT_EQ(qr.Rows(), 29);
    qr.SetEncoding(TQRCodeEncoding::qrAuto);  // same value: nothing happens
    EXPECT_EQ(qr.Rows(), 29);
    qr.SetEncoding(TQRCodeEncoding::qrUTF8NoBOM);
    EXPECT_EQ(qr.Rows(), 0);
    EXPECT_TRUE(qr.Data().empty());
    EXPECT_FALSE(qr.IsBlack(4, 4));
    qr.SetData(u"abc");
    EXPECT_EQ(qr.Rows(), 29);
    qr.SetErrorCorrectionLevel(TQRCorrectionLevel::qrclH);
    EXPECT_EQ(qr.Rows(), 0);

    // An empty text after a non-empty one gives a version 1 symbol whose byte
    // segment is EF BB BF alone: 0100, count 00000011, the three bytes and
    // the terminator, then the pad codewords.
    TZXingQRCode empty;
    empty.SetData(u"x");
    empty.SetData(u"");
    ASSERT_EQ(empty.Modules().size(), 21u);
    const std::uint8_t codewords[19] = {0x40, 0x3E, 0xFB, 0xBB, 0xF0, 0xEC, 0x11, 0xEC, 0x11, 0xEC,
                                        0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    TBitArray data;
    for (std::uint8_t b : codewords)
        data.AppendBits(b, 8);
    const TErrorCorrectionLevel l(TErrorCorrectionLevel::kL);
    const TBitArray final = TEncoder::InterleaveBlocks(data, 26, 19, 1);
    TByteMatrix expected(21, 21);
    TMatrixUtil::Build(final, l, 1, TEncoder::SelectMask(final, l, 1), expected);
    for (int x = 0; x < 21; ++x)
        for (int y = 0; y < 21; ++y)
            ASSERT_EQ(empty.Modules()[x][y], expected.Get(x, y) == 1) << x << "," << y;
}

TEST(TZXingQRCode, LevelSelectsTheBlocks) {
    // 35 digits: version 1 at L (41 digits), 2 at M and Q, 3 at H (34 in v2).
    const std::pair<TQRCorrectionLevel, int> cases[] = {{TQRCorrectionLevel::qrclL, 21},
                                                        {TQRCorrectionLevel::qrclM, 25},
                                                        {TQRCorrectionLevel::qrclQ, 25},
                                                        {TQRCorrectionLevel::qrclH, 29}};
    for (const auto& [level, modules] : cases) {
        TZXingQRCode qr;
        qr.SetErrorCorrectionLevel(level);
        qr.SetData(u"12345678901234567890123456789012345");
        EXPECT_EQ(static_cast<int>(qr.Modules().size()), modules) << static_cast<int>(level);
    }
    // 300 ASCII characters with EF BB BF in front: 303 bytes, version 11.
    TZXingQRCode qr;
    qr.SetEncoding(TQRCodeEncoding::qrUTF8NoBOM);
    qr.SetQuietZone(1);
    qr.SetData(std::u16string(300, u'x'));
    EXPECT_EQ(qr.Modules().size(), 61u);
    EXPECT_EQ(qr.Rows(), 63);
}

TEST(TZXingQRCode, TooLargeTextRaisesAndKeepsThePreviousSymbol) {
    TZXingQRCode qr;
    qr.SetErrorCorrectionLevel(TQRCorrectionLevel::qrclH);
    qr.SetData(u"123");
    ASSERT_EQ(qr.Rows(), 29);
    const std::u16string big(1274, u'z');  // level H holds 1273 bytes
    EXPECT_THROW(qr.SetData(big), EQRCodeException);
    EXPECT_TRUE(qr.Data() == big);
    EXPECT_EQ(qr.Rows(), 29);
    EXPECT_TRUE(qr.IsBlack(4, 4));
    // The same text again changes nothing, so nothing is raised.
    EXPECT_NO_THROW(qr.SetData(big));
}

TEST(DesenharQRCode, OnePixelPerModuleWithAOneModuleMargin) {
    TQRPicture picture;
    DesenharQRCode("123", picture, TQRCodeEncoding::qrUTF8NoBOM);
    ASSERT_EQ(picture.Width(), 23);
    ASSERT_EQ(picture.Height(), 23);
    for (int i = 0; i < 23; ++i) {
        EXPECT_FALSE(picture.IsBlack(i, 0));
        EXPECT_FALSE(picture.IsBlack(0, i));
        EXPECT_FALSE(picture.IsBlack(i, 22));
        EXPECT_FALSE(picture.IsBlack(22, i));
    }
    EXPECT_TRUE(picture.IsBlack(1, 1));
    EXPECT_TRUE(picture.IsBlack(21, 1));  // top-right finder
    EXPECT_TRUE(picture.IsBlack(1, 21));  // bottom-left finder
    EXPECT_FALSE(picture.IsBlack(21, 21));  // no finder bottom right

    // UTF-8 in, UTF-16 to the encoder: the same symbol as the wide text.
    TQRPicture accented, wide;
    DesenharQRCode("p\xC3\xA3o", accented, TQRCodeEncoding::qrUTF8BOM);
    TZXingQRCode qr;
    qr.SetEncoding(TQRCodeEncoding::qrUTF8BOM);
    qr.SetQuietZone(1);
    qr.SetData(u"p\u00E3o");
    PintarQRCode(qr, wide);
    EXPECT_EQ(accented.ToPBM(), wide.ToPBM());

    EXPECT_THROW(DesenharQRCode(std::string(2954, 'a'), picture, TQRCodeEncoding::qrISO88591), EQRCodeException);
}

TEST(TQRPicture, PortableBitmapRowsArePaddedAndScaled) {
    TQRPicture p;
    p.SetSize(10, 2);
    p.SetBlack(0, 0, true);
    p.SetBlack(9, 0, true);
    p.SetBlack(4, 1, true);
    EXPECT_EQ(p.ToPBM(), std::string("P4\n10 2\n\x80\x40\x08\x00", 12));
    const std::string scaled = p.ToPBM(2);
    EXPECT_EQ(scaled, std::string("P4\n20 4\n"
                                  "\xC0\x00\x30\xC0\x00\x30"
                                  "\x00\xC0\x00\x00\xC0\x00",
                                  20));
}

}  // namespace
}  // namespace pdv
