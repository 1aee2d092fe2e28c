#include "platform/stationkey.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/digest.h"
#include "platform/fileutils.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(StationKey, CreatedOncePrivateAndReusedByEveryLaterLoad) {
    testing::TempFolder folder("pdv-chave");
    const std::string dir = folder.File("config/");
    std::string error;
    const std::optional<StationKey> first = StationKey::LoadOrCreate(dir, &error);
    ASSERT_TRUE(first) << error;
    const std::string path = dir + StationKey::kFileName;
    EXPECT_EQ(first->Bytes().size(), 32u);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir), 0700u);

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::optional<StationKey> again = StationKey::LoadOrCreate(dir, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Bytes(), first->Bytes()) << "the key is drawn once";
    EXPECT_EQ(ModeOf(path), 0600u) << "a widened key file is made private again";

    testing::TempFolder other("pdv-chave");
    const std::optional<StationKey> otherStation = StationKey::LoadOrCreate(other.Path());
    ASSERT_TRUE(otherStation);
    EXPECT_NE(otherStation->Bytes(), first->Bytes());
}

TEST(StationKey, DamagedKeyFileIsRefusedAndKept) {
    testing::TempFolder folder("pdv-chave");
    const std::string path = folder.File(StationKey::kFileName);
    for (const std::string& content : {std::string("curta\n"), Base64Encode(std::string(31, 'k')), std::string()}) {
        ASSERT_TRUE(WriteFileAtomic(path, content, 0600));
        testing::LogCapture log;
        std::string error;
        EXPECT_FALSE(StationKey::LoadOrCreate(folder.Path(), &error)) << content;
        EXPECT_EQ(error,
                  "Chave da estação inválida (arquivo danificado ou de outro usuário): os dados cifrados desta "
                  "estação não podem ser lidos; chame o suporte");
        EXPECT_NE(log.Text().find("Chave da estação inválida em " + path), std::string::npos) << log.Text();
        EXPECT_EQ(ReadFileText(path), content) << "what was encrypted under it must not be lost";
    }
}

// A key that cannot be read, made or given a folder is told by what failed
// and the cause in Portuguese; the path goes to the log only.
TEST(StationKey, FailuresNameTheKeyNotItsPath) {
    testing::TempFolder folder("pdv-chave");
    struct Caso {
        const char* nome;
        std::string pasta;
        std::function<void(const std::string&)> prepara;
        const char* erro;
        std::string noLog;
        bool pelosModos;  // made by a file's mode, which root passes over
    };
    const std::string somenteLeitura = folder.File("leitura/");
    const std::string ocupada = folder.File("ocupada");
    const std::string semLeitura = folder.File("semleitura/");
    const Caso casos[] = {
        {"folder held by a file", ocupada + "/",
         [&](const std::string&) { ASSERT_TRUE(WriteFileAtomic(ocupada, "x", 0600)); },
         "Não foi possível criar a pasta da chave da estação: o caminho não é uma pasta", ocupada, false},
        {"key file cannot be written", somenteLeitura,
         [&](const std::string& p) {
             ASSERT_TRUE(ForcePrivateDirectory(p));
             ASSERT_EQ(::chmod(p.c_str(), 0500), 0);
         },
         "Não foi possível gravar a chave da estação: permissão negada", somenteLeitura + StationKey::kFileName, true},
        {"key file cannot be read", semLeitura,
         [&](const std::string& p) {
             ASSERT_TRUE(ForcePrivateDirectory(p));
             ASSERT_TRUE(WriteFileAtomic(p + StationKey::kFileName, Base64Encode(std::string(32, 'k')), 0600));
             ASSERT_EQ(::chmod((p + StationKey::kFileName).c_str(), 0200), 0);
         },
         "Não foi possível ler a chave da estação: permissão negada", semLeitura + StationKey::kFileName, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.pelosModos && ::geteuid() == 0)
            continue;
        c.prepara(c.pasta);
        testing::LogCapture log;
        std::string error;
        EXPECT_FALSE(StationKey::LoadOrCreate(c.pasta, &error));
        EXPECT_EQ(error, c.erro);
        EXPECT_NE(log.Text().find(c.noLog), std::string::npos) << log.Text();
    }
    ::chmod(somenteLeitura.c_str(), 0700);
}

TEST(StationKey, SecretsOpenUnderTheirOwnKeyOnly) {
    testing::TempFolder a("pdv-chave"), b("pdv-chave");
    const StationKey key = *StationKey::LoadOrCreate(a.Path());
    const StationKey otherKey = *StationKey::LoadOrCreate(b.Path());
    // The long secret varies byte by byte, so no stretch of it repeats and a
    // slice of it found in the sealed bytes cannot be a chance match.
    std::string varied(100000, '\0');
    for (std::size_t i = 0; i < varied.size(); ++i)
        varied[i] = static_cast<char>((i * 131 + i / 256 * 7 + 1) % 256);
    for (const std::string& secret :
         {std::string(), std::string("1234"), std::string("pfx\0bytes\xff\n", 11), varied}) {
        const std::string sealed = EncryptSecret(secret, key);
        EXPECT_EQ(DecryptSecret(sealed, key), secret);
        EXPECT_NE(EncryptSecret(secret, key), sealed) << "a fresh nonce every time";
        EXPECT_FALSE(DecryptSecret(sealed, otherKey));
        std::string raw;
        ASSERT_TRUE(Base64Decode(sealed, raw));
        // AES-256-GCM: a 12-byte nonce, the cipher text as long as the secret, a 16-byte tag.
        ASSERT_EQ(raw.size(), 12 + secret.size() + 16);
        // The plain text does not stand in the sealed bytes. Slices of 16 bytes
        // (the whole secret when shorter) are searched for: a chance match of
        // one has a probability below 2^-100; "1234" below 2^-27.
        for (std::size_t at = 0; at < secret.size(); at += 4096) {
            EXPECT_EQ(raw.find(secret.substr(at, 16)), std::string::npos) << "the secret shows at " << at;
        }
        raw[raw.size() / 2] ^= 1;
        EXPECT_FALSE(DecryptSecret(Base64Encode(raw), key)) << "an altered text does not open";
        EXPECT_FALSE(DecryptSecret(Base64Encode(raw.substr(0, 27)), key));
    }
    EXPECT_FALSE(DecryptSecret("não é base64!", key));
}

}  // namespace
}  // namespace pdv
