#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/singleinstance.h"

namespace pdv {
namespace {

TEST(UniqueInstance, SegundaInstanciaEntregaSuaLinhaDeComando) {
    QTemporaryDir tmp;
    TUniqueInstance primeira("ZKPPDV", tmp.path());
    QSignalSpy avisos(&primeira, &TUniqueInstance::OutraInstancia);
    ASSERT_TRUE(primeira.Inicia({"pdv"}));
    EXPECT_EQ(primeira.Canal(), tmp.path() + "/tuniqueinstance_ZKPPDV");

    TUniqueInstance segunda("ZKPPDV", tmp.path());
    EXPECT_FALSE(segunda.Inicia({"pdv", "-d", "x"}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return avisos.count() == 1; }, 5000));
    EXPECT_EQ(avisos.at(0).at(0).toStringList(), (QStringList{"pdv", "-d", "x"}));

    // Another identifier is another program.
    TUniqueInstance outra("OUTRO", tmp.path());
    EXPECT_TRUE(outra.Inicia({"outro"}));
}

// An instance that holds the lock but is not listening yet (still starting)
// is running all the same: a second start must not take over its name.
TEST(UniqueInstance, TravaTomadaRecusaMesmoSemCanal) {
    QTemporaryDir tmp;
    const QByteArray trava = (tmp.path() + "/tuniqueinstance_ZKPPDV.lock").toLocal8Bit();
    const int fd = ::open(trava.constData(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    TUniqueInstance segunda("ZKPPDV", tmp.path());
    EXPECT_FALSE(segunda.Inicia({"pdv"}));

    ::close(fd);  // the first instance ended: the next start runs
    TUniqueInstance terceira("ZKPPDV", tmp.path());
    EXPECT_TRUE(terceira.Inicia({"pdv"}));
}

}  // namespace
}  // namespace pdv
