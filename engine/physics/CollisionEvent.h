#pragma once

#include "engine/ecs/Entity.h"

#include <glm/vec3.hpp>

#include <type_traits>

namespace engine {

/// Two bodies in contact during a physics step, at least one of whose colliders raises collision
/// events. Each pair is reported once per step, with EntityA < EntityB (by index).
struct CollisionEvent {
    Entity EntityA;
    Entity EntityB;
    glm::vec3 Normal{0.0f, 1.0f, 0.0f}; // world space, pointing from B towards A
    glm::vec3 Point{0.0f};              // world space, on B's surface
};

static_assert(std::is_trivially_copyable_v<CollisionEvent>);

} // namespace engine
