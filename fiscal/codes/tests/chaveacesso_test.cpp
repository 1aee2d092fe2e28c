/*
 * Checks how 44-digit access keys are built, verified, taken apart and found inside free text.
 * MontarChaveAcesso joins fixed-width fields and closes them with the digit from CalcularDVChave;
 * the extractors read the same fields back by position, which varies with the model. When the
 * caller gives no numeric code, one is drawn from a random source that is global to the process.
 * FonteRoteirizada replaces that source with a fixed list so that the draws can be predicted, and
 * the scanner tests fix the DateTime clock in a similar way; both must be undone before another
 * test runs.
 */
#include "fiscal/codes/chaveacesso.h"

#include "fiscal/codes/dfeexception.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdv {
namespace {

// Dereferences the result of Encode without checking it, so pass real calendar dates only.
DateTime D(int y, int m, int d) { return *DateTime::Encode(y, m, d); }

// Keys printed in the national NF-e documentation examples.
const char* const kChaveGO = "52060433009911002506550120000007800267301615";
// Cut into fields this reads 35 | 0805 | 99999090910270 | 55 | 001 | 000000001 | 5 | 18005127 | 3:
// state, year and month, emitter, model, series, number, emission type, code and check digit.
// Counting from 0, they start at 0, 2, 6, 20, 22, 25, 34, 35 and 43.
const char* const kChaveSP = "35080599999090910270550010000000015180051273";
// Model 59: 9-digit series at 23-31, 6-digit number, 6-digit code, no
// emission type. Model 62: a code read with 7 or 8 digits by the layout.
const char* const kChaveModelo59 =
    "35240511222333000181"
    "59"
    "123456789"
    "654321"
    "111222"
    "0";
// The final 0 only fills the 44th place; the extractor tests that use these two keys do not verify
// the check digit.
const char* const kChaveModelo62 =
    "35240511222333000181"
    "62"
    "001"
    "000000001"
    "1"
    "12345678"
    "0";

// Installs a scripted random source for one test.
class FonteRoteirizada {
public:
    // The installed lambda keeps a pointer to this object, so the object must stay where it was
    // built until its destructor removes the source.
    explicit FonteRoteirizada(std::vector<std::uint64_t> valores) : valores_(std::move(valores)) {
        DefinirFonteAleatoria([this](std::uint64_t limite) {
            limites.push_back(limite);
            // Uses at() so that one draw too many throws std::out_of_range instead of reading past
            // the list.
            return valores_.at(proximo_++);
        });
    }
    ~FonteRoteirizada() { DefinirFonteAleatoria(nullptr); }
    // Records the limit of every draw, which lets a test check both the range asked for and the
    // number of draws.
    std::vector<std::uint64_t> limites;

private:
    std::vector<std::uint64_t> valores_;
    std::size_t proximo_ = 0;
};

TEST(ChaveAcessoTest, PublishedKeysVerifyAndRebuild) {
    EXPECT_TRUE(ChaveAcessoValida(kChaveGO));
    EXPECT_TRUE(ChaveAcessoValida(kChaveSP));
    EXPECT_TRUE(ChaveAcessoValida("41180678393592000146558900000006041028190697"));  // hashCSRT example
    // A prefix and blanks between the blocks do not stop a key from being verified.
    EXPECT_TRUE(ChaveAcessoValida("NFe 3508 0599 9990 9091 0270 5500 1000 0000 0151 8005 1273"));

    // The key of the GO example predates the emission-type digit: tpEmis 0.
    EXPECT_EQ(MontarChaveAcesso(52, D(2006, 4, 10), "33.009.911/0025-06", 12, 780, 0, 26730161, 55), kChaveGO);
    // The short values are padded with zeros on the left: series 1 becomes 001 and number 1
    // becomes 000000001.
    EXPECT_EQ(MontarChaveAcesso(35, D(2008, 5, 1), "99999090910270", 1, 1, 5, 18005127, 55), kChaveSP);

    EXPECT_EQ(ExtrairUFChave(kChaveSP), 35);
    EXPECT_EQ(ExtrairModeloChave(kChaveSP), "55");
    EXPECT_EQ(ExtrairCNPJCPFChave(kChaveSP), "99999090910270");
    EXPECT_EQ(ExtrairCNPJChave(kChaveGO), "33009911002506");
    EXPECT_EQ(ExtrairSerieChave(kChaveGO), 12);
    EXPECT_EQ(ExtrairNumeroChave(kChaveGO), 780);
    EXPECT_EQ(ExtrairTipoEmissaoChave(kChaveSP), 5);
    EXPECT_EQ(ExtrairCodigoChave(kChaveSP), 18005127);
    EXPECT_EQ(ExtrairDigitoChave(kChaveSP), 3);
    EXPECT_EQ(FormatarChaveEmBlocos(kChaveSP), "3508 0599 9990 9091 0270 5500 1000 0000 0151 8005 1273");
}

TEST(ChaveAcessoTest, FieldsTooWideAreRefused) {
    // Cutting these to their leftmost digits would give a key that disagrees with the document.
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1234, 1, 1, 42, 65), EVIRiDFeException);
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 1234567890, 1, 42, 65), EVIRiDFeException);
    // Negative numbers, an emission type of two digits, a 15-digit document and one with letters
    // are refused in the same way as values that are too wide.
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", -1, 1, 1, 42, 65), EVIRiDFeException);
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 1, 10, 42, 65), EVIRiDFeException);
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "112223330001811", 1, 1, 1, 42, 65), EVIRiDFeException);
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "12ABC34501DE35", 1, 1, 1, 42, 65), EVIRiDFeException);
    // The throw itself is already checked above; this repeats the call only to pin the message,
    // which names the field, the value and the width.
    try {
        MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1234, 1, 1, 42, 65);
    } catch (const EVIRiDFeException& e) {
        EXPECT_STREQ(e.what(), "Série 1234 não cabe em 3 dígito(s) da chave de acesso");
    }
    // The widest values still fit.
    std::string chave = MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 999, 999999999, 9, 42, 65);
    // Starting at index 22 come three digits of series, nine of number and one of emission type:
    // 13 nines.
    EXPECT_EQ(chave.substr(22, 13), "9999999999999");
    EXPECT_TRUE(ChaveAcessoValida(chave));
}

