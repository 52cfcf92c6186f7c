/*
 * Collision and trigger events are checked for content, order and timing. A reader system records
 * what jobs scheduled after the physics step receive, stamped with the fixture's frame counter,
 * while the tests read the same events directly from the simulation and compare the two. Step must
 * be used wherever the stamps matter, since RunFrames alone leaves the counter unchanged. Pairs
 * are compared with the smaller entity first.
 */
#include "engine/ecs/System.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsFrameEndSystem.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "PhysicsTestWorld.h"
#include "tests/support/physics/GrainScene.h"

namespace {

using engine::CollisionEvent;
using engine::Entity;
using engine::TriggerEvent;
using testing_support::PhysicsTest;

using Pair = std::pair<Entity, Entity>;

// Keeps the sequence of the events and the order inside each pair, so callers can still detect
// duplicates and wrong ordering.
template <class Event>
std::vector<Pair> PairsOf(const std::vector<Event>& events) {
    std::vector<Pair> pairs;
    for (const Event& event : events) {
        pairs.emplace_back(event.EntityA, event.EntityB);
    }
    return pairs;
}

// Builds the expected form of a pair, so a test need not know which entity was created first.
Pair Ordered(Entity a, Entity b) {
    return b < a ? Pair{b, a} : Pair{a, b};
}

// What a game system sees: it updates after the end-of-frame physics system and reads the
// frame's events in a job, like the adhesion and item systems.
struct SeenEvents {
    std::vector<std::pair<int, Pair>> Collisions; // frame, pair
    std::vector<std::pair<int, Pair>> Triggers;
};

// Both jobs append to one shared record without a lock, so they are chained: collisions first,
// then triggers with the collision job as their dependency.
class EventReaderSystem final : public engine::System {
public:
    // The counter is taken by pointer because it changes after the system is created; a copy would
    // stamp every event with the starting value.
    explicit EventReaderSystem(std::shared_ptr<SeenEvents> seen, const int* frame)
        : _seen(std::move(seen))
        , _frame(frame) {
        UpdateAfter<engine::PhysicsFrameEndSystem>();
        SetAlwaysUpdate(true);
    }

protected:
    void OnUpdate(engine::SystemContext& context) override {
        engine::PhysicsSimulation& simulation =
            context.GetWorld().GetSystem<engine::StepPhysicsWorldSystem>()->GetSimulation();
        // Read once here so that both jobs carry the same number by value.
        const int frame = *_frame;
        // The raw pointer stays valid inside the jobs because they are completed before this
        // method returns, while _seen still owns the record.
        SeenEvents* seen = _seen.get();
        const engine::JobHandle collisions = simulation.ScheduleCollisionEventJob(
            [seen, frame](const CollisionEvent& e) {
                seen->Collisions.push_back({frame, {e.EntityA, e.EntityB}});
            },
            context.Dependency());
        // One after the other: both write the same record.
        const engine::JobHandle triggers = simulation.ScheduleTriggerEventJob(
            [seen, frame](const TriggerEvent& e) {
                seen->Triggers.push_back({frame, {e.EntityA, e.EntityB}});
            },
            collisions);
        context.SetDependency(triggers);
        engine::JobSystem::Complete(triggers); // within the frame, as the command buffers would
    }

private:
    std::shared_ptr<SeenEvents> _seen;
    const int* _frame;
};

class CollisionEvents : public PhysicsTest {
protected:
    // The reader gets the address of this fixture's counter and shares its record, so the tests
    // see entries as soon as a frame has run.
    CollisionEvents() {
        world.CreateSystem<EventReaderSystem>(seen, &frame);
        paper = testing_support::MakePaper(world);
    }

    // The counter goes up before the update, so the reader stamps events with the number the test
    // sees afterwards.
    void Step() {
        ++frame;
        RunFrames(1);
    }

