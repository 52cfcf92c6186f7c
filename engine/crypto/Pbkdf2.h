#pragma once

#include "engine/core/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

/// PBKDF2 as RFC 2898 defines it, with HMAC-SHA1 as the pseudo-random function: `length` bytes
/// derived from the password and the salt in `iterations` rounds per 20-byte block. Takes bytes,
/// not text, so a caller that derives from a string chooses its encoding. Any thread.
///
/// Errors: an iteration count below 1, a length of 0, or a failure inside the library.
Result<std::vector<uint8_t>> Pbkdf2HmacSha1(std::span<const uint8_t> password,
                                            std::span<const uint8_t> salt, int iterations,
                                            size_t length);

} // namespace engine
