// The settings screen's behaviour: the printer list from fixture lists,
// save, the printed settings, ping against the back-office simulator, SEFAZ
// status and the NFC-e query against the SEFAZ simulator, and the
// contingency switch with a supervisor's authorisation.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/servicosconfig.h"
#include "app/telaconfig.h"
#include "app/tests/telateste.h"
#include "checkout/textoexcecao.h"
#include "fiscal/codes/chaveacesso.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "simulators/backoffice/backofficesim.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"

namespace pdv::teste {
namespace {

// Drives the settings screen through its click handlers and checks what each one leaves in the
// screen's Visao(), in the back-office client and in the navigation events. The fixture passes
// fakes and counting callbacks to the screen through servicos_. Tela() builds the screen on its
// first call, so a test changes a service before that call or after dropping tela_. Where real
// traffic is needed, the tests point the client or the fiscal component at a simulator on this
// machine, while PingStub decides whether the reachability host answers.
class ImpressorasFixas : public IListaImpressoras {
public:
    // The order within these lists matters: the printer list test expects serial ports first, then
    // the raw queues prefixed with "RAW:", then the fixed "PDF" entry, and the USB device files
    // last.
    std::vector<std::string> PortasSeriais() override { return {"/dev/ttyS0", "/dev/ttyUSB1"}; }
    std::vector<std::string> FilasRaw() override { return {"termica", "cozinha"}; }
    std::vector<std::string> ArquivosUsb() override { return {"/dev/usb/lp0"}; }
};

// Knows one card, one supervisor and one password. It records what it was asked, so a test can
// prove that a step was never reached as well as that it was refused.
class AutorizacaoFalsa : public IAutorizacaoSupervisor {
public:
    // The card is recorded before it is judged, so unknown cards are listed too. Card 123456 gives
    // id 7; any other gives -1, which the screen must treat as nobody.
    std::int64_t DecodificaCartao(std::int64_t cartao) override {
        cartoes.push_back(cartao);
        return cartao == 123456 ? 7 : -1;
    }
    // Records level, user id and company, as in "5,7,3", but not the hash. The hash must be that
    // of the upper-case password, so a typed "chefe" passes only because the screen upper-cases it
    // before hashing.
    Status TemPermissaoPara(std::int32_t nivel, std::int64_t id, std::int32_t empresa,
                            const std::string& hash) override {
        pedidos.push_back(Format("%d,%lld,%d", nivel, static_cast<long long>(id), empresa));
        return hash == MD5Hex("CHEFE") ? Status::Ok() : Status::Refused("Autorização incorreta");
    }
    // The name ends up in the contingency reason beside the id: id 7 gives "(7:JOSE)".
    std::string NomeUsuario(std::int64_t id) override { return id == 7 ? "JOSE" : ""; }

