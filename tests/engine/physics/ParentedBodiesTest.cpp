/*
 * Grains glued to a paper by a parent link are checked against a paper that turns about the world
 * x axis. The fixture builds the paper and remembers its flat centre, StickGrainAt lets a grain
 * settle before parenting it, and TurnPaper places the paper at an angle measured from the flat
 * pose. Results are read from the physics body and from the transform components, so a link
 * followed by only one of them shows up. Simulation().Complete() comes before the tests touch
 * component data after running frames.
 */
#include "engine/physics/Velocity.h"
#include "engine/transforms/ParentLink.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <vector>

#include "PhysicsTestWorld.h"
#include "tests/support/physics/GrainScene.h"

namespace {

using engine::Entity;
using testing_support::PhysicsTest;

constexpr float HALF = 0.025f;

void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Grains on a paper that a test turns about the world x axis, as the stage end does.
class StuckGrains : public PhysicsTest {
protected:
    // The centre is read before any turn, because TurnPaper rotates this flat value each time.
    StuckGrains() {
        paper = testing_support::MakePaper(world);
        paperCentre = world.Get<const engine::Position>(paper).Value;
    }

    // Makes a grain rest on the paper, then sticks it there as adhesion does: no velocity, and a
    // parent link that keeps its world pose.
    Entity StickGrainAt(glm::vec3 at) {
        const Entity grain = testing_support::MakeGrain(world, {at});
        RunFrames(20);
        Simulation().Complete();
        world.RemoveComponent<engine::Velocity>(grain);
        engine::AttachKeepingWorldPose(world, grain, paper);
        return grain;
    }

    // The angle is absolute, so calling with -30 and then -90 ends at -90, not -120. The centre is
    // rotated as well as the orientation, which makes the pivot the world origin and not the
    // paper's own middle. The matrix is composed from the same two values so that all three
    // components agree.
    void TurnPaper(float degrees) {
        const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
        const glm::vec3 centre = turn * paperCentre;
        world.SetComponent(paper, engine::Position{centre});
        world.SetComponent(paper, engine::Rotation{turn});
        world.SetComponent(paper, engine::WorldMatrix{engine::ComposePose(centre, turn)});
    }

    engine::BodyPose PhysicsPose(Entity entity) {
        engine::PhysicsWorld& physics = Physics();
        return physics.GetWorldPose(physics.FindBody(entity));
    }

    Entity paper;
    glm::vec3 paperCentre{0.0f};
};

// Since the pivot is the origin, the expected position is simply the turn applied to the resting
// one: at -90 degrees (0.5, 0.025, 1.0) goes to (0.5, 1.0, -0.025).
TEST_F(StuckGrains, KeepTheirWorldPoseWhenParentedAndTurnWithTheirParent) {
    const Entity grain = StickGrainAt({0.5f, HALF, 1.0f});
    const glm::vec3 before = PhysicsPose(grain).Position;
    RunFrames(3);
    ExpectNear(PhysicsPose(grain).Position, before, 1e-5f, "after sticking");
    EXPECT_TRUE(Physics().IsValid(Physics().FindBody(grain)));
    EXPECT_FALSE(Physics().GetParent(Physics().FindBody(grain)).IsNull());
    for (const float degrees : {-30.0f, -90.0f}) {
        TurnPaper(degrees);
        RunFrames(2);
        const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
        ExpectNear(PhysicsPose(grain).Position, turn * before, 1e-4f, "physics body");
        Simulation().Complete();
        const glm::vec3 shown(world.Get<const engine::WorldMatrix>(grain).Value[3]);
        ExpectNear(shown, turn * before, 1e-4f, "world matrix");
    }
}

TEST_F(StuckGrains, CarryALooseGrainThatLandsOnThem) {
    const Entity stuck = StickGrainAt({-0.4f, HALF, 0.3f});
    const Entity loose = testing_support::MakeGrain(world, {{-0.4f, 1.0f, 0.3f}});
    bool touched = false;
    for (int i = 0; i < 90; ++i) {
        RunFrames(1);
        for (const engine::CollisionEvent& event : CopyCollisionEvents()) {
            touched = touched || (event.EntityA == stuck && event.EntityB == loose)
                      || (event.EntityA == loose && event.EntityB == stuck);
        }
    }
    EXPECT_TRUE(touched);
    Simulation().Complete();
    // A grain lying on another has its centre at 0.05 + 0.025 = 0.075, which is 3 * HALF; one
    // lying on the paper would be at 0.025 and fail the check.
    const glm::vec3 rest = world.Get<const engine::Position>(loose).Value;
    // On top of the stuck grain (it may have slid a little), not beside it or through it.
    EXPECT_NEAR(rest.y, 3.0f * HALF, 0.3f * HALF);
    EXPECT_NEAR(rest.x, -0.4f, 2.0f * HALF);
}

TEST_F(StuckGrains, StayWhileTheLooseGrainsAroundThemSlideOffATippedPaper) {
    std::vector<Entity> stuck;
    for (int i = 0; i < 4; ++i) {
        stuck.push_back(StickGrainAt({-1.0f + 0.6f * static_cast<float>(i), HALF, 0.5f}));
    }
    std::vector<Entity> loose;
    for (int i = 0; i < 4; ++i) {
        loose.push_back(testing_support::MakeGrain(
            world, {{-1.0f + 0.6f * static_cast<float>(i), HALF, -0.8f}}));
    }
    RunFrames(60); // the loose grains fall asleep on the paper
    EXPECT_GE(Physics().GetStats().SleepingBodies, 4);
    for (int frame = 1; frame <= 60; ++frame) {
        // Each frame adds 1.5 degrees and frame 60 reaches exactly -90, so the paper sweeps round
        // instead of jumping.
        TurnPaper(-90.0f * static_cast<float>(frame) / 60.0f);
        RunFrames(1);
    }
    RunFrames(60);
    Simulation().Complete();
    // This turn sends z = 0.5 up to y = 0.5 and z = -0.8 down to y = -0.8, so a loose grain below
    // -1.0 has left the place where it lay.
    const glm::quat tipped = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0));
    for (size_t i = 0; i < stuck.size(); ++i) {
        const glm::vec3 start(-1.0f + 0.6f * static_cast<float>(i), HALF, 0.5f);
        ExpectNear(glm::vec3(world.Get<const engine::WorldMatrix>(stuck[i]).Value[3]),
                   tipped * start, 2e-3f, "stuck grain");
    }
    for (const Entity grain : loose) {
        // Tipped about x, the paper stands in the plane z = 0 above... and the loose grains fell.
        EXPECT_LT(world.Get<const engine::Position>(grain).Value.y, -1.0f);
    }
}

} // namespace
