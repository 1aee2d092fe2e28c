/*
 * Drives the main window of a point-of-sale program from creation to log-off: its folder, log and
 * local database, the help line, close requests, error display, progress and activation. Tests
 * arrange files and ambiente_ first and then call Janela(), because creation already uses them;
 * janela_.reset() destroys the window so that a test can build another. Questions, notices and the
 * back-office log-off are replaced through function members of the window. Results are read from
 * its widgets, its state, the files on disk and the log, where NoLog() is true when the line is
 * present.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/programentry.h"
#include "app/singleinstance.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "app/tfrmpdvprinc.h"
#include "app/tests/janelateste.h"
#include "checkout/rotuloajustado.h"
#include "checkout/textoexcecao.h"
#include "records/retag_login.h"
#include "backoffice/tretaguarda.h"
#include "checkout/tframecadastro.h"
#include "platform/sqlconnection.h"
#include "store/tdtmpdv.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/log.h"

namespace pdv {

// An exception class of our own, to see how its name is shown.
struct EConvertError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace {

TEST_F(JanelaTest, CriacaoNaOrdemComPastaLogEnderecoETef) {
    auto& j = Janela();
    const std::string pasta = tmp_.filePath("cfg").toStdString() + "/";

    EXPECT_EQ(j.PastaConfig(), pasta);
    // Creation also makes the configuration folder the current directory of the process, so
    // relative paths resolve there. PastaConfig() ends in a slash, current_path() does not.
    EXPECT_EQ(std::filesystem::current_path().string() + "/", pasta);
    const auto log = Log();
    // Fatal on failure, because the next lines index the first three entries.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], std::string(49, '='));
    EXPECT_EQ(log[1], "Pasta_Config: " + pasta);
    EXPECT_EQ(log[2], "CurrentDir: " + tmp_.filePath("cfg").toStdString());
    // The proxy line has the form user:***@host:port. With nothing configured this leaves
    // ":***@:0", so the mask is written even for an empty password.
    EsperaNaOrdem({"Criando pasta PDF", "Buscando endereço IP local...", "IP_Cliente=192.168.0.10",
                   "Alocando objetos...", "Inicializando telas...", " * LOGIN",
                   "Lendo [" + tmp_.filePath("bin/CliSiTef.ini").toStdString() + "]...", "PROXY: :***@:0"});
    EXPECT_TRUE(QDir(tmp_.filePath("cfg/PDF")).exists());
    // One run of hostname with -I is all that creation may start as an outside process; a second
    // call would add entries to this list.
    EXPECT_EQ(chamadas_, (std::vector<std::string>{"hostname", "-I"}));
    EXPECT_EQ(j.Estado().IPCliente, "192.168.0.10");

    // Read back from disk through a new object. The empty defaults make a missing key fail the
    // comparison.
    IniFile tef(tmp_.filePath("bin/CliSiTef.ini").toStdString());
    EXPECT_EQ(tef.ReadString("PinPad", "Tipo", ""), "Compartilhado");
    EXPECT_EQ(tef.ReadString("PinPadCompartilhado", "Porta", ""), "AUTO_USB");

    ASSERT_TRUE(j.Retaguarda());
    // The back office works with a decimal point while the screen uses a comma, so the two format
    // settings must stay separate. Sharing one would change the numbers of the other side.
    EXPECT_EQ(j.Retaguarda()->Formato.decimalSeparator, '.');
    EXPECT_EQ(j.Retaguarda()->Formato.shortDateFormat, FormatSettings::Machine().shortDateFormat);
    EXPECT_EQ(j.FormatoTela().decimalSeparator, ',');
    EXPECT_EQ(FormatSettings::ProcessDefault().dateSeparator, '/');
    EXPECT_EQ(j.Retaguarda()->UltimoConsumoIndevido.Format("yyyy-mm-dd hh:nn:ss"), "2024-03-05 05:08:09");

    EXPECT_EQ(j.minimumSize(), QSize(893, 536));
    // Fatal on failure: widget() gives null for an index outside the stack. The Pagina constants
    // are positions in this stack, so adding or moving a page shifts what they point to, and the
    // checks below pin each frame to its own page.
    ASSERT_EQ(j.Tela()->count(), 6);
    EXPECT_EQ(j.frameLogin()->parentWidget(), j.Tela()->widget(Pagina::Login));
    EXPECT_EQ(j.frameVenda()->parentWidget(), j.Tela()->widget(Pagina::Venda));
    EXPECT_EQ(j.frameConfig()->parentWidget(), j.Tela()->widget(Pagina::Config));
    EXPECT_EQ(j.framePagamento()->parentWidget(), j.Tela()->widget(Pagina::Pagto));
    EXPECT_EQ(j.framePesquisa()->parentWidget(), j.Tela()->widget(Pagina::Pesquisa));
    EXPECT_EQ(j.frameCadastro()->parentWidget(), j.Tela()->widget(Pagina::Cadastro));
    EXPECT_GE(j.panProgresso()->minimumWidth(), 180);
    // Without screen pictures the window keeps its width and grows by the
    // status bar.
    EXPECT_EQ(j.size(), QSize(893, 536 + 20));
    // The division is between integers: 893 / 2 is 446, less 40 gives a width of 406. The height
    // is 556 - 80 = 476, taken from the window after the status bar was added.
    EXPECT_EQ(j.frameConfig()->panConfig->size(), QSize(893 / 2 - 40, 536 + 20 - 80));
}

TEST_F(JanelaTest, LogDeOutrasBibliotecasVaiAoArquivoDoDiaDaCriacao) {
    Janela();
    Relogio(2024, 3, 6, 0, 1, 0);  // the run goes past midnight
    pdv::GravaLog("linha de outra parte");
    // The file is chosen when the window is created, while the stamp follows the clock. A run past
    // midnight therefore stays in one file, with the new date inside it.
    EXPECT_NE(Arquivo("cfg/pdv05.log").find("[2024-03-06 00:01:00] linha de outra parte\n"), std::string::npos);
    EXPECT_FALSE(QFile::exists(tmp_.filePath("cfg/pdv06.log")));

    // Destruction still logs FormDestroy(), so the log sink has to be removed after that line and
    // not before it.
    janela_.reset();
    EXPECT_NE(Arquivo("cfg/pdv05.log").find("[2024-03-06 00:01:00] FormDestroy()\n"), std::string::npos);
    pdv::GravaLog("depois do fim");  // the sink went with the window
    EXPECT_EQ(Arquivo("cfg/pdv05.log").find("depois do fim"), std::string::npos);
}

TEST_F(JanelaTest, EnderecoDaEstacao) {
    const struct {
        const char* saida;
        const char* endereco;
    } casos[] = {
        {"fe80::1 192.168.0.10", "192.168.0.10"},
        {"10.0.0.5 192.168.0.10 \n", "10.0.0.5"},
        {"fe80::1 2001:db8::1\n", ""},
        {"", ""},
        {"  \t172.16.0.2\t", "172.16.0.2"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TfrmPdvPrinc::EnderecoLocal(c.saida), c.endereco) << c.saida;
}

TEST_F(JanelaTest, FalhasDaCriacao) {
    // The TEF file cannot be written: logged, start-up goes on.
    ambiente_.Executavel = tmp_.filePath("sem/pasta/pdv").toStdString();
    ambiente_.ExecutaProcesso = [](const std::string&, const std::vector<std::string>&) {
        return ProcessResult{};  // hostname missing
    };
    auto& j = Janela();
    EXPECT_EQ(j.Estado().IPCliente, "");
    // The line is logged even when no address was found.
    EXPECT_TRUE(NoLog("IP_Cliente="));
    const auto log = Log();
    // Only the prefix is compared, since the rest of the message is not fixed here. rfind() with
    // position 0 looks at the start of the line alone.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Erro: ", 0) == 0; }));
    EXPECT_TRUE(NoLog("Inicializando telas..."));
    janela_.reset();

    // The configuration directory cannot be created: the program cannot start.
    QFile arquivo(tmp_.filePath("arquivo"));
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever rights the user has, root included.
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    ambiente_.PastaConfig = tmp_.filePath("arquivo/pdv").toStdString();
    EXPECT_THROW(Janela(), std::runtime_error);
    // A constructor that throws must leave no log sink behind, or this call would reach a window
    // that was never finished.
    EXPECT_NO_THROW(pdv::GravaLog("sem janela"));
}

TEST_F(JanelaTest, ProxyNuncaVaiAoLogComSenha) {
    auto& j = Janela();
    // The order is host, port, user, password. ConfiguraProxy() then has to hand the values over,
    // because the back office keeps its own copy.
    j.Proxy() = {"proxy.loja", 3128, "joao", "s3gr3d0!"};
    j.ConfiguraProxy();
    EXPECT_EQ(j.Retaguarda()->Proxy.host, "proxy.loja");
    EXPECT_EQ(j.Retaguarda()->Proxy.port, 3128);
    EXPECT_EQ(j.Retaguarda()->Proxy.user, "joao");
    EXPECT_EQ(j.Retaguarda()->Proxy.pass, "s3gr3d0!");
    EXPECT_TRUE(NoLog("PROXY: joao:***@proxy.loja:3128"));
    // Searches the whole file and not just the proxy line, so a password logged by another step
    // would be found as well.
    EXPECT_EQ(Arquivo("cfg/pdv05.log").find("s3gr3d0!"), std::string::npos);
}

TEST_F(JanelaTest, PrimeiraExibicao) {
    QDir().mkpath(tmp_.filePath("home/.local/share/icons"));
    // QFile does not touch the disk until open(), so its folder may still be created on the next
    // line. The icon has to be there before the first show, which copies it.
    QFile icone(tmp_.filePath("cfg/pdv.png"));
    QDir().mkpath(tmp_.filePath("cfg"));
    ASSERT_TRUE(icone.open(QIODevice::WriteOnly));
    icone.write("png");
    icone.close();

    auto& j = Janela();
    j.DefineVersao(TVersaoPrograma::Le("3.4.5.67"));
    EXPECT_EQ(j.windowTitle(), "Belvarin PDV 3.4-67");
    j.show();
    // Returns as soon as the window is exposed; the 60 seconds are only a ceiling for slow
    // machines.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));

    const std::string pasta = tmp_.filePath("cfg").toStdString() + "/";
    const std::string destino = tmp_.filePath("home/.local/share/icons/pdv.png").toStdString();
    EsperaNaOrdem({"Versao_PDV: PDV 3.4-67", "Versao_Nuvem: 4050067", "Path_Icone: " + pasta + "pdv.png",
                   "Icone Linux: " + destino, "Copiando icone...", "CopyFileTo(): OK",
                   "CriaAtalhoDesktop(\"" + pasta + "pdv\")"});
    EXPECT_EQ(Arquivo("home/.local/share/icons/pdv.png"), "png");
    EXPECT_EQ(j.ArquivosCache().Emitente, pasta + "emitente.conf");
    EXPECT_EQ(j.ArquivosCache().BandeirasSitef, pasta + "bandsitef.conf");
    EXPECT_EQ(j.ArquivosCache().Comprovantes, pasta + "comprovantes.conf");
    EXPECT_EQ(j.imgCloud()->property("indiceImagem").toInt(), 0);
    EXPECT_EQ(j.imgPinpad()->property("indiceImagem").toInt(), 2);
    EXPECT_EQ(j.imgAplic()->property("indiceImagem").toInt(), 4);
    EXPECT_EQ(j.Tela()->currentIndex(), Pagina::Config);
    EXPECT_EQ(j.lblLinhaHelp()->text(), "Configuração");
}

// The show opens the live database the program created after the window:
// its schema version, and the product count once the schema is there.
TEST_F(JanelaTest, ExibicaoAbreOBancoLocal) {
    struct Caso {
        // Tables in the prepared file, pdv_mercadoria included; 0 means that no file is prepared.
        int tabelas;
        std::int64_t versao;
        // Whether the show is expected to count the products.
        bool conta;
    };
    // The files with 11 and 10 tables hold the same three products, but just the one with 11 is
    // expected to be counted: a table holding rows does not yet mean that the schema is complete.
    // With no file, the version reads as 0.
    for (const Caso c : {Caso{11, 7, true}, Caso{10, 3, false}, Caso{0, 0, false}}) {
        SCOPED_TRACE(c.tabelas);
        janela_.reset();
        // Each round needs an empty folder, otherwise the database and the log of the round before
        // would satisfy its checks.
        QDir(tmp_.filePath("cfg")).removeRecursively();
        QDir().mkpath(tmp_.filePath("cfg"));
        const std::string pasta = tmp_.filePath("cfg").toStdString() + "/";
        if (c.tabelas > 0) {
            SqlConnection banco;
            banco.SetPath(pasta + "pdv.db3");
            banco.Exec("CREATE TABLE pdv_mercadoria (id_produto INTEGER PRIMARY KEY)");
            banco.Exec("INSERT INTO pdv_mercadoria VALUES (1), (2), (3)");
            // Starts at 1 because pdv_mercadoria is already one of the tables: for 11 it adds t1
            // to t10.
            for (int t = 1; t < c.tabelas; ++t)
                banco.Exec("CREATE TABLE t" + std::to_string(t) + " (x)");
            banco.Exec("PRAGMA user_version = " + std::to_string(c.versao));
        }

        TdtmPdv dados;
        auto& j = Janela();
        j.DefineDataModule(&dados);
        j.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));

        EXPECT_EQ(dados.VersaoSchema, c.versao);
        EXPECT_EQ(dados.conSQLite.Path(), pasta + "pdv.db3");
        EXPECT_EQ(dados.cnxDados.Path(), pasta + "dados.db3");
        EsperaNaOrdem({"DatabaseName = " + pasta + "pdv.db3", "user_version = " + std::to_string(c.versao),
                       "NovoDatabase = " + pasta + "dados.db3"});
        // The line must be present in the counted case and absent in the others, so one comparison
        // covers both directions.
        EXPECT_EQ(NoLog("Contador_Mercadorias = 3"), c.conta);
        EXPECT_EQ(j.Estado().ContadorMercadorias, c.conta ? 3 : 0);
        // The data module is a local object of this round, while the window belongs to the
        // fixture. The window has to let go of it before it is destroyed.
        j.DefineDataModule(nullptr);
        janela_.reset();
    }
}

TEST_F(JanelaTest, PastaLogEBancoSoDoUsuario) {
    // A folder left open by an older build is closed too.
    QDir().mkpath(tmp_.filePath("cfg"));
    ::chmod(tmp_.filePath("cfg").toLocal8Bit().constData(), 0755);
    // The folder already exists with mode 0755, so setting the mode only when a folder is made
    // would not be enough: creation has to narrow an existing one to 0700.
    auto& j = Janela();
    const auto modo = [](const std::string& caminho) {
        struct stat st {};
        // A failed stat() gives 07777, which equals none of the expected modes, so a missing file
        // fails the check. The mask drops the file type bits from st_mode.
        return ::stat(caminho.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
    };
    EXPECT_EQ(modo(j.PastaConfig()), 0700u);
    EXPECT_EQ(modo(j.PastaConfig() + "pdv05.log"), 0600u);
    TdtmPdv dados;
    j.DefineDataModule(&dados);
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));
    // Checked only after the show, since that is what opens the database.
    EXPECT_EQ(modo(j.PastaConfig() + "pdv.db3"), 0600u);
    j.DefineDataModule(nullptr);
}

TEST_F(JanelaTest, BancoLocalPerdidoVoltaDoBackupComAviso) {
    // The live database is missing, its backup of the 4th is there: the
    // show restores it before it opens it, and the operator is told.
    QDir().mkpath(tmp_.filePath("cfg"));
    const std::string pasta = tmp_.filePath("cfg").toStdString() + "/";
    {
        // The inner scope ends this connection before the window looks for the backup. The name is
        // that of the live file with the day of the month added.
        SqlConnection banco;
        banco.SetPath(pasta + "pdv.db3-04.bak");
        banco.Exec("CREATE TABLE pdv_cupom_fiscal (id integer)");
        banco.Exec("INSERT INTO pdv_cupom_fiscal VALUES (1), (2)");
        banco.Exec("PRAGMA user_version = 9");
    }
    TdtmPdv dados;
    auto& j = Janela();
    std::vector<QString> avisos;
    // Must be in place before show(), because the restore and its notice happen during it.
    j.AvisaOperador = [&](const QString& texto) { avisos.push_back(texto); };
    j.DefineDataModule(&dados);
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));
    const std::string aviso = "Banco de dados local ausente: restaurado do backup pdv.db3-04.bak";
    // Exactly one notice is expected, and the check is fatal because avisos[0] is read next.
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].toStdString(), aviso);
    EXPECT_TRUE(NoLog(aviso));
    // Version 9 and the two rows exist only in the backup, so a newly created database would fail
    // here. The -1 tells a failed query from a count of zero.
    EXPECT_EQ(dados.VersaoSchema, 9);
    EXPECT_EQ(dados.ConsultaInteiro("SELECT count(*) FROM pdv_cupom_fiscal", -1), 2);
    j.DefineDataModule(nullptr);
}

TEST_F(JanelaTest, LinhaDeAjudaDeCadaPagina) {
    auto& j = Janela();
    // The text is set before any page change, since the label takes its text when a page is
    // entered.
    j.Retaguarda()->TextoAjuda = "F2 Pagamento | F4 Pesquisa";
    const struct {
        int pagina;
        QString ajuda;
    } casos[] = {
        {Pagina::Pagto, "Pagamento"},     {Pagina::Cadastro, "Pagamento"},  // the customer page keeps the line
        {Pagina::Pesquisa, "Pesquisa"},   {Pagina::Venda, "F2 Pagamento | F4 Pesquisa"},
        {Pagina::Config, "Configuração"}, {Pagina::Login, QString("Login (%1x%2)").arg(j.width()).arg(j.height())},
    };
    // The order of the cases matters: the customer page has no text of its own and shows the one
    // of the page before it, so Cadastro must come right after Pagto.
    for (const auto& c : casos) {
        j.Tela()->setCurrentIndex(c.pagina);
        EXPECT_EQ(j.lblLinhaHelp()->text(), c.ajuda) << "page " << c.pagina;
    }
}

// A help line wider than the status bar is never cut at both ends: it
// shrinks and, when that is not enough, reads from its first key.
TEST_F(JanelaTest, LinhaDeAjudaLongaLidaDoComeco) {
    auto& j = Janela();
    j.Retaguarda()->TextoAjuda =
        "F1: Ajuda     ESC: Voltar     F2: Cliente     F3: Pesquisar     F4: Quantidade     F5: Total     "
        "F6: Desconto     F7: Cancelar Item     F8: Emitir     F9: Menu     F10: Gaveta     F11: Valor     F12: Sair";
    // Qt does not let a widget go below its minimum size, so the requested width of 800 becomes
    // 893, while the height of 600 stands.
    j.resize(800, 600);
    j.show();
    j.Tela()->setCurrentIndex(Pagina::Venda);
    // Lets the pending layout run, so that the label has its real width when it is measured below.
    QApplication::processEvents();
    auto* ajuda = qobject_cast<TRotuloAjustado*>(j.lblLinhaHelp());
    ASSERT_NE(ajuda, nullptr);
    EXPECT_EQ(ajuda->text().toStdString(), j.Retaguarda()->TextoAjuda);  // the whole text is kept
    const QString pintado = ajuda->TextoPintado();
    EXPECT_TRUE(pintado.startsWith("F1: Ajuda")) << pintado.toStdString();
    // Measured with the font used for painting, which may be smaller than the label's own font.
    EXPECT_LE(QFontMetrics(ajuda->FontePintada()).horizontalAdvance(pintado), ajuda->contentsRect().width());
    EXPECT_GT(ajuda->contentsRect().width(), 300);  // the bar gives the help its room
    // A short line is painted whole, centred, at the label's own font.
    j.Retaguarda()->TextoAjuda = "F5: Total";
    // The detour is needed: selecting the page that is already current emits no change, and the
    // label would keep the long text.
    j.Tela()->setCurrentIndex(Pagina::Config);
    j.Tela()->setCurrentIndex(Pagina::Venda);
    EXPECT_EQ(ajuda->TextoPintado(), "F5: Total");
    EXPECT_EQ(ajuda->FontePintada().pointSize(), ajuda->font().pointSize());
}

// ---- Close request and log-off ----

struct CasoFechamento {
    const char* nome;
    // In the cases below, each of the three busy flags refuses the close whether or not an
    // operator is logged in, and no question is asked.
    bool sincronizacao, emissao, processamento, logado;
    int pagina;
    // Counts only when the question is asked, that is with an operator logged in and nothing busy.
    TRespostaLogoff resposta;
    // Used only in the cases where the log-off runs.
    Status respostaRetaguarda;
    bool podeFechar;
    int logoffs;  // how many times the back-office log-off ran
    const char* msgLogin;  // text of the login message label
    const char* msgVenda;  // text of the sale message label
    const char* emissaoLog;  // last line of the payment issuing log
    bool logadoDepois;
};

// Expected both after a plain log-off and after a close, when the back office does not confirm.
const char* const kLogoffSemRede =
    "Logoff não confirmado pela retaguarda (ERRO: sem rede): o operador segue com login ativo. Faça login para "
    "voltar à venda ou feche o programa.";

TEST_F(JanelaTest, PedidoDeFechamento) {
    const auto C = TRespostaLogoff::Cancelado;
    const auto A = TRespostaLogoff::ApenasLogoff;
    const auto F = TRespostaLogoff::FecharPrograma;
    // The message goes to the current page: the login label, the sale label or the issuing log of
    // the payment page. The settings page shows nothing, and neither does the sale page during a
    // synchronization. The first case sets two flags and expects the synchronization text, so that
    // one comes before issuing. A refused log-off stops a plain log-off but not a close: the
    // program may end with the operator still logged in.
    const CasoFechamento casos[] = {
        {"sync on login", true, true, false, true, Pagina::Login, A, Status::Ok(), false, 0,
         "### Aguarde o término da gravação ###", "", "", true},
        {"sync on sale", true, false, false, false, Pagina::Venda, A, Status::Ok(), false, 0, "", "", "", false},
        {"issuing on sale", false, true, true, true, Pagina::Venda, A, Status::Ok(), false, 0, "", "Emitindo Nota...",
         "", true},
        {"uploads on payment", false, false, true, false, Pagina::Pagto, A, Status::Ok(), false, 0, "", "",
         "Processando Dados...", false},
        {"issuing on login", false, true, false, false, Pagina::Login, A, Status::Ok(), false, 0,
         "[X] Emitindo Nota...", "", "", false},
        // The message does not log the operator out.
        {"issuing on login, logged in", false, true, false, true, Pagina::Login, A, Status::Ok(), false, 0,
         "[X] Emitindo Nota...", "", "", true},
        {"uploads on settings", false, false, true, false, Pagina::Config, A, Status::Ok(), false, 0, "", "", "",
         false},
        {"dialog closed", false, false, false, true, Pagina::Venda, C, Status::Ok(), false, 0, "", "", "", true},
        {"log-off only", false, false, false, true, Pagina::Venda, A, Status::Ok(), false, 1, "", "", "", false},
        {"log-off only refused", false, false, false, true, Pagina::Venda, A, Status::Offline("ERRO: sem rede"), false,
         1, kLogoffSemRede, "", "", true},
        {"close, log-off refused", false, false, false, true, Pagina::Venda, F, Status::Offline("ERRO: sem rede"), true,
         1, kLogoffSemRede, "", "", true},
        {"close, log-off confirmed", false, false, false, true, Pagina::Venda, F, Status::Ok("OK: bye"), true, 1, "",
         "", "", false},
        {"nobody logged in", false, false, false, false, Pagina::Venda, A, Status::Ok(), true, 0, "", "", "", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new window for each case, because messages stay in the labels and would leak into the
        // next one.
        janela_.reset();
        auto& j = Janela();
        j.Tela()->setCurrentIndex(c.pagina);
        j.Estado().Ocupado.Sincronizacao = c.sincronizacao;
        j.Estado().Ocupado.Emissao = c.emissao;
        j.Estado().Ocupado.Processamento = c.processamento;
        j.Retaguarda()->PontoVenda->Logado = c.logado;
        j.Estado().Operador.Login.usuario = "MARIA";
        QString titulo, texto;
        int perguntas = 0, logoffs = 0;
        j.PerguntaLogoff = [&](const QString& t, const QString& x) {
            ++perguntas;
            titulo = t;
            texto = x;
            return c.resposta;
        };
        j.LogoffRetaguarda = [&] {
            ++logoffs;
            return c.respostaRetaguarda;
        };

        // Starts as the opposite of the expected answer, so the check passes only if
        // FormCloseQuery() really writes it.
        bool podeFechar = !c.podeFechar;
        j.FormCloseQuery(podeFechar);

        EXPECT_EQ(podeFechar, c.podeFechar);
        EXPECT_EQ(logoffs, c.logoffs);
        EXPECT_EQ(j.frameLogin()->lblLoginErro->text().toStdString(), c.msgLogin);
        EXPECT_EQ(j.frameVenda()->lblVendaMsgErro->text().toStdString(), c.msgVenda);
        EXPECT_EQ(j.framePagamento()->memEmissaoCupom->toPlainText().toStdString(), c.emissaoLog);
        EXPECT_EQ(j.Retaguarda()->PontoVenda->Logado, c.logadoDepois);
        // Worked out from the inputs instead of being stored in each case: the question is due
        // only for a logged-in operator with nothing busy.
        const bool perguntou = c.logado && !c.sincronizacao && !c.emissao && !c.processamento;
        EXPECT_EQ(perguntas, perguntou ? 1 : 0);
        if (perguntou) {
            EXPECT_EQ(titulo, "Usuário MARIA tem login ativo.");
            EXPECT_EQ(texto, "Fazer apenas logoff ou fechar o programa?");
        }
    }
}

TEST_F(JanelaTest, FechamentoPelaJanela) {
    auto& j = Janela();
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));
    j.Estado().Ocupado.Emissao = true;
    // close() sends a close event and returns false when it is ignored. This covers the way from
    // the window to the close query, which the table test calls directly.
    EXPECT_FALSE(j.close());
    EXPECT_TRUE(j.isVisible());
    EsperaNaOrdem({"CloseQuery()", "Emitindo Nota..."});
    j.Estado().Ocupado.Emissao = false;
    EXPECT_TRUE(j.close());
}

TEST_F(JanelaTest, LogoffConfirmadoLimpaASessao) {
    auto& j = Janela();
    auto& pv = *j.Retaguarda()->PontoVenda;
    pv.Logado = true;
    // Values other than those of a cleared session, so that each reset below can be noticed.
    pv.IdUsuario = 12;
    pv.IdSupervisor = 7;
    pv.Usuario = "MARIA";
    pv.Status = 3;
    j.Tela()->setCurrentIndex(Pagina::Venda);
    j.frameLogin()->ProgressBar1->show();
    std::vector<std::string> ordem;
    j.ProcessamentoEntreCupons = [&] { ordem.push_back("uploads"); };
    j.LogoffRetaguarda = [&] {
        ordem.push_back("logoff");
        // Checked inside the call, since the page change and the wait cursor have to come before
        // the back office is asked, which may take time.
        EXPECT_EQ(j.Tela()->currentIndex(), Pagina::Login);
        EXPECT_TRUE(QApplication::overrideCursor() != nullptr);
        return Status::Ok();
    };

    EXPECT_TRUE(j.FazLogoff());
    EXPECT_EQ(ordem, (std::vector<std::string>{"uploads", "logoff"}));
    // Override cursors are stacked in Qt, so null here means that each one set was also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(pv.Logado);
    EXPECT_EQ(pv.IdUsuario, -1);
    EXPECT_EQ(pv.IdSupervisor, -1);
    EXPECT_EQ(pv.Usuario, "");
    EXPECT_EQ(pv.Status, 2);
    EXPECT_EQ(j.Tela()->currentIndex(), Pagina::Login);
    // The window is not shown in this test, so isVisible() would be false for each of its
    // children. isHidden() depends on the widget's own state, and the earlier show() made it
    // false.
    EXPECT_TRUE(j.frameLogin()->ProgressBar1->isHidden());
    EXPECT_TRUE(j.frameLogin()->lblLoginErro->isHidden());
}

TEST_F(JanelaTest, LogoffRecusadoMantemOperador) {
    auto& j = Janela();
    j.Retaguarda()->PontoVenda->Logado = true;
    j.Retaguarda()->PontoVenda->IdUsuario = 12;
    j.LogoffRetaguarda = [] { return Status::Offline("OFFLINE: servidor fora do ar"); };
    j.frameLogin()->ProgressBar1->show();
    EXPECT_FALSE(j.FazLogoff());
    EXPECT_TRUE(j.Retaguarda()->PontoVenda->Logado);
    EXPECT_EQ(j.Retaguarda()->PontoVenda->IdUsuario, 12);
    EXPECT_EQ(j.frameLogin()->lblLoginErro->text().toStdString(),
              "Logoff não confirmado pela retaguarda (OFFLINE: servidor fora do ar): o operador segue com login ativo. "
              "Faça login para voltar à venda ou feche o programa.");
    // The failure path has to restore the cursor as well, or the whole program would keep the wait
    // cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The page is not left without a way on: its fields and its button.
    for (QWidget* w : std::initializer_list<QWidget*>{j.frameLogin()->edtLoginUserid, j.frameLogin()->edtLoginSenha,
                                                      j.frameLogin()->btnLoginOK})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_TRUE(j.frameLogin()->btnLoginOK->isEnabled());
    EXPECT_TRUE(j.frameLogin()->ProgressBar1->isHidden());

    // Without a back-office log-off nothing confirms it either.
    j.LogoffRetaguarda = nullptr;
    // The hook is now empty, so it must be tested before it is called. Its absence counts as a
    // refusal and not as a confirmation.
    EXPECT_FALSE(j.FazLogoff());
    EXPECT_TRUE(j.Retaguarda()->PontoVenda->Logado);
}

TEST_F(JanelaTest, DialogoDeLogoff) {
    auto& j = Janela();
    const struct {
        const char* nome;
        std::function<void(QMessageBox*)> acao;
        TRespostaLogoff resposta;
    } casos[] = {
        {"escape", [](QMessageBox* m) { QTest::keyClick(m, Qt::Key_Escape); }, TRespostaLogoff::Cancelado},
        {"enter takes the default", [](QMessageBox* m) { QTest::keyClick(m, Qt::Key_Return); },
         TRespostaLogoff::ApenasLogoff},
        {"close program",
         [](QMessageBox* m) {
             for (auto* b : m->buttons())
                 if (b->text() == "Fechar programa")
                     b->click();
         },
         TRespostaLogoff::FecharPrograma},
        {"window closed", [](QMessageBox* m) { m->close(); }, TRespostaLogoff::Cancelado},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QStringList visiveis;
        QString padrao;
        // Queued before the dialog opens and run by the dialog's own event loop, because the call
        // below blocks until the box is closed. Each action must therefore close it.
        QTimer::singleShot(0, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(caixa, nullptr);
            // Hidden buttons are passed over. QMessageBox ignores Escape and its close box when it
            // has no escape button, and a button kept just for that need not be seen by the
            // operator.
            for (auto* b : caixa->buttons())
                if (!b->isHidden())
                    visiveis << b->text();
            padrao = caixa->defaultButton() ? caixa->defaultButton()->text() : QString();
            c.acao(caixa);
        });
        EXPECT_EQ(TfrmPdvPrinc::PerguntaLogoffPadrao(&j, "Usuário MARIA tem login ativo.",
                                                     "Fazer apenas logoff ou fechar o programa?"),
                  c.resposta);
        // Sorted so that the comparison does not depend on the order in which the box returns its
        // buttons.
        visiveis.sort();
        EXPECT_EQ(visiveis, (QStringList{"Apenas logoff", "Fechar programa"}));
        EXPECT_EQ(padrao, "Apenas logoff");
    }
}

// ---- Errors, progress, colours, activation ----

TEST_F(JanelaTest, ExcecaoDeUmEventoApareceNaTelaAtual) {
    auto& j = Janela();
    // The start-up check would add its own lines whenever a slow machine
    // lets its timer run out during the test.
    j.frameConfig()->TimerConfig->stop();
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));
    // Counted before the first click, so that the comparison at the end can drop these lines with
    // mid().
    const int linhasAntes = j.frameConfig()->Memo1->toPlainText().split('\n').size();
    auto* botaoVenda = new QPushButton("falha", j.frameVenda());
    // The three slots throw a standard exception, one of our own and a plain int. The expected
    // lines give our class without its namespace, and the int, which carries no message, leaves
    // nothing after the colon.
    QObject::connect(botaoVenda, &QPushButton::clicked, [] { throw std::runtime_error("sem estoque"); });
    auto* botaoLogin = new QPushButton("falha", j.frameLogin());
    QObject::connect(botaoLogin, &QPushButton::clicked, [] { throw EConvertError("\"x\" não é número"); });
    auto* botaoConfig = new QPushButton("falha", j.frameConfig());
    QObject::connect(botaoConfig, &QPushButton::clicked, [] { throw 42; });

    j.Tela()->setCurrentIndex(Pagina::Venda);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so the buttons
    // made after show() are shown by hand before they are clicked.
    botaoVenda->show();
    QTest::mouseClick(botaoVenda, Qt::LeftButton);
    // None is the system's own sentence: the page shows the fixed one; the
    // settings page's box and the log keep the class and the text.
    EXPECT_EQ(j.frameVenda()->lblVendaMsgErro->text(), kFalhaInesperada);

    j.Tela()->setCurrentIndex(Pagina::Login);
    botaoLogin->show();
    QTest::mouseClick(botaoLogin, Qt::LeftButton);
    EXPECT_EQ(j.frameLogin()->lblLoginErro->text(), kFalhaInesperada);

    j.Tela()->setCurrentIndex(Pagina::Config);
    botaoConfig->show();
    QTest::mouseClick(botaoConfig, Qt::LeftButton);
    EXPECT_EQ(j.frameVenda()->lblVendaMsgErro->text(), kFalhaInesperada);
    EXPECT_EQ(j.frameLogin()->lblLoginErro->text(), kFalhaInesperada);

    // The start-up's own lines come first.
    const QStringList caixa = j.frameConfig()->Memo1->toPlainText().split('\n').mid(linhasAntes);
    EXPECT_EQ(caixa, (QStringList{"#### EXCEPTION std::runtime_error: sem estoque",
                                  "#### EXCEPTION EConvertError: \"x\" não é número", "#### EXCEPTION int: "}));
    EsperaNaOrdem({"#### EXCEPTION std::runtime_error: sem estoque", "#### EXCEPTION EConvertError: \"x\" não é número",
                   "#### EXCEPTION int: "});
    // Three exceptions later the window is still open: an error in an event handler must not end
    // the program.
    EXPECT_TRUE(j.isVisible());
}

TEST_F(JanelaTest, ProgressoSoAndaDeMilEmMil) {
    auto& j = Janela();
    j.AtualizaProgresso("", 0, 5000);
    EXPECT_EQ(j.pBarPrinc()->maximum(), 5000);
    const struct {
        // At 999 the bar still stands at 0, and 1000 moves it. 1500 is only 500 further, so it
        // stays at 1000. 2001 is 1001 further and is shown as it is, not rounded to 2000.
        int posicao, barra;
    } passos[] = {{0, 0}, {500, 0}, {999, 0}, {1000, 1000}, {1500, 1000}, {2001, 2001}};
    for (const auto& p : passos) {
        j.AtualizaProgresso("texto", p.posicao, -1);
        EXPECT_EQ(j.pBarPrinc()->value(), p.barra) << "position " << p.posicao;
    }
    EXPECT_EQ(j.pBarPrinc()->maximum(), 5000);  // -1 leaves the maximum alone
    EXPECT_EQ(j.UltimaPosicao(), 2001);

    // A count that ends (maximum 0, as a download's end reports it) leaves
    // the bar empty: Qt draws a maximum of 0 as its busy indicator, a full
    // bar. So does the window's reset after a count that ended full.
    j.AtualizaProgresso("", 5000, -1);
    // Fatal on failure, because emptying the bar proves nothing unless it was full before.
    ASSERT_EQ(j.pBarPrinc()->value(), 5000);
    j.AtualizaProgresso("", 0, 0);
    EXPECT_GT(j.pBarPrinc()->maximum(), 0);
    EXPECT_EQ(j.pBarPrinc()->value(), 0);
    j.AtualizaProgresso("", 5000, 5000);
    ASSERT_EQ(j.pBarPrinc()->value(), 5000);
    j.ZeraProgresso();
    EXPECT_EQ(j.pBarPrinc()->value(), 0);
    // The remembered position goes back too, so that the next count starts from 0 and not from the
    // 5000 last shown.
    EXPECT_EQ(j.UltimaPosicao(), 0);
}

TEST_F(JanelaTest, CorHexa) {
    // With eight digits the first three pairs are red, green and blue, and the last pair is
    // ignored. QColor itself would read "#00FF00AA" as alpha first, giving red FF, green 00 and
    // blue AA. Digits may be in either case, and text that is not a colour gives red.
    const struct {
        const char* texto;
        QColor cor;
    } casos[] = {
        {"#FF0000", QColor(255, 0, 0)},
        {"#0000FF", QColor(0, 0, 255)},
        {"#12ab3C", QColor(0x12, 0xAB, 0x3C)},
        {"#00FF00AA", QColor(0, 255, 0)},
        {"", Qt::red},
        {"#", Qt::red},
        {"#GG0000", Qt::red},
        {"azul", Qt::red},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TfrmPdvPrinc::CorHexa(c.texto), c.cor) << c.texto;
}

TEST_F(JanelaTest, CampoDeVendaVermelhoComAplicacaoEmSegundoPlano) {
    auto& j = Janela();
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j, 60000));
    j.Tela()->setCurrentIndex(Pagina::Venda);
    j.frameVenda()->DefineCorDigitado(Qt::yellow);
    // A function and not a value, because the palette has to be read again after each state
    // change.
    auto cor = [&] { return j.frameVenda()->edtVendaDigitado->palette().color(QPalette::Base); };

    // Emitted by hand, so the test does not depend on the window system moving the focus between
    // programs.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(cor(), QColor(Qt::red));
    // The red is only painted. The chosen colour stays stored, which is what lets it return on
    // activation.
    EXPECT_EQ(j.frameVenda()->CorDigitado(), QColor(Qt::yellow));

    // Takes the focus away first, so that the last check shows activation giving it back.
    j.frameVenda()->edtVendaDigitado->clearFocus();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(cor(), QColor(Qt::yellow));
    // Asks the window for its focus widget; hasFocus() would also need the window to be the active
    // one.
    EXPECT_EQ(j.focusWidget(), j.frameVenda()->edtVendaDigitado);
}

TEST_F(JanelaTest, OutraInstanciaTrazAJanelaParaFrente) {
    auto& j = Janela();
    // Uses the temporary folder, so that a copy of the program running on the same machine cannot
    // answer in its place.
    auto guarda = std::make_unique<TUniqueInstance>("ZKPPDV", tmp_.path());
    ASSERT_EQ(guarda->Inicia({}), Status::Ok());
    // The window takes over ownership, and guarda is null from here on.
    j.DefineUniqueInstance(std::move(guarda));
    j.showMinimized();
    QApplication::processEvents();

    TUniqueInstance nova("ZKPPDV", tmp_.path());
    // The second instance is refused, yet its request was delivered: Entregue() tells this apart
    // from a refusal in which nobody was reached.
    EXPECT_EQ(nova.Inicia({"pdv"}).code(), Outcome::Refused);
    EXPECT_TRUE(nova.Entregue());
    // The request reaches the window through the event loop, which qWaitFor() keeps running while
    // it waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !j.isMinimized(); }, 60000));
    EXPECT_TRUE(j.isVisible());
}

}  // namespace
}  // namespace pdv
