// A sale whose receipt printer stops mid-receipt, on the sale road the
// program builds (TMontagemPdv) with its peers on 127.0.0.1: the virtual
// printer has a receive buffer of its own, as a real one, and a roll near
// its end. The roll runs out while the DANFC-e prints; the printer keeps
// what it can in its buffer, then takes nothing more and keeps the
// connection open, the rest of the receipt (and the status query behind
// it) left with the station. The till waits for the printer with a notice
// on the page in front of the cashier, is freed within seconds of the stop
// (not after the receipt's bytes at a slow printer's intake, a minute and
// more), and the cashier reads, in Portuguese, how much of the receipt the
// printer did not take and what to check; the sale stays issued and its
// print pending.
#include "app/tests/e2e/vendaestacao.h"

#include <functional>
#include <string>
#include <vector>

namespace pdv::testing {
namespace {

class ImpressoraParaE2E : public VendaNaEstacao {
protected:
    void SetUp() override {
        // A receive buffer of 1 kB (set before the printer listens).
        impressoraSim.WithPrinter([](pdvsim::EscPosPrinter& p) { p.SetReceiveBuffer(1024); });
        VendaNaEstacao::SetUp();
        // As the main window keeps it: every job confirmed by the printer.
        posPrinter.ConfirmarImpressao = true;
    }

    // Sells `itens` items, the station's products in turn, and pays them in
    // cash; `antesDePagar`, when given, runs between the two.
    void VendeEPagaEmDinheiro(int itens, const std::function<void()>& antesDePagar = {}) {
        TVendaTela& venda = montagem->Venda();
        for (int i = 0; i < itens; ++i)
            venda.EntradaConfirmada("+" + std::to_string(produtos[static_cast<std::size_t>(i) % produtos.size()]));
        ASSERT_EQ(estado.Venda.Cupom.itens.Count(), itens) << venda.MsgTexto;
        if (antesDePagar)
            antesDePagar();
        TPagamento& pagamento = montagem->Pagamento();
        venda.VaiParaPagamento();
        pagamento.SelecionaForma(0);
        pagamento.Tela.edtPagtoValor = estado.Pagamento.ValorFalta.ToFixed(2, FormatSettings::Display());
        pagamento.InserirPagamento();
    }

