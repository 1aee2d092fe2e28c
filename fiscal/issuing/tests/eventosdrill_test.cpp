// Drills: the cancellation and the voiding of sales run in a child process
// that is killed (SIGKILL) at random moments and at the n-th file write,
// file sync, rename and database write or sync, against the SEFAZ
// simulator (a program of its own), on a real SQLite file and XML folders.
// After every kill the station starts again and must agree with SEFAZ.
// A cancellation killed once its record of being started is on the disk is
// finished by what the station runs by itself, a login and a
// synchronisation, never by running the cancellation again: the sale
// (uploaded to the back office before) ends cancelled, with its event row
// and a procEventoNFe that passes the schema and xmlsec1, and the back
// office holds the event. A voiding is run again as the operator would:
// every number SEFAZ voided has its row and its ProcInutNFe. No temporary
// file of an interrupted write is left.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/fiscalsinc.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/drillprocesso.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/tests/simuladoresemissao.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/cancelamentospendentes.h"
#include "sync/tsincronizacao.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The child's kill point: the n-th step (file write, sync or rename) kills
// it before the step is done. 0: steps are not counted.
int g_passoFatal = 0;
int g_passos = 0;
bool g_contando = false;

void Passo() {
    if (!g_contando)
        return;
    if (++g_passos == g_passoFatal)
        ::kill(::getpid(), SIGKILL);
}

bool ArquivoRegular(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template <typename F>
F Real(const char* nome) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nome));
}

}  // namespace

// The steps as the program (and SQLite) makes them; only files count, not
// sockets or pipes.
extern "C" {
int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    Passo();
    return real(fd);
}
int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    Passo();
    return real(fd);
}
int rename(const char* de, const char* para) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    Passo();
    return real(de, para);
}
ssize_t write(int fd, const void* dados, size_t n) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (g_contando && ArquivoRegular(fd))
        Passo();
    return real(fd, dados, n);
}
ssize_t pwrite64(int fd, const void* dados, size_t n, off64_t pos) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (g_contando && ArquivoRegular(fd))
        Passo();
    return real(fd, dados, n, pos);
}
}

namespace pdv::testes {
namespace {

constexpr int kJustificativa = 2007;
// Random kills besides those at each step, and spare sales for kills that
// miss (the run ended first).
constexpr std::size_t kMinimoAleatorias = 25;
constexpr int kReserva = 40;
constexpr int kAutorizador = 99;

// The station: the issuing bench, its event table and the operations.
struct Estacao {
    testing::TempFolder pasta{"drill-eventos-estacao"};
    BancadaEmissao b{pasta.Path(), true};
    DANFeTeste danfe;
    TEstacaoFixa estacao;
    TFontesEventosNFCe fontes;

    // The back office the sales are uploaded to and the synchronisation
    // tells of their cancellations (this process serves it; the children
    // reach it on loopback).
    RetaguardaDaBancada retaguarda;

    explicit Estacao(const SefazPrograma& sefaz) {
        b.ApontaSefaz(sefaz.porta, sefaz.ca);
        b.nfe.SetDANFE(&danfe);
        b.dm.conSQLite.Exec(testing::DDLEventos());
        // The synchronisation takes a database of more than ten tables for
        // the station's own.
        b.dm.conSQLite.Exec(
            "CREATE TABLE IF NOT EXISTS pdv_retirada (id_abertura_fk text, data_hora integer, valor numeric, "
            "enviada integer default 0)");
        fontes.dm = &b.dm;
        fontes.listas = &b.listas;
        fontes.emitente = &b.emitente;
        fontes.estacao = &estacao;
        estacao.numPdv = 7;
        estacao.dataMovimento = DateTime::Now();
        estacao.dataAbertura = DateTime::Now();
    }
    ~Estacao() { b.nfe.SetDANFE(nullptr); }

    // The record of the cancellations started and not settled.
    TCancelamentosPendentes Registro() const {
        return TCancelamentosPendentes(ExtractFilePath(b.dm.conSQLite.Path()) + TCancelamentosPendentes::NomeArquivo);
    }
    // The keys whose cancellation is still pending.
    std::set<std::string> Pendentes() const {
        std::vector<TCancelamentoPendente> lista;
        EXPECT_TRUE(Registro().Pendentes(lista).ok());
        std::set<std::string> chaves;
        for (const TCancelamentoPendente& c : lista)
            chaves.insert(c.chave);
        return chaves;
    }

