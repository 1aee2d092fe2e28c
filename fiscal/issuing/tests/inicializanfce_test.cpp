#include "fiscal/issuing/inicializanfce.h"

#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "platform/diariogravacoes.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "testsupport/logcapture.h"
#include "testsupport/loopback.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace pdv::testes {
namespace {

// The back office's scrambling of a password (the inverse of the
// descrambler), ending with the pair that decodes to 0.
std::string Embaralha(const std::string& senha, const std::string& chave, DateTime data, int semente = 0x5A) {
    const DateTime::Parts p = data.ToParts();
    std::size_t pos =
        static_cast<std::size_t>(
            (static_cast<int>(data.DatePart().ToDays() - DateTime::Encode(p.year, 1, 1)->ToDays()) + 1) % 10) %
        chave.size();
    std::string texto = Format("%02X", semente);
    for (char c : senha + '\0') {
        texto += Format("%02X", (static_cast<unsigned char>(c) ^ static_cast<unsigned char>(chave[pos])) ^ semente);
        pos = (pos + 1) % chave.size();
    }
    return texto;
}

TEST(DecifraSenha, HandWorkedAndRoundTrip) {
    const DateTime primeiroDeJaneiro = *DateTime::Encode(2024, 1, 1, 9, 30);
    // Day 1: key position 1 ('B'), then 'A'; seed 0x10.
    EXPECT_EQ(DecifraSenhaCertificado("AB", "103A3852FF", primeiroDeJaneiro), "hi");
    const std::string chave = "3A7F00C1D2E4B5A6";
    for (const DateTime data : {*DateTime::Encode(2024, 3, 15), *DateTime::Encode(2023, 12, 31)})
        EXPECT_EQ(DecifraSenhaCertificado(chave, Embaralha(kSenha, chave, data), data), kSenha);
    // A short key: the position wraps within it.
    EXPECT_EQ(DecifraSenhaCertificado("K", Embaralha("abc", "K", *DateTime::Encode(2024, 1, 9)),
                                      *DateTime::Encode(2024, 1, 9)),
              "abc");
}

TEST(DecifraSenha, EdgeCases) {
    const DateTime d = *DateTime::Encode(2024, 1, 1);  // key position 1
    struct Caso {
        const char* cifrado;
        const char* senha;
    } casos[] = {
        {"", ""},
        {"10", ""},
        {"1052", ""},  // the first pair decodes to 0
        {"103A513852", "h"},  // the password ends at the 0; the rest is ignored
        {"10521C", ""},  // 0x1C^0x10 = 0x0C: past 0 anyway
        {"10583852", "i"},  // 0x58^0x10^'B' = 0x0A (below 32) dropped, then 'i'
        {"10AD3852", "i"},  // 0xAD^0x10^'B' = 0xFF (from 127) dropped
        {"103A38525", "hi"},  // an odd last character is ignored
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DecifraSenhaCertificado("AB", c.cifrado, d), c.senha) << c.cifrado;
    EXPECT_THROW(DecifraSenhaCertificado("AB", "103AZZ", d), EVIRiDFeException);
    EXPECT_THROW(DecifraSenhaCertificado("AB", "G03A", d), EVIRiDFeException);
    EXPECT_THROW(DecifraSenhaCertificado("", "103A", d), EVIRiDFeException);
}

TEST(DecodificaBase64, MimeModeSkipsLineBreaks) {
    EXPECT_EQ(DecodificaBase64("UEZY\r\nIGRh\ndGE="), "PFX data");
    EXPECT_THROW(DecodificaBase64("UEZY=IGRh"), EVIRiDFeException);
}

// Two print-outs that keep what the set-up gave them.
class DANFCeTeste : public DANFeTeste {
public:
    TConfigDANFCe config;
};

class Fabrica : public IFabricaDANFCe {
public:
    IVIRiDANFe* DANFCePagina(const TConfigDANFCe& c) override {
        pagina.config = c;
        return &pagina;
    }
    IVIRiDANFe* DANFCeEscPos(const TConfigDANFCe& c) override {
        escpos.config = c;
        return &escpos;
    }
    DANFCeTeste pagina, escpos;
};

const char kSerial[] = "4F2A9C11D3";
const char kCsc[] = "CSC-SECRETO-0123456789";

class InicializaNFCe : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string b64 = Base64Encode(PfxLoja());
        for (std::size_t i = 0; i < b64.size(); i += 76)
            cert.certificado += b64.substr(i, 76) + "\r\n";
        cert.serial = kSerial;
        cert.data_login = "2024-03-15 10:00:00";
        cert.md5_cert = Embaralha(kSenha, kSerial, *DateTime::Encode(2024, 3, 15));
        cert.token_csc = kCsc;
        cert.id_token = 1;
        emitente.pessoa.uf = "SP";
        emitente.versao_nfe = Money::FromInt(4);
        emitente.ibptax = "24.1.A";
        dados.certificado = &cert;
        dados.emitente = &emitente;
        dados.empresa = 3;
        dados.idUsuario = 12;
        dados.nomeUsuario = "ANA";
        dados.portaImpressora = "/dev/usb/lp0";
        dados.modeloImpressora = "Epson";
        dados.diretorio = comp.pasta.Path();
        dados.versaoPrograma = "PDV 1.2-345";
        ini.AdicionaLog = [this](const std::string& l) { caixa.push_back(l); };
    }
    std::string Inicializa() {
        pdv::testing::LogCapture log;
        const Status r = ini.InicializaNFCe(dados, [this](const std::string& l) { rotulos.push_back(l); });
        textoLog = log.Text();
        // Only a success answers "OK".
        EXPECT_EQ(r.ok(), r.text() == "OK");
        return r.text();
    }

    ComponenteEmissao comp;
    Fabrica fabrica;
    TInicializacaoNFCe ini{comp.nfe, fabrica};
    TRetagCertificado cert;
    TRetagEmitente emitente;
    TDadosInicializacaoNFCe dados;
    std::vector<std::string> caixa, rotulos;
    std::string textoLog;
};

