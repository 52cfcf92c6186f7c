/*
 * Derives a cipher from a password, salt and iteration count, then runs it over the caller's data.
 * Encript and Decript both go through CreateRijndael, which checks the parameters, derives the
 * bytes and splits them into key and IV. The same parameters thus lead both directions to the same
 * cipher, and a parameter error is returned before the data is looked at.
 */
#include "velmora/core/AES_Encription.h"

#include "engine/crypto/Pbkdf2.h"
#include "engine/crypto/WipeBytes.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace velmora {

namespace {

// The derivation library's rule, kept so that parameters refused elsewhere are refused here.
constexpr size_t MIN_SALT_BYTES = 8;

// Index of the first byte that does not start a valid UTF-8 sequence (overlong forms, surrogates
// and values above U+10FFFF count as invalid), or the length when all of it is valid.
size_t FindInvalidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the sequence length, and minimum is the smallest code
        // point that needs that length. A stray continuation byte such as 0x80 matches no case.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            minimum = 0x10000;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte; this check also
        // keeps the loop below within bounds.
        if (i + length > text.size()) {
            return i;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
        // AC starts as 0x2, becomes 0x82, then 0x20AC.
        uint32_t code = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return i;
            }
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below the minimum 0x80, so it is rejected as overlong.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return i;
        }
        i += length;
    }
    return i;
}

// The span borrows the text's memory, so the string must outlive it.
std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

AES_Encription::AES_Encription(std::string password, std::string salt, int32_t iterationCount)
    : Password(std::move(password))
    , Salt(std::move(salt))
    , IterationCount(iterationCount) {}

Result<engine::Aes128Cbc> AES_Encription::CreateRijndael() const {
    if (const size_t bad = FindInvalidUtf8(Password); bad != Password.size()) {
        return Error("AES_Encription: the password is not valid UTF-8 (byte {})", bad);
    }
    if (const size_t bad = FindInvalidUtf8(Salt); bad != Salt.size()) {
        return Error("AES_Encription: the salt is not valid UTF-8 (byte {})", bad);
    }
    if (Salt.size() < MIN_SALT_BYTES) {
        return Error("AES_Encription: the salt must be at least {} bytes of UTF-8, got {}",
                     MIN_SALT_BYTES, Salt.size());
    }
    if (IterationCount < 1) {
        return Error("AES_Encription: the iteration count must be at least 1, got {}",
                     IterationCount);
    }
    constexpr size_t KEY_BYTES = 16; // key size 128 bits / 8
    constexpr size_t IV_BYTES = 16;  // block size 128 bits / 8
    // Key and IV come from a single derivation, so changing any parameter affects both.
    Result<std::vector<uint8_t>> derived = engine::Pbkdf2HmacSha1(
        AsBytes(Password), AsBytes(Salt), IterationCount, KEY_BYTES + IV_BYTES);
    if (!derived) {
        return Error("AES_Encription: {}", derived.Error().Message);
    }
    engine::Aes128Cbc::Block key{};
    engine::Aes128Cbc::Block iv{};
    std::copy_n(derived->begin(), KEY_BYTES, key.begin());
    std::copy_n(derived->begin() + KEY_BYTES, IV_BYTES, iv.begin());
    engine::Aes128Cbc cipher(key, iv);
    // Wiped only after the cipher has been constructed, since the constructor takes key and iv as
    // input.
    engine::WipeBytes(*derived);
    engine::WipeBytes(key);
    engine::WipeBytes(iv);
    return cipher;
}

Result<std::vector<uint8_t>> AES_Encription::Encript(std::span<const uint8_t> data) const {
    Result<engine::Aes128Cbc> cipher = CreateRijndael();
    if (!cipher) {
        return cipher.Error();
    }
    return cipher->Encrypt(data);
}

Result<std::vector<uint8_t>> AES_Encription::Decript(std::span<const uint8_t> data) const {
    Result<engine::Aes128Cbc> cipher = CreateRijndael();
    if (!cipher) {
        return cipher.Error();
    }
    return cipher->Decrypt(data);
}

} // namespace velmora
