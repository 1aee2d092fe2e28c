// Drill: the issuing process is killed (SIGKILL) at random points while it
// authorises sales against the SEFAZ simulator (a program of its own), on a
// real SQLite file and XML/ folder; each sale is then issued again as after
// a restart. Every sale must end with one authorised document: its row
// holds the key SEFAZ authorised for its number, XML/ holds that document
// with its protocol, no key serves two sales, and no sale ever got a second
// key signed.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/substituicaonfce.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/drillprocesso.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/tests/simuladoresemissao.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "simulators/backoffice/backofficesim.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pdv::testes {
namespace {

constexpr int kVendas = 5;
constexpr int kMortesPorVenda = 10;

// Runs in the child: the sale issued on the bench the parent made (its
// database connection closed, opened again here); never returns.
[[noreturn]] void Filho(BancadaEmissao& b, int venda) {
    int codigo = 3;
    try {
        const Status s = b.Emitir(venda);
        if (!s.ok())
            std::fprintf(stderr, "venda %d: %s\n", venda, s.text().c_str());
        codigo = s.ok() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "venda %d: %s\n", venda, e.what());
    }
    ::_exit(codigo);
}

// The child's end: its exit code, or -signal when killed.
int Executar(BancadaEmissao& b, int venda) {
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(b, venda);
    return Aguardar(pid);
}

// Kills the child after the delay unless it ended first; true when killed.
// A child that ended first leaves in duracaoUs about how long it ran.
bool ExecutarEMatar(BancadaEmissao& b, int venda, std::chrono::microseconds atraso, long& duracaoUs) {
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(b, venda);
    return MataAposAtraso(pid, inicio, atraso, duracaoUs);
}

