#include "platform/instancelock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fileutils.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

// Starts n processes that try the lock at the same instant, each holding
// what it got until every one has told; the letters tell what each one got
// (O: running, R: refused, F: failure).
std::string Corrida(const std::string& pasta, int n) {
    int largada[2], resultado[2], fim[2];
    if (::pipe(largada) != 0 || ::pipe(resultado) != 0 || ::pipe(fim) != 0)
        return "pipe";
    std::vector<pid_t> filhos;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(largada[1]);
            ::close(fim[1]);
            char c;
            while (::read(largada[0], &c, 1) > 0) {
            }
            InstanceLock trava;
            const Status st = trava.Acquire(pasta, "ZKPPDV");
            const char letra = st.ok() ? 'O' : st.code() == Outcome::Refused ? 'R' : 'F';
            if (::write(resultado[1], &letra, 1) != 1)
                ::_exit(2);
            while (::read(fim[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        filhos.push_back(pid);
    }
    ::close(largada[0]);
    ::close(largada[1]);  // every child starts now
    ::close(resultado[1]);
    std::string letras;
    char c;
    while (static_cast<int>(letras.size()) < n && ::read(resultado[0], &c, 1) > 0)
        letras += c;
    ::close(resultado[0]);
    ::close(fim[0]);
    ::close(fim[1]);  // every child may end now
    for (pid_t pid : filhos)
        ::waitpid(pid, nullptr, 0);
    return letras;
}

int Conta(const std::string& s, char c) { return static_cast<int>(std::count(s.begin(), s.end(), c)); }

class InstanceLockTest : public ::testing::Test {
protected:
    testing::TempFolder tmp_{"pdv-trava"};
    const std::string pasta_ = tmp_.Path() + "pdv";
};

TEST_F(InstanceLockTest, SoUmaCopiaPorPastaEAProximaDepoisQueElaTermina) {
    InstanceLock primeira, segunda;
    ASSERT_EQ(primeira.Acquire(pasta_, "ZKPPDV"), Status::Ok());
    EXPECT_TRUE(primeira.held());
    struct stat st {};
    ASSERT_EQ(::stat(pasta_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((pasta_ + "/ZKPPDV.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(segunda.Acquire(pasta_, "ZKPPDV"), Status::Refused("Outra instância do programa já está em execução"));
    EXPECT_FALSE(segunda.held());
    InstanceLock outroPrograma;
    EXPECT_EQ(outroPrograma.Acquire(pasta_, "OUTRO"), Status::Ok());

    primeira.Release();
    EXPECT_EQ(segunda.Acquire(pasta_, "ZKPPDV"), Status::Ok());
}

TEST_F(InstanceLockTest, PartidasSimultaneasDeixamUmaSoRodando) {
    for (int rodada = 0; rodada < 3; ++rodada) {
        const std::string letras = Corrida(pasta_, 20);
        ASSERT_EQ(letras.size(), 20u) << letras;
        EXPECT_EQ(Conta(letras, 'O'), 1) << letras;
        EXPECT_EQ(Conta(letras, 'R'), 19) << letras;
    }
}

// A link planted at the lock's place is never followed, and no start takes
// that for "nobody is running".
TEST_F(InstanceLockTest, LinkNoLugarDaTravaNaoDeixaNenhumaRodar) {
    ASSERT_TRUE(ForcePrivateDirectory(pasta_));
    const std::string alvo = tmp_.Path() + "alvo";
    ASSERT_EQ(::symlink(alvo.c_str(), (pasta_ + "/ZKPPDV.lock").c_str()), 0);
    const std::string letras = Corrida(pasta_, 20);
    EXPECT_EQ(letras, std::string(20, 'F'));
    EXPECT_FALSE(FileExists(alvo));
}

TEST_F(InstanceLockTest, PastaQueNaoEPrivadaERecusada) {
    // A link to a private folder: the folder named is the link, not the user's own.
    const std::string real = tmp_.Path() + "real";
    ASSERT_TRUE(ForcePrivateDirectory(real));
    ASSERT_EQ(::symlink(real.c_str(), pasta_.c_str()), 0);
    InstanceLock trava;
    const Status st = trava.Acquire(pasta_, "ZKPPDV");
    EXPECT_EQ(st.code(), Outcome::Failure);
    EXPECT_EQ(st.text(), "A pasta " + pasta_ + " não é privada do usuário");

    // A folder of the user left open to others is closed first.
    const std::string aberta = tmp_.Path() + "aberta";
    ASSERT_EQ(::mkdir(aberta.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(aberta.c_str(), 0777), 0);
    EXPECT_EQ(trava.Acquire(aberta + "/", "ZKPPDV"), Status::Ok());
    struct stat st2 {};
    ASSERT_EQ(::stat(aberta.c_str(), &st2), 0);
    EXPECT_EQ(st2.st_mode & 0777, 0700u);

    // A file where the folder should be.
    const std::string arquivo = tmp_.Path() + "arquivo";
    ASSERT_TRUE(WriteFileAtomic(arquivo, "x"));
    InstanceLock outra;
    EXPECT_EQ(outra.Acquire(arquivo, "ZKPPDV").code(), Outcome::Failure);
}

}  // namespace
}  // namespace pdv