TEST(ChaveAcessoTest, NumericCodeDrawnFromTheRandomSource) {
    // The document number, an ascending run and zero are drawn first and refused.
    FonteRoteirizada fonte({123, 12345678, 0, 42, 77});
    // Code 0 asks for a draw. 123 equals the document number, 12345678 is a run and 0 is refused,
    // so the fourth value, 42, is used.
    std::string chave = MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 123, 1, 0, 65);
    EXPECT_EQ(chave.substr(35, 8), "00000042");
    EXPECT_EQ(fonte.limites, (std::vector<std::uint64_t>{99999999, 99999999, 99999999, 99999999}));
    // -1 also asks for a draw and takes the next scripted value.
    chave = MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 123, 1, -1, 65);
    EXPECT_EQ(chave.substr(35, 8), "00000077");
    // -2 and below are written as zeros without drawing.
    chave = MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 123, 1, -5, 65);
    EXPECT_EQ(chave.substr(35, 8), "00000000");
    // Four draws for the first key, one for the second and none for the third.
    EXPECT_EQ(fonte.limites.size(), 5u);
}

TEST(ChaveAcessoTest, ExtraDigitLayoutDrawsASevenDigitCode) {
    // The extra digit takes position 36, so an absent code is drawn with 7
    // digits; an 8-digit draw would not fit the field and the build would fail.
    for (int i = 0; i < 200; ++i) {
        // Alternates the two values that mean an absent code. The loop runs on the default source,
        // where most 8-digit draws would exceed seven digits, so a wrong width shows up within a
        // few calls.
        const std::int64_t cNF = i % 2 == 0 ? 0 : -1;
        std::string chave;
        ASSERT_NO_THROW(chave = MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 123, 1, cNF, 55, 4))
            << "call " << i;
        ASSERT_TRUE(ChaveAcessoValida(chave)) << chave;
        EXPECT_EQ(chave[35], '4');
        EXPECT_TRUE(CodigoNumericoValido(std::stoll(chave.substr(36, 7)), 123, 7)) << chave;
    }
    // 1234567 is an ascending run and is refused at seven digits, so 987 is used and padded to
    // 0000987 behind the extra digit 4.
    FonteRoteirizada fonte({1234567, 987});
    std::string chave = MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 123, 1, 0, 55, 4);
    EXPECT_EQ(chave.substr(35, 8), "40000987");
    EXPECT_EQ(fonte.limites, (std::vector<std::uint64_t>{9999999, 9999999}));
    // A code given by the caller is not cut to the field.
    EXPECT_THROW(MontarChaveAcesso(35, D(2024, 1, 5), "11222333000181", 1, 123, 1, 12345678, 55, 4), EVIRiDFeException);
}

