/*
 * Checks how the transform system makes world matrices from Position and Rotation, for roots and
 * for children linked by Parent, and how saved states treat those matrices. The cases create
 * bodies, change their components and call Update, which brings the matrices up to date. Once a
 * body has a Parent, its Position and Rotation are read in the parent's space, and a change of a
 * parent reaches its whole chain. DecomposePose is checked on its own at the end.
 */
#include "engine/transforms/TransformSystem.h"

#include "engine/ecs/CommandBuffer.h"
#include "engine/ecs/World.h"
#include "engine/transforms/LocalToParent.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/ParentLink.h"
#include "engine/transforms/Pose.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using engine::Entity;
using engine::LocalToParent;
using engine::Parent;
using engine::Position;
using engine::Rotation;
using engine::WorldMatrix;

// The axis may have any length but zero: it is normalised here because angleAxis needs a unit
// axis.
glm::quat TurnAbout(const glm::vec3& axis, float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

// The fourth coordinate is 1 so that the matrix's translation counts; with 0 the point would only
// be turned.
glm::vec3 Apply(const glm::mat4& matrix, const glm::vec3& point) {
    return glm::vec3(matrix * glm::vec4(point, 1.0f));
}

// Compares element by element within 1e-5, since matrices reached by different sums differ in
// their last bits.
void ExpectNear(const glm::mat4& actual, const glm::mat4& expected) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual[column][row], expected[column][row], 1e-5f)
                << "column " << column << ", row " << row;
        }
    }
}

class Transforms : public testing::Test {
protected:
    void SetUp() override { world.CreateSystem<engine::TransformSystem>(); }

    // The matrix given here says nothing about the pose yet; it is right only after the next
    // Update.
    Entity MakeBody(const glm::vec3& position, const glm::quat& rotation) {
        return world.CreateEntity(Position{position}, Rotation{rotation}, WorldMatrix{});
    }

    // Returns a reference into the world, so a case that needs the matrix from before an Update
    // has to copy it.
    const glm::mat4& WorldOf(Entity entity) { return world.Get<const WorldMatrix>(entity).Value; }

    engine::World world;
};

// The turn has to come before the move. The point (1, 0, 0) turns to (0, 0, -1) and then moves by
// (1, 2, 3) to (1, 2, 2). In the other order the position itself would be turned and the fourth
// column would not be (1, 2, 3).
TEST_F(Transforms, RootTurnsThenMovesWithTranslationInTheFourthColumn) {
    const Entity body = MakeBody({1, 2, 3}, TurnAbout({0, 1, 0}, 90));
    world.Update();
    const glm::mat4& matrix = WorldOf(body);
    EXPECT_EQ(glm::vec3(matrix[3]), glm::vec3(1, 2, 3));
    // A quarter turn about y takes +x to -z.
    const glm::vec3 moved = Apply(matrix, {1, 0, 0});
    EXPECT_NEAR(moved.x, 1.0f, 1e-6f);
    EXPECT_NEAR(moved.y, 2.0f, 1e-6f);
    EXPECT_NEAR(moved.z, 2.0f, 1e-6f);
}

// With no pose to build from, the system must leave a matrix set by hand exactly as it is, scale
// included.
TEST_F(Transforms, RootWithoutPositionOrRotationKeepsItsMatrix) {
    glm::mat4 authored(2.0f);
    authored[3] = glm::vec4(5, 6, 7, 1);
    const Entity fixed = world.CreateEntity(WorldMatrix{authored});
    world.Update();
    EXPECT_EQ(WorldOf(fixed), authored);
}

TEST_F(Transforms, ChildKeepsItsWorldPoseWhenAttachedThenFollowsTheParent) {
    const Entity paper = MakeBody({0, 0.5f, 0}, TurnAbout({0, 1, 0}, 30));
    const Entity grain = MakeBody({0.4f, 0.6f, -0.2f}, TurnAbout({1, 0, 1}, 50));
    world.Update();
    const glm::mat4 before = WorldOf(grain);

    engine::AttachKeepingWorldPose(world, grain, paper);
    world.Update();
    ExpectNear(WorldOf(grain), before);

    // The paper tips up about the world x axis through the origin, as at a stage's end.
    const glm::quat tip = TurnAbout({1, 0, 0}, -90);
    // Position and rotation are both turned, which swings the paper as a rigid body about the
    // origin: its centre goes from (0, 0.5, 0) to (0, 0, -0.5). An attached grain must make the
    // same swing, so its new matrix is the tip applied to its old one.
    world.Get<Position>(paper).Value = tip * glm::vec3(0, 0.5f, 0);
    world.Get<Rotation>(paper).Value = tip * TurnAbout({0, 1, 0}, 30);
    world.Update();
    ExpectNear(WorldOf(grain), glm::mat4_cast(tip) * before);
    // The local matrix is the part that takes the grain into the paper's space, so the paper's
    // matrix times it gives the grain's.
    ExpectNear(world.Get<const LocalToParent>(grain).Value,
               glm::inverse(WorldOf(paper)) * WorldOf(grain));
}

