// The look-ups in the settings lists, on the records the loaders read from
// cache files; and how customer data reaches the log.
#include "backoffice/tlistasconfiguracao.h"

#include <gtest/gtest.h>

#include "backoffice/dadospessoais.h"
#include "backoffice/tretaguarda.h"
#include "testsupport/logcapture.h"

namespace pdv {
namespace {

// PDV_SOURCE_DIR is a macro, so the build has to define it for this test.
std::string Fixture(const std::string& nome) {
    return std::string(PDV_SOURCE_DIR) + "/backoffice/tests/fixtures/" + nome;
}

// Loads the seven lists from fixture files before each test. The look-ups in listas read these
// same members, so a list reloaded inside a test is seen by the next look-up.
class ListasConfiguracao : public ::testing::Test {
protected:
    void SetUp() override {
        // The loads use ASSERT because a fatal failure in SetUp keeps the test body from running
        // on half-loaded lists.
        ASSERT_EQ(r.CarregaBandSitef(bandSitef, Fixture("bandsitef.conf")), Status::Ok());
        ASSERT_EQ(r.CarregaBandeiras(bandeiras, Fixture("bandeiras.conf")), Status::Ok());
        ASSERT_EQ(r.CarregaLayout(layout, Fixture("layout.conf")), Status::Ok());
        ASSERT_EQ(r.CarregaPlanos(planos, Fixture("planos.conf")), Status::Ok());
        ASSERT_EQ(r.CarregaClasses(classes, Fixture("classes.conf")), Status::Ok());
        ASSERT_EQ(r.CarregaMotivos(motivos, Fixture("justificativas.conf")), Status::Ok());
        ASSERT_EQ(r.CarregaPermissoes(permissoes, Fixture("permissoes.conf")), Status::Ok());
        // The instalment test relies on exactly these plans: 10 and 11 as general ones, 20 and 21
        // for price list 4.
        ASSERT_EQ(planos.planos.Count(), 4);
        listas.CnpjCredenciadoraPadrao = "11222333000181";
        // A stand-alone rule for user levels: user 7 has level 5, user 8 level 3 and anyone else
        // level 1. The discount limits below depend on it.
        listas.NivelUsuario = [](std::int64_t id) { return id == 7 ? 5 : id == 8 ? 3 : 1; };
    }
    testing::LogCapture log;
    TRetaguarda r;
    TRetagBandeirasSitef bandSitef;
    TRetagBandeiras bandeiras;
    TRetagLayout layout;
    TRetagPlanos planos;
    TRetagClassesFiscais classes;
    TRetagMotivos motivos;
    TRetagPermissoes permissoes;
    // Declared after the lists it is built on, since members are constructed in declaration order
    // and destroyed in reverse.
    TListasConfiguracao listas{bandSitef, bandeiras, layout, planos, classes, motivos, permissoes};
};

TEST_F(ListasConfiguracao, FirstMatchInListOrderElseTheDefault) {
    EXPECT_EQ(listas.BandeiraPorCodigoSitef(20001), 1) << "the first match";
    EXPECT_EQ(listas.BandeiraPorCodigoSitef(20002), 2);
    // An unknown code gives brand 99, and the next two lines follow that number on: its name is
    // "#" and its CNPJ is the default set in SetUp.
    EXPECT_EQ(listas.BandeiraPorCodigoSitef(99999), 99);
    EXPECT_EQ(listas.NomeBandeira(listas.BandeiraPorCodigoSitef(99999)), "#");
    EXPECT_EQ(listas.CnpjCredenciadora(listas.BandeiraPorCodigoSitef(99999)), "11222333000181");
    EXPECT_EQ(listas.NomeBandeira(2), "MASTERCARD");
    EXPECT_EQ(listas.CnpjCredenciadora(1), "01027058000191");

    EXPECT_EQ(listas.DescricaoTPag(17), "PIX");
    // A payment type that is not in the list is shown by its number instead of an empty text.
    EXPECT_EQ(listas.DescricaoTPag(4), "TPAG=4");

    EXPECT_EQ(listas.Tipo_Motivo_Justif(1060), 2);
    EXPECT_EQ(listas.Tipo_Motivo_Justif(1150), -1);
    EXPECT_EQ(listas.TextoJustificativa(3, 1), "Produto avariado");
    EXPECT_EQ(listas.TextoJustificativa(2, 9), "");

    // The fallback for a permission that is not found is 999, not 0.
    EXPECT_EQ(listas.NivelPermissao(1080), 3);
    EXPECT_EQ(listas.NivelPermissao(1100), 999);
    // The limit is found in two steps, user to level and level to limit: user 7 has level 5 and
    // gets 30, user 8 has level 3 and gets 10. User 9 falls to level 1, which has no entry, and
    // gets 0.
    EXPECT_EQ(listas.LimiteDesconto(1080, 7), 30);
    EXPECT_EQ(listas.LimiteDesconto(1080, 8), 10);
    EXPECT_EQ(listas.LimiteDesconto(1080, 9), 0) << "no entry for that level";
    EXPECT_NE(log.Text().find("NivelUsuario(7) = 5"), std::string::npos);
}

// A successful search copies the class into ClasseFiscal. A failed one returns false and leaves
// the previous copy there, so callers must test the result before reading the field.
TEST_F(ListasConfiguracao, TaxClassIsCopiedOnlyWhenFound) {
    ASSERT_TRUE(listas.LocalizaClasseFiscal(2));
    EXPECT_EQ(listas.ClasseFiscal.cst, 60);
    EXPECT_EQ(listas.ClasseFiscal.cfop, 5405);
    EXPECT_EQ(listas.ClasseFiscal.predbc, Money::FromDouble(33.33));
    EXPECT_EQ(listas.ClasseFiscal.csosn, 500);
    EXPECT_EQ(listas.ClasseFiscal.cst_cofins, 4);
    EXPECT_FALSE(listas.LocalizaClasseFiscal(3));
    EXPECT_EQ(listas.ClasseFiscal.id_classe, 2) << "the current class stays";
}

// QuantMaxParcelas takes the price list and then the payment type. The chosen plan shows only in
// the log, so each case checks the plan number there as well as the result.
TEST_F(ListasConfiguracao, InstalmentsOfTheLastPlanOfThePriceListElseTheFirstGeneralOne) {
    // Price list 4 has plans 20 and 21: the later one, whose first form counts.
    EXPECT_EQ(listas.QuantMaxParcelas(4, 3), 10);
    EXPECT_NE(log.Text().find("ID PLANO = 21"), std::string::npos);
    // Any other price list: the first general plan (10, not 11).
    EXPECT_EQ(listas.QuantMaxParcelas(9, 3), 3);
    EXPECT_NE(log.Text().find("ID PLANO = 10"), std::string::npos);
    // The plan is still 10, but it has no form for type 4, which gives 99 rather than 0.
    EXPECT_EQ(listas.QuantMaxParcelas(9, 4), 99) << "no form for that payment type";

    // No plan for the price list and no general plan: plan 0.
    ASSERT_EQ(r.CarregaPlanos(planos, Fixture("planos_sem_geral.conf")), Status::Ok());
    // The same arguments gave 99 above. Getting 5 now shows that the reload replaced the earlier
    // plans, as plan 10 would otherwise still be found.
    EXPECT_EQ(listas.QuantMaxParcelas(9, 4), 5);
    EXPECT_NE(log.Text().find("ID PLANO = 0"), std::string::npos);
}

TEST(DadosPessoais, CustomerDataIsMaskedAtAnyDepth) {
    // The mask is as long whatever the value's length: six "*", then the
    // last two characters of a value of more than four.
    EXPECT_EQ(MascaraDado("12345678901"), "******01");
    EXPECT_EQ(MascaraDado("12345"), "******45");
    EXPECT_EQ(MascaraDado("joão@x.com"), "******om");
    EXPECT_EQ(MascaraDado("1234"), "******");
    // Two accented letters are four bytes in UTF-8, so the value is not above four by either count
    // and is masked whole.
    EXPECT_EQ(MascaraDado("çé"), "******");
    EXPECT_EQ(MascaraDado(""), "******");
    // The number in cpf_cnpj comes out as a quoted text, because a mask with asterisks is not a
    // JSON number. The name in xnome is not masked.
    EXPECT_EQ(MascaraDadosPessoais(R"({"resp":"OK","pessoa":{"cpf_cnpj":98765432100,"xnome":"ANA",)"
                                   R"("email":"ana@exemplo.com","telef_com":"21999998888"}})"),
              R"({"resp":"OK","pessoa":{"cpf_cnpj":"******00","xnome":"ANA","email":"******om",)"
              R"("telef_com":"******88"}})");
    EXPECT_EQ(MascaraDadosPessoais("[{\"email\":\"a@b.cd\"}]"), "[{\"email\":\"******cd\"}]");
    // Text that is not JSON has no keys to mask by, so only its size is given: 6 + 11 + 7 = 24
    // bytes.
    EXPECT_EQ(MascaraDadosPessoais("<html>98765432100</html>"), "(24 bytes)");
}

// The limit is 1024 levels, and the inner object counts as one of them.
TEST(DadosPessoais, NestingBeyondTheDecodersDepthGivesOnlyTheSize) {
    const auto aninhado = [](int niveis, const std::string& miolo) {
        return std::string(niveis, '[') + miolo + std::string(niveis, ']');
    };
    const std::string miolo = "{\"email\":\"a@b.cd\"}";
    // 1023 arrays and the object make exactly 1024 levels, which are still masked key by key.
    EXPECT_EQ(MascaraDadosPessoais(aninhado(1023, miolo)), aninhado(1023, "{\"email\":\"******cd\"}"));
    // One array more makes 1025 levels. The size is 2 * 1024 brackets plus the 18 bytes of the
    // object, 2066.
    EXPECT_EQ(MascaraDadosPessoais(aninhado(1024, miolo)), "(2066 bytes, JSON com mais de 1024 níveis)");
    // Brackets inside texts are no nesting.
    const std::string texto = "[\"" + std::string(2000, '[') + "\\\"{\"]";
    // The escaped quote must not end the text: if it did, the "{" after it would count as nesting.
    // The text holds nothing to mask and comes back unchanged.
    EXPECT_EQ(MascaraDadosPessoais(texto), texto);
}

}  // namespace
}  // namespace pdv
