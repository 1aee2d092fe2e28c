// One whole sale, end to end, with the peers started on 127.0.0.1: the
// back-office simulator, the SEFAZ simulator and the virtual receipt
// printer. The screens' behaviour classes (not the widgets) run the whole
// road: the login screen logs in, the till screen opens the till with the
// supervisor's authorisation, the sale screen rings up products of the
// simulator's catalogue and the payment screen takes
// a card on the card terminal, a PIX charge and cash with change; the NFC-e
// is authorised, the DANFC-e comes out of the virtual printer with its QR
// code, the drawer opens and the sale's XML reaches the back office. The
// second case does the same with SEFAZ down: the sale is issued in off-line
// contingency and sent again by the uploads between sales once SEFAZ is
// back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/telalogin.h"
#include "app/tests/e2e/telascaixa.h"
#include "app/tests/telateste.h"
#include "checkout/emissaovenda.h"
#include "checkout/pagamento.h"
#include "checkout/servicosvenda.h"
#include "checkout/tests/vendateste.h"
#include "checkout/vendatela.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "platform/digest.h"
#include "platform/process.h"
#include "platform/sqlquery.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "printouts/danfeescpos.h"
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
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"

namespace pdv::testing {
namespace {

namespace fs = std::filesystem;

Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

// ---- The main window's parts, as the program wires them ----

class Ambiente : public IAmbientePagamento {
public:
    int Pergunta(const std::string& titulo, const std::string&, const std::vector<std::string>&) override {
        perguntas.push_back(titulo);
        return 0;
    }
    void Aguarda(int) override {}
    std::vector<std::string> perguntas;
};

// The receipt printer: ready, and its drawer kicked through it.
class ImpressoraVirtual : public IImpressoraVenda {
public:
    explicit ImpressoraVirtual(TVIRiPosPrinter& p) : p_(p) {}
    Status VerificaImpressora() override { return Status::Ok("OK"); }
    void AbrirGaveta() override {
        p_.AbrirGaveta(1);
        ++gavetas;
    }
    int gavetas = 0;

private:
    TVIRiPosPrinter& p_;
};

// The fiscal component as the synchronisation reaches it: the re-send of a
// stored document goes through the issuing.
class FiscalSinc : public IFiscalSinc {
public:
    FiscalSinc(TEmissaoNFCe& emissao, TVIRiNFe& nfe) : emissao_(emissao), nfe_(nfe) {}
    Status InicializaNFCe() override { return Status::Ok(); }
    Status EmitirNFCe(const std::string& arquivo) override {
        testes::MemoEmissao memo;
        ++reenvios;
        return emissao_.EmitirNFCe(memo, arquivo);
    }
    Status InutilizarNFCe(std::int32_t, std::int32_t, const std::string&) override { return Status::Failure("-"); }
    std::string ChaveInutilizacao(std::int32_t, const DateTime&) override { return {}; }
    std::string PathNFe() override { return nfe_.Configuracoes().Arquivos().PathNFe; }
    bool CarregarArquivoXML(const std::string&) override { return false; }
    std::string ChaveDocumento() override { return {}; }
    void DefineCodigo(std::int32_t, bool) override {}
    std::string QRCode() override { return {}; }
    void Assinar() override {}
    std::string GerarXML() override { return {}; }
    bool GravarXML() override { return false; }
    double VersaoDocumento() override { return 4.0; }
    bool ConfiguraVersao(double, std::string&) override { return true; }
    void DesligaConferenciaDigest() override {}
    bool Consultar(TConsultaSefaz&) override { return false; }
    int reenvios = 0;

private:
    TEmissaoNFCe& emissao_;
    TVIRiNFe& nfe_;
};

class SemTef : public ITefSinc {
public:
    Status InicializaTEF() override { return Status::Ok(); }
};

class TelaSinc : public ITelaSinc {
public:
    void Legenda(const std::string&) override {}
};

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
        listas.permissoes.perm.Add() = TRetagTrans{1040, "Abertura", 5, 0};
        r.PontoVenda->NumPdv = 7;
        estado.DefineEstacao(r.PontoVenda.get());
        estado.IPCliente = "10.0.0.5";

