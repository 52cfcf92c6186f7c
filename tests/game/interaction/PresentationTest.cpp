/*
 * Checks how components turn game state into what the player sees: colour buttons, the controls'
 * animator flag, the camera pose and the grain-count overlay. The scene tests create a
 * DataInstance and point it at stage assets owned by the test, then change the store or run an
 * update and read the result off the components. Tests about start-up register a builder and load
 * the scene through the registry, while the fixture tests add components to a scene opened empty.
 * The store refers to its stages by pointer, so the assets have to outlive it.
 */
#include "engine/core/Log.h"
#include "engine/ecs/EntityMarks.h"
#include "engine/ecs/World.h"
#include "engine/runtime/ProcessStateGuard.h"
#include "engine/scene/SceneRegistry.h"
#include "engine/scene/SceneTransform.h"
#include "engine/ui/UiBuilder.h"
#include "game/interaction/CameraAnimation.h"
#include "game/interaction/ColorButtons.h"
#include "game/interaction/MainSceneManager.h"
#include "game/interaction/ShowInfo.h"
#include "game/interaction/SunaCounterSystem.h"
#include "game/simulation/SimulationTags.h"
#include "game/state/DataInstance.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <deque>

using namespace game;

namespace {

// A game scene whose store plays one of two stages, with a canvas to put controls on.
class PresentationTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            DataAsset& stage = _stageData.emplace_back();
            stage.Width = stage.Height = 1;
            stage.Data = {0};
            // The one-argument vec4 fills all four components, so the first colour is 0.1
            // throughout for stage 0 and 0.2 throughout for stage 1.
            stage.Colors = {glm::vec4(0.1f * static_cast<float>(i + 1)), glm::vec4(0.2f),
                            glm::vec4(0.3f), glm::vec4(0.4f)};
            _stages.Stages.push_back(&stage);
        }
        Store = &Scene.CreateObject("state").AddComponent<DataInstance>();
        Store->Stages = &_stages;
        CanvasRect = &engine::CreateCanvas(Scene, "Canvas").GetUiRect();
    }

    // Bound while the fixture is constructed, so the scene is already open when SetUp creates
    // objects in it.
    engine::Scene& Scene = engine::SceneRegistry::Get().OpenEmpty("game");
    DataInstance* Store = nullptr;
    engine::UiRect* CanvasRect = nullptr;

private:
    // A deque keeps its elements in place when it grows at the end, so the pointers stored in
    // `_stages` stay valid. A vector could move the first stage when the second is added.
    std::deque<DataAsset> _stageData;
    StagesAsset _stages;

    // Declared last, so it is destroyed first, while the stages the store points to still exist.
    engine::ProcessStateGuard _processState;
};