TEST(ChaveAcessoTest, DigitCountsWithoutARefusalTableAreRefused) {
    // A scripted source that runs dry keeps a wrong draw loop from hanging the test.
    FonteRoteirizada fonte({5, 5});
    // Covers widths on both sides of the accepted 7 and 8. The list must still be untouched at the
    // end, which shows that the refusal comes before any draw.
    for (int digitos : {-1, 0, 6, 9}) {
        try {
            GerarCodigoNumerico(1, digitos);
            ADD_FAILURE() << digitos;
        } catch (const EVIRiDFeException& e) {
            EXPECT_EQ(std::string(e.what()), "Código numérico deve ter 7 ou 8 dígitos, não " + std::to_string(digitos));
        } catch (const std::exception& e) {
            ADD_FAILURE() << digitos << ": " << e.what();
        }
    }
    EXPECT_TRUE(fonte.limites.empty());
}

TEST(ChaveAcessoTest, SystemRandomSourceIsUnpredictableAndAccepted) {
    std::set<std::int64_t> codigos;
    for (int i = 0; i < 20; ++i) {
        std::int64_t codigo = GerarCodigoNumerico(5, 8);
        EXPECT_TRUE(CodigoNumericoValido(codigo, 5, 8));
        EXPECT_GE(codigo, 0);
        EXPECT_LE(codigo, 99999998);
        codigos.insert(codigo);
    }
    // Twenty draws from almost a hundred million values hardly ever repeat; the bound still
    // tolerates up to four repeats.
    EXPECT_GT(codigos.size(), 15u);
}

TEST(ChaveAcessoTest, CpfEmitterAndExtraDigitLayout) {
    std::string chave = MontarChaveAcesso(35, D(2024, 1, 5), "111.444.777-35", 920, 7, 1, 1234567, 55, 3);
    // A CPF has 11 digits and the emitter field 14, so three zeros go in front. With series 920
    // the extractor removes them again.
    EXPECT_EQ(chave.substr(6, 14), "00011144477735");
    // Emission type 1, the extra digit 3, then the seven-digit code.
    EXPECT_EQ(chave.substr(34, 9), "131234567");
    EXPECT_EQ(ExtrairCNPJCPFChave(chave), "11144477735");
    EXPECT_TRUE(ChaveAcessoValida(chave));
    // Emission type 3 chooses by the digit at position 30.
    std::string scan = MontarChaveAcesso(35, D(2024, 1, 5), "111.444.777-35", 1, 7, 3, 42, 55);
    // Here the same CPF comes back with its three padding zeros.
    EXPECT_EQ(ExtrairCNPJCPFChave(scan), "00011144477735");
}

// The digits are weighted 2 to 9 from the right, starting over at 2, and summed. The remainder of
// the sum by 11 is taken from 11, except that remainders 0 and 1 give digit 0.
TEST(ChaveAcessoTest, CheckDigitRule) {
    int dv = -1;
    EXPECT_TRUE(CalcularDVChave(dv, std::string(43, '0')));
    EXPECT_EQ(dv, 0);
    EXPECT_TRUE(CalcularDVChave(dv, std::string(42, '0') + "6"));  // 12: remainder 1
    EXPECT_EQ(dv, 0);
    EXPECT_TRUE(CalcularDVChave(dv, std::string(42, '0') + "1"));  // 2: remainder 2
    EXPECT_EQ(dv, 9);
    // The 43rd digit from the right has weight 4, since 42 steps are five full cycles of eight
    // plus two; 11 - 4 = 7.
    EXPECT_TRUE(CalcularDVChave(dv, "1" + std::string(42, '0')));  // leftmost weight 4
    EXPECT_EQ(dv, 7);
    // The input has to be exactly 43 digits, the key without its check digit.
    EXPECT_FALSE(CalcularDVChave(dv, std::string(42, '0')));
    EXPECT_FALSE(CalcularDVChave(dv, std::string(44, '0')));
}

