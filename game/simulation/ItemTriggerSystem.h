#pragma once

#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/System.h"
#include "engine/physics/TriggerEvent.h"
#include "game/simulation/SimulationTags.h"

namespace engine {
class StepPhysicsWorldSystem;
} // namespace engine

namespace game {

/// The per-event work of item pickup: an item overlapping a player is destroyed.
struct ItemTriggerSystemJub {
    engine::ComponentLookup<const ItemTag> allItems;
    engine::ComponentLookup<const PlayerTag> allPlayers;
    engine::CommandBuffer* commandBuffer = nullptr;

    void Execute(const engine::TriggerEvent& trigger) const;
};

/// Destroys every item that a player touched in this frame's physics step.
///
/// Reads: ItemTag, PlayerTag (lookups), the step's trigger events. Records, into the
/// end-of-simulation buffer: Destroy of each item touched.
class ItemTriggerSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "ItemTriggerSystem";

    ItemTriggerSystem();

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::StepPhysicsWorldSystem* _stepPhysicsWorld = nullptr;
    engine::EndSimulationCommandBufferSystem* _commandBuffers = nullptr;
};

} // namespace game
