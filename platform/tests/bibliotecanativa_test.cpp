// Which native library files may be loaded: owner and write permissions.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/bibliotecanativa.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

TEST(BibliotecaNativa, DonoEPermissoes) {
    testing::TempFolder pasta("bibnativa");
    const std::string arquivo = pasta.Path() + "lib.so";
    std::ofstream(arquivo) << "x";
    struct Caso {
        fs::perms permissoes;
        Outcome codigo;
        const char* trecho;
    };
    const Caso casos[] = {
        {fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, Outcome::Ok, "OK"},
        {fs::perms::owner_read, Outcome::Ok, "OK"},
        {fs::perms::owner_all | fs::perms::group_write, Outcome::Refused, "o grupo ou outros usuários podem alterar"},
        {fs::perms::owner_all | fs::perms::others_write, Outcome::Refused, "(permissões 702)"},
    };
    for (const Caso& c : casos) {
        fs::permissions(arquivo, c.permissoes);
        const Status s = VerificaBibliotecaNativa(arquivo);
        EXPECT_EQ(s.code(), c.codigo) << s.text();
        EXPECT_NE(s.text().find(c.trecho), std::string::npos) << s.text();
    }
}

TEST(BibliotecaNativa, DeOutroUsuarioPastaEAusente) {
    EXPECT_EQ(VerificaBibliotecaNativa("/tmp").code(), Outcome::Refused);
    // Missing files and bare names are left to the loader.
    EXPECT_TRUE(VerificaBibliotecaNativa("/nao/existe/lib.so").ok());
    EXPECT_TRUE(VerificaBibliotecaNativa("libc.so.6").ok());
    Status recusa = Status::Failure("x");
    EXPECT_EQ(AbreBibliotecaNativa("/nao/existe/lib.so", recusa), nullptr);
    EXPECT_TRUE(recusa.ok());

    // A file of another user (neither the station's nor root): only a
    // station running as root can hand one over for the test.
    testing::TempFolder pasta("bibnativa");
    const std::string arquivo = pasta.Path() + "lib.so";
    std::ofstream(arquivo) << "x";
    if (::chown(arquivo.c_str(), 54321, 54321) != 0)
        GTEST_SKIP() << "no other owner can be given without root";
    const Status s = VerificaBibliotecaNativa(arquivo);
    EXPECT_EQ(s.code(), Outcome::Refused);
    EXPECT_NE(s.text().find("pertence ao usuário 54321, não ao da estação nem ao root"), std::string::npos) << s.text();
    EXPECT_EQ(AbreBibliotecaNativa(arquivo, recusa), nullptr);
    EXPECT_EQ(recusa.code(), Outcome::Refused);
}

}  // namespace
}  // namespace pdv
