/*
 * Checks the text filter, the number, key and list helpers, the XML line splitter and the date
 * texts against literal results. Several helpers exist both in pcnAuxiliar and directly in pdv
 * with different results, so the qualifier in a call matters. The date test changes the unit's
 * time zone setting and converter hook, which outlive the test, and puts both back at its end.
 */
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/pcnauxiliardatas.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

// The filter with accents kept and line breaks written as ";", unless told otherwise.
std::string Filtrar(bool retirarEspacos, std::string_view texto, bool retirarAcentos = false) {
    // The fixed true asks for line breaks to be replaced, and ";" is what replaces them.
    return pcnAuxiliar::FiltrarTextoXML(retirarEspacos, texto, retirarAcentos, true, ";");
}

TEST(FiltroTextoXMLTest, WritesEntitiesAndNormalisesBlanks) {
    EXPECT_EQ(Filtrar(false, "A&B <C> 'D' \"E\""), "A&amp;B &lt;C&gt; &#39;D&#39; &quot;E&quot;");
    EXPECT_EQ(Filtrar(false, "A &amp; B"), "A &amp;amp; B");  // escaped again
    // Runs of blanks shrink to one only when the first argument is true; the next check keeps all
    // five.
    EXPECT_EQ(Filtrar(true, "  A     B  "), "A B");
    EXPECT_EQ(Filtrar(false, "A     B"), "A     B");
    EXPECT_EQ(Filtrar(false, "linha1\r\nlinha2\nlinha3"), "linha1;linha2;linha3");
    // With the replacement switched off, the break stays and the ";" is ignored.
    EXPECT_EQ(pcnAuxiliar::FiltrarTextoXML(false, "a\nb", false, false, ";"), "a\nb");
    EXPECT_EQ(Filtrar(false, "Ação é Útil", true), "Acao e Util");
    EXPECT_EQ(Filtrar(false, "Ação"), "Ação");
}

// The filter's text rules alone, for a text that is printed or written
// by a writer that escapes it itself: nothing becomes an entity.
TEST(FiltroTextoXMLTest, TextRulesWithoutEntities) {
    // The outer blanks go even though the first argument is false; that flag governs only the
    // inner runs.
    EXPECT_EQ(pcnAuxiliar::FiltrarTexto(false, " A&B <C> 'D' \"E\" &amp; ", false, true, ";"),
              "A&B <C> 'D' \"E\" &amp;");
    // CRLF counts as one break and a lone CR as another. The final LF becomes ";" instead of being
    // trimmed as a blank.
    EXPECT_EQ(pcnAuxiliar::FiltrarTexto(true, "  A     B\r\nC\rD\n", true, true, ";"), "A B;C;D;");
    EXPECT_EQ(pcnAuxiliar::FiltrarTexto(false, "Ação\né Útil", true, false, ";"), "Acao\ne Util");
}

TEST(AuxiliarTest, ZerosPositionsAndStates) {
    EXPECT_EQ(PreencherZerosEsquerda(0, 20), std::string(20, '0'));
    // A number wider than the field loses its leading digits: 123 in width 2 leaves "23".
    EXPECT_EQ(PreencherZerosEsquerda(123, 2), "23");
    EXPECT_EQ(PreencherZerosEsquerda(7, 3), "007");
    EXPECT_EQ(PreencherZerosEsquerda(123456789012345, 15), "123456789012345");

    // Positions count from 1, and 0 means not found. In "xxabyyab" the matches start at 3 and 7,
    // so a search from 4 gives 7.
    EXPECT_EQ(pcnAuxiliar::PosEx("ab", "xxabyyab", 1), 3u);
    EXPECT_EQ(pcnAuxiliar::PosEx("ab", "xxabyyab", 4), 7u);
    EXPECT_EQ(pcnAuxiliar::PosEx("ab", "xxabyyab", 8), 0u);
    EXPECT_EQ(pcnAuxiliar::PosEx("", "xxab", 1), 0u);

    EXPECT_EQ(pcnAuxiliar::CodigoUFparaUF(35), "SP");
    // Codes 90 and 91 read as DF here, whereas CodigoUFToUF gives an empty text for them.
    EXPECT_EQ(pcnAuxiliar::CodigoUFparaUF(90), "DF");
    EXPECT_EQ(pcnAuxiliar::CodigoUFparaUF(91), "DF");
    EXPECT_EQ(pcnAuxiliar::CodigoUFparaUF(99), "");
    EXPECT_EQ(pcnAuxiliar::UFparaCodigoUF("SP"), 35);
    EXPECT_EQ(pcnAuxiliar::UFparaCodigoUF("EX"), 0);
    EXPECT_EQ(pcnAuxiliar::UFparaCodigoUF("sp"), 0);

    const std::string m62 =
        "35240511222333000181"
        "62"
        "001"
        "000000001"
        "1"
        "12345678"
        "0";
    // The qualified function returns the eight digits before the last one; the one in pdv returns
    // only the last seven of those.
    EXPECT_EQ(pcnAuxiliar::ExtrairCodigoChave(m62), 12345678);
    EXPECT_EQ(ExtrairCodigoChave(m62), 2345678);
    EXPECT_TRUE(pcnAuxiliar::ChaveAcessoValida("35080599999090910270550010000000015180051273"));
}