    // No connection crosses a fork.
    void Fecha() {
        b.dm.conSQLite.Close();
        b.dm.cnxDados.Close();
    }
    std::string Texto(const std::string& sql) {
        SqlQuery q(b.dm.conSQLite, sql);
        return q.Step() ? q.AsText(0) : std::string();
    }
    // Every file under the station's folder, as full paths.
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::recursive_directory_iterator(pasta.Path()))
            if (e.is_regular_file())
                r.push_back(e.path().string());
        return r;
    }
};

enum class Operacao { Cancelar, Inutilizar };

// Runs in the child: (the start's recovery, then) the operation on the sale;
// never returns. Exit 0 when the sale ends stored; 1 otherwise.
[[noreturn]] void Filho(Estacao& e, Operacao op, int venda, bool recupera, int passoFatal) {
    int codigo = 3;
    try {
        g_passos = 0;
        g_passoFatal = passoFatal;
        g_contando = true;
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        if (recupera)
            (void)eventos.RecuperaEventos();
        TSQLCupom cupom;
        Status s;
        if (op == Operacao::Cancelar) {
            s = eventos.CancelarNFCe(cupom, venda, kJustificativa, kAutorizador);
            // Cancelled here already: nothing left to do.
            if (!s.ok() && e.b.dm.StatusCupom(venda) == "C")
                s = Status::Ok();
        } else {
            s = cupom.CarregaCupom(e.b.dm.Comandos, venda);
            if (s.ok())
                s = eventos.InutilizarNFCe(cupom, kJustificativa, kAutorizador);
        }
        g_contando = false;
        if (!s.ok())
            std::fprintf(stderr, "venda %d: %s\n", venda, s.text().c_str());
        codigo = s.ok() ? 0 : 1;
        if (passoFatal < 0)  // asked for the count of steps
            codigo = std::min(g_passos, 250);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "venda %d: %s\n", venda, ex.what());
    }
    ::_exit(codigo);
}

// What the synchronisation reaches besides the fiscal component: no TEF,
// no screen.
class SemTef : public ITefSinc {
public:
    Status InicializaTEF() override { return Status::Ok(); }
};
class SemTela : public ITelaSinc {
public:
    void Legenda(const std::string&) override {}
};

// Runs in the child: the station started again with only what it runs by
// itself, the login's fiscal set-up (with its recovery) and the
// synchronisation between sales; never returns. Exit 0 when the login's
// set-up ran and no cancellation is left pending.
[[noreturn]] void Reinicio(Estacao& e) {
    int codigo = 3;
    try {
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        TSQLCupom registro;
        TFiscalSincNFCe fiscal(e.b.nfe, eventos, registro, e.b.dm);
        // The component is set up already (the bench's, inherited).
        fiscal.Inicializa = [] { return Status::Ok(); };
        const Status login = fiscal.InicializaNFCe();
        SemTef tef;
        SemTela tela;
        TSincronizacao sinc(e.b.retaguarda, e.b.dm, e.estacao, fiscal, tef, tela);
        const bool sincronizado = sinc.ProcessamentoEntreCupons(true);
        std::vector<TCancelamentoPendente> pendentes;
        const Status lidos = e.Registro().Pendentes(pendentes);
        if (!login.ok() || !sincronizado || !lidos.ok() || !pendentes.empty())
            std::fprintf(stderr, "reinício: login %s, sincronização %d, %zu pendentes\n", login.text().c_str(),
                         sincronizado, pendentes.size());
        // The run's later uploads (top-ups, reasons) find no tables of
        // theirs here: what counts is what it left pending.
        codigo = login.ok() && lidos.ok() && pendentes.empty() ? 0 : 1;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "reinício: %s\n", ex.what());
    }
    ::_exit(codigo);
}

// The station started again (login and synchronisation) until it ends
// with nothing pending (SEFAZ may answer slowly on a loaded machine).
void ReiniciaEstacao(Estacao& e, int venda) {
    int fim = -1;
    for (int tentativa = 0; tentativa < 3 && fim != 0; ++tentativa) {
        e.Fecha();
        const pid_t pid = ::fork();
        if (pid == 0)
            Reinicio(e);
        fim = Aguardar(pid);
    }
    EXPECT_EQ(fim, 0) << "venda " << venda;
}

int Executar(Estacao& e, Operacao op, int venda, bool recupera, int passoFatal = 0) {
    e.Fecha();
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(e, op, venda, recupera, passoFatal);
    return Aguardar(pid);
}

