// The configuration tree: setter rules, forwarding to the facade, the INI
// round trip without secrets in clear, the folder builder and the saving
// of XML files.
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace pdv::testes {
namespace {

// Removes what an earlier run left, but does not create the folder. The path ends in a slash, so
// callers append file names directly.
std::string PastaNova(const std::string& nome) {
    const std::string p = Pki().Folder() + "/" + nome + "/";
    std::filesystem::remove_all(p);
    return p;
}

TEST(Configuracoes, SetterRules) {
    TComponenteNFeTeste dfe;
    auto& c = dfe.Conf();
    // One preset sets the crypt, HTTP and signing libraries together, and the facade receives
    // each.
    c.Geral().SetSSLLib(libOpenSSL);
    EXPECT_EQ(c.Geral().SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(dfe.SSL().SSLHttpLib(), httpOpenSSL);
    EXPECT_EQ(dfe.SSL().SSLXmlSignLib(), xsLibXml2);
    EXPECT_THROW(c.Geral().SetSSLHttpLib(httpWinHttp), EVIRiDFeException);
    EXPECT_EQ(dfe.SSL().SSLHttpLib(), httpOpenSSL);
    // SSLLib follows its parts: changing one turns the preset into libCustom, and putting it back
    // makes the set match libOpenSSL again.
    c.Geral().SetSSLXmlSignLib(xsNone);
    EXPECT_EQ(c.Geral().SSLLib(), libCustom);
    c.Geral().SetSSLXmlSignLib(xsLibXml2);
    EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);

    // State codes are matched exactly, so lower case is ignored without an error and the former SP
    // stays.
    c.WebServices().SetUF("rs");
    EXPECT_EQ(c.WebServices().UF(), "SP");
    c.WebServices().SetUF("RS");
    EXPECT_EQ(c.WebServices().UFCodigo(), 43);
    // Values that are too low are replaced rather than refused: 0 attempts read back as 5, and an
    // interval of 10 as 1000.
    c.WebServices().SetTentativas(0);
    c.WebServices().SetIntervaloTentativas(10);
    EXPECT_EQ(c.WebServices().Tentativas(), 5);
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u);
    // The tree must pass these on to the facade, which is what is checked here.
    c.WebServices().SetTimeOut(3000);
    c.WebServices().SetTimeOutPorThread(true);
    EXPECT_EQ(dfe.SSL().TimeOut, 3000);
    EXPECT_TRUE(dfe.SSL().TimeOutPorThread);

    c.Certificados().SetNumeroSerie(" 0a 1b ff ");
    EXPECT_EQ(c.Certificados().NumeroSerie(), "0A1BFF");
    c.Certificados().SetSenha("segredo");
    EXPECT_EQ(c.Certificados().Senha(), "segredo");
    EXPECT_EQ(dfe.SSL().Senha(), "segredo");

    // The id is kept as six digits: "1" is padded to 000001, and text that is no number counts as
    // zero.
    c.Geral().SetIdCSC("1");
    EXPECT_EQ(c.Geral().IdCSC(), "000001");
    c.Geral().SetIdCSC("abc");
    EXPECT_EQ(c.Geral().IdCSC(), "000000");
    c.Geral().SetCSC("  TOKEN-CSC  ");
    EXPECT_EQ(c.Geral().CSC(), "TOKEN-CSC");
    c.Geral().SetModeloDF(moNFCe);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);

    // Day folders sit inside month folders, so turning days on turns months on, and turning months
    // off takes days with it.
    c.Arquivos().SetSepararPorDia(true);
    EXPECT_TRUE(c.Arquivos().SepararPorMes());
    c.Arquivos().SetSepararPorMes(false);
    EXPECT_FALSE(c.Arquivos().SepararPorDia());
    // StrCrypt is its own inverse: the same key applied twice gives the text back.
    EXPECT_EQ(StrCrypt(StrCrypt("abc", "k"), "k"), "abc");
}

