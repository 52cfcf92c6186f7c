#pragma once

// Our vectors, rotations and poses in Bullet's types and back; for the .cpp files that see
// Bullet's headers.

#include "engine/physics/BodyDesc.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::detail {

inline btVector3 ToBullet(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

inline btQuaternion ToBullet(const glm::quat& q) {
    const glm::quat unit = glm::normalize(q);
    return {unit.x, unit.y, unit.z, unit.w};
}

inline glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

inline btTransform ToBullet(const BodyPose& pose) {
    return btTransform(ToBullet(pose.Rotation), ToBullet(pose.Position));
}

inline BodyPose ToPose(const btTransform& transform) {
    return {ToGlm(transform.getOrigin()), ToGlm(transform.getRotation())};
}

} // namespace engine::detail
