/*
 * Checks that changes recorded in a command buffer reach the world at Playback, in the order of
 * their sort keys and not of their recording. Tests record from the main thread or from parallel
 * jobs, complete the job, play back, and then read the world or the returned statistics. Several
 * use the order in which a selection visits entities as evidence of playback order. Others cover
 * placeholders, which stand for entities that do not exist until playback, and records whose
 * target is gone or lacks the component.
 */
#include "engine/ecs/CommandBuffer.h"

#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/runtime/ProcessStateGuard.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ecs/TestComponents.h"

namespace {

using engine::CommandBuffer;
using engine::Entity;
using engine::JobHandle;
using engine::JobSystem;
using engine::World;
using namespace testing_support;

// The values are left unsorted on purpose of the callers' checks: their order shows the order in
// which entities were created.
std::vector<int> HealthInSelectionOrder(World& world) {
    std::vector<int> values;
    world.Select<const Health>().ForEach(
        [&values](const Health& health) { values.push_back(health.Value); });
    return values;
}

TEST(CommandBuffer, PlaybackFollowsSortKeysNotRecordingOrder) {
    World world;
    CommandBuffer buffer(world);
    auto writer = buffer.AsParallelWriter();
    // Recorded backwards: created entities take their slots in playback order.
    for (int key = 9; key >= 0; --key) {
        const Entity made = writer.CreateEntity(key);
        // Both records carry the same key, so within one key they must play in recording order:
        // the component needs the entity made just before it.
        writer.AddComponent(key, made, Health{key});
    }
    buffer.Playback();
    EXPECT_EQ(HealthInSelectionOrder(world), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Each worker records whole ranges of keys, in whatever order it gets them: playback must still
// interleave the workers' records into one key order.
TEST(CommandBuffer, RangesRecordedByManyWorkersPlayBackInKeyOrder) {
    // Declared first and so destroyed last, after the buffer and the world. The worker count set
    // below belongs to the whole process and would otherwise carry over into later tests.
    const engine::ProcessStateGuard restore;
    JobSystem::SetWorkerCount(8);
    World world;
    CommandBuffer buffer(world);
    const auto writer = buffer.AsParallelWriter();
    constexpr int COUNT = 20000;
    // The job holds its own copy of the writer. Each range is half-open, so neighbouring ranges
    // share no key.
    const JobHandle job = JobSystem::ScheduleParallelFor(COUNT, 16, [writer](int begin, int end) {
        for (int key = begin; key < end; ++key) {
            writer.AddComponent(key, writer.CreateEntity(key), Health{key});
        }
    });
    // Playback needs the full set of records, so the job must finish first.
    JobSystem::Complete(job);
    buffer.Playback();

    const std::vector<int> values = HealthInSelectionOrder(world);
    ASSERT_EQ(values.size(), static_cast<size_t>(COUNT));
    // Mismatches are counted so that one wrong order gives a single failure, not thousands.
    int outOfOrder = 0;
    for (int i = 0; i < COUNT; ++i) {
        outOfOrder += values[static_cast<size_t>(i)] != i ? 1 : 0;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST(CommandBuffer, ParallelRecordingPlaysBackTheSameForEveryThreadCount) {
    const engine::ProcessStateGuard restore;
    std::vector<std::vector<int>> results;
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        JobSystem::SetWorkerCount(threads);
        // A fresh world per worker count gives the three runs the same starting entities and
        // slots.
        World world;
        for (int i = 0; i < 2000; ++i) {
            world.CreateEntity(Health{i});
        }
        CommandBuffer buffer(world);
        const auto writer = buffer.AsParallelWriter();
        // Every entity adds a copy of itself and, for some, a second; a destroy comes after it.
        const JobHandle job = world.Select<const Health>().ScheduleParallel(
            [writer](Entity entity, int index, const Health& health) {
                // The entity's index is the key of all its records, whichever worker runs it.
                // Within that key the copy is recorded before the destroy, so its source still
                // exists when it is played.
                const Entity copy = writer.Instantiate(index, entity);
                writer.SetComponent(index, copy, Health{health.Value + 10000});
                if (health.Value % 7 == 0) {
                    writer.Destroy(index, entity);
                }
            });
        JobSystem::Complete(job);
        buffer.Playback();
        // 2000 entities gain 2000 copies, and the 286 whose value divides by 7 are destroyed, so
        // 3714 values are compared, order included.
        results.push_back(HealthInSelectionOrder(world));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(CommandBuffer, EntitiesMadeInTheBufferCanBeNamedByLaterRecords) {
    World world;
    const Entity templateEntity = world.CreateEntity(Health{1}, engine::TemplateMark{});
    CommandBuffer buffer(world);
    const Entity parent = buffer.Instantiate(templateEntity);
    const Entity child = buffer.Instantiate(templateEntity);
    buffer.SetComponent(child, Health{2});
    buffer.AddComponent(child, Target{parent}); // an entity field
    buffer.AddBuffer<Waypoint>(parent);         // elements naming entities
    buffer.AppendToBuffer(parent, Waypoint{1, child});
    buffer.AppendToBuffer(parent, Waypoint{2, templateEntity});
    EXPECT_TRUE(parent.IsPlaceholder());

    const engine::PlaybackStats stats = buffer.Playback();
    EXPECT_EQ(stats.SkippedStale + stats.SkippedMissing, 0);

    // Three entities hold Health, but the template is left out of selections, and its two copies
    // do not inherit the mark.
    ASSERT_EQ(world.Select<const Health>().Count(), 2);
    // The placeholders are of no use for reading the world, so the real entities are found by
    // shape: only the parent has waypoints and only the child has a Target.
    const Entity realParent = world.Select<const Health, const Waypoint>().GetEntities().at(0);
    const Entity realChild = world.Select<const Health, const Target>().GetEntities().at(0);
    EXPECT_EQ(world.Get<const Health>(realChild).Value, 2);
    // Playback also replaces placeholders stored inside component values and buffer elements, not
    // just those a record is aimed at.
    EXPECT_EQ(world.Get<const Target>(realChild).Value, realParent);
    const auto waypoints = world.GetBuffer<const Waypoint>(realParent);
    ASSERT_EQ(waypoints.Size(), 2);
    EXPECT_EQ(waypoints[0].Next, realChild);
    EXPECT_EQ(waypoints[1].Next, templateEntity); // real entities pass through unchanged
}

TEST(CommandBuffer, SecondDestroyOfAnEntityDoesNothing) {
    World world;
    const Entity item = world.CreateEntity(Health{1});
    const Entity other = world.CreateEntity(Health{2});
    CommandBuffer buffer(world);
    buffer.Destroy(item);
    buffer.Destroy(item); // two players touched the same item
    const engine::PlaybackStats stats = buffer.Playback();

    EXPECT_FALSE(world.Exists(item));
    EXPECT_TRUE(world.Exists(other));
    EXPECT_EQ(world.GetEntityCount(), 1);
    // The second destroy finds its entity already gone and counts as stale, not as played.
    EXPECT_EQ(stats.Played, 1);
    EXPECT_EQ(stats.SkippedStale, 1);
}

TEST(CommandBuffer, RecordsOnStaleEntitiesAreSkippedAndCounted) {
    World world;
    const Entity gone = world.CreateEntity(Health{1});
    const Entity kept = world.CreateEntity(Health{2});
    const Entity templateEntity = world.CreateEntity(Health{3}, engine::TemplateMark{});
    CommandBuffer buffer(world);
    buffer.SetComponent(gone, Health{10});
    buffer.AddComponent<GrainTag>(gone);
    buffer.RemoveComponent<Health>(gone);
    const Entity fromGone = buffer.Instantiate(gone);
    buffer.SetComponent(fromGone, Health{11}); // its entity was never made
    buffer.SetComponent(kept, Position{});     // kept lacks Position
    buffer.SetComponent(kept, Health{20});
    buffer.Destroy(templateEntity);
    // Destroyed directly after recording, so the records above were valid when made and turn stale
    // before playback.
    world.Destroy(gone);

    const engine::PlaybackStats stats = buffer.Playback();
    // Three records aimed at the destroyed entity, the Instantiate from it, and the SetComponent
    // on the copy that was therefore not made.
    EXPECT_EQ(stats.SkippedStale, 5);
    EXPECT_EQ(stats.SkippedMissing, 1);
    // Setting Health on the kept entity and destroying the template. With the direct destroy
    // above, one entity of three is left.
    EXPECT_EQ(stats.Played, 2);
    EXPECT_EQ(world.Get<const Health>(kept).Value, 20);
    EXPECT_EQ(world.GetEntityCount(), 1);
}

TEST(CommandBuffer, AddSetAndRemoveChangeTheEntity) {
    World world;
    Mesh mesh;
    Material a;
    Material b;
    const Entity entity = world.CreateEntity(Health{1}, MeshAndMaterial{&mesh, &a});
    CommandBuffer buffer(world);
    buffer.AddComponent(entity, Velocity{1, 2, 3});
    buffer.AddComponent<GrainTag>(entity);
    buffer.RemoveComponent<Health>(entity);
    buffer.SetComponent(entity, MeshAndMaterial{&mesh, &b});
    buffer.AddBuffer<Waypoint>(entity);
    const Waypoint replaced[] = {{5, {}}, {6, {}}};
    buffer.AppendToBuffer(entity, Waypoint{4, {}});
    // Replaces the whole content, including the waypoint 4 appended just before, so the buffer
    // ends with 5 and 6 and not with three elements.
    buffer.SetBuffer<Waypoint>(entity, replaced);
    buffer.Playback();

    EXPECT_EQ(world.Get<const Velocity>(entity).Z, 3.0f);
    EXPECT_TRUE(world.Has<GrainTag>(entity));
    EXPECT_FALSE(world.Has<Health>(entity));
    EXPECT_EQ(world.GetSharedComponent<MeshAndMaterial>(entity).MaterialUsed, &b);
    const auto waypoints = world.GetBuffer<const Waypoint>(entity);
    ASSERT_EQ(waypoints.Size(), 2);
    EXPECT_EQ(waypoints[1].Id, 6);
    // Playback consumes the records, so playing the buffer again would not repeat them.
    EXPECT_TRUE(buffer.IsEmpty());
}

} // namespace
