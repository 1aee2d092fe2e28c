// One whole sale, end to end, with the peers started on 127.0.0.1: the
// back-office simulator, the SEFAZ simulator, the virtual receipt printer
// and the TEF library's stand-in. The sale road is the one the program
// builds (TMontagemPdv); only what the window's Qt side gives is faked here.
// The login screen logs in, the till screen opens the till with the
// supervisor's authorisation, the sale screen rings up products of the
// simulator's catalogue and the payment screen takes a debit card (through
// the TEF client and its library, or on the card terminal when the library
// is not installed), a PIX charge and cash with change; the NFC-e is
// authorised, the DANFC-e comes out of the virtual printer with its QR code,
// the drawer opens and the sale's XML reaches the back office. The second
// case does the same without the TEF library and with SEFAZ down: the sale
// is issued in off-line contingency and sent again by the uploads between
// sales once SEFAZ is back.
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
namespace {

namespace fs = std::filesystem;

Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

// A debit on the TEF library's stand-in: the card read, approved with both
// receipts.
const char kDebito[] =
    "inicia=10000|2\n"
    "passo=10000|1|0|0|0|INSIRA OU PASSE O CARTAO\n"
    "passo=10000|0|121|0|0|VIA CLIENTE\\nDEBITO ****4321\n"
    "passo=10000|0|122|0|0|VIA LOJA\\nDEBITO ****4321\n"
    "passo=10000|0|132|0|0|00002\n"
    "passo=10000|0|135|0|0|AUT555\n"
    "passo=10000|0|100|0|0|02\n"
    "passo=0|0|0|0|0|\n";

class VendaE2E : public ::testing::TestWithParam<bool> {
protected:
    static constexpr const char* kUsuario = "CAIXA";

    void SetUp() override {
        ASSERT_TRUE(pki.Ok()) << pki.Error();
        // The back office: settings, PIX charges paid after a moment and a
        // catalogue of made-up products.
        std::ofstream(dados.File("pix.json")) << R"({"resultado":"LIQUIDATED","liquidar_apos_ms":200})";
        sim::BackofficeSimConfig config;
        config.v2Port = 0;
        config.dataDir = dados.Path();
        config.generatedProducts = 3;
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
        fs::copy_file(PDV_PRINTERSTATUS_LIB, fs::path(biblioteca.Path()) / TLibNaoFiscal::NomeLib);
        lib.PathDLL = biblioteca.Path();
        lib.Porta = "/dev/usb/lp0";
        Gaveta("Le_Status=24;Le_Status_Gaveta=2");

        // The TEF library where the settings point (the configuration
        // folder), only in the case that takes the card through it.
        if (ComTef()) {
            fs::copy_file(PDV_CLISITEF_LIB, config_.File(TCliSiTef::NomeLib));
            fs::permissions(config_.File(TCliSiTef::NomeLib), fs::perms::owner_all);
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
        montagem.reset();
        for (const char* v :
             {"PDV_PRINTERSTATUS", "PDV_CLISITEF_CENARIO", "PDV_CLISITEF_CHAMADAS", "PDV_CLISITEF_PENDENTES"})
            ::unsetenv(v);
        if (retaguardaSim)
            retaguardaSim->Stop();
        impressoraSim.Stop();
    }
    static bool ComTef() { return !GetParam(); }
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
            catalogo.contador != 3 || !b.dm.BatchLoadProdutos(b.dm.conSQLite, catalogo, nullptr).ok())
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
        ASSERT_EQ(produtos.size(), 3u);
        EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);
        // The station's settings as the back office would send them.
        estado.Operador.Login.gaveta = true;
        // A PIN pad in both cases: without the TEF library the card still
        // goes to the card terminal.
        estado.Operador.Login.pinpad = true;
        estado.Operador.Login.imprimir_danfce_sem_perguntar = true;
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