TEST_F(Transforms, RecordedParentLinkPlacesTheChildInTheParentsSpace) {
    const Entity paper = MakeBody({1, 0, 0}, TurnAbout({0, 0, 1}, 90));
    const Entity grain = MakeBody({9, 9, 9}, Rotation{}.Value);
    world.Update();
    // What adhesion records: a parent link, a zero local matrix and the local point.
    engine::CommandBuffer buffer(world);
    // The buffer only records these changes; the world sees them at Playback.
    buffer.AddComponent(grain, Parent{paper});
    // Used as it stands, a zero matrix would put the grain at the origin, so the position checked
    // below shows that Update fills it in from the pose.
    buffer.AddComponent(grain, LocalToParent{glm::mat4(0.0f)});
    buffer.SetComponent(grain, Position{{0.5f, 0, 0}});
    buffer.Playback();
    world.Update();
    const glm::vec3 at(WorldOf(grain)[3]);
    EXPECT_NEAR(at.x, 1.0f, 1e-6f); // half a unit along the paper's x, which points up
    EXPECT_NEAR(at.y, 0.5f, 1e-6f);
    EXPECT_NEAR(at.z, 0.0f, 1e-6f);
}

// With no turns the offsets add up: (0, 1, 0), (1, 0, 0) and (0, 0, 2) give (1, 1, 2). Half a turn
// of the root about y then flips x and z. The middle body's own pose is not touched, so the change
// has to pass through it to reach the leaf.
TEST_F(Transforms, GrandchildrenFollowTheWholeChain) {
    const Entity root = MakeBody({0, 1, 0}, Rotation{}.Value);
    const Entity middle = MakeBody({0, 0, 0}, Rotation{}.Value);
    const Entity leaf = MakeBody({0, 0, 0}, Rotation{}.Value);
    world.AddComponent(middle, Parent{root});
    world.SetComponent(middle, Position{{1, 0, 0}});
    world.AddComponent(leaf, Parent{middle});
    world.SetComponent(leaf, Position{{0, 0, 2}});
    world.Update();
    EXPECT_EQ(glm::vec3(WorldOf(leaf)[3]), glm::vec3(1, 1, 2));

    world.Get<Rotation>(root).Value = TurnAbout({0, 1, 0}, 180);
    world.Update();
    const glm::vec3 turned(WorldOf(leaf)[3]);
    EXPECT_NEAR(turned.x, -1.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, -2.0f, 1e-5f);
}

// If the system took the orphan for a root, its new Position would carry it to (5, 5, 5). It has
// to stay at the pose it had under its parent.
TEST_F(Transforms, ChildOfADestroyedParentKeepsItsLastPose) {
    const Entity paper = MakeBody({0, 3, 0}, Rotation{}.Value);
    const Entity grain = MakeBody({0, 0, 0}, Rotation{}.Value);
    world.AddComponent(grain, Parent{paper});
    world.Update();
    const glm::mat4 last = WorldOf(grain);
    world.Destroy(paper);
    world.Get<Position>(grain).Value = {5, 5, 5}; // relative to a parent that is gone
    world.Update();
    EXPECT_EQ(WorldOf(grain), last);
}

// Many children over several chunks, placed by the parallel job; at rest nothing is rewritten,
// which is what keeps stuck grains cheap (and tells the physics layer nothing moved).
TEST_F(Transforms, ManyChildrenFollowAndRestingOnesAreLeftAlone) {
    const Entity paper = MakeBody({0, 0, 0}, Rotation{}.Value);
    std::vector<Entity> grains;
    for (int i = 0; i < 2500; ++i) {
        const Entity grain =
            MakeBody({float(i % 50) * 0.01f, 0, float(i / 50) * 0.01f}, Rotation{}.Value);
        world.AddComponent(grain, Parent{paper});
        world.AddComponent(grain, LocalToParent{});
        grains.push_back(grain);
    }
    world.Update();
    world.Update();
    // Taken after two updates, so that the writes of the first placement lie before it and only
    // later ones count as changes.
    const uint32_t rested = world.GetChangeVersion();
    world.Update();
    bool anyWritten = false;
    world.Select<const WorldMatrix, const Parent>().ForEachChunk(
        [&](engine::ChunkView& chunk, int) {
            // Changes are tracked by chunk, so one rewritten matrix is enough to mark its whole
            // chunk and fail the case.
            anyWritten = anyWritten || chunk.DidChange<WorldMatrix>(rested);
        });
    EXPECT_FALSE(anyWritten);

    world.Get<Position>(paper).Value = {0, 2, 0};
    world.Update();
    int placed = 0;
    for (const Entity grain : grains) {
        // An exact comparison works here because nothing is turned and the grains lie at height 0
        // in the paper's space, so each one takes the paper's height of 2 unchanged.
        placed += WorldOf(grain)[3].y == 2.0f ? 1 : 0;
    }
    EXPECT_EQ(placed, 2500);
}

