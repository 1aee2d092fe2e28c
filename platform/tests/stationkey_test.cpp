#include "platform/stationkey.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/digest.h"
#include "platform/fileutils.h"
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
        std::string error;
        EXPECT_FALSE(StationKey::LoadOrCreate(folder.Path(), &error)) << content;
        EXPECT_NE(error.find("Chave da estação inválida"), std::string::npos) << error;
        EXPECT_EQ(ReadFileText(path), content) << "what was encrypted under it must not be lost";
    }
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
