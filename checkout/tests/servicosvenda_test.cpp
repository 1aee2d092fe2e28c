/*
 * Runs the sale screen against real printer, drawer and back-office checks and reads the outcome
 * from its message, the till status, the database and the log. A typed product code enters
 * vendaReal, which consults reais before opening a sale or looking further for an unknown product.
 * The printer script lives in the process environment and must be set before the entry that reads
 * it. Reachability depends on the token, the contingency flag and a remembered failed ping that
 * expires by the fixture's clock.
 */
#include "checkout/servicosvenda.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "checkout/tests/vendateste.h"
#include "posprinter/tlibnaofiscal.h"
#include "testsupport/pingstub.h"

namespace pdv::teste {
namespace {

// The sale screen on the station's real services: the printer-status
// library's stand-in answers as scripted by PDV_PRINTERSTATUS.
class ServicosVendaTeste : public VendaTeste {
protected:
    void SetUp() override {
        VendaTeste::SetUp();
        // PathDLL takes the folder, so the file name is cut from the library's full path.
        lib.PathDLL = std::filesystem::path(PDV_PRINTERSTATUS_LIB).parent_path().string();
        lib.Porta = "/dev/usb/lp0";
    }
    // The environment outlives the fixture, so a script left set would answer for the tests that
    // follow.
    void TearDown() override {
        ::unsetenv("PDV_PRINTERSTATUS");
        VendaTeste::TearDown();
    }
    static void Impressora(const char* roteiro) { ::setenv("PDV_PRINTERSTATUS", roteiro, 1); }

    TLibNaoFiscal lib;
    TServicosVenda reais{lib, retaguarda};
    TVendaTela vendaReal{estado, dm, retaguarda, emitente, reais, pagamento, visor};
};

TEST_F(ServicosVendaTeste, TheSaleOpensOnlyOnceThePrinterAndDrawerAreReady) {
    AberturaDeHoje();
    estado.Operador.Login.gaveta = true;
    vendaReal.DefineStatusCaixa(TStatusCaixa::CaixaLivre);

    Impressora("Le_Status=32");
    vendaReal.ProcessaDigitacao("12");
    EXPECT_EQ(vendaReal.MsgTexto, "ERRO: Impressora sem papel");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);

    Impressora("Le_Status=24;Le_Status_Gaveta=1");  // the drawer is open
    vendaReal.ProcessaDigitacao("12");
    EXPECT_EQ(vendaReal.MsgTexto, "AVISO: Gaveta aberta");
    // Neither refused entry left a receipt header behind, so the third try starts clean.
    EXPECT_EQ(Valor("SELECT count(*) FROM pdv_cupom_fiscal"), "0");

    Impressora("Le_Status=24;Le_Status_Gaveta=2");
    vendaReal.ProcessaDigitacao("12");
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
    EXPECT_EQ(vendaReal.Grade.size(), 1u);
    EXPECT_NE(log.find("StatusImpressora: OK"), std::string::npos);
}

TEST_F(ServicosVendaTeste, OffLineWithoutATokenOrInContingency) {
    EXPECT_TRUE(reais.RetaguardaForaDeLinha());  // a local login: no token
    // Being on line takes both a token and no contingency. Either condition failing alone is
    // enough to count as off line.
    retaguarda.Token = "abc";
    EXPECT_FALSE(reais.RetaguardaForaDeLinha());
    retaguarda.Contingencia = true;
    EXPECT_TRUE(reais.RetaguardaForaDeLinha());

    retaguarda.Token.clear();
    retaguarda.Contingencia = false;
    vendaReal.ProcessaDigitacao("99");
    EXPECT_EQ(vendaReal.MsgTexto, "Produto 99 não localizado *");
    EXPECT_EQ(log.find("mercadorias"), std::string::npos);  // no request was built
}

TEST_F(ServicosVendaTeste, ABackOfficeFoundOutOfReachIsNotAskedAgainForAWhile) {
    pdv::testing::PingStub ping;
    retaguarda.Token = "abc";
    retaguarda.Servidor = "127.0.0.1";
    retaguarda.HostVerificacao = "gateway.test";
    // Only the verification host is down. The lookup must ping it once to find that out.
    ping.Down("gateway.test");

    vendaReal.ProcessaDigitacao("99");
    EXPECT_EQ(vendaReal.MsgTexto, "Produto 99 não localizado *");
    const std::size_t pings = ping.Calls().size();
    EXPECT_GT(pings, 0u);
    // The token is set and contingency is off, so this answer can come only from the failed ping.
    EXPECT_TRUE(reais.RetaguardaForaDeLinha());

    vendaReal.ProcessaDigitacao("98");  // no reachability wait this time
    EXPECT_EQ(vendaReal.MsgTexto, "Produto 98 não localizado *");
    EXPECT_EQ(ping.Calls().size(), pings);

    // One second past the window is reached by moving the fake clock, without waiting.
    agora = agora.AddSeconds(TServicosVenda::kMinutosForaDeLinha * 60 + 1);
    EXPECT_FALSE(reais.RetaguardaForaDeLinha());  // then the back office is tried again
}

}  // namespace
}  // namespace pdv::teste
