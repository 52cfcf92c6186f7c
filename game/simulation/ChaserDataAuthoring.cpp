/*
 * Turns the authored target into chaser data in two steps: DeclareTemplates makes the target known
 * to the conversion, and Convert then looks up its entity to fill the component.
 */
#include "game/simulation/ChaserDataAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "game/simulation/ChaserData.h"

namespace game {

void ChaserDataAuthoring::DeclareTemplates(engine::EntityConversion& conversion) const {
    conversion.DeclareReferencedObject(targetEntity);
}

void ChaserDataAuthoring::Convert(engine::Entity entity,
                                  engine::EntityConversion& conversion) const {
    conversion.GetWorld().AddComponent(
        entity, ChaserData{conversion.GetEntity(targetEntity), targetTranslation});
}

} // namespace game
