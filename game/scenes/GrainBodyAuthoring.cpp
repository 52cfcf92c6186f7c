/*
 * Turns authored physics settings into components on the converted entity, through the
 * conversion's world: four for a dynamic body, one for a lone collider.
 */
#include "game/scenes/GrainBodyAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "engine/physics/Velocity.h"

namespace game {

void GrainBodyAuthoring::Convert(engine::Entity entity,
                                 engine::EntityConversion& conversion) const {
    engine::World& world = conversion.GetWorld();
    world.AddComponent(entity, Shape);
    // Velocity alone has no authored field: it starts from its default value.
    world.AddComponent(entity, engine::Velocity{});
    world.AddComponent(entity, Mass);
    world.AddComponent(entity, Damping);
}

void ColliderAuthoring::Convert(engine::Entity entity, engine::EntityConversion& conversion) const {
    conversion.GetWorld().AddComponent(entity, Shape);
}

} // namespace game
