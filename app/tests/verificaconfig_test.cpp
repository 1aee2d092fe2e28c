// The settings screen's start-up check against the back-office simulator, the
// virtual receipt printer and the printer-status library's stand-in.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/tests/janelateste.h"
#include "app/tframeconfig.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/escpos/escpossim.h"
#include "simulators/pki/testpki.h"

namespace pdv {
namespace {

// Runs the settings screen's VerificaConfig against local simulators and checks its result, the
// field left focused, the text written in Memo1 and the update questions asked. A test calls Nuvem
// to start the back office and then Estacao to get a window; the order matters because Estacao
// reads the simulator's port when it fills in the client. Launches, questions and requests to
// close go to callbacks that record them in the fixture's members, so no launcher really runs.
// Tests that loop over cases drop janela_ at the end of a pass, so that the next Estacao starts
// from a new window.
class VerificaConfigTest : public sim::WithSuitePki<JanelaTest> {
protected:
    void SetUp() override {
        JanelaTest::SetUp();
        // The program is recorded before the outcome is decided, so a failed launch still counts
        // as an attempt. On failure motivo carries the reason, which the screen repeats in
        // parentheses in its message.
        ambiente_.IniciaProcesso = [this](const std::string& programa, const std::vector<std::string>&,
                                          std::string& motivo) {
            iniciados_.push_back(programa);
            if (!lancadorInicia_)
                motivo = "programa não encontrado";
            return lancadorInicia_;
        };
        // Counts the requests to close, so a test can tell one from none while the test program
        // itself goes on.
        ambiente_.Encerra = [this] { ++encerramentos_; };
        impressora_.Start();
    }
    void TearDown() override {
        impressora_.Stop();
        // PortaoDeVersao and the test with real buttons stop and release their simulators
        // themselves, so the pointer may be null here.
        if (nuvem_)
            nuvem_->Stop();
        JanelaTest::TearDown();
    }

    // The back office answering the ping with these builds.
    void Nuvem(std::int32_t ultima, std::int32_t minima) {
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        sim::BackofficeSimConfig config;
        config.v2Port = -1;
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        // Zero in both builds plays a back office without builds, for which the check asks no
        // update question.
        config.buildLatest = ultima;
        config.buildMinimum = minima;
        nuvem_ = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(nuvem_->Start()) << nuvem_->Error();
    }

    // A window whose station is complete: server, tenant, store, station
    // and the virtual printer, with the status library beside the settings.
    TfrmPdvPrinc& Estacao() {
        auto& j = Janela();
        // The screen's own timer would run the check too once events are processed, mixing its
        // text and launches with those of the test's direct call.
        j.frameConfig()->TimerConfig->stop();
        // Never over a copy already loaded: a mapped library must not change.
        std::filesystem::copy_file(PDV_PRINTERSTATUS_LIB, j.PastaConfig() + TLibNaoFiscal::NomeLib,
                                   std::filesystem::copy_options::skip_existing);
        TRetaguarda& c = *j.Retaguarda();
        c.Servidor = "localhost";
        c.Porta = nuvem_ ? nuvem_->Port() : 1;
        c.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        c.ArquivoCA = pki_->CaCertFile();
        c.HostVerificacao = "gateway.test";
        c.TenantID = "loja";
        c.SemGaveta = false;
        c.PontoVenda->Empresa = 1;
        c.PontoVenda->NumPdv = 2;
        c.PontoVenda->Impressora = "TCP:127.0.0.1:" + std::to_string(impressora_.Port());
        // Takes the place of the question box: title, text and refusing button are joined with
        // bars, the form PortaoDeVersao compares, and instalar_ is the operator's answer, true
        // meaning install.
        j.frameConfig()->PerguntaAtualizacao = [this](const QString& titulo, const QString& texto,
                                                      const QString& botaoNao) {
            perguntas_.push_back((titulo + "|" + texto + "|" + botaoNao).toStdString());
            return instalar_;
        };
        return j;
    }