// Kills the child after the delay unless it ended first; true when killed.
// A run killed after atraso; false when it ended first, its duration (us)
// then in terminou.
bool ExecutarEMatar(Estacao& e, Operacao op, int venda, std::chrono::microseconds atraso, long& terminou) {
    e.Fecha();
    terminou = 0;
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        Filho(e, op, venda, false, 0);
    return MataAposAtraso(pid, inicio, atraso, terminou);
}

// The station started again: its recovery, then the operation until it
// ends (SEFAZ may answer slowly on a loaded machine).
void Reinicia(Estacao& e, Operacao op, int venda) {
    int fim = -1;
    for (int tentativa = 0; tentativa < 3 && fim != 0; ++tentativa)
        fim = Executar(e, op, venda, true);
    EXPECT_EQ(fim, 0) << "venda " << venda;
}

// A name the atomic write gives its temporary file.
bool Temporario(const std::string& caminho) {
    const std::string nome = ExtractFileName(caminho);
    return nome.size() > 8 && nome[0] == '.' && nome[nome.size() - 7] == '.';
}

// The plan of kills: every step of a whole run (counted in a child), then
// random moments within its time. Later runs may be quicker than the
// measured one (a loaded machine gets lighter): a run that ends before its
// moment narrows the range to its own duration, so that the kills keep
// landing inside the operation whatever the load does.
struct Plano {
    std::vector<int> passos;
    int tentativas = 0;  // random moments at the most
    long alcance = 0;  // us: the quickest whole run seen
    std::mt19937 sorteio{20240315};

    std::chrono::microseconds Momento() {
        std::uniform_int_distribution<long> faixa(alcance / 50, alcance * 3 / 4);
        return std::chrono::microseconds(faixa(sorteio));
    }
    void Terminou(long duracao) {
        if (duracao > 0 && duracao < alcance)
            alcance = duracao;
    }
};

Plano Planeja(Estacao& e, Operacao op, int vendaMedida, int minimoMortes) {
    Plano p;
    const auto inicio = std::chrono::steady_clock::now();
    const int passos = Executar(e, op, vendaMedida, false, -1);
    const auto duracao =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio).count();
    EXPECT_GT(passos, 5) << "steps of a whole run";
    for (int n = 1; n <= passos; ++n)
        p.passos.push_back(n);
    // Spare moments for kills that miss.
    p.tentativas = std::max(minimoMortes - passos, static_cast<int>(kMinimoAleatorias)) + kReserva;
    p.alcance = static_cast<long>(duracao);
    return p;
}