// A saved world leaves out the matrices its poses make (most of a grain's bytes) and the restore
// makes them again, bit for bit; a matrix that is not its pose's is kept as it was.
TEST_F(Transforms, SavedStateLeavesOutTheMatricesItsPosesMakeAndBringsThemBack) {
    const Entity paper = MakeBody({0, 0.5f, 0}, TurnAbout({0, 1, 0}, 30));
    std::vector<Entity> bodies;
    for (int i = 0; i < 200; ++i) {
        bodies.push_back(
            MakeBody({float(i) * 0.013f, 0.2f, -0.7f}, TurnAbout({1, 2, 3}, float(i) * 1.7f)));
    }
    // The first 20 bodies become children, so the state holds both roots and bodies with a local
    // matrix.
    for (int i = 0; i < 20; ++i) {
        engine::AttachKeepingWorldPose(world, bodies[static_cast<size_t>(i)], paper);
    }
    world.Update();
    std::vector<uint8_t> derived;
    ASSERT_TRUE(world.SaveState(derived));

    // One root's matrix written by hand: its chunk's matrices are stored again.
    glm::mat4 authored(3.0f);
    authored[3] = glm::vec4(1, 2, 3, 1);
    // No Update may follow this before the save, since the system would build the matrix from the
    // pose again and the written one would be lost.
    world.Get<WorldMatrix>(bodies.back()).Value = authored;
    std::vector<uint8_t> stored;
    ASSERT_TRUE(world.SaveState(stored));
    // The 180 unattached bodies and the paper are roots with the same components. One matrix that
    // is not its pose's makes its chunk store all of them, so the state must grow by many
    // matrices, not by one.
    EXPECT_GE(stored.size(), derived.size() + 150 * sizeof(WorldMatrix));

    engine::World restored;
    // The system has to be there before RestoreState, because it makes the matrices that the state
    // leaves out.
    restored.CreateSystem<engine::TransformSystem>();
    ASSERT_TRUE(restored.RestoreState(stored));
    bodies.push_back(paper);
    for (const Entity body : bodies) {
        // The restored world is asked with the entities of the first one, so the restore has to
        // keep their identities as well.
        const auto& expected = world.Get<const WorldMatrix>(body).Value;
        const auto& actual = restored.Get<const WorldMatrix>(body).Value;
        // Compares bytes, which is stricter than ==: that would take 0 and -0 for equal.
        EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(glm::mat4)), 0) << body.Index;
        if (world.Has<LocalToParent>(body)) {
            const auto& local = world.Get<const LocalToParent>(body).Value;
            EXPECT_EQ(std::memcmp(&local, &restored.Get<const LocalToParent>(body).Value,
                                  sizeof(glm::mat4)),
                      0)
                << body.Index;
        }
    }
    // The hand-written matrix has to come back as written and not be replaced by the one its pose
    // would give.
    EXPECT_EQ(restored.Get<const WorldMatrix>(bodies[199]).Value, authored);

    engine::World unable; // saved as made again, but this world cannot make them
    // This world has no transform system, so a state that relies on rebuilt matrices is refused
    // instead of being restored without them.
    EXPECT_FALSE(unable.RestoreState(derived));
}

TEST(Pose, DecomposeUndoesCompose) {
    const glm::vec3 translation(0.3f, -2, 7);
    const glm::quat rotation = TurnAbout({1, 2, 3}, 77);
    const engine::Pose pose = engine::DecomposePose(engine::ComposePose(translation, rotation));
    EXPECT_NEAR(glm::length(pose.Translation - translation), 0.0f, 1e-6f);
    // A quaternion and its negative are the same turn, so the two may differ in sign. The absolute
    // dot product is 1 for equal turns in either case.
    EXPECT_NEAR(std::abs(glm::dot(pose.Rotation, rotation)), 1.0f, 1e-6f);
}

} // namespace