    // The cashier's answers to the question after a print not finished:
    // ENTER (print again) the first `enter` times, each after
    // `aoResponder(count of questions so far)`, then ESC (print later). The
    // questions asked go to `perguntas`.
    void RespondeImpressaoNaoConcluida(std::vector<std::string>& perguntas, std::size_t enter,
                                       std::function<void(std::size_t)> aoResponder) {
        telas.ambiente.Resposta = [&perguntas, enter, aoResponder = std::move(aoResponder)](const std::string& titulo,
                                                                                            const std::string& t) {
            if (titulo.find("impressão não concluída") == std::string::npos)
                return 0;
            perguntas.push_back(t);
            if (perguntas.size() > enter)
                return -1;  // ESC: print later
            aoResponder(perguntas.size());
            return 0;  // ENTER: print again
        };
    }
};

TEST_F(ImpressoraParaE2E, AImpressoraQueParaNoMeioDoCupomLiberaOCaixaEmSegundos) {
    using Relogio = std::chrono::steady_clock;
    EntraEAbreCaixa();
    if (HasFatalFailure())
        return;
    // A new roll with 40 mm of paper left: it runs out in the receipt's
    // heading.
    impressoraSim.WithPrinter([](pdvsim::EscPosPrinter& p) {
        p.SetRollRows(320);
        p.Clear();
    });

    // What the cashier sees and is asked meanwhile: the payment page's
    // message line each time it is painted, and the question after the
    // print (answered ESC: print later from the menu).
    TPagamento& pagamento = montagem->Pagamento();
    std::vector<std::string> linhas;
    telas.ambiente.AoProcessarEventos = [&] {
        if (linhas.empty() || linhas.back() != pagamento.Tela.lblPagtoMensagem)
            linhas.push_back(pagamento.Tela.lblPagtoMensagem);
    };
    Relogio::time_point inicioDoCupom{}, pergunta{};
    posPrinter.OnGravarLog = [&](const std::string& linha, bool&) {
        if (linha.rfind("Imprimir,", 0) == 0 && inicioDoCupom == Relogio::time_point{})
            inicioDoCupom = Relogio::now();
    };
    std::string texto;
    telas.ambiente.Resposta = [&](const std::string& titulo, const std::string& t) {
        if (titulo.find("impressão não concluída") == std::string::npos)
            return 0;
        if (pergunta == Relogio::time_point{}) {
            pergunta = Relogio::now();
            texto = t;
        }
        return -1;
    };

    // A sale of 150 items, each a line of its own (some 12 kB of receipt),
    // paid in cash.
    std::string n;
    VendeEPagaEmDinheiro(150, [&] { n = std::to_string(estado.Venda.Cupom.num_cupom); });
    telas.ambiente.AoProcessarEventos = nullptr;
    telas.ambiente.Resposta = nullptr;
    posPrinter.OnGravarLog = nullptr;
    if (HasFatalFailure())
        return;

    // Issued and authorised; the print failed where it happened.
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + n), "V");
    ASSERT_NE(pergunta, Relogio::time_point{})
        << Join(telas.ambiente.perguntas, "\n") << "\n"
        << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    ASSERT_NE(inicioDoCupom, Relogio::time_point{});
    WriteArtifact("impressora_e2e/pergunta.txt", texto);
    // The device's own words: how much the printer did not take, what to check.
    EXPECT_EQ(texto.rfind("A impressora não recebeu ", 0), 0u) << texto;
    EXPECT_NE(texto.find(" bytes enviados na porta " + posPrinter.Porta() +
                         " e não respondeu: confira se a impressora está ligada, com papel e com a tampa fechada, e se "
                         "o cabo está conectado"),
              std::string::npos)
        << texto;
    EXPECT_NE(texto.find("A venda está concluída."), std::string::npos) << texto;
    EXPECT_EQ(texto.find("pode já ter saído"), std::string::npos) << texto;
    // Within seconds of the stop: the stall limit (5 s) and the receipt's
    // own work, far from its wait of old (its 12 kB at 200 bytes a second,
    // a minute) or the time a slow printer takes to print it (its 1.5 m at
    // 50 mm a second, 30 s).
    EXPECT_LT(pergunta - inicioDoCupom, std::chrono::seconds(20));
    // The page said the printer was waited for while it was, and then no more.
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), TVIRiPosPrinter::kAguardandoImpressora), linhas.end())
        << Join(linhas, "\n");
    const std::string pendente = "Cupom " + n + " autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom";
    EXPECT_EQ(pagamento.Tela.lblPagtoMensagem, pendente);

    // The printer: out of paper, its buffer full, the rest never taken.
    impressoraSim.WithPrinter([](pdvsim::EscPosPrinter& p) {
        EXPECT_EQ(p.RollEndRow(), 320);
        EXPECT_FALSE(p.Printing());
        WriteArtifact("impressora_e2e/papel.png", p.PagePng());
    });
    EXPECT_EQ(impressoraSim.HeldBytes(), 1024u);

    // The till is free: the drawer closed, the sale page tells of the print
    // to do.
    pagamento.TickGaveta();
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_EQ(navegacao.pagina, Pagina::Venda);
    TVendaTela& venda = montagem->Venda();
    venda.MostraNumeroCupom();
    EXPECT_EQ(venda.MsgTexto, pendente);
}

}  // namespace
}  // namespace pdv::testing

