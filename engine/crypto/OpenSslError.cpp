/*
 * Drains OpenSSL's error queue for the calling thread into one string, oldest reason first.
 * ERR_get_error removes the entry it returns, and 0 ends the loop.
 */
#include "engine/crypto/OpenSslError.h"

#include <openssl/err.h>

#include <array>

namespace engine::crypto_detail {

std::string TakeOpenSslErrors() {
    std::string reasons;
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        if (!reasons.empty()) {
            reasons += "; ";
        }
        reasons += text.data();
    }
    return reasons.empty() ? std::string("no reason given") : reasons;
}

} // namespace engine::crypto_detail
