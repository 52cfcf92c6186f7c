/*
 * Checks the arguments, then has OpenSSL derive all the bytes in one call, straight into a vector
 * of the requested length. Bad arguments and library failures both come back as an Error, never as
 * a shorter result.
 */
#include "engine/crypto/Pbkdf2.h"

#include "engine/crypto/OpenSslError.h"

#include <openssl/evp.h>

#include <climits>

namespace engine {

Result<std::vector<uint8_t>> Pbkdf2HmacSha1(std::span<const uint8_t> password,
                                            std::span<const uint8_t> salt, int iterations,
                                            size_t length) {
    if (iterations < 1) {
        return Error("PBKDF2: the iteration count must be at least 1, got {}", iterations);
    }
    // The length is passed on as an int, so a value above INT_MAX would be changed by the cast.
    if (length == 0 || length > INT_MAX) {
        return Error("PBKDF2: the derived length must be in [1, {}] bytes, got {}", INT_MAX,
                     length);
    }
    // The same int limit holds for both inputs; an empty password or salt passes this check.
    if (password.size() > INT_MAX || salt.size() > INT_MAX) {
        return Error("PBKDF2: password and salt must each be at most {} bytes", INT_MAX);
    }
    std::vector<uint8_t> derived(length);
    // OpenSSL takes the password as chars; the bytes are passed through unchanged.
    const int ok = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                     static_cast<int>(password.size()), salt.data(),
                                     static_cast<int>(salt.size()), iterations, EVP_sha1(),
                                     static_cast<int>(length), derived.data());
    if (ok != 1) {
        return Error("PBKDF2: key derivation failed: {}", crypto_detail::TakeOpenSslErrors());
    }
    return derived;
}

} // namespace engine