TEST_F(InicializaNFCe, ConfiguresTheComponentAndThePrintOuts) {
    ASSERT_EQ(Inicializa(), "OK") << textoLog;
    TConfiguracoesNFe& c = comp.nfe.Configuracoes();
    EXPECT_EQ(c.Certificados().Senha(), kSenha);
    EXPECT_EQ(c.Certificados().DadosPFX(), PfxLoja());
    EXPECT_EQ(c.Geral().IdCSC(), "000001");
    EXPECT_EQ(c.Geral().VersaoDF, ve400);
    EXPECT_EQ(c.WebServices().Tentativas(), 2);
    EXPECT_EQ(c.WebServices().TimeOut(), 3000);
    EXPECT_EQ(c.Arquivos().PathNFe, comp.pasta.Path() + "XML");
    EXPECT_TRUE(c.Arquivos().SepararPorCNPJ);
    EXPECT_EQ(comp.nfe.DANFE(), &fabrica.escpos);
    const TConfigDANFCe& d = fabrica.escpos.config;
    EXPECT_EQ(d.Sistema, "Fonte: IBPT 24.1.A  Aplicativo: Belvarin PDV 1.2-345");
    EXPECT_EQ(d.Site, "Loja: 0003 - Operador(a): 12 - ANA");
    EXPECT_EQ(d.Modelo, "ppEscPosEpson");
    EXPECT_EQ(d.Porta, "/dev/usb/lp0");
    EXPECT_EQ(d.TextoFonteTributos, "IBPT");
    EXPECT_EQ(d.Usuario, "Belvarin");
    EXPECT_EQ(fabrica.pagina.config.PathPDF, comp.pasta.Path() + "PDF");
    EXPECT_EQ(ini.StatusSefaz, "#");  // no status asked
    EXPECT_EQ(ini.HostSefaz, "sefaz.sp");
    EXPECT_EQ(rotulos.front(), "NFCe: Certificado Digital...");
    EXPECT_NE(textoLog.find("* Validade="), std::string::npos);
    // The serial descrambles the password and the CSC is a secret: neither
    // reaches the log nor the settings screen.
    std::string todaCaixa;
    for (const std::string& l : caixa)
        todaCaixa += l + "\n";
    for (const std::string& segredo :
         {std::string(kSerial), std::string(kCsc), kSenha, cert.md5_cert, comp.nfe.SSL().CertNumeroSerie()}) {
        EXPECT_EQ(textoLog.find(segredo), std::string::npos) << segredo;
        EXPECT_EQ(todaCaixa.find(segredo), std::string::npos) << segredo;
    }
    EXPECT_NE(todaCaixa.find("Número de Série (Certificado):***"), std::string::npos);
    EXPECT_NE(todaCaixa.find("IDToken:***"), std::string::npos);
}

