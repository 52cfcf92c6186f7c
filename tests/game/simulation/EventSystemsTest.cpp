/*
 * Checks the rules that act on contacts, plus the system that holds bodies in a plane. The two job
 * tests build the jobs by hand with component lookups and a command buffer, feed them chosen
 * events and play the buffer back before looking at the world. The last test runs its system
 * through the fixture's Step instead. Event pairs come in either order, so the jobs must recognise
 * the entities by their tags and not by position in the pair.
 */
#include "engine/ecs/CommandBuffer.h"
#include "engine/physics/Velocity.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Position.h"
#include "game/simulation/ItemTriggerSystem.h"
#include "game/simulation/PaperTriggerSystem.h"
#include "game/simulation/PhysicsFixXZSystem.h"

#include <glm/gtc/matrix_transform.hpp>

#include "tests/game/simulation/SimulationFixture.h"

using namespace game;

namespace {

// A 100 x 80 mask glued only at cell (50, 31), a paper at the origin and the adhesion job.
class PaperCollisionJobTest : public testing_support::SimulationFixture {
protected:
    void SetUp() override {
        SimulationFixture::SetUp();
        UseStage(100, 80);
        // Cells are stored row by row, so (50, 31) is at 31 * 100 + 50 = 3150. The cast is needed
        // because the store hands out its stage as const.
        const_cast<DataAsset&>(Store().Data()).Data[3150] = 1;
        Paper = World.CreateEntity(PaperTag{}, engine::WorldMatrix{});
    }

    // The job looks up the world matrix, and no transform update runs in these tests, so the
    // matrix is set here to agree with the position.
    engine::Entity MakeGrain(glm::vec3 at) {
        return World.CreateEntity(SunaTag{}, engine::Position{at}, engine::Velocity{},
                                  engine::WorldMatrix{glm::translate(glm::mat4(1.0f), at)});
    }

    // Runs the job over events, then plays back what it recorded.
    void Handle(std::initializer_list<engine::CollisionEvent> events) {
        // The job only records its changes; the world stays as it was until Playback, after all
        // the events have been handled.
        engine::CommandBuffer buffer(World);
        const PaperCollisionJob job{World.GetLookup<const SunaTag>(),
                                    World.GetLookup<const PaperTag>(),
                                    World.GetLookup<const engine::WorldMatrix>(), &buffer};
        for (const engine::CollisionEvent& event : events) {
            job.Execute(event);
        }
        buffer.Playback();
    }

    // Sticking takes both changes: the grain gains a parent and loses its velocity.
    bool IsStuck(engine::Entity grain) {
        return World.Has<engine::Parent>(grain) && !World.Has<engine::Velocity>(grain);
    }

