#pragma once
// A station's sale road, end to end, with the peers started on 127.0.0.1:
// the back-office simulator, the SEFAZ simulator, the virtual receipt
// printer and the TEF library's stand-in. The sale road is the one the
// program builds (TMontagemPdv); only what the window's Qt side gives is
// faked. The fixture logs in through the login screen, opens the till with
// the supervisor's authorisation through the till screen, and reads back
// what the printer printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/montagempdv.h"
#include "app/telalogin.h"
#include "app/tests/montagemteste.h"
#include "app/tests/telateste.h"
#include "checkout/autorizacao.h"
#include "checkout/caixatela.h"
#include "checkout/emissaovenda.h"
#include "checkout/pagamento.h"
#include "checkout/pesquisatela.h"
#include "checkout/reenvioocioso.h"
#include "checkout/cadastrotela.h"
#include "checkout/menuvenda.h"
#include "checkout/tefclisitef.h"
#include "checkout/tefinicializa.h"
#include "checkout/tefpagamento.h"
#include "checkout/tefsitef.h"
#include "checkout/vendatela.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/jsonstream.h"
#include "platform/process.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/escpos/escpossim.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/autorizados.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "store/tests/esquema_caixa.h"
#include "store/tsessaopdv.h"
#include "sync/tsincronizacao.h"
#include "testsupport/artifacts.h"
#include "testsupport/clockoverride.h"
#include "testsupport/logcapture.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"

namespace pdv::testing {

// A debit on the TEF library's stand-in: the card read, approved with both
// receipts.
inline constexpr char kDebito[] =
    "inicia=10000|2\n"
    "passo=10000|1|0|0|0|INSIRA OU PASSE O CARTAO\n"
    "passo=10000|0|121|0|0|VIA CLIENTE\\nDEBITO ****4321\n"
    "passo=10000|0|122|0|0|VIA LOJA\\nDEBITO ****4321\n"
    "passo=10000|0|132|0|0|00002\n"
    "passo=10000|0|135|0|0|AUT555\n"
    "passo=10000|0|100|0|0|02\n"
    "passo=0|0|0|0|0|\n";

class VendaNaEstacao : public ::testing::Test {
protected:
    // Whether the card goes through the TEF library (installed in the
    // configuration folder), or to the card terminal.
    virtual bool ComTef() const { return false; }
    static constexpr const char* kUsuario = "CAIXA";

