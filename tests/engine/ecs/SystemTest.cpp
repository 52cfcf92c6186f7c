/*
 * Exercises how a World orders its systems, decides whether to update them, and passes jobs and
 * command buffers between them. Small systems defined here leave traces, such as a journal entry,
 * an update counter or a component value, and the tests drive frames and read those traces. A
 * system sets its phase, ordering constraints and update policy in its constructor, builds
 * selections in OnCreate or OnUpdate, and does its work in OnUpdate. Systems that schedule jobs
 * chain them after the context's dependency and hand the new handle back to it.
 */
#include "engine/ecs/System.h"

#include "engine/core/Assert.h"
#include "engine/ecs/CommandBufferSystem.h"
#include "engine/ecs/SystemGroup.h"
#include "engine/ecs/World.h"
#include "engine/jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ecs/TestComponents.h"

namespace {

using engine::Entity;
using engine::JobHandle;
using engine::SystemContext;
using engine::World;
using namespace testing_support;

using engine::ASSERTS_ENABLED;

// Systems append their name here when they update.
using Journal = std::vector<std::string>;

// The number makes each instantiation a distinct type, which is what ordering constraints refer
// to, and it is also the label written to the journal.
template <int N>
class Named : public engine::System {
public:
    explicit Named(Journal& journal)
        : _journal(&journal) {
        // These systems use no selection, so they opt out of the check for matching entities and
        // run in each update.
        SetAlwaysUpdate(true);
    }

protected:
    void OnUpdate(SystemContext&) override { _journal->push_back("S" + std::to_string(N)); }

