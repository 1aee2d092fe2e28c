/*
 * Checks how a tag processor turns text with angle-bracket tags into output, using callbacks that
 * return readable markers in place of real translations. The fixture registers simple tags and
 * block tags. A simple tag becomes {name}, while a block hands over its whole decoded content and
 * becomes [name:content]. The tests compare decoded strings, the pieces reported on the way, the
 * two switches and the tag listing. Nivel, the nesting level, must be back at 0 after a call, even
 * one that throws.
 */
#include "posprinter/tagprocessor.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

// A processor with a few tags whose translations are visible markers.
class TagProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument tells block tags (true) from simple ones (false). </ce> is registered
        // as a simple tag too, so a closing tag left without its block still translates to {/ce}.
        // The description list is shorter than the tag list, which leaves </ce> with an empty
        // description.
        p.AdicionarTags({"<n>", "</n>", "</ce>"}, {"Liga Negrito", "Desliga Negrito"}, false);
        p.AdicionarTags({"<ce>", "<ean13>", "<ignorar_tags>"}, {}, true);
        // Dropping the first and last character strips the angle brackets, so </n> gives {/n}.
        p.OnTraduzirTag = [](const std::string& tag, std::string& r) { r = "{" + tag.substr(1, tag.size() - 2) + "}"; };
        p.OnTraduzirTagBloco = [](const std::string& tag, const std::string& c, std::string& r) {
            r = "[" + tag.substr(1, tag.size() - 2) + ":" + c + "]";
        };
    }
    TVIRiTagProcessor p;
};

TEST_F(TagProcessorTest, DecodesTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"x<n>y</n>z", "x{n}y{/n}z"},
        {"<N>bold", "{n}bold"},  // tags are case-insensitive
        {"<ABC>", "<abc>"},  // unknown tags pass through lower-cased
        {"2 < 3", "2 < 3"},
        {"a < b<n>", "a < b{n}"},
        {"<ce>abc", "abc"},  // block without closing tag: the tag is dropped
        {"<ignorar_tags><n>x</n></ignorar_tags>", "<n>x</n>"},
        {"<ce>a<ce>b</ce>c</ce>", "[ce:ab]c{/ce}"},  // same block cannot nest
        {"<ce><n>T</n></ce>", "[ce:{n}T{/n}]"},  // other tags decoded inside first
        {"</ean13>", "</ean13>"},  // stray closing block tag is text
        {"", ""},
        {"<", "<"},
        {"<<n>>", "<{n}>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.DecodificarTagsFormatacao(c.in), c.out) << c.in;
    EXPECT_EQ(p.Nivel, 0);
}

TEST_F(TagProcessorTest, SwitchesOff) {
    p.TraduzirTags = false;
    EXPECT_EQ(p.DecodificarTagsFormatacao("<n>x</n>"), "<n>x</n>");
    p.TraduzirTags = true;
    p.IgnorarTags = true;
    EXPECT_EQ(p.DecodificarTagsFormatacao("<n>x</n>"), "x");
    // With IgnorarTags the block tag is removed but its content is left undecoded, so the inner
    // <n> survives, whereas the same tag at the outer level is dropped.
    EXPECT_EQ(p.DecodificarTagsFormatacao("<ce><n>x</n></ce>"), "<n>x</n>");
}

TEST_F(TagProcessorTest, PieceEventSeesOuterPiecesOnly) {
    std::vector<std::string> pieces;
    p.OnProcessarTrecho = [&](const std::string& t) { pieces.push_back(t); };
    // The pieces inside the block (a, {n}, b) are not reported one by one. They arrive joined in
    // the block's single piece.
    p.DecodificarTagsFormatacao("x<n>y<ce>a<n>b</ce>");
    EXPECT_EQ(pieces, (std::vector<std::string>{"x", "{n}", "y", "[ce:a{n}b]"}));
}

TEST_F(TagProcessorTest, LevelRestoredWhenAnEventThrows) {
    // The exception comes from the <n> inside the <ce> block, so it leaves while the content is
    // still being decoded.
    p.OnTraduzirTag = [](const std::string&, std::string&) { throw std::runtime_error("x"); };
    EXPECT_THROW(p.DecodificarTagsFormatacao("<ce>a<n></ce>"), std::runtime_error);
    EXPECT_EQ(p.Nivel, 0);
}

TEST_F(TagProcessorTest, TagNamesAndListing) {
    TVIRiTag t;
    // Blanks are trimmed, letters lower-cased and missing brackets added.
    t.SetNome("  N ");
    EXPECT_EQ(t.Nome(), "<n>");
    t.SetNome("</CE");
    EXPECT_EQ(t.Nome(), "</ce>");
    std::vector<std::string> l;
    p.RetornarTags(l, true);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "<n> - Liga Negrito");
    EXPECT_EQ(l[2], "</ce> - ");
    EXPECT_EQ(l[3], "<ce> - Bloco - ");
    // GetItem counts from 0 while Ordem counts from 1, so index 3 has order 4.
    EXPECT_EQ(p.Tags.GetItem(3).Ordem, 4);
    p.RetornarTags(l, false);
    EXPECT_EQ(l[3], "<ce>");
}

}  // namespace
}  // namespace pdv
