#include "game/simulation/PaperTriggerSystem.h"

#include "engine/input/Input.h"
#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/PhysicsFrameEndSystem.h"
#include "engine/physics/StepPhysicsWorldSystem.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/LocalToParent.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Position.h"
#include "game/state/DataInstance.h"

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace game {

void PaperCollisionJob::Execute(const engine::CollisionEvent& collision) const {
    const engine::Entity a = collision.EntityA;
    const engine::Entity b = collision.EntityB;
    const bool aIsSand = allSunas.Has(a);
    const bool bIsSand = allSunas.Has(b);
    if (aIsSand && bIsSand) {
        return; // grain against grain
    }
    if (aIsSand && allPapers.Has(b)) {
        Kuttuku(a, b);
    } else if (allPapers.Has(a) && bIsSand) {
        Kuttuku(b, a);
    }
}

void PaperCollisionJob::Kuttuku(engine::Entity grain, engine::Entity paper) const {
    // Thousands of events a frame name the same paper: its inverse is taken once per job. Only
    // the translation column of inverse(P) x G is used, and it is inverse(P) x G's fourth column.
    if (paper != _inversePaper.Owner) {
        _inversePaper = {paper, glm::inverse(allTransform.TryGet(paper)->Value)};
    }
    const glm::mat4& grainMatrix = allTransform.TryGet(grain)->Value;
    const glm::vec3 p = glm::vec3(_inversePaper.Matrix * grainMatrix[3]);

    // Filled once and only read here: the stage changes only in UI events, never during this job.
    const DataAsset& stage = SingletonComponent<DataInstance>::Instance()->Data();
    const int cx = std::clamp(static_cast<int>(std::floor(p.x * 100.0f)), 0, stage.Width - 1);
    const int cz = std::clamp(static_cast<int>(std::floor(p.z * 100.0f)), 0, stage.Height - 1);
    if (stage.Data[static_cast<size_t>(cx) + static_cast<size_t>(cz) * stage.Width] == 0) {
        return; // loose: it may stick at a later contact over glue
    }
    commandBuffer->RemoveComponent<engine::Velocity>(grain);
    commandBuffer->AddComponent(grain, engine::Parent{paper});
    commandBuffer->AddComponent(grain, engine::LocalToParent{glm::mat4(0.0f)});
    commandBuffer->SetComponent(grain, engine::Position{p});
}

PaperTriggerSystem::PaperTriggerSystem() {
    UpdateAfter<engine::PhysicsFrameEndSystem>();
    SetAlwaysUpdate(true); // it selects nothing: its work comes from the events
}

void PaperTriggerSystem::OnCreate(engine::SystemContext& context) {
    engine::World& world = context.GetWorld();
    // Made here if it is not yet, before the step: the world's systems, in the order made, are
    // what a saved board is matched against.
    world.GetOrCreateSystem<engine::BuildPhysicsWorldSystem>();
    _stepPhysicsWorld = &world.GetOrCreateSystem<engine::StepPhysicsWorldSystem>();
    _commandBuffers = &world.GetOrCreateSystem<engine::EndSimulationCommandBufferSystem>();
}

void PaperTriggerSystem::OnUpdate(engine::SystemContext& context) {
    if (engine::Input::WasKeyPressed("space")) {
        Enable = !Enable;
    }
    if (!Enable) {
        return;
    }
    const PaperCollisionJob job{
        context.GetLookup<const SunaTag>(), context.GetLookup<const PaperTag>(),
        context.GetLookup<const engine::WorldMatrix>(), &_commandBuffers->CreateCommandBuffer()};
    const engine::JobHandle handle = _stepPhysicsWorld->GetSimulation().ScheduleCollisionEventJob(
        [job](const engine::CollisionEvent& collision) { job.Execute(collision); },
        context.Dependency());
    context.SetDependency(handle);
    _commandBuffers->AddProducer(handle);
}

engine::Result<void> PaperTriggerSystem::SaveState(engine::StateWriter& out) const {
    out.Put(Enable);
    return engine::Ok();
}

engine::Result<void> PaperTriggerSystem::RestoreState(engine::StateReader& in) {
    in.Get(Enable);
    return engine::Ok();
}

} // namespace game