        // The receipt printer and the DANFC-e on it.
        posPrinter.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        posPrinter.SetPorta(r.PontoVenda->Impressora);
        danfce.SetPosPrinter(&posPrinter);
        danfce.SetTipoDANFE(tiNFCe);
        danfce.SetImprimeEmUmaLinha(true);
        danfce.MostraPreview = false;
        danfce.Sistema = "Belvarin PDV";
        b.nfe.SetDANFE(&danfce);

        // The printer-status library's stand-in, scripted per case.
        fs::copy_file(PDV_PRINTERSTATUS_LIB, fs::path(biblioteca.Path()) / TLibNaoFiscal::NomeLib);
        lib.PathDLL = biblioteca.Path();
        lib.Porta = "/dev/usb/lp0";
        Gaveta("Le_Status=24;Le_Status_Gaveta=2");

        // The payment methods of the screen layout.
        auto forma = [this](const char* tecla, const char* rotulo, int tpag) {
            TRetagConfigPagamento& f = layout.formas.Add();
            f.tecla_atalho = tecla;
            f.rotulo = rotulo;
            f.cod_tpag_fk = tpag;
            f.max_parc = 1;
        };
        forma("1", "DINHEIRO", 1);
        forma("4", "DEBITO", 4);
        forma("6", "PIX", 17);
        b.emitente.pix_dinamico = true;
        TRetagBand& visa = b.bandeiras.bandeiras.Add();
        visa.tband = 1;
        visa.nome = "VISA";
        visa.cnpja = "01027058000191";
    }
    void TearDown() override {
        ::unsetenv("PDV_PRINTERSTATUS");
        b.nfe.SetDANFE(nullptr);
        if (retaguardaSim)
            retaguardaSim->Stop();
        impressoraSim.Stop();
    }
    static void Gaveta(const char* respostas) { ::setenv("PDV_PRINTERSTATUS", respostas, 1); }

    // The login screen's synchronisation: the back office's catalogue
    // loaded into the station.
    bool CarregaCatalogo(TTelaLogin& tela) {
        tela.Legenda("AGUARDE: Sincronizando...");
        TRetagMercadorias catalogo;
        if (b.retaguarda.WS_Mercadorias_Get(nullptr, catalogo, true, false, 0, DateTime()) != 3 ||
            !b.dm.BatchLoadProdutos(b.dm.conSQLite, catalogo, nullptr).ok())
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
        estado.Operador.Login.pinpad = false;
        estado.Operador.Login.imprimir_danfce_sem_perguntar = true;
    }

    // The till screen opens the till with 50,00, the supervisor's card and
    // password accepted.
    void AbreCaixa(teste::TelasCaixa& telas, TVendaTela& venda) {
        ASSERT_TRUE(telas.AbreCaixa("50,00", "123456", "chefe"));
        ASSERT_EQ(venda.MsgTexto, "OK: ABERTURA");
        EXPECT_FALSE(telas.PainelVisivel());
        EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
        EXPECT_EQ(Coluna("SELECT dinheiro_inicial || '/' || id_usu_abertura || '/' || id_usuario_fk FROM pdv_abertura"),
                  "50/9/7");
        EXPECT_EQ(telas.Canhotos(), std::vector<std::string>{"Abertura"});
        EXPECT_EQ(telas.Gavetas(), 1);
    }

    // What the virtual printer holds once it has cut the paper.
    std::string PaginaImpressa() {
        posPrinter.Desativar();
        for (int i = 0; i < 500; ++i) {
            bool pronto = false;
            impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) { pronto = p.Cuts() >= 1; });
            if (pronto)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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

