#pragma once

#include <cstdint>
#include <span>

namespace engine {

/// Overwrites the bytes with zeros in a way the compiler may not drop (keys and derived secrets
/// before their memory is given back).
void WipeBytes(std::span<uint8_t> bytes);

} // namespace engine
