#pragma once

#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/System.h"
#include "engine/physics/CollisionEvent.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"

namespace engine {
class StepPhysicsWorldSystem;
} // namespace engine

namespace game {

/// The per-event work of sand adhesion: a grain that touches the paper over a glued cell of the
/// current stage's mask is fixed to the paper where it is (Kuttuku). Runs on one worker thread;
/// reads only its lookups and the stage's mask, writes only its command buffer.
struct PaperCollisionJob {
    engine::ComponentLookup<const SunaTag> allSunas;
    engine::ComponentLookup<const PaperTag> allPapers;
    engine::ComponentLookup<const engine::WorldMatrix> allTransform;
    engine::CommandBuffer* commandBuffer = nullptr;

    void Execute(const engine::CollisionEvent& collision) const;

    /// Fixes the grain to the paper when the mask cell under it is glued.
    void Kuttuku(engine::Entity grain, engine::Entity paper) const;

    // The job runs on one thread, and the paper's matrix does not change while it runs.
    struct InversePaper {
        engine::Entity Owner;
        glm::mat4 Matrix{1.0f};
    };

    mutable InversePaper _inversePaper{};
};

/// Sticks sand to the paper where the glue mask is set, from this frame's collision events; the
/// space key switches it off and on.
///
/// Reads: the space key, SunaTag, PaperTag, WorldMatrix (lookups), the current stage's mask, the
/// step's collision events. Records, into the end-of-simulation buffer: remove Velocity, add
/// Parent and LocalToParent, set Position, for each grain that sticks.
class PaperTriggerSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "PaperTriggerSystem";

    PaperTriggerSystem();

    bool IsEnabled() const { return Enable; }

    engine::Result<void> SaveState(engine::StateWriter& out) const override;
    engine::Result<void> RestoreState(engine::StateReader& in) override;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::StepPhysicsWorldSystem* _stepPhysicsWorld = nullptr;
    engine::EndSimulationCommandBufferSystem* _commandBuffers = nullptr;
    bool Enable = true;
};

} // namespace game
