/*
 * Runs four small per-frame systems and checks what one or two Steps do to the components: sand
 * removed below a floor, the player dragged, a chaser closing in and an object spinning. The
 * fixture or the test adds the system under test to the shared SimulationFixture world, creates
 * entities, steps with a chosen delta time and reads the components back. Delta times are picked
 * so that the expected move can be worked out by hand.
 */
#include "engine/ecs/EntityMarks.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "game/simulation/ChaserData.h"
#include "game/simulation/ChaserSystem.h"
#include "game/simulation/EraseSystem.h"
#include "game/simulation/PlayerInputSystem.h"
#include "game/simulation/Rotator.h"
#include "game/simulation/RotatorSystem.h"
#include "game/simulation/SimulationTags.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

#include "tests/game/simulation/SimulationFixture.h"

using namespace game;

namespace {

using testing_support::SimulationFixture;

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

class EraseSystemTest : public SimulationFixture {};

TEST_F(EraseSystemTest, OnlyGrainsBelowTheFloorGo) {
    World.CreateSystem<EraseSystem>();
    // The floor itself is kept: -3.0 stays and -3.0001 goes, so the comparison is strict.
    const engine::Entity atFloor = World.CreateEntity(SunaTag{}, engine::Position{{0, -3.0f, 0}});
    const engine::Entity below = World.CreateEntity(SunaTag{}, engine::Position{{0, -3.0001f, 0}});
    // An ordered comparison with NaN is false, so a height that is not a number does not count as
    // below the floor.
    const engine::Entity notANumber =
        World.CreateEntity(SunaTag{}, engine::Position{{0, NOT_A_NUMBER, 0}});
    const engine::Entity paper = World.CreateEntity(PaperTag{}, engine::Position{{0, -50, 0}});
    const engine::Entity sandTemplate =
        World.CreateEntity(SunaTag{}, engine::TemplateMark{}, engine::Position{{0, -50, 0}});
    Step();
    EXPECT_TRUE(World.Exists(below)); // destroyed at the start of the next frame
    Step();
    EXPECT_FALSE(World.Exists(below));
    for (const engine::Entity survivor : {atFloor, notANumber, paper, sandTemplate}) {
        EXPECT_TRUE(World.Exists(survivor));
    }
}

class PlayerInputSystemTest : public SimulationFixture {
protected:
    // The system is created on the first call only, so a test can make several players in turn.
    engine::Entity MakePlayer(glm::vec3 at) {
        if (World.GetSystem<PlayerInputSystem>() == nullptr) {
            World.CreateSystem<PlayerInputSystem>();
        }
        return World.CreateEntity(PlayerTag{}, engine::Position{at});
    }