    std::vector<std::int64_t> cartoes;
    std::vector<std::string> pedidos;
};

// Keeps each slip as title, header flag and text joined by "|", so one string comparison covers
// all three arguments.
class ImpressaoGravada : public IImpressaoAvulsa {
public:
    // The slip is recorded even when resposta is a failure, so impressos counts attempts and not
    // successful prints.
    Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto, bool cabecalho) override {
        impressos.push_back(titulo + "|" + (cabecalho ? "1" : "0") + "|" + texto);
        return resposta;
    }
    std::vector<std::string> impressos;
    Status resposta = Status::Ok();
};

// Gives each test a fresh context and its own fakes. The callbacks write into the fixture's
// counters and vectors, and read chave_ and verifica_ at the moment of the call, so a test can
// change those two between clicks.
class TelaConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        servicos_.Impressoras = &impressoras_;
        servicos_.Autorizacao = &autorizacao_;
        servicos_.Impressao = &impressao_;
        // Plays the operator at the text prompt: chave_ is what gets typed, and an empty chave_
        // stands for a cancelled prompt, reported by returning false.
        servicos_.PerguntaTexto = [this](const std::string& titulo, const std::string& pergunta, std::string& r) {
            perguntas_.push_back(titulo + "|" + pergunta);
            r = chave_;
            return !chave_.empty();
        };
        servicos_.VerificaConfig = [this] {
            ++verificacoes_;
            return verifica_;
        };
        servicos_.HabilitaLogin = [this](bool m) { habilitaLogin_.push_back(m); };
        servicos_.ReiniciaVerificacao = [this] { ++reinicios_; };
        TRetaguarda& c = c_.cliente;
        // The same name is given to ping_.Down() by the tests that take the reachability host
        // away; the two must stay equal or those tests would still find the host up.
        c.HostVerificacao = "gateway.test";
        c.Servidor = "localhost";
        c.TenantID = "loja";
    }
    TTelaConfig& Tela() {
        if (!tela_)
            tela_ = std::make_unique<TTelaConfig>(c_.ctx, servicos_);
        return *tela_;
    }
    // Reads tela_ without building it, so Tela() must have been called earlier in the test. An
    // empty log gives an empty string.
    std::string UltimoLog() const { return tela_->Visao().Log.empty() ? "" : tela_->Visao().Log.back(); }

    pdv::testing::PingStub ping_;
    ContextoTeste c_;
    ImpressorasFixas impressoras_;
    AutorizacaoFalsa autorizacao_;
    ImpressaoGravada impressao_;
    TServicosConfig servicos_;
    // Declared after the context, the fakes and servicos_, so it is destroyed before them.
    std::unique_ptr<TTelaConfig> tela_;
    std::vector<std::string> perguntas_;
    std::vector<bool> habilitaLogin_;
    std::string chave_;
    bool verifica_ = true;
    int verificacoes_ = 0;
    int reinicios_ = 0;
};

TEST_F(TelaConfigTest, InicioListaDeImpressorasEAbas) {
    Tela().InicializaTela(893, 536);
    Tela().BuscarImpressoras();
    const TVisaoConfig& v = Tela().Visao();
    EXPECT_EQ(std::vector<std::string>(std::begin(TVisaoConfig::Abas), std::end(TVisaoConfig::Abas)),
              (std::vector<std::string>{"Arquivo INI", "Outras seções", "Contingência"}));
    EXPECT_EQ(v.Aba, 0);
    EXPECT_EQ(v.Impressoras, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB1", "RAW:termica", "RAW:cozinha",
                                                       "PDF", "/dev/usb/lp0"}));
    // The background size is the pair given to InicializaTela, and the folder is the context's
    // temporary one.
    EXPECT_EQ(v.Log, (std::vector<std::string>{" * CONFIGURAÇÃO", "   - Fundo=893x536",
                                               "   - Pasta_Config=" + c_.pasta.Path()}));
    // "#" is the text shown while contingency is off; it comes back when contingency is switched
    // off again.
    EXPECT_EQ(v.Contingencia, "#");
    EXPECT_TRUE(v.AtivarHabilitado);
    EXPECT_FALSE(v.DesativarHabilitado);
    // Login starts locked. A save whose verification succeeds unlocks it, and so does switching
    // contingency on.
    EXPECT_FALSE(v.LoginHabilitado);
}

TEST(ListaImpressorasSistema, ArquivosDaPastaUsb) {
    pdv::testing::TempFolder pasta{"usb"};
    // lp1 is created before lp0, so the expected result shows that the list is sorted by name and
    // not by creation. The subfolder must be left out.
    ASSERT_TRUE(WriteFileAtomic(pasta.Path() + "lp1", "", 0600));
    ASSERT_TRUE(WriteFileAtomic(pasta.Path() + "lp0", "", 0600));
    ASSERT_TRUE(ForceDirectories(pasta.Path() + "sub"));
    TListaImpressorasSistema lista;
    lista.PastaUsb = pasta.Path();
    EXPECT_EQ(lista.ArquivosUsb(), (std::vector<std::string>{pasta.Path() + "lp0", pasta.Path() + "lp1"}));
    // A folder that does not exist gives an empty list, not an error.
    lista.PastaUsb = pasta.Path() + "nada";
    EXPECT_TRUE(lista.ArquivosUsb().empty());
}