// One component writes and another reads, so each value compared can only have come through the
// file.
TEST(Configuracoes, IniRoundTripKeepsEverySettingAndNoSecretInClear) {
    const std::string pasta = PastaNova("ini");
    std::filesystem::create_directories(pasta);
    const std::string arquivo = pasta + "pdv.ini";
    const std::string pfx = PfxLoja();
    {
        TComponenteNFeTeste dfe;
        auto& c = dfe.Conf();
        // The key must be set before GravarIni; without one the secrets are left out.
        c.ChaveCifraIni = "chave-da-estacao";
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().FormaEmissao = teOffLine;
        c.Geral().Salvar = false;
        c.Geral().SetModeloDF(moNFCe);
        c.Geral().SetIdCSC("2");
        c.Geral().SetCSC("CSC-SECRETO-123");
        c.Geral().VersaoQRCode = veqr100;
        c.WebServices().SetUF("RS");
        c.WebServices().Ambiente = taProducao;
        c.WebServices().SetProxyHost("proxy.loja");
        c.WebServices().SetProxyPort("3128");
        c.WebServices().SetProxyUser("usuario");
        c.WebServices().SetProxyPass("senha-do-proxy");
        c.WebServices().SetTimeOut(3000);
        c.WebServices().SetTimeOutPorThread(true);
        c.WebServices().SetTentativas(2);
        c.WebServices().SetSSLType(LT_TLSv1_3);
        c.WebServices().SetArquivoCA("/etc/pdv/icp-brasil.pem");
        c.Certificados().SetDadosPFX(pfx);
        c.Certificados().SetSenha(kSenha);
        c.Arquivos().SetPathSalvar(pasta + "Docs");
        c.Arquivos().SepararPorCNPJ = true;
        c.Arquivos().SetSepararPorDia(true);
        c.Arquivos().PathNFe = pasta + "XML";
        c.RespTec().IdCSRT = 7;
        // GravarIni only fills the INI object; UpdateFile puts it on disk, readable and writable
        // by the owner alone.
        IniFile ini(arquivo);
        c.GravarIni(ini);
        ini.UpdateFile(0600);
    }
    const std::string texto = Ler(arquivo);
    // Beyond the clear texts, this looks for the bare base64 of the PFX and for the password
    // merely passed through StrCrypt with the key: neither simple encoding may be what is stored.
    for (const std::string& segredo : {kSenha, std::string("senha-do-proxy"), std::string("CSC-SECRETO-123"),
                                       Base64Encode(pfx), Base64Encode(StrCrypt(kSenha, "chave-da-estacao"))})
        EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;

    TComponenteNFeTeste dfe;
    auto& c = dfe.Conf();
    // Set before LerIni, since the secrets are opened while the file is read.
    c.ChaveCifraIni = "chave-da-estacao";
    c.LerIni(IniFile(arquivo));
    EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
    EXPECT_EQ(c.Geral().FormaEmissao, teOffLine);
    EXPECT_FALSE(c.Geral().Salvar);
    EXPECT_EQ(c.Geral().ModeloDF(), moNFCe);
    EXPECT_EQ(c.Geral().IdCSC(), "000002");
    EXPECT_EQ(c.Geral().CSC(), "");  // never written
    EXPECT_EQ(c.Geral().VersaoQRCode, veqr100);
    EXPECT_EQ(c.WebServices().UF(), "RS");
    EXPECT_EQ(c.WebServices().Ambiente, taProducao);
    EXPECT_EQ(c.WebServices().ProxyHost(), "proxy.loja");
    EXPECT_EQ(c.WebServices().ProxyPort(), "3128");
    EXPECT_EQ(c.WebServices().ProxyUser(), "usuario");
    EXPECT_EQ(c.WebServices().ProxyPass(), "senha-do-proxy");
    EXPECT_EQ(c.WebServices().TimeOut(), 3000);
    EXPECT_TRUE(c.WebServices().TimeOutPorThread());
    EXPECT_EQ(c.WebServices().Tentativas(), 2);
    EXPECT_EQ(c.WebServices().SSLType(), LT_TLSv1_3);
    EXPECT_EQ(c.WebServices().ArquivoCA(), "/etc/pdv/icp-brasil.pem");
    // Reading the INI must reach the facade as well, not only the settings tree.
    EXPECT_EQ(dfe.SSL().ArquivoCA, "/etc/pdv/icp-brasil.pem");
    EXPECT_EQ(c.Certificados().DadosPFX(), pfx);
    EXPECT_EQ(c.Certificados().Senha(), kSenha);
    // SetPathSalvar adds the closing slash, while PathNFe is a plain field and comes back exactly
    // as given.
    EXPECT_EQ(c.Arquivos().PathSalvar(), pasta + "Docs/");
    EXPECT_TRUE(c.Arquivos().SepararPorCNPJ);
    EXPECT_TRUE(c.Arquivos().SepararPorDia());
    EXPECT_EQ(c.Arquivos().PathNFe, pasta + "XML");
    EXPECT_EQ(c.RespTec().IdCSRT, 7);

    // Another key opens nothing; no key writes no secret at all.
    TComponenteNFeTeste outro;
    // A wrong key is no error: the secrets come back empty and the load goes on.
    outro.Conf().ChaveCifraIni = "outra";
    outro.Conf().LerIni(IniFile(arquivo));
    EXPECT_EQ(outro.Conf().Certificados().Senha(), "");
    EXPECT_EQ(outro.Conf().Certificados().DadosPFX(), "");
    // This INI starts with the secrets already in it, so a write without a key has to delete them,
    // not just skip them. A password is set first so that there is something to withhold.
    IniFile semChave(arquivo);
    outro.Conf().ChaveCifraIni.clear();
    outro.Conf().Certificados().SetSenha(kSenha);
    outro.Conf().GravarIni(semChave);
    EXPECT_FALSE(semChave.ValueExists("DFe", "Senha"));
    EXPECT_FALSE(semChave.ValueExists("DFe", "DadosPFX"));
    EXPECT_FALSE(semChave.ValueExists("Proxy", "Senha"));
}

