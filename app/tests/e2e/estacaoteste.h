#pragma once
// The whole station as a cashier works it, the part every case shares: the
// simulators and the station's settings come from the same set-up script as
// `scripts/run` (its data folder, its PKI, its pdv.ini and services list),
// the program's own main window runs (offscreen, or on a display) on its own
// data module, and every step is a key or a mouse click on the window.
// Nothing is faked: the back office, SEFAZ, the receipt printer, the
// printer-status library and the TEF library are the simulators the run
// uses. A case may also run itself again in a process of its own on the same
// station (ProgramaNaEstacao), to kill a program that never closed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/montagempdv.h"
#include "app/programentry.h"
#include "app/teclasvirtuais.h"
#include "app/tframelogin.h"
#include "app/tfrmpdvprinc.h"
#include "checkout/estadotela.h"
#include "checkout/rotuloajustado.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframevenda.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "sync/tsincronizacao.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

extern char** environ;

namespace pdv::e2e {

namespace fs = std::filesystem;

// Every wait polls its condition up to this deadline: CI runs on two loaded
// cores under the sanitizers.
constexpr int kPrazoMs = 90000;

inline std::string Le(const fs::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the window's events until the condition holds; false at the deadline.
inline bool Espera(const std::function<bool()>& condicao, int prazoMs = kPrazoMs) {
    QDeadlineTimer prazo(prazoMs);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// A process gone, or a zombie its parent has not reaped yet.
inline bool Terminou(pid_t pid) {
    const std::string estado = Le("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t fecha = estado.rfind(')');
    return ::kill(pid, 0) != 0 || (fecha != std::string::npos && estado.compare(fecha + 1, 3, " Z ") == 0);
}

// Answers the question dialogs the station asks while the cashier works: the
// button whose text is the planned answer for a dialog whose text holds a
// key, else the dialog's default button. Every dialog seen is kept.
class Respostas : public QObject {
public:
    Respostas() {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Responde(); });
        timer_.start();
    }
    // The button to press ("ESC": the key) for a dialog whose text holds
    // trecho; an empty button takes the plan back.
    void Planeja(const std::string& trecho, const std::string& botao) {
        if (botao.empty())
            plano_.erase(trecho);
        else
            plano_[trecho] = botao;
    }
    std::vector<std::string> Vistos;
    // Called with each dialog's text before it is answered (a picture of
    // the screen for the artifacts).
    std::function<void(const std::string&)> AntesDeResponder;
    // What a test does while a dialog is open, and right after its answer
    // (the dialog's text; the open dialog).
    std::function<void(const std::string&, QMessageBox*)> ComODialogo;
    std::function<void(const std::string&)> DepoisDeResponder;

private:
    void Responde() {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caixa || !caixa->isVisible() || respondendo_)
            return;
        respondendo_ = true;  // the picture's wait runs this timer too
        struct Fim {
            bool& b;
            ~Fim() { b = false; }
        } fim{respondendo_};
        const std::string texto = (caixa->windowTitle() + " | " + caixa->text()).toStdString();
        Vistos.push_back(texto);
        if (AntesDeResponder)
            AntesDeResponder(texto);
        if (ComODialogo)
            ComODialogo(texto, caixa);
        Responde(caixa, texto);
        if (DepoisDeResponder)
            DepoisDeResponder(texto);
    }
    void Responde(QMessageBox* caixa, const std::string& texto) {
        for (const auto& [trecho, botao] : plano_) {
            if (texto.find(trecho) == std::string::npos)
                continue;
            if (botao == "ESC") {
                QTest::keyClick(caixa, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : caixa->buttons())
                if (b->text().toStdString() == botao) {
                    b->click();
                    return;
                }
        }
        QTest::keyClick(caixa, Qt::Key_Return);
    }
    QTimer timer_;
    std::map<std::string, std::string> plano_;
    bool respondendo_ = false;
};

class EstacaoTeste : public ::testing::Test {
protected:
    // The folder of a station another run of the test program set up, in
    // which this run only works (kEstacaoPronta names it; see ProgramaNaEstacao).
    static constexpr const char* kEstacaoPronta = "PDV_E2E_ESTACAO_PRONTA";

    void SetUp() override {
        if (const char* pronta = std::getenv(kEstacaoPronta))
            raizPronta_ = pronta;
        else
            raiz_ = std::make_unique<testing::TempFolder>("estacao-e2e");
        // The station user's folders: the program finds its configuration
        // folder where it always does, under XDG_CONFIG_HOME.
        for (const char* v : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* antes = std::getenv(v))
                ambienteAntes_[v] = antes;
        ::setenv("XDG_CONFIG_HOME", (Raiz() + "xdg").c_str(), 1);
        ::setenv("HOME", (Raiz() + "home").c_str(), 1);
        ForceDirectories(Raiz() + "home");
        config_ = Raiz() + "xdg/pdv/";
        respostas_ = std::make_unique<Respostas>();
        // A close with the operator still logged in ends the program.
        respostas_->Planeja("tem login ativo", "Fechar programa");
        respostas_->AntesDeResponder = [this](const std::string& texto) {
            if (!testing::ArtifactsFolder().empty())
                QTest::qWait(300);  // the dialog painted on the screen
            Foto("pergunta-" + std::to_string(respostas_->Vistos.size()) + "-" +
                 (texto.find("foi emitido") != std::string::npos ? "impressao" : "dialogo"));
        };
        IniciaEstacao();
    }
    void TearDown() override {
        FechaJanela();
        respostas_.reset();
        if (programa_ > 0) {
            ::kill(programa_, SIGKILL);
            ::waitpid(programa_, nullptr, 0);
        }
        retaguarda_.reset();
        ParaEstacao();
        for (const char* v : {"XDG_CONFIG_HOME", "HOME"}) {
            if (ambienteAntes_.count(v))
                ::setenv(v, ambienteAntes_[v].c_str(), 1);
            else
                ::unsetenv(v);
        }
    }

    // ---- The station's set-up, the run's own ----

    // The station's root folder (ends with "/").
    std::string Raiz() const { return raiz_ ? raiz_->Path() : raizPronta_; }
    // This run works in a station another run set up (ProgramaNaEstacao).
    bool NaEstacaoPronta() const { return !raizPronta_.empty(); }

    // Runs the set-up of `scripts/run` (scripts/station) for this
    // configuration folder, with the simulators of this build on free ports
    // (a station set up already: only its settings read).
    void IniciaEstacao() {
        ProcessResult r;
        if (!NaEstacaoPronta()) {
            r = RunProcess("bash",
                           {std::string(PDV_SOURCE_DIR) + "/scripts/station", "setup", config_, "--build",
                            PDV_BINARY_DIR, "--free-ports"},
                           300000);
            ASSERT_TRUE(r.started && r.exitCode == 0) << r.output;
        }
        for (const std::string& linha : Split(Le(config_ + "estacao.env"), '\n'))
            if (const std::size_t igual = linha.find('='); igual != std::string::npos)
                estacao_[linha.substr(0, igual)] = linha.substr(igual + 1);
        ASSERT_FALSE(estacao_["PDV_SEFAZ_CA"].empty()) << r.output;
        // What the run command hands the program: where the TEF library's
        // stand-in writes its calls and keeps its pending transactions.
        for (const char* v : {"PDV_CLISITEF_CHAMADAS", "PDV_CLISITEF_PENDENTES"})
            ::setenv(v, estacao_[v].c_str(), 1);
    }
    void ParaEstacao() {
        if (!NaEstacaoPronta())
            RunProcess("bash", {std::string(PDV_SOURCE_DIR) + "/scripts/station", "stop", config_}, 60000);
        for (const char* v : {"PDV_CLISITEF_CHAMADAS", "PDV_CLISITEF_PENDENTES"})
            ::unsetenv(v);
    }

    // The run's back-office simulator stopped and started again on its own
    // ports and folders, as a restart of the real service: the sessions
    // forgotten, what it was sent kept. fuso: the clock zone it runs in
    // (its "now", which the station checks its own clock against).
    void ReiniciaRetaguarda(const std::string& fuso) {
        ParaRetaguarda();
        if (!HasFatalFailure())
            IniciaRetaguarda(fuso);
    }
    // Stopped (by SIGTERM), whether the set-up or this test started it; its
    // command kept for IniciaRetaguarda.
    void ParaRetaguarda() {
        if (retaguarda_) {
            retaguarda_.reset();  // stopped, and waited for
            return;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(estacao_["PDV_BACKOFFICE_PID"].c_str()));
        ASSERT_GT(pid, 0);
        if (argumentosRetaguarda_.empty()) {
            std::vector<std::string> argumentos = Split(Le("/proc/" + std::to_string(pid) + "/cmdline"), '\0');
            while (!argumentos.empty() && argumentos.back().empty())
                argumentos.pop_back();
            ASSERT_GT(argumentos.size(), 1u);
            // Its ports as it took them (it was started on free ones).
            for (std::size_t i = 1; i + 1 < argumentos.size(); ++i) {
                if (argumentos[i] == "--port")
                    argumentos[i + 1] = estacao_["PDV_BACKOFFICE_PORT"];
                else if (argumentos[i] == "--v2-port")
                    argumentos[i + 1] = estacao_["PDV_BACKOFFICE_V2_PORT"];
            }
            argumentosRetaguarda_ = argumentos;
        }
        if (Terminou(pid))
            return;
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(Espera([&] { return Terminou(pid); }, 30000)) << "the back-office simulator did not stop";
    }
    // Started again on its ports and folders, its clock in the zone fuso
    // (the station's own when empty).
    void IniciaRetaguarda(const std::string& fuso = "") {
        ASSERT_FALSE(argumentosRetaguarda_.empty()) << "never stopped";
        const char* zona = std::getenv("TZ");
        std::vector<std::string> comZona{"TZ=" + (fuso.empty() && zona ? std::string(zona) : fuso)};
        comZona.insert(comZona.end(), argumentosRetaguarda_.begin(), argumentosRetaguarda_.end());
        retaguarda_ = std::make_unique<testing::TestProgram>();
        ASSERT_TRUE(retaguarda_->Start("/usr/bin/env", comZona,
                                       "backoffice_sim: https://127.0.0.1:" + estacao_["PDV_BACKOFFICE_PORT"] + " "))
            << retaguarda_->Output();
    }

    // ---- Another run of this test program on this station ----

    // This case run again by the test program in a process of its own, in
    // the station's folders (NaEstacaoPronta there): a program to kill
    // without its exit. True once it wrote the file pronto of the station's
    // root (its output in programa.log there).
    bool ProgramaNaEstacao(const std::string& pronto) {
        std::vector<std::string> ambiente{std::string(kEstacaoPronta) + "=" + Raiz()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind(std::string(kEstacaoPronta) + "=", 0) != 0)
                ambiente.emplace_back(*e);
        const std::string programa = fs::read_symlink("/proc/self/exe").string();
        const ::testing::TestInfo* caso = ::testing::UnitTest::GetInstance()->current_test_info();
        std::vector<std::string> argumentos{
            programa, std::string("--gtest_filter=") + caso->test_suite_name() + "." + caso->name()};
        std::vector<char*> argv, envp;
        for (auto& a : argumentos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& a : ambiente)
            envp.push_back(a.data());
        envp.push_back(nullptr);
        const std::string saida = Raiz() + "programa.log";
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        const int erro = ::posix_spawn(&programa_, programa.c_str(), &acoes, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&acoes);
        if (erro != 0) {
            programa_ = -1;
            return false;
        }
        return Espera([&] { return FileExists(Raiz() + pronto) || Terminou(programa_); }, 300000) &&
               FileExists(Raiz() + pronto);
    }
    // That program killed (SIGKILL): no exit write, no log-off, nothing closed.
    void MataPrograma() {
        ASSERT_GT(programa_, 0);
        ASSERT_EQ(::kill(programa_, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(programa_, &status, 0), programa_);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        programa_ = -1;
    }

    // ---- The window, as the program entry makes it ----

    void AbreJanela() {
        TfrmPdvPrinc::TAmbiente ambiente;
        ambiente.Executavel = PDV_EXECUTABLE;  // the program's file: its database name and its TEF settings
        janela_ = std::make_unique<TfrmPdvPrinc>(ambiente);
        dm_ = std::make_unique<TdtmPdv>();
        janela_->DefineDataModule(dm_.get());
        janela_->DefineVersao(TVersaoPrograma::Le(FileVersion()));
        janela_->show();
        janela_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela_.get()));
        // The start-up check: the settings, the back office's ping, the
        // printer; then the login screen with its fields.
        ASSERT_TRUE(Espera([&] {
            return janela_->PaginaAtual() == Pagina::Login && janela_->frameLogin()->edtLoginUserid->isVisible();
        })) << "login screen not reached; page "
            << janela_->PaginaAtual() << ": " << janela_->frameLogin()->lblLoginErro->text().toStdString() << "\n"
            << CaudaLog();
    }
    void FechaJanela() {
        if (!janela_)
            return;
        janela_->close();
        janela_->DefineDataModule(nullptr);
        dm_.reset();
        janela_.reset();
    }
    TfrmPdvPrinc& J() { return *janela_; }
    TframeVenda& Venda() { return *janela_->frameVenda(); }
    TframePagamento& Pagto() { return *janela_->framePagamento(); }

    // The last lines of today's log, for a failure's message.
    std::string CaudaLog() const {
        const std::string texto = LogDoDia();
        return texto.substr(texto.size() > 8000 ? texto.size() - 8000 : 0);
    }
    // Today's log, whole.
    std::string LogDoDia() const {
        std::string ultimo;
        for (const auto& e : fs::directory_iterator(config_))
            if (e.path().filename().string().rfind("pdv", 0) == 0 && e.path().extension() == ".log")
                if (ultimo.empty() || fs::last_write_time(e.path()) > fs::last_write_time(ultimo))
                    ultimo = e.path().string();
        return ultimo.empty() ? "" : Le(ultimo);
    }

    // ---- Keys and clicks ----

    QWidget* Foco() { return QApplication::focusWidget(); }
    std::string NomeFoco() { return Foco() ? Foco()->objectName().toStdString() : std::string("<nenhum>"); }
    // A key pressed and released on the control that has the focus (the
    // window when none has), stamped with a moment of the keys' own clock:
    // the station tells the scanner from typing by those moments alone.
    void EnviaTecla(int tecla, const QString& texto, std::int64_t ms, Qt::KeyboardModifiers mod = Qt::NoModifier) {
        QPointer<QWidget> alvo(Foco() ? Foco() : janela_.get());
        for (const QEvent::Type tipo : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (!alvo)
                return;
            QKeyEvent evento(tipo, tecla, mod, texto);
            evento.setTimestamp(static_cast<quint64>(ms));
            QSpontaneKeyEvent::setSpontaneous(&evento);
            if (tipo == QEvent::KeyPress && qt_sendShortcutOverrideEvent(alvo, evento.timestamp(), tecla, mod, texto))
                continue;
            qApp->notify(alvo, &evento);
        }
    }
    // A cashier's pace between keys, and a scanner's.
    static constexpr int kPassoCaixaMs = 150, kPassoLeitorMs = 3;
    void Tecla(int tecla, Qt::KeyboardModifiers mod = Qt::NoModifier) {
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            EnviaTecla(tecla, "\r", relogio_ += kPassoCaixaMs, mod);
            return;
        }
        QTest::keyClick(Foco() ? Foco() : janela_.get(), static_cast<Qt::Key>(tecla), mod);
    }
    // A character as an X keyboard types it: a capital or a symbol over a
    // digit ("*" of "*3") comes after a Shift of its own, and with Shift held.
    void EnviaCaractere(QChar c, int passoMs) {
        static const QString comShift = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
        const bool shift = (c.isUpper() && c.unicode() < 0x80) || comShift.contains(c);
        if (shift)
            EnviaTecla(Qt::Key_Shift, QString(), relogio_ += 1);
        EnviaTecla(c.toUpper().unicode(), QString(c), relogio_ += passoMs, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
    // Typed by the cashier: a key held to be told from a scan is delivered
    // once the scanner's gap has passed.
    void Digita(const std::string& texto, bool aguarda = true) {
        for (const QChar c : QString::fromStdString(texto))  // "é": its key and its text
            EnviaCaractere(c, kPassoCaixaMs);
        if (aguarda && janela_)
            EXPECT_TRUE(Espera([&] { return !J().LeitorCodigo().Retendo(); }, 10000)) << "keys still held";
    }
    void DigitaEnter(const std::string& texto) {
        Digita(texto, false);
        Tecla(Qt::Key_Return);
    }
    // A code as a barcode scanner sends it: its digits and ENTER a few
    // milliseconds apart (0: all at one moment, as a busy machine may stamp them).
    void Leitura(const std::string& codigo, int passoMs = kPassoLeitorMs) {
        relogio_ += 1000;
        for (const QChar c : QString::fromStdString(codigo))
            EnviaCaractere(c, passoMs);
        EnviaTecla(Qt::Key_Return, "\r", relogio_ += passoMs);
    }
    // The key of a function of the layout's key list (MENU, TOTAL, LISTA...).
    int TeclaDaFuncao(const std::string& funcao) {
        const TRetagLayout& layout = J().Montagem()->Sincronizacao().Layout;
        for (const TRetagTeclado& t : layout.teclado)
            if (t.id_funcao_fk == funcao)
                return TeclaQt(static_cast<std::uint16_t>(t.tecla_mapeada));
        return Qt::Key_unknown;
    }
    // The key of a payment method of the layout (its label holds rotulo).
    std::string TeclaDaForma(const std::string& rotulo) {
        const TRetagLayout& layout = J().Montagem()->Sincronizacao().Layout;
        for (const TRetagConfigPagamento& f : layout.formas)
            if (f.rotulo.find(rotulo) != std::string::npos)
                return f.tecla_atalho;
        return {};
    }
    void TeclaFuncao(const std::string& funcao) {
        const int tecla = TeclaDaFuncao(funcao);
        ASSERT_NE(tecla, Qt::Key_unknown) << "the layout has no key for " << funcao;
        Tecla(tecla);
    }
    // A click on an item of the sale menu (the menu key opens it); itens
    // names the path, a submenu first.
    void ClicaMenu(const std::vector<std::string>& itens) {
        TeclaFuncao("MENU");
        QMenu* menu = Venda().popVenda;
        ASSERT_TRUE(Espera([&] { return menu->isVisible(); }, 10000)) << "the sale menu did not open";
        for (std::size_t i = 0; i < itens.size(); ++i) {
            const QString nome = QString::fromStdString(itens[i]);
            QAction* acao = nullptr;
            for (QAction* a : menu->actions())
                if (a->objectName() == nome || (a->menu() && a->menu()->objectName() == nome))
                    acao = a;
            ASSERT_NE(acao, nullptr) << "no item " << itens[i] << " in the menu";
            ASSERT_TRUE(acao->isEnabled()) << itens[i] << " disabled";
            const QPoint ponto = menu->actionGeometry(acao).center();
            if (acao->menu()) {
                QMenu* sub = acao->menu();
                QTest::mouseMove(menu, ponto);
                QTest::mouseClick(menu, Qt::LeftButton, {}, ponto);
                ASSERT_TRUE(Espera([&] { return sub->isVisible(); }, 10000)) << itens[i] << " did not open";
                menu = sub;
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, ponto);
            }
        }
        QTest::qWait(50);
    }

    // A picture of the screen as the cashier sees it (dialogs included on a
    // real display), among the artifacts.
    void Foto(const std::string& nome) {
        if (testing::ArtifactsFolder().empty() || !janela_)
            return;
        QScreen* tela = QGuiApplication::primaryScreen();
        // On a display the picture is what the server shows: the window's
        // last changes painted first.
        if (QGuiApplication::platformName() != "offscreen") {
            janela_->repaint();
            QTest::qWait(200);
        }
        const QPixmap foto =
            QGuiApplication::platformName() != "offscreen" && tela ? tela->grabWindow(0) : janela_->grab();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        foto.save(&buffer, "PNG");
        testing::WriteArtifact(pastaFotos_ + nome + ".png", png.toStdString());
    }

    // On the payment page: the method by its key, what is left (F11) and
    // ENTER; the sale is issued and the sale page is back.
    void PagaOResto(const std::string& tecla) {
        Digita(tecla);
        ASSERT_EQ(Foco(), Pagto().edtPagtoValor) << NomeFoco();
        Tecla(Qt::Key_F11);
        Tecla(Qt::Key_Return);
        ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; }))
            << Pagto().lblPagtoMensagem->text().toStdString() << "\n"
            << Pagto().memEmissaoCupom->toPlainText().toStdString() << "\n"
            << CaudaLog();
    }

    // The run's cashier types the user and the password on the login page
    // (the focus in the user field); the sale page opens.
    void EntraComoCaixa() {
        auto& login = *J().frameLogin();
        DigitaEnter("caixa");
        ASSERT_TRUE(Espera([&] { return Foco() == login.edtLoginSenha || J().PaginaAtual() != Pagina::Login; }, 10000));
        DigitaEnter("1234");
        ASSERT_TRUE(Espera([&] { return J().PaginaAtual() == Pagina::Venda; }))
            << login.lblLoginErro->text().toStdString() << "\n"
            << CaudaLog();
    }

    // The window opened, login as the run's cashier, then the till opened
    // from the sale menu with the supervisor's badge; idAbertura: the
    // opening's id.
    void EntraEAbreCaixa(std::string& idAbertura) {
        AbreJanela();
        if (HasFatalFailure())
            return;
        // ---- Login as the run's cashier (fault: the login never ended) ----
        ASSERT_EQ(Foco(), J().frameLogin()->edtLoginUserid);
        EntraComoCaixa();
        if (HasFatalFailure())
            return;
        ASSERT_NE(J().Montagem(), nullptr);
        EXPECT_EQ(CaudaLog().find("InicializaPDV() falhou"), std::string::npos);
        // The station reached SEFAZ's simulator at the set-up (not the state's host).
        EXPECT_EQ(CaudaLog().find("self-signed certificate"), std::string::npos);
        // The login's ENTER ends at the login (fault: it reached the sale
        // page, "Produto 0 não localizado").
        EXPECT_EQ(Mensagem().find("não localizado"), std::string::npos) << Mensagem();
        EXPECT_EQ(Mensagem().find("Caixa sem abertura"), std::string::npos) << Mensagem();

        // ---- The till opened from the sale menu with the supervisor's badge ----
        ASSERT_EQ(Status(), "FALTA ABERTURA");
        ClicaMenu({"mnuAbertura"});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Venda().panAutorizacao->isVisible()) << Mensagem();
        ASSERT_EQ(Foco(), Venda().edtAuthInfo);
        // The cash left empty is asked for, never taken as 0,00.
        Tecla(Qt::Key_Return);
        EXPECT_EQ(Mensagem(), "Valor em dinheiro em branco: digite o valor da abertura");
        ASSERT_EQ(Foco(), Venda().edtAuthInfo) << NomeFoco();
        Foto("abertura-em-branco");
        DigitaEnter("100,00");
        ASSERT_EQ(Foco(), Venda().edtAuthCodigo) << Mensagem() << " focus on " << NomeFoco();
        DigitaEnter("2002");
        ASSERT_EQ(Foco(), Venda().edtAuthPass) << Mensagem() << " focus on " << NomeFoco();
        DigitaEnter("4321");
        ASSERT_TRUE(Espera([&] { return !Venda().panAutorizacao->isVisible(); }, kPrazoMs)) << Mensagem();
        EXPECT_EQ(Mensagem(), "OK: ABERTURA");
        EXPECT_EQ(Status(), "CAIXA LIVRE");
        idAbertura = Coluna("SELECT id_abertura FROM pdv_abertura ORDER BY rowid DESC LIMIT 1");
        EXPECT_EQ(Coluna("SELECT dinheiro_inicial FROM pdv_abertura WHERE id_abertura = '" + idAbertura + "'"), "100");
        // The opening stub printed whole, down to its last line, the opening's id.
        EXPECT_TRUE(Espera([&] {
            const std::string rolo = Impressora("received.bin");
            return rolo.find("ABERTURA") != std::string::npos && rolo.find("Valor Inicial:") != std::string::npos &&
                   rolo.find(idAbertura) != std::string::npos;
        })) << Impressora("received.bin").size()
            << " bytes on the roll; " << Mensagem();
        // The entry field has the focus back.
        ASSERT_EQ(Foco(), Venda().edtVendaDigitado);
    }

    // ---- What the screens show ----

    // Why a label does not show its whole text where the cashier looks
    // ("" when it does): painted cut, wider or taller than the label, or
    // outside the window.
    std::string CorteDe(const QLabel* rotulo) {
        const QString texto = rotulo->text();
        const QRect area = rotulo->contentsRect();
        const QRect naJanela(rotulo->mapTo(janela_.get(), QPoint(0, 0)), rotulo->size());
        if (!rotulo->isVisible() || !janela_->rect().contains(naJanela))
            return "outside the window";
        if (const auto* ajustado = qobject_cast<const TRotuloAjustado*>(rotulo)) {
            const QString pintado = ajustado->TextoPintado();
            if (QString(pintado).replace('\n', ' ').simplified() != texto.simplified())
                return "painted as \"" + pintado.toStdString() + "\"";
            return {};
        }
        const int quebra = rotulo->wordWrap() ? int(Qt::TextWordWrap) : 0;
        const QRect ocupa = QFontMetrics(rotulo->font()).boundingRect(area, quebra, texto);
        if (ocupa.width() > area.width() || ocupa.height() > area.height())
            return "needs " + std::to_string(ocupa.width()) + "x" + std::to_string(ocupa.height()) + ", has " +
                   std::to_string(area.width()) + "x" + std::to_string(area.height());
        return {};
    }

    // The same once the window has laid the label out for its text (""
    // when it shows it whole within a few seconds).
    std::string CorteAposLayout(const QLabel* rotulo) {
        Espera([&] { return CorteDe(rotulo).empty(); }, 5000);
        return CorteDe(rotulo);
    }

    std::string Mensagem() { return Venda().lblVendaMsgErro->text().toStdString(); }
    std::string Total() { return Venda().lblVendaTotalCupom->text().toStdString(); }
    std::string Status() { return Venda().lblVendaStatus->text().toStdString(); }

    // ---- The local database and the files the station wrote ----

    std::string Coluna(const std::string& sql) {
        SqlQuery q(dm_->conSQLite, sql);
        return q.Step() ? q.AsText(0) : std::string("<nada>");
    }
    std::string Impressora(const std::string& nome) { return Le(estacao_["PDV_PRINTER_PAGES"] + "/" + nome); }
    std::unique_ptr<testing::TempFolder> raiz_;  // the station's folders, none in a station set up already
    std::string raizPronta_;
    std::string config_;
    std::map<std::string, std::string> ambienteAntes_;
    std::map<std::string, std::string> estacao_;  // estacao.env: ports, paths and the simulators' ids
    std::unique_ptr<TfrmPdvPrinc> janela_;
    std::unique_ptr<TdtmPdv> dm_;
    std::unique_ptr<Respostas> respostas_;
    std::int64_t relogio_ = 1000;  // the keys' clock (ms)
    // The back-office simulator once the test restarted it, and its command.
    std::unique_ptr<testing::TestProgram> retaguarda_;
    std::vector<std::string> argumentosRetaguarda_;
    pid_t programa_ = -1;  // ProgramaNaEstacao's process
    std::string pastaFotos_ = "estacao_e2e/telas/";  // where Foto writes, among the artifacts
};

}  // namespace pdv::e2e
