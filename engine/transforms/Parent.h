#pragma once

#include "engine/ecs/ComponentType.h"
#include "engine/ecs/Entity.h"

#include <array>
#include <type_traits>

namespace engine {

/// Links a child to the entity whose space its Position and Rotation are in. The child's world
/// matrix follows the parent's from then on; with a stale parent it keeps its last world pose.
struct Parent {
    Entity Value;
};

static_assert(std::is_trivially_copyable_v<Parent>);

} // namespace engine

/// Lets a command buffer link a child to a parent that the same buffer creates.
template <>
struct engine::EntityFields<engine::Parent> {
    static constexpr std::array MEMBERS{&engine::Parent::Value};
};