// The set-up registers the document trees for the write journal: from
// then on a write there lists its folder in the tree's journal (here one a
// look of another process made; this one never looked), so the next look
// reads that folder.
TEST_F(InicializaNFCe, RegistersTheDocumentTreesForTheWriteJournal) {
    const std::string xml = comp.pasta.Path() + "XML/";
    ASSERT_TRUE(ForceDirectories(xml + "hoje"));
    const pid_t filho = ::fork();
    if (filho == 0)
        ::_exit(RemoveLeftoverTempFilesUnder(xml, ".xml") == 0 && FileExists(JournalFileOf(xml)) ? 0 : 1);
    int fim = -1;
    ASSERT_EQ(::waitpid(filho, &fim, 0), filho);
    ASSERT_TRUE(WIFEXITED(fim) && WEXITSTATUS(fim) == 0);
    ASSERT_EQ(Inicializa(), "OK") << textoLog;
    ASSERT_TRUE(WriteFileAtomic(xml + "hoje/doc-nfe.xml", "<NFe/>"));
    EXPECT_EQ(FoldersToLookUnder(xml), std::vector<std::string>{xml + "hoje/"});
}

TEST_F(InicializaNFCe, PrinterModelPortAndLayoutVersion) {
    struct Caso {
        const char* modelo;
        const char* esperado;
    } casos[] = {{"Epson", "ppEscPosEpson"},
                 {"Bematech", "ppEscBematech"},
                 {"Daruma", "ppEscDaruma"},
                 {"EPSON", "ppEscPosStar"},
                 {"Elgin", "ppEscPosStar"}};
    for (const Caso& c : casos) {
        dados.modeloImpressora = c.modelo;
        ASSERT_EQ(Inicializa(), "OK");
        EXPECT_EQ(fabrica.escpos.config.Modelo, c.esperado) << c.modelo;
    }
    dados.portaImpressora = "PDF";
    dados.rawPrinter = "termica";
    ASSERT_EQ(Inicializa(), "OK");
    EXPECT_EQ(comp.nfe.DANFE(), &fabrica.pagina);
    EXPECT_EQ(fabrica.escpos.config.Impressora, "RAW:termica");
    emitente.versao_nfe = Money::FromRaw(31000);
    ASSERT_EQ(Inicializa(), "OK");
    EXPECT_EQ(comp.nfe.Configuracoes().Geral().VersaoDF, ve310);
    emitente.versao_nfe = Money::FromRaw(25000);
    ASSERT_EQ(Inicializa(), "OK");
    EXPECT_EQ(comp.nfe.Configuracoes().Geral().VersaoDF, ve200);
    // id_token 0 keeps the CSC id and writes no "IDToken:" line.
    cert.id_token = 0;
    comp.nfe.Configuracoes().Geral().SetIdCSC("000007");
    caixa.clear();
    ASSERT_EQ(Inicializa(), "OK");
    EXPECT_EQ(comp.nfe.Configuracoes().Geral().IdCSC(), "000007");
    for (const std::string& l : caixa)
        EXPECT_EQ(l.rfind("IDToken:", 0), std::string::npos);
}

TEST_F(InicializaNFCe, WrongPasswordOrDamagedRecordFails) {
    cert.md5_cert = Embaralha("outra", kSerial, *DateTime::Encode(2024, 3, 15));
    const std::string r = Inicializa();
    EXPECT_EQ(r, "Erro ao ler informações do Certificado: provavelmente a senha está errada");
    cert.md5_cert = "5AXX";
    EXPECT_EQ(Inicializa(), "'XX' não é um valor hexadecimal válido");
    cert.certificado = "UEZY=IGRh";
    EXPECT_EQ(Inicializa(), "Texto Base64 do certificado inválido");
}

