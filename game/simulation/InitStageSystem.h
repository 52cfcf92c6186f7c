#pragma once

#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/Selection.h"
#include "engine/ecs/System.h"

#include <glm/vec4.hpp>

#include <vector>

namespace game {

/// Rebuilds the stage when the store asks for it (NeedInit): clears every sand grain, loose or
/// stuck, and gives the four sand templates the current stage's colours. The templates' materials
/// are shared with their grains, so a colour change shows on every grain of that colour at once.
///
/// Reads and writes: the store's NeedInit (sets it false). Reads: the current stage's Colors, the
/// spawner's SunaSpawner buffer, the templates' RenderMesh. Writes: the templates' material colour
/// (main thread). Records, into the begin-of-frame buffer: Destroy of every grain, set RenderMesh
/// of every template.
class InitStageSystem final : public engine::System {
public:
    // The name boards saved before the game had a namespace know it by.
    static constexpr const char* SAVED_NAME = "InitStageSystem";

    static constexpr int TEMPLATE_COUNT = 4;

    /// Gives the sand templates' materials (and so every grain) the stage's colours. Main thread.
    static void ColourTemplates(engine::World& world, const std::vector<glm::vec4>& colors);

protected:
    void OnCreate(engine::SystemContext& context) override;
    void OnUpdate(engine::SystemContext& context) override;

private:
    engine::BeginFrameCommandBufferSystem* _commandBuffers = nullptr;
    engine::Selection _sand;
    engine::Selection _spawners;
};

} // namespace game