    // Rings up two products, takes the three payments and returns the
    // sale number.
    std::int32_t VendeEPaga(TVendaTela& venda, TPagamento& pagamento) {
        venda.EntradaConfirmada(std::to_string(produtos[0]) + "*10");
        venda.EntradaConfirmada(std::to_string(produtos[1]) + "*5");
        TSQLCupom& cupom = estado.Venda.Cupom;
        EXPECT_EQ(cupom.itens.Count(), 2) << venda.MsgTexto;
        EXPECT_GT(cupom.valor_cupom, M("8")) << venda.MsgTexto;
        venda.VaiParaPagamento();
        EXPECT_EQ(pagamento.Tela.lbxSitefMenu.linhas.size(), 3u) << venda.MsgTexto;
        auto paga = [&](int linha, const std::string& valor) {
            pagamento.SelecionaForma(linha);
            pagamento.Tela.edtPagtoValor = valor;
            pagamento.InserirPagamento();
        };
        // A debit card on the card terminal.
        paga(1, "3,00");
        pagamento.EnterOpcaoPOS();
        pagamento.Tela.edtNumNSU = "778899";
        pagamento.ConfirmaPOS();
        // A PIX charge, paid while the screen polls it.
        paga(2, "4,00");
        pagamento.GerarPix();
        for (int i = 0; i < 50 && pagamento.Tela.tmrPixAtivo; ++i) {
            pagamento.TickPix();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(pagamento.Tela.lblStatusPIX, "LIQUIDATED");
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
    TempFolder pasta{"e2e"};
    PingStub ping;
    LogCapture log;
    std::unique_ptr<sim::BackofficeSimulator> retaguardaSim;
    pdvsim::EscPosSimulator impressoraSim;
    testes::BancadaEmissao b;
    TVIRiPosPrinter posPrinter;
    TVIRiNFeDANFeESCPOS danfce;
    TLibNaoFiscal lib;
    teste::ListasTeste listas;
    TRetagLayout& layout = listas.layout;
    TEstadoTelas estado;
    teste::NavegacaoGravada navegacao;
    std::vector<std::int64_t> produtos;
};

TEST_P(VendaE2E, VendaCompletaDaEntradaAoEnvio) {
    const bool sefazFora = GetParam();
    Ambiente ambiente;
    TRetaguardaPagamento retaguarda(b.retaguarda);
    ImpressoraVirtual impressora(posPrinter);
    SemTef tef;
    TelaSinc telaSinc;
    TServicosVenda servicos(lib, b.retaguarda);
    // The issuing reaches the payment screen, which exists only below: the
    // screen is made first, the issuing given to it through the hand-over.
    struct Entrega : IEmissaoVenda {
        IEmissaoVenda** alvo;
        Status EmitirNFCe(const std::function<void(const std::string&)>& log) override {
            return (*alvo)->EmitirNFCe(log);
        }
        Status EnviaPedido() override { return (*alvo)->EnviaPedido(); }
        void ProcessamentoEntreCupons() override { (*alvo)->ProcessamentoEntreCupons(); }
        bool ProcessandoEntreCupons() override { return (*alvo)->ProcessandoEntreCupons(); }
        Status StatusImpressora(bool g) override { return (*alvo)->StatusImpressora(g); }
        void PreparaNovaVenda() override { (*alvo)->PreparaNovaVenda(); }
    };
    IEmissaoVenda* real = nullptr;
    Entrega entrega;
    entrega.alvo = &real;
    TPagamento pagamento(estado, b.dm, layout, b.emitente, b.listas, retaguarda, ambiente, entrega);
    pagamento.InicializaTela();
    TPagamentoVenda totalKey(pagamento);
    IVisorVenda visor;
    TVendaTela venda(estado, b.dm, b.retaguarda, b.emitente, servicos, totalKey, visor);

    TEmissaoNFCe emissao(TDependenciasEmissao{b.nfe, b.fiscal, b.dm, b.retaguarda, estado.Operador.Login,
                                              estado.Venda.Cupom, b.fontes, pagamento, impressora, b.comprovantes});
    FiscalSinc fiscalSinc(emissao, b.nfe);
    TSincronizacao sinc(b.retaguarda, b.dm, fiscalSinc, tef, telaSinc);
    TEmissaoVenda entregaReal(emissao, sinc, servicos);
    int novasVendas = 0;
    entregaReal.NovaVenda = [&] {
        ++novasVendas;
        venda.PreparaNovaVenda(true, "CAIXA LIVRE");
    };
    real = &entregaReal;

    // Log in and open the till through their screens.
    teste::TelasCaixa telasCaixa(venda, b.dm, b.retaguarda, layout, listas.listas, listas.motivos, sinc);
    TContextoTelas contexto;
    contexto.Estado = &estado;
    contexto.Retaguarda = &b.retaguarda;
    contexto.Dados = &b.dm;
    contexto.Navegacao = &navegacao;
    contexto.Versao = {1, 0, 0, 1};
    TTelaLogin login(contexto, telasCaixa.AposLogin(), [this](TTelaLogin& t) { return CarregaCatalogo(t); });
    Entra(login);
    if (HasFatalFailure())
        return;
    AbreCaixa(telasCaixa, venda);
    if (HasFatalFailure())
        return;
    const int portaSefaz = b.sefaz->Port();
    if (sefazFora)
        b.sefaz->Stop();

    // The sale.
    const std::int32_t num = VendeEPaga(venda, pagamento);
    ASSERT_FALSE(HasFailure()) << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    const std::string n = std::to_string(num);
    EXPECT_EQ(estado.Pagamento.TentativasEmissao, 1);
    ASSERT_TRUE(pagamento.Tela.tmrGavetaAtivo) << pagamento.Tela.lblPagtoMensagem << "\n"
                                               << Join(pagamento.Tela.memEmissaoCupom, "\n");
    EXPECT_EQ(Coluna("SELECT group_concat(cod_tpag_fk, ' ') FROM pdv_cupom_pagto WHERE num_cupom_fk = " + n), "4 17 1");

    // The document: authorised, or issued off line.
    ASSERT_GE(b.nfe.NotasFiscais().Count(), 1);
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + n), "V");
    EXPECT_EQ(Coluna("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = " + n), chave);
    if (sefazFora) {
        EXPECT_EQ(doc.ide.tpEmis, teOffLine);
        EXPECT_EQ(chave.substr(34, 1), "9");
    } else {
        EXPECT_EQ(doc.procNFe.cStat, 100);
        EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(chave));
    }

    // The DANFC-e out of the virtual printer, its QR code the document's,
    // and the drawer kicked through the printer.
    const std::string png = PaginaImpressa();
    EXPECT_EQ(LeQRCode(png, sefazFora ? "contingencia" : "autorizada"), doc.infNFeSupl.qrCode + "\n");
    EXPECT_EQ(impressora.gavetas, 1);
    EXPECT_NE(impressoraSim.Received().find("\x1bp"), std::string::npos) << "drawer kick";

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
        sim::SefazSimConfig config;
        config.port = portaSefaz;
        config.certFile = testes::Pki().ServerCertFile();
        config.keyFile = testes::Pki().ServerKeyFile();
        config.clientCaFile = testes::Pki().CaCertFile();
        config.schemasDir = testes::kSchemas;
        b.sefaz = std::make_unique<sim::SefazSim>(config);
        ASSERT_TRUE(b.sefaz->Start()) << b.sefaz->Error();
        sim::ConfigAutorizacao(*b.sefaz).RegistrarCsc(testes::kCNPJ, "000001", testes::kCSCEmissao);
        b.retaguarda.Contingencia = false;
        // Later: past the minutes the uploads wait between two sendings of
        // the same document.
        const int reenviosAntes = fiscalSinc.reenvios;
        const DateTime depois = DateTime::Now().AddSeconds(6 * 60);
        ClockOverride relogio(depois);
        sinc.ProcessamentoEntreCupons(false);
        EXPECT_EQ(fiscalSinc.reenvios, reenviosAntes + 1)
            << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
        EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(chave))
            << log.Text().substr(log.Text().size() > 9000 ? log.Text().size() - 9000 : 0);
        sinc.ProcessamentoEntreCupons(false);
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

INSTANTIATE_TEST_SUITE_P(SefazNoArEFora, VendaE2E, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Contingencia" : "Autorizada"; });

}  // namespace
}  // namespace pdv::testing
