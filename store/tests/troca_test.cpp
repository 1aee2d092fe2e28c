// The swap of the rebuilt database under a process killed at every step and
// at random instants, and the restore of a missing live database at start.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fileutils.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/tests/pasta_teste.h"
#include "testsupport/clockoverride.h"

namespace pdv {
namespace {

// Database file bytes holding one table with a mark.
std::string BancoCom(const std::string& pasta, const std::string& marca) {
    const std::string arquivo = pasta + "modelo-" + marca + ".db3";
    {
        SqlConnection con;
        con.SetPath(arquivo);
        con.Exec("CREATE TABLE pdv_cupom_fiscal (id integer primary key, marca text)");
        con.Exec("INSERT INTO pdv_cupom_fiscal (marca) VALUES ('" + marca + "'), ('" + marca + "')");
        con.Close();
    }
    const auto bytes = ReadFileText(arquivo);
    std::filesystem::remove(arquivo);
    return bytes.value_or("");
}

// The mark of the database under a name: "" when the name is missing or
// does not hold a readable database with its two rows.
std::string Marca(const std::string& arquivo) {
    if (!FileExists(arquivo))
        return "";
    try {
        SqlConnection con;
        con.SetPath(arquivo);
        std::string v;
        {
            SqlQuery q(con, "SELECT min(marca) || '/' || count(*) FROM pdv_cupom_fiscal");
            v = q.Step() ? q.AsText(0) : "";
        }
        con.Close();
        return EndsWith(v, "/2") ? v.substr(0, v.size() - 2) : "";
    } catch (...) {
        return "";
    }
}

class TrocaTest : public teste::PastaTeste {
protected:
    void SetUp() override {
        PastaTeste::SetUp();
        antigo = BancoCom(pasta, "antigo");
        novo = BancoCom(pasta, "novo");
        ASSERT_FALSE(antigo.empty());
        local = dm.conSQLite.Path();
        backup = local + Format("-%.2d.bak", DateTime::Now().DayOfMonth());
    }
    // The live database with its sales and the rebuilt one beside it.
    void Prepara() {
        std::filesystem::remove(local);
        std::filesystem::remove(backup);
        std::ofstream(local, std::ios::binary) << antigo;
        std::ofstream(dm.cnxDados.Path(), std::ios::binary) << novo;
    }
    // Runs the swap in a child process; killAtStep > 0 kills it at the end of
    // that step, otherwise the parent kills it delayUs after it starts (-1:
    // never). The child's exit status, or -signal; a swap that ran to its
    // end leaves its own duration in duracaoUs.
    int TrocaEmFilho(int killAtStep, long delayUs) {
        int pronto[2];
        if (::pipe(pronto) != 0)
            return -1000;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pronto[0]);
            TdtmPdv filho;
            filho.DefineArquivos(local, dm.cnxDados.Path());
            filho.AoPassoDaTroca = [killAtStep](int passo) {
                if (passo == killAtStep)
                    ::raise(SIGKILL);
            };
            const char c = 'x';
            (void)!::write(pronto[1], &c, 1);
            const auto inicio = std::chrono::steady_clock::now();
            const bool ok = filho.TrocaDatabase().ok();
            const long us = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio)
                    .count());
            (void)!::write(pronto[1], &us, sizeof us);
            ::_exit(ok ? 0 : 1);
        }
        ::close(pronto[1]);
        char c;
        (void)!::read(pronto[0], &c, 1);
        if (delayUs >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));  // the kill's chosen moment
            ::kill(pid, SIGKILL);
        }
        if (::read(pronto[0], &duracaoUs, sizeof duracaoUs) != sizeof duracaoUs)
            duracaoUs = -1;
        ::close(pronto[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }
    // Whatever happened, the live name holds the whole old or the whole new
    // database, and when it holds the new one the old one is the backup.
    void ConfereEstado(const std::string& caso) {
        const std::string vivo = Marca(local);
        ASSERT_TRUE(vivo == "antigo" || vivo == "novo") << caso << ": live file holds '" << vivo << "'";
        if (vivo == "novo")
            EXPECT_EQ(Marca(backup), "antigo") << caso;
        else
            EXPECT_EQ(Marca(dm.cnxDados.Path()), "novo") << caso << ": the rebuilt file is still there";
    }

    // The backup's name holds the day: a fixed clock, so that no midnight
    // falls between the swap and the check.
    testing::ClockOverride relogio{*DateTime::Encode(2025, 6, 15, 12, 0, 0)};
    std::string antigo, novo, local, backup;
    long duracaoUs = -1;
};

TEST_F(TrocaTest, KilledAtEachStepTheLiveNameHoldsAWholeDatabase) {
    Prepara();
    ASSERT_EQ(TrocaEmFilho(0, -1), 0) << "an uninterrupted swap succeeds";
    EXPECT_EQ(Marca(local), "novo");
    EXPECT_EQ(Marca(backup), "antigo");
    EXPECT_FALSE(FileExists(dm.cnxDados.Path()));

    for (int passo = 1; passo <= 6; ++passo) {
        Prepara();
        ASSERT_EQ(TrocaEmFilho(passo, -1), -SIGKILL) << "step " << passo;
        ConfereEstado("step " + std::to_string(passo));
        EXPECT_EQ(Marca(local), passo >= 5 ? "novo" : "antigo") << "step " << passo;
    }
}

