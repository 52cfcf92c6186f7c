/*
 * Converts between a rotation with translation and its matrix.
 */
#include "engine/transforms/Pose.h"

#include <glm/gtc/quaternion.hpp>

namespace engine {

glm::mat4 ComposePose(const glm::vec3& translation, const glm::quat& rotation) {
    glm::mat4 matrix = glm::mat4_cast(rotation);
    matrix[3] = glm::vec4(translation, 1.0f);
    return matrix;
}

Pose DecomposePose(const glm::mat4& matrix) {
    Pose pose;
    pose.Translation = glm::vec3(matrix[3]);
    // Normalising removes rounding drift, so the result is a unit quaternion.
    pose.Rotation = glm::normalize(glm::quat_cast(glm::mat3(matrix)));
    return pose;
}

} // namespace engine