    engine::Entity Paper;
};

TEST_F(PaperCollisionJobTest, GrainOverGlueSticksWhereItIsEitherWayRound) {
    // A unit is 100 cells, so x is 50.5 and z is 31.7, and dropping the fractions gives the cell.
    // Rounding z to the nearest would pick row 32, which has no glue.
    const glm::vec3 at(0.505f, 0.02f, 0.317f); // cell (50, 31), index 3150
    const engine::Entity first = MakeGrain(at);
    const engine::Entity second = MakeGrain(at);
    Handle({{first, Paper}, {Paper, second}});
    for (const engine::Entity grain : {first, second}) {
        ASSERT_TRUE(IsStuck(grain));
        EXPECT_EQ(World.Get<const engine::Parent>(grain).Value, Paper);
        // The paper's matrix is the identity, so the position in paper space equals the one in the
        // world.
        EXPECT_EQ(World.Get<const engine::Position>(grain).Value, at);
    }
}

TEST_F(PaperCollisionJobTest, OnlyGrainsTouchingThePaperOverGlueStick) {
    const_cast<DataAsset&>(Store().Data()).Data[0] = 1;             // cell (0, 0)
    const_cast<DataAsset&>(Store().Data()).Data[79 * 100 + 99] = 1; // cell (99, 79)

    struct Case {
        const char* Name;
        glm::vec3 At;
        bool Sticks;
    };

    // Cells outside the mask are clamped to its border: (-0.3, -2) lands on (0, 0), and (1.7, 5),
    // which is cell (170, 500), lands on (99, 79). Both corners were glued above, so those grains
    // stick.
    const Case cases[] = {
        {"Unglued", {0.2f, 0.0f, 0.2f}, false},
        {"BeyondTheNearEdgeUsesEdgeCells", {-0.3f, 0.0f, -2.0f}, true},
        {"BeyondTheFarEdgeUsesEdgeCells", {1.7f, 0.0f, 5.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const engine::Entity grain = MakeGrain(c.At);
        Handle({{grain, Paper}});
        EXPECT_EQ(IsStuck(grain), c.Sticks);
    }
    // Both grains lie over the glued cell, but neither pair includes the paper, so nothing may
    // stick.
    const engine::Entity a = MakeGrain({0.505f, 0.0f, 0.317f});
    const engine::Entity b = MakeGrain({0.505f, 0.0f, 0.317f});
    const engine::Entity player = World.CreateEntity(PlayerTag{}, engine::WorldMatrix{});
    Handle({{a, b}, {a, player}});
    EXPECT_FALSE(IsStuck(a));
    EXPECT_FALSE(IsStuck(b));
}

TEST_F(PaperCollisionJobTest, PaperAwayFromTheOriginMapsIntoItsOwnSpace) {
    World.SetComponent(Paper, engine::WorldMatrix{glm::translate(glm::mat4(1.0f), {10, 0, 0})});
    // Minus the paper's offset of 10, x is 0.505 and the cell is again (50, 31). Taken in world
    // space, x would clamp to column 99, which has no glue, and the grain would stay loose.
    const engine::Entity grain = MakeGrain({10.505f, 0.0f, 0.317f});
    Handle({{grain, Paper}});
    ASSERT_TRUE(IsStuck(grain));
    const glm::vec3 local = World.Get<const engine::Position>(grain).Value;
    // Near 10 a float has fewer digits left for the fraction, so the local x is compared with a
    // tolerance.
    EXPECT_NEAR(local.x, 0.505f, 1e-5f);
}

class ItemTriggerJobTest : public testing_support::SimulationFixture {};

TEST_F(ItemTriggerJobTest, ItemsTouchedByAPlayerGoAndNothingElse) {
    const engine::Entity player = World.CreateEntity(PlayerTag{});
    const engine::Entity otherPlayer = World.CreateEntity(PlayerTag{});
    const engine::Entity item = World.CreateEntity(ItemTag{});
    const engine::Entity otherItem = World.CreateEntity(ItemTag{});
    // Item and player at once, to test pairs where the tags overlap; `both2` appears in no event
    // and must survive.
    const engine::Entity both = World.CreateEntity(ItemTag{}, PlayerTag{});
    const engine::Entity both2 = World.CreateEntity(ItemTag{}, PlayerTag{});
    const engine::Entity rock = World.CreateEntity();

    engine::CommandBuffer buffer(World);
    // An item goes only when the other entity is a player and not an item too. So {both, item}
    // destroys nothing, while {both, player} destroys `both`.
    const ItemTriggerSystemJub job{World.GetLookup<const ItemTag>(),
                                   World.GetLookup<const PlayerTag>(), &buffer};
    for (const engine::TriggerEvent event :
         std::initializer_list<engine::TriggerEvent>{{item, otherItem},
                                                     {player, otherPlayer},
                                                     {rock, item},
                                                     {both, item},
                                                     {item, player},
                                                     {both, player},
                                                     {item, otherPlayer}}) {
        job.Execute(event);
    }
    const engine::PlaybackStats stats = buffer.Playback();
    EXPECT_FALSE(World.Exists(item)); // named twice: the second destroy does nothing
    EXPECT_FALSE(World.Exists(both));
    for (const engine::Entity survivor : {player, otherPlayer, otherItem, rock, both2}) {
        EXPECT_TRUE(World.Exists(survivor));
    }
    // Three destroys are recorded for two entities, `item` twice and `both` once, so playback
    // skips exactly one.
    EXPECT_EQ(stats.SkippedStale, 1);
}

class PhysicsFixXZSystemTest : public testing_support::SimulationFixture {};

TEST_F(PhysicsFixXZSystemTest, HoldsPositionAndLinearMotionInThePlane) {
    World.CreateSystem<PhysicsFixXZSystem>();
    const engine::Entity body = World.CreateEntity(PhysicsFixZTag{}, engine::Position{{1, 2, 5}},
                                                   engine::Velocity{{1, 2, 3}, {4, 5, 6}});
    // Has no PhysicsFixZTag, so its z must stay at 5.
    const engine::Entity unlocked =
        World.CreateEntity(engine::Position{{1, 2, 5}}, engine::Velocity{{1, 2, 3}, {}});
    // Tagged but without a velocity: the system acts on entities that have both, so z stays at 7.
    const engine::Entity noVelocity =
        World.CreateEntity(PhysicsFixZTag{}, engine::Position{{0, 0, 7}});
    Step();
    // Only z is cleared, in the position and the linear velocity; x, y and the whole spin are
    // kept.
    EXPECT_EQ(World.Get<const engine::Position>(body).Value, glm::vec3(1, 2, 0));
    EXPECT_EQ(World.Get<const engine::Velocity>(body).Linear, glm::vec3(1, 2, 0));
    EXPECT_EQ(World.Get<const engine::Velocity>(body).Angular, glm::vec3(4, 5, 6));
    EXPECT_EQ(World.Get<const engine::Position>(unlocked).Value.z, 5.0f);
    EXPECT_EQ(World.Get<const engine::Position>(noVelocity).Value.z, 7.0f);
}

} // namespace
