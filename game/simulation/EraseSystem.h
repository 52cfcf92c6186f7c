#pragma once

#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

namespace game {

/// Destroys every sand grain that has fallen below the floor, y = -3 (a stuck grain's y is its
/// height in the paper's space).
///
/// Reads: SunaTag, Position. Records: Destroy, into the begin-of-frame buffer, keyed by the
/// grain's index in the selection, so the playback order never depends on the workers.
class EraseSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "EraseSystem";

    static constexpr float FLOOR_Y = -3.0f;

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::BeginFrameCommandBufferSystem* _commandBuffers = nullptr;
    engine::Selection _grains;
};

} // namespace game