TEST(EventosDrill, KilledWhileCancellingEveryStartedCancellationEndsCancelledAfterLoginAndSync) {
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM)) << sefaz.programa.Output();
    Estacao e(sefaz);
    ASSERT_EQ(e.retaguarda.Liga(e.b, "{PDV-DRILL-CANCELAMENTO}"), "");

    // The sales: one to measure a whole cancellation, then one authorised
    // and uploaded to the back office before each kill.
    constexpr int kMinimoMortes = 80, kMinimoIniciadas = 20;
    int proxima = 1;
    auto NovaAutorizada = [&](int num) {
        e.b.NovaVenda(num, std::to_string(10 + num % 50) + ".00");
        const Status s = e.b.Emitir(num);
        EXPECT_TRUE(s.ok()) << s;
        EXPECT_EQ(e.b.Linha(num).enviado, 1) << "venda " << num << " uploaded before its cancellation";
        return s.ok();
    };
    ASSERT_TRUE(NovaAutorizada(proxima));
    Plano plano = Planeja(e, Operacao::Cancelar, proxima++, kMinimoMortes);

    int mortes = 0, iniciadas = 0, naoIniciadas = 0;
    // What SEFAZ holds of the key: its cancellations (the query's cStat in
    // cStat).
    auto NaSefaz = [&](const std::string& chave, int& cStat) {
        e.b.nfe.NotasFiscais().Clear();
        TNFeConsulta& c = e.b.nfe.WebServices().Consulta;
        c.LimparServico();
        c.AtribuiChave(chave);
        bool consultado = false;
        for (int t = 0; t < 3 && !consultado; ++t) {
            try {
                consultado = e.b.nfe.ExecutarServico(c) || c.cStat > 0;
            } catch (const std::exception&) {
            }
        }
        EXPECT_TRUE(consultado);
        cStat = c.cStat;
        return CancelamentosDaConsulta(c);
    };
    // After each kill and restart, the station agrees with SEFAZ and the
    // back office: a cancellation started (its record on the disk, or done
    // whole before the kill) ends stored cancelled and told; one killed
    // before its record reached the disk never left the station.
    auto Confere = [&](int venda, bool iniciada) {
        SCOPED_TRACE("venda " + std::to_string(venda) + (iniciada ? " (iniciada)" : " (não iniciada)"));
        const LinhaCupom l = e.b.Linha(venda);
        ASSERT_EQ(l.chave.size(), 44u);
        EXPECT_EQ(e.Pendentes().count(l.chave), 0u) << "nothing left pending";
        int cStat = 0;
        const std::vector<TCancelamentoSefaz> na = NaSefaz(l.chave, cStat);
        if (!iniciada) {
            ++naoIniciadas;
            EXPECT_TRUE(na.empty()) << "nothing was sent";
            EXPECT_EQ(cStat, 100);
            EXPECT_EQ(l.status, "V");
            EXPECT_EQ(e.Texto("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + l.chave + "'"), "0");
            return;
        }
        ++iniciadas;
        ASSERT_EQ(na.size(), 1u) << "the station finished the cancellation, once";
        EXPECT_EQ(cStat, 101);
        EXPECT_EQ(l.status, "C");
        const std::string protocolo = na[0].linha.nProt;
        EXPECT_EQ(e.Texto("SELECT count(*) || '|' || max(num_protocolo) || '|' || max(cstat_fk) || '|' || "
                          "max(enviado) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" +
                          l.chave + "'"),
                  "1|" + protocolo + "|135|1")
            << "one event row, uploaded";
        int arquivos = 0;
        for (const std::string& a : e.Arquivos()) {
            EXPECT_FALSE(Temporario(a)) << a << " left behind";
            if (!EndsWith(a, na[0].id + "-procEventoNFe.xml"))
                continue;
            ++arquivos;
            const std::string xml = LerArquivo(a);
            std::string erro;
            EXPECT_TRUE(e.b.nfe.SSL().Validar(xml, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro << xml;
            EXPECT_TRUE(XmlsecVerifica(xml, "infEvento")) << xml;
            EXPECT_NE(xml.find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
        }
        EXPECT_EQ(arquivos, 1) << "one procEventoNFe file";
        // The back office learnt of it.
        int noEscritorio = 0;
        for (const auto& evento : e.retaguarda.sim->Uploads("eventos")) {
            if (evento.value("chave_acesso_fk", std::string()) != l.chave)
                continue;
            ++noEscritorio;
            EXPECT_EQ(std::to_string(evento.value("num_protocolo", std::int64_t{0})), protocolo);
        }
        EXPECT_GE(noEscritorio, 1) << "the back office holds the cancellation";
    };
    // Started: its record reached the disk, or it ended before the kill.
    auto Iniciada = [&](int venda) {
        return e.b.Linha(venda).status == "C" || e.Pendentes().count(e.b.Linha(venda).chave) > 0;
    };

    int venda = proxima;
    // The record is the first thing a cancellation leaves on the disk: a
    // kill at any step after the one that found it started finds it too.
    int primeiroIniciado = 0;
    for (const int passo : plano.passos) {
        ASSERT_TRUE(NovaAutorizada(venda));
        if (Executar(e, Operacao::Cancelar, venda, false, passo) == -SIGKILL)
            ++mortes;
        const bool iniciada = Iniciada(venda);
        if (iniciada && primeiroIniciado == 0)
            primeiroIniciado = passo;
        EXPECT_TRUE(iniciada || primeiroIniciado == 0)
            << "killed at step " << passo << ", after step " << primeiroIniciado << " found it started";
        ReiniciaEstacao(e, venda);
        Confere(venda++, iniciada);
    }
    // Random moments until the kills are enough (a run may end before its
    // moment; the plan holds spare ones).
    for (int i = 0; i < plano.tentativas && (i < static_cast<int>(kMinimoAleatorias) || mortes < kMinimoMortes); ++i) {
        ASSERT_TRUE(NovaAutorizada(venda));
        long terminou = 0;
        if (ExecutarEMatar(e, Operacao::Cancelar, venda, plano.Momento(), terminou))
            ++mortes;
        plano.Terminou(terminou);
        const bool iniciada = Iniciada(venda);
        ReiniciaEstacao(e, venda);
        Confere(venda++, iniciada);
    }
    std::printf(
        "%zu steps (the record durable from step %d on), %d kills, %d cancellations started, %d killed "
        "before their record\n",
        plano.passos.size(), primeiroIniciado, mortes, iniciadas, naoIniciadas);
    EXPECT_GE(mortes, kMinimoMortes) << "kills that landed while the process ran";
    EXPECT_EQ(iniciadas + naoIniciadas, venda - proxima);
    EXPECT_GE(iniciadas, kMinimoIniciadas) << "kills that landed after the record";
}

TEST(EventosDrill, KilledWhileVoidingEveryNumberSefazVoidedEndsStored) {
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM)) << sefaz.programa.Output();
    Estacao e(sefaz);
    // Numbers left without a document, marked for voiding.
    auto NovaVenda = [&](int num) {
        e.b.NovaVenda(num);
        e.b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'X' WHERE num_cupom = " + std::to_string(num));
    };
    constexpr int kMinimoMortes = 40;
    int proxima = 1;
    NovaVenda(proxima);
    Plano plano = Planeja(e, Operacao::Inutilizar, proxima++, kMinimoMortes);
    const int total = static_cast<int>(plano.passos.size()) + plano.tentativas;
    for (int i = 0; i < total; ++i)
        NovaVenda(proxima + i);

    TEventosNFCe eventos(e.b.nfe, e.fontes);
    int mortes = 0;
    auto Confere = [&](int venda) {
        SCOPED_TRACE("número " + std::to_string(venda));
        const std::string chave = eventos.ChaveInutilizacao(venda, e.estacao.dataMovimento);
        const std::string linha = e.Texto(
            "SELECT count(*) || '|' || max(num_protocolo) || '|' || max(cstat_fk) FROM pdv_cupom_evento WHERE "
            "chave_acesso_fk = '" +
            chave + "'");
        // SEFAZ holds it voided: asked again it answers 563 with the first
        // protocol, and the station keeps its row and file.
        TSQLCupom cupom;
        ASSERT_TRUE(cupom.CarregaCupom(e.b.dm.Comandos, venda).ok());
        const Status s = eventos.InutilizarNFCe(cupom, kJustificativa, kAutorizador);
        EXPECT_TRUE(s.ok()) << s;
        EXPECT_EQ(e.b.nfe.WebServices().Inutilizacao.cStat, 563);
        const std::string protocolo = e.b.nfe.WebServices().Inutilizacao.Protocolo;
        EXPECT_EQ(linha.substr(0, linha.rfind('|')), "1|" + protocolo);
        EXPECT_EQ(e.Texto("SELECT count(*) || '|' || max(num_protocolo) || '|' || max(cstat_fk) FROM "
                          "pdv_cupom_evento WHERE chave_acesso_fk = '" +
                          chave + "'"),
                  linha);
        int arquivos = 0;
        const std::string numero = Format("%.9d%.9d-procInutNFe.xml", venda, venda);
        for (const std::string& a : e.Arquivos()) {
            EXPECT_FALSE(Temporario(a)) << a << " left behind";
            if (!EndsWith(a, numero))
                continue;
            ++arquivos;
            const std::string xml = LerArquivo(a);
            std::string erro;
            EXPECT_TRUE(e.b.nfe.SSL().Validar(xml, kSchemas + "procInutNFe_v4.00.xsd", erro)) << erro << xml;
            EXPECT_TRUE(XmlsecVerifica(xml, "infInut")) << xml;
            EXPECT_NE(xml.find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
            // The row holds what the file holds: the first answer (102), or
            // the 563 of a re-run when the first was lost before storing.
            const std::size_t ret = xml.find("<retInutNFe");
            ASSERT_NE(ret, std::string::npos);
            const std::string cStat = ConteudoEntre(xml.substr(ret), "cStat");
            EXPECT_TRUE(cStat == "102" || cStat == "563") << cStat;
            EXPECT_EQ(linha, "1|" + protocolo + "|" + cStat);
        }
        EXPECT_EQ(arquivos, 1) << "one ProcInutNFe file";
    };

    int venda = proxima;
    for (const int passo : plano.passos) {
        if (Executar(e, Operacao::Inutilizar, venda, false, passo) == -SIGKILL)
            ++mortes;
        Reinicia(e, Operacao::Inutilizar, venda);
        Confere(venda++);
    }
    for (int i = 0; i < plano.tentativas && (i < static_cast<int>(kMinimoAleatorias) || mortes < kMinimoMortes); ++i) {
        long terminou = 0;
        if (ExecutarEMatar(e, Operacao::Inutilizar, venda, plano.Momento(), terminou))
            ++mortes;
        plano.Terminou(terminou);
        Reinicia(e, Operacao::Inutilizar, venda);
        Confere(venda++);
    }
    std::printf("%zu steps, %d kills\n", plano.passos.size(), mortes);
    EXPECT_GE(mortes, kMinimoMortes) << "kills that landed while the process ran";
}

}  // namespace
}  // namespace pdv::testes
