/*
 * Checks what TLogWriter puts on disk: the file name for a day of the month, the stamp before each
 * physical line, and the dropping of lines it cannot write without throwing. The fixture pins the
 * clock at 2024-03-05 07:08:09, so whole files can be compared as text.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/logwriter.h"
#include "platform/datetime.h"

namespace pdv {
namespace {

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override { Relogio(2024, 3, 5, 7, 8, 9); }
    void TearDown() override { DateTime::SetClockForTesting({}); }

    static void Relogio(int a, int m, int d, int h, int n, int s) {
        const DateTime t = *DateTime::Encode(a, m, d, h, n, s);
        // Captures t by value because the clock function outlives this call.
        DateTime::SetClockForTesting([t] { return t; });
    }
    std::string Conteudo(const QString& caminho) {
        QFile f(caminho);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<sem arquivo>");
    }

    QTemporaryDir tmp_;
};

TEST_F(LogWriterTest, NomeDoArquivoPeloDiaDoMes) {
    EXPECT_EQ(TLogWriter::NomeArquivo(5), "pdv05.log");
    EXPECT_EQ(TLogWriter::NomeArquivo(31), "pdv31.log");
}

TEST_F(LogWriterTest, AcrescentaLinhaComCarimbo) {
    const QString caminho = tmp_.filePath("pdv05.log");
    {
        // Leaving the block closes the file, so the old line is on disk before the writer appends.
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("linha antiga\n");
    }
    TLogWriter log;
    log.DefineArquivo(caminho.toStdString());
    log.Grava("abc");
    // One second later, the second stamp shows that the time is read at each Grava().
    Relogio(2024, 3, 5, 7, 8, 10);
    log.Grava("def");
    EXPECT_EQ(Conteudo(caminho),
              "linha antiga\n"
              "[2024-03-05 07:08:09] abc\n"
              "[2024-03-05 07:08:10] def\n");
}

TEST_F(LogWriterTest, CadaLinhaFisicaLevaSeuCarimbo) {
    // A lone \r breaks a line like \n, and \r\n counts once, so "a\r\nb\r\n" gives two lines. Text
    // imitating a stamp still gets a real one in front.
    const struct {
        const char* mensagem;
        const char* esperado;
    } casos[] = {
        {"a\nb", "[2024-03-05 07:08:09] a\n[2024-03-05 07:08:09] b\n"},
        {"a\r\nb\r\n", "[2024-03-05 07:08:09] a\n[2024-03-05 07:08:09] b\n"},
        {"x\r[2024-01-01 00:00:00] falso",
         "[2024-03-05 07:08:09] x\n[2024-03-05 07:08:09] [2024-01-01 00:00:00] falso\n"},
        {"", "[2024-03-05 07:08:09] \n"},
        {"acentuação", "[2024-03-05 07:08:09] acentuação\n"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        const QString caminho = tmp_.filePath(QString("caso%1.log").arg(n++));
        TLogWriter log;
        log.DefineArquivo(caminho.toStdString());
        log.Grava(c.mensagem);
        EXPECT_EQ(Conteudo(caminho), c.esperado);
    }
}

TEST_F(LogWriterTest, ArquivoInacessivelDescartaALinha) {
    TLogWriter semPasta;
    semPasta.DefineArquivo(tmp_.filePath("nao/existe/pdv05.log").toStdString());
    EXPECT_NO_THROW(semPasta.Grava("perdida"));
    EXPECT_FALSE(QDir(tmp_.filePath("nao")).exists());

    // A directory where the file should be cannot be opened, even by root.
    ASSERT_TRUE(QDir().mkpath(tmp_.filePath("pdv05.log")));
    TLogWriter pasta;
    pasta.DefineArquivo(tmp_.filePath("pdv05.log").toStdString());
    EXPECT_NO_THROW(pasta.Grava("perdida"));

    // No DefineArquivo() here: a writer without a path must drop the line too.
    TLogWriter vazio;
    EXPECT_NO_THROW(vazio.Grava("sem arquivo"));
}

}  // namespace
}  // namespace pdv