TEST_F(TelaConfigTest, SalvarCopiaOsCamposEVerifica) {
    TCamposConfig campos;
    // The spaces around the values must go, and the tenant is also lower-cased: " Loja " is stored
    // as "loja".
    campos.Servidor = "  nuvem.exemplo  ";
    campos.Tenant = " Loja ";
    campos.Empresa = "1a";  // not a number
    campos.Pdv = "12";
    campos.Impressora = "RAW:termica";
    campos.GavetaSinalInvertido = true;
    campos.ConsultarStatus = true;
    campos.RecriarCupom = true;
    campos.LimiteCupons = "5";
    campos.LimiteAberturas = "x";
    // The first save fails its verification, yet the fields checked below are already copied: the
    // copy comes before the check and is not undone.
    verifica_ = false;
    EXPECT_FALSE(Tela().btnIniSalvarClick(campos));
    const TRetaguarda& c = c_.cliente;
    EXPECT_EQ(c.Servidor, "nuvem.exemplo");
    EXPECT_EQ(c.TenantID, "loja");
    // "1a" is not read as 1: a company that is not wholly a number becomes -1, whereas an
    // unreadable limit such as "x" becomes 0.
    EXPECT_EQ(c.PontoVenda->Empresa, -1);
    EXPECT_EQ(c.PontoVenda->NumPdv, 12);
    EXPECT_EQ(c.PontoVenda->Impressora, "RAW:termica");
    EXPECT_TRUE(c.PontoVenda->GavetaSinalInvertido && c.ConsultarStatus && c.RecriarCupom);
    EXPECT_EQ(c.EnviarCupons, 5);
    EXPECT_EQ(c.EnviarAberturas, 0);
    EXPECT_EQ(verificacoes_, 1);
    EXPECT_FALSE(Tela().Visao().LoginHabilitado);
    // The same fields saved again, now with a verification that succeeds, unlock the login.
    verifica_ = true;
    EXPECT_TRUE(Tela().btnIniSalvarClick(campos));
    EXPECT_TRUE(Tela().Visao().LoginHabilitado);
}

TEST_F(TelaConfigTest, LoginMostraAPaginaOuRepeteAVerificacao) {
    Tela().btnIniLoginClick();
    EXPECT_EQ(c_.nav.pagina, Pagina::Login);
    EXPECT_EQ(habilitaLogin_, std::vector<bool>{true});
    EXPECT_TRUE(c_.NoLog("[Login] CanFocus = True"));
    c_.nav.podeFocar = false;
    // Put back to the settings page, because the first click left Login here and the next check
    // could not tell whether the second click had changed it.
    c_.nav.pagina = Pagina::Config;
    Tela().btnIniLoginClick();
    EXPECT_EQ(c_.nav.pagina, Pagina::Config);
    // When the login page cannot take the focus, the screen stays where it is and asks for the
    // verification to start over.
    EXPECT_EQ(reinicios_, 1);
    EXPECT_TRUE(c_.NoLog("[Login] CanFocus = False"));
}