TEST(ColorButtonsScene, SetUpSelectsTheFirstAndPaintsTheStage) {
    // Built as a scene is built: everything exists before any component is created.
    std::deque<DataAsset> stageData(1);
    stageData[0].Width = stageData[0].Height = 1;
    stageData[0].Data = {0};
    stageData[0].Colors = {glm::vec4(1, 0, 0, 1), glm::vec4(0, 1, 0, 1), glm::vec4(0, 0, 1, 1),
                           glm::vec4(1, 1, 0, 1)};
    StagesAsset stages;
    stages.Stages = {&stageData[0]};
    // Declared after the stage assets, so its destructor runs before theirs.
    const engine::ProcessStateGuard restore;
    std::vector<ColorButton*> buttons;
    // The builder captures locals by reference, so it may run only while this test is on the
    // stack.
    engine::SceneRegistry::Get().Register("colors", [&](engine::Scene& scene) {
        scene.CreateObject("state").AddComponent<DataInstance>().Stages = &stages;
        engine::UiRect& canvas = engine::CreateCanvas(scene, "Canvas").GetUiRect();
        ColorButtons& group = scene.CreateObject("Colors").AddComponent<ColorButtons>();
        for (int i = 0; i < 4; ++i) {
            engine::Button& button = engine::CreateButton(
                scene, "Color" + std::to_string(i), canvas,
                engine::RectPlacement::At({0.5f, 0.0f}, {}, {80, 80}), glm::vec4(1.0f));
            engine::SceneObject& marker = scene.CreateObject("Marker" + std::to_string(i));
            ColorButton& colour = button.GetSceneObject().AddComponent<ColorButton>();
            colour.Select = marker;
            colour.Image = button.GetTargetGraphic();
            group.Buttons.emplace_back(colour);
            buttons.push_back(&colour);
        }
    });
    ASSERT_TRUE(engine::SceneRegistry::Get().Load("colors"));
    DataInstance& store = *SingletonComponent<DataInstance>::Instance();
    EXPECT_EQ(store.ColorIndex, 0);
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->Select->IsActive(), i == 0);
        // Button i takes colour i of the current stage, so button 1 is green here.
        EXPECT_EQ(buttons[i]->Image->GetColor(), stageData[0].Colors[i]);
    }

    // Clicking button 2 moves the marker and the colour; clicking it again changes nothing.
    for (int click = 0; click < 2; ++click) {
        // Publishing the click event takes the same path as a press. The first pass moves the
        // index from 0 to 2; the second finds 2 already selected and must leave it there, not
        // toggle it off.
        buttons[2]->Button()->GetClicks().Publish();
        EXPECT_EQ(store.ColorIndex, 2);
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->Select->IsActive(), i == 2);
        }
    }

    // The next stage repaints but keeps the selection.
    stageData[0].Colors[2] = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    store.SetNeedInit(false);
    // The list holds a single stage, so advancing can only land on the same asset. The grey
    // written above shows up only if the colours are read again from it.
    store.OnNextStage();
    EXPECT_EQ(buttons[2]->Image->GetColor(), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(store.ColorIndex, 2);
}

TEST(MainSceneManagerScene, ControlsHideWhileTheStageHasEndedAndOnlyOnChanges) {
    std::deque<DataAsset> stageData(1);
    stageData[0].Width = stageData[0].Height = 1;
    stageData[0].Data = {0};
    StagesAsset stages;
    stages.Stages = {&stageData[0]};
    const engine::ProcessStateGuard restore;
    engine::UiAnimator* animator = nullptr;
    engine::SceneRegistry::Get().Register("presentation", [&](engine::Scene& scene) {
        scene.CreateObject("state").AddComponent<DataInstance>().Stages = &stages;
        animator = &scene.CreateObject("PlayUi").AddComponent<engine::UiAnimator>();
        // Starts out false, so the true seen after loading must have been written by the manager.
        animator->AddParameter(MainSceneManager::SHOW_PARAMETER, false);
        scene.CreateObject("Manager").AddComponent<MainSceneManager>().AnimatorUI = animator;
    });
    ASSERT_TRUE(engine::SceneRegistry::Get().Load("presentation"));
    DataInstance& store = *SingletonComponent<DataInstance>::Instance();
    EXPECT_TRUE(animator->GetBool(MainSceneManager::SHOW_PARAMETER)); // shown from the start

    // The stage had not ended, so the toggle makes the end flag true and the controls hide.
    store.OnToggleEnd();
    EXPECT_FALSE(animator->GetBool(MainSceneManager::SHOW_PARAMETER));
    // Set by hand to contradict the ended state. If the manager reacted to every assignment and
    // not just to changes, the next SetEnd(true) would put it back to false.
    animator->SetBool(MainSceneManager::SHOW_PARAMETER, true);
    store.SetEnd(true); // the value it holds: the controller is not touched
    EXPECT_TRUE(animator->GetBool(MainSceneManager::SHOW_PARAMETER));
    store.OnNextStage();
    EXPECT_TRUE(animator->GetBool(MainSceneManager::SHOW_PARAMETER));
}

