// Drill: a power cut while a sale is issued. The issuing runs in a forked
// child against the SEFAZ simulator (a program of its own) on a real
// SQLite file and XML/ folder; the cut falls at one sync point of the
// issuing, then at the next, and so on over every one: the child dies
// there and the station's folder is rebuilt from what its syncs had put on
// the disk (testsupport/cortedeenergia.h). The restart is what the station
// does by itself: the next issuing of the sale. Every sale must end with
// the document SEFAZ authorised stored on the till under its key, no 539
// on the way, one key per number, and no temporary file of an interrupted
// write left behind. Every cut is made under both models of the disk: one
// that keeps a name only with its folder's sync, and one whose journal may
// keep a rename before the renamed file's data (XFS, ext4 data=writeback).

#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/drillprocesso.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/tests/simuladoresemissao.h"
#include "fiscal/issuing/webservices.h"
#include "platform/fileutils.h"
#include "platform/httpclient.h"
#include "platform/strutils.h"
#include "testsupport/cortedeenergia.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

namespace pdv::testes {
namespace {

// Bounds the cuts of one issuing (it has fewer sync points than this).
constexpr int kMaximoCortes = 40;
// A restart that answered a duplicate key (539) ends with this code.
constexpr int kCodigo539 = 4;

// Runs in the child: the cut armed at ponto (none when 0), the sale issued;
// never returns.
[[noreturn]] void Filho(BancadaEmissao& b, testing::CorteDeEnergia& corte, int venda, int ponto,
                        testing::ModeloDeDisco modelo) {
    int codigo = 3;
    try {
        testing::LogCapture log;
        corte.Arma(ponto, modelo);
        const Status s = b.Emitir(venda);
        if (!s.ok())
            std::fprintf(stderr, "venda %d (corte %d): %s\n", venda, ponto, s.text().c_str());
        codigo = s.ok() ? 0 : 1;
        if (Contem(log.Text(), "cStat efetivo = 539")) {
            std::fprintf(stderr, "venda %d: 539 na emissão\n", venda);
            codigo = kCodigo539;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "venda %d: %s\n", venda, e.what());
    }
    ::_exit(codigo);
}

// The parent's connections closed: none crosses a fork, and the database
// is whole in its file (the log taken in) before its images are taken.
void Fecha(BancadaEmissao& b) {
    b.dm.conSQLite.Close();
    b.dm.cnxDados.Close();
    HttpFechaConexoesMantidas();
}

// The child's end: its exit code, or -signal when killed.
int Executar(BancadaEmissao& b, testing::CorteDeEnergia& corte, int venda, int ponto,
             testing::ModeloDeDisco modelo = testing::ModeloDeDisco::Ordenado) {
    Fecha(b);
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(b, corte, venda, ponto, modelo);
    return Aguardar(pid);
}

// The temporary files of interrupted writes under the folder.
std::vector<std::string> Temporarios(const std::string& pasta) {
    std::vector<std::string> r;
    std::error_code erro;
    for (std::filesystem::recursive_directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
        if (IsLeftoverTempName(it->path().filename().string()))
            r.push_back(it->path().string());
    return r;
}

void CortaEmCadaPonto(testing::ModeloDeDisco modelo) {
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM)) << sefaz.programa.Output();
    testing::TempFolder estacao("corte-estacao");
    testing::TempFolder imagens("corte-imagens");
    BancadaEmissao b(estacao.Path(), true);
    b.ApontaSefaz(sefaz.porta, sefaz.ca);
    RetaguardaDaBancada retaguarda;
    ASSERT_EQ(retaguarda.Liga(b, "{PDV-CORTE}"), "");
    DANFeTeste danfe;
    b.nfe.SetDANFE(&danfe);
    // One whole issuing here readies what every child shares.
    b.NovaVenda(1, "11.00");
    ASSERT_TRUE(b.Emitir(1).ok());

    testing::CorteDeEnergia corte(b.Pasta(), imagens.Path());
    // The sync points of one issuing, counted on a sale of its own.
    b.NovaVenda(2, "12.00");
    Fecha(b);
    corte.MarcaDuravel();
    ASSERT_EQ(Executar(b, corte, 2, 0), 0);
    const int pontos = corte.Sincronizacoes();
    ASSERT_GE(pontos, 3) << "the signed document, its row and the authorised document are synced";

