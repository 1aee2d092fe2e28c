/*
 * Follows a text on its way to a finished QR symbol, first stage by stage and then through
 * TEncoder::Encode as a whole. The stages depend on their order: SelectMode settles the option,
 * FilterContent drops what that option does not keep, AppendSegmentData writes the bits, and the
 * version is picked from their number before the count, terminator and padding can be added.
 * BuildData replays this order for the tests that compare raw codewords, and VersionOneCodewords
 * adds the error correction for those that score masks. Expected results stand as hex strings, bit
 * counts and penalty scores.
 */
#include "posprinter/qrcode/encoder.h"

#include <gtest/gtest.h>

#include "posprinter/qrcode/matrixutil.h"

namespace pdv {
namespace {

using Level = TErrorCorrectionLevel;

// Separates the bytes with single spaces and adds none at the ends, so n bytes give 3n - 1
// characters and an empty array gives an empty string. The segment test relies on that length.
std::string Hex(const TByteArray& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string Hex(std::string_view bytes) { return Hex(TByteArray(bytes.begin(), bytes.end())); }

// Both offset and count are in whole codewords; only the call to CopyToBytes needs the start in
// bits, hence the factor 8.
TByteArray Bytes(const TBitArray& bits, int offset, int count) {
    TByteArray out(count);
    bits.CopyToBytes(offset * 8, out, 0, count);
    return out;
}

// The padded data codewords the encoder builds for a text, before blocks.
struct DataCodewords {
    TMode mode;
    int version;
    TBitArray bits;
};

// The option is taken by value because SelectMode may change it: 0 becomes 3 or 4 when the text
// needs byte mode. The later steps must see the changed value, so SelectMode has to come first.
DataCodewords BuildData(std::u16string_view text, int option, const Level& level) {
    DataCodewords d;
    d.mode = TEncoder::SelectMode(text, option);
    const std::u16string content = TEncoder::FilterContent(text, d.mode, option);
    TBitArray data;
    TEncoder::AppendSegmentData(content, d.mode, option, data);
    // The version is not known yet, so the count field is measured at the width it has in version
    // 1. For "123" that makes 4 + 10 bits of header and 10 bits of data, 24 in all, which selects
    // version 1.
    const int headerAndCount = 4 + ModeCharacterCountBits(d.mode, 1);
    d.version = TVersion::SelectVersion(headerAndCount + data.Size(), level)->VersionNumber();
    d.bits.AppendBits(ModeIndicator(d.mode), 4);
    // Byte mode counts encoded bytes, including a byte order mark, while the other modes count
    // characters. The euro sign is one character but three bytes in UTF-8, so the text length
    // would be wrong there.
    const int count = d.mode == TMode::mdByte ? data.SizeInBytes() : static_cast<int>(content.size());
    TEncoder::AppendCharacterCount(count, d.mode, d.version, d.bits);
    d.bits.AppendBitArray(data);
    // Fills the string up to the data capacity of the chosen version and level, the exact length
    // InterleaveBlocks expects.
    TEncoder::AddTerminatorAndPadding(TVersion::VersionForNumber(d.version)->DataCodewords(level), d.bits);
    return d;
}

// The interleaved codewords of a text that fits version 1 (a single block).
TBitArray VersionOneCodewords(std::u16string_view text, const Level& level) {
    // The sizes passed on are those of version 1 whatever version BuildData picked, so a longer
    // text would arrive with more data codewords than announced here.
    const int data = TVersion::VersionForNumber(1)->DataCodewords(level);
    return TEncoder::InterleaveBlocks(BuildData(text, 0, level).bits, 26, data, 1);
}

TEST(QREncoder, ModeSelectionFilteringAndSegmentBytes) {
    struct Case {
        const char* name;
        std::u16string text;
        int option;
        TMode mode;
        // SelectMode writes its decision back into the option. Only option 0 is changed, and only
        // in byte mode: to 3 if all characters are at most 0xFF, to 4 otherwise and for the empty
        // text.
        int optionAfter;
        std::u16string content;  // what survives filtering
        std::string bytes;  // byte-mode payload, hex
    };
    const Case cases[] = {
        {"digits", u"123", 0, TMode::mdNumeric, 0, u"123", ""},
        {"alphanumeric", u"ABC-123", 0, TMode::mdAlphanumeric, 0, u"ABC-123", ""},
        {"latin-1", u"abc", 0, TMode::mdByte, 3, u"abc", "61 62 63"},
        {"latin-1 accent", u"p\u00E3o", 0, TMode::mdByte, 3, u"p\u00E3o", "70 E3 6F"},
        {"above 0xFF", u"R\u20AC", 0, TMode::mdByte, 4, u"R\u20AC", "EF BB BF 52 E2 82 AC"},
        {"empty", u"", 0, TMode::mdByte, 4, u"", "EF BB BF"},
        {"numeric drops letters", u"12a3", 1, TMode::mdNumeric, 1, u"123", ""},
        {"alphanumeric drops lower case", u"https://x.com/A1?p=2", 2, TMode::mdAlphanumeric, 2, u"://./A12", ""},
        {"iso drops wide", u"a\u0100b", 3, TMode::mdByte, 3, u"ab", "61 62"},
        {"utf-8 with BOM bytes", u"\u00E9", 4, TMode::mdByte, 4, u"\u00E9", "EF BB BF C3 A9"},
        {"utf-8 alone", u"\u00E9", 5, TMode::mdByte, 5, u"\u00E9", "C3 A9"},
        {"surrogate pair", u"\U0001F600", 5, TMode::mdByte, 5, u"\U0001F600", "F0 9F 98 80"},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)), 5, TMode::mdByte, 5,
         std::u16string(1, char16_t(0xD800)), "EF BF BD"},
        {"unknown option", u"abc", 9, TMode::mdByte, 9, u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SelectMode needs a variable it can change, and the table entry is const.
        int option = c.option;
        const TMode mode = TEncoder::SelectMode(c.text, option);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(option, c.optionAfter);
        const std::u16string content = TEncoder::FilterContent(c.text, mode, option);
        EXPECT_TRUE(content == c.content);
        if (mode == TMode::mdByte) {
            EXPECT_EQ(Hex(TEncoder::SegmentBytes(content, option)), c.bytes);
            TBitArray bits;
            TEncoder::AppendSegmentData(content, mode, option, bits);
            // Derives the byte count from the length of the hex text: "70 E3 6F" has 8 characters,
            // and 3 * 3 - 1 = 8. The subtraction is left out for an empty segment, which has no
            // separator to save.
            EXPECT_EQ(bits.SizeInBytes() * 3 - (bits.Size() ? 1 : 0), static_cast<int>(c.bytes.size()));
        }
    }
}

TEST(QREncoder, SegmentBitsOfEachMode) {
    struct Case {
        std::u16string text;
        TMode mode;
        int bits;
        std::string bytes;  // the data bits padded to whole bytes, hex
    };
    // Numeric mode packs three digits into 10 bits, a remaining pair into 7 and a single digit
    // into 4. Alphanumeric mode packs a pair as first * 45 + second into 11 bits and a single
    // character into 6: "AC" is 10 * 45 + 12 = 462, "-4" is 41 * 45 + 4 = 1849, and "2" takes 6
    // bits, 28 in total.
    const Case cases[] = {
        {u"123", TMode::mdNumeric, 10, "1E C0"},  // 123 = 0001111011
        {u"1234", TMode::mdNumeric, 14, "1E D0"},  // + 4 in 4 bits
        {u"12345", TMode::mdNumeric, 17, "1E D6 80"},  // + 45 in 7 bits
        {u"AC-42", TMode::mdAlphanumeric, 28, "39 DC E4 20"},  // (10,12) (41,4) (2)
        {u"A", TMode::mdAlphanumeric, 6, "28"},
    };
    for (const Case& c : cases) {
        TBitArray bits;
        TEncoder::AppendSegmentData(c.text, c.mode, 0, bits);
        EXPECT_EQ(bits.Size(), c.bits);
        // The size in bytes is rounded up, so the last byte also shows the zero bits behind the
        // segment: 17 bits are read as three bytes, the last one 80.
        EXPECT_EQ(Hex(Bytes(bits, 0, bits.SizeInBytes())), c.bytes);
    }
}

TEST(QREncoder, NumericExampleAtLevelM) {
    // Automatic choice and explicit numeric mode must lead to the same codewords for a text of
    // digits only.
    for (int option : {0, 1}) {
        const Level m(Level::kM);
        const DataCodewords d = BuildData(u"01234567", option, m);
        EXPECT_EQ(d.mode, TMode::mdNumeric);
        EXPECT_EQ(d.version, 1);
        // Header, count and digits take 4 + 10 + 27 = 41 bits. The terminator makes 45, zeros fill
        // up to 48, and ten pad codewords complete the 16 that level M holds in version 1.
        EXPECT_EQ(Hex(Bytes(d.bits, 0, 16)), "10 20 0C 56 61 80 EC 11 EC 11 EC 11 EC 11 EC 11");
        const TBitArray final = TEncoder::InterleaveBlocks(d.bits, 26, 16, 1);
        ASSERT_EQ(final.Size(), 26 * 8);
        // With a single block nothing is interleaved: the 16 data codewords come first and the 10
        // error-correction codewords start at offset 16.
        EXPECT_EQ(Hex(Bytes(final, 16, 10)), "A5 24 D4 C1 ED 36 C7 87 2C 55");
    }
}

TEST(QREncoder, TerminatorAndPadCodewords) {
    const DataCodewords d = BuildData(u"123", 0, Level(Level::kL));
    EXPECT_EQ(d.version, 1);
    // 0001 | 0000000011 | 0001111011 | 0000, then EC 11 alternately.
    EXPECT_EQ(Hex(Bytes(d.bits, 0, 19)), "10 0C 7B 00 EC 11 EC 11 EC 11 EC 11 EC 11 EC 11 EC 11 EC");

    // Two bits left: the terminator is cut short to two bits.
    TBitArray almost;
    almost.AppendBits(0x3FFFFF, 22);
    TEncoder::AddTerminatorAndPadding(3, almost);
    EXPECT_EQ(almost.Size(), 24);
    EXPECT_EQ(Hex(Bytes(almost, 0, 3)), "FF FF FC");

    // A string already longer than the data capacity is left alone.
    TBitArray tooLong;
    tooLong.AppendBits(0xFFFF, 16);
    // The capacity given is one codeword, 8 bits, against the 16 already present. Nothing may be
    // cut off or added.
    TEncoder::AddTerminatorAndPadding(1, tooLong);
    EXPECT_EQ(tooLong.Size(), 16);
}

TEST(QREncoder, BlocksEndWithTheLongOnesAndInterleave) {
    // Version 5 Q: 134 codewords, 62 data, 4 blocks: 15, 15, 16, 16 data
    // codewords, 18 error-correction codewords each.
    int data = 0, ec = 0;
    const int expectedData[] = {15, 15, 16, 16};
    for (int b = 0; b < 4; ++b) {
        // 62 data codewords over 4 blocks leave a remainder of 2, so the last two blocks get 16
        // instead of 15. The 134 - 62 = 72 others divide evenly into 18 per block.
        TEncoder::BlockSizes(134, 62, 4, b, data, ec);
        EXPECT_EQ(data, expectedData[b]);
        EXPECT_EQ(ec, 18);
    }
    // Each codeword holds its own index, so a value found in the interleaved result tells which
    // input position it came from.
    TBitArray bits;
    for (int i = 0; i < 62; ++i)
        bits.AppendBits(i, 8);
    const TBitArray final = TEncoder::InterleaveBlocks(bits, 134, 62, 4);
    ASSERT_EQ(final.Size(), 134 * 8);
    // Block starts: 0, 15, 30, 46. Data column by column, then the extra
    // codeword of each long block, then the error correction.
    EXPECT_EQ(Hex(Bytes(final, 0, 8)), "00 0F 1E 2E 01 10 1F 2F");
    // Offset 56 is column 14, the last one all four blocks have: indices 14, 15 + 14, 30 + 14 and
    // 46 + 14. Then only the two long blocks have a codeword left, 45 and 61.
    EXPECT_EQ(Hex(Bytes(final, 56, 6)), "0E 1D 2C 3C 2D 3D");
    // Every block's error correction, computed on its own, stands in column
    // b of the error-correction part: the blocks share one encoder and none
    // may leave anything behind for the next.
    const int blockStart[] = {0, 15, 30, 46};
    for (int b = 0; b < 4; ++b) {
        // The error correction follows the 62 data codewords and is interleaved by four: codeword
        // 1 of block 2 stands at 62 + 4 * 1 + 2 = 68.
        const TByteArray ec = TEncoder::ComputeECBytes(Bytes(bits, blockStart[b], expectedData[b]), 18);
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(Bytes(final, 62 + 4 * i + b, 1)[0], ec[i]) << "block " << b << ", codeword " << i;
    }

    // Sizes that do not add up give nothing.
    EXPECT_EQ(TEncoder::InterleaveBlocks(bits, 134, 61, 4).Size(), 0);
}

TEST(QREncoder, VersionIsTheSmallestThatHoldsTheCountAtItsOwnWidth) {
    TQRCode r;
    TEncoder().Encode(std::u16string(271, u'a'), 3, Level(Level::kL), r);
    EXPECT_EQ(r.VersionNumber, 10);  // 4 + 16 + 2168 bits = 274 codewords
    TQRCode r2;
    // With the 8-bit count of the smaller versions this would be 4 + 8 + 2176 = 2188 bits and
    // would seem to fit the 2192 of version 10. The 16-bit count that version 10 uses makes it
    // 2196, so the choice has to move on to 11.
    TEncoder().Encode(std::u16string(272, u'a'), 3, Level(Level::kL), r2);
    EXPECT_EQ(r2.VersionNumber, 11);
    // 17 bytes fit version 1 at L with an 8-bit count (4 + 8 + 136 = 148
    // bits = 18.5 codewords); 18 do not.
    TQRCode r3;
    TEncoder().Encode(std::u16string(17, u'a'), 3, Level(Level::kL), r3);
    EXPECT_EQ(r3.VersionNumber, 1);
    // 4 + 8 + 144 = 156 bits exceed the 152 that version 1 offers at level L.
    TQRCode r4;
    TEncoder().Encode(std::u16string(18, u'a'), 3, Level(Level::kL), r4);
    EXPECT_EQ(r4.VersionNumber, 2);
}

TEST(QREncoder, ResultCarriesLevelModeVersionMaskAndMatrix) {
    TQRCode r;
    TEncoder().Encode(u"123", 0, Level(Level::kH), r);
    ASSERT_TRUE(r.Level);
    EXPECT_EQ(r.Level->Bits, Level::kH);
    EXPECT_EQ(r.Mode, TMode::mdNumeric);
    EXPECT_EQ(r.VersionNumber, 1);
    EXPECT_EQ(TVersion::VersionForNumber(1)->DataCodewords(Level(Level::kH)), 9);
    ASSERT_TRUE(TQRCode::IsValidMask(r.Mask));
    ASSERT_TRUE(r.Matrix);
    EXPECT_EQ(r.Matrix->Width(), 21);
    // The format bits around the top-left finder announce H and the mask.
    const int cells[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                              {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
    // Cell i carries bit i, least significant first. The list passes over row 6 and column 6,
    // which belong to the timing patterns.
    std::uint32_t format = 0;
    for (int i = 0; i < 15; ++i)
        format |= static_cast<std::uint32_t>(r.CellAt(cells[i][0], cells[i][1])) << i;
    EXPECT_EQ(format, TMatrixUtil::FormatInformation(Level(Level::kH), r.Mask));
    // The mask chosen scores lowest; on equal scores the lower number wins.
    const TBitArray bits = VersionOneCodewords(u"123", Level(Level::kH));
    TByteMatrix m(21, 21);
    for (int mask = 0; mask < 8; ++mask) {
        TMatrixUtil::Build(bits, Level(Level::kH), 1, mask, m);
        const int penalty = TEncoder::MaskPenalty(m);
        // The same matrix is used for both symbols, so the candidate's penalty has to be taken
        // before the chosen mask is built over it.
        TMatrixUtil::Build(bits, Level(Level::kH), 1, r.Mask, m);
        const int best = TEncoder::MaskPenalty(m);
        if (mask < r.Mask) {
            EXPECT_GT(penalty, best) << mask;
        } else {
            EXPECT_GE(penalty, best) << mask;
        }
    }
    EXPECT_FALSE(r.IsValid());  // the sizes are not filled in by Encode
    // The sizes must agree with each other and with the symbol: 26 codewords are 9 of data plus 17
    // of error correction, and 21 is the matrix width.
    r.SetSizes(1, 26, 9, 1, 17, 21);
    EXPECT_TRUE(r.IsValid());
}

// Texts whose lowest penalty is shared by two masks (the scores agree with a
// separate cell-by-cell count of the four rules): the lower mask wins.
TEST(QREncoder, EqualLowestPenaltiesGoToTheLowerMask) {
    struct Case {
        std::u16string_view text;
        int levelBits;
        int lower, higher;
        int score;
    };
    const Case cases[] = {
        {u"31", Level::kL, 0, 3, 343}, {u"CE", Level::kL, 6, 7, 316}, {u"176", Level::kM, 2, 4, 311},
        {u"HS", Level::kQ, 2, 7, 324}, {u"DE", Level::kH, 3, 6, 344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << " and " << c.higher);
        const Level level(c.levelBits);
        const TBitArray bits = VersionOneCodewords(c.text, level);
        TByteMatrix m(21, 21);
        // Exactly the two named masks may reach the score, and the other six must lie above it.
        // Without this check the entry would not prove that there is a tie at all.
        for (int mask = 0; mask < 8; ++mask) {
            TMatrixUtil::Build(bits, level, 1, mask, m);
            if (mask == c.lower || mask == c.higher) {
                EXPECT_EQ(TEncoder::MaskPenalty(m), c.score) << mask;
            } else {
                EXPECT_GT(TEncoder::MaskPenalty(m), c.score) << mask;
            }
        }
        // A search that replaced its best mask on an equal score would return the higher one, such
        // as 3 instead of 0 for "31". The choice is checked directly and again through Encode.
        EXPECT_EQ(TEncoder::SelectMask(bits, level, 1), c.lower);
        TQRCode r;
        TEncoder().Encode(c.text, 0, level, r);
        EXPECT_EQ(r.VersionNumber, 1);
        EXPECT_EQ(r.Mask, c.lower);
    }
}

// Largest texts of version 40 per mode and level; one more character raises.
TEST(QREncoder, CapacityOfVersion40AndTooLargeTexts) {
    struct Case {
        int levelBits;
        char16_t fill;
        int option;
        int max;
    };
    // The digits at level L fill version 40 to the last bit: 7089 digits take 2363 * 10 = 23630
    // bits, and with 4 of mode and 14 of count that is 23648 = 2956 * 8.
    const Case cases[] = {
        {Level::kL, u'7', 1, 7089}, {Level::kL, u'Z', 2, 4296}, {Level::kL, u'z', 3, 2953}, {Level::kM, u'7', 1, 5596},
        {Level::kM, u'Z', 2, 3391}, {Level::kM, u'z', 3, 2331}, {Level::kQ, u'7', 1, 3993}, {Level::kQ, u'Z', 2, 2420},
        {Level::kQ, u'z', 3, 1663}, {Level::kH, u'7', 1, 3057}, {Level::kH, u'Z', 2, 1852}, {Level::kH, u'z', 3, 1273},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.levelBits << " option " << c.option);
        TQRCode fits;
        TEncoder().Encode(std::u16string(c.max, c.fill), c.option, Level(c.levelBits), fits);
        EXPECT_EQ(fits.VersionNumber, 40);
        TQRCode tooLarge;
        // ADD_FAILURE is reached only if Encode returns normally. The message is compared by its
        // start because the numbers after it differ from case to case.
        try {
            TEncoder().Encode(std::u16string(c.max + 1, c.fill), c.option, Level(c.levelBits), tooLarge);
            ADD_FAILURE() << "no exception";
        } catch (const EQRCodeException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("QRCode muito grande: ")) << e.what();
        }
        // After a failed Encode the result must not look usable: no matrix, and -1 as the version.
        EXPECT_FALSE(tooLarge.Matrix);
        EXPECT_EQ(tooLarge.VersionNumber, -1);
    }
    try {
        TQRCode r;
        // 4 + 16 + 2954 * 8 = 23652 bits are 2956.5 bytes, and the message rounds the need up to
        // 2957.
        TEncoder().Encode(std::u16string(2954, u'z'), 3, Level(Level::kL), r);
    } catch (const EQRCodeException& e) {
        EXPECT_STREQ(e.what(),
                     "QRCode muito grande: são necessários 2957 bytes de dados e a versão 40 "
                     "no nível L comporta 2956");
    }
}

// Draws a matrix from text, '#' being dark and anything else light. The first row sets the width,
// so there must be at least one row and the others must be as long as the first.
TByteMatrix FromRows(std::initializer_list<const char*> rows) {
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(std::string_view(*rows.begin()).size());
    TByteMatrix m(w, h);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < w; ++x)
            m.SetCell(x, y, row[x] == '#');
        ++y;
    }
    return m;
}

