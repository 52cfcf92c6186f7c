/*
 * Checks that physics bodies follow the entities and components that describe them: they appear,
 * change, are refused, recover and leave without residue. A test edits components, runs frames so
 * that the physics systems pick up the changes, and then asks the physics world for the body or
 * reads the simulated position. Simulation results are read after completing the simulation.
 * Faulty components are driven from tables, with the log captured to check that each fault is
 * reported once. A long churn test at the end compares body counts and live Bullet allocations
 * from cycle to cycle.
 */
#include "engine/core/Log.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/Collider.h"
#include "engine/physics/GrainBody.h"
#include "engine/physics/PhysicsMass.h"
#include "engine/physics/Velocity.h"
#include "engine/physics/granular/GrainSolver.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/ParentLink.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include "PhysicsTestWorld.h"
#include "tests/support/physics/GrainScene.h"

namespace {

using engine::Collider;
using engine::Entity;
using engine::Position;
using engine::Velocity;
using testing_support::PhysicsTest;

// Height of a grain's centre when it rests on the paper, whose top lies at y = 0.
constexpr float HALF = 0.025f;
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

class Bodies : public PhysicsTest {
protected:
    bool HasBody(Entity entity) { return !Physics().FindBody(entity).IsNull(); }

    // Completes the simulation first, since its step may still be running as jobs after a frame
    // and the position would not be settled yet.
    glm::vec3 PositionOf(Entity entity) {
        Simulation().Complete();
        return world.Get<const Position>(entity).Value;
    }
};

TEST_F(Bodies, AppearAndGoWithTheirEntitiesColliders) {
    testing_support::MakePaper(world);
    const Entity destroyed = testing_support::MakeGrain(world, {{0.0f, 1.0f, 0.0f}});
    const Entity stripped = testing_support::MakeGrain(world, {{0.5f, 1.0f, 0.0f}});
    const Entity disabled = testing_support::MakeGrain(world, {{1.0f, 1.0f, 0.0f}});
    const Entity kept = testing_support::MakeGrain(world, {{1.5f, 1.0f, 0.0f}});
    const Entity pattern = testing_support::MakeGrain(world, {{-1.0f, 1.0f, 0.0f}});
    // Marked before the first frame, so the pattern must never get a body at all, rather than get
    // one and lose it.
    world.AddComponent(pattern, engine::TemplateMark{});
    RunFrames(1);
    EXPECT_TRUE(HasBody(destroyed) && HasBody(stripped) && HasBody(disabled) && HasBody(kept));
    EXPECT_FALSE(HasBody(pattern)) << "a template is no body";
    const int before = Physics().GetStats().Bodies;
    // Three ways for an entity to lose its body: the entity goes, its collider goes, or a mark
    // takes it out of default selections. Each must remove exactly one body, hence the count of
    // before - 3.
    world.Destroy(destroyed);
    world.RemoveComponent<Collider>(stripped);
    world.AddComponent(disabled, engine::DisabledMark{});
    RunFrames(1);
    EXPECT_FALSE(HasBody(destroyed) || HasBody(stripped) || HasBody(disabled));
    EXPECT_TRUE(HasBody(kept));
    EXPECT_EQ(Physics().GetStats().Bodies, before - 3);
    // Disabling is reversible: the entity kept its components, so removing the mark is enough to
    // get a body again.
    world.RemoveComponent<engine::DisabledMark>(disabled);
    RunFrames(1);
    EXPECT_TRUE(HasBody(disabled));
}

TEST_F(Bodies, BecomeStaticWhenTheirVelocityGoesAndDynamicWhenItComesBack) {
    const Entity grain =
        testing_support::MakeGrain(world, {{0.0f, 2.0f, 0.0f}}, {0.5f, 0.0f, 0.0f});
    RunFrames(10);
    const glm::vec3 falling = PositionOf(grain);
    ASSERT_LT(falling.y, 2.0f);
    // An entity with a collider but without Velocity is static, so this changes the kind of body
    // and does not remove it.
    world.RemoveComponent<Velocity>(grain);
    RunFrames(60);
    // Compared exactly, as a static body is not moved by the simulation; even a tiny drift over
    // the 60 frames would be an error.
    EXPECT_EQ(PositionOf(grain), falling) << "it stopped where it was and stayed";
    EXPECT_EQ(Physics().GetDesc(Physics().FindBody(grain)).Motion, engine::BodyMotion::Static);
    // The new Velocity is zero, so the fall measured below comes from gravity alone. The margin of
    // 0.1 keeps a minor correction from passing as a fall.
    world.AddComponent(grain, Velocity{});
    RunFrames(10);
    EXPECT_LT(PositionOf(grain).y, falling.y - 0.1f) << "it falls again";
}

TEST_F(Bodies, TakeUpPosesAndVelocitiesThatSystemsWrite) {
    testing_support::MakePaper(world);
    const Entity grain = testing_support::MakeGrain(world, {{0.0f, HALF, 0.0f}});
    RunFrames(30); // asleep by now
    ASSERT_TRUE(Physics().IsSleeping(Physics().FindBody(grain)));
    // A sleeping body is not being stepped, so the written velocity has to wake it as well as set
    // its speed.
    world.SetComponent(grain, Velocity{{0.0f, 3.0f, 0.0f}, glm::vec3(0.0f)});
    RunFrames(5);
    EXPECT_GT(PositionOf(grain).y, 0.2f) << "thrown up by the written velocity";
    world.SetComponent(grain, Position{{1.0f, 1.0f, 1.0f}});
    RunFrames(1);
    // Only x is compared, because the grain goes on moving vertically during the frame that takes
    // up the new position.
    EXPECT_NEAR(PositionOf(grain).x, 1.0f, 1e-3f) << "moved to the written position";
}

TEST_F(Bodies, CarriedByAStaticBodyThatASystemMoves) {
    const Entity board = testing_support::MakePaper(world);
    const Entity grain = testing_support::MakeGrain(world, {{0.0f, HALF, 0.0f}});
    RunFrames(30);
    for (int frame = 1; frame <= 60; ++frame) {
        // The board moves 0.01 units a frame along x, 60 frames in all, at constant height. It has
        // no velocity component, so its motion has to be worked out from the positions written.
        const glm::vec3 centre(0.01f * static_cast<float>(frame), -0.1f, 0.0f);
        world.SetComponent(board, Position{centre});
        RunFrames(1);
    }
    // Friction carried it most of the 0.6 units the board went.
    EXPECT_GT(PositionOf(grain).x, 0.4f);
    // The grain must ride on the surface, neither sinking in nor being thrown up by the board's
    // steps.
    EXPECT_NEAR(PositionOf(grain).y, HALF, 0.01f);
}

struct BadBody {
    const char* Name;
    // A plain function pointer, so the lambdas in the table cannot capture; they get everything
    // they need through the two arguments.
    void (*Spoil)(engine::World& world, Entity grain);
    const char* Message; // part of what the log must say
};

const BadBody BAD_BODIES[] = {
    {"ZeroMass", [](engine::World& w, Entity g) { w.SetComponent(g, engine::PhysicsMass{0.0f}); },
     "needs a positive, finite mass (PhysicsMass.Mass), got 0"},
    {"NegativeMass",
     [](engine::World& w, Entity g) { w.SetComponent(g, engine::PhysicsMass{-2.0f}); }, "got -2"},
    {"NonFinitePosition",
     [](engine::World& w, Entity g) {
         // Comparisons with NaN are false, so a check written as a simple range test could let it
         // through; it takes an explicit test for finite values.
         w.SetComponent(g, Position{{NOT_A_NUMBER, 0.0f, 0.0f}});
     },
     "its position must be finite"},
    {"InfiniteVelocity",
     [](engine::World& w, Entity g) {
         // Only one component is infinite, so the check has to look at each of them and not just
         // at the first.
         w.SetComponent(g, Velocity{{0.0f, -INFINITE, 0.0f}, {}});
     },
     "its velocity must be finite"},
    {"FlatBox",
     [](engine::World& w, Entity g) {
         // A single zero extent is enough to make the box flat and without volume.
         w.SetComponent(g, Collider::MakeBox({0.1f, 0.0f, 0.1f}));
     },
     "a box needs positive, finite half extents"},
    {"NegativeRadius",
     [](engine::World& w, Entity g) { w.SetComponent(g, Collider::MakeSphere(-0.5f)); },
     "a sphere needs a positive, finite radius, got -0.5"},
    {"UnknownMesh",
     [](engine::World& w, Entity g) {
         // This test creates no convex mesh, so the handle refers to nothing, and the message must
         // give its number.
         w.SetComponent(g, Collider::MakeConvexMesh(engine::ConvexMeshHandle{5}));
     },
     "names mesh 5"},
    {"DynamicWithParent",
     [](engine::World& w, Entity g) {
         // The grain has a velocity and is therefore dynamic. The simulation and the parent would
         // both decide its pose, so the combination is refused.
         w.AddComponent(g, engine::Parent{w.CreateEntity(engine::WorldMatrix{})});
     },
     "a dynamic body cannot have a parent link"},
};

// PhysicsTest already brings the googletest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class BadBodies : public PhysicsTest, public testing::WithParamInterface<BadBody> {};

TEST_P(BadBodies, AreLeftOutWithOneClearErrorWhileTheWorldGoesOn) {
    const BadBody& bad = GetParam();
    // Created before the first frame, as the error is expected as soon as the physics systems meet
    // the spoilt entity.
    engine::CaptureSink log;
    testing_support::MakePaper(world);
    const Entity good = testing_support::MakeGrain(world, {{1.0f, 1.0f, 1.0f}});
    const Entity spoilt = testing_support::MakeGrain(world, {{0.0f, 1.0f, 0.0f}});
    // Spoilt before any frame has run, so the physics systems never see the entity in a valid
    // state.
    bad.Spoil(world, spoilt);
    // The grain added in each frame keeps changing the stored entities, so the bad one may be
    // examined again and again. They are 0.1 apart in z, which keeps them from overlapping. The
    // error must still be logged just once.
    for (int frame = 0; frame < 40; ++frame) {
        testing_support::MakeGrain(world,
                                   {{-1.0f, 2.0f, static_cast<float>(frame) * 0.1f}}); // new chunks
        RunFrames(1);
    }
    EXPECT_TRUE(Physics().FindBody(spoilt).IsNull());
    EXPECT_EQ(log.Count(engine::LogLevel::Error, bad.Message), 1)
        << "logged once, naming the field";
    // The message identifies the entity as index:version, since the index alone may be reused
    // later.
    const std::string entity = std::to_string(spoilt.Index) + ":" + std::to_string(spoilt.Version);
    EXPECT_EQ(log.Count(engine::LogLevel::Error, entity), 1) << "the message names the entity";
    Simulation().Complete();
    // The good grain starts at height 1 and has to come to rest on the paper, which shows that
    // refusing one body does not hold up the step for the others.
    EXPECT_NEAR(world.Get<const Position>(good).Value.y, HALF, 0.01f) << "the others still fall";
}

INSTANTIATE_TEST_SUITE_P(Table, BadBodies, testing::ValuesIn(BAD_BODIES),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(Bodies, RefusedBodyAppearsOnceItsComponentsAreMended) {
    engine::CaptureSink log;
    const Entity grain = testing_support::MakeGrain(world, {{0.0f, 1.0f, 0.0f}});
    world.SetComponent(grain, engine::PhysicsMass{0.0f});
    // Running frames with the zero mass makes the refusal happen first, so the later success shows
    // a second look at a body already refused.
    RunFrames(2);
    ASSERT_FALSE(HasBody(grain));
    world.SetComponent(grain, engine::PhysicsMass{0.01f, 16.0f});
    RunFrames(2);
    EXPECT_TRUE(HasBody(grain));
    // Falling shows that the body came back as a dynamic one taking part in the simulation, and
    // not merely as an entry that can be found.
    EXPECT_LT(PositionOf(grain).y, 1.0f);
}

TEST_F(Bodies, LeaveWhenASystemWritesANonFiniteStateAndComeBackWhenItIsSound) {
    engine::CaptureSink log;
    testing_support::MakePaper(world);
    const Entity grain = testing_support::MakeGrain(world, {{0.0f, 0.5f, 0.0f}});
    RunFrames(5);
    ASSERT_TRUE(HasBody(grain));
    // Here the body already exists and is simulated, unlike in the table above, so it has to be
    // taken out before the NaN can spread to whatever it touches.
    world.SetComponent(grain, Velocity{{0.0f, NOT_A_NUMBER, 0.0f}, {}});
    for (int frame = 0; frame < 5; ++frame) {
        world.SetComponent(grain, Position{{0.0f, 0.5f, 0.0f}}); // a system writing each frame
        RunFrames(1);
    }
    EXPECT_FALSE(HasBody(grain));
    // The position is written in all five frames, which marks the entity as changed each time, yet
    // the unchanged fault is reported only once.
    EXPECT_EQ(log.Count(engine::LogLevel::Error, "its velocity must be finite"), 1);
    // Mending the velocity is enough for the body to return; the position was finite all along.
    world.SetComponent(grain, Velocity{});
    RunFrames(40);
    EXPECT_TRUE(HasBody(grain));
    // A NaN left behind in the body or its contacts would keep the grain from settling at its
    // resting height.
    EXPECT_NEAR(PositionOf(grain).y, HALF, 0.01f);
}

// Message is the part of the error that tells one refusal from another, so a hull refused for the
// wrong reason fails the test too.
struct BadHull {
    const char* Name;
    std::vector<glm::vec3> Points;
    const char* Message;
};

class BadHulls : public testing::TestWithParam<BadHull> {};

TEST_P(BadHulls, AreRefusedWithTheReason) {
    // A bare physics world is enough, as building a mesh needs no entities and no frames.
    engine::PhysicsWorld physics;
    const auto made = physics.CreateConvexMesh(GetParam().Points);
    ASSERT_FALSE(made);
    EXPECT_NE(made.Error().Message.find(GetParam().Message), std::string::npos)
        << made.Error().Message;
}

// OnALine has enough points and they also lie in one plane, so the line has to be recognised
// before the plane for the message to fit. Flat has five points, all at y = 0, which shows that
// the number of points alone does not make a volume.
INSTANTIATE_TEST_SUITE_P(
    Table, BadHulls,
    testing::Values(BadHull{"ThreePoints", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "at least 4 points"},
                    BadHull{"Flat",
                            {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}},
                            "lie in one plane"},
                    BadHull{"OnALine", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, "on one line"},
                    BadHull{"NotFinite",
                            {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NOT_A_NUMBER}},
                            "must be finite"}),
    [](const auto& param) { return std::string(param.param.Name); });