    std::vector<int> vendas{2};
    int cortados = 0;
    for (int ponto = 1; ponto <= std::min(pontos + 1, kMaximoCortes); ++ponto) {
        const int venda = 2 + ponto;
        vendas.push_back(venda);
        b.NovaVenda(venda, std::to_string(10 + venda % 50) + ".00");
        Fecha(b);
        corte.MarcaDuravel();
        const int fim = Executar(b, corte, venda, ponto, modelo);
        if (fim == 0)
            continue;  // the issuing had fewer sync points this time
        ASSERT_EQ(fim, -SIGKILL) << "venda " << venda << ", corte " << ponto;
        ++cortados;
        std::string falha;
        ASSERT_TRUE(corte.Restaura(falha)) << falha;
        // The restart: the sale issued again until it ends.
        int restart = -1;
        for (int tentativa = 0; tentativa < 3 && restart != 0 && restart != kCodigo539; ++tentativa)
            restart = Executar(b, corte, venda, 0);
        EXPECT_EQ(restart, 0) << "venda " << venda << " after the cut at sync point " << ponto << " of " << pontos;
        EXPECT_EQ(Temporarios(b.PastaXML()), std::vector<std::string>{}) << "venda " << venda;
        EXPECT_EQ(Temporarios(b.nfe.Configuracoes().Arquivos().PathSalvar()), std::vector<std::string>{})
            << "venda " << venda;
    }
    EXPECT_GE(cortados, std::min(pontos, kMaximoCortes) - 1) << "cuts that landed inside the issuing";

    // Every key ever signed is on the till, in XML/ or among the documents
    // that stepped aside.
    std::map<std::string, std::set<std::string>> assinadasPorNumero = b.ChavesAssinadas();
    for (const int venda : vendas) {
        const LinhaCupom l = b.Linha(venda);
        ASSERT_EQ(l.chave.size(), 44u) << "venda " << venda;
        EXPECT_EQ(l.status, "V") << "venda " << venda;
        EXPECT_EQ(StrToIntDef(l.chave.substr(25, 9), -1), venda) << "the key names the sale's number";
        EXPECT_EQ(assinadasPorNumero[Format("%.9d", venda)], std::set<std::string>{l.chave})
            << "venda " << venda << ": one key for its number";
        // The authorised document of the key SEFAZ holds is on the till.
        const std::string arquivo = b.ArquivoDaChave(l.chave);
        ASSERT_FALSE(arquivo.empty()) << "venda " << venda << ": no XML of " << l.chave;
        const std::string xml = LerArquivo(arquivo);
        EXPECT_TRUE(Contem(xml, "<nfeProc") && Contem(xml, "<chNFe>" + l.chave + "</chNFe>")) << arquivo;
        b.nfe.NotasFiscais().Clear();
        EXPECT_TRUE(b.nfe.Consultar(l.chave)) << "venda " << venda;
        EXPECT_EQ(b.nfe.WebServices().Consulta.cStat, 100) << "venda " << venda;
        // Uploaded under that key.
        const auto enviadas = retaguarda.sim->Sales();
        const auto enviada = enviadas.find(b.retaguarda.IdentidadeVenda(venda));
        ASSERT_NE(enviada, enviadas.end()) << "venda " << venda << " uploaded";
        EXPECT_EQ(enviada->second, l.chave) << "venda " << venda;
    }
    b.nfe.SetDANFE(nullptr);
}

// The drill's own disk: what a sync put there comes back after the cut,
// under both models, also for a file appended to through a descriptor open
// for writing only (as the journal of the writes is); what was appended
// after its last sync does not.
TEST(EmissaoCorteDrill, TheCutKeepsWhatASyncOfAWriteOnlyAppendPutOnTheDisk) {
    for (const testing::ModeloDeDisco modelo :
         {testing::ModeloDeDisco::Ordenado, testing::ModeloDeDisco::RenomeiaAntesDosDados}) {
        testing::TempFolder estacao("corte-disco");
        testing::TempFolder imagens("corte-disco-imagens");
        const std::string arquivo = estacao.Path() + "/lista";
        ASSERT_TRUE(WriteFileAtomic(arquivo, "a\n"));
        testing::CorteDeEnergia corte(estacao.Path(), imagens.Path());
        corte.MarcaDuravel();
        const pid_t pid = ::fork();
        if (pid == 0) {
            corte.Arma(2, modelo);
            const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, "b\n", 2) == 2 && ::fdatasync(fd) == 0 && ::write(fd, "c\n", 2) == 2;
            (void)::fsync(fd);  // the cut
            ::_exit(ok ? 0 : 1);
        }
        ASSERT_EQ(Aguardar(pid), -SIGKILL);
        std::string falha;
        ASSERT_TRUE(corte.Restaura(falha)) << falha;
        EXPECT_EQ(LerArquivo(arquivo), "a\nb\n");
    }
}

TEST(EmissaoCorteDrill, PowerCutAtEverySyncPointLosesNoAuthorisedDocument) {
    CortaEmCadaPonto(testing::ModeloDeDisco::Ordenado);
}

TEST(EmissaoCorteDrill, PowerCutOnADiskThatKeepsRenamesBeforeDataLosesNoAuthorisedDocument) {
    CortaEmCadaPonto(testing::ModeloDeDisco::RenomeiaAntesDosDados);
}

}  // namespace
}  // namespace pdv::testes

#if defined(__SANITIZE_ADDRESS__)
// The drill forks this process some eighty times: a small quarantine of freed
// memory keeps each fork (and its copy of the page tables) cheap.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
