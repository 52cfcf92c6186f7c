/*
 * Checks which entities a Selection visits, in what order, and how its main-thread loops and jobs
 * stay consistent with each other. Small worlds are filled with entities whose Health value serves
 * as a label, a selection is run over them, and the collected labels or indices are compared with
 * the expected ones. Job tests schedule through the selection and then complete the handle, or
 * rely on a later main-thread read to do so, before looking at results. The death tests at the end
 * cover misuse that is caught by asserts, so they skip themselves in builds without asserts.
 */
#include "engine/ecs/Selection.h"

#include "engine/core/Assert.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"
#include "engine/runtime/ProcessStateGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/ecs/TestComponents.h"

namespace {

using engine::Entity;
using engine::JobHandle;
using engine::JobSystem;
using engine::World;
using namespace testing_support;

using engine::ASSERTS_ENABLED;

// Sorting makes the result independent of chunk and archetype order, so callers can compare it
// with a plain ascending list. Duplicates are kept, so an entity visited twice would still fail
// the comparison.
std::vector<int> HealthValues(World& world, const engine::Selection& selection) {
    (void)world;
    std::vector<int> values;
    selection.ForEach([&values](const Health& health) { values.push_back(health.Value); });
    std::sort(values.begin(), values.end());
    return values;
}

// A world with one entity of each interesting shape, Health naming it.
class SelectionShapes : public testing::Test {
protected:
    // The values 1 to 6 are unique, so a list of Health values names exactly which entities were
    // visited. Entities 4 and 5 carry marks that a selection leaves out unless it asks for them.
    void SetUp() override {
        world.CreateEntity(Health{1});
        world.CreateEntity(Health{2}, GrainTag{});
        world.CreateEntity(Health{3}, GrainTag{}, PlayerTag{});
        world.CreateEntity(Health{4}, GrainTag{}, engine::TemplateMark{});
        world.CreateEntity(Health{5}, GrainTag{}, engine::DisabledMark{});
        world.CreateEntity(Health{6}, Position{});
    }