    // Reads janela_ directly, so a window must exist: call it after Estacao and before
    // janela_.reset().
    std::string Caixa() const { return janela_->frameConfig()->Memo1->toPlainText().toStdString(); }

    testing::PingStub ping_;
    pdvsim::EscPosSimulator impressora_;
    std::unique_ptr<sim::BackofficeSimulator> nuvem_;
    std::vector<std::string> iniciados_;
    std::vector<std::string> perguntas_;
    int encerramentos_ = 0;
    bool lancadorInicia_ = true;
    bool instalar_ = true;
};

// Each case takes a single setting away from a complete station, so the failed check and the
// focused field can only come from that setting.
TEST_F(VerificaConfigTest, CadaConfiguracaoQueFaltaParaAVerificacao) {
    struct Caso {
        const char* campo;
        std::function<void(TRetaguarda&)> tira;
    };
    // A tenant of two blanks counts as missing just as an empty text does. For the store and
    // station numbers it is -1 that means not set, since a store number of 0 is accepted at the
    // end of the test.
    const Caso casos[] = {
        {"Servidor", [](TRetaguarda& c) { c.Servidor.clear(); }},
        {"TenantID", [](TRetaguarda& c) { c.TenantID = "  "; }},
        {"Empresa", [](TRetaguarda& c) { c.PontoVenda->Empresa = -1; }},
        {"NumPdv", [](TRetaguarda& c) { c.PontoVenda->NumPdv = -1; }},
        {"Impressora", [](TRetaguarda& c) { c.PontoVenda->Impressora.clear(); }},
    };
    Nuvem(0, 0);
    for (const Caso& caso : casos) {
        auto& j = Estacao();
        caso.tira(*j.Retaguarda());
        EXPECT_FALSE(j.frameConfig()->VerificaConfig()) << caso.campo;
        EXPECT_EQ(j.frameConfig()->CampoFocado, caso.campo);
        // The absence of this line shows that the check stopped at the missing setting, before it
        // tried the printer.
        EXPECT_EQ(Caixa().find("Verificando conexão com impressora"), std::string::npos) << caso.campo;
        janela_.reset();
    }
    // A store number of 0 passes the check (the exit write refuses it).
    auto& j = Estacao();
    j.Retaguarda()->PontoVenda->Empresa = 0;
    EXPECT_TRUE(j.frameConfig()->VerificaConfig());
}

TEST_F(VerificaConfigTest, EstadoDaImpressoraVirtualEmTexto) {
    struct Caso {
        const char* estados;
        const char* texto;
    };
    // One simulated state may yield several texts: paper-out and cover-open also put the printer
    // off line, while drawer-open alone does not. The order is the screen's, not the input's, so
    // "paper-out,drawer-open" starts with "FORA DE LINHA;".
    const Caso casos[] = {
        {"ok", "OK"},
        // Every state in Portuguese (fault: "OFFLINE;").
        {"paper-out,drawer-open", "FORA DE LINHA;SEM PAPEL;GAVETA ABERTA;"},
        {"cover-open", "TAMPA ABERTA;FORA DE LINHA;"},
        {"offline", "FORA DE LINHA;"},
        {"drawer-open", "GAVETA ABERTA;"},
        {"paper-low", "OK"},  // not shown
    };
    Nuvem(0, 0);
    for (const Caso& c : casos) {
        pdvsim::EscPosState estado;
        ASSERT_TRUE(pdvsim::ParseEscPosState(c.estados, estado)) << c.estados;
        impressora_.SetState(estado);
        auto& j = Estacao();
        // The check passes in every case, even with no paper or an open cover: the state is
        // reported and does not block the station.
        EXPECT_TRUE(j.frameConfig()->VerificaConfig()) << c.estados;
        // The added line break lets the search below match the whole status line even when it is
        // the last one. Without the closing break, "OK" would also match a longer text that merely
        // starts with it.
        const std::string caixa = Caixa() + "\n";
        EXPECT_NE(caixa.find(std::string("Status da impressora: ") + c.texto + "\n"), std::string::npos)
            << c.estados << "\n"
            << caixa;
        EXPECT_NE(caixa.find("PathDLL: " + j.PastaConfig()), std::string::npos);
        janela_.reset();
    }
}

// A printer that takes the connection and never answers is not read as
// "OK": the log says the state was not read, in the port's words.
TEST_F(VerificaConfigTest, ImpressoraQueNaoRespondeNaoSaiComoOK) {
    Nuvem(0, 0);
    const testing::LoopbackListener muda;  // takes the connection, never answers
    auto& j = Estacao();
    const std::string porta = "TCP:127.0.0.1:" + std::to_string(muda.Port());
    j.Retaguarda()->PontoVenda->Impressora = porta;
    // The result is left unasserted on purpose, as this test is about the words shown for an
    // unread state.
    j.frameConfig()->VerificaConfig();
    const std::string caixa = Caixa();
    EXPECT_EQ(caixa.find("Status da impressora: OK"), std::string::npos) << caixa;
    EXPECT_NE(caixa.find("Status da impressora não lido: A impressora não respondeu na porta " + porta + ": confira"),
              std::string::npos)
        << caixa;
}

TEST_F(VerificaConfigTest, ImpressoraQueFalhaFicaEmBrancoEAVerificacaoPedeOutra) {
    Nuvem(0, 0);
    auto& j = Estacao();
    // Has to come after Estacao, which copies the library into the settings folder, and before the
    // check, which loads it.
    std::filesystem::remove(j.PastaConfig() + TLibNaoFiscal::NomeLib);  // no status library
    EXPECT_FALSE(j.frameConfig()->VerificaConfig());
    // A printer that fails to open has its port cleared, so the check ends as it does for a
    // station with no printer set: false, with the focus on Impressora.
    EXPECT_EQ(j.Retaguarda()->PontoVenda->Impressora, "");
    EXPECT_EQ(j.frameConfig()->CampoFocado, "Impressora");
    EXPECT_NE(Caixa().find("] Erro carregando IniciaPorta de libInterfaceEpsonNF.so"), std::string::npos) << Caixa();
}

TEST_F(VerificaConfigTest, ImpressoraPdfNumaPastaPropriaSemBibliotecaDeStatus) {
    Nuvem(0, 0);
    auto& j = Estacao();
    std::filesystem::remove(j.PastaConfig() + TLibNaoFiscal::NomeLib);  // never asked for
    j.Retaguarda()->PontoVenda->Impressora = "PDF";
    EXPECT_TRUE(j.frameConfig()->VerificaConfig());
    // For the text printer the port is the path of a file, which the check has already created by
    // this point; the permissions are read from it below.
    const std::string porta = j.ImpTermica()->Porta();
    EXPECT_NE(Caixa().find("Impressora PDF: " + porta), std::string::npos);
    EXPECT_EQ(Caixa().find("Configura a LIB"), std::string::npos);
    struct stat pasta {
    }, arquivo{};
    ASSERT_EQ(::stat(ExtractFilePath(porta).c_str(), &pasta), 0);
    ASSERT_EQ(::stat(porta.c_str(), &arquivo), 0);
    // The mask drops the file-type bits and keeps the permissions: a folder's mode of 040700
    // becomes 0700. Folder and file must be open to their owner alone.
    EXPECT_EQ(pasta.st_mode & 0777, 0700u);
    EXPECT_EQ(arquivo.st_mode & 0777, 0600u);
    EXPECT_NE(porta.find("pdv-cupom-"), std::string::npos);
    // A second check reuses the same private file.
    EXPECT_TRUE(j.frameConfig()->VerificaConfig());
    EXPECT_EQ(j.ImpTermica()->Porta(), porta);
    // The receipt folder outlives the check, so the test removes it itself.
    std::filesystem::remove_all(ExtractFilePath(porta));
}

// The text printer's folder that cannot be made is told by what it is and
// why; the folder's path goes to the log (fault: "não foi possível criar
// /tmp/...").
TEST_F(VerificaConfigTest, PastaDaImpressoraPdfQueNaoSeCriaDitaSemOCaminho) {
    Nuvem(0, 0);
    auto& j = Estacao();
    j.Retaguarda()->PontoVenda->Impressora = "PDF";
    const std::string ocupado = j.PastaConfig() + "tmp-ocupado";
    ASSERT_TRUE(WriteFileAtomic(ocupado, "x"));
    const char* antes = std::getenv("TMPDIR");
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string salvo = antes ? antes : "";
    ::setenv("TMPDIR", ocupado.c_str(), 1);  // a file where the folder goes: ENOTDIR
    EXPECT_FALSE(j.frameConfig()->VerificaConfig());
    // The environment belongs to the whole process, so later tests would inherit the changed
    // folder. A variable that was not set is removed again, since an empty value is not the same
    // as none.
    if (antes)
        ::setenv("TMPDIR", salvo.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    const std::string caixa = Caixa();
    EXPECT_NE(caixa.find("Não foi possível criar a pasta do cupom em texto: o caminho não é uma pasta"),
              std::string::npos)
        << caixa;
    EXPECT_EQ(caixa.find(ocupado + "/pdv-cupom-"), std::string::npos) << caixa;
    const auto log = Log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(ocupado + "/pdv-cupom-") != std::string::npos; }),
              log.end());
}

