#pragma once

#include "engine/core/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// AES-128 in CBC mode with PKCS#7 padding, over OpenSSL's EVP interface. The output is the raw
/// ciphertext, nothing added: 16 * (floor(n / 16) + 1) bytes for n bytes of plaintext.
///
/// This is confidentiality only. Nothing authenticates the ciphertext, so changed bytes are found
/// only when they happen to break the padding, and reusing one IV for several messages shows
/// which messages (and which leading blocks) are equal.
///
/// Copyable value; the key and IV are wiped from memory when it is destroyed. Any thread.
class Aes128Cbc {
public:
    static constexpr size_t BLOCK_BYTES = 16;

    using Block = std::array<uint8_t, BLOCK_BYTES>;

    Aes128Cbc(const Block& key, const Block& iv);
    ~Aes128Cbc();
    Aes128Cbc(const Aes128Cbc&) = default;
    Aes128Cbc& operator=(const Aes128Cbc&) = default;

    /// The ciphertext of all of plaintext, padding included.
    Result<std::vector<uint8_t>> Encrypt(std::span<const uint8_t> plaintext) const;

    /// The plaintext; fails when the length is not a positive multiple of 16 or the padding is
    /// wrong (a wrong key or damaged data, in nearly all cases).
    Result<std::vector<uint8_t>> Decrypt(std::span<const uint8_t> ciphertext) const;

private:
    Block _key;
    Block _iv;
};

} // namespace engine