TEST(EmissaoDrill, KilledWhileAuthorisingEverySaleEndsWithOneAuthorisedDocument) {
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM)) << sefaz.programa.Output();
    testing::TempFolder estacao("drill-estacao");
    BancadaEmissao b(estacao.Path(), true);
    b.ApontaSefaz(sefaz.porta, sefaz.ca);
    // The back office the authorised documents are uploaded to (this
    // process serves it; the children reach it on loopback).
    RetaguardaDaBancada retaguarda;
    ASSERT_EQ(retaguarda.Liga(b, "{PDV-DRILL}"), "");
    DANFeTeste danfe;
    b.nfe.SetDANFE(&danfe);
    for (int n = 1; n <= kVendas + 1; ++n)
        b.NovaVenda(n, std::to_string(10 + n) + ".00");
    // One whole issuing here (which also readies what every child shares),
    // to kill the children inside theirs.
    const auto inicio = std::chrono::steady_clock::now();
    ASSERT_TRUE(b.Emitir(kVendas + 1).ok());
    const auto duracao =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    // No connection crosses a fork.
    b.dm.conSQLite.Close();
    b.dm.cnxDados.Close();

    std::mt19937 sorteio(20240314);
    // The children's issuing may run faster than this first one: a child that
    // ends before its kill narrows the range to its own duration, so that the
    // kills keep landing inside the issuing however the machine's load goes.
    long alcance = duracao;
    int mortes = 0;
    for (int venda = 1; venda <= kVendas; ++venda) {
        for (int i = 0, aqui = 0; i < 10 * kMortesPorVenda && aqui < kMortesPorVenda; ++i) {
            std::uniform_int_distribution<long> faixa(alcance / 20, alcance - alcance / 20);
            long terminou = 0;
            if (ExecutarEMatar(b, venda, std::chrono::microseconds(faixa(sorteio)), terminou)) {
                ++aqui;
                ++mortes;
            } else if (terminou > 0 && terminou < alcance) {
                alcance = terminou;
            }
        }
        // The restart: the sale issued again until it ends.
        int fim = -1;
        for (int tentativa = 0; tentativa < 3 && fim != 0; ++tentativa)
            fim = Executar(b, venda);
        EXPECT_EQ(fim, 0) << "venda " << venda;
    }
    EXPECT_GE(mortes, 50) << "kills that landed while the process ran";

    // The station's side, read once every child has ended.
    std::map<std::string, std::vector<std::string>> autorizadosPorNumero;
    for (const std::string& arquivo : b.ArquivosXML()) {
        if (!EndsWith(arquivo, "-nfe.xml"))
            continue;
        const std::string xml = *ReadFileText(b.PastaXML() + "/" + arquivo);
        if (xml.find("<nfeProc") == std::string::npos)
            continue;
        const std::string chave = ExtractFileName(arquivo).substr(0, 44);
        autorizadosPorNumero[chave.substr(25, 9)].push_back(chave);
    }
    // Every key ever signed is stored (the signing writes its file before
    // anything is sent): in XML/ or among the documents that stepped aside.
    std::map<std::string, std::set<std::string>> assinadasPorNumero = b.ChavesAssinadas();
    // The back office holds each sale once, under its authorised key.
    const std::map<std::string, std::string> enviadas = retaguarda.sim->Sales();
    EXPECT_EQ(enviadas.size(), static_cast<std::size_t>(kVendas + 1)) << "one upload stored per sale";
    std::set<std::string> chaves;
    for (int venda = 1; venda <= kVendas + 1; ++venda) {
        const auto enviada = enviadas.find(b.retaguarda.IdentidadeVenda(venda));
        ASSERT_NE(enviada, enviadas.end()) << "venda " << venda << " uploaded";
        EXPECT_EQ(enviada->second, b.Linha(venda).chave) << "venda " << venda;
        EXPECT_TRUE(retaguarda.sim->Document(enviada->second)) << "venda " << venda;
        const auto& assinadas = assinadasPorNumero[Format("%.9d", venda)];
        EXPECT_EQ(assinadas.size(), 1u) << "venda " << venda << ": no sale ever gets a second key";
        const LinhaCupom l = b.Linha(venda);
        ASSERT_EQ(l.chave.size(), 44u) << "venda " << venda;
        EXPECT_EQ(l.status, "V");
        EXPECT_EQ(l.sefaz, 1);
        EXPECT_EQ(StrToIntDef(l.chave.substr(25, 9), -1), venda) << "the key names the sale's number";
        EXPECT_TRUE(chaves.insert(l.chave).second) << "one key for two sales";
        const auto& docs = autorizadosPorNumero[Format("%.9d", venda)];
        ASSERT_EQ(docs.size(), 1u) << "venda " << venda << ": one authorised document in XML/";
        EXPECT_EQ(docs[0], l.chave);
        // SEFAZ confirms it.
        b.nfe.NotasFiscais().Clear();
        EXPECT_TRUE(b.nfe.Consultar(l.chave)) << "venda " << venda;
        EXPECT_EQ(b.nfe.WebServices().Consulta.cStat, 100);
    }
    b.nfe.SetDANFE(nullptr);
}

// The lost-answer drill: each sale's on-line document goes while SEFAZ
// takes it but every answer is cut (or, every other sale, while nothing
// reaches SEFAZ at all), so the fate of the document is unknown and the sale
// goes off line; then SEFAZ answers again and the station does what its
// uploads between sales do (the off-line document sent, the replaced number
// settled). Both phases are killed at random points and run again until they
// end. Every printed key must end authorised, and no number may end with two
// keys live at SEFAZ: the on-line attempt's number is cancelled by
// substitution or voided, and no substitute's number is a sale's.
class DrillPerdida {
public:
    DrillPerdida() : b(estacao.Path(), true) {}

    // The phases as the children run them.
    Status ForaDoAr(int venda, bool nadaChega) {
        if (nadaChega) {
            b.ApontaSefaz(portaFechada, sefaz.ca);
            b.nfe.CarregaIniServicos(false);
        }
        return b.Emitir(venda);
    }
    Status DeVolta(int venda) {
        const LinhaCupom l = b.Linha(venda);
        if (l.sefaz != 1) {
            const Status s = b.Emitir(venda, b.ArquivoDaChave(l.chave));
            if (!s.ok())
                return s;
        }
        TEventosNFCe eventos(b.nfe, fontes);
        const Status s = TLiquidacaoSubstituicoes(b.nfe, eventos, b.dm).Liquida();
        if (!s.ok())
            return s;
        return b.dm.SubstituicoesPendentes().empty() ? Status::Ok() : Status::Refused("substituição pendente");
    }
    void Cenario(const std::string& cenario) { ASSERT_TRUE(WriteFileAtomic(arquivoCenario, cenario + "\n")); }

