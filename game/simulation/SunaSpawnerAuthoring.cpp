/*
 * Declares the listed objects as templates and, on conversion, writes their entities into the
 * spawner's buffer.
 */
#include "game/simulation/SunaSpawnerAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "game/simulation/SunaSpawner.h"

namespace game {

void SunaSpawnerAuthoring::DeclareTemplates(engine::EntityConversion& conversion) const {
    for (const auto& object : templates) {
        conversion.DeclareTemplate(object);
    }
}

void SunaSpawnerAuthoring::Convert(engine::Entity entity,
                                   engine::EntityConversion& conversion) const {
    auto buffer = conversion.GetWorld().AddBuffer<SunaSpawner>(entity);
    // List order is the colour order: the spawner system indexes this buffer with ColorIndex, so
    // reordering templates changes the colours picked.
    for (const auto& object : templates) {
        buffer.Add(SunaSpawner{conversion.GetEntity(object)});
    }
}

} // namespace game
