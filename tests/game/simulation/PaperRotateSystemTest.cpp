#include "game/simulation/PaperRotateSystem.h"

#include "engine/core/FrameDemand.h"
#include "engine/transforms/Parent.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/Rotation.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"

#include <glm/gtc/matrix_transform.hpp>

#include "tests/game/simulation/SimulationFixture.h"

using namespace game;

namespace {

class PaperRotateSystemTest : public testing_support::SimulationFixture {
protected:
    engine::Entity MakePaper(glm::vec3 at) {
        if (World.GetSystem<PaperRotateSystem>() == nullptr) {
            World.CreateSystem<PaperRotateSystem>();
        }
        return World.CreateEntity(PaperRotateTag{}, engine::Position{at}, engine::Rotation{},
                                  engine::WorldMatrix{glm::translate(glm::mat4(1.0f), at)});
    }

    glm::vec3 At(engine::Entity e) { return World.Get<const engine::Position>(e).Value; }
};

TEST_F(PaperRotateSystemTest, EndTipsThePaperAboutTheWorldXAxisOverOneSecond) {
    const engine::Entity paper = MakePaper({0.0f, 0.0f, 2.0f}); // away from the pivot
    Store().OnToggleEnd();
    Step(0.5f);
    EXPECT_EQ(Store().EndInterp, 0.5f);
    EXPECT_NEAR(At(paper).y, 2.0f * std::sin(glm::radians(45.0f)), 1e-5f);
    Step(2.0f); // a long frame goes straight to the bound
    EXPECT_EQ(Store().EndInterp, 1.0f);
    // -90 degrees about x swings the point (0, 0, 2) up to (0, 2, 0).
    EXPECT_NEAR(At(paper).y, 2.0f, 1e-5f);
    EXPECT_NEAR(At(paper).z, 0.0f, 1e-5f);
    const glm::vec3 normal = World.Get<const engine::Rotation>(paper).Value * glm::vec3(0, 1, 0);
    EXPECT_NEAR(normal.z, -1.0f, 1e-5f);
}

// A window sleeps when nothing asks for a frame: the turn asks while it is on its way, and a paper
// at rest at either end asks for nothing.
TEST_F(PaperRotateSystemTest, AsksForFramesOnlyWhileItTurns) {
    MakePaper({0.0f, 0.0f, 2.0f});
    Step(0.1f);
    EXPECT_FALSE(engine::FrameDemand::Take()); // upright, and staying so
    Store().OnToggleEnd();
    Step(0.5f);
    EXPECT_TRUE(engine::FrameDemand::Take());
    Step(0.5f);
    EXPECT_TRUE(engine::FrameDemand::Take()); // arrived in this frame
    Step(0.5f);
    EXPECT_FALSE(engine::FrameDemand::Take());
}

TEST_F(PaperRotateSystemTest, NextStageSnapsBackInOneFrame) {
    const engine::Entity paper = MakePaper({1.0f, 0.0f, 1.0f});
    Store().OnToggleEnd();
    Step(1.0f);
    Store().OnNextStage();
    Step(1.0f / 60.0f);
    const glm::vec3 at = At(paper);
    EXPECT_NEAR(at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.y, 0.0f, 1e-5f);
    EXPECT_NEAR(at.z, 1.0f, 1e-5f);
    EXPECT_EQ(Store().EndInterp, 0.0f);
}

TEST_F(PaperRotateSystemTest, ParentedPaperIsLeftAloneAndWithoutPaperNothingAdvances) {
    const engine::Entity parent = World.CreateEntity();
    const engine::Entity child = MakePaper({0.0f, 0.0f, 1.0f});
    World.AddComponent(child, engine::Parent{parent});
    Store().OnToggleEnd();
    Step(0.5f);
    EXPECT_EQ(At(child), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Store().EndInterp, 0.0f); // no paper to turn: the system did not update
}

} // namespace
