/*
 * Checks the reading of a cheque's CMC7 line and the writing of an amount in Portuguese words. The
 * line tests start from one valid line, kLinha, and go on to spoiled ones. The wording tests run a
 * table of amounts against the expected text, then swap the currency names.
 */
#include <gtest/gtest.h>

#include "platform/cmc7.h"
#include "platform/extenso.h"

namespace pdv {
namespace {

// Check digits worked by hand (weights 2,1 from the right, digits of each
// product summed): bank 341 branch 1234 -> 2; field 2 "0010000011" -> 6;
// account "0000123456" -> 6.
constexpr const char* kLinha = "<34112346<0010000011>200001234566:";

TEST(CMC7, Modulo10MatchesHandWorkedDigits) {
    // From the right, with weights 2 and 1: 8+3+4+1+2+4+6 = 28, and 2 more reach 30.
    EXPECT_EQ(TVIRiCMC7::Modulo10("3411234"), 2);
    EXPECT_EQ(TVIRiCMC7::Modulo10("0010000011"), 6);
    EXPECT_EQ(TVIRiCMC7::Modulo10("0000123456"), 6);
    // A sum that is already a multiple of ten gives 0, not 10.
    EXPECT_EQ(TVIRiCMC7::Modulo10("0000000000"), 0);
}

TEST(CMC7, TakesTheFieldsOfAValidLine) {
    // The digit 6 after the branch checks the second field, and the 2 that opens the third field
    // checks bank and branch.
    TVIRiCMC7 c(kLinha);
    EXPECT_EQ(c.Banco(), 341);
    EXPECT_EQ(c.Agencia(), "1234");
    EXPECT_EQ(c.Compensacao(), "001");
    EXPECT_EQ(c.NumeroCheque(), "000001");
    EXPECT_EQ(c.Tipificacao(), "1");
    EXPECT_EQ(c.Conta(), "0000123456");
    EXPECT_EQ(c.Formatado(), kLinha);
    // A reader's bare digits with blanks and a line end are the same line.
    EXPECT_EQ(TVIRiCMC7("341123460010000011 200001234566\r\n").Formatado(), kLinha);
}

TEST(CMC7, RefusesMisreadLinesAndKeepsThePreviousOne) {
    TVIRiCMC7 c(kLinha);
    const char* bad[] = {
        "<34112349<0010000011>200001234566:",  // field-2 check digit wrong
        "<34112346<0010000011>300001234566:",  // bank/branch check digit wrong
        "<34112346<0010000011>200001234567:",  // account check digit wrong
        "<3411234?<0010000011>200001234566:",  // unreadable character
        "<3411234<0010000011>200001234566:",  // a digit short
        "",
    };
    for (const char* linha : bad) {
        EXPECT_FALSE(TVIRiCMC7::Valido(linha)) << linha;
        // c holds kLinha from before the loop, and a refused line must leave it so; the bank
        // number read at the end shows it.
        EXPECT_THROW(c.Carregar(linha), EVIRiException) << linha;
    }
    EXPECT_EQ(c.Banco(), 341);
}

TEST(Extenso, WritesAmountsInPortugueseWords) {
    struct Case {
        const char* valor;
        const char* texto;
    } cases[] = {
        {"0", "zero reais"},
        {"0.01", "um centavo"},
        {"0.5", "cinquenta centavos"},
        {"1", "um real"},
        {"1.01", "um real e um centavo"},
        {"2", "dois reais"},
        {"14.15", "quatorze reais e quinze centavos"},
        {"100", "cem reais"},
        {"101", "cento e um reais"},
        {"1000", "mil reais"},
        {"1001", "mil e um reais"},
        {"1200", "mil e duzentos reais"},
        {"1234.56", "mil, duzentos e trinta e quatro reais e cinquenta e seis centavos"},
        {"21000", "vinte e um mil reais"},
        {"1000000", "um milhão de reais"},
        {"2000000.5", "dois milhões de reais e cinquenta centavos"},
        {"1500000", "um milhão e quinhentos mil reais"},
        {"1001000", "um milhão e mil reais"},
        {"3000000000", "três bilhões de reais"},
        {"999.999", "mil reais"},  // rounds to the cent
        {"-7", "sete reais"},
    };
    TVIRiExtenso e;
    for (const auto& c : cases) {
        // The same object takes value after value, so words left over from one amount would spoil
        // the next. 999.999 becomes 1000.00, and the sign of -7 is not written.
        e.SetValor(Money::FromDouble(std::stod(c.valor)));
        EXPECT_EQ(e.Texto(), c.texto) << c.valor;
    }
}

TEST(Extenso, UsesTheCurrencyNamesGiven) {
    TVIRiExtenso e;
    // Both names are given before the value; the singular serves 1, the plural 3.
    e.StrMoeda = "dólar";
    e.StrMoedas = "dólares";
    e.SetValor(Money::FromInt(1));
    EXPECT_EQ(e.Texto(), "um dólar");
    e.SetValor(Money::FromInt(3));
    EXPECT_EQ(e.Texto(), "três dólares");
}

}  // namespace
}  // namespace pdv
