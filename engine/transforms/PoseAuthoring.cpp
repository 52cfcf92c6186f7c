/*
 * Writes the authored pose into the entity during conversion.
 */
#include "engine/transforms/PoseAuthoring.h"

#include "engine/conversion/EntityConversion.h"
#include "engine/ecs/World.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

namespace engine {

void PoseAuthoring::Convert(Entity entity, EntityConversion& conversion) const {
    World& world = conversion.GetWorld();
    // The engine:: prefix is needed because the members Position and Rotation hide the types of
    // the same names. The world matrix is filled from the same values, so it already matches them.
    world.AddComponent(entity, engine::Position{Position});
    world.AddComponent(entity, engine::Rotation{Rotation});
    world.AddComponent(entity, WorldMatrix{ComposePose(Position, Rotation)});
}

} // namespace engine