    testing::TempFolder estacao{"drill-perdida"};
    std::string arquivoCenario = estacao.Path() + "cenario.txt";
    SefazPrograma sefaz;
    BancadaEmissao b;
    TFontesEventosNFCe fontes;
    int portaFechada = 0;
};

[[noreturn]] void FilhoPerdida(DrillPerdida& d, int venda, int fase) {
    int codigo = 3;
    try {
        const Status s = fase == 1 ? d.ForaDoAr(venda, venda % 2 == 0) : d.DeVolta(venda);
        if (!s.ok())
            std::fprintf(stderr, "venda %d (fase %d): %s\n", venda, fase, s.text().c_str());
        codigo = s.ok() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "venda %d (fase %d): %s\n", venda, fase, e.what());
    }
    ::_exit(codigo);
}

TEST(EmissaoDrill, LostAnswersEveryPrintedKeyEndsAuthorisedAndNoNumberIsReused) {
    constexpr int kPerdidas = 4;
    constexpr int kMortesPorFase = 4;
    DrillPerdida d;
    d.Cenario("cortar");
    ASSERT_TRUE(d.sefaz.Iniciar(PDV_SEFAZ_SIM, {"--cenario-arquivo", d.arquivoCenario})) << d.sefaz.programa.Output();
    BancadaEmissao& b = d.b;
    b.ApontaSefaz(d.sefaz.porta, d.sefaz.ca);
    b.dm.conSQLite.Exec(testing::DDLEventos());
    d.fontes.dm = &b.dm;
    d.fontes.listas = &b.listas;
    d.fontes.emitente = &b.emitente;
    d.fontes.estacao = &b.estacao;
    d.fontes.Contingencia = [] { return false; };
    // What is sent to this port never reaches SEFAZ.
    testing::RefusedLoopbackPort fechada;
    ASSERT_GT(fechada.Port(), 0);
    d.portaFechada = fechada.Port();
    DANFeTeste danfe;
    b.nfe.SetDANFE(&danfe);
    for (int n = 1; n <= kPerdidas + 1; ++n)
        b.NovaVenda(n, std::to_string(10 + n) + ".00");

    // Both phases whole here for the last sale (which readies what the
    // children share), to kill the children inside theirs.
    long alcance[3] = {0, 0, 0};
    for (int fase = 1; fase <= 2; ++fase) {
        d.Cenario(fase == 1 ? "cortar" : "100");
        const auto inicio = std::chrono::steady_clock::now();
        const Status s = fase == 1 ? d.ForaDoAr(kPerdidas + 1, false) : d.DeVolta(kPerdidas + 1);
        ASSERT_TRUE(s.ok()) << s;
        alcance[fase] =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    }
    b.dm.conSQLite.Close();
    b.dm.cnxDados.Close();

    std::mt19937 sorteio(20261216);
    int mortes = 0;
    for (int venda = 1; venda <= kPerdidas; ++venda) {
        for (int fase = 1; fase <= 2; ++fase) {
            d.Cenario(fase == 1 ? "cortar" : "100");
            for (int i = 0, aqui = 0; i < 10 * kMortesPorFase && aqui < kMortesPorFase; ++i) {
                std::uniform_int_distribution<long> faixa(alcance[fase] / 20, alcance[fase] - alcance[fase] / 20);
                const auto inicio = std::chrono::steady_clock::now();
                const pid_t pid = ::fork();
                if (pid == 0)
                    FilhoPerdida(d, venda, fase);
                long terminou = 0;
                if (MataAposAtraso(pid, inicio, std::chrono::microseconds(faixa(sorteio)), terminou)) {
                    ++aqui;
                    ++mortes;
                } else if (terminou > 0 && terminou < alcance[fase]) {
                    alcance[fase] = terminou;
                }
            }
            // The restart: run until it ends.
            int fim = -1;
            for (int tentativa = 0; tentativa < 3 && fim != 0; ++tentativa) {
                const pid_t pid = ::fork();
                if (pid == 0)
                    FilhoPerdida(d, venda, fase);
                fim = Aguardar(pid);
            }
            EXPECT_EQ(fim, 0) << "venda " << venda << ", fase " << fase;
        }
    }
    EXPECT_GE(mortes, 4 * kPerdidas) << "kills that landed while the process ran";

    std::map<std::string, std::set<std::string>> assinadas = b.ChavesAssinadas();
    const auto situacao = [&](const std::string& chave) {
        b.nfe.NotasFiscais().Clear();
        b.nfe.Consultar(chave);
        return b.nfe.WebServices().Consulta.cStat;
    };
    EXPECT_TRUE(b.dm.SubstituicoesPendentes().empty());
    std::set<int> numerosImpressos;
    for (int venda = 1; venda <= kPerdidas + 1; ++venda) {
        const LinhaCupom l = b.Linha(venda);
        ASSERT_EQ(l.chave.size(), 44u) << "venda " << venda;
        EXPECT_EQ(l.status, "V");
        EXPECT_EQ(l.sefaz, 1);
        EXPECT_EQ(l.chave.substr(34, 1), "9") << "venda " << venda << " printed off line";
        const int numero = StrToIntDef(l.chave.substr(25, 9), -1);
        if (venda % 2 == 0 && venda <= kPerdidas) {
            // No server took its sends: nothing of it can stand at SEFAZ,
            // so the off-line document keeps the sale's own number.
            EXPECT_EQ(numero, venda) << "venda " << venda;
            EXPECT_FALSE(b.dm.SubstituicaoDoCupom(venda)) << "venda " << venda;
            EXPECT_EQ(situacao(l.chave), 100) << "venda " << venda << ": the printed key is authorised";
            continue;
        }
        EXPECT_GT(numero, kPerdidas + 1) << "venda " << venda << ": the substitute's number is no sale's";
        EXPECT_TRUE(numerosImpressos.insert(numero).second) << "one number for two sales";
        EXPECT_EQ(situacao(l.chave), 100) << "venda " << venda << ": the printed key is authorised";
        const std::optional<TSubstituicaoNFCe> s = b.dm.SubstituicaoDoCupom(venda);
        ASSERT_TRUE(s) << "venda " << venda;
        EXPECT_EQ(s->chaveSubstituta, l.chave);
        EXPECT_EQ(s->numeroOriginal, venda);
        // The sale's own number: no key of it stays live at SEFAZ.
        bool cancelada = false;
        for (const std::string& chave : assinadas[Format("%.9d", venda)]) {
            const int cStat = situacao(chave);
            EXPECT_TRUE(cStat == 101 || cStat == 217) << chave << ": " << cStat;
            cancelada = cancelada || cStat == 101;
        }
        EXPECT_EQ(s->situacao, cancelada ? "S" : "I") << "venda " << venda;
        // SEFAZ took every on-line document it was sent (the answers cut).
        EXPECT_EQ(s->situacao, "S") << "venda " << venda;
    }
    // No number ends with two keys live at SEFAZ.
    for (const auto& [numero, chaves] : assinadas) {
        int vivas = 0;
        for (const std::string& chave : chaves)
            vivas += situacao(chave) == 100 ? 1 : 0;
        EXPECT_LE(vivas, 1) << "number " << numero;
    }
    b.nfe.SetDANFE(nullptr);
}

}  // namespace
}  // namespace pdv::testes

#if defined(__SANITIZE_ADDRESS__)
// The drill forks this process some sixty times: a small quarantine of freed
// memory keeps each fork (and its copy of the page tables) cheap.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