TEST(ChaveAcessoTest, InvalidKeys) {
    std::string chave = kChaveSP;
    EXPECT_FALSE(ChaveAcessoValida(chave.substr(0, 43)));
    EXPECT_FALSE(ChaveAcessoValida(chave.substr(0, 43) + "4"));
    // Month 13 (with its check digit recomputed).
    std::string mes13 = chave.substr(0, 4) + "13" + chave.substr(6, 37);
    int dv = 0;
    ASSERT_TRUE(CalcularDVChave(dv, mes13));
    EXPECT_FALSE(ChaveAcessoValida(mes13 + std::to_string(dv)));
    // An emitter CNPJ with a wrong digit.
    std::string cnpj = chave.substr(0, 19) + "1" + chave.substr(20, 23);
    ASSERT_TRUE(CalcularDVChave(dv, cnpj));
    EXPECT_FALSE(ChaveAcessoValida(cnpj + std::to_string(dv)));
    // State code 99.
    std::string uf = "99" + chave.substr(2, 41);
    ASSERT_TRUE(CalcularDVChave(dv, uf));
    EXPECT_FALSE(ChaveAcessoValida(uf + std::to_string(dv)));
}

TEST(ChaveAcessoTest, SmallChecks) {
    EXPECT_TRUE(CodigoUFValido(90));
    EXPECT_TRUE(CodigoUFValido(91));
    EXPECT_TRUE(CodigoUFValido(35));
    EXPECT_FALSE(CodigoUFValido(10));
    EXPECT_FALSE(CodigoUFValido(99));
    EXPECT_TRUE(AAMMValido("2412"));
    EXPECT_FALSE(AAMMValido("2413"));
    EXPECT_FALSE(AAMMValido("2400"));
    EXPECT_FALSE(AAMMValido("24 1"));
    EXPECT_EQ(FormatarChaveEmBlocos("12345"), "1234 5");
    EXPECT_EQ(FormatarChaveEmBlocos(""), "");

    // The code is judged after padding to its width: 1234567 at eight digits is 01234567, a run.
    EXPECT_FALSE(CodigoNumericoValido(1234567, 5, 8));  // the run that starts with 0
    // A run may wrap from 9 to 0, so 90123456 is refused as well.
    EXPECT_FALSE(CodigoNumericoValido(90123456, 5, 8));
    EXPECT_FALSE(CodigoNumericoValido(99999999, 5, 8));
    EXPECT_FALSE(CodigoNumericoValido(42, 42, 8));
    // Only the last digit breaks the run, and that is enough for the code to be accepted.
    EXPECT_TRUE(CodigoNumericoValido(12345679, 5, 8));
    EXPECT_FALSE(CodigoNumericoValido(123456, 5, 7));
    EXPECT_FALSE(CodigoNumericoValido(1234567, 5, 7));
    // The exact value pins the derivation; a change to the formula would give other codes for the
    // same number.
    EXPECT_EQ(DerivarCodigoNumerico(1), 17204277);
    EXPECT_EQ(DerivarCodigoNumerico(1), DerivarCodigoNumerico(1));
}

TEST(ChaveAcessoTest, OtherModelLayouts) {
    const std::string m59 = kChaveModelo59;
    EXPECT_EQ(ExtrairSerieChave(m59), 123456789);
    EXPECT_EQ(ExtrairNumeroChave(m59), 654321);
    EXPECT_EQ(ExtrairCodigoChave(m59), 111222);
    // This layout has no emission type field, so the extractor reports 0.
    EXPECT_EQ(ExtrairTipoEmissaoChave(m59), 0);
    const std::string m62 = kChaveModelo62;
    // The default reading drops the first of the eight digits; passing false below keeps it.
    EXPECT_EQ(ExtrairCodigoChave(m62), 2345678);
    EXPECT_EQ(ExtrairCodigoChaveNosLayouts(m62, false), 12345678);
    EXPECT_EQ(ExtrairCodigoChave(std::string("NFe") + kChaveSP), 18005127);
    // Only 19 digits follow the prefix, so no code field is reached and an exception is thrown
    // instead of a number.
    EXPECT_THROW(ExtrairCodigoChave("NFe3524051122233300018"), std::invalid_argument);
}

