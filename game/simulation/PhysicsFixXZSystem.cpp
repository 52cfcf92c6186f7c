/*
 * Holds the selected bodies at z = 0 with one scheduled job, chained on the context's dependency,
 * that leaves x and y alone. Both writes matter: a z velocity left in place would carry the body
 * off again.
 */
#include "game/simulation/PhysicsFixXZSystem.h"

#include "engine/physics/Velocity.h"
#include "engine/transforms/Position.h"
#include "game/simulation/SimulationTags.h"

namespace game {

void PhysicsFixXZSystem::OnCreate(engine::SystemContext& context) {
    _bodies = context.Select<const PhysicsFixZTag, engine::Position, engine::Velocity>();
    context.RequireForUpdate(_bodies);
}

void PhysicsFixXZSystem::OnUpdate(engine::SystemContext& context) {
    context.SetDependency(_bodies.Schedule(
        [](engine::Position& position, engine::Velocity& velocity) {
            position.Value.z = 0.0f;
            velocity.Linear.z = 0.0f; // angular velocity stays: only position and motion are held
        },
        context.Dependency()));
}

} // namespace game
