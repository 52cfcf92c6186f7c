#pragma once

#include <glm/vec3.hpp>

#include <type_traits>

namespace engine {

/// Where an entity is: in world space, or in its parent's space when it has a Parent.
struct Position {
    glm::vec3 Value{0.0f}; // world units
};

static_assert(std::is_trivially_copyable_v<Position>); // chunks move components with memcpy

} // namespace engine
