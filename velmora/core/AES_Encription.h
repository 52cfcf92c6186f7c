#pragma once

#include "engine/crypto/Aes128Cbc.h"
#include "velmora/core/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

/// Encrypts and decrypts whole byte arrays with AES-128-CBC and PKCS#7 padding, the key and the IV
/// derived from a password. The byte format is an interchange format, kept exactly: the raw
/// ciphertext and nothing else (no header, salt, IV or tag), 16 * (floor(n / 16) + 1) bytes for n
/// bytes of input. Key and IV are bytes 0-15 and 16-31 of one 32-byte PBKDF2-HMAC-SHA1 output
/// over the UTF-8 password and salt.
///
/// What it does not protect:
/// - No authentication: changed or truncated ciphertext is noticed only when it breaks the
///   padding, and a wrong password can occasionally pass the padding check and give garbage.
/// - A fixed IV: the IV follows from password, salt and iteration count, so equal plaintexts
///   give equal ciphertexts, and equal leading 16-byte blocks show as equal leading blocks.
/// - The password and salt stay in memory as plain strings for the object's life.
/// Use it to keep casual eyes off data, not against someone who can change or compare files.
///
/// Every call derives the key anew (IterationCount rounds per 20-byte block, two blocks).
/// Any thread; an instance is immutable.
class AES_Encription {
public:
    /// Stores the parameters unchecked; they are checked at each Encript and Decript.
    AES_Encription(std::string password, std::string salt, int32_t iterationCount);

    /// The ciphertext of all of data. Errors: the salt is shorter than 8 bytes of UTF-8, the
    /// iteration count is below 1, the password or salt is not valid UTF-8.
    Result<std::vector<uint8_t>> Encript(std::span<const uint8_t> data) const;

    /// The plaintext of data. Errors: those of Encript, a length that is not a positive multiple
    /// of 16, and a wrong padding (wrong parameters or damaged data).
    Result<std::vector<uint8_t>> Decript(std::span<const uint8_t> data) const;

private:
    /// A freshly configured cipher: key and IV derived from the three parameters.
    Result<engine::Aes128Cbc> CreateRijndael() const;

    std::string Password;
    std::string Salt;
    int32_t IterationCount;
};

} // namespace velmora