// 10,000 frames of bodies of every kind coming and going: each cycle ends as it began, with only
// the paper, and Bullet holds the same objects and the same memory blocks at the end of every
// cycle as after the first.
TEST(BodyChurn, TenThousandFramesOfBodiesComingAndGoingLeaveNothingBehind) {
    // Taken before the world exists and compared after the inner block has destroyed it, so memory
    // held by the world itself is covered too.
    const int64_t beforeWorld = engine::GetLiveBulletAllocations();
    {
        engine::World world;
        engine::CreatePhysicsSystems(world);
        world.CreateSystem<engine::TransformSystem>();
        world.SetDeltaTime(testing_support::DT);
        engine::PhysicsWorld& physics =
            world.GetSystem<engine::BuildPhysicsWorldSystem>()->GetPhysicsWorld();
        engine::PhysicsSimulation& simulation =
            world.GetSystem<engine::StepPhysicsWorldSystem>()->GetSimulation();
        // Four points not in one plane, the fewest from which a hull can be made.
        const std::array<glm::vec3, 4> hull{glm::vec3(0, 0.05f, 0), glm::vec3(0.05f, 0, 0),
                                            glm::vec3(-0.05f, 0, 0.03f), glm::vec3(0, 0, -0.05f)};
        // Made before the first measurement, so the mesh is part of each figure compared and does
        // not look like growth.
        const engine::ConvexMeshHandle mesh = physics.CreateConvexMesh(hull).Value();
        const Entity paper = testing_support::MakePaper(world);
        // One frame lets physics take in the paper, and completing the simulation settles the
        // figures that serve as the empty state.
        world.Update();
        simulation.Complete();
        const engine::PhysicsStats empty = physics.GetStats();
        const engine::granular::GrainStats emptyGrains = physics.GetGrainSolver().GetStats();

        const std::array<Collider, 5> shapes{
            engine::MakeGrainBody().Shape, Collider::MakeSphere(0.03f),
            Collider::MakeCapsule(0.02f, 0.03f), Collider::MakeConvexMesh(mesh),
            Collider::MakeBox(glm::vec3(0.05f), engine::ColliderFlags::Trigger)};
        // A fixed seed makes the sequence of positions the same in each run, so a failing frame
        // number can be reproduced.
        engine::RandomGenerator random(3);
        std::deque<Entity> alive;
        int64_t firstCycle = -1;
        for (int frame = 0; frame < 10000; ++frame) {
            // Each cycle creates a body in frames 0 to 49 and destroys one in frames 50 to 99, so
            // the queue is empty at frame 99. 10000 frames make 100 cycles.
            const int cycleFrame = frame % 100;
            if (cycleFrame < 50) {
                const glm::vec3 at(random.Range(-1.5f, 1.5f), random.Range(0.03f, 0.5f),
                                   random.Range(-2.0f, 2.0f));
                // The shape repeats every 5 frames and the kind of motion every 3. These have no
                // common factor, so 15 frames in a row pair each shape with each kind, and the 50
                // creating frames of a cycle contain them all.
                const Collider& shape = shapes[static_cast<size_t>(frame) % shapes.size()];
                // Created without Velocity, so the entity is static unless the switch below
                // changes that. The matrix is composed from the same position with an identity
                // rotation, so the two agree before any transform update.
                const Entity body = world.CreateEntity(
                    shape, engine::PhysicsMass{0.01f, 16.0f}, Position{at}, engine::Rotation{},
                    engine::WorldMatrix{engine::ComposePose(at, {1, 0, 0, 0})});
                switch (frame % 3) {
                    case 0:
                        world.AddComponent(body, Velocity{});
                        break;
                    case 1:
                        // These children get no Velocity, since a dynamic body with a parent would
                        // be refused.
                        engine::AttachKeepingWorldPose(world, body, paper);
                        break;
                    default:
                        break; // static
                }
                alive.push_back(body);
            } else {
                // The oldest goes first, so each body lives for exactly 50 frames and is removed
                // while younger ones of other kinds are still there.
                world.Destroy(alive.front());
                alive.pop_front();
            }
            world.Update();
            if (cycleFrame != 99) {
                continue;
            }
            simulation.Complete();
            // An ASSERT leaves the test at the first cycle that differs, so the printed frame
            // marks where a leftover first appeared.
            const engine::PhysicsStats stats = physics.GetStats();
            ASSERT_EQ(stats.Bodies, empty.Bodies) << "frame " << frame;
            ASSERT_EQ(stats.Grains, empty.Grains) << "frame " << frame;
            ASSERT_EQ(stats.KeptContacts, empty.KeptContacts) << "frame " << frame;
            const engine::granular::GrainStats grains = physics.GetGrainSolver().GetStats();
            // The grain solver has its own records of colliders and parents, which could keep
            // entries of a destroyed body even when the body count is right.
            ASSERT_EQ(grains.Colliders, emptyGrains.Colliders) << "frame " << frame;
            ASSERT_EQ(grains.Parents, emptyGrains.Parents) << "frame " << frame;
            // The first full cycle sets the baseline instead of the empty world, because pools and
            // tables may grow once to their working size. From then on the count must not change
            // at all.
            if (firstCycle < 0) {
                firstCycle = engine::GetLiveBulletAllocations();
            }
            ASSERT_EQ(engine::GetLiveBulletAllocations(), firstCycle) << "frame " << frame;
        }
    }
    EXPECT_EQ(engine::GetLiveBulletAllocations(), beforeWorld);
}

} // namespace