TEST_F(TelaConfigTest, ImprimeOIniSemASenhaDoProxy) {
    TRetaguarda& c = c_.cliente;
    c.Porta = 8443;
    c.Proxy = {"proxy.loja", 3128, "ana", "senha-secreta"};
    c.PontoVenda->Empresa = 3;
    c.PontoVenda->NumPdv = 7;
    c.PontoVenda->UUID = "ABC";
    c.PontoVenda->Impressora = "PDF";
    c.PontoVenda->PortaImpressora = "USB";
    c.PontoVenda->ModeloImpressora = "Epson";
    c.PontoVenda->DataLogin = *DateTime::Encode(2024, 3, 5, 0, 0, 0);
    c.CodigoLoja = 11;
    c.CorFonte = "#000000";
    c.CupomInicial = 1;
    c.RecriarCupom = true;
    c.EnviarCupons = 10;
    // Printed as Gaveta=1 under [OFFLINE]: that section shows the flags of the operator's current
    // login.
    c_.estado.Operador.Login.gaveta = true;
    ASSERT_TRUE(Tela().btnImprimirINIClick().ok());
    ASSERT_EQ(impressao_.impressos.size(), 1u);
    // The leading "SETUP|0|" is the title and the absent header, as ImpressaoGravada joins them.
    // Keys without a value are still printed, as in "RawPrinter=", and the proxy password is
    // replaced by "***".
    EXPECT_EQ(impressao_.impressos[0],
              "SETUP|0|pdv.ini\n"
              "\n[RETAGUARDA]\nServidor=localhost\nTenantID=loja\nPorta=8443\n"
              "\n[PROXY]\nServer=proxy.loja\nPort=3128\nUser=ana\nPass=***\n"
              "\n[ESTACAO]\nEmpresa=3\nNumPdv=7\nSerial=ABC\nImpressora=PDF\nPortaImpressora=USB\n"
              "ModeloImpressora=Epson\nRawPrinter=\nDataLogin=2024-03-05\nGavetaSinalInvertido=0\nSemGaveta=0\n"
              "CodigoLoja=11\nCorFonte=#000000\nCupomInicial=1\nSitefDemo=\nConsultarStatus=0\nRecriarCupom=1\n"
              "\n[OFFLINE]\nProducao=0\nGaveta=1\nPinpad=0\n"
              "\n[LIMITES]\nEnviarCupons=10\nEnviarAberturas=0\nEnviarRecargas=0\nEnviarMotivos=0\n");
    // Still guards the password if the expected text above is ever edited.
    EXPECT_EQ(impressao_.impressos[0].find("senha-secreta"), std::string::npos);

    impressao_.resposta = Status::Failure("Impressora sem papel");
    EXPECT_FALSE(Tela().btnImprimirINIClick().ok());
    EXPECT_EQ(UltimoLog(), "Impressora sem papel");

    // Without a printing service the operator is told as well.
    tela_.reset();
    // The old screen was dropped just before, so the next Tela() builds one that starts without
    // the printing service.
    servicos_.Impressao = nullptr;
    EXPECT_EQ(Tela().btnImprimirINIClick().code(), Outcome::Failure);
    EXPECT_EQ(UltimoLog(), "Impressora indisponível");
}

TEST_F(TelaConfigTest, ContingenciaComAutorizacaoDoSupervisor) {
    TTelaConfig& t = Tela();
    using F = TVisaoConfig::TFoco;
    // No card: the card field is focused, nothing asked.
    t.DefineSupervisor("abc");
    // "abc" holds no card number, so it counts as an empty field and the card decoder is not
    // called.
    t.btnAtivarContingenciaClick();
    EXPECT_EQ(t.Visao().Foco, F::Supervisor);
    EXPECT_TRUE(autorizacao_.cartoes.empty());
    // A card nobody has.
    t.DefineSupervisor("999");
    // 999 does reach the decoder, which answers -1; the message is shown and the field emptied for
    // another card.
    t.btnAtivarContingenciaClick();
    EXPECT_EQ(t.Visao().Contingencia, "Supervisor inválido");
    EXPECT_TRUE(t.Visao().Supervisor.empty());
    // A valid card without a password: the password is focused.
    t.DefineSupervisor("123456");
    t.DefineSenha("  ");
    t.btnAtivarContingenciaClick();
    EXPECT_EQ(t.Visao().Foco, F::Senha);
    // A password of spaces counts as missing, so the permission is not even asked for.
    EXPECT_TRUE(autorizacao_.pedidos.empty());
    // A wrong password: the authorisation's message, both fields emptied.
    t.DefineSenha("errada");
    t.TeclaAutorizacao('\r');  // Enter in the field does what the button does
    // Level 5 is required, 7 is the id decoded from the card and 3 is the station's company.
    EXPECT_EQ(autorizacao_.pedidos, (std::vector<std::string>{"5,7,3"}));
    EXPECT_EQ(t.Visao().Contingencia, "Autorização incorreta");
    EXPECT_TRUE(t.Visao().Supervisor.empty() && t.Visao().Senha.empty());
    EXPECT_EQ(t.Visao().Foco, F::Supervisor);
    EXPECT_FALSE(c_.cliente.Contingencia);
    EXPECT_TRUE(c_.NoLog("Nível mínimo: 5"));

    // The right one (any case).
    t.DefineSupervisor("123456");
    t.DefineSenha("chefe");
    t.TeclaAutorizacao('\n');
    // A reference to the live client, so the checks after switching off read the new state through
    // it.
    const TRetaguarda& c = c_.cliente;
    EXPECT_TRUE(c.Contingencia);
    // The supervisor's password is kept as its hash, the same one the authorisation accepted.
    EXPECT_EQ(c.SenhaSupervisor, MD5Hex("CHEFE"));
    EXPECT_EQ(c.MotivoContingencia, "Falha de Internet (7:JOSE)");
    EXPECT_EQ(c.PontoVenda->IdSupervisor, 7);
    EXPECT_FALSE(c.InicioContingencia.IsZero());
    const TVisaoConfig& v = t.Visao();
    EXPECT_EQ(v.Contingencia, "CONTINGÊNCIA ATIVADA\nFalha de Internet (7:JOSE)");
    EXPECT_TRUE(c_.NoLog("CONTINGÊNCIA ATIVADA\nFalha de Internet (7:JOSE)"));
    EXPECT_FALSE(v.AutorizacaoHabilitada || v.AtivarHabilitado);
    EXPECT_TRUE(v.DesativarHabilitado && v.LoginHabilitado);
    EXPECT_TRUE(v.Supervisor.empty() && v.Senha.empty());
    // Other keys do nothing.
    t.TeclaAutorizacao('a');
    // Two requests in all: the wrong password and the right one. The letter key added none.
    EXPECT_EQ(autorizacao_.pedidos.size(), 2u);

    // Off: no authorisation, the reason and start stay.
    t.btnDesativarContingenciaClick();
    EXPECT_FALSE(c.Contingencia);
    EXPECT_EQ(c.MotivoContingencia, "Falha de Internet (7:JOSE)");
    EXPECT_EQ(t.Visao().Contingencia, "#");
    EXPECT_TRUE(t.Visao().AutorizacaoHabilitada && t.Visao().AtivarHabilitado);
    EXPECT_FALSE(t.Visao().DesativarHabilitado);
    EXPECT_EQ(autorizacao_.pedidos.size(), 2u);
}

