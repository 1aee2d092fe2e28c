#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/singleinstance.h"

namespace pdv {
namespace {

const Status kOutraRodando = Status::Refused("Outra instância do programa já está em execução");

TEST(UniqueInstance, SegundaInstanciaEntregaSuaLinhaDeComando) {
    QTemporaryDir tmp;
    const QString pasta = tmp.path() + "/pdv";
    TUniqueInstance primeira("ZKPPDV", pasta);
    QSignalSpy avisos(&primeira, &TUniqueInstance::OutraInstancia);
    ASSERT_EQ(primeira.Inicia({"pdv"}), Status::Ok());
    EXPECT_EQ(primeira.Canal(), pasta + "/tuniqueinstance_ZKPPDV");
    struct stat st {};
    ASSERT_EQ(::stat(pasta.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the lock's folder is private";

    TUniqueInstance segunda("ZKPPDV", pasta);
    EXPECT_EQ(segunda.Inicia({"pdv", "-d", "x"}), kOutraRodando);
    EXPECT_TRUE(segunda.Entregue());

    ASSERT_TRUE(QTest::qWaitFor([&] { return avisos.count() == 1; }, 60000));
    EXPECT_EQ(avisos.at(0).at(0).toStringList(), (QStringList{"pdv", "-d", "x"}));

    // Another identifier is another program.
    TUniqueInstance outra("OUTRO", pasta);
    EXPECT_EQ(outra.Inicia({"outro"}), Status::Ok());
}

// An instance that holds the lock but is not listening yet (still starting,
// or hung) is running all the same: a second start must not take over its
// name, and says that the running one did not answer.
TEST(UniqueInstance, TravaTomadaRecusaMesmoSemCanal) {
    QTemporaryDir tmp;
    auto primeira = std::make_unique<InstanceLock>();
    ASSERT_EQ(primeira->Acquire(tmp.path().toStdString(), "tuniqueinstance_ZKPPDV"), Status::Ok());

    TUniqueInstance segunda("ZKPPDV", tmp.path());
    EXPECT_EQ(segunda.Inicia({"pdv"}), Status::Refused(kOutraRodando.text() + ", mas não respondeu"));
    EXPECT_FALSE(segunda.Entregue());

    primeira.reset();  // the first instance ended: the next start runs
    TUniqueInstance terceira("ZKPPDV", tmp.path());
    EXPECT_EQ(terceira.Inicia({"pdv"}), Status::Ok());
}

// A link planted at the lock's place is not followed and no start runs on a
// guess: each one says why it cannot start.
TEST(UniqueInstance, LinkNoLugarDaTravaImpedeAPartida) {
    QTemporaryDir tmp;
    const QString trava = tmp.path() + "/tuniqueinstance_ZKPPDV.lock";
    ASSERT_EQ(::symlink((tmp.path() + "/alvo").toLocal8Bit().constData(), trava.toLocal8Bit().constData()), 0);
    TUniqueInstance primeira("ZKPPDV", tmp.path());
    const Status st = primeira.Inicia({"pdv"});
    EXPECT_EQ(st.code(), Outcome::Failure);
    EXPECT_TRUE(st.text().starts_with("Não foi possível abrir a trava " + trava.toStdString())) << st;
    EXPECT_FALSE(QFile::exists(tmp.path() + "/alvo"));
}

}  // namespace
}  // namespace pdv
