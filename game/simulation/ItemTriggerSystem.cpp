#include "game/simulation/ItemTriggerSystem.h"

#include "engine/physics/BuildPhysicsWorldSystem.h"
#include "engine/physics/PhysicsFrameEndSystem.h"
#include "engine/physics/StepPhysicsWorldSystem.h"

namespace game {

void ItemTriggerSystemJub::Execute(const engine::TriggerEvent& trigger) const {
    const engine::Entity a = trigger.EntityA;
    const engine::Entity b = trigger.EntityB;
    if (allItems.Has(a) && allItems.Has(b)) {
        return;
    }
    if (allItems.Has(a) && allPlayers.Has(b)) {
        commandBuffer->Destroy(a);
    } else if (allPlayers.Has(a) && allItems.Has(b)) {
        commandBuffer->Destroy(b);
    }
}

ItemTriggerSystem::ItemTriggerSystem() {
    UpdateAfter<engine::PhysicsFrameEndSystem>();
    SetAlwaysUpdate(true); // it selects nothing: its work comes from the events
}

void ItemTriggerSystem::OnCreate(engine::SystemContext& context) {
    engine::World& world = context.GetWorld();
    // Made here if it is not yet, before the step: the world's systems, in the order made, are
    // what a saved board is matched against.
    world.GetOrCreateSystem<engine::BuildPhysicsWorldSystem>();
    _stepPhysicsWorld = &world.GetOrCreateSystem<engine::StepPhysicsWorldSystem>();
    _commandBuffers = &world.GetOrCreateSystem<engine::EndSimulationCommandBufferSystem>();
}

void ItemTriggerSystem::OnUpdate(engine::SystemContext& context) {
    const ItemTriggerSystemJub job{context.GetLookup<const ItemTag>(),
                                   context.GetLookup<const PlayerTag>(),
                                   &_commandBuffers->CreateCommandBuffer()};
    const engine::JobHandle handle = _stepPhysicsWorld->GetSimulation().ScheduleTriggerEventJob(
        [job](const engine::TriggerEvent& trigger) { job.Execute(trigger); }, context.Dependency());
    context.SetDependency(handle);
    _commandBuffers->AddProducer(handle);
}

} // namespace game
