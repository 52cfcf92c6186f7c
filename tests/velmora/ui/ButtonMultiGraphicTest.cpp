/*
 * Checks a button that tints a list of graphics together, and an area that draws nothing but still
 * takes presses. The fixture puts the list and the button component on the same background object;
 * pointer events change the button's state, and frames of fixed length move the tints towards that
 * state's colour. Tests that set the fade duration to zero read the tints straight after the
 * event, without running a frame.
 */
#include "velmora/ui/ButtonMultiGraphic.h"

#include "engine/ui/CanvasDrawList.h"
#include "velmora/ui/MultiTargetGraphics.h"
#include "velmora/ui/NoDrawCanvasRenderer.h"

#include <gtest/gtest.h>

#include "VelmoraUiTest.h"

namespace {

using engine::RectPlacement;

// The middle of a 1080 x 1920 screen, where the centred 200 x 80 button lies.
constexpr glm::vec2 AT_BUTTON{540.0f, 960.0f}; // screen pixels

void ExpectColor(glm::vec4 actual, glm::vec4 expected) {
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(actual[channel], expected[channel], 1e-4f) << "channel " << channel;
    }
}

// A button with a background, and an icon and a label in front of it that it tints together.
class ButtonMultiGraphicTest : public testing_support::VelmoraUiTest {
protected:
    static constexpr glm::vec4 NORMAL{1.0f, 1.0f, 1.0f, 1.0f};
    // Red, green and blue differ, so a mixed-up channel shows.
    static constexpr glm::vec4 PRESSED{0.5f, 0.25f, 0.0f, 1.0f};

    // Members are built in the order they are declared, and the initialisers use earlier ones;
    // _button comes last because MakeButton needs the three graphics.
    engine::Canvas& _canvas = MakeCanvas();
    engine::UiImage& _background = engine::CreateImage(
        _scene, "Button", _canvas.GetUiRect(),
        RectPlacement::At({0.5f, 0.5f}, {0.0f, 0.0f}, {200.0f, 80.0f}), glm::vec4(1.0f));
    engine::UiImage& _icon = engine::CreateImage(_scene, "Icon", _background.GetUiRect(),
                                                 RectPlacement::Fill(10.0f), glm::vec4(1.0f));
    engine::UiText& _label =
        engine::CreateText(_scene, "Label", _background.GetUiRect(), RectPlacement::Fill(), "Go",
                           30.0f, engine::TextAlignment::MiddleCenter);
    velmora::ButtonMultiGraphic& _button = MakeButton();

    velmora::ButtonMultiGraphic& MakeButton() {
        engine::SceneObject& object = _background.GetSceneObject();
        object.AddComponent<velmora::MultiTargetGraphics>(
            std::vector<engine::Ref<engine::Graphic>>{&_icon, &_label});
        auto& button = object.AddComponent<velmora::ButtonMultiGraphic>();
        button.Colors.NormalColor = NORMAL;
        button.Colors.PressedColor = PRESSED;
        // Equals four frames of 0.03125 s. Both numbers are exact in binary, so the fade ends on
        // the fourth frame with no rounding left over.
        button.Colors.FadeDuration = 0.125f;
        return button;
    }

    // Frames of 1/32 s: four make the fade.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame(0.03125f);
        }
    }
};

TEST_F(ButtonMultiGraphicTest, TintsEveryListedGraphicWhilePressedAndFadesThemBack) {
    _events.HandlePointer(engine::PointerPhase::Down, 0, AT_BUTTON);
    Frames(4);
    ExpectColor(_icon.GetTint(), PRESSED);
    ExpectColor(_label.GetTint(), PRESSED);
    _events.HandlePointer(engine::PointerPhase::Up, 0, AT_BUTTON);
    // Halfway back: 2 x 0.03125 = 0.0625 of 0.125 s, so the tint is the mean of both colours,
    // (0.75, 0.625, 0.5, 1).
    Frames(2);
    ExpectColor(_icon.GetTint(), (PRESSED + NORMAL) * 0.5f);
    ExpectColor(_label.GetTint(), (PRESSED + NORMAL) * 0.5f);
    Frames(2);
    ExpectColor(_icon.GetTint(), NORMAL);
    // Its own graphic is not in the list, so it is never tinted.
    ExpectColor(_background.GetTint(), NORMAL);
}

