/*
 * Turns the pour point's movement into recorded grains. When the timer runs out, OnUpdate splits
 * the path since the last tick into emission points and calls Emmit for each. Emmit schedules a
 * job that records that point's grains into the one command buffer of the tick, each job depending
 * on the one before. Colour, start angle and stroke id are copied into the job, so it does not
 * read the store.
 */
#include "game/simulation/SunaSpawnerSystem.h"

#include "engine/core/Random.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"
#include "game/simulation/SunaStroke.h"
#include "game/state/DataInstance.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace game {

void SunaSpawnerSystem::OnCreate(engine::SystemContext& context) {
    _commandBuffers =
        &context.GetWorld().GetOrCreateSystem<engine::BeginFrameCommandBufferSystem>();
    _spawners = context.Select<const SunaSpawner, const engine::WorldMatrix>();
    context.RequireForUpdate(_spawners);
}

void SunaSpawnerSystem::OnUpdate(engine::SystemContext& context) {
    DataInstance& data = *SingletonComponent<DataInstance>::Instance();
    if (!data.Emit) {
        return; // the timer stands still while no sand flows
    }
    // With Timer at 0.01 and a frame of 0.016 seconds it drops to -0.006, ticks and becomes 0.094.
    // A long frame can leave it negative, and then the next pouring frame ticks as well.
    Timer -= context.DeltaTime();
    if (Timer > 0.0f) {
        return;
    }
    // Added, not reset: the remainder carries over, and a long frame still ticks only once.
    Timer += Duration;

    const engine::CommandBuffer::ParallelWriter writer =
        _commandBuffers->CreateCommandBuffer().AsParallelWriter();
    glm::vec3 prev = PrevEmitPosition;
    const glm::vec3 cur = data.EmmitPoint;
    // The flag stays set until a tick comes due. With prev equal to cur the distance is 0, so this
    // tick lays no points.
    if (data.EmmitPointInit) {
        data.EmmitPointInit = false;
        prev = cur; // a new stroke starts at the finger, not where the last one ended
        ++StrokeCount;
        data.NoteStroke(StrokeCount);
    }
    PrevEmitPosition = cur;

    const float d = glm::distance(prev, cur);
    // For d = 1.0, n is 3 and t runs 0, 1/3, 2/3: points from cur back towards prev, about 0.33
    // apart. t never reaches 1, so prev itself is not laid again.
    const auto n = static_cast<int>(std::ceil(d / distance));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        Emmit(context, writer, CreateCount, cur + (prev - cur) * t, StrokeCount);
    }
    // Taken after the loop, this handle is the last job's, which waits on all the earlier ones.
    _commandBuffers->AddProducer(context.Dependency());
}

void SunaSpawnerSystem::Emmit(engine::SystemContext& context,
                              engine::CommandBuffer::ParallelWriter writer, int count,
                              glm::vec3 position, int32_t stroke) {
    const int colorIndex = SingletonComponent<DataInstance>::Instance()->ColorIndex;
    const float radInit = engine::Random::Value() * TWO_PI;
    const float size = DotSize;
    const engine::JobHandle job = _spawners.ScheduleParallel(
        [writer, count, colorIndex, radInit, size, position,
         stroke](int indexInSelection, engine::DynamicBuffer<const SunaSpawner> buffer) {
            if (count <= 0) {
                return;
            }
            // Five grains stand 72 degrees apart, at radii 0 to 0.16 with the default DotSize. The
            // check above keeps count from being a zero divisor.
            const float step = TWO_PI / static_cast<float>(count);
            for (int i = 0; i < count; ++i) {
                const engine::Entity grain =
                    writer.Instantiate(indexInSelection, buffer[colorIndex].Template);
                writer.RemoveComponent<TemplateTag>(indexInSelection, grain);
                writer.AddComponent(indexInSelection, grain, SunaStroke{stroke});
                const float theta = step * static_cast<float>(i) + radInit;
                const float radius = size * static_cast<float>(i);
                const glm::vec3 point(position.x + radius * std::cos(theta),
                                      position.y + 0.2f * std::sin(theta / 2.0f),
                                      position.z + radius * std::sin(theta));
                writer.SetComponent(indexInSelection, grain,
                                    engine::WorldMatrix{glm::translate(glm::mat4(1.0f), point)});
                writer.SetComponent(indexInSelection, grain, engine::Position{point});
            }
        },
        context.Dependency());
    context.SetDependency(job);
}

engine::Result<void> SunaSpawnerSystem::SaveState(engine::StateWriter& out) const {
    // RestoreState reads the values back in this same order, so change both together.
    out.Put(Timer);
    out.Put(Duration);
    out.Put(PrevEmitPosition);
    out.Put(DotSize);
    out.Put(StrokeCount);
    return engine::Ok();
}

engine::Result<void> SunaSpawnerSystem::RestoreState(engine::StateReader& in) {
    in.Get(Timer);
    in.Get(Duration);
    in.Get(PrevEmitPosition);
    in.Get(DotSize);
    in.Get(StrokeCount);
    return engine::Ok();
}

} // namespace game