// The certificate settings have one owner, the signing facade: the settings
// tree shows and writes the sources the certificate is loaded from, never a
// source the facade has set aside.
TEST(Configuracoes, CertificateSettingsAreTheFacadesOwn) {
    const std::string pfx = PfxLoja();
    struct Caso {
        // A case applies its setters in the order written; the four strings are what must survive.
        // Data after a file leaves only the data, a serial after data leaves only the serial, and
        // URL and file remain together.
        const char* nome;
        std::function<void(TCertificadosConf&)> define;
        std::string arquivo, dados, url, serie;
    };
    const std::vector<Caso> casos = {
        {"arquivo, depois dados", [&](TCertificadosConf& c) { c.SetArquivoPFX("/etc/pdv/a.pfx"), c.SetDadosPFX(pfx); },
         "", pfx, "", ""},
        {"dados, depois série", [&](TCertificadosConf& c) { c.SetDadosPFX(pfx), c.SetNumeroSerie(" 0a 1b "); }, "", "",
         "", "0A1B"},
        {"url e arquivo", [](TCertificadosConf& c) { c.SetURLPFX("http://127.0.0.1/a.pfx"), c.SetArquivoPFX("/a"); },
         "/a", "", "http://127.0.0.1/a.pfx", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TComponenteNFeTeste dfe;
        TConfiguracoesNFe& conf = dfe.Conf();
        conf.ChaveCifraIni = "chave-da-estacao";
        caso.define(conf.Certificados());
        conf.Certificados().SetSenha(kSenha);
        // Pairs each getter of the tree with the facade's own: a second copy kept in the tree
        // would show here as soon as one setter clears another's source.
        for (const auto& [doTree, daFachada] : {std::pair{conf.Certificados().ArquivoPFX(), dfe.SSL().ArquivoPFX()},
                                                std::pair{conf.Certificados().DadosPFX(), dfe.SSL().DadosPFX()},
                                                std::pair{conf.Certificados().URLPFX(), dfe.SSL().URLPFX()},
                                                std::pair{conf.Certificados().NumeroSerie(), dfe.SSL().NumeroSerie()}})
            EXPECT_EQ(doTree, daFachada);
        // Stays in memory: the second component reads the same object, with no file in between.
        IniFile ini("");
        conf.GravarIni(ini);
        // The default "?" tells a missing key from one written empty, so sources that are not in
        // use must still be written, as empty values.
        EXPECT_EQ(ini.ReadString("DFe", "ArquivoPFX", "?"), caso.arquivo);
        EXPECT_EQ(ini.ReadString("DFe", "URLPFX", "?"), caso.url);
        EXPECT_EQ(ini.ReadString("DFe", "NumeroSerie", "?"), caso.serie);
        TComponenteNFeTeste outro;
        outro.Conf().ChaveCifraIni = "chave-da-estacao";
        outro.Conf().LerIni(ini);
        // The PFX data is stored encrypted, so it is checked after reading it back with the same
        // key and not in the INI text.
        EXPECT_EQ(outro.SSL().DadosPFX(), caso.dados);
        EXPECT_EQ(outro.SSL().Senha(), kSenha);
        EXPECT_EQ(outro.Conf().Certificados().Senha(), kSenha);
    }
}

// The parts come in the order CNPJ, year and month, day: 7 March 2026 gives 202603/07. The CNPJ is
// reduced to its digits, so the punctuated form and the plain one share a folder.
TEST(Configuracoes, FolderOfTheCheckout) {
    TComponenteNFeTeste dfe;
    auto& a = dfe.Conf().Arquivos();
    const std::string base = PastaNova("xml");
    a.PathNFe = base;
    a.SepararPorCNPJ = true;
    a.SetSepararPorDia(true);
    const DateTime dia = *DateTime::Encode(2026, 3, 7);
    EXPECT_EQ(a.MontaPathNFe("11.222.333/0001-81", "", 65, dia), base + "11222333000181/202603/07");
    // Asking for the path also creates it.
    EXPECT_TRUE(std::filesystem::is_directory(base + "11222333000181/202603/07"));
    // The order is fixed on first use.
    a.SepararPorModelo = true;
    // Separation by model was turned on after the first path was built, so model 65 adds no level
    // here.
    EXPECT_EQ(a.MontaPathNFe("11222333000181", "", 65, dia), base + "11222333000181/202603/07");
}

// Each test gets its own component and an emptied folder. Bare names such as x.xml land in that
// folder because it is set as PathSalvar.
class GravarXML : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = PastaNova("salvar");
        dfe_.Conf().Arquivos().SetPathSalvar(pasta_);
    }
    TComponenteNFeTeste dfe_;
    std::string pasta_;
};