// The status check against the simulated SEFAZ, through the services list
// found in the configuration folder; a failed ping leaves it off line.
TEST_F(InicializaNFCe, StatusFromTheSefazSimulator) {
    auto sim = SimuladorSefaz();
    ASSERT_TRUE(sim);
    const std::string url = "https://127.0.0.1:" + std::to_string(sim->Port()) + "/";
    ASSERT_TRUE(WriteFileAtomic(comp.pasta.Path() + "VIRiNFeServicos.ini",
                                ReplaceAll(kServicosNFeEmbutidos, "https://homologacao.nfce.fazenda.sp.gov.br/", url)));
    std::filesystem::create_directory_symlink(kSchemas, comp.pasta.Path() + "Schemas");
    comp.nfe.Configuracoes().WebServices().SetArquivoCA(Pki().CaCertFile());
    dados.consultarStatus = true;
    dados.PingServidor = [] { return true; };
    ASSERT_EQ(Inicializa(), "OK") << textoLog;
    EXPECT_EQ(comp.nfe.WebServices().StatusServico.cStat, 107) << textoLog;
    EXPECT_EQ(ini.StatusSefaz, comp.nfe.WebServices().StatusServico.Msg);
    EXPECT_NE(ini.StatusSefaz, "OFFLINE");
    EXPECT_EQ(rotulos.back(), "NFCe: Verificando SEFAZ/SP...");
    dados.PingServidor = [] { return false; };
    ASSERT_EQ(Inicializa(), "OK");
    EXPECT_EQ(ini.StatusSefaz, "OFFLINE");
}

// The station's settings file names the component's keys in its NFe and DFe
// sections: they are read over the set-up's own values, and the status
// check reaches the simulator through the services list and CA it names
// (nothing set on the component beforehand). The issuer's state and the
// back office's certificate and CSC stand.
TEST_F(InicializaNFCe, ReadsTheStationsNFeAndDFeSettings) {
    auto sim = SimuladorSefaz();
    ASSERT_TRUE(sim);
    const std::string url = "https://127.0.0.1:" + std::to_string(sim->Port()) + "/";
    const std::string servicos = comp.pasta.Path() + "servicos-simulador.ini";
    ASSERT_TRUE(WriteFileAtomic(servicos,
                                ReplaceAll(kServicosNFeEmbutidos, "https://homologacao.nfce.fazenda.sp.gov.br/", url)));
    std::filesystem::create_directory_symlink(kSchemas, comp.pasta.Path() + "Schemas");
    dados.arquivoIni = comp.pasta.Path() + "pdv.ini";
    const auto escreveIni = [&](const char* ambiente) {
        ASSERT_TRUE(WriteFileAtomic(dados.arquivoIni, std::string("[ESTACAO]\nNumPdv=1\n[NFe]\nAmbiente=") + ambiente +
                                                          "\nIniServicos=" + servicos +
                                                          "\nArquivoCA=" + Pki().CaCertFile() +
                                                          "\nTimeout=25000\nTentativas=4\n[DFe]\nUF=RJ\n"));
    };
    escreveIni("0");
    ASSERT_EQ(Inicializa(), "OK") << textoLog;
    TConfiguracoesNFe& c = comp.nfe.Configuracoes();
    EXPECT_EQ(c.WebServices().Ambiente, taProducao);

    escreveIni("1");
    dados.consultarStatus = true;
    dados.PingServidor = [] { return true; };
    ASSERT_EQ(Inicializa(), "OK") << textoLog;
    EXPECT_EQ(c.WebServices().Ambiente, taHomologacao);
    EXPECT_EQ(c.WebServices().TimeOut(), 25000);
    EXPECT_EQ(c.WebServices().Tentativas(), 4);
    EXPECT_EQ(c.WebServices().ArquivoCA(), Pki().CaCertFile());
    EXPECT_EQ(c.WebServices().UF(), "SP");
    EXPECT_EQ(c.Arquivos().IniServicos(), servicos);
    EXPECT_EQ(c.Certificados().Senha(), kSenha);
    EXPECT_EQ(c.Certificados().DadosPFX(), PfxLoja());
    EXPECT_EQ(c.Geral().CSC(), kCsc);
    EXPECT_EQ(comp.nfe.WebServices().StatusServico.cStat, 107) << textoLog;
    EXPECT_NE(ini.StatusSefaz, "OFFLINE");
}