    void SetUp() override {
        ASSERT_TRUE(pki.Ok()) << pki.Error();
        // The back office: settings, PIX charges paid after a moment and a
        // catalogue of made-up products.
        std::ofstream(dados.File("pix.json")) << R"({"resultado":"LIQUIDATED","liquidar_apos_ms":200})";
        sim::BackofficeSimConfig config;
        config.v2Port = 0;
        config.dataDir = dados.Path();
        config.generatedProducts = produtosGerados;
        config.certFile = pki.ServerCertFile();
        config.keyFile = pki.ServerKeyFile();
        config.tenant = "LojaCentro";
        config.operators = {{7, kUsuario, MD5Hex("1234")}};
        retaguardaSim = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(retaguardaSim->Start()) << retaguardaSim->Error();

        TRetaguarda& r = b.retaguarda;
        r.Servidor = "LocalHost";
        r.Porta = retaguardaSim->Port();
        r.PortaV2 = retaguardaSim->V2Port();
        r.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        r.ArquivoCA = pki.CaCertFile();
        r.HostVerificacao = "gateway.test";
        r.TenantID = "LojaCentro";
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->Impressora = "TCP:127.0.0.1:" + std::to_string(impressoraSim.Start());
        r.EnviarCupons = r.EnviarAberturas = r.EnviarRecargas = r.EnviarMotivos = 50;
        r.UltimoConsumoIndevido = DateTime::Now().AddSeconds(-2 * 3600);
        // The till tables as the back office defines them.
        b.dm.conSQLite.Exec("DROP TABLE pdv_abertura");
        b.dm.conSQLite.Exec(teste::DDLCaixa());
        // The supervisor who authorises the opening.
        const std::string digest = TdtmPdv::DigestSenha(9, 1, 5, MD5Hex("CHEFE"));
        b.dm.conSQLite.Exec("INSERT INTO pdv_usuario VALUES (9, 1, 'SUPERVISORA', 5, '" + digest + "', '" +
                            MD5Hex("123456") + "')");
        r.PontoVenda->NumPdv = 7;
        estado.DefineEstacao(r.PontoVenda.get());
        estado.IPCliente = "10.0.0.5";

        // The receipt printer.
        posPrinter.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        posPrinter.SetPorta(r.PontoVenda->Impressora);
        posPrinter.ControlePorta = true;  // as the main window keeps it

        // The printer-status library's stand-in, scripted per case.
        std::filesystem::copy_file(PDV_PRINTERSTATUS_LIB,
                                   std::filesystem::path(biblioteca.Path()) / TLibNaoFiscal::NomeLib);
        lib.PathDLL = biblioteca.Path();
        lib.Porta = "/dev/usb/lp0";
        Gaveta("Le_Status=24;Le_Status_Gaveta=2");

        // The TEF library where the settings point (the configuration
        // folder), only in the case that takes the card through it.
        if (ComTef()) {
            std::filesystem::copy_file(PDV_CLISITEF_LIB, config_.File(TCliSiTef::NomeLib));
            std::filesystem::permissions(config_.File(TCliSiTef::NomeLib), std::filesystem::perms::owner_all);
            std::ofstream(config_.File("cenario.txt")) << kDebito;
            ::setenv("PDV_CLISITEF_CENARIO", config_.File("cenario.txt").c_str(), 1);
            ::setenv("PDV_CLISITEF_CHAMADAS", config_.File("chamadas.txt").c_str(), 1);
            ::setenv("PDV_CLISITEF_PENDENTES", config_.File("pendentes.txt").c_str(), 1);
        }

        // The main window's context, and the assembly the program builds on it.
        contexto.Estado = &estado;
        contexto.Retaguarda = &r;
        contexto.Dados = &b.dm;
        contexto.Impressora = &posPrinter;
        contexto.LibNaoFiscal = &lib;
        contexto.Navegacao = &navegacao;
        contexto.PastaConfig = config_.Path() + "/";
        contexto.Versao = {1, 0, 0, 1};
        TConfigVendaPdv ajustes;
        ajustes.CnpjSoftwareHouse = "12345678000195";
        montagem = std::make_unique<TMontagemPdv>(contexto, b.nfe, telas.Telas(), ajustes);
    }
    void TearDown() override {
        telaLogin.reset();
        montagem.reset();
        for (const char* v :
             {"PDV_PRINTERSTATUS", "PDV_CLISITEF_CENARIO", "PDV_CLISITEF_CHAMADAS", "PDV_CLISITEF_PENDENTES"})
            ::unsetenv(v);
        if (retaguardaSim)
            retaguardaSim->Stop();
        impressoraSim.Stop();
    }
    // SEFAZ started again on the port it had, which was held meanwhile.
    void SefazDeVolta(int porta, std::unique_ptr<pdv::testing::RefusedLoopbackPort>& reserva) {
        sim::SefazSimConfig config;
        config.port = porta;
        config.certFile = testes::Pki().ServerCertFile();
        config.keyFile = testes::Pki().ServerKeyFile();
        config.clientCaFile = testes::Pki().CaCertFile();
        config.schemasDir = testes::kSchemas;
        reserva.reset();
        b.sefaz = std::make_unique<sim::SefazSim>(config);
        ASSERT_TRUE(b.sefaz->Start()) << b.sefaz->Error();
        sim::ConfigAutorizacao(*b.sefaz).RegistrarCsc(testes::kCNPJ, "000001", testes::kCSCEmissao);
    }
    static void Gaveta(const char* respostas) { ::setenv("PDV_PRINTERSTATUS", respostas, 1); }

