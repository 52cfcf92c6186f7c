#include "game/simulation/SunaSpawnerSystem.h"

#include "engine/ecs/EntityMarks.h"
#include "engine/transforms/Position.h"
#include "engine/transforms/WorldMatrix.h"
#include "game/simulation/SimulationTags.h"
#include "game/simulation/SunaSpawner.h"

#include <glm/geometric.hpp>

#include "tests/game/simulation/SimulationFixture.h"

using namespace game;

namespace {

// A spawner with two templates (colour 0 and colour 1) and the spawner system.
class SunaSpawnerSystemTest : public testing_support::SimulationFixture {
protected:
    void SetUp() override {
        SimulationFixture::SetUp();
        for (int colour = 0; colour < 2; ++colour) {
            _templates[colour] =
                World.CreateEntity(SunaTag{}, TemplateTag{}, engine::TemplateMark{},
                                   engine::Position{}, engine::WorldMatrix{});
        }
        const engine::Entity spawner = World.CreateEntity(engine::WorldMatrix{});
        auto buffer = World.AddBuffer<SunaSpawner>(spawner);
        buffer.Add({_templates[0]});
        buffer.Add({_templates[1]});
        Spawner = &World.CreateSystem<SunaSpawnerSystem>();
    }

    // Grains made so far: instances have SunaTag and no longer TemplateTag.
    std::vector<engine::Entity> Grains() {
        return World.Select<const SunaTag>().Without<TemplateTag>().GetEntities();
    }

    // Puts the finger down at a point (a new stroke) and lets the first tick consume it.
    void TouchAt(glm::vec3 point) {
        Store().Emit = true;
        Store().EmmitPoint = point;
        Store().EmmitPointInit = true;
        Spawner->Timer = 0.0f;
        Step();
    }

    // Moves the pour point and runs exactly one tick, plus the frame that plays it back.
    void MoveAndTick(glm::vec3 point) {
        Store().EmmitPoint = point;
        Spawner->Timer = 0.0f;
        Step();
        Step(0.0f); // playback happens at the start of the next frame
    }

    SunaSpawnerSystem* Spawner = nullptr;
    engine::Entity _templates[2];
};

TEST_F(SunaSpawnerSystemTest, FirstTickOfAStrokeOnlyRecordsItsStart) {
    TouchAt({1.0f, 3.0f, 1.0f});
    Step(0.0f);
    EXPECT_TRUE(Grains().empty());
    EXPECT_FALSE(Store().EmmitPointInit);
    EXPECT_EQ(Spawner->PrevEmitPosition, glm::vec3(1.0f, 3.0f, 1.0f));
}

TEST_F(SunaSpawnerSystemTest, EmissionPointsAreAtMostPointFourApart) {
    struct Case {
        const char* Name;
        float Move;
        size_t Grains;
    };

    const Case cases[] = {
        {"StillFinger", 0.0f, 0},
        {"ExactlyPointFour", 0.4f, 5},
        {"JustOver", 0.41f, 10},
        {"OneUnit", 1.0f, 15},
    };
    float x = 0.0f;
    TouchAt({x, 3.0f, 0.0f});
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        x += c.Move;
        MoveAndTick({x, 3.0f, 0.0f});
        EXPECT_EQ(Grains().size() - before, c.Grains);
        before = Grains().size();
    }
}

TEST_F(SunaSpawnerSystemTest, GrainsLieOnASpiralStartingAtThePourPoint) {
    TouchAt({0.0f, 3.0f, 0.0f});
    Store().ColorIndex = 1;
    MoveAndTick({0.3f, 3.0f, 0.0f}); // one emission point, at the current pour point
    const std::vector<engine::Entity> grains = Grains();
    ASSERT_EQ(grains.size(), 5U);
    std::vector<float> radii;
    for (const engine::Entity grain : grains) {
        const glm::vec3 p = World.Get<const engine::Position>(grain).Value;
        EXPECT_EQ(glm::vec3(World.Get<const engine::WorldMatrix>(grain).Value[3]), p);
        EXPECT_LE(std::abs(p.y - 3.0f), 0.2f);
        radii.push_back(glm::length(glm::vec2(p.x - 0.3f, p.z)));
        EXPECT_FALSE(World.Has<engine::TemplateMark>(grain));
    }
    std::sort(radii.begin(), radii.end());
    for (size_t i = 0; i < radii.size(); ++i) {
        EXPECT_NEAR(radii[i], 0.04f * static_cast<float>(i), 1e-5f);
    }
}

TEST_F(SunaSpawnerSystemTest, TicksTenTimesASecondAtMostOncePerFrame) {
    struct Case {
        const char* Name;
        float FrameTime;
        int Frames;
        int Ticks;
    };

    const Case cases[] = {
        {"SixtyFps", 1.0f / 60.0f, 60, 10},
        {"LongFrames", 0.25f, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Store().Emit = true;
        Spawner->Timer = 0.1f;
        int ticks = 0;
        for (int frame = 0; frame < c.Frames; ++frame) {
            // A tick adds Duration to the timer on top of taking the frame time away.
            const float withoutTick = Spawner->Timer - c.FrameTime;
            Step(c.FrameTime);
            ticks += Spawner->Timer > withoutTick + 0.5f * Spawner->Duration ? 1 : 0;
        }
        EXPECT_NEAR(ticks, c.Ticks, 1);
    }
}

TEST_F(SunaSpawnerSystemTest, TimerStandsStillWhileNoSandFlows) {
    Store().Emit = false;
    Spawner->Timer = 0.05f;
    Step(0.02f);
    EXPECT_EQ(Spawner->Timer, 0.05f);
}

TEST_F(SunaSpawnerSystemTest, StrokeWithoutStartFlagPoursFromTheLastStroke) {
    TouchAt({0.0f, 3.0f, 0.0f});
    Store().Emit = false; // finger up
    Store().Emit = true;  // down off the board, then dragged onto it: no EmmitPointInit
    MoveAndTick({0.0f, 3.0f, 1.2f});
    EXPECT_EQ(Grains().size(), 15U); // ceil(1.2 / 0.4) points along the whole gap
}

} // namespace
