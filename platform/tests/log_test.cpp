/*
 * Checks that LogExcerpt makes control characters and invalid bytes visible and cuts a long text
 * to a byte limit.
 */
#include <gtest/gtest.h>

#include "platform/log.h"

namespace pdv {
namespace {

TEST(LogExcerpt, ControlCharactersVisibleAndTheTextBounded) {
    struct Case {
        const char* name;
        std::string text;
        // Counted in bytes, but a character is not split: abcdé has 6 bytes, so a limit of 5 falls
        // inside é and drops it whole. A text of exactly this size gets no cut mark.
        std::size_t max;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "{\"resp\":\"OK\"}", 2048, "{\"resp\":\"OK\"}"},
        {"line feed and tab kept", "a\n\tb", 2048, "a\n\tb"},
        {"terminal escape", "\x1b[2J\x1b]0;x\x07ok\r", 2048, "\\x1B[2J\\x1B]0;x\\x07ok\\x0D"},
        {"delete and NUL", std::string("a\x7f\0b", 4), 2048, "a\\x7F\\x00b"},
        {"C1 control",
         "a\xc2\x9b"
         "31m",
         2048, "a\\u009B31m"},
        {"invalid UTF-8", "a\xff\xc3", 2048, "a\\xFF\\xC3"},
        {"accents kept", "ação", 2048, "ação"},
        {"cut", std::string(5000, 'x'), 10, "xxxxxxxxxx... (5000 bytes)"},
        {"no cut character", "abcdé", 5, "abcd... (6 bytes)"},
        {"exact size", "abcde", 5, "abcde"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogExcerpt(c.text, c.max), c.shown) << c.name;
}

}  // namespace
}  // namespace pdv
