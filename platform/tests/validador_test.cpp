#include "platform/validador.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv {
namespace {

TEST(Modulo11Test, WeightsRunFromTheRightAndRestart) {
    // 43 zeros: remainder 0 -> 0.
    EXPECT_EQ(Modulo11(std::string(43, '0')), "0");
    // "1" weighs 2: 2 mod 11 = 2 -> 9.
    EXPECT_EQ(Modulo11("1"), "9");
    // "5" weighs 2: 10 -> 1; "6" weighs 2: 12 mod 11 = 1 -> 0 (remainder 1 gives 0).
    EXPECT_EQ(Modulo11("5"), "1");
    EXPECT_EQ(Modulo11("6"), "0");
    // Nine ones with weights 2..9 then 2 again: 2+3+...+9+2 = 46, 46 mod 11 = 2 -> 9.
    EXPECT_EQ(Modulo11("111111111"), "9");
    // Weights 1, 2, 3 from the right, then 1 again: 7 -> 4.
    EXPECT_EQ(Modulo11("1111", 1, 3), "4");
}

TEST(ValidarDocumentoTest, CpfAndCnpj) {
    EXPECT_EQ(ValidarCPF("111.444.777-35"), "");
    EXPECT_EQ(ValidarCPF("11144477735"), "");
    EXPECT_NE(ValidarCPF("111.444.777-36"), "");
    EXPECT_NE(ValidarCPF("11111111111"), "");  // right digits, but all equal
    EXPECT_NE(ValidarCPF("1114447773"), "");

    EXPECT_EQ(ValidarCNPJ("11.222.333/0001-81"), "");
    EXPECT_NE(ValidarCNPJ("11.222.333/0001-82"), "");
    EXPECT_NE(ValidarCNPJ("00000000000000"), "");
    EXPECT_NE(ValidarCNPJ("1122233300018"), "");
    // The alphanumeric CNPJ, with the example published by the federal revenue.
    EXPECT_EQ(ValidarCNPJ("12.ABC.345/01DE-35"), "");
    EXPECT_NE(ValidarCNPJ("12.ABC.345/01DE-36"), "");
    EXPECT_NE(ValidarCNPJ("12.abc.345/01de-35"), "");  // letters are upper case only
    EXPECT_NE(ValidarCNPJ("12ABC34501DEX5"), "");  // check digits are digits

    EXPECT_EQ(ValidarCNPJouCPF("111.444.777-35"), "");
    EXPECT_EQ(ValidarCNPJouCPF("11222333000181"), "");
    EXPECT_NE(ValidarCNPJouCPF("11222333000180"), "");
}

TEST(ValidarDocumentoTest, GtinCheckDigitAndPrefix) {
    for (const char* gtin : {"96385074", "036000291452", "4006381333931", "7891000315507", "17891000315504"}) {
        EXPECT_EQ(ValidarGTIN(gtin), "") << gtin;
        EXPECT_EQ(ValidarPrefixoGTIN(gtin), "") << gtin;
    }
    EXPECT_NE(ValidarGTIN("4006381333932"), "");
    EXPECT_NE(ValidarGTIN("400638133393"), "");  // 12 digits with a wrong digit
    EXPECT_NE(ValidarGTIN("40063813339311"), "");
    EXPECT_NE(ValidarGTIN("123456789"), "");  // no such length
    EXPECT_NE(ValidarGTIN("SEM GTIN"), "");
    // Restricted circulation: in-store numbering (2xx), coupons (98x/99x), GTIN-8 with 0 or 2.
    for (const char* gtin : {"2001234567893", "9801234567891", "02345673", "0401234567891"})
        EXPECT_NE(ValidarPrefixoGTIN(gtin), "") << gtin;
}

struct IECase {
    const char* uf;
    const char* ie;
};

// Registration numbers that satisfy each state's rule, in the forms the
// states publish (masked and unmasked).
const IECase kIEsValidas[] = {
    {"AC", "01.004.823/001-12"}, {"AL", "240000048"},        {"AP", "030123459"},          {"AM", "999999990"},
    {"BA", "123456-63"},         {"BA", "1000003-06"},       {"CE", "06000001-5"},         {"DF", "07300001001-09"},
    {"ES", "999999990"},         {"GO", "10.987.654-7"},     {"MA", "12000038-5"},         {"MT", "0013000001-9"},
    {"MS", "28000001-4"},        {"MG", "062.307.904/0081"}, {"PA", "15-999999-5"},        {"PB", "06000001-5"},
    {"PR", "123.45678-50"},      {"PE", "0321418-40"},       {"PE", "18.1.001.0000004-9"}, {"PI", "012345679"},
    {"RJ", "99.999.99-3"},       {"RN", "20.040.040-1"},     {"RN", "20.0.040.040-0"},     {"RS", "224/3658792"},
    {"RO", "101.62521-3"},       {"RO", "0000000062521-3"},  {"RR", "24006628-1"},         {"SC", "251.040.852"},
    {"SP", "110.042.490.114"},   {"SE", "27123456-3"},       {"TO", "29.01.022783-6"},
};

TEST(ValidarIETest, PublishedSamplesPassEachStateRule) {
    for (const IECase& c : kIEsValidas)
        EXPECT_EQ(ValidarIE(c.ie, c.uf), "") << c.uf << " " << c.ie;
}

TEST(ValidarIETest, AChangedDigitOrAnotherStateFails) {
    for (const IECase& c : kIEsValidas) {
        std::string ie = c.ie;
        char& last = ie.back();
        last = last == '9' ? '0' : static_cast<char>(last + 1);
        EXPECT_NE(ValidarIE(ie, c.uf), "") << c.uf << " " << ie;
    }
    EXPECT_NE(ValidarIE("110042490114", "RJ"), "");
    EXPECT_NE(ValidarIE("", "SP"), "");
    EXPECT_NE(ValidarIE("110042490114", "XX"), "");
    EXPECT_NE(ValidarIE("110042490114", "sp"), "");
    EXPECT_EQ(ValidarIE("isento", "SP"), "");
    // Rural producers of SP: the check digit stands before the last three digits.
    EXPECT_EQ(ValidarIE("P-01100424.3/002", "SP"), "");
    EXPECT_NE(ValidarIE("P-01100424.4/002", "SP"), "");
}

struct IEEsperada {
    const char* uf;
    const char* ie;
    bool valida;
};

// Rows that reach each branch of the state rules. Where no sample published
// by the state is known, the number was built by the state's rule and is
// marked "built".
const IEEsperada kIERamos[] = {
    // Bahia: a second digit of 6, 7 or 9 (the first of an 8-digit number)
    // selects modulo 11, any other modulo 10; the last digit is computed first.
    {"BA", "612345-57", true},  // published, modulo 11, 8 digits
    {"BA", "0600001-40", true},  // built, modulo 11, second digit 6
    {"BA", "0712345-00", true},  // built, modulo 11, second digit 7
    {"BA", "0912345-18", true},  // built, modulo 11, second digit 9
    {"BA", "1234567-48", true},  // built, modulo 10, 9 digits
    {"BA", "0612345-18", false},  // built: modulo 10 digits where 11 applies
    {"BA", "1234567-79", false},  // built: modulo 11 digits where 10 applies
    // Goiás: 11094402 takes 0 or 1; a remainder of 1 gives 1 from 10103105 to
    // 10119997 and 0 elsewhere (built samples, remainder 1 in each).
    {"GO", "11.094.402-0", true},
    {"GO", "11.094.402-1", true},
    {"GO", "11.094.402-2", false},
    {"GO", "10.103.105-1", true},
    {"GO", "10.103.105-0", false},
    {"GO", "10.119.997-1", true},
    {"GO", "10.119.997-0", false},
    {"GO", "10.120.003-0", true},
    {"GO", "10.120.003-1", false},
    // Amapá: 03000001-03017000 add 5 to the sum, 03017001-03019022 add 9 and
    // give 1 where 11 - remainder is 11, above that nothing is added (built
    // samples; the first of each range has remainder 0).
    {"AP", "030000020", true},
    {"AP", "030000012", true},
    {"AP", "030170071", true},
    {"AP", "030170070", false},
    {"AP", "030170011", true},
    {"AP", "030190290", true},
    {"AP", "030190231", true},
    // Amazonas: a sum below 11 gives 11 - sum, so a sum of 0 gives no digit.
    {"AM", "000000019", true},  // built, sum 2
    {"AM", "040000010", true},  // built, sum 34, remainder 1
    {"AM", "000000000", false},
    // A wrong first check digit, the second recomputed over it (built from
    // the published samples), in the states with two check digits.
    {"SP", "110042491118", false},
    {"MG", "0623079040090", false},
    {"BA", "123456-73", false},
    {"BA", "612345-67", false},
    {"BA", "1000003-16", false},
    {"PR", "12345678-68", false},
    {"PE", "0321418-58", false},
    {"AC", "01.004.823/001-20", false},
    {"DF", "07300001001-17", false},
};

TEST(ValidarIETest, EachBranchOfTheStateRules) {
    for (const IEEsperada& c : kIERamos)
        EXPECT_EQ(ValidarIE(c.ie, c.uf).empty(), c.valida) << c.uf << " " << c.ie;
}

}  // namespace
}  // namespace pdv
