// The station settings file: what the start reads, what the exit writes.
#include <sys/stat.h>

#include <regex>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/tests/janelateste.h"
#include "app/tframeconfig.h"
#include "records/retag_login.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/fileutils.h"
#include "platform/digest.h"
#include "platform/inifile.h"
#include "platform/stationkey.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "testsupport/pingstub.h"

namespace pdv {
namespace {

// Tests write the files under cfg, then call Janela(), which starts the window and reads them.
// janela_.reset() ends that window and with it runs the exit write, so what Ini() returns before
// and after a reset shows the two moments apart. A later Janela() is a new start on the file left
// behind.
class ConfigIniTest : public JanelaTest {
protected:
    void SetUp() override {
        JanelaTest::SetUp();
        // The files are written before the window exists, so the folder has to be there first.
        QDir().mkpath(tmp_.filePath("cfg"));
    }
    void Escreve(const QString& relativo, const std::string& texto) {
        // Written readable by everyone on purpose: a later 0600 can then only come from the
        // program's own write.
        ASSERT_TRUE(WriteFileAtomic(tmp_.filePath(relativo).toStdString(), texto, 0644));
    }
    std::string Ini() const { return Arquivo("cfg/pdv.ini"); }
    unsigned Modo() const {
        // Zeroed first, so that a failed stat gives mode 0 and the checks for 0600 fail.
        struct stat st {};
        ::stat(tmp_.filePath("cfg/pdv.ini").toStdString().c_str(), &st);
        // Keeps the permission bits and drops the file type.
        return st.st_mode & 0777;
    }
    // A station that the exit write accepts.
    static constexpr const char* kValida =
        "[RETAGUARDA]\nServidor=nuvem.loja\nTenantID=Loja1\n[ESTACAO]\nEmpresa=3\nNumPdv=7\n"
        "Serial=8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E\n";
};

// With no file at all the start falls back on built-in values, where -1 stands for a company, till
// or shop not yet set. Only the new serial is written; the defaults themselves stay out of the
// file.
TEST_F(ConfigIniTest, SemArquivoValemOsPadroesEOSerialNovoJaFicaGravado) {
    auto& j = Janela();
    const TRetaguarda& c = *j.Retaguarda();
    const TPontoVenda& e = *c.PontoVenda;
    EXPECT_EQ(c.Servidor, "");
    EXPECT_EQ(c.Porta, 8080);
    EXPECT_EQ(c.PortaV2, 8091);  // the back office's fixed v2 port
    EXPECT_EQ(e.Empresa, -1);
    EXPECT_EQ(e.NumPdv, -1);
    EXPECT_EQ(e.PortaImpressora, "USB");
    EXPECT_EQ(e.ModeloImpressora, "Epson");
    EXPECT_EQ(c.CorFonte, "#000000");
    EXPECT_EQ(c.CupomInicial, 1);
    EXPECT_EQ(c.VelocidadeMinimaBytes, 1024);
    EXPECT_EQ(c.JanelaVelocidadeMinimaMs, 20000);
    EXPECT_EQ(c.CodigoLoja, -1);
    EXPECT_EQ(c.EnviarCupons, 10);
    EXPECT_EQ(c.EnviarAberturas, 10);
    EXPECT_EQ(c.EnviarRecargas, 20);
    EXPECT_EQ(c.EnviarMotivos, 20);
    EXPECT_EQ(j.frameConfig()->edtLimiteRecargas->text(), "20");
    // Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12, without braces: the form in which a
    // serial is accepted when read back.
    EXPECT_TRUE(std::regex_match(e.UUID, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << e.UUID;
    // Two messages are expected, one for the first failed attempt, which is tried again, and one
    // when the file is given up.
    EXPECT_TRUE(NoLog("CarregaConfigINI: [" + j.PastaConfig() + "pdv.ini] não encontrado, tentando novamente..."));
    EXPECT_TRUE(NoLog("CarregaConfigINI: [" + j.PastaConfig() + "pdv.ini] não encontrado"));
    // The new serial is on disk before any exit write, and only its owner
    // may read the file.
    EXPECT_EQ(Ini(), "[ESTACAO]\nSerial=" + e.UUID + "\n");
    EXPECT_EQ(Modo(), 0600u);
}

// The values differ from the defaults checked in the test above, so a key that was not read would
// show up as its default.
TEST_F(ConfigIniTest, LeCadaChaveParaOClienteAEstacaoEATela) {
    Escreve("cfg/launcher.ini", "[PROXY]\nServer=proxy.launcher\nPort=8000\n");
    Escreve("cfg/pdv.ini",
            "[RETAGUARDA]\nServidor=nuvem.loja\nTenantID=LoJa1\nPorta=9443\nPortaV2=9444\nURLImagens=https://img.loja\n"
            "VelocidadeMinimaBytes=512\nJanelaVelocidadeMinimaMs=45000\n"
            "[PROXY]\nServer=proxy.loja\nPort=3128\nUser=joao\nPass=s3gr3d0\n"
            "[ESTACAO]\nEmpresa=12\nNumPdv=5\nSerial=8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E\n"
            "UltimoConsumoIndevido=2024-03-01 10:20:30\nImpressora=TCP:127.0.0.1:9100\nPortaImpressora=/dev/ttyS0\n"
            "ModeloImpressora=Bematech\nRawPrinter=fila\nDataLogin=2024-03-04\nGavetaSinalInvertido=1\nSemGaveta=1\n"
            "CodigoLoja=4294967298\nCorFonte=#112233\nCupomInicial=500\nSitefDemo=demo\nConsultarStatus=1\n"
            "RecriarCupom=1\n"
            "[OFFLINE]\nProducao=1\nGaveta=1\nPinpad=1\nResposta=OK\n"
            "[LIMITES]\nEnviarCupons=1\nEnviarAberturas=2\nEnviarRecargas=3\nEnviarMotivos=4\n");
    auto& j = Janela();
    const TRetaguarda& c = *j.Retaguarda();
    const TPontoVenda& e = *c.PontoVenda;
    EXPECT_EQ(c.Servidor, "nuvem.loja");
    // The tenant is put in lower case on reading: "LoJa1" becomes "loja1", in the client and on
    // the screen.
    EXPECT_EQ(c.TenantID, "loja1");
    EXPECT_EQ(c.Porta, 9443);
    EXPECT_EQ(c.PortaV2, 9444);
    EXPECT_EQ(j.frameConfig()->Tela()->URLImagens, "https://img.loja");
    EXPECT_EQ(c.VelocidadeMinimaBytes, 512);
    EXPECT_EQ(c.JanelaVelocidadeMinimaMs, 45000);
    // Both files have a [PROXY] section; the one in pdv.ini wins over the launcher's.
    EXPECT_EQ(j.Proxy().host, "proxy.loja");
    EXPECT_EQ(j.Proxy().port, 3128);
    EXPECT_EQ(j.Proxy().user, "joao");
    EXPECT_EQ(j.Proxy().pass, "s3gr3d0");
    EXPECT_EQ(e.Empresa, 12);
    EXPECT_EQ(e.NumPdv, 5);
    EXPECT_EQ(e.UUID, "8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E");
    EXPECT_EQ(e.Impressora, "TCP:127.0.0.1:9100");
    EXPECT_EQ(e.PortaImpressora, "/dev/ttyS0");
    EXPECT_EQ(e.ModeloImpressora, "Bematech");
    EXPECT_EQ(e.RawPrinter, "fila");
    EXPECT_EQ(e.DataLogin.Format("yyyy-mm-dd"), "2024-03-04");
    EXPECT_TRUE(e.GavetaSinalInvertido);
    EXPECT_TRUE(c.SemGaveta);
    // 4294967298 is 2 to the 32nd plus 2, so the low 32 bits leave 2.
    EXPECT_EQ(c.CodigoLoja, 2);  // read as 64 bits, kept in 32
    EXPECT_EQ(c.CorFonte, "#112233");
    EXPECT_EQ(c.CupomInicial, 500);
    EXPECT_EQ(c.SitefDemo, "demo");
    EXPECT_TRUE(c.ConsultarStatus);
    EXPECT_TRUE(c.RecriarCupom);
    EXPECT_TRUE(c.OfflineProducao && c.OfflineGaveta && c.OfflinePinpad);
    EXPECT_EQ(c.OfflineResposta, "OK");
    EXPECT_EQ(c.EnviarCupons, 1);
    EXPECT_EQ(c.EnviarMotivos, 4);
    EXPECT_TRUE(NoLog("[CarregaConfigINI] CupomInicial: 500"));

    const TframeConfig& t = *j.frameConfig();
    EXPECT_EQ(t.edtIniServidor->text(), "nuvem.loja");
    EXPECT_EQ(t.edtIniTenant->text(), "loja1");
    EXPECT_EQ(t.edtIniEmpresa->text(), "12");
    EXPECT_EQ(t.edtIniPdv->text(), "5");
    // The box shows Impressora; the value of PortaImpressora, /dev/ttyS0, is a separate setting.
    EXPECT_EQ(t.cbxPorta->currentText(), "TCP:127.0.0.1:9100");
    EXPECT_TRUE(t.chkGavetaSinalInvertido->isChecked());
    EXPECT_TRUE(t.chkConsultarStatus->isChecked());
    EXPECT_TRUE(t.chkRecriarCupom->isChecked());
    EXPECT_EQ(t.edtLimiteAberturas->text(), "2");
    // The error label is used for a date that cannot be read, and the one in this file can.
    EXPECT_TRUE(t.lblErro->text().isEmpty());
}

// Follows one password through four starts: read in clear, read back encrypted, changed while
// running, and finally met with a key that does not fit.
TEST_F(ConfigIniTest, SenhaDoProxySoVaiAoArquivoCifradaComAChaveDaEstacao) {
    // A file of an older version holds the password in clear: it still works.
    Escreve("cfg/pdv.ini", std::string(kValida) + "[PROXY]\nServer=proxy.loja\nPort=3128\nUser=joao\nPass=s3gr3d0\n");
    EXPECT_EQ(Janela().Proxy().pass, "s3gr3d0");
    // Encrypted as soon as it is read: a kill now leaves no clear password.
    const std::string lido = Ini();
    EXPECT_EQ(lido.find("s3gr3d0"), std::string::npos) << lido;
    // "Pass=" does not match inside "PassCifrada=", so this finds the clear key alone.
    EXPECT_EQ(lido.find("Pass="), std::string::npos) << lido;
    EXPECT_NE(lido.find("PassCifrada="), std::string::npos) << lido;
    EXPECT_NE(lido.find("User=joao"), std::string::npos) << lido;
    EXPECT_EQ(Modo(), 0600u);
    // Runs the exit write, so the checks on the file further down see its result and not that of
    // the start.
    janela_.reset();
    // The key has its own file beside pdv.ini, readable by its owner only, like the settings
    // themselves.
    const std::string chave = tmp_.filePath("cfg/").toStdString() + StationKey::kFileName;
    struct stat st {};
    ASSERT_EQ(::stat(chave.c_str(), &st), 0) << chave;
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Written back encrypted, and read back under the same key.
    std::string ini = Ini();
    EXPECT_EQ(ini.find("s3gr3d0"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Pass="), std::string::npos) << ini;
    EXPECT_NE(ini.find("PassCifrada="), std::string::npos) << ini;
    EXPECT_EQ(Janela().Proxy().pass, "s3gr3d0");
    // Changed in memory only; the exit write of the next line has to encrypt it before it reaches
    // the file.
    Janela().Proxy().pass = "nova!";
    janela_.reset();
    ini = Ini();
    EXPECT_EQ(ini.find("nova!"), std::string::npos) << ini;
    EXPECT_EQ(Janela().Proxy().pass, "nova!");
    janela_.reset();

    // Another station's key does not open it: no password, and nothing
    // readable reaches the log.
    ASSERT_TRUE(WriteFileAtomic(chave, Base64Encode(std::string(32, 'k')) + "\n", 0600));
    // The key file now holds 32 other bytes in base64, while pdv.ini still has the password
    // encrypted under the former key. The start goes on with an empty password instead of failing.
    EXPECT_EQ(Janela().Proxy().pass, "");
    EXPECT_TRUE(NoLog("[PROXY] a senha não abre com a chave da estação"));
}

// A user and password written in Servidor ("user:pass@host") leave it as
// the file is read: the host stays in Servidor, the user goes to its key and
// the password, encrypted under the station key, to its own; nothing of the
// password is left in the file, the log or the screen, and the back office
// is still reached with them.
class ConfigIniServidor : public sim::WithSuitePki<ConfigIniTest> {
protected:
    void SetUp() override {
        ConfigIniTest::SetUp();
        // The login compares the station's clock with the back office's.
        DateTime::SetClockForTesting({});
        // The simulator takes its certificate and key from these files, so they must exist before
        // it is configured.
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        sim::BackofficeSimConfig config;
        config.v2Port = -1;
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        // The one operator the simulator knows, with the password as its MD5; Entra() sends the
        // same pair.
        config.operators = {{25, "MARIA", MD5Hex("SEGREDO1")}};
        nuvem_ = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(nuvem_->Start()) << nuvem_->Error();
    }
    // The window is torn down while the simulator is still answering, and only then does the
    // simulator stop.
    void TearDown() override {
        ConfigIniTest::TearDown();
        nuvem_->Stop();
    }
    // Logs in with the client of the current window, using the address and credentials it read
    // from pdv.ini. The operator's name and password are set here and are apart from the user and
    // password of Servidor.
    Status Entra() {
        TRetaguarda& c = *Janela().Retaguarda();
        c.PontoVenda->Usuario = "MARIA";
        c.SenhaMD5 = MD5Hex("SEGREDO1");
        c.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        TRetagLogin login;
        return c.WS_Login_Post(login, "127.0.0.1", 0);
    }

    testing::PingStub ping_;
    // Created in SetUp, since its configuration needs the certificate files made there.
    std::unique_ptr<sim::BackofficeSimulator> nuvem_;
};

TEST_F(ConfigIniServidor, UsuarioESenhaDoServidorVaoParaSuasChavesESoASenhaCifrada) {
    // Long and peculiar enough that finding it in a file or a log can only mean the password got
    // there.
    const std::string senha = "s3nh4-d0-s3rv1d0r";
    Escreve("cfg/pdv.ini", "[RETAGUARDA]\nServidor=caixa:" + senha + "@localhost\nTenantID=loja\nPorta=" +
                               std::to_string(nuvem_->Port()) + "\nArquivoCA=" + pki_->CaCertFile() +
                               "\nHostVerificacao=gateway.test\n[ESTACAO]\nEmpresa=3\nNumPdv=7\n"
                               "Serial=8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E\n");
    // Names the place where the password turned up, since the same check runs on the file at two
    // moments and on the log.
    const auto semSenha = [&](const std::string& onde, const std::string& texto) {
        EXPECT_EQ(texto.find(senha), std::string::npos) << onde << ":\n" << texto;
    };
    {
        // Refers into the window, so it is kept in this block, which closes before the window is
        // destroyed.
        const TRetaguarda& c = *Janela().Retaguarda();
        EXPECT_EQ(c.Servidor, "localhost");
        EXPECT_EQ(c.UsuarioServidor, "caixa");
        EXPECT_EQ(c.SenhaServidor, senha);
        // Moved as soon as it is read: a kill now leaves no clear password.
        const std::string lido = Ini();
        semSenha("pdv.ini after reading", lido);
        EXPECT_NE(lido.find("Servidor=localhost\n"), std::string::npos) << lido;
        EXPECT_NE(lido.find("UsuarioServidor=caixa\n"), std::string::npos) << lido;
        EXPECT_NE(lido.find("SenhaServidorCifrada="), std::string::npos) << lido;
        EXPECT_EQ(Modo(), 0600u);
        EXPECT_EQ(Janela().frameConfig()->edtIniServidor->text(), "localhost");
        // A login that succeeds shows that taking the user and password out of the address did not
        // lose what is needed to connect.
        const Status entrada = Entra();
        EXPECT_TRUE(entrada.ok()) << "the back office is still reached: " << entrada.text();
        EXPECT_TRUE(Janela().frameConfig()->Tela()->TextoINI().find(senha) == std::string::npos);
    }
    janela_.reset();
    // Written back the same way at exit, and read back under the same key.
    semSenha("pdv.ini after the exit write", Ini());
    EXPECT_NE(Ini().find("SenhaServidorCifrada="), std::string::npos) << Ini();
    // A new start: the password can now come only from the encrypted key, since the address in the
    // file no longer holds it.
    EXPECT_EQ(Janela().Retaguarda()->SenhaServidor, senha);
    EXPECT_EQ(Janela().Retaguarda()->UsuarioServidor, "caixa");
    EXPECT_TRUE(Entra().ok());
    // The log is named by the day of the month: on the 5th it is pdv05.log.
    const std::string log = Arquivo(QString::fromStdString("cfg/pdv" + DateTime::Now().Format("dd") + ".log"));
    // The address of the login must be in the log; without it, not finding the password there
    // would prove nothing.
    EXPECT_NE(log.find("https://localhost:" + std::to_string(nuvem_->Port()) + "/login/"), std::string::npos) << log;
    semSenha("the log", log);
    janela_.reset();

    // Without a password only the user leaves the address.
    Escreve("cfg/pdv.ini", "[RETAGUARDA]\nServidor=so-usuario@localhost\nTenantID=loja\n");
    EXPECT_EQ(Janela().Retaguarda()->UsuarioServidor, "so-usuario");
    EXPECT_EQ(Janela().Retaguarda()->SenhaServidor, "");
    // With no password there is nothing to encrypt, so the key is left out and not written empty.
    EXPECT_EQ(Ini().find("SenhaServidorCifrada"), std::string::npos) << Ini();
    EXPECT_NE(Ini().find("Servidor=localhost\n"), std::string::npos) << Ini();
    janela_.reset();
}

// What decides is whether pdv.ini has a [PROXY] section, not what is in it. Without one the
// launcher's proxy holds; an empty one clears the host, port and user that the launcher gave.
TEST_F(ConfigIniTest, ProxyDoLancadorFicaSemSecaoPropriaESecaoVaziaOApaga) {
    Escreve("cfg/launcher.ini", "[PROXY]\nServer=proxy.launcher\nPort=8000\nUser=ana\nPass=x\n");
    Escreve("cfg/pdv.ini", kValida);
    EXPECT_EQ(Janela().Proxy().host, "proxy.launcher");
    EXPECT_EQ(Janela().Proxy().port, 8000);
    // The window must end before the file is replaced: its exit write would otherwise overwrite
    // the new text.
    janela_.reset();

    Escreve("cfg/pdv.ini", std::string(kValida) + "[PROXY]\n");
    EXPECT_EQ(Janela().Proxy().host, "");
    EXPECT_EQ(Janela().Proxy().port, 0);
    EXPECT_EQ(Janela().Proxy().user, "");
}

// Lower case and braces are both refused, although the two texts differ from a good serial in
// nothing else. The station gets a new serial; the old one is not tidied up and kept.
TEST_F(ConfigIniTest, SerialForaDaFormaGeraOutro) {
    for (const std::string serial :
         {"8c1d2f5a-0b6e-4f1c-9a3d-5e7f9b2c4d6e", "{8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E}"}) {
        Escreve("cfg/pdv.ini", "[ESTACAO]\nSerial=" + serial + "\nOutra=fica\n");
        const std::string uuid = Janela().Retaguarda()->PontoVenda->UUID;
        EXPECT_NE(uuid, "8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E");
        // A new serial is already in normal form, so the next start keeps it.
        EXPECT_EQ(uuid, TTelaConfig::NormalizaSerial(uuid));
        // Checked before the window ends, so this is the write of the start: the serial changes in
        // its place and the key after it survives.
        EXPECT_EQ(Ini(), "[ESTACAO]\nSerial=" + uuid + "\nOutra=fica\n");
        janela_.reset();
    }
    // Normalising removes the braces and turns letters to upper case.
    EXPECT_EQ(TTelaConfig::NormalizaSerial("{ab-cd}"), "AB-CD");
}

// The text kValida ends inside [ESTACAO], so the keys appended here belong to that section. Month
// 13 and day 45 make the date unreadable, yet CorFonte, the key after it, is still read.
TEST_F(ConfigIniTest, DataIlegivelMostraOErroEDeixaOValor) {
    Escreve("cfg/pdv.ini", std::string(kValida) + "DataLogin=2024-13-45\nCorFonte=#ABCDEF\n");
    auto& j = Janela();
    EXPECT_EQ(j.frameConfig()->lblErro->text(), "#### ERRO LENDO DATA: 2024-13-45");
    // The date keeps its starting value of zero.
    EXPECT_EQ(j.Retaguarda()->PontoVenda->DataLogin.ToDays(), 0.0);
    EXPECT_EQ(j.Retaguarda()->CorFonte, "#ABCDEF");  // the reading went on
}

// One exit write against a file with keys of several kinds: some are kept as found, some follow
// the state of the program, some go back to 0, and some are not added when missing. Sections and
// keys the program does not know stay.
TEST_F(ConfigIniTest, GravacaoNaSaidaSegueAsRegrasDeCadaChave) {
    Escreve("cfg/pdv.ini",
            "; comentario do tecnico\n[RETAGUARDA]\nServidor=nuvem.loja\nTenantID=Loja1\nPorta=8080\n"
            "[EXTRA]\nChave=valor\n"
            "[ESTACAO]\nEmpresa=3\nNumPdv=889\nSerial=8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E\nPortaImpressora=USB\n"
            "CupomInicial=500\nRecriarCupom=1\nDesconhecida=1\n");
    ::chmod(tmp_.filePath("cfg/pdv.ini").toStdString().c_str(), 0644);
    auto& j = Janela();
    // User, answer "OK" and production flag together make up a successful on-line login, which is
    // what lets the [OFFLINE] section be written.
    j.Estado().Operador.Login.user_id = 9;
    j.Estado().Operador.Login.producao = true;
    j.Estado().Operador.Login.resp = "OK";
    j.Retaguarda()->PontoVenda->GavetaSinalInvertido = true;
    j.Retaguarda()->UltimoConsumoIndevido = *DateTime::Encode(2024, 3, 5, 0, 0, 0);
    j.Retaguarda()->PontoVenda->DataLogin = *DateTime::Encode(2024, 3, 5, 0, 0, 0);
    janela_.reset();

    const std::string ini = Ini();
    EXPECT_NE(ini.find("Porta=8080\n"), std::string::npos);  // kept, never written
    EXPECT_NE(ini.find("[EXTRA]\nChave=valor\n"), std::string::npos);
    EXPECT_NE(ini.find("Desconhecida=1\n"), std::string::npos);
    // 889 is accepted; 890 is refused in the cases further down.
    EXPECT_NE(ini.find("NumPdv=889\n"), std::string::npos);
    // A number to start from serves for one run: 500 was read, and 0 is left so that the next
    // start does not apply it again. RecriarCupom is cleared in the same way.
    EXPECT_NE(ini.find("CupomInicial=0\n"), std::string::npos);
    EXPECT_NE(ini.find("RecriarCupom=0\n"), std::string::npos);
    EXPECT_NE(ini.find("GavetaSinalInvertido=1\n"), std::string::npos);
    EXPECT_NE(ini.find("SemGaveta=0\n"), std::string::npos);
    EXPECT_NE(ini.find("DataLogin=2024-03-05\n"), std::string::npos);
    // Only the day is written, although the reading test gives this key a time as well.
    EXPECT_NE(ini.find("UltimoConsumoIndevido=2024-03-05\n"), std::string::npos);
    // The file had no such section, so it is created whole, including the two flags that are 0.
    EXPECT_NE(ini.find("[OFFLINE]\nProducao=1\nGaveta=0\nPinpad=0\nResposta=OK\n"), std::string::npos);
    EXPECT_NE(ini.find("[LIMITES]\nEnviarCupons=10\nEnviarAberturas=10\nEnviarRecargas=20\nEnviarMotivos=20\n"),
              std::string::npos);
    // These three keys were missing from the file and stay missing; the exit does not fill in
    // their defaults.
    EXPECT_EQ(ini.find("ModeloImpressora"), std::string::npos);
    EXPECT_EQ(ini.find("CodigoLoja"), std::string::npos);
    EXPECT_EQ(ini.find("SitefDemo"), std::string::npos);
    // The line break in front keeps "PortaImpressora=", which is in the file, from matching.
    EXPECT_EQ(ini.find("\nImpressora="), std::string::npos);  // empty: not written
    // The file was set to 0644 above, so the write also has to narrow its permissions.
    EXPECT_EQ(Modo(), 0600u);

    // The next start takes the 0 left by the one-shot number.
    EXPECT_EQ(Janela().Retaguarda()->CupomInicial, 0);
}

// The section holds the last successful on-line login. A run with none
// leaves it as it was: no login, a refused one, or only local logins (their
// login reply has a user but no back-office answer; the exit wrote an empty
// answer there, and the next local login was refused).
TEST_F(ConfigIniTest, SemLoginOnlineNaoMexeNaSecaoOffline) {
    // A user id alone does not count as an on-line login: two of the cases have one, with an
    // answer that is empty or a refusal.
    struct Caso {
        const char* nome;
        std::int64_t usuario;
        const char* resposta;
    } casos[] = {
        {"no login", 0, ""},
        {"local logins only", 25, ""},
        {"a refused on-line login", 25, "Senha inválida"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Escreve("cfg/pdv.ini", std::string(kValida) + "[OFFLINE]\nProducao=1\nResposta=OK\n");
        Janela().Estado().Operador.Login.user_id = caso.usuario;
        Janela().Estado().Operador.Login.resp = caso.resposta;
        janela_.reset();
        // Had the exit written the section, Resposta would hold the empty or refusing answer in
        // place of "OK".
        EXPECT_NE(Ini().find("[OFFLINE]\nProducao=1\nResposta=OK\n"), std::string::npos) << Ini();
    }
}

// A write of pdv.ini that a kill cut short left its temporary file beside
// it: the start removes that one (the file itself unchanged, nothing written
// meanwhile) and leaves every other name, other files' temporary files,
// the copies a person made (".pdv.ini.backup") and names of the form
// without the mark included, none of them logged as a temporary file.
TEST_F(ConfigIniTest, TemporarioDoArquivoDeixadoPorUmaParadaSaiNoInicio) {
    Escreve("cfg/pdv.ini", kValida);
    const std::string pasta = tmp_.filePath("cfg").toStdString() + "/";
    // The content breaks off inside a key, as an interrupted write would leave it.
    Escreve("cfg/.pdv.ini.~pdvtmp~a1B2c3", "[ESTACAO]\nEmp");
    // Near misses: another file name in front of the mark, five characters after it where the real
    // one has six, no leading dot, or no mark at all.
    const char* outros[] = {".pdv.ini.bak.~pdvtmp~Zz9Yy8",
                            ".launcher.ini.~pdvtmp~a1B2c3",
                            ".pdv.ini.~pdvtmp~a1B2c",
                            "pdv.ini.~pdvtmp~a1B2c3",
                            ".pdv05.log.~pdvtmp~a1B2c3",
                            ".pdv.ini.backup",
                            ".pdv.ini.old123",
                            ".pdv.ini.copia1",
                            ".pdv.ini.a1B2c3"};
    for (const char* nome : outros)
        Escreve(QString("cfg/") + nome, "x");
    // A folder whose name fits the pattern fully; only files are to be removed.
    ASSERT_TRUE(ForceDirectories(pasta + ".pdv.ini.~pdvtmp~q1w2e3"));
    auto& j = Janela();
    EXPECT_FALSE(FileExists(pasta + ".pdv.ini.~pdvtmp~a1B2c3"));
    EXPECT_TRUE(
        NoLog("Arquivo temporário de gravação interrompida removido: " + j.PastaConfig() + ".pdv.ini.~pdvtmp~a1B2c3"));
    for (const char* nome : outros) {
        EXPECT_TRUE(FileExists(pasta + nome)) << nome;
        EXPECT_FALSE(NoLog("Arquivo temporário de gravação interrompida removido: " + j.PastaConfig() + nome)) << nome;
    }
    EXPECT_TRUE(DirectoryExists(pasta + ".pdv.ini.~pdvtmp~q1w2e3"));
    // The text has a serial in good form and no clear password, so the start has no reason to
    // rewrite it.
    EXPECT_EQ(Ini(), kValida);
}

// A settings file that the write refuses, with the message expected in the log.
struct CasoRecusa {
    const char* nome;
    std::string ini;
    const char* linhaLog;
    // Whether the refusal comes after the proxy section has been written.
    bool proxyGravado;
};

class ConfigIniRecusa : public ConfigIniTest, public ::testing::WithParamInterface<CasoRecusa> {};

// The write goes in stages and stops at the first value it refuses. The tenant is checked before
// anything is written; company and till are checked after the proxy has reached the file, and that
// part is not undone. The limits come later still, so none of these cases has them.
TEST_P(ConfigIniRecusa, GravacaoRecusadaDeixaOQueJaFoiEscrito) {
    const CasoRecusa& caso = GetParam();
    Escreve("cfg/pdv.ini", caso.ini);
    auto& j = Janela();
    // A host that is not in the file, as a marker of how far the write got.
    j.Proxy().host = "proxy.novo";
    // Taken after the start, which may itself rewrite the file.
    const std::string antes = Ini();
    EXPECT_FALSE(j.frameConfig()->GravaConfigINI());
    EXPECT_TRUE(NoLog(caso.linhaLog));
    EXPECT_EQ(Ini().find("proxy.novo") != std::string::npos, caso.proxyGravado);
    if (!caso.proxyGravado) {
        EXPECT_EQ(Ini(), antes);
    }
    EXPECT_EQ(Ini().find("LIMITES"), std::string::npos);
}

// In good form, so that the start has no new serial to write.
const std::string kSerial = "Serial=8C1D2F5A-0B6E-4F1C-9A3D-5E7F9B2C4D6E\n";

// A tenant of two blanks counts as empty. Till 890 is one above the highest accepted, and the last
// case leaves NumPdv out, so it has its default of -1. The names become part of the test names,
// where gtest allows no blanks.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConfigIniRecusa,
    ::testing::Values(CasoRecusa{"TenantEmBranco",
                                 "[RETAGUARDA]\nTenantID=  \n[ESTACAO]\nEmpresa=1\nNumPdv=1\n" + kSerial,
                                 "[GravaConfigINI] Tenant em branco", false},
                      CasoRecusa{"EmpresaZero", "[RETAGUARDA]\nTenantID=a\n[ESTACAO]\nEmpresa=0\nNumPdv=1\n" + kSerial,
                                 "[GravaConfigINI] Empresa em branco", true},
                      CasoRecusa{"Pdv890", "[RETAGUARDA]\nTenantID=a\n[ESTACAO]\nEmpresa=1\nNumPdv=890\n" + kSerial,
                                 "[GravaConfigINI] PDV em branco ou inválido", true},
                      CasoRecusa{"PdvNegativo", "[RETAGUARDA]\nTenantID=a\n[ESTACAO]\nEmpresa=1\n" + kSerial,
                                 "[GravaConfigINI] PDV em branco ou inválido", true}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace pdv