    // Rings up two products, takes the three payments and returns the
    // sale number.
    std::int32_t VendeEPaga() {
        TVendaTela& venda = montagem->Venda();
        TPagamento& pagamento = montagem->Pagamento();
        venda.EntradaConfirmada(std::to_string(produtos[0]) + "*10");
        venda.EntradaConfirmada(std::to_string(produtos[1]) + "*5");
        TSQLCupom& cupom = estado.Venda.Cupom;
        EXPECT_EQ(cupom.itens.Count(), 2) << venda.MsgTexto;
        EXPECT_GT(cupom.valor_cupom, M("8")) << venda.MsgTexto;
        // The discount voucher the sale screen applied (its id goes with the document).
        estado.Venda.IdVoucherAtivo = 31;
        venda.VaiParaPagamento();
        EXPECT_EQ(pagamento.Tela.lbxSitefMenu.linhas.size(), 3u) << venda.MsgTexto;
        auto paga = [&](int linha, const std::string& valor) {
            pagamento.SelecionaForma(linha);
            pagamento.Tela.edtPagtoValor = valor;
            pagamento.InserirPagamento();
        };
        // A debit card: through the TEF client, or on the card terminal.
        paga(1, "3,00");
        if (ComTef()) {
            EXPECT_FALSE(pagamento.SitefAtivo()) << pagamento.Tela.lblPagtoMensagem;
            EXPECT_EQ(Coluna("SELECT card_caut FROM pdv_cupom_pagto WHERE cod_tpag_fk = 4"), "AUT555")
                << pagamento.Tela.lblPagtoMensagem;
            EXPECT_EQ(ChamadasTef().find("DIVERGENCIA"), std::string::npos) << ChamadasTef();
        } else {
            EXPECT_EQ(pagamento.Tela.aba, TAbaPagamento::POS);
            pagamento.EnterOpcaoPOS();
            pagamento.Tela.edtNumNSU = "778899";
            pagamento.ConfirmaPOS();
        }
        // A PIX charge, paid while the screen polls it.
        paga(2, "4,00");
        pagamento.GerarPix();
        // At most 250 ticks (the polling's own limit is 300), 25 s or more.
        for (int i = 0; i < 250 && pagamento.Tela.tmrPixAtivo; ++i) {
            pagamento.TickPix();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(pagamento.Tela.lblStatusPIX, "Paga");
        EXPECT_FALSE(pagamento.Tela.imgQRCodePix.empty());
        // Cash for the rest, with change.
        const Money resto = estado.Pagamento.ValorFalta;
        paga(0, (resto + M("20")).ToFixed(2, FormatSettings::Display()));
        EXPECT_EQ(estado.Venda.Cupom.troco, M("20")) << pagamento.Tela.lblPagtoMensagem;
        return cupom.num_cupom;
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
    std::vector<std::int64_t> produtos;
};

TEST_P(VendaE2E, VendaCompletaDaEntradaAoEnvio) {
    const bool sefazFora = GetParam();
    ASSERT_EQ(montagem->TemTef(), ComTef());
    ASSERT_EQ(montagem->Tef() != nullptr, ComTef());
    int novasVendas = 0;
    montagem->EmissaoVenda().NovaVenda = [&, anterior = montagem->EmissaoVenda().NovaVenda] {
        ++novasVendas;
        anterior();
    };

    // Log in; the TEF set-up of the synchronisation after login; open the
    // till through its screen.
    TTelaLogin login(contexto, montagem->VendaAposLogin(), [this](TTelaLogin& t) { return CarregaCatalogo(t); });
    Entra(login);
    if (HasFatalFailure())
        return;
    // The NFC-e set-up after login gave SEFAZ the station's 3 s; the simulator
    // checks every signature, which a loaded machine under the sanitizers may
    // take longer to do.
    b.nfe.Configuracoes().WebServices().SetTimeOut(120000);
    if (ComTef()) {
        ASSERT_TRUE(montagem->InicializaTef()->InicializaTEF().ok()) << ChamadasTef();
        const std::string chamadas = ChamadasTef();
        EXPECT_NE(chamadas.find("ZK001007"), std::string::npos) << chamadas;
        EXPECT_NE(chamadas.find("2=12345678000195"), std::string::npos) << chamadas;
    }
    AbreCaixa();
    if (HasFatalFailure())
        return;
    const int portaSefaz = b.sefaz->Port();
    // Down, its port held, so that no other program takes it meanwhile.
    std::unique_ptr<pdv::testing::RefusedLoopbackPort> reserva;
    if (sefazFora) {
        b.sefaz->Stop();
        reserva = std::make_unique<pdv::testing::RefusedLoopbackPort>(portaSefaz);
    }

    // The sale.
    TPagamento& pagamento = montagem->Pagamento();
    const std::int32_t num = VendeEPaga();
    ASSERT_FALSE(HasFailure()) << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    const std::string n = std::to_string(num);
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 1);
    ASSERT_TRUE(pagamento.Tela.tmrGavetaAtivo) << pagamento.Tela.lblPagtoMensagem << "\n"
                                               << Join(pagamento.Tela.memEmissaoCupom, "\n");
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk, ' ') FROM pdv_cupom_pagto WHERE num_cupom_fk = " + n), "4 17 1");
    if (ComTef()) {
        // The card transaction confirmed at the library before the issuing.
        EXPECT_EQ(Coluna("SELECT pendente FROM pdv_cupom_fiscal WHERE num_cupom = " + n), "0");
        EXPECT_NE(ChamadasTef().find("FinalizaFuncaoSiTefInterativo(1"), std::string::npos) << ChamadasTef();
    }

