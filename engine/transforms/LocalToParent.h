#pragma once

#include <glm/mat4x4.hpp>

#include <type_traits>

namespace engine {

/// A child's pose in its parent's space, from its Position and Rotation; the transform system
/// writes it each time it places the child (its value before that does not matter).
struct LocalToParent {
    glm::mat4 Value{1.0f};
};

static_assert(std::is_trivially_copyable_v<LocalToParent>);

} // namespace engine