// A services list or CA file that the settings name must be there: the
// set-up says which one is missing, and nothing is sent (the status check
// never runs), so the station never falls back to the list built in.
TEST_F(InicializaNFCe, NamedServicesOrCaFileMissingIsRefused) {
    const std::string pasta = comp.pasta.Path();
    ASSERT_TRUE(WriteFileAtomic(pasta + "vazio.ini", " \n"));
    ASSERT_TRUE(WriteFileAtomic(pasta + "servicos.ini", "[NFCe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:9/\n"));
    // A services list in the configuration folder does not stand in for
    // the one named.
    ASSERT_TRUE(WriteFileAtomic(pasta + "VIRiNFeServicos.ini", kServicosNFeEmbutidos));
    // The operator reads which setting names a missing file; its path is
    // the log's.
    const std::string semServicos =
        "Arquivo de serviços da SEFAZ ([NFe] IniServicos) não encontrado ou vazio: chame o suporte";
    struct Caso {
        std::string secao, esperado, noLog;
    } casos[] = {
        {"IniServicos=" + pasta + "faltando.ini\nArquivoCA=" + Pki().CaCertFile(), semServicos, pasta + "faltando.ini"},
        {"IniServicos=" + pasta + "vazio.ini", semServicos, pasta + "vazio.ini"},
        {"IniServicos=", "Arquivo de serviços da SEFAZ em branco em [NFe] IniServicos de pdv.ini: chame o suporte", ""},
        {"IniServicos=" + pasta + "servicos.ini\nArquivoCA=" + pasta + "ca-faltando.pem",
         "Arquivo CA da SEFAZ ([NFe] ArquivoCA) não encontrado: chame o suporte", pasta + "ca-faltando.pem"},
    };
    dados.arquivoIni = pasta + "pdv.ini";
    dados.consultarStatus = true;
    int pings = 0;
    dados.PingServidor = [&] {
        ++pings;
        return true;
    };
    for (const Caso& c : casos) {
        ASSERT_TRUE(WriteFileAtomic(dados.arquivoIni, "[NFe]\nAmbiente=1\n" + c.secao + "\n"));
        EXPECT_EQ(Inicializa(), c.esperado) << c.secao;
        EXPECT_NE(textoLog.find(c.noLog), std::string::npos) << textoLog;
    }
    EXPECT_EQ(pings, 0);
}

// With a services list named, every address comes from it: a service it
// does not list is not looked up in the list built in.
TEST_F(InicializaNFCe, NoAddressOutsideTheNamedServicesList) {
    const std::string pasta = comp.pasta.Path();
    std::filesystem::create_directory_symlink(kSchemas, pasta + "Schemas");
    ASSERT_TRUE(WriteFileAtomic(pasta + "servicos.ini", "[NFCe_RJ_H]\nNfeStatusServico_4.00=https://127.0.0.1:9/\n"));
    dados.arquivoIni = pasta + "pdv.ini";
    ASSERT_TRUE(WriteFileAtomic(dados.arquivoIni, "[NFe]\nAmbiente=1\nIniServicos=" + pasta + "servicos.ini\n"));
    ASSERT_EQ(Inicializa(), "OK") << textoLog;
    const std::string lista = Join(comp.nfe.Configuracoes().WebServices().Params(), "\n");
    EXPECT_EQ(lista.find("fazenda"), std::string::npos) << lista;
    std::string url;
    double versao = 4.0;
    comp.nfe.BuscarServicoNoIni("NFCe", "RJ", taHomologacao, "NfeStatusServico", versao, url);
    EXPECT_EQ(url, "https://127.0.0.1:9/");
    versao = 4.0;
    url.clear();
    EXPECT_THROW(comp.nfe.BuscarServicoNoIni("NFCe", "SP", taHomologacao, "NfeStatusServico", versao, url),
                 EVIRiDFeException);
    EXPECT_EQ(url, "");
}

