#pragma once

#include "engine/ecs/ComponentType.h"
#include "engine/ecs/Entity.h"

#include <glm/vec3.hpp>

#include <array>
#include <type_traits>

namespace game {

/// What a chaser runs after: the entity to chase and its last known position.
struct ChaserData {
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "ChaserData";

    engine::Entity targetEntity;
    glm::vec3 targetTranslation{0.0f}; // world units; kept when the target is gone
};

static_assert(std::is_trivially_copyable_v<ChaserData>);

} // namespace game

/// Lets command buffers resolve a target that the same buffer creates.
template <>
struct engine::EntityFields<game::ChaserData> {
    static constexpr std::array MEMBERS{&game::ChaserData::targetEntity};
};