    // The document: authorised, or issued off line.
    ASSERT_GE(b.nfe.NotasFiscais().Count(), 1);
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + n), "V");
    EXPECT_EQ(Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + n), chave);
    bool vale = false;
    for (int i = 0; i < doc.infAdic.obsCont.Count(); ++i)
        vale = vale || (doc.infAdic.obsCont[i].xCampo == "ZKPVALEDESCONTO" && doc.infAdic.obsCont[i].xTexto == "31");
    EXPECT_TRUE(vale);
    if (sefazFora) {
        EXPECT_EQ(doc.ide.tpEmis, teOffLine);
        EXPECT_EQ(chave.substr(34, 1), "9");
    } else {
        EXPECT_EQ(doc.procNFe.cStat, 100);
        EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(chave));
    }

    // The DANFC-e out of the virtual printer (after the card receipts), its
    // QR code the document's, and the drawer kicked through the printer.
    const std::string png = PaginaImpressa();
    EXPECT_EQ(LeQRCode(png, sefazFora ? "contingencia" : "autorizada"), doc.infNFeSupl.qrCode + "\n");
    EXPECT_EQ(Pulsos(), 1);
    if (ComTef()) {
        const std::string texto = Impresso("DEBITO ****4321");
        EXPECT_NE(texto.find("DEBITO ****4321"), std::string::npos) << texto;
    }

    // The drawer wait: open for a while, then closed; the next sale starts.
    Gaveta("Le_Status=24;Le_Status_Gaveta=1");
    for (int i = 0; i < 5; ++i)
        pagamento.TickGaveta();
    EXPECT_TRUE(pagamento.Tela.tmrGavetaAtivo);
    EXPECT_EQ(novasVendas, 0);
    Gaveta("Le_Status=24;Le_Status_Gaveta=2");
    pagamento.TickGaveta();
    EXPECT_EQ(novasVendas, 1);
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);

    if (sefazFora) {
        // In contingency nothing is uploaded; SEFAZ comes back and the
        // uploads between sales send the stored document again, then the
        // authorised one to the back office.
        const auto semProtocolo = retaguardaSim->Document(chave);
        if (semProtocolo) {
            EXPECT_EQ(semProtocolo->find("<nProt>"), std::string::npos);
        }
        // SEFAZ back, at the address the station knows.
        SefazDeVolta(portaSefaz, reserva);
        if (HasFatalFailure())
            return;
        b.retaguarda.Contingencia = false;
        // Later: past the minutes the uploads wait between two sendings of
        // the same document.
        const DateTime depois = DateTime::Now().AddSeconds(6 * 60);
        ClockOverride relogio(depois);
        montagem->ProcessamentoEntreCupons(false);
        EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(chave))
            << log.Text().substr(log.Text().size() > 9000 ? log.Text().size() - 9000 : 0);
        montagem->ProcessamentoEntreCupons(false);
    }
    // The sale's XML, with its protocol, reached the back office; so did the
    // till opening.
    const auto xml = retaguardaSim->Document(chave);
    ASSERT_TRUE(xml) << log.Text();
    EXPECT_NE(xml->find("<nProt>"), std::string::npos);
    EXPECT_EQ(Coluna("SELECT enviado FROM pdv_cupom_fiscal WHERE num_cupom = " + n), "1");
    bool abertura = false;
    for (const auto& a : retaguardaSim->Uploads("aberturas"))
        abertura = abertura || a.value("id_abertura", std::string()) == estado.Caixa.AberturaAtual.id_abertura;
    EXPECT_TRUE(abertura);
}

