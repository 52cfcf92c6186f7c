/*
 * Runs one seeded program of entity changes with one worker and with eight, and compares the two
 * final worlds as text. In each frame the main thread makes direct changes from the seeded
 * generator, then a parallel job records more into a command buffer, which is played back once the
 * job is complete. Jobs take their decisions from a hash of their inputs, since draws from a
 * shared generator would depend on which worker came first. The text covers entity slots,
 * versions, components and selection order, so a difference in any of these fails the test.
 */
#include "engine/core/Random.h"
#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/runtime/ProcessStateGuard.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ecs/TestComponents.h"

namespace {

using engine::CommandBuffer;
using engine::Entity;
using engine::JobHandle;
using engine::JobSystem;
using engine::World;
using namespace testing_support;

// A stable mix of a few numbers, so that jobs decide without shared state.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t c) {
    // Unsigned arithmetic wraps on overflow, which is defined and the same on each run. The
    // constant added to b keeps three zeros from giving zero.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    // The low bits of a product depend only on the low bits of its factors. Folding high bits down
    // matters here because the caller keeps just the lowest four.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Everything that makes up the world: every live entity, its components in a fixed order, and
// the order in which selections visit entities.
std::string Describe(World& world) {
    std::string text;
    const auto& records = world.GetRecords();
    for (size_t i = 0; i < records.size(); ++i) {
        // A record without a location has no live entity in its slot. The slot number still
        // counts, so entities keep their real indexes in the text.
        if (records[i].Location == nullptr) {
            continue;
        }
        // The version is part of the text because a reused slot keeps its index: without it, a
        // replaced entity could look like the old one.
        const Entity entity{static_cast<int32_t>(i), records[i].Version};
        text += fmt::format("e{}v{}:", entity.Index, entity.Version);
        if (const Health* health = world.TryGet<const Health>(entity)) {
            text += fmt::format(" h{}", health->Value);
        }
        if (const Position* position = world.TryGet<const Position>(entity)) {
            text += fmt::format(" p{},{}", position->X, position->Y);
        }
        if (const Velocity* velocity = world.TryGet<const Velocity>(entity)) {
            text += fmt::format(" v{}", velocity->X);
        }
        if (const Target* target = world.TryGet<const Target>(entity)) {
            text += fmt::format(" t{}v{}", target->Value.Index, target->Value.Version);
        }
        if (world.Has<GrainTag>(entity)) {
            text += " grain";
        }
        if (world.Has<engine::TemplateMark>(entity)) {
            text += " template";
        }
        // An entity with an empty buffer prints a bare w and one without a buffer prints nothing,
        // so the two states stay distinct.
        if (const auto waypoints = world.GetBuffer<const Waypoint>(entity); waypoints.IsValid()) {
            text += " w";
            for (const Waypoint& w : waypoints) {
                text += fmt::format("{}>{},", w.Id, w.Next.Index);
            }
        }
        text += "\n";
    }
    // The loop above goes by slot and would hide a different storage order, so the order that
    // selections see is written out separately.
    text += "order:";
    for (const Entity entity : world.Select<const Health>().GetEntities()) {
        text += fmt::format(" {}", entity.Index);
    }
    return text;
}

// One seeded program of structural changes: main-thread changes drawn from the generator, and
// parallel jobs that record instantiations, destructions and shape changes keyed by index.
std::string RunProgram(int threads) {
    const engine::ProcessStateGuard restore;
    JobSystem::SetWorkerCount(threads);
    World world;
    // Used on the main thread alone, so its draws come in the same order whatever the worker
    // count.
    engine::RandomGenerator random(1234);
    const Entity templateEntity =
        world.CreateEntity(Health{-1}, Position{}, GrainTag{}, engine::TemplateMark{});
    for (int i = 0; i < 3000; ++i) {
        world.CreateEntity(Health{i}, Position{float(i), 0, 0});
    }
    uint32_t nextValue = 100000;
    for (uint32_t frame = 0; frame < 25; ++frame) {
        // Main thread: a few direct changes.
        for (int i = 0; i < 20; ++i) {
            // Selected afresh for each change, because the previous step may have destroyed an
            // entity or added one, and a kept list could then name an entity that is gone.
            const std::vector<Entity> all = world.Select<const Health>().GetEntities();
            if (all.empty()) {
                break;
            }
            const Entity picked = all[random.NextBelow(static_cast<uint32_t>(all.size()))];
            if (random.NextBelow(2) == 0) {
                world.Destroy(picked);
            } else {
                world.CreateEntity(Health{static_cast<int>(nextValue++)}, Position{});
            }
        }
        CommandBuffer buffer(world);
        const auto writer = buffer.AsParallelWriter();
        const JobHandle record = world.Select<const Health, const Position>().ScheduleParallel(
            [writer, frame, templateEntity](Entity entity, int index, const Health& health,
                                            const Position& position) {
                // Of the 16 outcomes, 0 to 8 record something and 9 to 15 leave the entity alone.
                // The frame is part of the hash, so an unchanged entity can get another outcome in
                // the next frame.
                const uint32_t roll =
                    Mix(frame, static_cast<uint32_t>(health.Value), static_cast<uint32_t>(index))
                    % 16;
                switch (roll) {
                    case 0:
                        writer.Destroy(index, entity);
                        break;
                    case 1:
                    case 2: {
                        const Entity made = writer.Instantiate(index, templateEntity);
                        // Overwrites the -1 copied from the template: a health of 10 in frame 4
                        // gives 34.
                        writer.SetComponent(index, made, Health{health.Value * 3 + int(frame)});
                        writer.AddComponent(index, made, Target{entity});
                        if (roll == 2) {
                            // Makes the two entities point at each other. The target here is still
                            // a placeholder, so playback has to put the real entity into the
                            // component.
                            writer.AddComponent(index, entity, Target{made});
                        }
                        break;
                    }
                    case 3:
                        writer.AddComponent(index, entity, Velocity{position.X * 0.5f, 0, 0});
                        break;
                    case 4:
                        writer.RemoveComponent<Velocity>(index, entity);
                        break;
                    case 5:
                        writer.AddComponent<GrainTag>(index, entity);
                        break;
                    case 6:
                        // Waypoint buffers come only from case 7, so this record may name an
                        // entity that has none.
                        writer.AppendToBuffer(index, entity, Waypoint{int(frame), entity});
                        break;
                    case 7:
                        writer.AddBuffer<Waypoint>(index, entity);
                        break;
                    case 8:
                        // Covers a repeated destroy of one entity under one key, whose second
                        // record finds nothing left to destroy.
                        writer.Destroy(index, entity);
                        writer.Destroy(index, entity);
                        break;
                    default:
                        break;
                }
            });
        // Scheduled before this frame's playback, so it works with velocities that earlier frames
        // added. An entity at X 10 gets velocity 5 from case 3, and its Y then grows by 5 per
        // frame while it keeps that velocity.
        world.Select<Position, const Velocity>().ScheduleParallel(
            [](Position& position, const Velocity& velocity) { position.Y += velocity.X; });
        // The recording job must be done before the buffer is played, or records would be missing.
        JobSystem::Complete(record);
        buffer.Playback();
    }
    return Describe(world);
}

TEST(Determinism, SameProgramGivesTheSameWorldWithOneAndEightWorkers) {
    const std::string one = RunProgram(1);
    const std::string eight = RunProgram(8);
    // Two empty or nearly empty descriptions would also be equal, so the size is checked before
    // the comparison.
    ASSERT_GT(one.size(), 10000u); // the program did build a world
    EXPECT_EQ(one, eight);
}

} // namespace
