#pragma once

#include <type_traits>

namespace engine {

/// Mass of a dynamic body (one without it weighs 1). Its inertia comes from the collider's shape,
/// times InertiaScale: tiny bodies such as sand grains settle and pile far better with a larger
/// inertia than their shape gives, at the cost of turning less readily.
struct PhysicsMass {
    float Mass = 1.0f;         // mass units; must be positive and finite on a dynamic body
    float InertiaScale = 1.0f; // multiplies the shape's inertia; must be positive and finite

    friend bool operator==(const PhysicsMass&, const PhysicsMass&) = default;
};

static_assert(std::is_trivially_copyable_v<PhysicsMass>);

} // namespace engine