TEST_F(VerificaConfigTest, PortaoDeVersao) {
    struct Caso {
        std::int64_t build;
        std::int32_t ultima, minima;
        bool instalar;
        bool resultado;
        const char* pergunta;  // empty: none asked
        int lancamentos, encerramentos;
    };
    // The minimum decides first: build 99 under a minimum of 100 fails the check and closes the
    // program whatever the answer, which only decides whether the launcher runs. Build 110,
    // between 100 and 120, may be postponed, and the check then passes. Builds equal to the limits
    // raise no question.
    const Caso casos[] = {
        {0, 120, 100, true, true, "", 0, 0},  // no build: no gate
        {100, 0, 0, true, true, "", 0, 0},  // back office without builds
        {100, 100, 100, true, true, "", 0, 0},  // equal to both
        {99, 120, 100, true, false, "Atualização necessária|Release atual: 99\nRelease mínimo: 100|Fechar programa", 1,
         1},
        {99, 120, 100, false, false, "Atualização necessária|Release atual: 99\nRelease mínimo: 100|Fechar programa", 0,
         1},
        {110, 120, 100, true, false,
         "Atualização disponível|Release atual: 110\nRelease novo: 120|Lembre-me mais tarde", 1, 1},
        {110, 120, 100, false, true,
         "Atualização disponível|Release atual: 110\nRelease novo: 120|Lembre-me mais tarde", 0, 0},
    };
    for (const Caso& c : casos) {
        Nuvem(c.ultima, c.minima);
        auto& j = Estacao();
        j.Contexto().VersaoNuvem = c.build;
        // These records belong to the fixture and survive the window, so they are emptied before
        // each case to count that case alone.
        perguntas_.clear();
        iniciados_.clear();
        encerramentos_ = 0;
        instalar_ = c.instalar;
        const std::string traco = std::to_string(c.build) + " " + std::to_string(c.ultima) + "/" +
                                  std::to_string(c.minima) + (c.instalar ? " instalar" : " não");
        EXPECT_EQ(j.frameConfig()->VerificaConfig(), c.resultado) << traco;
        // Holds for build 0 as well, where 120 is expected: the back office is asked for its
        // builds even when no gate applies.
        EXPECT_EQ(j.Retaguarda()->VersaoUltima, c.ultima) << traco;
        // An empty question stands for an empty list, not for a list holding one empty text.
        const std::vector<std::string> esperadas =
            *c.pergunta ? std::vector<std::string>{c.pergunta} : std::vector<std::string>{};
        EXPECT_EQ(perguntas_, esperadas) << traco;
        EXPECT_EQ(static_cast<int>(iniciados_.size()), c.lancamentos) << traco;
        EXPECT_EQ(encerramentos_, c.encerramentos) << traco;
        if (!iniciados_.empty()) {
            EXPECT_EQ(iniciados_[0], tmp_.filePath("bin/zkplauncher").toStdString());
        }
        janela_.reset();
        nuvem_->Stop();
        nuvem_.reset();
    }
}

