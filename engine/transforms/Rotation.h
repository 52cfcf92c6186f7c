#pragma once

#include <glm/gtc/quaternion.hpp>

#include <type_traits>

namespace engine {

/// How an entity is turned (a unit quaternion): in world space, or relative to its parent.
struct Rotation {
    glm::quat Value{1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z: no turn
};

static_assert(std::is_trivially_copyable_v<Rotation>);

} // namespace engine
