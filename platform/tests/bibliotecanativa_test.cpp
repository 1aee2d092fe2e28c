// Which native library files may be loaded: owner and write permissions.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/bibliotecanativa.h"
#include "testsupport/logcapture.h"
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
    // A refusal names the file, not its folder, which goes to the log.
    const Caso casos[] = {
        {fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, Outcome::Ok, "OK"},
        {fs::perms::owner_read, Outcome::Ok, "OK"},
        {fs::perms::owner_all | fs::perms::group_write, Outcome::Refused,
         "Biblioteca lib.so recusada: o grupo ou outros usuários podem alterar o arquivo (permissões 720); chame o "
         "suporte"},
        {fs::perms::owner_all | fs::perms::others_write, Outcome::Refused,
         "Biblioteca lib.so recusada: o grupo ou outros usuários podem alterar o arquivo (permissões 702); chame o "
         "suporte"},
    };
    for (const Caso& c : casos) {
        fs::permissions(arquivo, c.permissoes);
        testing::LogCapture log;
        const Status s = VerificaBibliotecaNativa(arquivo);
        EXPECT_EQ(s, Status(c.codigo, c.trecho));
        EXPECT_EQ(log.Text().find(arquivo) != std::string::npos, !s.ok()) << log.Text();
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
    EXPECT_EQ(s.text(),
              "Biblioteca lib.so recusada: o arquivo pertence ao usuário 54321, não ao da estação nem ao root; chame "
              "o suporte");
    EXPECT_EQ(AbreBibliotecaNativa(arquivo, recusa), nullptr);
    EXPECT_EQ(recusa.code(), Outcome::Refused);
}

}  // namespace
}  // namespace pdv