    glm::vec3 At(engine::Entity player) { return World.Get<const engine::Position>(player).Value; }
};

TEST_F(PlayerInputSystemTest, DragMovesTwoUnitsPerSecondOverTheGround) {
    const engine::Entity player = MakePlayer({0.0f, 1.5f, 0.0f});
    Store().MoveX = 1.0f;
    Store().MoveY = -0.5f;
    // 2 units per second x 0.25 s = 0.5 at full drag: MoveX 1 gives +0.5 in x, MoveY -0.5 gives
    // -0.25 in z, and the height stays 1.5.
    Step(0.25f);
    EXPECT_EQ(At(player), glm::vec3(0.5f, 1.5f, -0.25f));
}

TEST_F(PlayerInputSystemTest, StaysInsideTheStageRectangleInCellUnits) {
    struct Case {
        const char* Name;
        int Width;
        int Height;
        glm::vec3 Start;
        glm::vec3 End;
    };

    // The bounds are half the cell counts on either side of the origin: 500 x 300 allows x from
    // -250 to 250 and z from -150 to 150. A 0 x 0 stage leaves only the origin. The height passes
    // through unchanged.
    const Case cases[] = {
        {"PulledBackOntoTheBorder", 500, 300, {300.0f, 2.0f, -200.0f}, {250.0f, 2.0f, -150.0f}},
        {"NotANumberGoesToTheLowerBound",
         500,
         300,
         {NOT_A_NUMBER, 0.0f, 0.0f},
         {-250.0f, 0.0f, 0.0f}},
        {"EmptyStagePinsToTheOrigin", 0, 0, {3.0f, 1.0f, -4.0f}, {0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UseStage(c.Width, c.Height);
        const engine::Entity player = MakePlayer(c.Start);
        Step();
        EXPECT_EQ(At(player), c.End);
        // Leaves the next case with a single player.
        World.Destroy(player);
    }
}

class ChaserSystemTest : public SimulationFixture {
protected:
    void SetUp() override {
        SimulationFixture::SetUp();
        World.CreateSystem<ChaserSystem>();
    }

    engine::Entity MakeChaser(glm::vec3 at, engine::Entity target) {
        return World.CreateEntity(ChaserTag{}, engine::Position{at}, ChaserData{target, {}});
    }
};

TEST_F(ChaserSystemTest, ClosesThreeTimesDeltaOfTheGapInThePlane) {
    const engine::Entity target = World.CreateEntity(engine::Position{{4.0f, 9.0f, 0.0f}});
    const engine::Entity chaser = MakeChaser({0.0f, 1.0f, 0.0f}, target);
    Step(0.1f);
    const glm::vec3 at = World.Get<const engine::Position>(chaser).Value;
    EXPECT_NEAR(at.x, 1.2f, 1e-6f); // 0.3 of the 4-unit gap
    EXPECT_EQ(at.y, 1.0f);          // the target's height never matters
    EXPECT_EQ(World.Get<const ChaserData>(chaser).targetTranslation, glm::vec3(4.0f, 9.0f, 0.0f));
}

TEST_F(ChaserSystemTest, KeepsChasingTheLastPositionOfAVanishedTarget) {
    const engine::Entity target = World.CreateEntity(engine::Position{{2.0f, 0.0f, 2.0f}});
    const engine::Entity chaser = MakeChaser({0.0f, 0.0f, 0.0f}, target);
    // This frame copies the target's position into the chaser, so there is a point to remember
    // once the target is gone. It also closes 0.3 of the gap, to 0.6 on both axes.
    Step(0.1f);
    World.Destroy(target);
    Step(1.0f / 3.0f); // 3 x dt = 1: lands on the remembered point
    const glm::vec3 at = World.Get<const engine::Position>(chaser).Value;
    EXPECT_NEAR(at.x, 2.0f, 1e-5f);
    EXPECT_NEAR(at.z, 2.0f, 1e-5f);
}

TEST_F(ChaserSystemTest, DoesNotMoveWithinTheMinimumDistance) {
    // Without the minimum distance the chaser would creep 0.3 x 0.000005 here, and the exact
    // comparison below would catch it.
    const engine::Entity target = World.CreateEntity(engine::Position{{0.000005f, 0.0f, 0.0f}});
    const engine::Entity chaser = MakeChaser({0.0f, 0.0f, 0.0f}, target);
    Step(0.1f);
    EXPECT_EQ(World.Get<const engine::Position>(chaser).Value, glm::vec3(0.0f));
}

class RotatorSystemTest : public SimulationFixture {};

TEST_F(RotatorSystemTest, TurnsAboutItsOwnYAxisAndRenormalises) {
    World.CreateSystem<RotatorSystem>();
    // Tipped 90 degrees about x and drifted to length 2: it still turns about its own y axis.
    const glm::quat tipped = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)) * 2.0f;
    const engine::Entity spinner = World.CreateEntity(engine::Rotation{tipped}, Rotator{180.0f});
    const engine::Entity reverse =
        World.CreateEntity(engine::Rotation{glm::quat(1, 0, 0, 0)}, Rotator{-180.0f});
    Step(1.0f / 60.0f);
    const glm::quat turned = World.Get<const engine::Rotation>(spinner).Value;
    EXPECT_NEAR(glm::length(turned), 1.0f, 1e-6f);
    // 180 degrees per second for 1/60 s is 3 degrees. The turn is multiplied on the right, which
    // makes it act about the object's own axis; on the left it would turn about the world's y
    // axis.
    const glm::quat expected =
        glm::normalize(tipped) * glm::angleAxis(glm::radians(3.0f), glm::vec3(0, 1, 0));
    // A dot product of 1 means the same quaternion, sign included; the negated one is the same
    // rotation but would give -1.
    EXPECT_NEAR(glm::dot(turned, expected), 1.0f, 1e-6f);
    const glm::quat back = World.Get<const engine::Rotation>(reverse).Value;
    // The angle comes out positive even for a negative speed, so the direction shows only in the
    // axis, which points down.
    EXPECT_NEAR(glm::degrees(glm::angle(back)), 3.0f, 1e-3f);
    EXPECT_LT(glm::axis(back).y, 0.0f);
}

} // namespace
