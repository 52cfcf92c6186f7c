#pragma once

#include <glm/mat4x4.hpp>

#include <type_traits>

namespace engine {

/// The entity's pose in world space: column vectors (M * v), translation in the fourth column.
/// The transform system writes it from Position and Rotation (and the parent's world matrix).
struct WorldMatrix {
    glm::mat4 Value{1.0f};
};

static_assert(std::is_trivially_copyable_v<WorldMatrix>);

} // namespace engine
