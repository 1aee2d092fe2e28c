// The built program run as a process: options, start-up failure and the
// single instance across real processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/logwriter.h"
#include "app/programentry.h"
#include "platform/datetime.h"
#include "platform/fileutils.h"
#include "testsupport/espera.h"

namespace pdv {
namespace {

// An environment without any display: option requests must not need one.
QProcessEnvironment SemTela() {
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

struct Execucao {
    int codigo = -1;
    QString saida, erro;
};

Execucao Executa(const QStringList& argumentos, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(PDV_EXECUTABLE, argumentos);
    Execucao r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.saida = QString::fromUtf8(p.readAllStandardOutput());
    r.erro = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(Programa, OpcoesRespondemSemJanela) {
    const std::string versao = TVersaoPrograma::Le(FileVersion()).TextoConsole("pdv") + "\n";
    const std::string ajuda = versao +
                              "  -h, --help      mostra esta lista\n"
                              "  -v, --version   mostra versão completa\n";
    struct Caso {
        QStringList argumentos;
        int codigo;
        std::string saida;
    } casos[] = {
        {{"-h"}, 0, ajuda},
        {{"-v"}, 0, versao},
        {{"-h", "-v"}, 0, ajuda},
        {{"-x"}, 2, "Opção inválida: opção desconhecida '-x'\nUse a opção --help para obter ajuda.\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.argumentos.join(' ').toStdString());
        const auto r = Executa(c.argumentos, SemTela());
        EXPECT_EQ(r.codigo, c.codigo);
        EXPECT_EQ(r.saida.toStdString(), c.saida);
    }
}

TEST(Programa, PastaDeConfiguracaoImpossivelEncerraComErro) {
    QTemporaryDir tmp;
    QFile arquivo(tmp.filePath("arquivo"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", arquivo.fileName());  // pdv/ cannot be made under a file
    env.insert("TMPDIR", tmp.path());
    const auto r = Executa({}, env);
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains("pasta de configuração")) << r.erro.toStdString();
}

class InstanciaUnica : public ::testing::Test {
protected:
    QProcessEnvironment Ambiente(const QString& config) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("TMPDIR", tmp_.filePath("tmp"));
        env.insert("HOME", tmp_.filePath("home"));
        return env;
    }
    // The day's log, after yesterday's when midnight fell while the test ran.
    static QByteArray Log(const QString& config) {
        QByteArray texto;
        for (const DateTime dia : {DateTime::Now().AddDays(-1), DateTime::Now()}) {
            QFile f(config + "/pdv/" + QString::fromStdString(TLogWriter::NomeArquivo(dia.DayOfMonth())));
            if (f.open(QIODevice::ReadOnly))
                texto += f.readAll();
        }
        return texto;
    }
    // The n-th instance started on this folder has shown its window once the
    // log holds its version line.
    bool EsperaJanela(const QString& config, int n) {
        for (int i = 0; i < 600; ++i) {
            if (Log(config).count("Versao_PDV: ") >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath("tmp")));
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath("home")));
    }
    // The folder's names, without the side files SQLite makes and removes
    // beside a database while the first instance goes on starting (its
    // rollback journal, then its WAL).
    static std::string Arquivos(const QString& pasta) {
        const QStringList nomes = QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        std::string lista;
        for (const QString& nome : nomes) {
            bool lateral = false;
            for (const char* sufixo : {"-journal", "-wal", "-shm"})
                if (nome.endsWith(sufixo) && nomes.contains(nome.left(nome.size() - int(std::strlen(sufixo)))))
                    lateral = true;
            if (!lateral)
                lista += nome.toStdString() + "\n";
        }
        return lista;
    }
    // Stops the process (SIGSTOP) and waits until the kernel shows it
    // stopped, so it changes nothing from then on.
    static bool Suspende(QProcess& p) {
        const auto pid = static_cast<pid_t>(p.processId());
        if (::kill(pid, SIGSTOP) != 0)
            return false;
        return testing::EsperaAte([pid] {
            // "<pid> (<name>) <state> ...": the state follows the name's ')'.
            const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat").value_or("");
            const std::size_t fim = stat.rfind(')');
            return fim != std::string::npos && fim + 2 < stat.size() && stat[fim + 2] == 'T';
        });
    }
    void Encerra(QProcess& p) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }

    QTemporaryDir tmp_;
};

TEST_F(InstanciaUnica, SegundaExecucaoEntregaAoPrimeiroESaiSemGravarNada) {
    // Someone else on the machine holding a lock of that name in the shared
    // temporary folder stops nobody: the lock is the user's own.
    const QByteArray alheia = (tmp_.filePath("tmp") + "/tuniqueinstance_ZKPPDV.lock").toLocal8Bit();
    const int fd = ::open(alheia.constData(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const QString config = tmp_.filePath("cfg");
    QProcess primeira;
    primeira.setProcessEnvironment(Ambiente(config));
    primeira.start(PDV_EXECUTABLE, {});
    ASSERT_TRUE(primeira.waitForStarted());
    ASSERT_TRUE(EsperaJanela(config, 1));
    ::close(fd);
    // From its start the program keeps its memory out of core files.
    const std::string limites = ReadFileText("/proc/" + std::to_string(primeira.processId()) + "/limits").value_or("");
    EXPECT_TRUE(std::regex_search(limites, std::regex("Max core file size +0 +0 "))) << limites;

    // The first instance goes on starting after its window shows (its
    // databases, its settings): held still, with its lock, while the
    // second runs, whatever the folder holds then is the first one's.
    ASSERT_TRUE(Suspende(primeira)) << "the first instance did not stop";
    const std::string arquivos = Arquivos(config + "/pdv");
    const QByteArray log = Log(config);
    const auto segunda = Executa({"--debug-log=x"}, Ambiente(config));
    EXPECT_EQ(segunda.codigo, 0);
    EXPECT_TRUE(segunda.erro.contains("Outra instância do programa já está em execução")) << segunda.erro.toStdString();
    EXPECT_EQ(Arquivos(config + "/pdv"), arquivos) << "the refused start created its files";
    EXPECT_EQ(Log(config), log) << "the refused start wrote to the log";
    ASSERT_EQ(::kill(static_cast<pid_t>(primeira.processId()), SIGCONT), 0);
    EXPECT_FALSE(primeira.waitForFinished(200)) << "the first instance ended";

    // A crash leaves the socket behind; the next start takes it over.
    primeira.kill();
    primeira.waitForFinished();
    QProcess terceira;
    terceira.setProcessEnvironment(Ambiente(config));
    terceira.start(PDV_EXECUTABLE, {});
    ASSERT_TRUE(terceira.waitForStarted());
    EXPECT_TRUE(EsperaJanela(config, 2));
    Encerra(terceira);
}

}  // namespace
}  // namespace pdv
