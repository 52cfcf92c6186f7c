#pragma once

#include <type_traits>

namespace engine {

/// How much of a dynamic body's velocity it loses per second, as a fraction in [0, 1]: 0 keeps it
/// all, 1 stops the body within one step.
struct PhysicsDamping {
    float Linear = 0.0f;
    float Angular = 0.05f;

    friend bool operator==(const PhysicsDamping&, const PhysicsDamping&) = default;
};

static_assert(std::is_trivially_copyable_v<PhysicsDamping>);

} // namespace engine