    // The settings records the synchronisation would have brought: the
    // bench's issuer and tax classes, the payment methods of the layout,
    // the card brand and the till-opening permission.
    void Configuracoes() {
        TSincronizacao& s = montagem->Sincronizacao();
        s.Emitente = b.emitente;
        s.Emitente.pix_dinamico = true;
        s.Classes = b.classes;
        auto forma = [&](const char* tecla, const char* rotulo, int tpag) {
            TRetagConfigPagamento& f = s.Layout.formas.Add();
            f.tecla_atalho = tecla;
            f.rotulo = rotulo;
            f.cod_tpag_fk = tpag;
            f.max_parc = 1;
        };
        forma("1", "DINHEIRO", 1);
        forma("4", "DEBITO", 4);
        forma("6", "PIX", 17);
        if (bandeirasDaEstacao) {
            // The brands and TEF card codes the run's back office hands out.
            const std::string dadosEstacao = std::string(PDV_SOURCE_DIR) + "/simulators/backoffice/dados/";
            ASSERT_TRUE(DecodeJson(ReadFileText(dadosEstacao + "bandeiras.json").value_or(""), s.Bandeiras).ok());
            ASSERT_TRUE(DecodeJson(ReadFileText(dadosEstacao + "bandsitef.json").value_or(""), s.BandeirasSitef).ok());
        } else {
            TRetagBand& visa = s.Bandeiras.bandeiras.Add();
            visa.tband = 1;
            visa.nome = "VISA";
            visa.cnpja = "01027058000191";
        }
        s.Permissoes.perm.Add() = TRetagTrans{1040, "Abertura", 5, 0};
    }

    // The login screen's synchronisation: the settings and the back
    // office's catalogue loaded into the station.
    bool CarregaCatalogo(TTelaLogin& tela) {
        tela.Legenda("AGUARDE: Sincronizando...");
        Configuracoes();
        TRetagMercadorias catalogo;
        if (!b.retaguarda.WS_Mercadorias_Get(nullptr, catalogo, true, false, 0, DateTime()).ok() ||
            catalogo.contador != produtosGerados || !b.dm.BatchLoadProdutos(b.dm.conSQLite, catalogo, nullptr).ok())
            return false;
        for (const TRetagProduto& p : catalogo.produtos)
            produtos.push_back(p.id_produto);
        tela.Passo();
        return true;
    }

    // The operator types the name and password on the login screen.
    void Entra(TTelaLogin& tela) {
        tela.HabilitaLogin(true);
        tela.DefineUsuario("caixa");
        tela.DefineSenha("1234");
        tela.ConfirmaLogin();
        ASSERT_TRUE(estado.Operador.Logado()) << tela.Visao().Mensagem;
        ASSERT_EQ(navegacao.pagina, Pagina::Venda) << tela.Visao().Mensagem;
        ASSERT_EQ(produtos.size(), static_cast<std::size_t>(produtosGerados));
        EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);
        // The station's settings as the back office would send them.
        estado.Operador.Login.gaveta = true;
        // A PIN pad in both cases: without the TEF library the card still
        // goes to the card terminal.
        estado.Operador.Login.pinpad = true;
        estado.Operador.Login.imprimir_danfce_sem_perguntar = true;
    }

    // Logs in through the login screen (kept in telaLogin); the NFC-e
    // set-up after login gave SEFAZ the station's 3 s, and the simulator
    // checks every signature, which a loaded machine under the sanitizers
    // may take longer to do; the TEF set-up of the synchronisation after
    // login, when the card goes through the library; the till opened
    // through its screen.
    void EntraEAbreCaixa() {
        telaLogin = std::make_unique<TTelaLogin>(contexto, montagem->VendaAposLogin(),
                                                 [this](TTelaLogin& t) { return CarregaCatalogo(t); });
        Entra(*telaLogin);
        if (HasFatalFailure())
            return;
        b.nfe.Configuracoes().WebServices().SetTimeOut(120000);
        if (ComTef())
            ASSERT_TRUE(montagem->InicializaTef()->InicializaTEF().ok()) << ChamadasTef();
        AbreCaixa();
    }

