#pragma once

#include "engine/ecs/Entity.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsDamping.h"
#include "engine/physics/PhysicsMass.h"
#include "engine/physics/Velocity.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {

/// Where a body is: in world space, or for a child in its parent's space.
struct BodyPose {
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};

    friend bool operator==(const BodyPose&, const BodyPose&) = default;
};

/// Whether the step moves a body.
enum class BodyMotion : uint8_t {
    Dynamic, // moved by gravity, contacts and its velocity
    Static,  // still, unless its pose is set (it then moves as a kinematic body)
};

/// Everything a physics world needs to make one body.
struct BodyDesc {
    Entity Owner; // named in events
    Collider Shape;
    BodyMotion Motion = BodyMotion::Static;
    BodyPose Pose;
    Velocity Speed;             // dynamic bodies
    PhysicsMass Mass;           // dynamic bodies
    PhysicsDamping Damping;     // dynamic bodies
    float GravityFactor = 1.0f; // dynamic bodies

    friend bool operator==(const BodyDesc&, const BodyDesc&) = default;
};

} // namespace engine