TEST_F(TrocaTest, KilledAtRandomInstantsTheLiveNameHoldsAWholeDatabase) {
    // How long a whole swap takes here, to spread the kills over it.
    Prepara();
    ASSERT_EQ(TrocaEmFilho(0, -1), 0);
    ASSERT_GT(duracaoUs, 0);
    std::mt19937 sorteio(20241214);
    long alcance = duracaoUs;
    int interrompidas = 0;
    // Fifty kills, and more until one lands inside a swap: a swap that ends
    // before its kill narrows the range to its own duration.
    for (int i = 0; i < 1000 && (i < 50 || interrompidas == 0); ++i) {
        Prepara();
        std::uniform_int_distribution<long> atraso(0, alcance + alcance / 4);
        const long us = atraso(sorteio);
        if (TrocaEmFilho(0, us) == -SIGKILL)
            ++interrompidas;
        else if (duracaoUs > 0 && duracaoUs < alcance)
            alcance = duracaoUs;
        ConfereEstado(Format("kill after %ld us", us));
    }
    EXPECT_GT(interrompidas, 0);
}

// A stop leaves the live file with its write-ahead log beside it, the last
// commits only in the log. The swap takes them in before the backup is made
// and never leaves that log beside the rebuilt file put under the live name.
TEST_F(TrocaTest, LogLeftByAStopIsTakenInBeforeTheSwap) {
    Prepara();
    std::string arquivo, registro;
    {
        SqlConnection vivo;
        vivo.SetPath(local);
        vivo.SetExclusiveLocking(true);
        vivo.SetWriteAheadLog(true);
        vivo.Exec("INSERT INTO pdv_cupom_fiscal (marca) VALUES ('do log')");
        arquivo = ReadFileText(local).value_or("");
        registro = ReadFileText(local + "-wal").value_or("");
        vivo.Close();
    }
    ASSERT_FALSE(registro.empty());
    // What the stop left: the file without the last commit, and its log.
    ASSERT_TRUE(WriteFileAtomic(local, arquivo, 0600));
    ASSERT_TRUE(WriteFileAtomic(local + "-wal", registro, 0600));

    ASSERT_EQ(dm.TrocaDatabase(), Status::Ok()) << log;
    EXPECT_FALSE(FileExists(local + "-wal"));
    EXPECT_EQ(Marca(local), "novo");
    SqlConnection copia;
    copia.SetPath(backup);
    SqlQuery q(copia, "SELECT group_concat(marca, ',') FROM pdv_cupom_fiscal");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsText(0), "antigo,antigo,do log");
}

TEST_F(TrocaTest, MissingLiveDatabaseIsRestoredFromItsNewestBackup) {
    // The newest of two day backups is taken; nothing happens while the live
    // file exists or when there is no backup.
    EXPECT_EQ(dm.RestauraBancoLocal(), "");
    EXPECT_FALSE(FileExists(local)) << "no backup: nothing is made";
    ASSERT_TRUE(WriteFileAtomic(local + "-03.bak", novo, 0600));
    ASSERT_TRUE(WriteFileAtomic(local + "-04.bak", antigo, 0600));
    const auto velho = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(local + "-04.bak", velho);
    ASSERT_TRUE(WriteFileAtomic(local + "-xx.bak", antigo, 0600));  // not a day backup

    const std::string aviso = dm.RestauraBancoLocal();
    EXPECT_EQ(aviso, "Banco de dados local ausente: restaurado do backup " + ExtractFileName(local) + "-03.bak");
    EXPECT_NE(log.find(aviso), std::string::npos);
    EXPECT_EQ(Marca(local), "novo");
    EXPECT_EQ(Marca(local + "-03.bak"), "novo") << "the backup stays";
    EXPECT_EQ(dm.ConsultaInteiro("SELECT count(*) FROM pdv_cupom_fiscal", -1), 2);
    dm.conSQLite.Close();
    EXPECT_EQ(dm.RestauraBancoLocal(), "") << "the live file is there now";

    // An empty file under the live name (what an open makes of a missing
    // database) is no database either.
    std::ofstream(local, std::ios::trunc);
    EXPECT_EQ(dm.RestauraBancoLocal(), aviso);
    EXPECT_EQ(Marca(local), "novo");
}

TEST_F(TrocaTest, AuditFailsOnTablesThatCannotBeCounted) {
    // The live database lost every station table but one: -1 before and -1
    // after is no match.
    Prepara();
    ASSERT_EQ(dm.ContagemRegistros("CONTAGEM"), Status::Ok());
    EXPECT_EQ(dm.ContagemRegistros("CONFERENCIA"), Status::DataError("ERRO: banco de dados corrompido em 6 tabela(s)"));
    EXPECT_NE(log.find("ERRO: Tabela pdv_abertura com -1 registros (devia ter -1)"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERRO: Tabela pdv_cupom_fiscal"), std::string::npos) << log;
}

}  // namespace
}  // namespace pdv
