/*
 * Presses the middle button of a three-button row, then checks which tint its colours give the
 * target graphic and whether a click is counted. Pointer phases go straight to the event system
 * and fixed time steps then advance the fade, so a tint is read after the frames it needs. SetUp
 * gives the normal, pressed and disabled states different colours, so a tint tells which state is
 * shown.
 */
#include "engine/ui/Button.h"

#include "engine/ui/Graphic.h"

#include <gtest/gtest.h>

#include "tests/support/ui/UiTestScene.h"

namespace {

constexpr glm::vec2 CENTRE_OF_B{540.0f, 960.0f}; // screen pixels

class ButtonTest : public testing_support::UiSceneTest {
protected:
    testing_support::ButtonRow _row = testing_support::BuildButtonRow(_scene, _journal);
    // Declared after _row because members initialise in declaration order and this reference binds
    // to a button of the finished row.
    engine::Button& _button = *_row.Buttons[1];

    void SetUp() override {
        _button.Colors.NormalColor = {1.0f, 1.0f, 1.0f, 1.0f};
        _button.Colors.PressedColor = {0.5f, 0.5f, 0.5f, 1.0f};
        _button.Colors.DisabledColor = {0.25f, 0.25f, 0.25f, 0.5f};
        _button.Colors.FadeDuration = 0.125f;
    }

    glm::vec4 Tint() const { return _button.GetTargetGraphic()->GetTint(); }

    // Frames of 1/32 s, which add up exactly: four make the 0.125 s fade.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame(0.03125f);
        }
    }
};

void ExpectColor(glm::vec4 actual, glm::vec4 expected) {
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(actual[channel], expected[channel], 1e-4f) << "channel " << channel;
    }
}

TEST_F(ButtonTest, PressFadesToThePressedColourAndReleaseFadesBack) {
    _events.HandlePointer(engine::PointerPhase::Down, 0, CENTRE_OF_B);
    EXPECT_EQ(_button.GetSelectionState(), engine::SelectionState::Pressed);
    Frames(4);
    ExpectColor(Tint(), {0.5f, 0.5f, 0.5f, 1.0f});
    _events.HandlePointer(engine::PointerPhase::Up, 0, CENTRE_OF_B);
    Frames(1);
    ExpectColor(Tint(), {0.625f, 0.625f, 0.625f, 1.0f}); // a quarter of the way back
    Frames(3);
    ExpectColor(Tint(), {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(_row.Clicks, (std::vector<int>{0, 1, 0}));
}

TEST_F(ButtonTest, PlainTintAppliesTheColourMultiplier) {
    _button.Colors.ColorMultiplier = 2.0f;
    // A zero duration applies the colour during the press, so no frame runs before the check. The
    // multiplier scales all four channels without clamping: 0.5 * 2 = 1 for red, green and blue,
    // and 1 * 2 = 2 for alpha.
    _button.Colors.FadeDuration = 0.0f;
    _events.HandlePointer(engine::PointerPhase::Down, 0, CENTRE_OF_B);
    ExpectColor(Tint(), {1.0f, 1.0f, 1.0f, 2.0f});
}

TEST_F(ButtonTest, NotInteractableShowsDisabledAndPublishesNoClick) {
    _button.SetInteractable(false);
    Frames(4);
    ExpectColor(Tint(), {0.25f, 0.25f, 0.25f, 0.5f});
    _events.HandlePointer(engine::PointerPhase::Down, 0, CENTRE_OF_B);
    _events.HandlePointer(engine::PointerPhase::Up, 0, CENTRE_OF_B);
    EXPECT_EQ(_button.GetSelectionState(), engine::SelectionState::Disabled);
    EXPECT_EQ(_row.Clicks, (std::vector<int>{0, 0, 0}));
}

TEST_F(ButtonTest, ReenablingShowsItsStateAtOnce) {
    _button.SetInteractable(false);
    // No frame runs after this toggle, so the fade has no time to reach the disabled colour;
    // enabling has to set it outright.
    _button.SetEnabled(false);
    _button.SetEnabled(true);
    ExpectColor(Tint(), {0.25f, 0.25f, 0.25f, 0.5f});
}

} // namespace
