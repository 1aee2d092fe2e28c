// The size the downloader reads from one header line of an answer.
#include <gtest/gtest.h>

#include "backoffice/thttpdownloader.h"

namespace pdv {
namespace {

TEST(LeContentLength, OnlyAnExactCaseLineWithOneColonAndAWholeNumber) {
    const struct {
        const char* linha;
        std::int32_t tamanho;
    } casos[] = {
        {"Content-Length: 1234", 1234},   {"Content-Length:1234", 1234},
        {"Content-Length:   77  ", 77},   {"Content-Length: 0", 0},
        {"X-Content-Length: 9", 9},  // the line only has to contain the name
        {"content-length: 1234", -1},     {"CONTENT-LENGTH: 1234", -1},
        {"Content-Type: text/plain", -1}, {"", -1},
        {"Content-Length: abc", -1},      {"Content-Length: 12.5", -1},
        {"Content-Length: ", -1},         {"Content-Length: 99999999999", -1},
        {"Content-Length: 12:34", -1},    {"Content-Length: 1234:", -1},
    };
    for (const auto& c : casos)
        EXPECT_EQ(THttpDownloader::LeContentLength(c.linha), c.tamanho) << '"' << c.linha << '"';
}

}  // namespace
}  // namespace pdv
