/*
 * Checks grain heights in a parallel job that only records the destroys; the grains go when the
 * begin-of-frame buffer plays back.
 */
#include "game/simulation/EraseSystem.h"

#include "engine/transforms/Position.h"
#include "game/simulation/SimulationTags.h"

namespace game {

void EraseSystem::OnCreate(engine::SystemContext& context) {
    _commandBuffers =
        &context.GetWorld().GetOrCreateSystem<engine::BeginFrameCommandBufferSystem>();
    _grains = context.Select<const SunaTag, const engine::Position>();
    context.RequireForUpdate(_grains);
}

void EraseSystem::OnUpdate(engine::SystemContext& context) {
    // Several workers record at once, hence the parallel writer, captured by value in the job.
    const engine::CommandBuffer::ParallelWriter writer =
        _commandBuffers->CreateCommandBuffer().AsParallelWriter();
    const engine::JobHandle job = _grains.ScheduleParallel(
        [writer](engine::Entity grain, int indexInSelection, const engine::Position& position) {
            // Strictly below, and a NaN height compares false: such a grain survives.
            if (position.Value.y < FLOOR_Y) {
                writer.Destroy(indexInSelection, grain);
            }
        },
        context.Dependency());
    context.SetDependency(job);
    // Tells the buffer's system which job is still recording, so that playback waits for it to
    // finish.
    _commandBuffers->AddProducer(job);
}

} // namespace game
