// The sale road as the program builds it: the settings of pdv.ini it reads,
// the TEF client built only when its library is installed, and the
// synchronisation after login shown on the login screen that runs it.
#include "app/montagempdv.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/contextotelas.h"
#include "app/telalogin.h"
#include "app/tests/montagemteste.h"
#include "app/tests/telateste.h"
#include "backoffice/tretaguarda.h"
#include "checkout/pagamento.h"
#include "checkout/tefclisitef.h"
#include "checkout/tefinicializa.h"
#include "checkout/vendatela.h"
#include "fiscal/issuing/inicializanfce.h"
#include "fiscal/issuing/virinfe.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "simulators/backoffice/backofficesim.h"
#include "store/tdtmpdv.h"
#include "sync/tsincronizacao.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {
namespace {

namespace fs = std::filesystem;

TEST(ConfigVendaPdv, ChavesDoPdvIniComSeusPadroes) {
    pdv::testing::TempFolder pasta("montagem-ini");
    const struct {
        const char* texto;  // nullptr: no file
        const char* softwareHouse;
        const char* credenciadora;
        int gaveta, pix;
    } casos[] = {
        {nullptr, "", "", 60, 300},
        {"[ESTACAO]\nNumPdv=3\n", "", "", 60, 300},
        {"[ESTACAO]\nCnpjSoftwareHouse= 12345678000195 \nCnpjCredenciadoraPadrao=01027058000191\n"
         "[PAGAMENTO]\nLimiteEsperaGavetaSeg=15\nLimiteCobrancaPixSeg=120\n",
         "12345678000195", "01027058000191", 15, 120},
        // Numbers that would end a wait at once or never, and CNPJs of the
        // wrong length, keep the defaults.
        {"[ESTACAO]\nCnpjSoftwareHouse=1234\nCnpjCredenciadoraPadrao=010270580001910\n"
         "[PAGAMENTO]\nLimiteEsperaGavetaSeg=0\nLimiteCobrancaPixSeg=-5\n",
         "", "", 60, 300},
        {"[PAGAMENTO]\nLimiteEsperaGavetaSeg=abc\nLimiteCobrancaPixSeg=999999\n", "", "", 60, 300},
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string arquivo = pasta.File("pdv" + std::to_string(++n) + ".ini");
        if (c.texto)
            std::ofstream(arquivo) << c.texto;
        const TConfigVendaPdv lido = TConfigVendaPdv::LeIni(arquivo);
        EXPECT_EQ(lido.CnpjSoftwareHouse, c.softwareHouse) << n;
        EXPECT_EQ(lido.CnpjCredenciadoraPadrao, c.credenciadora) << n;
        EXPECT_EQ(lido.LimiteEsperaGavetaSeg, c.gaveta) << n;
        EXPECT_EQ(lido.LimiteCobrancaPixSeg, c.pix) << n;
    }
}

class Montagem : public ::testing::Test {
protected:
    void SetUp() override {
        dm.DefineArquivos(config.Path() + "/");
        r.Servidor = "127.0.0.1";
        r.Porta = recusada.Port();  // nobody listens there
        r.TenantID = "loja";
        r.HostVerificacao = "gateway.test";
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->NumPdv = 3;
        estado.DefineEstacao(r.PontoVenda.get());
        contexto.Estado = &estado;
        contexto.Retaguarda = &r;
        contexto.Dados = &dm;
        contexto.Impressora = &impressora;
        contexto.LibNaoFiscal = &lib;
        contexto.Navegacao = &navegacao;
        contexto.PastaConfig = config.Path() + "/";
        telas = falsas.Telas();
    }
    void InstalaTef() {
        fs::copy_file(PDV_CLISITEF_LIB, config.File(TCliSiTef::NomeLib));
        fs::permissions(config.File(TCliSiTef::NomeLib), fs::perms::owner_all);
    }

