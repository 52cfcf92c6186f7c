#pragma once

#include "engine/ecs/ComponentType.h"
#include "engine/ecs/Entity.h"

#include <array>
#include <type_traits>

namespace game {

/// One element of the spawner's dynamic buffer: the sand template of one colour. Element i is the
/// template of colour i. The field is `template` in the game's design; that is a C++ keyword.
struct SunaSpawner {
    static constexpr int BUFFER_INLINE_CAPACITY = 8;
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "SunaSpawner";

    engine::Entity Template;
};

static_assert(std::is_trivially_copyable_v<SunaSpawner>);

} // namespace game

/// Lets command buffers resolve a template that the same buffer creates.
template <>
struct engine::EntityFields<game::SunaSpawner> {
    static constexpr std::array MEMBERS{&game::SunaSpawner::Template};
};
