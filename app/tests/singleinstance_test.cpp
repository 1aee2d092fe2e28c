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

} // namespace
} // namespace pdv
