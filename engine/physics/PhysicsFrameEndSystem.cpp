/*
 * Ends the simulation's frame once the export system has run, reaching the simulation through the
 * build system found at creation.
 */
#include "engine/physics/PhysicsFrameEndSystem.h"

#include "engine/ecs/World.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/ExportPhysicsWorldSystem.h"

namespace engine {

PhysicsFrameEndSystem::PhysicsFrameEndSystem() {
    UpdateAfter<ExportPhysicsWorldSystem>();
    SetAlwaysUpdate(true);
}

void PhysicsFrameEndSystem::OnCreate(SystemContext& context) {
    // Must precede the lookup, so that there is a build system to find.
    CreatePhysicsSystems(context.GetWorld());
    _build = context.GetWorld().GetSystem<BuildPhysicsWorldSystem>();
}

void PhysicsFrameEndSystem::OnUpdate(SystemContext& context) {
    (void)context;
    _build->GetSimulation().EndFrame();
}

} // namespace engine