TEST_F(GravarXML, OneUtf8DeclarationWhateverTheText) {
    struct Caso {
        std::string entrada, saida;
    };
    const std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // An existing declaration is replaced, not doubled, even one that names another encoding. The
    // marks <-> are removed from the text, so <a><-><-></a> is saved as <a></a>.
    for (const Caso& c : {Caso{"<a/>", d + "<a/>"}, Caso{d + "<a/>", d + "<a/>"},
                          Caso{"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", d + "<a/>"},
                          Caso{"<a><-><-></a>", d + "<a></a>"}}) {
        ASSERT_TRUE(dfe_.GravarArquivoXML("x.xml", c.entrada));
        EXPECT_EQ(Ler(pasta_ + "x.xml"), c.saida);
    }
}

// A hook that sets tratado takes charge of the error and the call just returns false. With no hook
// the same mistake throws, so it cannot pass unnoticed.
TEST_F(GravarXML, EmptyNameIsReportedThroughTheLogHook) {
    std::vector<std::string> log;
    dfe_.OnGerarLog = [&log](const std::string& l, const TVIRiDadosLog&, bool& tratado) {
        log.push_back(l);
        tratado = true;
    };
    EXPECT_FALSE(dfe_.GravarArquivoXML("", "<a/>"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ERRO: Erro ao salvar.\nNome de arquivo não informado");
    dfe_.OnGerarLog = nullptr;
    EXPECT_THROW(dfe_.GravarArquivoXML("", "<a/>"), EVIRiDFeException);
}

// While the syncs are deferred, a document is written in the background:
// pending until AguardaGravacoes, which tells a write that failed (here a
// folder standing where the file goes) and why; the index hears of it at
// once. Two writes of one document land in the order they were made (the
// signed one, then the authorised one). With the syncs not deferred it is
// written, forced, before the call returns.
TEST_F(GravarXML, EmSegundoPlanoPendenteAteAEsperaQueContaAFalha) {
    const std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::vector<std::string> avisados;
    const TVIRiDFe::TAvisoGravacao aviso =
        dfe_.AoGravarArquivo([&avisados](const std::string& arquivo) { avisados.push_back(arquivo); });
    const std::string bom = pasta_ + "bom-nfe.xml", ruim = pasta_ + "ruim-nfe.xml";
    // Creating a subfolder puts a folder that is not empty where the file should go, so the write
    // to ruim is bound to fail.
    ASSERT_TRUE(ForceDirectories(ruim + "/dentro"));
    dfe_.AdiaSincronizacao(true);
    // The large text gives this write some length, so the later one to the same path may arrive
    // while it is under way. The short text must still be the one that ends up on disk.
    ASSERT_TRUE(dfe_.GravarArquivoXML(bom, std::string(200000, ' ') + "<NFe/>"));
    ASSERT_TRUE(dfe_.GravarArquivoXML(ruim, "<NFe/>"));
    ASSERT_TRUE(dfe_.GravarArquivoXML(bom, "<nfeProc/>"));
    EXPECT_TRUE(dfe_.SincronizacaoPendente(bom));
    EXPECT_TRUE(dfe_.SincronizacaoPendente(ruim));
    // Three notices in call order, checked before any wait: the index also hears of the write that
    // will fail and of both writes of the same document.
    EXPECT_EQ(avisados, (std::vector<std::string>{bom, ruim, bom}));
    std::string falha;
    // Waits for everything queued and returns false if any write failed. One failure does not stop
    // the others: bom is written and no longer pending, and only ruim is listed.
    EXPECT_FALSE(dfe_.AguardaGravacoes(falha));
    // The operator's line names the kind of file and why; the file is kept
    // with the failure (and its path logged).
    EXPECT_EQ(falha, "Não foi possível gravar o XML do documento fiscal: o caminho é uma pasta");
    const std::vector<TVIRiDFe::TGravacaoFalha> falhas = dfe_.GravacoesFalhas();
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0].arquivo, ruim);
    EXPECT_FALSE(dfe_.SincronizacaoPendente(bom));
    EXPECT_EQ(Ler(bom), d + "<nfeProc/>");
    EXPECT_TRUE(DirectoryExists(ruim));

    dfe_.AdiaSincronizacao(false);
    const std::string agora = pasta_ + "agora-nfe.xml";
    ASSERT_TRUE(dfe_.GravarArquivoXML(agora, "<NFe/>"));
    EXPECT_FALSE(dfe_.SincronizacaoPendente(agora));
    EXPECT_EQ(Ler(agora), d + "<NFe/>");
    // True again although ruim never was written: the earlier wait already reported that failure,
    // and it is not told twice.
    EXPECT_TRUE(dfe_.AguardaGravacoes(falha));
}

