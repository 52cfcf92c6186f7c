#pragma once

#include "engine/ecs/Chunk.h"

#include <cstdint>

namespace engine {

/// Where a live entity is stored: one slot of the world's entity table per entity index.
struct EntityRecord {
    Chunk* Location = nullptr; // null while the slot is free
    int32_t Row = 0;
    int32_t Version = 1; // the version of the slot's current (or next) entity; -1 when retired
};

} // namespace engine
