#pragma once

#include <type_traits>

namespace engine {

/// Scales the world's gravity for one dynamic body (0 floats, 1 falls as everything else).
struct GravityFactor {
    float Value = 1.0f;

    friend bool operator==(const GravityFactor&, const GravityFactor&) = default;
};

static_assert(std::is_trivially_copyable_v<GravityFactor>);

} // namespace engine