namespace pdv::testing {
namespace {

// The key as the receipt prints it: eleven groups of four digits.
std::string ChaveNoCupom(const std::string& chave) {
    std::string texto;
    for (std::size_t i = 0; i < chave.size(); i += 4)
        texto += (i > 0 ? " " : "") + chave.substr(i, 4);
    return texto;
}

// The cover is open as a long receipt starts: the printer takes what its
// buffer holds and then nothing more, and the till gives up within seconds
// ("A impressora não recebeu N bytes …"). ENTER with the cover still open:
// the printer takes the state's request in and does not answer, and the
// question says so with the cover among the causes (fault: "A impressora
// não responde: confira se está ligada e conectada (cabo ou rede)"). The
// cashier closes the cover and prints again: the printer prints what it
// had in its buffer (the receipt's start) and then the receipt printed
// again, whole, once; the rest of the receipt given up on never comes out
// (fault: the connection was closed in order, the system handed the rest
// over once the printer read again, and the customer got two whole
// receipts).
TEST_F(ImpressoraParaE2E, UmCupomAbandonadoNaoSaiDepoisEOImpressoDeNovoSaiUmaVez) {
    EntraEAbreCaixa();
    if (HasFatalFailure())
        return;
    std::vector<std::string> perguntas;
    // ENTER at once, then the cashier closes the cover and ENTER again.
    RespondeImpressaoNaoConcluida(perguntas, 2, [&](std::size_t k) {
        if (k == 2)
            impressoraSim.SetState({});
    });

    // A sale of 150 items (some 12 kB of receipt), paid in cash, with the
    // printer's cover open.
    std::string n;
    VendeEPagaEmDinheiro(150, [&] {
        n = std::to_string(estado.Venda.Cupom.num_cupom);
        pdvsim::EscPosState tampaAberta;
        tampaAberta.coverOpen = true;
        impressoraSim.SetState(tampaAberta);
    });
    telas.ambiente.Resposta = nullptr;
    if (HasFatalFailure())
        return;
    TPagamento& pagamento = montagem->Pagamento();

    // Given up on once, asked again while the cover was open, printed again
    // once the printer answered ready.
    EXPECT_EQ(Coluna("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + n), "V");
    ASSERT_EQ(perguntas.size(), 2u) << Join(perguntas, "\n---\n") << "\n"
                                    << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    EXPECT_EQ(perguntas[1].rfind("A impressora não respondeu ao pedido de estado na porta " + posPrinter.Porta() +
                                     " (ainda imprimindo o que recebeu, sem papel, com a tampa aberta ou fora de "
                                     "linha): aguarde e confira se a impressora está ligada, com papel e com a tampa "
                                     "fechada, e se o cabo está conectado",
                                 0),
              0u)
        << perguntas[1];
    EXPECT_EQ(perguntas[0].rfind("A impressora não recebeu ", 0), 0u) << perguntas[0];
    EXPECT_NE(perguntas[0].find(" bytes enviados na porta " + posPrinter.Porta() +
                                " e não respondeu: confira se a impressora está ligada, com papel e com a tampa "
                                "fechada, e se o cabo está conectado"),
              std::string::npos)
        << perguntas[0];
    EXPECT_EQ(pagamento.Tela.lblPagtoMensagem.find("pendente"), std::string::npos) << pagamento.Tela.lblPagtoMensagem;

    // On the paper: the start the printer held, then one whole receipt with
    // the document's QR code, cut once.
    ASSERT_GE(b.nfe.NotasFiscais().Count(), 1);
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    const std::string png = PaginaImpressa();
    EXPECT_EQ(LeQRCode(png, "abandonado-e-de-novo"), doc.infNFeSupl.qrCode + "\n");
    int cortes = 0;
    impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) { cortes = p.Cuts(); });
    EXPECT_EQ(cortes, 1);
    // What reached the printer: the receipt's key once (it is near its end).
    const std::string recebido = impressoraSim.Received();
    std::size_t vezes = 0;
    for (std::size_t at = recebido.find(ChaveNoCupom(chave)); at != std::string::npos;
         at = recebido.find(ChaveNoCupom(chave), at + 1))
        ++vezes;
    EXPECT_EQ(vezes, 1u);
    EXPECT_EQ(impressoraSim.HeldBytes(), 0u);
}

// The printer takes the receipt up to the middle of its QR code's store
// command and then nothing more (reached through the hook port, so that it
// stops there): the till gives up. The cashier fixes the printer and
// prints again: the check says ready and the receipt comes out whole after
// the part the printer kept, its emitter line first and its QR code the
// document's (fault: the printer read the check's request and the reprint
// as the rest of the cut command; the reprint lost its emitter line and
// its address).
TEST_F(ImpressoraParaE2E, UmCupomCortadoNoQRCodeSaiInteiroAoImprimirDeNovo) {
    EntraEAbreCaixa();
    if (HasFatalFailure())
        return;
    b.retaguarda.PontoVenda->Impressora = "DLL";
    posPrinter.SetPorta("DLL");
    // The job goes out 8 bytes at a time: the printer stops within 8 bytes
    // of the 20th byte of the QR code's store command.
    posPrinter.Device.SendBytesCount = 8;
    posPrinter.Device.SendBytesInterval = 1;
    std::string recebido, respostas;
    std::size_t corte = std::string::npos;
    bool consertada = false;
    posPrinter.Device.HookEnviaString = [&](std::string_view bytes) {
        const std::size_t qr = recebido.find("1P0");
        if (!consertada && qr != std::string::npos && recebido.size() >= qr + 20) {
            corte = recebido.size();
            throw EVIRiDeviceNaoRecebeu("A impressora parou de receber dados na porta DLL: " +
                                        std::string(kConfiraPapelETampa));
        }
        recebido += bytes;
        impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) { respostas += p.Feed(bytes); });
    };
    posPrinter.Device.HookLeString = [&](int, int n) {
        std::string r = respostas.substr(0, static_cast<std::size_t>(n));
        respostas.erase(0, r.size());
        return r;
    };
    std::vector<std::string> perguntas;
    RespondeImpressaoNaoConcluida(perguntas, 1, [&](std::size_t) {
        consertada = true;
        posPrinter.Device.SendBytesInterval = 0;
    });