TEST(QREncoder, MaskPenaltyRules) {
    struct Case {
        const char* name;
        TByteMatrix m;
        // Expected scores: a run of five costs 3 and each further cell 1; each 2 x 2 window of one
        // colour costs 3; a finder-like pattern costs 40; the balance costs 10 for each full 5
        // points away from half dark.
        int runs, blocks, finder, balance;
    };
    // Most matrices are a single row, which has no 2 x 2 window, so the other rules can be seen
    // alone. The four light cells beside a finder pattern stay below a run of five for the same
    // reason. In "run of 7" the balance is |14 - 8| * 10 / 8 = 7, which gives 70.
    const Case cases[] = {
        // Five rows and five columns each a run of 5 (3 each); 16 windows;
        // no dark cell at all.
        {"all light 5x5", FromRows({".....", ".....", ".....", ".....", "....."}), 30, 48, 0, 100},
        {"3x3 square", FromRows({"###", "###", "###"}), 0, 12, 0, 100},
        {"run of 7", FromRows({"#######."}), 3 + 2, 0, 0, 70},
        {"finder then light", FromRows({"#.###.#...."}), 0, 0, 40, 0},
        {"light then finder", FromRows({"....#.###.#"}), 0, 0, 40, 0},
        // The four light cells must lie inside the matrix.
        {"finder at the edge", FromRows({"...#.###.#"}), 0, 0, 0, 0},
        {"finder down a column", FromRows({"#", ".", "#", "#", "#", ".", "#", ".", ".", ".", "."}), 0, 0, 40, 0},
        // Light cells before and after: still one pattern, 40. 5 dark of 15:
        // |10 - 15| * 10 / 15 = 3 -> 30.
        {"light on both sides", FromRows({"....#.###.#...."}), 0, 0, 40, 30},
        // 6 dark of 10: |12 - 10| * 10 / 10 = 2 -> 20.
        {"balance 60%", FromRows({"#.#.#", "#.#.#"}), 0, 0, 0, 20},
        // 27 dark of 50 (54%): 4 points off, below a full 5 -> 0.
        {"balance 54%", FromRows({"#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.##.##.##.##."}), 0, 0, 0, 0},
        // 21 dark of 50 (42%): 8 points off, one full 5 -> 10.
        {"balance 42%", FromRows({"#.#.#.#.#.#.#.#.#.#.#.#.#.#..#..#..#..#..#..#..#.."}), 0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TEncoder::PenaltyRuns(c.m), c.runs);
        EXPECT_EQ(TEncoder::PenaltyBlocks(c.m), c.blocks);
        EXPECT_EQ(TEncoder::PenaltyFinderLike(c.m), c.finder);
        EXPECT_EQ(TEncoder::PenaltyDarkBalance(c.m), c.balance);
        // The total is the plain sum of the four rules, without weights.
        EXPECT_EQ(TEncoder::MaskPenalty(c.m), c.runs + c.blocks + c.finder + c.balance);
    }
}

}  // namespace
}  // namespace pdv
