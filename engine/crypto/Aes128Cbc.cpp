/*
 * Encrypts and decrypts whole messages in memory through one helper, Transform, which takes the
 * direction as an argument. An object holds just the key and IV and passes them unchanged to each
 * call, so equal plaintexts give equal ciphertexts and one call does not affect the next. When an
 * OpenSSL call fails, its queued reasons are added to the returned error.
 */
#include "engine/crypto/Aes128Cbc.h"

#include "engine/crypto/OpenSslError.h"
#include "engine/crypto/WipeBytes.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace engine {

namespace {

enum class Direction {
    Encrypt,
    Decrypt,
};

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

struct CipherDeleter {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// One whole-message transform: init, update over all input, final (which adds or checks the
// padding). The context is made anew each time, so no state leaks between messages.
Result<std::vector<uint8_t>> Transform(Direction direction, const Aes128Cbc::Block& key,
                                       const Aes128Cbc::Block& iv, std::span<const uint8_t> input) {
    const char* verb = direction == Direction::Encrypt ? "encrypt" : "decrypt";
    // The EVP calls count bytes in int, and padding can add a whole block. Staying 16 bytes below
    // INT_MAX keeps the cast of the size and the sum written + finalWritten in range.
    if (input.size() > static_cast<size_t>(INT_MAX) - Aes128Cbc::BLOCK_BYTES) {
        return Error("AES-128-CBC {}: {} bytes is more than one call takes ({} at most)", verb,
                     input.size(), INT_MAX - static_cast<int>(Aes128Cbc::BLOCK_BYTES));
    }
    const std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr));
    const std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!cipher || !context) {
        return Error("AES-128-CBC {}: the cipher is not available: {}", verb,
                     crypto_detail::TakeOpenSslErrors());
    }
    const int encrypting = direction == Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(context.get(), cipher.get(), key.data(), iv.data(), encrypting, nullptr)
        != 1) {
        return Error("AES-128-CBC {}: set-up failed: {}", verb, crypto_detail::TakeOpenSslErrors());
    }
    // Padding makes the output up to one block longer than the input: 16 bytes encrypt to 32, and
    // 20 also to 32, in a buffer of 36. The resize at the end cuts off what was not used.
    std::vector<uint8_t> output(input.size() + Aes128Cbc::BLOCK_BYTES);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size()))
        != 1) {
        return Error("AES-128-CBC {}: failed: {}", verb, crypto_detail::TakeOpenSslErrors());
    }
    int finalWritten = 0;
    // On decryption the update holds back the last block, because its padding can be checked and
    // removed only here; the rest goes straight after the bytes already written.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        return Error("AES-128-CBC {}: the padding is wrong (a wrong key or damaged data): {}", verb,
                     crypto_detail::TakeOpenSslErrors());
    }
    output.resize(static_cast<size_t>(written + finalWritten));
    return output;
}

} // namespace

Aes128Cbc::Aes128Cbc(const Block& key, const Block& iv)
    : _key(key)
    , _iv(iv) {}

Aes128Cbc::~Aes128Cbc() {
    WipeBytes(_key);
    WipeBytes(_iv);
}

Result<std::vector<uint8_t>> Aes128Cbc::Encrypt(std::span<const uint8_t> plaintext) const {
    return Transform(Direction::Encrypt, _key, _iv, plaintext);
}

Result<std::vector<uint8_t>> Aes128Cbc::Decrypt(std::span<const uint8_t> ciphertext) const {
    // Padding adds at least one byte, so even an empty message encrypts to 16 bytes. An empty
    // input or a partial block therefore cannot come from Encrypt.
    if (ciphertext.empty() || ciphertext.size() % BLOCK_BYTES != 0) {
        return Error("AES-128-CBC decrypt: the ciphertext must be a positive multiple of {} "
                     "bytes, got {}",
                     BLOCK_BYTES, ciphertext.size());
    }
    return Transform(Direction::Decrypt, _key, _iv, ciphertext);
}

} // namespace engine