TEST(ChaveAcessoTest, EveryExtractorIgnoresAPrefix) {
    const std::string chaves[] = {
        kChaveSP,
        kChaveGO,
        MontarChaveAcesso(35, D(2024, 1, 5), "111.444.777-35", 920, 7, 1, 1234567, 55, 3),  // CPF by series
        MontarChaveAcesso(35, D(2024, 1, 5), "111.444.777-35", 1, 7, 3, 42, 55),  // emission type 3
        kChaveModelo59,
        kChaveModelo62,
    };
    // Compares the extractors with themselves, with and without the prefix, so positions must
    // count from the first key digit. The chosen keys cover both emitter rules and the layouts of
    // models 59 and 62.
    for (const std::string& chave : chaves) {
        const std::string comPrefixo = "NFe" + chave;
        SCOPED_TRACE(comPrefixo);
        EXPECT_EQ(ExtrairModeloChave(comPrefixo), ExtrairModeloChave(chave));
        EXPECT_EQ(ExtrairUFChave(comPrefixo), ExtrairUFChave(chave));
        EXPECT_EQ(ExtrairCNPJCPFChave(comPrefixo), ExtrairCNPJCPFChave(chave));
        EXPECT_EQ(ExtrairSerieChave(comPrefixo), ExtrairSerieChave(chave));
        EXPECT_EQ(ExtrairNumeroChave(comPrefixo), ExtrairNumeroChave(chave));
        EXPECT_EQ(ExtrairTipoEmissaoChave(comPrefixo), ExtrairTipoEmissaoChave(chave));
        EXPECT_EQ(ExtrairCodigoChave(comPrefixo), ExtrairCodigoChave(chave));
        EXPECT_EQ(ExtrairDigitoChave(comPrefixo), ExtrairDigitoChave(chave));
    }
}

TEST(ChaveAcessoTest, ScannersFindTheFirstAcceptedRun) {
    EXPECT_EQ(LocalizarChaveAcesso(std::string("Chave: ") + kChaveSP + " Protocolo 135080000000001"), kChaveSP);
    // The correct last digit is 3, so a run of 44 digits that fails verification must not be
    // returned.
    std::string errada = std::string(kChaveSP).substr(0, 43) + "4";
    EXPECT_EQ(LocalizarChaveAcesso("Chave:" + errada + " fim"), "");
    EXPECT_EQ(LocalizarChaveAcesso(""), "");

    // The year in the sequence is compared with the current one, so the clock is fixed in 2024. In
    // 135240000000001 the 1 comes first, 35 is the state and 24 the year.
    DateTime::SetClockForTesting([] { return D(2024, 6, 1); });
    EXPECT_TRUE(SequenciaAnoUFValida("135240000000001"));
    EXPECT_FALSE(SequenciaAnoUFValida("135250000000001"));  // a year still to come
    EXPECT_FALSE(SequenciaAnoUFValida("635240000000001"));  // first digit 6
    EXPECT_FALSE(SequenciaAnoUFValida("199240000000001"));  // state 99
    EXPECT_EQ(LocalizarSequenciaAnoUF("Recibo n. 135240000000001."), "135240000000001");
    DateTime::SetClockForTesting(nullptr);
    // Here the state comes first. The two samples differ only in the third digit, where 2 is
    // accepted and 5 is not.
    EXPECT_TRUE(SequenciaTipoUFValida("352000000000123"));
    EXPECT_FALSE(SequenciaTipoUFValida("355000000000123"));
    EXPECT_EQ(LocalizarSequenciaTipoUF("x 352000000000123"), "352000000000123");
}

}  // namespace
}  // namespace pdv
