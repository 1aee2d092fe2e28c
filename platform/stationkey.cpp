/*
 * Keeps a random 32-byte key in a private file and encrypts texts under it with AES-256-GCM.
 * LoadOrCreate reads the key file, or makes it when there is none, and the StationKey it returns
 * is what EncryptSecret and DecryptSecret work with. An encrypted text is the Base64 of nonce,
 * ciphertext and tag, in that order, so the two functions must change together. Loading reports a
 * failure through error and an empty optional, encrypting throws, and decrypting answers an empty
 * optional with no reason.
 */
#include "platform/stationkey.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/digest.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/log.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr std::size_t kKeyBytes = 32;
// The length GCM takes by default, which is why no call sets it on the context.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

void Wipe(std::string& s) {
    // Clearing alone would leave the bytes in memory; OPENSSL_cleanse is a write the optimizer
    // does not drop.
    if (!s.empty())
        OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// The answer is false whether or not error is given, so a caller can report and fail in one
// return.
bool SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// A key file that holds no key of this user (damaged, or not the user's
// own regular file): said without its path, which goes to the log.
bool InvalidKey(std::string* error, const std::string& path) {
    GravaLog("Chave da estação inválida em " + path);
    return SetError(error,
                    "Chave da estação inválida (arquivo danificado ou de outro usuário): os dados cifrados desta "
                    "estação não podem ser lidos; chame o suporte");
}

// Reads the key file: Base64 of exactly 32 bytes.
bool ReadKey(const std::string& path, std::string& key, std::string* error) {
    std::optional<std::string> text = ReadFileText(path);
    if (!text)
        return SetError(error, FalhaDeArquivo("ler a chave da estação", path, MotivoFalhaSistema(errno)));
    std::string raw;
    // Trim drops the line end CreateKey writes after the 44 Base64 characters of a 32-byte key.
    const bool valid = Base64Decode(Trim(*text), raw) && raw.size() == kKeyBytes;
    Wipe(*text);
    if (!valid) {
        Wipe(raw);
        return InvalidKey(error, path);
    }
    key = std::move(raw);
    return true;
}

// Creates the key file with a fresh key, only when it does not exist yet
// (two programs starting together keep the first one's key).
bool CreateKey(const std::string& path, std::string& key, std::string* error) {
    unsigned char bytes[kKeyBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return SetError(error, "Não foi possível sortear a chave da estação");
    std::string raw(reinterpret_cast<const char*>(bytes), sizeof bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    std::string text = Base64Encode(raw) + "\n";
    // Fails with EEXIST when another program made the key meanwhile: its key
    // wins.
    const bool ok = CreateFileDurable(path, text, 0600);
    Wipe(text);
    if (!ok) {
        Wipe(raw);
        // errno must still be the one CreateFileDurable left, so nothing that may set it belongs
        // between that call and here.
        if (errno == EEXIST)
            return ReadKey(path, key, error);
        return SetError(error, FalhaDeArquivo("gravar a chave da estação", path, MotivoFalhaSistema(errno)));
    }
    key = std::move(raw);
    return true;
}

}  // namespace

std::optional<StationKey> StationKey::LoadOrCreate(const std::string& folder, std::string* error) {
    const std::string dir = folder.empty() ? AppConfigDir("pdv") : IncludeTrailingPathDelimiter(folder);
    if (!ForcePrivateDirectory(dir)) {
        SetError(error, FalhaDeArquivo("criar a pasta da chave da estação", dir, MotivoFalhaSistema(errno)));
        return std::nullopt;
    }
    const std::string path = dir + kFileName;
    std::string key;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the regular file test below
    // instead of being followed.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            InvalidKey(error, path);
            return std::nullopt;
        }
        // Whatever widened its mode, the key stays the station user's own.
        if ((st.st_mode & 0077) != 0)
            ::chmod(path.c_str(), 0600);
        // An unreadable or damaged key is reported, not replaced: a fresh key could not decrypt
        // what the old one encrypted.
        if (!ReadKey(path, key, error))
            return std::nullopt;
    } else if (!CreateKey(path, key, error)) {
        return std::nullopt;
    }
    StationKey result(std::move(key));
    return result;
}

StationKey::~StationKey() { Wipe(key_); }

std::string EncryptSecret(std::string_view plain, const StationKey& key) {
    unsigned char nonce[kNonceBytes], tag[kTagBytes];
    // A nonce must not repeat under the same key, or GCM loses its protection; a new one per call
    // also makes equal texts encrypt differently.
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        throw std::runtime_error("Não foi possível cifrar: sem números aleatórios");
    std::string out(reinterpret_cast<const char*>(nonce), sizeof nonce);
    // GCM ciphertext is as long as its text: 10 bytes make 12 + 10 = 22 here and 38 with the tag,
    // or 52 Base64 characters.
    out.resize(kNonceBytes + plain.size());
    auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
    const auto* k = reinterpret_cast<const unsigned char*>(key.Bytes().data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0, m = 0;
    const bool ok = ctx && key.Bytes().size() == kKeyBytes &&
                    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, nonce) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), cipher, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), cipher + n, &m) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    if (!ok)
        throw std::runtime_error("Não foi possível cifrar");
    // Appended only once encryption is done, since growing the string may move the buffer cipher
    // points into.
    out.append(reinterpret_cast<const char*>(tag), kTagBytes);
    return Base64Encode(out);
}

std::optional<std::string> DecryptSecret(std::string_view text, const StationKey& key) {
    std::string raw;
    // Nonce and tag alone take 28 bytes: exactly 28 is an encrypted empty text, and anything
    // shorter would make the size below wrap around.
    if (!Base64Decode(text, raw) || raw.size() < kNonceBytes + kTagBytes || key.Bytes().size() != kKeyBytes)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t size = raw.size() - kNonceBytes - kTagBytes;
    std::string plain(size, '\0');
    unsigned char tag[kTagBytes];
    std::memcpy(tag, p + kNonceBytes + size, kTagBytes);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0, m = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.Bytes().data());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The tag has to be set before the final call, which is the one that compares it; a wrong key
    // or a changed byte fails there.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, p) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), out, &n, p + kNonceBytes, static_cast<int>(size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), out + n, &m) == 1;
    if (!ok) {
        // The update step has already written text that the tag did not confirm, so it is wiped
        // and not handed out.
        Wipe(plain);
        return std::nullopt;
    }
    return plain;
}

}  // namespace pdv