TEST_F(PresentationTest, CameraStandsBetweenItsPosesByEndInterp) {
    engine::SceneObject& camera = Scene.CreateObject("Camera");
    CameraAnimation& animation = camera.AddComponent<CameraAnimation>();
    animation.Start = {{0.0f, 10.0f, 0.0f}, {90.0f, 0.0f, 0.0f}};
    animation.End = {{0.0f, 2.0f, -8.0f}, {0.0f, 350.0f, 0.0f}};

    struct Case {
        float EndInterp;
        glm::vec3 Position;
        glm::vec3 Euler;
    };

    // Position and Euler angles are interpolated component by component, with the factor limited
    // to 0..1. At 0.5 the height goes from 10 to 6 and the yaw from 0 to 175, where the short way
    // round to 350 would give 355. Factors of -2 and 7 give exactly the start and end poses.
    const Case cases[] = {
        {0.5f, {0.0f, 6.0f, -4.0f}, {45.0f, 175.0f, 0.0f}}, // the angles, not the short way
        {-2.0f, {0.0f, 10.0f, 0.0f}, {90.0f, 0.0f, 0.0f}},
        {7.0f, {0.0f, 2.0f, -8.0f}, {0.0f, 350.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.EndInterp);
        Store->EndInterp = c.EndInterp;
        engine::SceneRegistry::Get().Update();
        const engine::SceneTransform& transform = *camera.GetComponent<engine::SceneTransform>();
        EXPECT_NEAR(glm::distance(transform.LocalPosition, c.Position), 0.0f, 1e-5f);
        // The product applies the pitch about x first and then the yaw about y; swapping the
        // factors would describe another rotation.
        const glm::quat expected = glm::angleAxis(glm::radians(c.Euler.y), glm::vec3(0, 1, 0))
                                   * glm::angleAxis(glm::radians(c.Euler.x), glm::vec3(1, 0, 0));
        // A quaternion and its negation are the same rotation, so the sign of the dot product is
        // dropped; a magnitude of 1 means the rotations agree.
        EXPECT_NEAR(std::abs(glm::dot(transform.LocalRotation, expected)), 1.0f, 1e-5f);
    }
}

TEST(ShowInfo, LineShowsCountAndThisFramesRate) {
    struct Case {
        int Count;
        float Seconds;
        const char* Line;
    };

    // The rate is one over the frame time, so 0.016 s gives 62.5. Whole rates print without
    // decimals, 1 / 0.0167 is cut to seven significant digits, and the trailing space belongs to
    // the line.
    const Case cases[] = {
        {0, 0.02f, "Count:0 Fps:50 "},
        {1234, 0.016f, "Count:1234 Fps:62.5 "},
        {7, 1.0f / 60.0f, "Count:7 Fps:60 "},
        {12, 0.0167f, "Count:12 Fps:59.88024 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowInfo::FormatLine(c.Count, c.Seconds), c.Line);
    }
}

TEST_F(PresentationTest, CounterWritesTheGrainCountAndComplainsWithoutAnOverlay) {
    engine::World world;
    world.CreateSystem<SunaCounterSystem>();
    for (int i = 0; i < 3; ++i) {
        world.CreateEntity(SunaTag{});
    }
    // Carries the grain tag but is a template, so the expected count stays at 3.
    world.CreateEntity(SunaTag{}, engine::TemplateMark{});
    {
        const engine::CaptureSink capture;
        world.Update();
        EXPECT_EQ(capture.Count(engine::LogLevel::Error, "ShowInfo"), 1);
    }
    // Added after the system has already run without one, so the overlay has to be looked up again
    // on a later update.
    ShowInfo& overlay = Scene.CreateObject("Info").AddComponent<ShowInfo>();
    world.Update();
    EXPECT_EQ(overlay.Count, 3);
}

TEST_F(PresentationTest, CounterReadsZeroOnceTheBoardIsEmpty) {
    engine::World world;
    world.CreateSystem<SunaCounterSystem>();
    {
        // No grains yet and no overlay: nothing to count, so nothing to complain of.
        const engine::CaptureSink capture;
        world.Update();
        EXPECT_EQ(capture.Count(engine::LogLevel::Error, "ShowInfo"), 0);
    }
    ShowInfo& overlay = Scene.CreateObject("Info").AddComponent<ShowInfo>();
    std::vector<engine::Entity> grains;
    for (int i = 0; i < 3; ++i) {
        grains.push_back(world.CreateEntity(SunaTag{}));
    }
    world.Update();
    // Makes sure a non-zero count was written first; otherwise the final zero could be just the
    // initial value.
    ASSERT_EQ(overlay.Count, 3);
    for (const engine::Entity grain : grains) {
        world.Destroy(grain);
    }
    // No grain is left to match, yet the system still has to run and write, or the overlay would
    // keep showing 3.
    world.Update();
    EXPECT_EQ(overlay.Count, 0);
}

} // namespace