// The DANFC-e of a card sale printed again from the sale menu (the
// supervisor's panel, the stored XML) is the one printed when it was issued,
// card brand included: the debit through the TEF library, whose card code the
// run's back office maps to VISA, or on the card terminal, VISA chosen from
// the run's brand list.
class ReimpressaoE2E : public VendaE2E {};

TEST_P(ReimpressaoE2E, ReimpressaoDoMenuIgualAoOriginal) {
    bandeirasDaEstacao = true;
    if (ComTef())
        std::ofstream(config_.File("cenario.txt")) << ReplaceAll(kDebito, "|132|0|0|00002", "|132|0|0|20001");
    TTelaLogin login(contexto, montagem->VendaAposLogin(), [this](TTelaLogin& t) { return CarregaCatalogo(t); });
    Entra(login);
    if (HasFatalFailure())
        return;
    b.nfe.Configuracoes().WebServices().SetTimeOut(120000);
    if (ComTef())
        ASSERT_TRUE(montagem->InicializaTef()->InicializaTEF().ok()) << ChamadasTef();
    AbreCaixa();
    if (HasFatalFailure())
        return;
    const std::int32_t num = VendeEPaga();
    ASSERT_FALSE(HasFailure()) << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    ASSERT_EQ(Coluna("SELECT card_tband FROM pdv_cupom_pagto WHERE cod_tpag_fk = 4"), "1");

    // The DANFC-e ends with the program's line; with TEF the card receipts follow it.
    const std::string fim = "Belvarin PDV - Impressos Fiscais\n";
    const std::string original = Impresso(fim);
    const std::string nome = ComTef() ? "tef" : "pos";
    WriteArtifact("venda_e2e/original-" + nome + ".txt", original);
    ASSERT_NE(original.find(fim), std::string::npos) << original;
    EXPECT_NE(original.find("Cartão de Débito Visa"), std::string::npos) << original;
    montagem->Pagamento().TickGaveta();  // the drawer closed: the till is free
    ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    impressoraSim.WithPrinter([](pdvsim::EscPosPrinter& p) { p.Clear(); });

    montagem->Sincronizacao().Permissoes.perm.Add() = TRetagTrans{1020, "Reimprimir Cupom", 5, 0};
    montagem->Menu().Clica("mnuPrintCupom");
    TPainelAutorizacao& a = montagem->Autorizacao();
    ASSERT_TRUE(a.Visivel) << montagem->Venda().MsgTexto;
    a.Informacao = std::to_string(num);
    a.Codigo = "123456";
    a.Senha = "chefe";
    a.Confirma();
    EXPECT_EQ(montagem->Venda().MsgTexto, "OK: REIMPRIMIR CUPOM");
    const std::string reimpresso = Impresso(fim);
    WriteArtifact("venda_e2e/reimpresso-" + nome + ".txt", reimpresso);
    const std::size_t fimDanfce = reimpresso.find(fim);
    ASSERT_NE(fimDanfce, std::string::npos) << reimpresso;
    EXPECT_EQ(original.substr(0, original.find(fim)), reimpresso.substr(0, fimDanfce));
}

