/*
 * Hands the whole span to OpenSSL's cleanse routine.
 */
#include "engine/crypto/WipeBytes.h"

#include <openssl/crypto.h>

namespace engine {

void WipeBytes(std::span<uint8_t> bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

} // namespace engine