    // The till screen opens the till with 50,00, the supervisor's card and
    // password accepted; the opening stub and the drawer come out of the
    // printer.
    void AbreCaixa() {
        TVendaTela& venda = montagem->Venda();
        TPainelAutorizacao& a = montagem->Autorizacao();
        montagem->Caixa().MenuAbertura();
        ASSERT_TRUE(a.Visivel) << venda.MsgTexto;
        a.Informacao = "50,00";
        a.Codigo = "123456";
        a.Senha = "chefe";
        a.Confirma();
        ASSERT_EQ(venda.MsgTexto, "OK: ABERTURA");
        EXPECT_FALSE(a.Visivel);
        EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
        EXPECT_EQ(Coluna("SELECT dinheiro_inicial || '/' || id_usu_abertura || '/' || id_usuario_fk FROM pdv_abertura"),
                  "50/9/7");
        const std::string texto = Impresso("ABERTURA");
        EXPECT_NE(texto.find("ABERTURA"), std::string::npos) << texto;
        EXPECT_EQ(Pulsos(), 1);
        impressoraSim.WithPrinter([](pdvsim::EscPosPrinter& p) { p.Clear(); });
    }

    // Waits until the virtual printer shows what is awaited (the text given,
    // else a cut) and then either served every connection to its end or
    // stayed the same for 200 ms (another connection still open: the status
    // queries); a minute at most, however loaded the machine.
    void EsperaImpressora(const std::string& esperado = "") {
        posPrinter.Desativar();
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string antes;
        int cortesAntes = -1, estavel = 0;
        for (;;) {
            int cortes = 0;
            std::string texto;
            impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
                cortes = p.Cuts();
                for (const auto& l : p.Lines())
                    texto += l.text + "\n";
            });
            estavel = texto == antes && cortes == cortesAntes ? estavel + 1 : 0;
            antes = texto;
            cortesAntes = cortes;
            const bool visto = esperado.empty() ? cortes >= 1 : texto.find(esperado) != std::string::npos;
            const bool servidas = impressoraSim.ConnectionsEnded() == impressoraSim.Connections();
            if ((visto && (servidas || estavel >= 20)) || std::chrono::steady_clock::now() >= limite)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string Impresso(const std::string& esperado) {
        EsperaImpressora(esperado);
        std::string texto;
        impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            for (const auto& l : p.Lines())
                texto += l.text + "\n";
        });
        return texto;
    }
    int Pulsos() {
        int n = 0;
        impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) { n = p.DrawerPulses(); });
        return n;
    }
    std::string PaginaImpressa() {
        EsperaImpressora();
        std::string png;
        impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) { png = p.PagePng(); });
        return png;
    }
    std::string LeQRCode(const std::string& png, const std::string& nome) {
        WriteArtifact("venda_e2e/" + nome + ".png", png);
        const std::string arquivo = pasta.File(nome + ".png");
        std::ofstream(arquivo, std::ios::binary) << png;
        return RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", arquivo}, 60000).output;
    }
    std::string Coluna(const std::string& sql) {
        SqlQuery q(b.dm.conSQLite, sql);
        return q.Step() ? q.AsText(0) : std::string("<nada>");
    }
    std::string ChamadasTef() {
        std::ifstream f(config_.File("chamadas.txt"));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    sim::TestPki pki;
    TempFolder dados{"e2e-dados"};
    TempFolder biblioteca{"e2e-lib"};
    TempFolder config_{"e2e-config"};
    TempFolder pasta{"e2e"};
    bool bandeirasDaEstacao = false;  // the run's brand lists, not the case's VISA
    PingStub ping;
    LogCapture log;
    std::unique_ptr<sim::BackofficeSimulator> retaguardaSim;
    pdvsim::EscPosSimulator impressoraSim;
    testes::BancadaEmissao b;
    TVIRiPosPrinter posPrinter;
    TLibNaoFiscal lib;
    TEstadoTelas estado;
    teste::NavegacaoGravada navegacao;
    TContextoTelas contexto;
    teste::TelasFalsas telas;  // the window's Qt side
    std::unique_ptr<TMontagemPdv> montagem;
    std::unique_ptr<TTelaLogin> telaLogin;
    std::vector<std::int64_t> produtos;
    int produtosGerados = 3;  // the catalogue's made-up products
};

}  // namespace pdv::testing