    // Borrowed from the test and used only in OnUpdate, so the journal must stay alive for as long
    // as the world is being updated.
    Journal* _journal;
};

class LateSystem final : public Named<10> {
public:
    explicit LateSystem(Journal& journal)
        : Named<10>(journal) {
        SetPhase(engine::SystemPhase::Late);
    }
};

// The constraint names the type Named<2>, so it applies to the system created as exactly that
// type; this class itself logs S1.
class AfterTwo final : public Named<1> {
public:
    explicit AfterTwo(Journal& journal)
        : Named<1>(journal) {
        UpdateAfter<Named<2>>();
    }
};

class BeforeTwo final : public Named<3> {
public:
    explicit BeforeTwo(Journal& journal)
        : Named<3>(journal) {
        UpdateBefore<Named<2>>();
    }
};

// Creation order is 10, 1, 2, 4, 3. The late phase sends 10 to the end whatever its creation
// order. Among the rest, 1 waits for 2 and 2 waits for 3, so 4 is the earliest created system that
// is free to run; then 3 releases 2, and 2 releases 1.
TEST(SystemGroup, OrdersByPhaseThenConstraintsThenCreation) {
    World world;
    Journal journal;
    world.CreateSystem<LateSystem>(journal);
    world.CreateSystem<AfterTwo>(journal);
    world.CreateSystem<Named<2>>(journal);
    world.CreateSystem<Named<4>>(journal);
    world.CreateSystem<BeforeTwo>(journal);
    world.UpdateSimulation();
    EXPECT_EQ(journal, (Journal{"S4", "S3", "S2", "S1", "S10"}));
}

// Each constructor names the other class as a template argument, so both names must be declared
// before either class is defined.
class CycleA;
class CycleB;

class CycleA final : public Named<20> {
public:
    explicit CycleA(Journal& journal)
        : Named<20>(journal) {
        UpdateAfter<CycleB>();
    }
};

class CycleB final : public Named<21> {
public:
    explicit CycleB(Journal& journal)
        : Named<21>(journal) {
        UpdateAfter<CycleA>();
    }
};

TEST(SystemGroupDeathTest, ACycleOfConstraintsIsRefused) {
    if (!ASSERTS_ENABLED) {
        GTEST_SKIP() << "asserts are compiled out";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Creation and update both sit inside the statement, so the test holds whichever step notices
    // that the constraints cannot be met.
    EXPECT_DEATH(
        {
            World world;
            Journal journal;
            world.CreateSystem<CycleA>(journal);
            world.CreateSystem<CycleB>(journal);
            world.UpdateSimulation();
        },
        "cycle");
}

// Counts its updates; requires grains either from OnCreate or only by using its selection.
class GrainCounter final : public engine::System {
public:
    GrainCounter(bool declareInCreate, bool alwaysUpdate)
        : _declareInCreate(declareInCreate) {
        SetAlwaysUpdate(alwaysUpdate);
    }

    int Updates = 0;
    int LastSeen = 0;

protected:
    void OnCreate(SystemContext& context) override {
        // The selection is built in both variants; only the explicit requirement depends on the
        // flag. Without it, the system's need for grains becomes known when OnUpdate first uses
        // the selection.
        _grains = context.Select<const Health, GrainTag>();
        if (_declareInCreate) {
            context.RequireForUpdate(_grains);
        }
    }

    void OnUpdate(SystemContext&) override {
        ++Updates;
        // Reset on each update, so LastSeen is the count of the latest update and not a running
        // total.
        LastSeen = 0;
        _grains.ForEach([this](const Health&) { ++LastSeen; });
    }

private:
    bool _declareInCreate;
    engine::Selection _grains;
};

TEST(System, UpdatesOnlyInFramesWhereItsSelectionMatches) {
    struct Case {
        const char* Name;
        bool DeclareInCreate;
        bool AlwaysUpdate;
        int Expected; // updates over the four frames below
    };

    // Frames: no grain, one grain, a player (not a grain), the grain back.
    const Case cases[] = {
        {"DeclaredInCreate", true, false, 2},
        {"LearntFromFirstUse", false, false, 3}, // the very first update runs to learn it
        {"OptedOut", true, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new world for each case keeps learnt requirements and leftover entities from reaching
        // the next one.
        World world;
        auto& counter = world.CreateSystem<GrainCounter>(c.DeclareInCreate, c.AlwaysUpdate);
        world.Update();
        const Entity grain = world.CreateEntity(Health{}, GrainTag{});
        world.Update();
        // The entity keeps its Health and only stops matching through the missing tag. So the
        // declared system runs in frames 2 and 4, the learning one in 1, 2 and 4, and the one that
        // opted out in all four.
        world.RemoveComponent<GrainTag>(grain);
        world.Update();
        world.AddComponent<GrainTag>(grain);
        world.Update();
        EXPECT_EQ(counter.Updates, c.Expected);
    }
}

// Destroys low grains from a parallel job into the begin-of-frame buffer, as cleanup does.
class LowGrainCleanup final : public engine::System {
protected:
    void OnCreate(SystemContext& context) override {
        // The test never creates the command buffer system itself, so it is created here if it
        // does not exist yet. The world owns it; this is a plain pointer.
        _beginFrame =
            &context.GetWorld().GetOrCreateSystem<engine::BeginFrameCommandBufferSystem>();
        _grains = context.Select<const Position, GrainTag>();
        context.RequireForUpdate(_grains);
    }

    void OnUpdate(SystemContext& context) override {
        // The writer is captured by value, so each copy of the job function carries its own handle
        // to the buffer being recorded.
        const auto writer = _beginFrame->CreateCommandBuffer().AsParallelWriter();
        const JobHandle job = _grains.ScheduleParallel(
            [writer](Entity entity, int index, const Position& position) {
                // Entities cannot be destroyed while the job iterates over them, so the
                // destruction is only recorded. The index goes along with the record and is the
                // entity's own position in the selection, whichever thread visits it.
                if (position.Y < -3.0f) {
                    writer.Destroy(index, entity);
                }
            },
            context.Dependency());
        // The buffer is filled by a job that may still be running when this method returns, so the
        // buffer system needs the handle to know what must finish before playback.
        _beginFrame->AddProducer(job);
        context.SetDependency(job);
    }

private:
    engine::BeginFrameCommandBufferSystem* _beginFrame = nullptr;
    engine::Selection _grains;
};

TEST(CommandBufferSystem, BeginFramePlaybackLandsAtTheStartOfTheNextFrame) {
    World world;
    world.CreateSystem<LowGrainCleanup>();
    for (int i = 0; i < 600; ++i) {
        // Even indices lie at -5, below the limit of -3, and odd ones at 0, so exactly 300 of the
        // 600 entities are due for removal.
        world.CreateEntity(Position{0, i % 2 == 0 ? -5.0f : 0.0f, 0}, GrainTag{});
    }
    // The two stages are called one by one, so that the entity count can be checked between the
    // recording and the next begin-of-frame playback.
    world.UpdateInitialization();
    world.UpdateSimulation();
    // Recorded this frame, still there until the next frame begins.
    EXPECT_EQ(world.GetEntityCount(), 600);
    world.UpdateInitialization();
    EXPECT_EQ(world.GetEntityCount(), 300);
    const auto& stats =
        world.GetSystem<engine::BeginFrameCommandBufferSystem>()->GetLastPlaybackStats();
    EXPECT_EQ(stats.Played, 300);
}

// Reads the world's delta time into every entity's health, in whole milliseconds.
class DeltaRecorder final : public engine::System {
protected:
    void OnUpdate(SystemContext& context) override {
        // Adding 0.5 before the cast rounds to the nearest whole number. A product that comes out
        // slightly under 25 would otherwise be cut to 24.
        const int milliseconds = static_cast<int>(context.DeltaTime() * 1000.0f + 0.5f);
        // The job captures the finished number by value, so it does not depend on the context or
        // on the delta time at the moment it runs.
        context.SetDependency(context.Select<Health>().Schedule(
            [milliseconds](Health& health) { health.Value = milliseconds; }, context.Dependency()));
    }
};

TEST(System, JobsSeeTheWorldDeltaTimeOfTheirFrame) {
    World world;
    world.CreateSystem<DeltaRecorder>();
    const Entity entity = world.CreateEntity(Health{});
    world.SetDeltaTime(0.025f);
    world.Update();
    // Reading on the main thread completes the job that writes Health, so no explicit wait is
    // needed here.
    EXPECT_EQ(world.Get<const Health>(entity).Value, 25);
}

} // namespace
