/*
 * Checks MD5 hex, Base64 in both directions and GUID text, mostly against tables of fixed inputs
 * and results, with a round trip over every byte value and a shape check where the output is
 * random.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pdv {
namespace {

TEST(HashEncode, MD5KnownValuesInLowerCaseHex) {
    // The last row passes its length, since a plain literal would end at the NUL and hash as
    // empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(MD5Hex(in), want);
}

TEST(HashEncode, Base64StandardVectorsBothWays) {
    // The last row reaches symbols 62 and 63: FB FF splits into 62, 63 and 60, giving "+/8" and
    // one pad.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\x10", 3), "AP8Q"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        std::string back;
        ASSERT_TRUE(Base64Decode(encoded, back)) << encoded;
        EXPECT_EQ(back, plain) << encoded;
    }
    // 256 bytes are 85 groups of three and one left over, so this round trip also ends in "==".
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::string back;
    ASSERT_TRUE(Base64Decode(Base64Encode(all), back));
    EXPECT_EQ(back, all);
}

TEST(HashEncode, Base64DecodeSkipsNoiseAndRejectsBrokenLengths) {
    struct Case {
        const char* in;
        bool ok;
        const char* want;
    };
    // In the last row the letters of "data" count as symbols: 29, 26, 45, 26 make the bytes 75 AB
    // 5A, ahead of "foo".
    const Case cases[] = {
        {"Zm9v\r\nYmFy\n", true, "foobar"},
        {" Zm 9v ", true, "foo"},
        {"Zm9vYg", true, "foob"},  // padding left out
        {"Zm9vY", false, ""},  // 5 symbols: not whole bytes
        {"Z", false, ""},
        {"Zm9v=Zm9v", false, ""},  // data after the padding
        {"data:,Zm9v", true,
         "u\xAB"
         "Zfoo"},  // only ":" and "," are skipped
    };
    for (const Case& c : cases) {
        // The marker shows that a refused decode leaves the caller's string as it was; want is not
        // read in those rows.
        std::string out = "untouched";
        EXPECT_EQ(Base64Decode(c.in, out), c.ok) << c.in;
        if (c.ok)
            EXPECT_EQ(out, c.want) << c.in;
        else
            EXPECT_EQ(out, "untouched") << c.in;
    }
}

TEST(HashEncode, GuidsAreUpperCaseVersion4AndDistinct) {
    // The fixed 4 is the version digit, and [89AB] holds the variant bits 10.
    const std::regex shape("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string g = CreateGUIDString();
        EXPECT_TRUE(std::regex_match(g, shape)) << g;
        seen.insert(g);
    }
    // The set drops repeats, so a size of 50 means no two were equal.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace pdv
