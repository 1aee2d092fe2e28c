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
#include "testsupport/clockoverride.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/loopback.h"
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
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
    // The SEFAZ program started on the scenario, the bench pointed at it
    // and ready to settle, and a port where connections are refused.
    void Prepara(const std::string& cenario) {
        ASSERT_NO_FATAL_FAILURE(Cenario(cenario));
        ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM, {"--cenario-arquivo", arquivoCenario})) << sefaz.programa.Output();
        b.ApontaSefaz(sefaz.porta, sefaz.ca);
        b.dm.conSQLite.Exec(testing::DDLEventos());
        fontes.dm = &b.dm;
        fontes.listas = &b.listas;
        fontes.emitente = &b.emitente;
        fontes.estacao = &b.estacao;
        fontes.Contingencia = [] { return false; };
        // What is sent to this port never reaches SEFAZ.
        ASSERT_GT(fechada.Port(), 0);
        portaFechada = fechada.Port();
    }
    // The component's SEFAZ: the program, or the port that refuses.
    void Sefaz(bool noAr) {
        b.ApontaSefaz(noAr ? sefaz.porta : portaFechada, sefaz.ca);
        b.nfe.CarregaIniServicos(false);
    }
    // SEFAZ's status of the key (0 without an answer).
    int Situacao(const std::string& chave) {
        b.nfe.NotasFiscais().Clear();
        b.nfe.Consultar(chave);
        return b.nfe.WebServices().Consulta.cStat;
    }

    testing::TempFolder estacao{"drill-perdida"};
    std::string arquivoCenario = estacao.Path() + "cenario.txt";
    SefazPrograma sefaz;
    BancadaEmissao b;
    TFontesEventosNFCe fontes;
    testing::RefusedLoopbackPort fechada;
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
    ASSERT_NO_FATAL_FAILURE(d.Prepara("cortar"));
    BancadaEmissao& b = d.b;
    DANFeTeste danfe;
    b.nfe.SetDANFE(&danfe);
    for (int n = 1; n <= kPerdidas + 1; ++n)
        b.NovaVenda(n, std::to_string(10 + n) + ".00");

    // Both phases whole here for the last sale (which readies what the
    // children share), to kill the children inside theirs; each run again
    // until it ends, as a restart does (SEFAZ may answer slowly on a loaded
    // machine), the range taken from the run that ended.
    long alcance[3] = {0, 0, 0};
    for (int fase = 1; fase <= 2; ++fase) {
        d.Cenario(fase == 1 ? "cortar" : "100");
        Status s = Status::Refused("não executada");
        for (int tentativa = 0; tentativa < 3 && !s.ok(); ++tentativa) {
            if (tentativa > 0)
                std::fprintf(stderr, "fase %d, de novo após: %s\n", fase, s.text().c_str());
            const auto inicio = std::chrono::steady_clock::now();
            s = fase == 1 ? d.ForaDoAr(kPerdidas + 1, false) : d.DeVolta(kPerdidas + 1);
            alcance[fase] =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio)
                    .count();
        }
        ASSERT_TRUE(s.ok()) << s;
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
    const auto situacao = [&](const std::string& chave) { return d.Situacao(chave); };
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
            EXPECT_EQ(situacao(l.chave), 100) << "venda " << venda << ": the printed key is authorised";
            const std::optional<TSubstituicaoNFCe> s = b.dm.SubstituicaoDoCupom(venda);
            if (!s) {
                // No server took its sends, and the run knew it: the
                // off-line document keeps the sale's own number.
                EXPECT_EQ(numero, venda) << "venda " << venda;
                continue;
            }
            // Killed once the sale's row named the key, before the refused
            // send was known: the restart cannot tell that send from one
            // that left, so the off-line document took a number of its own
            // and the sale's number, which SEFAZ never got, is voided.
            EXPECT_EQ(s->chaveSubstituta, l.chave);
            EXPECT_EQ(s->numeroOriginal, venda);
            EXPECT_GT(numero, kPerdidas + 1) << "venda " << venda << ": the substitute's number is no sale's";
            EXPECT_TRUE(numerosImpressos.insert(numero).second) << "one number for two sales";
            for (const std::string& chave : assinadas[Format("%.9d", venda)])
                EXPECT_EQ(situacao(chave), 217) << chave << ": nothing of it reached SEFAZ";
            EXPECT_EQ(s->situacao, "I") << "venda " << venda;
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

struct ReinicioAposEnvio {
    const char* nome;
    int horas;  // from the kill to the restart
    bool substituta;  // the restart prints a substitute (else the sale waits, pending)
};

void PrintTo(const ReinicioAposEnvio& r, std::ostream* os) { *os << r.nome; }

class EmissaoReinicio : public ::testing::TestWithParam<ReinicioAposEnvio> {};

INSTANTIATE_TEST_SUITE_P(Drill, EmissaoReinicio,
                         ::testing::Values(ReinicioAposEnvio{"de_imediato", 0, true},
                                           ReinicioAposEnvio{"tres_horas_depois", 3, false}),
                         [](const ::testing::TestParamInfo<ReinicioAposEnvio>& i) {
                             return std::string(i.param.nome);
                         });