TEST_F(TelaConfigTest, PingDaNuvem) {
    sim::TestPki pki;
    ASSERT_TRUE(pki.Ok()) << pki.Error();
    sim::BackofficeSimConfig config;
    config.v2Port = -1;
    config.certFile = pki.ServerCertFile();
    config.keyFile = pki.ServerKeyFile();
    sim::BackofficeSimulator nuvem(config);
    ASSERT_TRUE(nuvem.Start()) << nuvem.Error();
    TRetaguarda& c = c_.cliente;
    // The address carries a user and a password; the log line checked below must show the host
    // alone, "[localhost]".
    c.Servidor = "ana:segredo@localhost";
    c.Porta = nuvem.Port();
    c.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
    // The simulator's certificate comes from the test's own authority, so the client has to be
    // told to accept that one.
    c.ArquivoCA = pki.CaCertFile();

    const Status on = Tela().btnPingClick();
    EXPECT_TRUE(on.ok());
    EXPECT_EQ(on.text(), "OK: Servidor respondeu.");
    EXPECT_EQ(c_.nav.eventos.back(), "icone 2 1");
    EXPECT_TRUE(c_.NoLog("Verificando conexão com servidor [localhost]..."));
    EXPECT_EQ(UltimoLog(), "OK: Servidor respondeu.");

    // Read before the stop, so that the very port the client still points at can be held refusing
    // connections.
    const int porta = nuvem.Port();
    nuvem.Stop();
    const pdv::testing::RefusedLoopbackPort fora(porta);  // nobody else takes it
    c_.nav.eventos.clear();
    const Status off = Tela().btnPingClick();
    // The text the operators know, but a failure.
    EXPECT_FALSE(off.ok());
    EXPECT_EQ(off.text(), "OK: Servidor OFFLINE.");
    EXPECT_EQ(UltimoLog(), "OK: Servidor OFFLINE.");
    // Only an answered ping touches the icon. The events were cleared before this click, so
    // anything found here would come from the failure.
    EXPECT_TRUE(c_.nav.eventos.empty());
}