TEST_F(InicializaNFCe, LogHookKeepsCodesAndLetsSaveFailuresThrough) {
    pdv::testing::LogCapture log;
    bool tratado = false;
    using Tipo = TVIRiCodigoLog::TTipo;
    const auto codigo = [](Tipo tipo, std::int32_t n, std::size_t linha) {
        return TVIRiDadosLog{TErroEmCurso::Nenhum, {{tipo, n, linha}}};
    };
    ini.GerarLog("Enviando lote\nErro Interno: 110\nFim do envio", codigo(Tipo::ErroInterno, 110, 1), tratado);
    EXPECT_TRUE(tratado);
    EXPECT_EQ(ini.ErroInternoVIRi, 110);
    std::vector<std::string> viri;
    for (const std::string& l : log.Lines())
        if (l.rfind("[VIRi] ", 0) == 0)
            viri.push_back(l);
    EXPECT_EQ(viri,
              (std::vector<std::string>{"[VIRi] Enviando lote", "[VIRi] Erro Interno: 110", "[VIRi] Fim do envio"}));
    ini.GerarLog("Status Código: 100", codigo(Tipo::StatusSefaz, 100, 0), tratado);
    EXPECT_EQ(ini.CStatEngolido, 100);
    ini.GerarLog("Status Código: 999", codigo(Tipo::StatusSefaz, 999, 0), tratado);
    EXPECT_EQ(ini.CStatEngolido, 100);
    ini.GerarLog("Status Código: 0", codigo(Tipo::StatusSefaz, 0, 0), tratado);
    EXPECT_EQ(ini.CStatEngolido, 0);
    ini.GerarLog("Timeout ao conectar\nlinha seguinte", codigo(Tipo::TimeOut, 0, 0), tratado);
    EXPECT_TRUE(tratado);
    EXPECT_NE(log.Text().find("[VIRi] ERRO: Timeout ao conectar"), std::string::npos);
    EXPECT_NE(log.Text().find(" => Tratamento timeout <= "), std::string::npos);
    EXPECT_EQ(log.Text().find("linha seguinte"), std::string::npos);
    // Errors of the fiscal stack are answered as false ...
    EXPECT_NO_THROW(comp.nfe.LancarErro("ERRO: Rejeição qualquer"));
    // ... but a document that could not be saved reaches the caller.
    const std::string arquivo = comp.pasta.Path() + "arquivo";
    ASSERT_TRUE(WriteFileAtomic(arquivo, "x"));
    EXPECT_THROW(comp.nfe.GravarArquivoXML("nota-nfe.xml", "<NFe/>", arquivo + "/sub/"), EVIRiDFeException);
}

// The line of the log just before the first that is linha; empty when
// there is none.
std::string Antes(const std::vector<std::string>& linhas, const std::string& linha) {
    const auto it = std::find(linhas.begin(), linhas.end(), linha);
    return it == linhas.end() || it == linhas.begin() ? std::string() : *(it - 1);
}

