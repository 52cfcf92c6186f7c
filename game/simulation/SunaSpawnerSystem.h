#pragma once

#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

#include <glm/vec3.hpp>

#include <numbers>

namespace game {

/// Pours sand: ten times a second, while sand flows, lays emission points at most 0.4 units apart
/// along the path the pour point travelled since the previous tick, and records five grains per
/// point, copied from the template of the selected colour, on a small spiral.
///
/// Reads: the store's Emit, EmmitPoint, EmmitPointInit (clears it), ColorIndex; the spawner's
/// SunaSpawner buffer and world matrix. Records, into the begin-of-frame buffer: instantiate,
/// remove TemplateTag, set WorldMatrix and Position, keyed by the spawner's index in the selection.
class SunaSpawnerSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "SunaSpawnerSystem";

    static constexpr int CreateCount = 5;   // grains per emission point
    static constexpr float distance = 0.4f; // greatest spacing of emission points, world units
    static constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

    float Timer = 0.033f;             // seconds until the next tick
    float Duration = 0.1f;            // seconds between ticks
    glm::vec3 PrevEmitPosition{0.0f}; // the pour point of the previous tick
    float DotSize = 0.04f;            // radial step of the grain spiral, world units
    int32_t StrokeCount = 0;          // strokes started so far: the last one's SunaStroke id

    engine::Result<void> SaveState(engine::StateWriter& out) const override;
    engine::Result<void> RestoreState(engine::StateReader& in) override;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    // Schedules the grain-making job of one emission point, after the previous one.
    void Emmit(engine::SystemContext& context, engine::CommandBuffer::ParallelWriter writer,
               int count, glm::vec3 position, int32_t stroke);

    engine::BeginFrameCommandBufferSystem* _commandBuffers = nullptr;
    engine::Selection _spawners;
};

} // namespace game