// A fiscal component that fails as the status service can.
class FiscalQueFalha : public IFiscalConfig {
public:
    std::string UF() override { return "PR"; }
    // Recorded so the test can see that the environment was set from the login's production flag
    // even though the status request then fails.
    void DefineAmbiente(bool producao) override { ambientes.push_back(producao); }
    bool StatusServico(std::string&, std::string&) override { throw std::runtime_error("certificado vencido"); }
    std::string ConsultaChave(const std::string&) override { throw std::runtime_error("chave inválida"); }
    std::vector<bool> ambientes;
};

TEST_F(TelaConfigTest, ErrosDoComponenteFiscalNaoEscapam) {
    FiscalQueFalha fiscal;
    servicos_.Fiscal = &fiscal;
    c_.estado.Operador.Login.producao = true;
    EXPECT_EQ(Tela().btnStatusSefazClick().code(), Outcome::Failure);
    EXPECT_EQ(fiscal.ambientes, std::vector<bool>{true});
    // Not the system's own sentence: the operator reads the fixed one, the
    // log keeps the exception's text.
    EXPECT_EQ(Tela().Visao().Erro, kFalhaInesperada);
    EXPECT_EQ(UltimoLog(), kFalhaInesperada);
    EXPECT_TRUE(c_.NoLog("StatusServico: certificado vencido"));

    // Any text will do, since the fake throws whatever it gets. It must not be empty, which would
    // count as a cancelled prompt.
    chave_ = "35";
    EXPECT_EQ(Tela().btnConsultarNFCeClick().code(), Outcome::Failure);
    // The state in the title comes from the fiscal component's UF().
    EXPECT_EQ(perguntas_, (std::vector<std::string>{"Consulta de NFC-e na SEFAZ/PR...|Chave de Acesso:"}));
    // Unlike the status request, the query shows the exception's own text as the last log line.
    EXPECT_EQ(UltimoLog(), "chave inválida");
}

TEST_F(TelaConfigTest, StatusDaSefazSemComponenteFiscal) {
    // The operator reads why, not the fixed sentence of an unexpected failure.
    EXPECT_EQ(Tela().btnStatusSefazClick().code(), Outcome::Failure);
    EXPECT_EQ(Tela().Visao().Erro, "Componente fiscal indisponível");
    EXPECT_EQ(UltimoLog(), "Componente fiscal indisponível");
}

// The fiscal component of the station against the SEFAZ simulator, as the
// issuing tests set it up.
class TelaConfigSefazTest : public TelaConfigTest {
protected:
    // The base set-up runs first, as it fills servicos_ and the client. The fiscal component is
    // then configured and handed over before any test builds the screen.
    void SetUp() override {
        TelaConfigTest::SetUp();
        sefaz_ = testes::SimuladorSefaz();
        ASSERT_TRUE(sefaz_);
        TConfiguracoesNFe& conf = nfe_.Configuracoes();
        conf.Geral().SetSSLLib(libOpenSSL);
        conf.Geral().SetModeloDF(moNFCe);
        conf.Geral().VersaoDF = ve400;
        conf.Certificados().SetDadosPFX(testes::PfxLoja());
        conf.Certificados().SetSenha(testes::kSenha);
        conf.WebServices().SetUF("SP");
        // Starts in production on purpose, so StatusDaSefaz can tell that the screen itself moved
        // it to homologation.
        conf.WebServices().Ambiente = taProducao;
        conf.WebServices().SetArquivoCA(testes::Pki().CaCertFile());
        conf.Arquivos().SetPathSchemas(testes::kSchemas);
        conf.Arquivos().SetPathSalvar(pasta_.Path() + "docs/");
        conf.Arquivos().PathNFe = pasta_.Path() + "nfe/";
        const std::string simulador = "https://127.0.0.1:" + std::to_string(sefaz_->Port()) + "/";
        // Sends the built-in service addresses to the simulator by replacing their beginning. Only
        // the two São Paulo homologation hosts are replaced, so requests must be made with UF "SP"
        // and in homologation to arrive there.
        conf.WebServices().SetParamsTexto(
            ReplaceAll(ReplaceAll(kServicosNFeEmbutidos, "https://homologacao.nfce.fazenda.sp.gov.br/", simulador),
                       "https://homologacao.nfe.fazenda.sp.gov.br/", simulador));
        conf.WebServices().SetTimeOut(60000);
        nfe_.OnGerarLog = [](const std::string&, const TVIRiDadosLog&, bool& tratado) { tratado = true; };
        servicos_.Fiscal = &fiscal_;
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, and then there is no simulator
        // to stop.
        if (sefaz_)
            sefaz_->Stop();
    }