INSTANTIATE_TEST_SUITE_P(CartaoNoTefENoPos, ReimpressaoE2E, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NoPos" : "NoTef"; });

INSTANTIATE_TEST_SUITE_P(SefazNoArEFora, VendaE2E, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ContingenciaSemTef" : "AutorizadaComTef"; });

// The till left idle after a sale issued off line: nobody sells, SEFAZ comes
// back, and the window's timer alone has the document authorised at its
// next check, though its last attempt was only a minute before; a scan that
// comes while the uploads run is rung up once they end.
class CaixaOciosoE2E : public VendaE2E {};

TEST_P(CaixaOciosoE2E, ContingenciaEnviadaSemNovaVendaQuandoASefazVolta) {
    TTelaLogin login(contexto, montagem->VendaAposLogin(), [this](TTelaLogin& t) { return CarregaCatalogo(t); });
    Entra(login);
    if (HasFatalFailure())
        return;
    b.nfe.Configuracoes().WebServices().SetTimeOut(120000);
    AbreCaixa();
    if (HasFatalFailure())
        return;
    const int portaSefaz = b.sefaz->Port();
    b.sefaz->Stop();
    auto reserva = std::make_unique<pdv::testing::RefusedLoopbackPort>(portaSefaz);

    const std::int32_t num = VendeEPaga();
    ASSERT_FALSE(HasFailure()) << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    const std::string n = std::to_string(num);
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    ASSERT_EQ(chave.substr(34, 1), "9");
    montagem->Pagamento().TickGaveta();  // the drawer closed: the till waits for the next sale
    ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    ASSERT_EQ(navegacao.pagina, Pagina::Venda);
    // As after the sales that found SEFAZ away: enough attempts that the
    // uploads wait minutes between two sendings of the document.
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET tentativas = max(coalesce(tentativas, 0), 4) WHERE num_cupom = " +
                        n);

    const std::string tentativas = Coluna("SELECT tentativas FROM pdv_cupom_fiscal WHERE num_cupom = " + n);
    TReenvioOcioso& ocioso = montagem->ReenvioOcioso();
    DateTime agora = DateTime::Now();
    ClockOverride relogio([&agora] { return agora; });
    // SEFAZ still away: asked, nothing sent.
    ocioso.Tick();
    ASSERT_TRUE(ocioso.Consultando());
    ocioso.AguardaConsulta();
    ocioso.Tick();
    EXPECT_EQ(Coluna("SELECT tentativas FROM pdv_cupom_fiscal WHERE num_cupom = " + n), tentativas);

    // SEFAZ back, at the address the station knows.
    SefazDeVolta(portaSefaz, reserva);
    if (HasFatalFailure())
        return;

    // The cashier scans while the uploads run.
    TVendaTela& venda = montagem->Venda();
    bool escaneado = false;
    telas.janela.AoProcessarEventos = [&] {
        if (escaneado || !ocioso.Enviando())
            return;
        escaneado = true;
        EXPECT_TRUE(ocioso.Adia([&] { venda.EntradaConfirmada(std::to_string(produtos[2])); }));
    };
    agora = agora.AddSeconds(ocioso.IntervaloConsultaSeg);
    ocioso.Tick();
    ASSERT_TRUE(ocioso.Consultando());
    ocioso.AguardaConsulta();
    ocioso.Tick();
    telas.janela.AoProcessarEventos = nullptr;
    EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(chave))
        << log.Text().substr(log.Text().size() > 9000 ? log.Text().size() - 9000 : 0);
    EXPECT_TRUE(escaneado);
    EXPECT_EQ(estado.Venda.Cupom.itens.Count(), 1) << venda.MsgTexto;
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::EmVenda);
    EXPECT_NE(estado.Venda.NumCupom(), num);
    // Authorised, the document reached the back office with its protocol.
    const auto xml = retaguardaSim->Document(chave);
    ASSERT_TRUE(xml) << log.Text();
    EXPECT_NE(xml->find("<nProt>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SefazFora, CaixaOciosoE2E, ::testing::Values(true),
                         [](const auto&) { return std::string("SemTef"); });

}  // namespace
}  // namespace pdv::testing
