// The full-page NF-e family's texts and settings.

#include "printouts/danfeclass.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigospagamento.h"
#include "fiscal/nfe/tests/nfeteste.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

// The custom percentage is accepted only while the mode is ptPersonalizado, and leaving that mode
// resets it to 0. The mode therefore has to be set before the value.
TEST(DANFEClass, TaxPercentageSettings) {
    TVIRiNFeDANFEClass d;
    d.SetTributosPercentual(ptValorNF);
    d.SetTributosPercentualPersonalizado(5);
    EXPECT_EQ(d.TributosPercentualPersonalizado(), 0);
    d.SetTributosPercentual(ptPersonalizado);
    d.SetTributosPercentualPersonalizado(5);
    EXPECT_EQ(d.ValorPercentualTributos(10, 100, 200), 5);
    d.SetTributosPercentual(ptValorProdutos);
    EXPECT_EQ(d.TributosPercentualPersonalizado(), 0);
    // The arguments are the tax, the products' value and the document's value. Here 10 of 100
    // gives 10%, while ptValorNF below uses 10 of 200 and gives 5%.
    EXPECT_EQ(d.ValorPercentualTributos(10, 100, 200), 10);
    // A zero base yields 0 instead of a division by zero.
    EXPECT_EQ(d.ValorPercentualTributos(10, 0, 200), 0);
    d.SetTributosPercentual(ptValorNF);
    EXPECT_EQ(d.ValorPercentualTributos(10, 100, 200), 5);
}

TEST(DANFEClass, DiscountShownAndItsSwitch) {
    TVIRiNFeDANFEClass d;
    EXPECT_EQ(d.ValorDescontoExibido(2, 4, 5), 2);
    d.ImprimeDescPorPercentual = true;
    // As a percentage, the discount is measured against quantity times unit price: 2 / (4 x 5) =
    // 10%. A zero quantity in the next check gives 0.
    EXPECT_EQ(d.ValorDescontoExibido(2, 4, 5), 10);
    EXPECT_EQ(d.ValorDescontoExibido(2, 0, 5), 0);
    // idaiComValor hides zero amounts only, whereas idaiNunca hides an amount of 1 as well.
    d.ImprimeDescAcrescItem = idaiComValor;
    EXPECT_FALSE(d.ExibirDescontoAcrescimo(0));
    EXPECT_TRUE(d.ExibirDescontoAcrescimo(1));
    d.ImprimeDescAcrescItem = idaiNunca;
    EXPECT_FALSE(d.ExibirDescontoAcrescimo(1));
}

// Consecutive references of the same kind print the label once, followed by each key in brackets.
// The label comes from the model digits, the 21st and 22nd of the key: 55 gives NFe and 65 gives
// NFCe.
TEST(DANFEClass, ReferencedDocumentsShareTheirLabel) {
    TVIRiNFeDANFEClass d;
    TNFe nfe = teste::NFeBase();
    const std::string a = "35240311222333000181550010000000011000000010";
    const std::string b = "35240311222333000181550010000000021000000027";
    nfe.ide.NFref.NovoItem().refNFe = a;
    nfe.ide.NFref.NovoItem().refNFe = b;
    EXPECT_EQ(d.TextoDocumentosReferenciados(nfe),
              "NFe Ref.:(" + FormatarChaveEmBlocos(a) + "), (" + FormatarChaveEmBlocos(b) + ")\n");
    EXPECT_EQ(TVIRiNFeDANFEClass::TextoTipoReferencia("35240311222333000181650010000000011000000010"), "NFCe Ref.:");
}

TEST(DANFEClass, ContingencyProtocolAndAdditionalData) {
    TVIRiNFeDANFEClass d;
    TNFe nfe = teste::NFeBase();
    EXPECT_EQ(d.TextoContingencia(nfe), "");
    nfe.ide.tpEmis = teContingencia;
    nfe.procNFe.cStat = 100;
    nfe.procNFe.nProt = "135240000000001";
    nfe.procNFe.dhRecbto = *DateTime::Encode(2024, 3, 5, 10, 0, 0);
    nfe.dest.ISUF = "123456789";
    nfe.infAdic.infCpl = "";
    // Sends the payments to the additional data, which the search for "Pagamento(s)" below depends
    // on.
    d.ExibeCampoDePagamento = eipAdicionais;
    // The pieces are searched for one by one, so the test fixes their wording but not their order.
    const std::string texto = d.TextoDadosAdicionais(nfe);
    EXPECT_NE(texto.find("PROTOCOLO DE AUTORIZAÇÃO DE USO: 135240000000001 05/03/2024 10:00:00\n"), std::string::npos);
    EXPECT_NE(texto.find("INSCRIÇÃO SUFRAMA: 123456789\n"), std::string::npos);
    EXPECT_NE(texto.find("Pagamento(s): (" + FormaPagamentoToDescricao(nfe.pag[0].tPag) + " R$"), std::string::npos)
        << texto;
    EXPECT_NE(texto.find("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS\n"), std::string::npos);
    // The DPEC wording separates its parts with semicolons instead of line breaks. The start time
    // and reason stay blank after their labels, as the test fills neither.
    nfe.ide.tpEmis = teDPEC;
    EXPECT_EQ(d.TextoContingencia(nfe),
              "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;"
              "DATA/HORA INÍCIO:  ;MOTIVO CONTINGÊNCIA:  ;");
}

TEST(DANFEClass, ProductDetailTexts) {
    TVIRiNFeDANFEClass d;
    TNFe nfe = teste::NFeBase();
    TProd& p = nfe.det[0].prod;
    EXPECT_EQ(d.TextoVeiculo(nfe, 0), "");
    p.veicProd.chassi = "9BWZZZ377VT004251";
    p.veicProd.xCor = "PRATA";
    p.veicProd.anoMod = 2024;
    // The mask picks which vehicle fields print, each on its own labelled line.
    d.DetVeiculos = Bit(dv_chassi) | Bit(dv_xCor) | Bit(dv_anoMod);
    EXPECT_EQ(d.TextoVeiculo(nfe, 0), "\nCHASSI: 9BWZZZ377VT004251\nNOME DA COR: PRATA\nANO DO MODELO: 2024\n");
    auto& r = p.rastro.NovoItem();
    r.nLote = "L1";
    r.qLote = Money::FromInt(2);
    r.dFab = *DateTime::Encode(2024, 1, 2);
    r.dVal = *DateTime::Encode(2025, 1, 2);
    // Lot quantities print with three decimals and a decimal comma, so 2 becomes 2,000.
    EXPECT_EQ(d.TextoRastros(nfe, 0), "\nLOTE: L1\nQTD: 2,000\nFAB: 02/01/2024\nVAL: 02/01/2025\n");
    // An empty mask suppresses the lot text although the item still holds lot L1.
    d.DetRastros = 0;
    EXPECT_EQ(d.TextoRastros(nfe, 0), "");
    // No mask is set for medicines here, so the default settings print both the ANVISA code and
    // the price. The price has two decimals, unlike the lot quantity.
    auto& m = p.med.NovoItem();
    m.cProdANVISA = "1234567890123";
    m.vPMC = Money::FromInt(10);
    EXPECT_EQ(d.TextoMedicamentos(nfe, 0), "\nC.P. ANVISA 1234567890123\nPMC: R$10,00\n");
    EXPECT_EQ(d.TextoArmamentos(nfe, 5), "");
}

}  // namespace
}  // namespace pdv