    VendeEPagaEmDinheiro(10);
    telas.ambiente.Resposta = nullptr;
    if (HasFatalFailure())
        return;
    TPagamento& pagamento = montagem->Pagamento();

    ASSERT_EQ(perguntas.size(), 1u) << Join(perguntas, "\n---\n") << "\n"
                                    << log.Text().substr(log.Text().size() > 6000 ? log.Text().size() - 6000 : 0);
    EXPECT_NE(perguntas[0].find("A impressora parou de receber dados na porta DLL"), std::string::npos) << perguntas[0];
    // After the cut, before the check's request: NULs that end the command.
    ASSERT_NE(corte, std::string::npos);
    const std::size_t qr = recebido.find("1P0") - 5;
    const std::size_t fim =
        qr + 5 + (static_cast<std::uint8_t>(recebido[qr + 3]) | static_cast<std::uint8_t>(recebido[qr + 4]) << 8);
    ASSERT_GT(fim, corte);
    EXPECT_EQ(recebido.substr(corte, fim - corte + 2), std::string(fim - corte, '\0') + "\x10\x04");

    // On the paper: the part kept, then the receipt whole, once.
    ASSERT_GE(b.nfe.NotasFiscais().Count(), 1);
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    const std::string png = PaginaImpressa();
    EXPECT_EQ(LeQRCode(png, "cortado-no-qrcode"), doc.infNFeSupl.qrCode + "\n");
    std::vector<std::string> linhas;
    int cortes = 0;
    impressoraSim.WithPrinter([&](pdvsim::EscPosPrinter& p) {
        cortes = p.Cuts();
        for (const auto& l : p.Lines())
            linhas.push_back(l.text);
    });
    EXPECT_EQ(cortes, 1);
    // The emitter's line starts the part kept and the reprint.
    const auto emitente = std::find_if(linhas.begin(), linhas.end(),
                                       [](const std::string& l) { return l.find("CNPJ: ") != std::string::npos; });
    ASSERT_NE(emitente, linhas.end()) << Join(linhas, "\n");
    EXPECT_NE(emitente->find(doc.emit.xNome), std::string::npos) << *emitente;
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), *emitente), 2) << Join(linhas, "\n");
    const auto reimpresso = std::find(emitente + 1, linhas.end(), *emitente);
    ASSERT_NE(reimpresso, linhas.end());
    // The reprint holds, line for line, what the printer had kept of it
    // (each starts with the same lines ahead of the emitter's).
    const long antes = emitente - linhas.begin();
    ASSERT_GE(reimpresso - emitente, antes);
    EXPECT_TRUE(std::equal(linhas.begin(), emitente, reimpresso - antes));
    const std::vector<std::string> guardadas(emitente, reimpresso - antes);
    ASSERT_LE(guardadas.size(), static_cast<std::size_t>(linhas.end() - reimpresso));
    EXPECT_EQ(std::vector<std::string>(reimpresso, reimpresso + static_cast<long>(guardadas.size())), guardadas);
    EXPECT_EQ(pagamento.Tela.lblPagtoMensagem.find("pendente"), std::string::npos) << pagamento.Tela.lblPagtoMensagem;
}

}  // namespace
}  // namespace pdv::testing