// The station is killed after its on-line document went to SEFAZ (which
// authorised it; the answer was cut) and restarts while SEFAZ refuses every
// connection: the refused sends say nothing of the one that left before
// the kill, so the sale takes the lost-answer road. Within the window its
// off-line document takes a number of its own; past it the sale waits,
// pending, and nothing is printed. Once SEFAZ is back every printed key
// ends authorised, no number holds two live keys and SEFAZ never answers
// 539 (a second key under the number it holds).
TEST_P(EmissaoReinicio, KillAfterTheSendThenSefazRefusingLeavesNoPrintedKeyUnauthorised) {
    const ReinicioAposEnvio& r = GetParam();
    DrillPerdida d;
    ASSERT_NO_FATAL_FAILURE(d.Prepara("cortar"));
    BancadaEmissao& b = d.b;
    b.NovaVenda(1);
    b.dm.conSQLite.Close();
    b.dm.cnxDados.Close();

    // Killed as it is about to send again: its first send reached SEFAZ.
    const pid_t pid = ::fork();
    if (pid == 0) {
        b.memo.aoMostrar = [](const std::string& texto) {
            if (Contem(texto, "Enviando para a SEFAZ (2)"))
                ::raise(SIGKILL);
        };
        (void)b.Emitir(1);
        ::_exit(0);
    }
    ASSERT_EQ(Aguardar(pid), -SIGKILL);
    const std::string online = b.Linha(1).chave;
    ASSERT_EQ(online.size(), 44u);
    EXPECT_EQ(online.substr(34, 1), "1");

    testing::LogCapture log;
    DANFCeImpressos danfce;
    b.nfe.SetDANFE(&danfce);
    std::optional<testing::ClockOverride> relogio;
    if (r.horas > 0)
        relogio.emplace(DateTime::Now().AddSeconds(r.horas * 3600));
    d.Sefaz(false);
    const Status reinicio = b.Emitir(1);
    EXPECT_TRUE(Contem(log.Text(), "Envio anterior sem resposta da chave " + online)) << log.Text();
    if (r.substituta) {
        ASSERT_TRUE(reinicio.ok()) << reinicio << log.Text();
        ASSERT_EQ(danfce.impressos.size(), 1u);
        EXPECT_EQ(danfce.impressos[0].tpEmis, teOffLine);
        EXPECT_NE(danfce.impressos[0].chave.substr(25, 9), online.substr(25, 9)) << "a number of its own";
        const std::optional<TSubstituicaoNFCe> s = b.dm.SubstituicaoDoCupom(1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->chaveOriginal, online);
        EXPECT_EQ(s->chaveSubstituta, danfce.impressos[0].chave);
    } else {
        EXPECT_EQ(reinicio.code(), Outcome::Offline) << reinicio << log.Text();
        EXPECT_TRUE(Contem(reinicio.text(), "PENDENTE")) << reinicio;
        EXPECT_TRUE(danfce.impressos.empty());
        EXPECT_FALSE(b.dm.SubstituicaoDoCupom(1));
    }
    std::map<std::string, std::set<std::string>> assinadas = b.ChavesAssinadas();
    EXPECT_EQ(assinadas[online.substr(25, 9)], std::set<std::string>{online}) << "one key under the sale's number";

    // SEFAZ back: the printed document is sent and the replaced number
    // settled, as between sales; a pending sale is issued again.
    d.Cenario("100");
    d.Sefaz(true);
    if (r.substituta) {
        const std::string impressa = danfce.impressos[0].chave;
        const Status envio = b.Emitir(1, b.ArquivoDaChave(impressa));
        ASSERT_TRUE(envio.ok()) << envio << log.Text();
        TEventosNFCe eventos(b.nfe, d.fontes);
        const Status liquidada = TLiquidacaoSubstituicoes(b.nfe, eventos, b.dm).Liquida();
        EXPECT_EQ(liquidada.text(), "OK: 1") << log.Text();
        EXPECT_EQ(d.Situacao(online), 101) << "the on-line key cancelled by substitution";
        EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "S");
    } else {
        const Status emitida = b.Emitir(1);
        ASSERT_TRUE(emitida.ok()) << emitida << log.Text();
        ASSERT_EQ(danfce.impressos.size(), 1u);
        EXPECT_EQ(danfce.impressos[0].chave, online);
        EXPECT_FALSE(danfce.impressos[0].nProt.empty());
    }
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.chave, danfce.impressos[0].chave);
    EXPECT_EQ(l.sefaz, 1);
    for (const DANFCeImpressos::Impresso& i : danfce.impressos)
        EXPECT_EQ(d.Situacao(i.chave), 100) << i.chave << ": the printed key is authorised";
    for (const auto& [numero, chaves] : b.ChavesAssinadas()) {
        int vivas = 0;
        for (const std::string& chave : chaves)
            vivas += d.Situacao(chave) == 100 ? 1 : 0;
        EXPECT_LE(vivas, 1) << "number " << numero;
    }
    const std::string texto = log.Text();
    for (const char* recusa : {"[539]", "cStat efetivo = 539", "cStat=539"})
        EXPECT_FALSE(Contem(texto, recusa)) << texto;
    b.nfe.SetDANFE(nullptr);
}

}  // namespace
}  // namespace pdv::testes

#if defined(__SANITIZE_ADDRESS__)
// The drill forks this process some sixty times: a small quarantine of freed
// memory keeps each fork (and its copy of the page tables) cheap.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