TEST(AuxiliarTest, ListsAndLines) {
    EXPECT_TRUE(CodigoZeroUmValido("01"));
    EXPECT_FALSE(CodigoZeroUmValido("1"));
    EXPECT_FALSE(CodigoZeroUmValido("01|"));
    EXPECT_TRUE(ApenasDigitos("0123"));
    EXPECT_FALSE(ApenasDigitos(""));
    EXPECT_TRUE(ContemPrefixoDaLista("5102", "|51|52|"));
    EXPECT_FALSE(ContemPrefixoDaLista("6102", "|51|52|"));
    // The list passes through its second code, 5201, since 6102 alone is refused above.
    EXPECT_TRUE(ContemPrefixoDaLista("6102|5201", "|51|52|"));
    EXPECT_EQ(SeEntao(true, 1, 2), 1);
    EXPECT_EQ(SeEntao<std::string>(false, "a", "b"), "b");
}

// A line ends after each tag and before the next one, and any non-empty result closes with LF.
// Where a lone CR or LF already separates two tags, no second break is added.
TEST(AuxiliarTest, XmlSplitIntoLines) {
    struct Caso {
        const char* xml;
        const char* linhas;
    };
    const Caso casos[] = {
        {"<a>\r\n<b>1</b><c/></a>", "<a>\n<b>1</b>\n<c/>\n</a>\n"},  // CRLF dropped
        {"<a>\r\n\r\n</a>", "<a>\n</a>\n"},
        {"<a>\n<b/>\r\n</a>", "<a>\n<b/>\n</a>\n"},  // a lone LF stays
        {"<a>\r<b/>", "<a>\r<b/>\n"},  // so does a lone CR
        {"<a><b>texto", "<a>\n<b>texto\n"},
        {"<a><", "<a>\n<\n"},
        {"<a/>", "<a/>\n"},
        {"texto", "texto\n"},
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(QuebrarXMLEmLinhas(c.xml), c.linhas) << c.xml;
}

TEST(DatasAuxiliaresTest, TextsAndZones) {
    const DateTime d = *DateTime::Encode(2024, 1, 5, 8, 7, 6);
    EXPECT_EQ(pcnAuxiliar::DateTimeTodh(d), "2024-01-05T08:07:06");
    EXPECT_EQ(pcnAuxiliar::DateTimeTodhUTC(d, "-03:00"), "2024-01-05T08:07:06-03:00");
    // Day and month come before the year here, unlike the ISO texts above.
    EXPECT_EQ(pcnAuxiliar::DateTimeToDataHora(d), "05012024080706");
    EXPECT_EQ(pcnAuxiliar::DateTimeTodh(DateTime()), "1899-12-30T00:00:00");
    EXPECT_DOUBLE_EQ(HoraDecimal(*DateTime::Encode(2024, 1, 5, 13, 30)), 13.5);

    // The unit's own setting, apart from the process-wide one.
    TTimeZoneConf& conf = pcnAuxiliar::TimeZoneConf();
    // The reference changes the unit's shared setting. In this mode the offset follows state and
    // date: São Paulo gets -02:00 in January 2018, its summer time.
    conf.SetModoDeteccao(tzPCN);
    const DateTime verao = *DateTime::Encode(2018, 1, 15, 10, 0);
    EXPECT_EQ(pcnAuxiliar::DateTimeWithTimeZone(verao, "SP"), "2018-01-15T10:00:00-02:00");
    EXPECT_EQ(pcnAuxiliar::DateTimeWithTimeZone(verao, 13), "2018-01-15T10:00:00-04:00");
    EXPECT_EQ(TimeZoneConfGlobal().ModoDeteccao(), tzSistema);

    // An installed converter supplies the offset and may move the time too: code 12 reaches it as
    // "AC", and 3600 seconds turn 10:00 into 11:00.
    pcnAuxiliar::ConversorDataHoraUF = [](const std::string& uf, std::string& offset, DateTime dh) {
        offset = uf == "AC" ? "-05:00" : "+00:00";
        return dh.AddSeconds(3600);
    };
    EXPECT_EQ(pcnAuxiliar::DateTimeWithTimeZone(verao, 12), "2018-01-15T11:00:00-05:00");
    // The checks above are EXPECT, which do not leave the test on failure, so these resets still
    // run and later tests start from the default.
    pcnAuxiliar::ConversorDataHoraUF = nullptr;
    conf.SetModoDeteccao(tzSistema);
}

}  // namespace
}  // namespace pdv
