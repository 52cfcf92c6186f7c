/*
 * Clears the sand and recolours the templates when the store asks for it. OnUpdate takes the
 * request, records a Destroy for each selected grain, then walks the spawners to colour their
 * templates. The colours change at once through the shared materials, while the recorded commands
 * wait for the begin-of-frame buffer. ColourTemplates does the colouring alone, without touching
 * grains or the request.
 */
#include "game/simulation/InitStageSystem.h"

#include "engine/render/RenderMesh.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"
#include "game/state/DataInstance.h"

#include <algorithm>
#include <vector>

namespace game {

void InitStageSystem::ColourTemplates(engine::World& world, const std::vector<glm::vec4>& colors) {
    world.Select<const SunaSpawner>().ForEach(
        [&](engine::DynamicBuffer<const SunaSpawner> spawner) {
            // A shorter spawner is coloured as far as it goes: two entries take colors[0] and
            // colors[1]. The colours are not counted, so there must be one for each entry visited.
            for (int index = 0; index < std::min(TEMPLATE_COUNT, spawner.Size()); ++index) {
                const auto& renderMesh =
                    world.GetSharedComponent<engine::RenderMesh>(spawner[index].Template);
                // The component is const, but the material it points to is not; the write reaches
                // whatever shares that material.
                renderMesh.Material->Color = colors[static_cast<size_t>(index)];
            }
        });
}

void InitStageSystem::OnCreate(engine::SystemContext& context) {
    _commandBuffers =
        &context.GetWorld().GetOrCreateSystem<engine::BeginFrameCommandBufferSystem>();
    // The exclusions keep the templates out of the clearing, since the spawner must still find
    // them afterwards.
    _sand = context.Select<const SunaTag, const engine::WorldMatrix>()
                .Without<PlayerTag, SunaSpawner, TemplateTag>();
    _spawners = context.Select<const SunaSpawner>();
    context.RequireForUpdate(_sand);
    context.RequireForUpdate(_spawners);
}

void InitStageSystem::OnUpdate(engine::SystemContext& context) {
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    if (!data.NeedInit()) {
        return;
    }
    data.SetNeedInit(false); // before the work: a request made meanwhile is a new one
    engine::CommandBuffer& buffer = _commandBuffers->CreateCommandBuffer();
    const std::vector<glm::vec4> colors = data.Data().Colors;

    context.CompleteDependency();
    // Recorded rather than done on the spot, as destroying entities would change the storage being
    // iterated.
    _sand.ForEach([&buffer](engine::Entity grain) { buffer.Destroy(grain); });

    context.CompleteDependency();
    engine::World& world = context.GetWorld();
    _spawners.ForEach([&](engine::DynamicBuffer<const SunaSpawner> spawner) {
        // Exactly four, as the stage data and the spawner guarantee.
        for (int index = 0; index < TEMPLATE_COUNT; ++index) {
            const engine::Entity sandTemplate = spawner[index].Template;
            const engine::RenderMesh renderMesh =
                world.GetSharedComponent<engine::RenderMesh>(sandTemplate);
            // Colours pair with templates by index, so the order of the stage's Colors must match
            // the spawner's buffer.
            renderMesh.Material->Color = colors[static_cast<size_t>(index)];
            buffer.SetComponent(sandTemplate, renderMesh);
        }
    });
    _commandBuffers->AddProducer(context.Dependency());
}

} // namespace game