    std::shared_ptr<SeenEvents> seen = std::make_shared<SeenEvents>();
    int frame = 0;
    Entity paper;
};

TEST_F(CollisionEvents, NameEachTouchingPairOnceAStepAndReachALaterSystemThatFrame) {
    // The centre is 0.0001 lower than the grain's half extent of 0.025, so the grain already
    // overlaps the paper and its pair can be expected from the first step.
    const Entity resting = testing_support::MakeGrain(world, {{0.0f, 0.0249f, 0.0f}});
    const Entity apart = testing_support::MakeGrain(world, {{1.0f, 0.0249f, 1.0f}});
    const Entity falling = testing_support::MakeGrain(world, {{0.0f, 0.6f, 0.0f}});
    bool landed = false;
    for (int i = 0; i < 40; ++i) {
        Step();
        const std::vector<Pair> pairs = PairsOf(CopyCollisionEvents());
        const std::set<Pair> unique(pairs.begin(), pairs.end());
        // A set drops repeats, so equal sizes mean that no pair occurred twice.
        ASSERT_EQ(unique.size(), pairs.size()) << "a pair was named twice in frame " << frame;
        for (const Pair& pair : pairs) {
            EXPECT_TRUE(pair.first < pair.second);
        }
        EXPECT_TRUE(unique.contains(Ordered(resting, paper)));
        EXPECT_TRUE(unique.contains(Ordered(apart, paper)));
        EXPECT_FALSE(unique.contains(Ordered(apart, resting)));
        // The falling grain starts straight above the resting one and meets it first, after about
        // 0.525 units, or roughly 0.33 seconds of free fall.
        landed = landed || unique.contains(Ordered(falling, resting));
        // The reader saw exactly this frame's events, in this frame.
        std::vector<Pair> read;
        for (const auto& [when, pair] : seen->Collisions) {
            if (when == frame) {
                read.push_back(pair);
            }
        }
        // Compared as vectors, so the job must deliver the events in the same order too, not just
        // the same set.
        EXPECT_EQ(read, pairs);
    }
    EXPECT_TRUE(landed);
}

TEST_F(CollisionEvents, ComeOnlyFromCollidersThatRaiseThem) {
    engine::Collider quiet = engine::Collider::MakeBox(glm::vec3(0.1f));
    const glm::vec3 at(0.5f, 0.1f, 0.5f);
    const Entity box =
        world.CreateEntity(quiet, engine::Position{at}, engine::Rotation{}, engine::Velocity{},
                           engine::WorldMatrix{engine::ComposePose(at, {1, 0, 0, 0})});
    const Entity grain = testing_support::MakeGrain(world, {{-0.5f, 0.0249f, 0.0f}});
    RunFrames(10);
    // The copy is named first because both iterators must come from one vector; two calls would
    // give iterators into different copies.
    const std::set<Pair> pairs = [&] {
        const std::vector<Pair> all = PairsOf(CopyCollisionEvents());
        return std::set<Pair>(all.begin(), all.end());
    }();
    // The paper raises events, so its contact with the quiet box is named too.
    EXPECT_TRUE(pairs.contains(Ordered(box, paper)));
    EXPECT_TRUE(pairs.contains(Ordered(grain, paper)));
    // This collider is made without event flags, so neither side of the box's contact raises
    // events any more. The grain still does, which leaves its pair as the only one expected.
    engine::Collider silent = engine::Collider::MakeBox({2.0f, 0.1f, 2.75f});
    silent.Friction = 1.0f;
    world.SetComponent(paper, silent);
    RunFrames(10);
    const std::vector<Pair> after = PairsOf(CopyCollisionEvents());
    EXPECT_EQ(after, (std::vector<Pair>{Ordered(grain, paper)}));
}

TEST_F(CollisionEvents, ComeInTheSameOrderOnEveryRunWithTheSameSeed) {
    // Each run builds its own world from the same seed, so entities match between runs and the
    // pairs can be compared directly. The events are appended unsorted, which makes the final
    // comparison sensitive to order as well as content.
    const auto run = [](int workers) {
        engine::JobSystem::SetWorkerCount(workers);
        engine::World w;
        engine::CreatePhysicsSystems(w);
        w.CreateSystem<engine::TransformSystem>();
        w.SetDeltaTime(testing_support::DT);
        testing_support::MakePaper(w);
        testing_support::PourPattern pour(300, 30, {0.0f, 1.0f, 0.0f}, 42);
        std::vector<Pair> all;
        engine::PhysicsSimulation& simulation =
            w.GetSystem<engine::StepPhysicsWorldSystem>()->GetSimulation();
        for (int step = 0; step < 90; ++step) {
            for (const engine::BodyPose& pose : pour.Frame(step)) {
                testing_support::MakeGrain(w, pose);
            }
            w.Update();
            for (const CollisionEvent& event : simulation.GetCollisionEvents()) {
                all.emplace_back(event.EntityA, event.EntityB);
            }
        }
        return all;
    };
    const std::vector<Pair> first = run(1);
    const std::vector<Pair> second = run(8);
    // Restored before the assertions because the setting outlives this test and a failing ASSERT
    // returns at once.
    engine::JobSystem::UseDefaultWorkerCount();
    // Guards against a pass from two empty or nearly empty lists.
    ASSERT_GT(first.size(), 1000u);
    EXPECT_EQ(first, second);
}

class TriggerEvents : public CollisionEvents {};

TEST_F(TriggerEvents, NameBodiesWhileTheyOverlapATriggerThatTheyPassThrough) {
    const glm::vec3 zone(0.0f, 1.0f, 0.0f);
    const Entity trigger = world.CreateEntity(
        engine::Collider::MakeBox({0.3f, 0.1f, 0.3f}, engine::ColliderFlags::Trigger),
        engine::Position{zone}, engine::Rotation{},
        engine::WorldMatrix{engine::ComposePose(zone, {1, 0, 0, 0})});
    const Entity grain = testing_support::MakeGrain(world, {{0.0f, 1.6f, 0.0f}});
    std::vector<int> overlapFrames;
    for (int i = 0; i < 60; ++i) {
        Step();
        // The trigger events are copied into a vector because that is the type PairsOf takes.
        const std::vector<Pair> pairs = PairsOf([&] {
            const auto events = Simulation().GetTriggerEvents();
            return std::vector<TriggerEvent>(events.begin(), events.end());
        }());
        if (!pairs.empty()) {
            EXPECT_EQ(pairs, (std::vector<Pair>{Ordered(grain, trigger)}));
            overlapFrames.push_back(frame);
        }
    }
    // It fell through the trigger (no contact response) onto the paper, overlapping for a few
    // consecutive frames on the way; the reader system saw each of them.
    ASSERT_FALSE(overlapFrames.empty());
    // Frames without a gap satisfy last - first + 1 == count: 18, 19, 20 gives 3 for 3 entries,
    // while 18, 20 gives 3 for only 2.
    EXPECT_EQ(overlapFrames.back() - overlapFrames.front() + 1,
              static_cast<int>(overlapFrames.size()));
    // At rest on the paper the centre is near 0.025, far below the trigger around y = 1, so a
    // grain held up by the trigger would fail here.
    EXPECT_LT(world.Get<const engine::Position>(grain).Value.y, 0.05f);
    // Each overlapping frame held exactly one pair, so the reader's entries and the frames must be
    // equal in number.
    EXPECT_EQ(seen->Triggers.size(), overlapFrames.size());
}

} // namespace
