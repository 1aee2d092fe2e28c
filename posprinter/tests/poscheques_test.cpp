/*
 * Checks how cheque print positions are looked up by bank number, first from the built-in table
 * and then from small INI files written to the temp directory. In the second test one object is
 * reloaded again and again, so each block of expectations depends on the SetArquivoINI call just
 * before it.
 */
#include "posprinter/poscheques.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pdv {
namespace {

std::string TempIni(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(PosCheques, EmbeddedDefault) {
    TVIRiPosCheques c(testing::TempDir() + "nao-existe.ini");
    const TVIRiPosCheque* itau = c.AcharBanco(341, false);
    ASSERT_NE(itau, nullptr);
    EXPECT_EQ(itau->Nome, "ITAU UNIBANCO");
    EXPECT_EQ(itau->Valor.X, 45);
    EXPECT_EQ(itau->Valor.Y, 67);
    ASSERT_NE(c.AcharBanco(1, false), nullptr);
    EXPECT_EQ(c.AcharBanco(1, false)->Nome, "BANCO DO BRASIL");
    // 422 has no entry, so the fallback yields the very entry of BancoPadrao, 341; the pointers
    // are compared, not the contents.
    EXPECT_EQ(c.AcharBanco(422, true), itau);
    EXPECT_EQ(c.AcharBanco(422, false), nullptr);
    EXPECT_EQ(c.Count(), 9u);
    EXPECT_EQ(c.Dimensao.X, 154);
    EXPECT_EQ(c.Dimensao.Y, 93);
    const std::string_view def = PosChequePadrao();
    EXPECT_EQ(def.substr(0, 18), "; Formato de uso\r\n");
    EXPECT_NE(def.find("[Cheque]\r\nDimensao=154,93\r\nBancoPadrao=341\r\n"), std::string_view::npos);
}

TEST(PosCheques, FileVariants) {
    TVIRiPosCheques c(testing::TempDir() + "nao-existe.ini");
    // With no bank sections, a lone PADRAO entry answers lookups and the 999 is dropped for 0.
    c.SetArquivoINI(TempIni("ch1.ini", "[Cheque]\nBancoPadrao=999\n"));
    ASSERT_NE(c.AcharBanco(5, true), nullptr);
    EXPECT_EQ(c.Count(), 1u);
    EXPECT_EQ(c.Items(0).Nome, "PADRAO");
    EXPECT_EQ(c.BancoPadrao, 0);
    EXPECT_EQ(c.Dimensao.X, 0);  // no Dimensao in section Cheque

    c.SetArquivoINI(TempIni("ch2.ini",
                            "[Cheque]\nDimensao=150,90\nBancoPadrao=1\n[237]\nNome=B\nDimensao=1,1\nValor=10\n"
                            "[341]\nNome=I\nValor=x,7\n[1]\nNome=first\n[001]\nNome=second\n"));
    EXPECT_EQ(c.AcharBanco(237, false)->Valor.X, 10);
    EXPECT_EQ(c.AcharBanco(237, false)->Valor.Y, 0);
    // Each coordinate is parsed separately: "x,7" gives 0 and 7.
    EXPECT_EQ(c.AcharBanco(341, false)->Valor.X, 0);
    EXPECT_EQ(c.AcharBanco(341, false)->Valor.Y, 7);
    // [1] and [001] are the same bank number; the earlier section wins.
    EXPECT_EQ(c.AcharBanco(1, false)->Nome, "first");
    EXPECT_EQ(c.Dimensao.X, 150);  // a bank's Dimensao is not read
    EXPECT_EQ(c.BancoPadrao, 1);

    c.SetArquivoINI(TempIni("ch3.ini", "[Cheque]\nBancoPadrao=1\n[237]\nNome=B\n[341]\nNome=I\n"));
    c.AcharBanco(1, true);
    // Bank 1 has no section here, so the default moves to the first one listed, 237.
    EXPECT_EQ(c.BancoPadrao, 237);

    // Unlike the constructor, which accepts an absent file, this call throws and leaves the
    // earlier default in place.
    EXPECT_THROW(c.SetArquivoINI(testing::TempDir() + "falta.ini"), std::runtime_error);
    EXPECT_EQ(c.BancoPadrao, 237);
}

}  // namespace
}  // namespace pdv
