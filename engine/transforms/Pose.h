#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

/// The matrix that turns by rotation, then moves by translation (column vectors).
glm::mat4 ComposePose(const glm::vec3& translation, const glm::quat& rotation);

/// The translation and rotation of a matrix without scale.
struct Pose {
    glm::vec3 Translation{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// Splits a rotation-and-translation matrix (its 3x3 part taken as orthonormal).
Pose DecomposePose(const glm::mat4& matrix);

} // namespace engine