TEST_F(VerificaConfigTest, PerguntaDeAtualizacaoComBotoesDeVerdade) {
    // The real question box: the test presses its buttons as an operator would.
    struct Caso {
        const char* botao;
        bool resultado;
        std::size_t lancamentos;
    };
    const Caso casos[] = {{"Lembre-me mais tarde", true, 0}, {"Instalar agora", false, 1}};
    for (const Caso& c : casos) {
        Nuvem(120, 100);
        auto& j = Estacao();
        // Puts the real box back in place of the recorder that Estacao installed.
        j.frameConfig()->PerguntaAtualizacao = janela_->frameConfig()->PerguntaAtualizacaoPadrao();
        // Build 110 lies between the minimum of 100 and the latest of 120, so the question is the
        // one that can be postponed.
        j.Contexto().VersaoNuvem = 110;
        iniciados_.clear();
        QString titulo;
        // The box comes once the check has asked the back office (which a
        // busy machine may take long to answer): its button is pressed when
        // it shows, in the box's own loop of events.
        QTimer operador;
        operador.setInterval(10);
        QObject::connect(&operador, &QTimer::timeout, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caixa)
                return;
            // Stopped before the click, so that events run by the button's handlers cannot bring
            // the timer back in here.
            operador.stop();
            titulo = caixa->windowTitle();
            for (QAbstractButton* b : caixa->buttons())
                if (b->text() == QString::fromUtf8(c.botao))
                    b->click();
        });
        operador.start();
        EXPECT_EQ(j.frameConfig()->VerificaConfig(), c.resultado) << c.botao;
        // Covers the case where no box appeared and the timer is still running; titulo is then
        // empty and the next expectation fails.
        operador.stop();
        EXPECT_EQ(titulo, QString::fromUtf8("Atualização disponível"));
        EXPECT_EQ(iniciados_.size(), c.lancamentos) << c.botao;
        janela_.reset();
        nuvem_->Stop();
        nuvem_.reset();
    }
}

