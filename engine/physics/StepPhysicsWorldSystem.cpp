#include "engine/physics/StepPhysicsWorldSystem.h"

#include "engine/ecs/World.h"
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
    // On the main thread, every frame the same thread: a step that hops between workers finds
    // Bullet's few megabytes cold in every other core's cache and costs half as much again. The
    // jobs the systems before it scheduled run on the workers meanwhile.
    _build->GetPhysicsWorld().Step(context.DeltaTime());
}

} // namespace engine
