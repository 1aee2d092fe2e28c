#pragma once
// The station's own secret key and the encryption of the secrets the program
// keeps on disk under it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pdv {

// 32 random bytes drawn once per station user and kept, as Base64, in the
// file "estacao.chave" of the per-user configuration folder, readable and
// writable by that user only (0600). What the program stores encrypted under
// it opens on this station, for this user, only.
class StationKey {
public:
    static constexpr const char* kFileName = "estacao.chave";

    // The key of folder (the per-user configuration folder of the program
    // when empty), the key file created with a fresh random key when there is
    // none. nullopt, with the reason in *error, when the folder or the file
    // cannot be made or read, or the file holds no valid key: such a file is
    // never replaced, since what was encrypted under it would be lost.
    static std::optional<StationKey> LoadOrCreate(const std::string& folder = {}, std::string* error = nullptr);

    StationKey(const StationKey& other) = default;
    StationKey& operator=(const StationKey& other) = default;
    ~StationKey();  // the key's bytes are wiped

    // The 32 raw bytes.
    const std::string& Bytes() const { return key_; }

private:
    explicit StationKey(std::string key) : key_(std::move(key)) {}
    std::string key_;
};

// AES-256-GCM of the text under the key, with a fresh random 12-byte nonce:
// Base64 of nonce, cipher text and 16-byte tag. Throws std::runtime_error
// when no nonce can be drawn.
std::string EncryptSecret(std::string_view plain, const StationKey& key);
// The text EncryptSecret made; nullopt when it is not Base64, is cut short
// or was altered, or was made under another key.
std::optional<std::string> DecryptSecret(std::string_view text, const StationKey& key);

}  // namespace pdv
