#pragma once

#include <glm/vec3.hpp>

#include <type_traits>

namespace engine {

/// Velocity of a dynamic body, in world space. A body with a collider and no Velocity is static:
/// removing this component brings it to rest for good from the next physics step, adding it
/// makes it dynamic again. The physics step writes it back for moving bodies; a write by a game
/// system is taken up at the next step.
struct Velocity {
    glm::vec3 Linear{0.0f};  // units per second
    glm::vec3 Angular{0.0f}; // radians per second, about the world axes

    friend bool operator==(const Velocity&, const Velocity&) = default;
};

static_assert(std::is_trivially_copyable_v<Velocity>); // chunks move components with memcpy

} // namespace engine
