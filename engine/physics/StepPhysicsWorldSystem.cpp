#include "engine/physics/StepPhysicsWorldSystem.h"

#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"

namespace engine {

StepPhysicsWorldSystem::StepPhysicsWorldSystem() {
    UpdateAfter<BuildPhysicsWorldSystem>();
    SetAlwaysUpdate(true);
}

PhysicsSimulation& StepPhysicsWorldSystem::GetSimulation() {
    return _build->GetSimulation();
}

void StepPhysicsWorldSystem::OnCreate(SystemContext& context) {
    CreatePhysicsSystems(context.GetWorld());
    _build = context.GetWorld().GetSystem<BuildPhysicsWorldSystem>();
}

void StepPhysicsWorldSystem::OnUpdate(SystemContext& context) {
    PhysicsWorld* physics = &_build->GetPhysicsWorld();
    const float dt = context.DeltaTime();
    // The step touches only the physics world, which nothing else uses until the build system
    // completes this job next frame; the world knows of it, so its sync points wait for it too.
    const JobHandle step = JobSystem::Schedule([physics, dt]() { physics->Step(dt); });
    context.GetWorld().RegisterJob(step, {}, {});
    _build->GetSimulation().SetStepJob(step);
}

} // namespace engine