// The program keys the settings file with the station key: the secrets open
// again on the same station only.
TEST(Configuracoes, ChaveDaEstacaoCifraOsSegredosDoArquivo) {
    const std::string pasta = PastaNova("estacao");
    const std::string arquivo = pasta + "pdv.ini";
    // Each folder yields its own key, so these stand for two stations. Both are asserted before
    // use because they are optionals.
    const std::optional<StationKey> chave = StationKey::LoadOrCreate(pasta + "cfg/");
    const std::optional<StationKey> outra = StationKey::LoadOrCreate(pasta + "outra/");
    ASSERT_TRUE(chave && outra);
    {
        TComponenteNFeTeste dfe;
        dfe.Conf().DefineChaveEstacao(*chave);
        dfe.Conf().WebServices().SetProxyPass("senha-do-proxy");
        IniFile ini(arquivo);
        dfe.Conf().GravarIni(ini);
        ini.UpdateFile(0600);
    }
    // Read with the next check: the value is present in the file but not in clear, so its absence
    // is not due to it never having been written.
    EXPECT_EQ(Ler(arquivo).find("senha-do-proxy"), std::string::npos);
    EXPECT_TRUE(IniFile(arquivo).ValueExists("Proxy", "Senha"));
    TComponenteNFeTeste mesma, alheia;
    // Loads the key from the folder a second time. It must be the one created above; a fresh key
    // on each call would lose the secrets at every start.
    mesma.Conf().DefineChaveEstacao(*StationKey::LoadOrCreate(pasta + "cfg/"));
    mesma.Conf().LerIni(IniFile(arquivo));
    EXPECT_EQ(mesma.Conf().WebServices().ProxyPass(), "senha-do-proxy");
    // On another station reading does not fail; the password just comes back empty and has to be
    // entered again.
    alheia.Conf().DefineChaveEstacao(*outra);
    alheia.Conf().LerIni(IniFile(arquivo));
    EXPECT_EQ(alheia.Conf().WebServices().ProxyPass(), "");
}

}  // namespace
}  // namespace pdv::testes
