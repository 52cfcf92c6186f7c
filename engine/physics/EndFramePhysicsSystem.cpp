/*
 * Closes the physics frame: once the export system has run, each update ends the simulation's
 * frame, and the simulation's final job can be fetched from here.
 */
#include "engine/physics/EndFramePhysicsSystem.h"

#include "engine/ecs/World.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/ExportPhysicsWorldSystem.h"

namespace engine {

EndFramePhysicsSystem::EndFramePhysicsSystem() {
    UpdateAfter<ExportPhysicsWorldSystem>();
    SetAlwaysUpdate(true);
}

JobHandle EndFramePhysicsSystem::GetFinalJob() const {
    return _build->GetSimulation().GetFinalJob();
}

void EndFramePhysicsSystem::OnCreate(SystemContext& context) {
    // Comes before the lookup, so that the build system, which owns the simulation, exists.
    CreatePhysicsSystems(context.GetWorld());
    _build = context.GetWorld().GetSystem<BuildPhysicsWorldSystem>();
}

void EndFramePhysicsSystem::OnUpdate(SystemContext& context) {
    (void)context;
    _build->GetSimulation().EndFrame();
}

} // namespace engine