TEST_F(VerificaConfigTest, LancadorQueNaoIniciaNaoEncerra) {
    Nuvem(0, 0);
    auto& j = Estacao();
    lancadorInicia_ = false;
    j.frameConfig()->btnIniUpgrade->click();
    EXPECT_EQ(iniciados_.size(), 1u);
    // The program asks to close only after a launch that worked; otherwise the till would be left
    // with neither program running.
    EXPECT_EQ(encerramentos_, 0);
    EXPECT_NE(Caixa().find("Não foi possível iniciar o atualizador " + tmp_.filePath("bin/zkplauncher").toStdString() +
                           " (programa não encontrado): reinstale o PDV ou chame o suporte"),
              std::string::npos)
        << Caixa();
    EXPECT_TRUE(NoLog("Chamando o instalador..."));
}

TEST_F(VerificaConfigTest, TemporizadorVerificaUmaVezEAbreOLogin) {
    Nuvem(0, 0);
    auto& j = Estacao();
    j.show();
    // The login page's focus, checked in the log below, depends on a window that is really shown,
    // so the test waits for it before running the check.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));
    // The handler is called directly because Estacao stopped the timer; finding it inactive
    // afterwards shows that the handler does not start it again.
    j.frameConfig()->TimerConfigTimer();
    EXPECT_FALSE(j.frameConfig()->TimerConfig->isActive());
    EXPECT_TRUE(NoLog(" * VerificaConfig(Timer) = OK")) << Arquivo("cfg/pdv05.log");
    EXPECT_TRUE(NoLog("[Login] CanFocus = True"));
    EXPECT_EQ(j.Tela()->currentIndex(), Pagina::Login);
}

}  // namespace
}  // namespace pdv