TEST_F(ButtonMultiGraphicTest, InstantChangeAppliesAtOnce) {
    _events.HandlePointer(engine::PointerPhase::Down, 0, AT_BUTTON);
    // Stops a quarter into the fade, so the tints lie between the two colours when the button is
    // disabled; no frame runs after that.
    Frames(1);
    _button.SetEnabled(false); // shows the normal state instantly
    ExpectColor(_icon.GetTint(), NORMAL);
    ExpectColor(_label.GetTint(), NORMAL);
}

TEST_F(ButtonMultiGraphicTest, ColourMultiplierIsNotApplied) {
    _button.Colors.ColorMultiplier = 2.0f;
    _button.Colors.FadeDuration = 0.0f;
    _events.HandlePointer(engine::PointerPhase::Down, 0, AT_BUTTON);
    // With the multiplier applied the tint would be (1, 0.5, 0, 2).
    ExpectColor(_icon.GetTint(), PRESSED);
}

TEST_F(ButtonMultiGraphicTest, StillClicksAndDisabledShowsTheDisabledColour) {
    int clicks = 0;
    _button.GetClicks().Subscribe([&clicks](const engine::Click&) { ++clicks; });
    Tap(AT_BUTTON);
    EXPECT_EQ(clicks, 1);
    _button.Colors.DisabledColor = {0.1f, 0.2f, 0.3f, 0.4f};
    _button.Colors.FadeDuration = 0.0f;
    // The state changes here without a pointer event, and the tint has to follow, alpha included.
    _button.SetInteractable(false);
    ExpectColor(_label.GetTint(), {0.1f, 0.2f, 0.3f, 0.4f});
}

TEST_F(ButtonMultiGraphicTest, WithoutAListItTintsNothing) {
    engine::UiImage& plain = engine::CreateImage(_scene, "Plain", _canvas.GetUiRect(),
                                                 RectPlacement::Fill(), glm::vec4(1.0f));
    auto& lonely = plain.GetSceneObject().AddComponent<velmora::ButtonMultiGraphic>();
    lonely.Colors.PressedColor = PRESSED;
    lonely.Colors.FadeDuration = 0.0f;
    // Without a MultiTargetGraphics beside it, the button does not fall back to its own graphic.
    EXPECT_TRUE(lonely.TargetGraphics().empty());
    // The other button covers x 440 to 640 and y 920 to 1000, so this press lands on plain alone.
    _events.HandlePointer(engine::PointerPhase::Down, 0, {10.0f, 10.0f});
    ExpectColor(plain.GetTint(), NORMAL);
}

using NoDrawCanvasRendererTest = testing_support::VelmoraUiTest;

TEST_F(NoDrawCanvasRendererTest, DrawsNothingYetCatchesPresses) {
    engine::Canvas& canvas = MakeCanvas();
    engine::UiRect& area =
        engine::CreateUiObject(_scene, "TouchArea", canvas.GetUiRect(), RectPlacement::Fill());
    area.GetSceneObject().AddComponent<velmora::NoDrawCanvasRenderer>();
    area.GetSceneObject().AddComponent<testing_support::PointerRecorder>(_journal);
    // The area is the one thing on this canvas, so a vertex here could come from nowhere else.
    EXPECT_TRUE(engine::BuildDrawList(canvas).Vertices.empty());
    // Far from the middle, to show that the area takes presses wherever it reaches.
    Tap({1000.0f, 1800.0f});
    EXPECT_EQ(_journal,
              (std::vector<std::string>{"TouchArea:down", "TouchArea:up", "TouchArea:click"}));
}

} // namespace
