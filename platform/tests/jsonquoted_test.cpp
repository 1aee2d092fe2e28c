/*
 * Checks that JsonQuoted writes a bare text exactly as EncodeJson writes it inside a record,
 * escapes and invalid UTF-8 included.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {
namespace {

struct SoTexto {
    std::string t;
    static constexpr auto JsonFields() { return std::make_tuple(PDV_JSON_KEY(SoTexto, t)); }
};

TEST(JsonQuoted, EscreveOTextoComoOsRegistros) {
    const std::string casos[] = {
        "",
        "DINHEIRO",
        "CHEQUE \"PRÉ\"",
        "barra \\ e /",
        std::string("tab\tlinha\ncontrole\x01", 20),
        "inválido \xC3 fim",
    };
    for (const auto& c : casos) {
        // The leading {"t": takes 5 characters and the closing brace one, so cutting 6 leaves just
        // the quoted value.
        const std::string esperado = EncodeJson(SoTexto{c});  // {"t":...}
        EXPECT_EQ(JsonQuoted(c), esperado.substr(5, esperado.size() - 6)) << c;
    }
    EXPECT_EQ(JsonQuoted("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(JsonQuoted("\xFF"), "\"\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace pdv
