#pragma once

#include "engine/ecs/Entity.h"

#include <type_traits>

namespace engine {

/// A trigger collider overlapping another body during a physics step. Each pair is reported once
/// per step while they overlap, with EntityA < EntityB (by index); either or both may be triggers.
struct TriggerEvent {
    Entity EntityA;
    Entity EntityB;
};

static_assert(std::is_trivially_copyable_v<TriggerEvent>);

} // namespace engine
