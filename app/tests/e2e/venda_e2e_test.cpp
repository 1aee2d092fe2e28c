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
#include "app/tests/e2e/vendaestacao.h"
#include "testsupport/espera.h"

namespace pdv::testing {
namespace {

Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

class VendaE2E : public VendaNaEstacao, public ::testing::WithParamInterface<bool> {
protected:
    bool ComTef() const override { return !GetParam(); }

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
    EntraEAbreCaixa();
    if (HasFatalFailure())
        return;
    if (ComTef()) {
        const std::string chamadas = ChamadasTef();
        EXPECT_NE(chamadas.find("ZK001007"), std::string::npos) << chamadas;
        EXPECT_NE(chamadas.find("2=12345678000195"), std::string::npos) << chamadas;
    }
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
    EntraEAbreCaixa();
    if (HasFatalFailure())
        return;
    const std::int32_t num = VendeEPaga();
    ASSERT_FALSE(HasFailure()) << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    ASSERT_EQ(Coluna("SELECT card_tband FROM pdv_cupom_pagto WHERE cod_tpag_fk = 4"), "1");

    // The DANFC-e ends with the program's line; with TEF the store's card
    // receipt follows it. The whole job is on paper (the DANFC-e's cut and,
    // with TEF, the receipt's) before the page is cleared for the reprint.
    const std::string fim = "Belvarin PDV - Impressos Fiscais\n";
    (void)Impresso(fim);
    const int cortes = ComTef() ? 2 : 1;
    ASSERT_TRUE(EsperaAte([&] {
        int n = 0;
        impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) { n = p.Cuts(); });
        return n >= cortes;
    })) << "the sale's job did not end with its cuts";
    const std::string original = Impresso(fim);
    if (ComTef())
        EXPECT_NE(original.find("VIA LOJA\nDEBITO ****4321\n"), std::string::npos) << original;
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
    EntraEAbreCaixa();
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
