// The generic code lookups and the state table.

#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/conversao.h"

#include <gtest/gtest.h>

#include <array>

namespace pdv {
namespace {

// A table with every irregularity the lookups must handle: value 2 stands
// twice (first with the empty code), code "X" stands twice, a letter code,
// and an entry for the "nothing informed" marker with a code of its own.
constexpr std::array<EntradaCodigo, 6> kTabela{{
    {"", 2},
    {"1", 0},
    {"X", 1},
    {"3", 2},
    {"x", 3},
    {"10part", kNaoInformado},
}};

TEST(EnumParaCodigo, LastEntryOfARepeatedValueWins) {
    EXPECT_EQ(EnumParaCodigo(2, kTabela), "3");
    EXPECT_EQ(EnumParaCodigo(0, kTabela), "1");
    EXPECT_EQ(EnumParaCodigo(kNaoInformado, kTabela), "10part");
}

TEST(EnumParaCodigo, UnlistedValueGivesEmptyText) {
    EXPECT_EQ(EnumParaCodigo(4, kTabela), "");
    EXPECT_EQ(EnumParaCodigo(-1, kTabela), "");
    EXPECT_EQ(EnumParaCodigo(0, TabelaCodigos{}), "");
}

TEST(CodigoParaEnum, Rules) {
    struct Caso {
        std::string_view texto;
        std::int64_t valor;
        bool ok;
    };
    // values[0] of the table is 2: every unmatched text turns into it.
    const Caso casos[] = {
        {"1", 0, true},        {"3", 2, true},        {"", 2, true},  // the empty code is a code like any other
        {"X", 3, true},  // "X" and "x" match both entries: the last wins
        {"x", 3, true},        {"10PART", 255, true},  // letter case ignored
        {"10Part", 255, true}, {" 1", 2, false},  // nothing is trimmed or padded
        {"1 ", 2, false},      {"01", 2, false},      {"2", 2, false}, {"255", 2, false}, {"-1", 2, false},
    };
    for (const Caso& c : casos) {
        bool ok = !c.ok;
        EXPECT_EQ(CodigoParaEnum(ok, c.texto, kTabela), c.valor) << '"' << c.texto << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.texto << '"';
    }
}

TEST(CodigoParaEnum, EmptyTextWithoutEmptyCodeIsUnlisted) {
    constexpr std::array<EntradaCodigo, 2> t{{{"S", 1}, {"N", 0}}};
    bool ok = true;
    EXPECT_EQ(CodigoParaEnum(ok, "", t), 1);
    EXPECT_FALSE(ok);
}

enum TEnumTeste : std::uint8_t { etA, etB, etC, etD };

TEST(CodigoParaEnum, TypedFormKeepsTheNothingInformedMarker) {
    bool ok = false;
    EXPECT_EQ(CodigoParaEnum<TEnumTeste>(ok, "10part", kTabela), static_cast<TEnumTeste>(255));
    EXPECT_TRUE(ok);
    EXPECT_EQ(CodigoParaEnum<TEnumTeste>(ok, "x", kTabela), etD);
    EXPECT_EQ(EnumParaCodigo(etC, kTabela), "3");
}

TEST(IndiceEnumerado, FirstEqualElementWins) {
    constexpr std::array<std::string_view, 10> textos{"a", "b", "c", "d", "e", "Dup", "f", "g", "h", "dup"};
    bool ok = false;
    EXPECT_EQ(StrToIndiceEnumerado(ok, "DUP", textos), 5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToIndiceEnumerado<TEnumTeste>(ok, "D", textos), etD);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToIndiceEnumerado(ok, "", textos), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToIndiceEnumerado(ok, " a", textos), 0);
    EXPECT_FALSE(ok);
}

TEST(IndiceEnumerado, ElementAtOrdinalWithoutSearching) {
    constexpr std::array<std::string_view, 4> textos{"x", "y", "x", "z"};
    EXPECT_EQ(IndiceEnumeradoToStr(etC, textos), "x");
    EXPECT_EQ(IndiceEnumeradoToStr(etD, textos), "z");
    EXPECT_EQ(IndiceEnumeradoToStr(4, textos), "");
    EXPECT_EQ(IndiceEnumeradoToStr(-1, textos), "");
}

TEST(TextoParaHex, TwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(TextoParaHex("abc"), "616263");
    EXPECT_EQ(TextoParaHex("\n"), "0A");
    EXPECT_EQ(TextoParaHex(""), "");
    EXPECT_EQ(TextoParaHex(std::string_view("\x00\xff\xc3\xa7", 4)), "00FFC3A7");
}

TEST(EstadosIBGE, AllStatesBothWays) {
    struct Estado {
        const char* sigla;
        std::int32_t codigo;
    };
    const Estado estados[] = {
        {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
        {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
        {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
    };
    for (const Estado& e : estados) {
        EXPECT_EQ(UFToCodigoUF(e.sigla), e.codigo) << e.sigla;
        EXPECT_EQ(CodigoUFToUF(e.codigo), e.sigla) << e.codigo;
    }
}

TEST(EstadosIBGE, OutsideTheTable) {
    for (std::string_view sigla : {"sp", "Sp", "EX", "", "SP ", "XX"})
        EXPECT_EQ(UFToCodigoUF(sigla), -1) << sigla;
    for (std::int32_t codigo : {90, 91, 0, -1, 10, 99})
        EXPECT_EQ(CodigoUFToUF(codigo), "") << codigo;
}

}  // namespace
}  // namespace pdv