    pdv::testing::TempFolder config{"montagem"};
    pdv::testing::RefusedLoopbackPort recusada;
    pdv::testing::PingStub ping;
    TdtmPdv dm;
    TRetaguarda r;
    TEstadoTelas estado;
    TVIRiPosPrinter impressora;
    TLibNaoFiscal lib;
    NavegacaoGravada navegacao;
    TContextoTelas contexto;
    TVIRiNFe nfe;
    TelasFalsas falsas;
    TTelasMontagem telas;
};

TEST_F(Montagem, ClienteTefSoComABibliotecaInstalada) {
    {
        TMontagemPdv m(contexto, nfe, telas);
        EXPECT_FALSE(m.TemTef());
        EXPECT_EQ(m.Tef(), nullptr);
        EXPECT_EQ(m.TefSitef(), nullptr);
        EXPECT_EQ(m.InicializaTef(), nullptr);
    }
    InstalaTef();
    TConfigVendaPdv ajustes;
    ajustes.CnpjSoftwareHouse = "12345678000195";
    ajustes.LimiteEsperaGavetaSeg = 15;
    ajustes.LimiteCobrancaPixSeg = 90;
    TMontagemPdv m(contexto, nfe, telas, ajustes);
    EXPECT_TRUE(m.TemTef());
    ASSERT_NE(m.Tef(), nullptr);
    ASSERT_NE(m.InicializaTef(), nullptr);
    EXPECT_EQ(m.InicializaTef()->CnpjSoftwareHouse, "12345678000195");
    EXPECT_EQ(m.InicializaTef()->PastaConfig, contexto.PastaConfig);
    EXPECT_EQ(m.Pagamento().Config().LimiteEsperaGavetaSeg, 15);
    EXPECT_EQ(m.Pagamento().Config().LimiteCobrancaPixSeg, 90);
}

TEST_F(Montagem, SemDadosOuTelasNaoMonta) {
    TTelasMontagem semVisor = telas;
    semVisor.Pesquisa = nullptr;
    EXPECT_THROW(TMontagemPdv(contexto, nfe, semVisor), std::invalid_argument);
    contexto.Dados = nullptr;
    EXPECT_THROW(TMontagemPdv(contexto, nfe, telas), std::invalid_argument);
}

// The parts read the station's state from its owners when they act: a till
// opened after the road was built, and opened again, is the one the sale
// menu's upload of sales sees at once, with no refresh in between. Its
// unfinished sale is left alone; once another opening is current, the same
// sale, two days old and without a key, is marked void ('X').
TEST_F(Montagem, EnvioDeVendasDoMenuVeAAberturaDoMomento) {
    dm.conSQLite.Exec(pdv::testing::DDLVendas());
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, data_abertura_fk, enviado) "
        "VALUES (7, 3, '{AB-2}', '" +
        DateTime::Now().DatePart().AddDays(-2).Format("yyyy-mm-dd") + "', 0)");
    r.EnviarCupons = 50;
    TMontagemPdv m(contexto, nfe, telas);
    const struct {
        const char* abertura;  // the operator's till opening of the moment
        bool pulada;  // the sale is the opening's unfinished one
        const char* status;
    } casos[] = {
        {"{AB-2}", true, ""},
        {"{AB-3}", false, "X"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.abertura);
        estado.Caixa.AberturaAtual.id_abertura = c.abertura;
        pdv::testing::LogCapture log;
        // What the sale menu's "send sales" runs.
        EXPECT_TRUE(m.Sincronizacao().EnviaCuponsParaNuvem(false));
        EXPECT_EQ(log.Text().find("Este é o cupom inacabado atual") != std::string::npos, c.pulada) << log.Text();
        EXPECT_EQ(dm.ConsultaTexto("SELECT coalesce(status, '') FROM pdv_cupom_fiscal WHERE num_cupom = 7", "?"),
                  c.status);
    }
}

TEST_F(Montagem, SincronizacaoAposLoginNaTelaDeLogin) {
    TMontagemPdv m(contexto, nfe, telas);
    TTelaLogin login(contexto, m.VendaAposLogin(), [&m](TTelaLogin& t) { return m.InicializaPDV(t); });
    // Without the back office and without the settings cached, the run
    // stops at the issuer; every caption went to the login screen.
    EXPECT_FALSE(m.InicializaPDV(login));
    EXPECT_TRUE(login.Visao().MensagemVisivel);
    EXPECT_NE(login.Visao().Mensagem.find("emitente"), std::string::npos) << login.Visao().Mensagem;
    EXPECT_TRUE(falsas.janela.legendas.empty()) << falsas.janela.legendas.front();
}

// The certificate password the back-office simulator hands out is the one
// the station's set-up reads back, whatever the day and the key's length.
TEST(CertificadoDoSimulador, SenhaEmbaralhadaVoltaNaEstacao) {
    const struct {
        const char* chave;
        const char* senha;
        int mes, dia;
        unsigned char semente;
    } casos[] = {{"SIMULADOR0a1b2c3d", "1234", 12, 15, 0x5A},
                 {"SIMULADOR0a1b2c3d", "s3nh@ longa!", 1, 1, 0x00},
                 {"ABC", "1234", 3, 9, 0xFF},
                 {"K", "x", 7, 30, 0x11}};
    for (const auto& c : casos) {
        const DateTime data = *DateTime::Encode(2026, c.mes, c.dia, 10, 30);
        const int diaDoAno = static_cast<int>(data.DatePart().ToDays() - DateTime::Encode(2026, 1, 1)->ToDays()) + 1;
        const std::string embaralhada = sim::ScrambleCertificatePassword(c.chave, c.senha, diaDoAno, c.semente);
        EXPECT_EQ(DecifraSenhaCertificado(c.chave, embaralhada, data), c.senha) << c.chave << " " << embaralhada;
    }
}

}  // namespace
}  // namespace pdv::teste