    World world;
};

// Each case runs against the same six entities. For example WithoutAnyOfTwo starts from the
// unmarked 1, 2, 3 and 6, loses 2 and 3 through GrainTag and 6 through Position, and keeps 1:
// having either excluded component is enough to drop out.
TEST_F(SelectionShapes, RequiredAndExcludedComponentsFilter) {
    struct Case {
        const char* Name;
        engine::SelectionDesc Desc;
        std::vector<int> Expected;
    };

    const Case cases[] = {
        {"AllButMarked", engine::SelectionDesc::Of<const Health>(), {1, 2, 3, 6}},
        {"WithTag", engine::SelectionDesc::Of<const Health, GrainTag>(), {2, 3}},
        {"WithTagWithoutPlayer",
         engine::SelectionDesc::Of<const Health, GrainTag>().Without<PlayerTag>(),
         {2}},
        {"WithoutAnyOfTwo",
         engine::SelectionDesc::Of<const Health>().Without<GrainTag, Position>(),
         {1}},
        {"TemplatesWhenAsked",
         engine::SelectionDesc::Of<const Health, GrainTag>().IncludeTemplates(),
         {2, 3, 4}},
        {"DisabledWhenAsked",
         engine::SelectionDesc::Of<const Health, GrainTag>().IncludeDisabled(),
         {2, 3, 5}},
        {"TheMarkItself", engine::SelectionDesc::Of<const Health, engine::TemplateMark>(), {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const engine::Selection selection = world.Select(c.Desc);
        EXPECT_EQ(HealthValues(world, selection), c.Expected);
        // Count has to apply the same filter as the visit, marks included, so it is checked apart
        // from the collected values.
        EXPECT_EQ(selection.Count(), static_cast<int>(c.Expected.size()));
    }
}

TEST_F(SelectionShapes, ArchetypesMadeLaterJoinAnExistingSelection) {
    const engine::Selection grains = world.Select<const Health, GrainTag>();
    // Counting first makes the selection match its archetypes before the new one exists; the
    // entity created next then has a combination of components this world has not held so far.
    ASSERT_EQ(grains.Count(), 2);
    world.CreateEntity(Health{7}, GrainTag{}, Velocity{});
    EXPECT_EQ(HealthValues(world, grains), (std::vector<int>{2, 3, 7}));
}

TEST(Selection, IndexInSelectionFollowsVisitOrderWithoutGaps) {
    World world;
    for (int i = 0; i < 1500; ++i) { // several chunks and two archetypes
        // Indices 0, 3, 6 and so on get the tag, which gives 500 tagged and 1000 plain entities.
        // Creation order therefore differs from storage order, and the index has to continue
        // across the archetype boundary.
        if (i % 3 == 0) {
            world.CreateEntity(Health{i}, GrainTag{});
        } else {
            world.CreateEntity(Health{i});
        }
    }
    const engine::Selection all = world.Select<const Health>();
    std::vector<Entity> order;
    std::vector<int> indices;
    all.ForEach([&](Entity entity, int index, const Health&) {
        order.push_back(entity);
        indices.push_back(index);
    });
    // GetEntities must list entities in visit order, so that an array filled from it can be
    // addressed with the index ForEach passes.
    EXPECT_EQ(order, all.GetEntities());
    for (size_t i = 0; i < indices.size(); ++i) {
        ASSERT_EQ(indices[i], static_cast<int>(i));
    }
}

TEST(Selection, ParallelJobSeesTheSameIndicesAsTheMainThread) {
    World world;
    for (int i = 0; i < 3000; ++i) {
        world.CreateEntity(Health{0}, Position{});
    }
    // Each entity stores the index the job was given. Chunks may be processed in any order on
    // several threads, so the index must come from the entity's place in the selection and not
    // from a running counter.
    const JobHandle job = world.Select<Health, const Position>().ScheduleParallel(
        [](int index, Health& health) { health.Value = index; });
    JobSystem::Complete(job);
    int expected = 0;
    bool inOrder = true;
    // This selection asks for Health alone, yet matches the same single archetype as the job's, so
    // both walk the same chunks and the values must read 0, 1, 2 up to 2999.
    world.Select<const Health>().ForEach([&](const Health& health) {
        inOrder = inOrder && health.Value == expected;
        ++expected;
    });
    EXPECT_TRUE(inOrder);
    // Without this count an empty visit would leave inOrder true and the test would pass.
    EXPECT_EQ(expected, 3000);
}

TEST(Selection, BuffersAndSharedValuesReachPerEntityWork) {
    World world;
    // The component stores pointers to these locals, so they have to outlive the job, which is
    // completed before the test ends.
    Mesh mesh{3};
    Material material;
    for (int i = 0; i < 4; ++i) {
        const Entity entity = world.CreateEntity(Health{}, MeshAndMaterial{&mesh, &material});
        auto buffer = world.AddBuffer<Waypoint>(entity);
        // The bound is inclusive: entity i gets i * 5 + 1 waypoints, that is 1, 6, 11 and 16.
        // Times the mesh's 3 vertices this gives the expected 3, 18, 33 and 48.
        for (int k = 0; k <= i * 5; ++k) {
            buffer.Add({k, {}});
        }
    }
    // A buffer element type in the selection reaches the function as a DynamicBuffer over that
    // entity's elements, while a shared component arrives as one const reference.
    const JobHandle job = world.Select<Health, const Waypoint, const MeshAndMaterial>().Schedule(
        [](Health& health, engine::DynamicBuffer<const Waypoint> waypoints,
           const MeshAndMaterial& shared) {
            health.Value = waypoints.Size() * shared.MeshUsed->VertexCount;
        });
    JobSystem::Complete(job);
    EXPECT_EQ(HealthValues(world, world.Select<const Health>()), (std::vector<int>{3, 18, 33, 48}));
}

// With one thread, jobs run only when completed, last scheduled first unless a dependency says
// otherwise: a missing automatic dependency would show here every time.
TEST(Selection, JobsOnTheSameComponentsRunInSchedulingOrder) {
    const engine::ProcessStateGuard restore;
    JobSystem::SetWorkerCount(1);
    World world;
    for (int i = 0; i < 100; ++i) {
        world.CreateEntity(Health{1}, Position{});
    }
    // The two Health jobs do not commute, which exposes their order: 1 * 10 + 1 is 11, while the
    // reverse would give (1 + 1) * 10 = 20. No handle is passed between the three jobs, so the
    // order can only come from the components they declare.
    world.Select<Health>().ScheduleParallel([](Health& health) { health.Value *= 10; });
    world.Select<Health>().Schedule([](Health& health) { health.Value += 1; });
    world.Select<const Health, Position>().ScheduleParallel(
        [](const Health& health, Position& position) { position.X = float(health.Value); });
    // Main-thread access completes the jobs it conflicts with.
    const Entity first = world.Select<const Position>().GetEntities().front();
    EXPECT_EQ(world.Get<const Position>(first).X, 11.0f);
}

TEST(Selection, ChunkWorkSeesOptionalComponentsWherePresent) {
    World world;
    world.CreateEntity(Health{1}, Position{5, 0, 0});
    world.CreateEntity(Health{2});
    int withPosition = 0;
    int without = 0;
    // Optional does not filter: both entities match through Health, and they lie in different
    // chunks because their component sets differ.
    world.Select<Health>().Optional<const Position>().ForEachChunk(
        [&](engine::ChunkView& chunk, int) {
            // An absent optional component shows as an empty range, so chunk work has to test for
            // that before indexing it.
            const auto positions = chunk.GetComponents<const Position>();
            (positions.empty() ? without : withPosition) += chunk.Count();
        });
    EXPECT_EQ(withPosition, 1);
    EXPECT_EQ(without, 1);
}

TEST(SelectionDeathTest, StructuralChangeInsideForEachIsRefused) {
    if (!ASSERTS_ENABLED) {
        GTEST_SKIP() << "asserts are compiled out";
    }
    // The threadsafe style starts the test program anew for the child process instead of
    // continuing from a bare fork, which matters because job threads may already be running here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            World world;
            world.CreateEntity(Health{});
            world.Select<const Health>().ForEach(
                [&world](Entity entity, const Health&) { world.Destroy(entity); });
        },
        "command buffer");
}

// The selection declares const Health but the function takes a mutable reference. That compiles,
// so the mismatch is caught at run time; otherwise the write would bypass the ordering that jobs
// derive from declared access.
TEST(SelectionDeathTest, WritingAComponentDeclaredReadOnlyIsRefused) {
    if (!ASSERTS_ENABLED) {
        GTEST_SKIP() << "asserts are compiled out";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            World world;
            world.CreateEntity(Health{});
            world.Select<const Health>().ForEach([](Health& health) { health.Value = 1; });
        },
        "only reads");
}

} // namespace