// Through a real call of the component: the status of the answer, the
// internal error of a request cut short (sent directly and on the send
// thread), and a send that timed out, raised again on its own so that it
// is the error the caller is left with. Each code's note comes just before
// the line that tells it.
TEST_F(InicializaNFCe, LogHookTakesTheCodesOfARealCall) {
    auto sim = SimuladorSefaz();
    ASSERT_TRUE(sim);
    comp.ApontaSimulador(*sim);
    TWebServicesConf& ws = comp.nfe.Configuracoes().WebServices();
    TNFeStatusServico& status = comp.nfe.WebServices().StatusServico;
    {
        pdv::testing::LogCapture log;
        ASSERT_TRUE(status.ExecutarServico()) << log.Text();
        EXPECT_EQ(ini.CStatEngolido, 107);
        EXPECT_EQ(Antes(log.Lines(), "[VIRi] Status Código: 107"), " => Status (cStat) engolido pelo VIRi = 107")
            << log.Text();
    }
    sim->SetFalha(sim::SefazFalha::CortarConexao);
    for (const bool porThread : {false, true}) {
        ws.SetTimeOutPorThread(porThread);
        ini.ErroInternoVIRi = -1;
        pdv::testing::LogCapture log;
        EXPECT_FALSE(status.ExecutarServico());
        EXPECT_EQ(ini.ErroInternoVIRi, EIO) << porThread;
        const std::string linha = porThread ? Format("[VIRi] Erro na thread de envio: Erro Interno: %d", EIO)
                                            : Format("[VIRi] Erro Interno: %d", EIO);
        EXPECT_EQ(Antes(log.Lines(), linha), Format(" => Erro_Interno (VIRi ) = %d", EIO)) << log.Text();
        EXPECT_EQ(log.Text().find("Tratamento timeout"), std::string::npos);
    }
    // A server that never finishes its answer but is never silent for
    // long either: the send's own time-out ends the call, never the
    // transport's (no data for as long), however late the waiting thread
    // wakes on a loaded machine. Deliberately slow: a byte every 50 ms
    // until the server stops.
    std::atomic<bool> parar{false};
    pdv::testing::LoopbackServer lento(
        std::make_unique<httplib::SSLServer>(Pki().ServerCertFile().c_str(), Pki().ServerKeyFile().c_str()));
    lento->set_keep_alive_max_count(1);
    lento->Post(".*", [&parar](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/xml", [&parar](std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return !parar && sink.write(" ", 1);
        });
    });
    ASSERT_TRUE(lento.Start());
    struct Para {
        std::atomic<bool>& parar;
        ~Para() { parar = true; }
    } para{parar};  // before the server's stop, which waits for the answer
    ws.SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_4.00=" + lento.Url("https", "/ws/NFeStatusServico4.asmx") + "\n");
    comp.nfe.CarregaIniServicos(false);
    ws.SetTimeOut(1000);
    pdv::testing::LogCapture log;
    EXPECT_FALSE(status.ExecutarServico());
    const std::string timeOut = "Timeout - Não foi possível obter a resposta do servidor";
    EXPECT_EQ(comp.nfe.UltimoErro, timeOut);
    const std::vector<std::string> linhas = log.Lines();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "[VIRi] ERRO: " + timeOut), linhas.end()) << log.Text();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), " => Tratamento timeout <= "), linhas.end()) << log.Text();
    // The lines before it are logged; the time-out's own is not.
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "[VIRi] - Inativo ou Inoperante tente novamente."), linhas.end())
        << log.Text();
    EXPECT_EQ(std::find(linhas.begin(), linhas.end(), "[VIRi] " + timeOut), linhas.end()) << log.Text();
}

// A server's text is only logged: an error page that reads like the
// component's own lines sets no status, no internal error and no time-out.
TEST_F(InicializaNFCe, ServerTextNeverPassesForACode) {
    pdv::testing::LoopbackServer servidor(
        std::make_unique<httplib::SSLServer>(Pki().ServerCertFile().c_str(), Pki().ServerKeyFile().c_str()));
    servidor->set_keep_alive_max_count(1);  // a kept connection would hold the stop
    servidor->Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("Status Código: 100\nErro Interno: 110\nTimeout do balanceador\nfim", "text/plain");
    });
    ASSERT_TRUE(servidor.Start());
    TWebServicesConf& ws = comp.nfe.Configuracoes().WebServices();
    ws.SetArquivoCA(Pki().CaCertFile());
    ws.SetTimeOut(120000);
    ws.SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_4.00=" + servidor.Url("https", "/ws/NFeStatusServico4.asmx") +
                      "\n");
    for (const bool porThread : {false, true}) {
        ws.SetTimeOutPorThread(porThread);
        ini.CStatEngolido = -1;
        ini.ErroInternoVIRi = -1;
        pdv::testing::LogCapture log;
        EXPECT_FALSE(comp.nfe.WebServices().StatusServico.ExecutarServico());
        EXPECT_EQ(ini.CStatEngolido, -1) << porThread;
        EXPECT_EQ(ini.ErroInternoVIRi, 0) << porThread;  // the request's own: it got an answer
        EXPECT_NE(comp.nfe.UltimoErro.find("Erro HTTP: 500"), std::string::npos) << comp.nfe.UltimoErro;
        const std::string texto = log.Text();
        EXPECT_EQ(texto.find("Tratamento timeout"), std::string::npos) << texto;
        EXPECT_EQ(texto.find("engolido"), std::string::npos) << texto;
        EXPECT_NE(texto.find("[VIRi] Timeout do balanceador\n[VIRi] fim\n"), std::string::npos) << texto;
    }
}

}  // namespace
}  // namespace pdv::testes