    pdv::testing::TempFolder pasta_{"sefaz"};
    std::unique_ptr<sim::SefazSim> sefaz_;
    TVIRiNFe nfe_;
    // Built on nfe_, so it must stay declared after it: members are initialised in order of
    // declaration.
    TFiscalConfigNFe fiscal_{nfe_};
};

TEST_F(TelaConfigSefazTest, StatusDaSefaz) {
    // The last login says homologation: the environment follows it.
    const Status s = Tela().btnStatusSefazClick();
    ASSERT_TRUE(s.ok()) << s.text() << "\n" << c_.log;
    EXPECT_EQ(nfe_.Configuracoes().WebServices().Ambiente, taHomologacao);
    const auto& log = Tela().Visao().Log;
    // Stops the test here if lines are missing, because the checks below index the log directly.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Verificando SEFAZ/SP...");
    EXPECT_TRUE(StartsWith(log[1], "RESPOSTA: ")) << log[1];
    EXPECT_NE(log[2].find("<cStat>107</cStat>"), std::string::npos) << log[2];
    EXPECT_TRUE(c_.NoLog("<cStat>107</cStat>"));
    EXPECT_TRUE(Tela().Visao().Erro.empty());

    // Reachability host down: nothing is asked of SEFAZ.
    const std::size_t pedidos = sefaz_->Requisicoes().size();
    ping_.Down("gateway.test");
    EXPECT_EQ(Tela().btnStatusSefazClick().code(), Outcome::Offline);
    EXPECT_EQ(sefaz_->Requisicoes().size(), pedidos);
    EXPECT_EQ(UltimoLog(), "#### Falha no PING");
    EXPECT_EQ(Tela().Visao().Erro, "#### Falha no PING");
}

TEST_F(TelaConfigSefazTest, ConsultaDeNFCePelaChave) {
    nfe_.Configuracoes().WebServices().Ambiente = taHomologacao;  // as the NFC-e set-up left it
    // The key is assembled by the program's own function with the test shop's CNPJ, and reaches
    // the screen as the operator's typed answer.
    chave_ = MontarChaveAcesso(35, DateTime::Now(), testes::kCNPJ, 1, 999, 1, 12345678, 65);
    const Status s = Tela().btnConsultarNFCeClick();
    EXPECT_TRUE(s.ok()) << s.text();
    EXPECT_EQ(perguntas_, (std::vector<std::string>{"Consulta de NFC-e na SEFAZ/SP...|Chave de Acesso:"}));
    // Checks that SEFAZ's reply reached the log, not which status it carried.
    EXPECT_NE(UltimoLog().find("<cStat>"), std::string::npos) << UltimoLog();
    EXPECT_NE(UltimoLog().find("retConsSitNFe"), std::string::npos) << UltimoLog();

    // Cancelled: nothing asked of SEFAZ.
    const std::size_t pedidos = sefaz_->Requisicoes().size();
    // An empty answer makes the prompt return false, which the screen reports as Refused and not
    // as a failure.
    chave_.clear();
    EXPECT_EQ(Tela().btnConsultarNFCeClick().code(), Outcome::Refused);
    EXPECT_EQ(sefaz_->Requisicoes().size(), pedidos);

    // Reachability host down: no key asked for.
    ping_.Down("gateway.test");
    // The two earlier clicks each left a question here. Once cleared, an empty list shows that the
    // ping is tried before the operator is asked for a key.
    perguntas_.clear();
    EXPECT_EQ(Tela().btnConsultarNFCeClick().code(), Outcome::Offline);
    EXPECT_TRUE(perguntas_.empty());
    EXPECT_EQ(Tela().Visao().Erro, "#### Falha no PING");
    EXPECT_EQ(UltimoLog(), "#### Falha no PING");
}

}  // namespace
}  // namespace pdv::teste
